#pragma once

#include "export/ZVExportPlugin.h"

// The QIF writer: per account an account record and a "!Type:" header, then
// one record per transaction whose fields are the QIF line codes, with split
// groups for two splits or more (or one carrying its own memo). Statuses and
// investment actions go through the mapped values. A transfer writes the
// other account's full name in brackets in the category's field ("L[Card]",
// "S[Card]"), as QIF readers take transfers back. A line break inside a
// value becomes a space, so that a value can never end a record.
class ZVQIFExportPlugin : public ZVExportPlugin {
    QB_RUNTIME_CLASS(ZVQIFExportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("QIF"); }
    QString extension() const override { return QStringLiteral("qif"); }
    QString MIMEType() const override { return QStringLiteral("text/qif"); }
    std::optional<QStringList> possibleKeyPathsForTransactionsField(const QString& field) const override;
    std::optional<QStringList> possibleKeyPathsForSplitsField(const QString& field) const override;
    std::optional<QVariantList> possibleValuesForTransactionsField(const QString& field) const override;
    // The type word of an account ("Bank", "CCard", "Cash", "Oth A", "Oth L", "Invst").
    static QString typeWord(const ZVAbstractAccount* account);

protected:
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override;
    void awakeFromCreation() override;
};
