#pragma once

#include "import/plugins/ZVImportPlugin.h"

class QBCharacterSeparator;

// Delimited text files: the columns become the raw fields, named by the
// header row or made from the column positions; account name, number and
// split-count columns may be chosen by name (with a header) or by number
// counted from 1 (without).
class ZVCSVImportPlugin : public ZVImportPlugin {
    QB_RUNTIME_CLASS(ZVCSVImportPlugin)
public:
    ZVCSVImportPlugin();

    QString formatDescription() const override { return QStringLiteral("CSV"); }
    QStringList extensions() const override;
    QStringList MIMETypes() const override;
    static QList<const QBCharacterSeparator*> availableSeparators();
    // A field longer than ZVStatementLimits::MaximumFieldLength fails the file with its line.
    std::optional<ZVImportedAccountList> parseData(const QByteArray& data, std::optional<QString>* text,
                                                   QBError* error = nullptr) override;
    std::optional<ZVImportedAccountList> parseText(const std::optional<QString>& text) override;
    std::optional<QStringList> possibleTransactionsFieldsForKeyPath(const QString& keyPath) const override;
    std::optional<QStringList> possibleSplitsFieldsForKeyPath(const QString& keyPath) const override;

    const QBCharacterSeparator* separator() const { return separator_; }
    // None stores the semicolon.
    void setSeparator(const QBCharacterSeparator* separator);
    qint64 firstLine() const { return firstLine_; }
    // Below 1 stores 1.
    void setFirstLine(qint64 line);
    bool hasHeader() const { return hasHeader_; }
    void setHasHeader(bool hasHeader);
    const QString& accountNameColumn() const { return accountNameColumn_; }
    void setAccountNameColumn(const QString& column);
    const QString& accountNumberColumn() const { return accountNumberColumn_; }
    void setAccountNumberColumn(const QString& column);
    const QString& splitsCountColumn() const { return splitsCountColumn_; }
    void setSplitsCountColumn(const QString& column);
    // The field names of the last file read; none before the first.
    const std::optional<QStringList>& transactionsFields() const { return transactionsFields_; }
    void setTransactionsFields(const std::optional<QStringList>& fields) { transactionsFields_ = fields; }

private:
    std::optional<ZVImportedAccountList> read(const std::optional<QString>& text, QBError* error);
    QString columnValue(const QString& column, const QVariantMap& row, const QStringList& names) const;

    const QBCharacterSeparator* separator_;
    qint64 firstLine_ = 1;
    bool hasHeader_ = true;
    QString accountNameColumn_;
    QString accountNumberColumn_;
    QString splitsCountColumn_;
    std::optional<QStringList> transactionsFields_;
};
