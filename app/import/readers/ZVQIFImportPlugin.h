#pragma once

#include "import/plugins/ZVImportPlugin.h"

// Quicken Interchange Format files. Raw values are keyed by the QIF field
// codes ("Invst:N" for the action of investment sections); split fields go
// to the transaction's splits.
class ZVQIFImportPlugin : public ZVImportPlugin {
    QB_RUNTIME_CLASS(ZVQIFImportPlugin)
public:

    QString formatDescription() const override { return QStringLiteral("QIF"); }
    QStringList extensions() const override { return {QStringLiteral("qif")}; }
    QStringList MIMETypes() const override;
    // A date that does not read with the configured format (after the QIF
    // year forms are made four-digit) is kept and noted by its imported account
    // (unreadableDates): the data provider fails with those lines.
    // A line longer than ZVStatementLimits::MaximumFieldLength fails the file with its line.
    std::optional<ZVImportedAccountList> parseData(const QByteArray& data, std::optional<QString>* text,
                                                   QBError* error = nullptr) override;
    std::optional<ZVImportedAccountList> parseText(const std::optional<QString>& text) override;
    std::optional<QStringList> possibleTransactionsFieldsForKeyPath(const QString& keyPath) const override;
    std::optional<QStringList> possibleSplitsFieldsForKeyPath(const QString& keyPath) const override;

    // A QIF date with its year written in four digits: "'YY" is 20YY, a bare
    // two-digit year falls in the hundred years ending twenty years after
    // today. Other texts come back unchanged.
    static QString dateWithFullYear(const QString& text);

protected:
    void awakeFromCreation() override;

private:
    std::optional<ZVImportedAccountList> read(const std::optional<QString>& text, QBError* error);
};
