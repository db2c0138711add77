/*
 * Gives the export tests two small writers and a fixture that books transactions and groups them
 * by account. A test books with book(), hands the transactions to group(), and passes the
 * resulting accounts to a writer. Both writers walk accounts, then transactions, and take each
 * record through formatted() before they read its values. SetUp() has to run first, because it
 * registers the writers' classes and makes the euro account that the tests book on.
 */
#include "ZVExportTestSupport.h"

#include <QTimeZone>

#include "accounts/ZVAccount.h"
#include "export/ZVLibraryExport.h"
#include "store/QBPluginsManager.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"

QB_DEFINE_STORED_CLASS(ZVTestExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVTestExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable);
    c.creatable();
})

QB_DEFINE_STORED_CLASS(ZVChoiceTestExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVChoiceTestExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored);
    c.creatable();
})

namespace {

// A field without a value gives an empty cell rather than none, so columns keep their places:
// fields A, B, C with B missing give "a;;c".
QString joined(const QStringList& fields, const ZVExportedValues& values)
{
    QStringList cells;
    for (const QString& field : fields)
        cells.append(values.value(field).toString());
    return cells.join(u';');
}

} // namespace

bool ZVTestExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        sink << u"# " << (account->account() ? account->account()->name() : QString()) << u"\n";
        for (const std::shared_ptr<ZVExportedTransaction>& record : account->transactions()) {
            // Transaction values and split values are both read from this one formatted record, so
            // a line and its splits come from the same formatting.
            const ZVExportedTransaction& values = formatted(*record);
            sink << joined(transactionsFields(), values.values()) << u"\n";
            for (const ZVExportedValues& split : values.splits())
                sink << u"  - " << joined(splitsFields(), split) << u"\n";
        }
    }
    return true;
}

std::optional<QVariantList> ZVChoiceTestExportPlugin::possibleValuesForTransactionsField(const QString& field) const
{
    if (field == u"TYPE")
        return QVariantList{QStringLiteral("DEBIT"), QStringLiteral("CREDIT"), QStringLiteral("CASH")};
    return std::nullopt;
}

void ZVChoiceTestExportPlugin::awakeFromCreation()
{
    // The base class goes first, so the fields and mapping set below are the ones that remain.
    ZVExportPlugin::awakeFromCreation();
    LoadingScope defaults(this);
    setTransactionsFields({QStringLiteral("TYPE"), QStringLiteral("NAME")});
    setTransactionsMapping({{QStringLiteral("TYPE"), QStringLiteral("type")}, {QStringLiteral("NAME"), QStringLiteral("name")}});
}

bool ZVChoiceTestExportPlugin::writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink)
{
    for (const std::shared_ptr<ZVExportedAccount>& account : accounts) {
        for (const std::shared_ptr<ZVExportedTransaction>& record : account->transactions()) {
            const ZVExportedValues& values = formatted(*record).values();
            sink << values.value(QStringLiteral("TYPE")).toString() << u"|" << values.value(QStringLiteral("NAME")).toString()
                 << u"\n";
        }
    }
    return true;
}

void ZVExportTest::SetUp()
{
    ZVModelTest::SetUp();
    // SetUp() runs before each test, but a function's static is initialised once per process, so
    // the two classes are registered a single time however many tests run.
    static const bool registered = [] {
        QBPluginsManager::sharedManager().registerPluginClass(ZVTestExportPlugin::staticClass(), ZVExportPlugin::staticClass());
        QBPluginsManager::sharedManager().registerPluginClass(ZVChoiceTestExportPlugin::staticClass(),
                                                             ZVExportPlugin::staticClass());
        return true;
    }();
    Q_UNUSED(registered);
    euro = addCurrency("EUR");
    current = addAccount("Current");
    current->setCurrency(euro);
}

ZVTestExportPlugin* ZVExportTest::listedPlugin(const QString& name)
{
    ZVTestExportPlugin* plugin = newPlugin();
    ZVLibraryExport::of(library).exportPluginsList(ZVTestExportPlugin::staticClass())->addPlugins({plugin});
    // Naming comes after joining the list, so a given name is the last one set. An empty name
    // leaves the plugin with whatever name it has by then.
    if (!name.isEmpty())
        plugin->setName(name);
    return plugin;
}

ZVTransaction* ZVExportTest::book(ZVAbstractAccount* account, const QString& name, const QString& amount)
{
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    account->addTransactions({transaction});
    // Noon UTC keeps the calendar day at 5 March in zones less than twelve hours from UTC.
    transaction->setDate(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC));
    transaction->setName(name);
    transaction->setAmount(decimal(amount));
    return transaction;
}

// Makes a new handler per call, so grouping the same transactions twice gives two separate
// results, and formatting one list does not stand in for formatting the other.
ZVExportedAccountList ZVExportTest::group(const QList<ZVTransaction*>& transactions)
{
    auto* handler = QBDatabaseObject::create<ZVExportDataHandler>(manager.get());
    handler->createAccountsFromTransations({transactions.cbegin(), transactions.cend()});
    return handler->accounts();
}

QList<ZVAbstractTransaction*> ZVExportTest::transactionsOf(ZVAbstractAccount* account) const
{
    QList<ZVAbstractTransaction*> transactions;
    for (ZVTransaction* transaction : account->transactions())
        transactions.append(transaction);
    return transactions;
}
