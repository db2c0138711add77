#pragma once

#include "ZVModelTestSupport.h"

#include "export/ZVExportDataHandler.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportPluginsList.h"
#include "export/ZVExportTextSink.h"
#include "export/ZVExportedAccount.h"
#include "export/ZVExportedTransaction.h"
#include "export/ZVURLExportDataHandler.h"

class ZVTransaction;

// A writer of the tests' own, with custom fields: per account a line
// "# <account name>", per transaction its values in field order joined by
// ";" (empty for none), per split a line "  - " with its values the same way.
class ZVTestExportPlugin : public ZVExportPlugin {
    QB_RUNTIME_CLASS(ZVTestExportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("TEST"); }
    QString extension() const override { return QStringLiteral("test"); }
    bool hasCustomTransactionsFields() const override { return true; }
    bool hasCustomSplitsFields() const override { return true; }

protected:
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override;
};

// A writer with fixed fields whose "TYPE" takes only DEBIT, CREDIT or CASH:
// fields TYPE (key path "type") and NAME ("name"), written "TYPE|NAME" per line.
class ZVChoiceTestExportPlugin : public ZVExportPlugin {
    QB_RUNTIME_CLASS(ZVChoiceTestExportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("CHOICE"); }
    std::optional<QVariantList> possibleValuesForTransactionsField(const QString& field) const override;

protected:
    void awakeFromCreation() override;
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override;
};

class ZVExportTest : public ZVModelTest {
protected:
    void SetUp() override;

    template <class T = ZVTestExportPlugin>
    T* newPlugin()
    {
        return QBDatabaseObject::create<T>(manager.get());
    }
    // A configuration of the test writer in its list.
    ZVTestExportPlugin* listedPlugin(const QString& name = {});
    // A transaction of the account with a name and an amount (one split of
    // that amount), on 2024-03-05.
    ZVTransaction* book(ZVAbstractAccount* account, const QString& name, const QString& amount);
    QList<ZVAbstractTransaction*> transactionsOf(ZVAbstractAccount* account) const;
    // The accounts of the transactions as a handler groups them.
    ZVExportedAccountList group(const QList<ZVTransaction*>& transactions);

    ZVCurrency* euro = nullptr;
    ZVAccount* current = nullptr;
};
