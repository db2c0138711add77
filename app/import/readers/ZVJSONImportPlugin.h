#pragma once

#include <QVariant>

#include "import/plugins/ZVImportPlugin.h"

// Statements in any JSON layout: five stored paths of keys joined by "/"
// ("" and "." the value itself) find the accounts, their names and numbers,
// the transactions and the splits; the values inside a transaction object
// become raw fields named by their key path from it ("payee/name").
class ZVJSONImportPlugin : public ZVImportPlugin {
    QB_RUNTIME_CLASS(ZVJSONImportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("JSON"); }
    QStringList extensions() const override { return {QStringLiteral("json")}; }
    QStringList MIMETypes() const override { return {QStringLiteral("application/json")}; }
    QList<const QBStringEncoding*> availableEncodings() const override;
    // The JSON is read from the bytes (UTF-8, or UTF-16 told by its byte
    // order mark or its zero bytes); the text handed back is decoded with the
    // configured encoding.
    std::optional<ZVImportedAccountList> parseData(const QByteArray& data, std::optional<QString>* text,
                                                   QBError* error = nullptr) override;
    std::optional<QStringList> possibleTransactionsFieldsForKeyPath(const QString& keyPath) const override;
    std::optional<QStringList> possibleSplitsFieldsForKeyPath(const QString& keyPath) const override;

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
    const std::optional<QStringList>& transactionsFields() const { return transactionsFields_; }
    void setTransactionsFields(const std::optional<QStringList>& fields) { transactionsFields_ = fields; }
    const std::optional<QStringList>& splitsFields() const { return splitsFields_; }
    void setSplitsFields(const std::optional<QStringList>& fields) { splitsFields_ = fields; }

    // The value a path designates; none for an absent path or a missing key.
    static std::optional<QVariant> resolve(const QVariant& value, const QString& path);
    // Strings as they are, numbers as exact decimal text, true and false as
    // 1 and 0, null as the empty text, lists as compact JSON.
    static QString textForm(const QVariant& value);

private:
    QString accountsPath_;
    QString accountNamePath_;
    QString accountNumberPath_;
    QString transactionsPath_;
    QString splitsPath_;
    std::optional<QStringList> transactionsFields_;
    std::optional<QStringList> splitsFields_;
};
