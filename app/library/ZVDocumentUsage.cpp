/*
 * Gathers a document's record counts, a few facts about its loaded objects and some user settings
 * into one flat map for the usage event. Counts come straight from the tables by SQL, while the
 * provider and synchronization flags need the loaded library and manager, so loadData asks for the
 * map after the collections are filled. All steps write into the same map, where a later value
 * replaces an earlier one under the same key. Tables the database does not have are skipped.
 */
#include "library/ZVDocumentUsage.h"

#include <QSet>

#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "store/QBDocumentSynchronizationHandler.h"

namespace {

// Asking SQLite's own catalogue first spares the counting code from querying a missing table. If
// this query fails the set is empty, and the table counts are left out while the rest of the map
// is still built.
QSet<QString> existingTables(ZVDatabaseManager& manager)
{
    QSet<QString> tables;
    auto rows = manager.executeQuery(
        manager.prepareQuery(QStringLiteral("SELECT \"name\" FROM sqlite_master WHERE \"type\" = 'table'")));
    while (rows && rows->next())
        tables.insert(rows->stringForColumn(QStringLiteral("name")));
    return tables;
}

// Each row adds its key column's text with its count as text.
void addGroupedCounts(ZVDatabaseManager& manager, const QString& sql, const QString& keyColumn, QVariantMap& properties)
{
    // Result rows ("A", 3) and ("B", 1) add A with "3" and B with "1". A key met again in another
    // table replaces the earlier count; the two are not summed.
    auto rows = manager.executeQuery(manager.prepareQuery(sql));
    while (rows && rows->next()) {
        const QString key = rows->stringForColumn(keyColumn);
        // A row whose class or type reads as empty text offers no key and is left out.
        if (!key.isEmpty())
            properties.insert(key, rows->stringForColumn(QStringLiteral("count")));
    }
}

bool hasLinxoProvider(const ZVLibrary& library, const QString& className, bool needsAccountInfos)
{
    // The stored data providers, held by the import's part of the library.
    for (const QBDatabaseObject* provider : library.featureCollection(QStringLiteral("importDataProviders"))) {
        // The exact class name is compared, so a provider of a derived class does not count.
        if (provider->objectClass().name() != className)
            continue;
        // A provider without account infos does not end the search, as a later one of the same
        // class may have some. A value that is no list reads as an empty one.
        if (!needsAccountInfos || !provider->valueForKey(QStringLiteral("accountInfos")).toList().isEmpty())
            return true;
    }
    return false;
}

} // namespace

const QStringList& ZVDocumentUsage::classCountedTables()
{
    // Tables listed here need a "class" column. The names go into the SQL text itself, since a
    // table name cannot be a bound value, so they must remain fixed identifiers.
    static const QStringList tables{QStringLiteral("ZVAccount"), QStringLiteral("ZVReport"), QStringLiteral("ZVBudget"),
                                    QStringLiteral("ZVClient"), QStringLiteral("QBRule")};
    return tables;
}

const QStringList& ZVDocumentUsage::typeCountedTables()
{
    // These need a "type" column as well. Both tables are also counted by class, so one account
    // can add to two different keys.
    static const QStringList tables{QStringLiteral("ZVAccount"), QStringLiteral("ZVReport")};
    return tables;
}

const QStringList& ZVDocumentUsage::rowCountedTables()
{
    // The table name itself becomes the key. A table that is also counted by class does not belong
    // here: its total could replace the count of a class bearing the table's name.
    static const QStringList tables{
        QStringLiteral("ZVCheckbook"),        QStringLiteral("ZVCard"),           QStringLiteral("ZVInterestRate"),
        QStringLiteral("ZVBankStatement"),    QStringLiteral("ZVTransaction"),    QStringLiteral("ZVTransactionSplit"),
        QStringLiteral("ZVScheduledTransaction"), QStringLiteral("ZVCurrency"),   QStringLiteral("ZVCategory"),
        QStringLiteral("ZVSecurity"),         QStringLiteral("ZVBudgetItem"),     QStringLiteral("ZVTax"),
        QStringLiteral("ZVCompany"),          QStringLiteral("ZVInvoice"),        QStringLiteral("ZVInvoiceItem"),
        QStringLiteral("ZVInvoiceTemplate"),  QStringLiteral("ZVImportPlugin"),   QStringLiteral("ZVImportDataProvider"),
        QStringLiteral("ZVExportPlugin"),     QStringLiteral("ZVExportDataHandler"), QStringLiteral("QBAction"),
        QStringLiteral("QBSavedCondition")};
    return tables;
}

