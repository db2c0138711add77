#pragma once

#include "export/ZVExportPlugin.h"
#include "export/ZVExportedValueSlots.h"

#include <memory>
#include <utility>
#include <vector>

// The JSON writer: one compact UTF-8 document whose shape five paths choose
// (the accounts list, an account's name and number, its transactions list, a
// transaction's splits list); field names are paths too, and every value is
// a string. Each account's own members are built and written alone, its
// transactions one at a time;
// with an empty accounts path (every account in the top-level object) the
// document is built whole. Two paths meeting at one key of another kind: the
// later placement is skipped, logged once. Columns "JSON_accountsPath",
// "JSON_accountNamePath", "JSON_accountNumberPath", "JSON_transactionsPath",
// "JSON_splitsPath".
class ZVJSONExportPlugin : public ZVExportPlugin {
    QB_RUNTIME_CLASS(ZVJSONExportPlugin)
public:
    ZVJSONExportPlugin();
    ~ZVJSONExportPlugin() override;

    QString formatDescription() const override { return QStringLiteral("JSON"); }
    QString extension() const override { return QStringLiteral("json"); }
    QString MIMEType() const override { return QStringLiteral("application/json"); }
    bool hasCustomTransactionsFields() const override { return true; }
    bool hasCustomSplitsFields() const override { return true; }
    QList<const QBStringEncoding*> availableEncodings() const override;
    const QBStringEncoding* effectiveEncoding() const override;

    const QString& accountsPath() const { return accountsPath_; }
    void setAccountsPath(const QString& path);
    const QString& accountNamePath() const { return accountNamePath_; }
    void setAccountNamePath(const QString& path);
    const QString& accountNumberPath() const { return accountNumberPath_; }
    void setAccountNumberPath(const QString& path);
    const QString& transactionsPath() const { return transactionsPath_; }
    void setTransactionsPath(const QString& path);
    const QString& splitsPath() const { return splitsPath_; }
    void setSplitsPath(const QString& path);

    // Builds the whole document as one tree before writing it (the streamed
    // form writes the same document); for comparisons.
    void setBuildsWholeTree(bool whole) { buildsWholeTree_ = whole; }
    // A JSON string literal of the text (RFC 8259; a lone surrogate becomes U+FFFD).
    static QString quoted(const QString& text);
    // The same, appended.
    static void appendQuoted(QString& out, QStringView text);

protected:
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override;
    void awakeFromCreation() override;

private:
    struct Node;
    // The components of the paths a run places, split once per run.
    struct Paths {
        QStringList transactions;
        QStringList splits;
        std::vector<std::pair<QString, QStringList>> transactionFields;
        std::vector<std::pair<QString, QStringList>> splitFields;
        // Every key one component, none met twice: transactions are written
        // straight, with their keys quoted once and their values found in one walk.
        bool plain = false;
        QStringList quotedTransactionKeys;
        QStringList quotedSplitKeys;
        QString quotedSplitsKey;
        mutable std::shared_ptr<ZVExportedValueSlots> transactionSlots;
        mutable std::shared_ptr<ZVExportedValueSlots> splitSlots;
    };
    Paths paths() const;
    void fillAccount(Node& object, const ZVExportedAccount& account, bool withIdentity, const Paths& paths);
    void fillIdentity(Node& object, const ZVExportedAccount& account);
    void fillTransaction(Node& transaction, const ZVExportedTransaction& values, const Paths& paths);
    // The transaction's object as its tree would write it, for plain paths.
    static void writePlainTransaction(QString& out, const ZVExportedTransaction& values, const Paths& paths);
    // One account's object, its transactions written one at a time.
    void writeAccount(const ZVExportedAccount& account, const Paths& paths, ZVExportTextSink& sink);
    bool noteConflict(const QString& path);

    QString accountsPath_;
    QString accountNamePath_;
    QString accountNumberPath_;
    QString transactionsPath_;
    QString splitsPath_;
    bool buildsWholeTree_ = false;
    bool conflictLogged_ = false;
};
