#pragma once

#include "legacy/ZV5ManagedObjectContext.h"

#include "platform/QBError.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

class QBAbstractRule;
class QBAction;
class QBCondition;
class QBDatabaseObject;
class QBParameter;
class ZVAbstractBudget;
class ZVBudgetItem;
class ZVReport;
class ZVAbstractAccount;
class ZVAbstractTransaction;
class ZVAbstractTransactionSplit;
class ZVCategory;
class ZVCurrency;
class ZVDatabaseManager;
class ZVInvestmentTransactionInfo;
class ZVSecurity;
class ZVTax;
class ZVQuote;
class ZVAbstractClient;
class ZVInvoice;
class ZVInvoiceItem;
class ZVExportPlugin;
class ZVImportDataProvider;
class ZVImportPlugin;
class ZVLibrary;

// Converts a v5 "zelvadb" package into a new current-format document.
//
// The package is never written: its store and sidecar files are copied into a
// private folder (mode 0700), folded into one working copy in the support
// folder, brought there to the current model version when it is older
// (ZV5StoreMigration), read and removed again. Errors are values; a failed
// import leaves the manager for the caller to discard.
class ZV5DocumentImporter {
public:
    static inline const QString StorePath = QStringLiteral("StoreContent/persistentStore");
    // The store's metadata keys of the synchronization handlers, by our handler classes:
    // the synchronized folder stands where the platform's cloud drive stood.
    static QString metadataKeyForHandlerClass(const QString& className);

    explicit ZV5DocumentImporter(ZVDatabaseManager* manager) : databaseManager_(manager) {}
    ZVDatabaseManager* databaseManager() const { return databaseManager_; }
    void setDatabaseManager(ZVDatabaseManager* manager) { databaseManager_ = manager; }

    // The package's store, migrated when older, read into memory with its derived
    // identifiers rewritten; nullptr with *error (naming the file) when it cannot
    // be read or migrated ("Error while migrating store ..." or "Error while
    // adding persistent store ..." logged).
    static std::unique_ptr<ZV5ManagedObjectContext> managedObjectContextAtURL(const QUrl& url, QBError* error = nullptr);
    // True when the password opens the document: always without a stored digest;
    // never for a missing password against a digest. Compared in constant time.
    static bool checkPassword(const std::optional<QString>& password, const ZV5ManagedObjectContext& context);

    // Copies the whole context into the manager; false with *error when the
    // store has no library. Undo registration is off meanwhile.
    bool importManagedObjectContext(const ZV5ManagedObjectContext& context, QBError* error = nullptr);
    bool importManagedObjectContextAtURL(const QUrl& url, QBError* error = nullptr);

    // After an import: the print settings (plain dictionaries) for the document,
    // and the synchronization handlers the store had active (they come over inactive).
    const QVariantMap& printInfos() const { return printInfos_; }
    const QStringList& activeSynchronizationHandlers() const { return activeHandlers_; }

    // The per-entity importers (each returns a new object, not yet attached).
    ZVCurrency* importCurrency(const ZV5ManagedObject& v5);
    ZVCategory* importCategory(const ZV5ManagedObject& v5);
    ZVSecurity* importSecurity(const ZV5ManagedObject& v5);
    ZVQuote* importQuote(const ZV5ManagedObject& v5);
    ZVTax* importTax(const ZV5ManagedObject& v5);
    ZVAbstractClient* importClient(const ZV5ManagedObject& v5);
    ZVInvoice* importInvoice(const ZV5ManagedObject& v5);
    ZVInvoiceItem* importInvoiceItem(const ZV5ManagedObject& v5);
    QBDatabaseObject* importInvoiceTemplate(const ZV5ManagedObject& v5);
    ZVAbstractAccount* importAccount(const ZV5ManagedObject& v5);
    ZVAbstractTransaction* importTransaction(const ZV5ManagedObject& v5);
    ZVAbstractTransactionSplit* importTransactionSplit(const ZV5ManagedObject& v5);
    ZVInvestmentTransactionInfo* importInvestmentTransactionInfo(const ZV5ManagedObject& v5);
    ZVAbstractBudget* importBudget(const ZV5ManagedObject& v5);
    ZVBudgetItem* importBudgetItem(const ZV5ManagedObject& v5);
    ZVReport* importReport(const ZV5ManagedObject& v5);
    QBAbstractRule* importRule(const ZV5ManagedObject& v5);
    QBCondition* importCondition(const ZV5ManagedObject& v5);
    QBParameter* importParameter(const ZV5ManagedObject& v5);
    QBAction* importAction(const ZV5ManagedObject& v5);
    // A filters bar's saved condition; the class belongs to the drawing layers and is
    // reached through the class registry (none when they are not loaded).
    QBDatabaseObject* importSavedCondition(const ZV5ManagedObject& v5);
    // Import and export configurations; none for a kind without a current class.
    ZVImportPlugin* importImportPlugin(const ZV5ManagedObject& v5);
    ZVImportDataProvider* importImportDataProvider(const ZV5ManagedObject& v5);
    ZVExportPlugin* importExportPlugin(const ZV5ManagedObject& v5);

private:
    // ID now; the store's modification date at the very end, since setters stamp it.
    void copyIdentity(QBDatabaseObject* object, const ZV5ManagedObject& v5);
    template <class T>
    T* lookup(const ZV5ManagedObject* v5) const;
    void request(const ZV5ManagedObject* v5, std::function<void(QBDatabaseObject*)> block);
    void importAccountInfo(class ZVAccount* account, const ZV5ManagedObject& v5);
    void importSplits(ZVAbstractTransaction* transaction, const ZV5ManagedObject& v5);
    void importOwners(ZVAbstractTransactionSplit* split, const ZV5ManagedObject& v5);
    void importDocumentData(const ZV5ManagedObjectContext& context);
    void importSynchronizationHandlers(const ZV5ManagedObjectContext& context);
    void importFiltersBars(const ZV5ManagedObjectContext& context);
    // The plug-in lists and data providers, in that order: import lists, providers, export lists.
    void importConfigurations(const ZV5ManagedObject& v5Library, ZVLibrary* library);
    void importImportPluginsLists(const ZV5ManagedObject& v5Library, ZVLibrary* library);
    void importExportPluginsLists(const ZV5ManagedObject& v5Library, ZVLibrary* library);
    ZVImportPlugin* pluginOfProvider(const ZVImportDataProvider& provider, const ZV5ManagedObject& v5) const;
    void importPeriods(ZVBudgetItem* item, const ZV5ManagedObject& v5);
    // Trees read from a store may loop: a node met again below itself is skipped, logged.
    bool enterNode(const ZV5ManagedObject& v5);
    void leaveNode(const ZV5ManagedObject& v5) { visiting_.remove(&v5); }

    ZVDatabaseManager* databaseManager_;
    QList<QPair<QBDatabaseObject*, QDateTime>> modificationDates_;
    QVariantMap printInfos_;
    QStringList activeHandlers_;
    QSet<const ZV5ManagedObject*> visiting_;
};