const QStringList& ZVDocumentUsage::reportedDefaults()
{
    // The values are read as integers and sent under these same keys, so a setting that holds free
    // text has no place here.
    static const QStringList keys{QStringLiteral("QBUserInterfaceSize"),
                                  QStringLiteral("QBCurrencyFormatterAutomaticallyInsertDecimalSeparator"),
                                  QStringLiteral("ZVAccountsBadgeMode"),
                                  QStringLiteral("ZVUpdateChangeRates"),
                                  QStringLiteral("ZVEnableSecurities"),
                                  QStringLiteral("ZVDownloadQuotes"),
                                  QStringLiteral("ZVLaunchImportDataProvidersOnOpen"),
                                  QStringLiteral("QBAlwaysProcessSynchronizationHandlers"),
                                  QStringLiteral("QBSynchronizeInBackground"),
                                  QStringLiteral("ZVTransactionsListSingleLineMode"),
                                  QStringLiteral("ZVTransactionsListBehavior"),
                                  QStringLiteral("ZVApplyFiltersToSplits"),
                                  QStringLiteral("ZVPreviewComputationMode"),
                                  QStringLiteral("ZVSetPlannedTransactionsMaxDate"),
                                  QStringLiteral("ZVSetPlannedTransactionsMaxDateMode"),
                                  QStringLiteral("ZVChangePlannedTransactionsStatus"),
                                  QStringLiteral("ZVApplyRulesToLockedTransactions"),
                                  QStringLiteral("ZVValidateCashAssetsPersonAccountsTransactions"),
                                  QStringLiteral("ZVEnableProFeatures"),
                                  QStringLiteral("ZVDisplayBalanceWithoutTaxes"),
                                  QStringLiteral("QBSplitViewControllerAlwaysHideMaster")};
    return keys;
}

QVariantMap ZVDocumentUsage::properties(ZVDatabaseManager& manager)
{
    QVariantMap properties;
    const QSet<QString> tables = existingTables(manager);
    for (const QString& table : classCountedTables()) {
        if (tables.contains(table))
            addGroupedCounts(manager,
                             QStringLiteral("SELECT \"class\", COUNT(*) AS \"count\" FROM %1 GROUP BY \"class\"").arg(table),
                             QStringLiteral("class"), properties);
    }
    for (const QString& table : typeCountedTables()) {
        if (tables.contains(table))
            addGroupedCounts(manager,
                             QStringLiteral("SELECT \"type\", COUNT(*) AS \"count\" FROM %1 WHERE \"type\" is NOT NULL "
                                            "GROUP BY \"type\"")
                                 .arg(table),
                             QStringLiteral("type"), properties);
    }
    for (const QString& table : rowCountedTables()) {
        if (!tables.contains(table))
            continue;
        // COUNT(*) returns a row even for an empty table, which therefore reports "0", while a
        // missing table adds no key. An empty table counted by class or type adds nothing either,
        // because GROUP BY then yields no rows.
        auto rows = manager.executeQuery(manager.prepareQuery(QStringLiteral("SELECT COUNT(*) AS \"count\" FROM %1").arg(table)));
        if (rows && rows->next())
            properties.insert(table, rows->stringForColumn(QStringLiteral("count")));
    }

    if (const ZVLibrary* library = manager.library()) {
        // The first flag asks for a provider that has account infos; for the second, the
        // provider's presence is enough. Without a library neither key is added.
        properties.insert(QStringLiteral("Linxo"), hasLinxoProvider(*library, QStringLiteral("ZVLinxoImportDataProvider"), true) ? 1 : 0);
        properties.insert(QStringLiteral("Linxo2"), hasLinxoProvider(*library, QStringLiteral("ZVLinxo2ImportDataProvider"), false) ? 1 : 0);
    }
    // Keyed by class name: if two handlers share a class, the value of the last one stays.
    for (const QBDocumentSynchronizationHandler* handler : manager.synchronizationHandlers())
        properties.insert(handler->objectClass().name(), handler->isActive() ? 1 : 0);

    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    properties.insert(QStringLiteral("Bonjour"),
                      defaults->integerForKey(QStringLiteral("QBTCPClientCreatedConnectionsCount")) > 2 ? 1 : 0);
    // Settings belong to the user, not to the document, so two documents opened with the same
    // settings report the same values here.
    for (const QString& key : reportedDefaults())
        properties.insert(key, defaults->integerForKey(key));
    return properties;
}
