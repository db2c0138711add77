#pragma once

#include "export/ZVExportPlugin.h"
#include "export/ZVExportedValueSlots.h"

#include <optional>

class QBXMLNode;

// The XML writer: elements placed by five paths through QBXMLNode's path
// rules (names corrected to valid tags, attribute names too), written with
// tab indentation and texts in CDATA by QBXMLNode's own serialiser. Each
// account's own elements are built and written alone under the wrapper
// elements of the accounts path, its transactions one at a time; with an empty accounts path the document
// is built whole. Characters XML 1.0 forbids become U+FFFD, their count in
// the log. Columns
// "XML_accountsPath", "XML_accountNamePath", "XML_accountNumberPath",
// "XML_transactionsPath", "XML_splitsPath".
class ZVXMLExportPlugin : public ZVExportPlugin {
    QB_RUNTIME_CLASS(ZVXMLExportPlugin)
public:
    ZVXMLExportPlugin();
    ~ZVXMLExportPlugin() override;

    QString formatDescription() const override { return QStringLiteral("XML"); }
    QString extension() const override { return QStringLiteral("xml"); }
    QString MIMEType() const override { return QStringLiteral("text/xml"); }
    bool hasCustomTransactionsFields() const override { return true; }
    bool hasCustomSplitsFields() const override { return true; }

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

    // Builds the whole document as one tree before writing it; for comparisons.
    void setBuildsWholeTree(bool whole) { buildsWholeTree_ = whole; }
    // The text with every character XML 1.0 forbids replaced by U+FFFD, counted in replaced.
    static QString XMLSafe(const QString& text, qint64* replaced = nullptr);

protected:
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override;
    void awakeFromCreation() override;

private:
    void fillAccount(QBXMLNode& element, const ZVExportedAccount& account, bool withIdentity);
    void fillIdentity(QBXMLNode& element, const ZVExportedAccount& account);
    void fillTransaction(QBXMLNode& transaction, const ZVExportedTransaction& values);
    bool streamsTransactions() const;
    void writeDocument(const ZVExportedAccountList& accounts, ZVExportTextSink& sink);
    // Whether every field is one element of its own and the split element one
    // name, so that a transaction element is written without building its
    // tree; takes the element names for the run.
    bool preparePlainTransactionElements();
    void writePlainTransaction(QString& out, const QString& component, QStringView prefix,
                               const ZVExportedTransaction& values);
    // One account element under the wrappers, its transactions written one at a time.
    void writeAccount(const ZVExportedAccount& account, const QString& component, const QString& indent,
                      ZVExportTextSink& sink);

    QString accountsPath_;
    QString accountNamePath_;
    QString accountNumberPath_;
    QString transactionsPath_;
    QString splitsPath_;
    bool buildsWholeTree_ = false;
    // The fields' and the split's element names while transactions are written straight.
    QStringList plainTransactionTags_;
    QStringList plainSplitTags_;
    QString plainSplitTag_;
    std::optional<ZVExportedValueSlots> plainTransactionSlots_;
    std::optional<ZVExportedValueSlots> plainSplitSlots_;
    // Characters of the run being written that became U+FFFD.
    qint64 replacedCharacters_ = 0;
};
