#pragma once

#include <QSet>

#include "import/plugins/ZVImportPlugin.h"

class QBXMLDocument;
class QBXMLNode;

// Statements in any XML layout: five stored XPath 1.0 expressions find the
// accounts, their names and numbers, the transactions and the splits; the
// attributes and elements inside a transaction become raw fields named by
// their path from it ("@id", "payee/name").
class ZVXMLImportPlugin : public ZVImportPlugin {
    QB_RUNTIME_CLASS(ZVXMLImportPlugin)
public:
    // An expression selects at most this many elements; the rest are left out, logged.
    static constexpr int MaximumResults = 1000000;

    QString formatDescription() const override { return QStringLiteral("XML"); }
    QStringList extensions() const override { return {QStringLiteral("xml")}; }
    QStringList MIMETypes() const override { return {QStringLiteral("text/xml"), QStringLiteral("application/xml")}; }
    // The XML is read from the bytes (its own declaration sets the encoding);
    // the text handed back is decoded with the configured encoding.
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

    // Field names in the localized standard order: case-insensitive, digits by value.
    static QStringList sortedFieldNames(const QSet<QString>& names);

private:
    std::shared_ptr<ZVImportedAccount> accountOf(const QBXMLDocument& document,
                                                 std::vector<std::unique_ptr<QBXMLNode>> transactions,
                                                 QSet<QString>& transactionNames, QSet<QString>& splitNames,
                                                 qsizetype accountPosition) const;

    QString accountsPath_;
    QString accountNamePath_;
    QString accountNumberPath_;
    QString transactionsPath_;
    QString splitsPath_;
    std::optional<QStringList> transactionsFields_;
    std::optional<QStringList> splitsFields_;
};
