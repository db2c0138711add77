#pragma once

#include "export/ZVExportPlugin.h"

// The CSV writer: a header row, then one row per transaction, or one row per
// split when split fields are configured, each line through the foundation's
// CSV line writer with the chosen separator and a line feed. Two optional
// leading columns give the account's full name and number. Columns
// "CSV_separator", "CSV_accountNameColumn", "CSV_accountNumberColumn".
class ZVCSVExportPlugin : public ZVExportPlugin {
    QB_RUNTIME_CLASS(ZVCSVExportPlugin)
public:
    ZVCSVExportPlugin();
    ~ZVCSVExportPlugin() override;

    QString formatDescription() const override { return QStringLiteral("CSV"); }
    QString extension() const override { return QStringLiteral("csv"); }
    QString MIMEType() const override { return QStringLiteral("text/csv"); }
    bool hasCustomTransactionsFields() const override { return true; }
    bool hasCustomSplitsFields() const override { return true; }
    static QList<const QBCharacterSeparator*> availableSeparators();

    const QBCharacterSeparator* separator() const { return separator_; }
    // None means the semicolon.
    void setSeparator(const QBCharacterSeparator* separator);
    const QString& accountNameColumn() const { return accountNameColumn_; }
    void setAccountNameColumn(const QString& title);
    const QString& accountNumberColumn() const { return accountNumberColumn_; }
    void setAccountNumberColumn(const QString& title);

protected:
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override;
    QSet<QString> fieldsTakenFromSplits() const override;
    void awakeFromCreation() override;

private:
    const QBCharacterSeparator* separator_;
    QString accountNameColumn_;
    QString accountNumberColumn_;
};
