#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <vector>

#include "accounts/ZVAbstractAccountParent.h"
#include "accounts/ZVCategoryParent.h"
#include "library/ZVGeolocatedSearch.h"
#include "library/ZVLibraryFeature.h"
#include "platform/QBNotificationCenter.h"
#include "rules/QBAbstractRuleParent.h"
#include "store/QBDatabaseObject.h"
#include "store/QBRequestsMap.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QBRule;
class ZVAbstractAccount;
class ZVCategory;
class ZVAbstractTransaction;
class ZVAccount;
class ZVCurrency;
class ZVTax;

// The root object of a document: the one row of table "ZVLibrary" (base
// columns only) and, in memory, the document's top-level collections. Members
// carry their membership in their own rows ("parent" and "index", or "index"
// only). The first currency is the reference currency of every change rate.
class ZVLibrary : public QBDatabaseObject,
                  public ZVAbstractAccountParent,
                  public ZVCategoryParent,
                  public QBAbstractRuleParent {
    QB_RUNTIME_CLASS(ZVLibrary)
public:
    // User defaults the computations read (and the library observes).
    static inline const QString PlannedTransactionsMaxDateDefaultsKey = QStringLiteral("ZVPlannedTransactionsMaxDate");
    static inline const QString PropagateBudgetItemPeriodsBalanceDefaultsKey
        = QStringLiteral("ZVPropagateBudgetItemPeriodsBalance");
    // Whether due planned transactions become created (the shell registers it on).
    static inline const QString ChangePlannedTransactionsStatusDefaultsKey
        = QStringLiteral("ZVChangePlannedTransactionsStatus");

    // The work of each computation, run inside its envelope (flag set, undo
    // off, last modification dates kept). The planned occurrences are
    // ZVScheduledTransactionsComputation's; the budget periods of splits and
    // the remaining transactions are installed by the budgets feature
    // (addDefaultComputationBodies). Tests install their own.
    struct ComputationBodies {
        std::function<void(ZVLibrary&, const QDateTime& horizon)> scheduledTransactions;
        std::function<void(ZVLibrary&)> budgets;
        std::function<void(ZVLibrary&, const QDateTime& horizon, bool propagate)> remainingTransactions;
    };

    // Posted when idle (object: the library) to run a computation once.
    static inline const QString ComputeScheduledTransactionsNotification = QStringLiteral("computeScheduledTransactions");
    static inline const QString ComputeBudgetsNotification = QStringLiteral("computeBudgets");
    static inline const QString ComputeRemainingTransactionsNotification = QStringLiteral("computeRemainingTransactions");

    ZVLibrary();
    ~ZVLibrary() override;

    // The manager's root object as the library; nullptr for another root.
    static ZVLibrary* libraryOf(const QBDatabaseManager* manager);

    QBDatabaseObject* accountParentObject() override { return this; }
    QBDatabaseObject* categoryParentObject() override { return this; }
    QBDatabaseObject* ruleParentObject() override { return this; }

    // A registered feature's part of this library (see ZVLibraryFeature), by
    // the slot its registration answered.
    ZVLibraryFeature& feature(int slot) const { return *features_[std::size_t(slot)]; }
    // Calls every feature's part, in the order of the features' ranks.
    void forEachFeature(const std::function<void(ZVLibraryFeature&)>& call) const;


    // A new identifier (a duplicated document): every top-level account,
    // category and rule, and the features' top-level members, count a
    // modification, so that the next save writes their "parent" anew.
    // Nothing for the same ID.
    void setID(const QString& ID) override;

    // Currencies, in order; the first is the reference currency. Each list
    // operation registers its inverse as undo and renumbers "index"; a member
    // that leaves gets -1. The list never becomes empty (refused, logged).
    // When another currency becomes the first, every rate is divided by the
    // new first's rate in the same undo step, so that rates stay relative to
    // the first (a zero rate there leaves them, logged).
    const QList<ZVCurrency*>& currencies() const { return currencies_; }
    ZVCurrency* firstCurrency() const { return currencies_.isEmpty() ? nullptr : currencies_.first(); }
    void setCurrencies(const QList<ZVCurrency*>& currencies);
    void insertCurrencies(const QList<ZVCurrency*>& currencies, const QList<qsizetype>& indexes);
    void removeCurrenciesAtIndexes(const QList<qsizetype>& indexes);
    // The one-element forms, the list's mutators for key-value coding (the currencies screen).
    void insertCurrency(ZVCurrency* currency, qsizetype index) { insertCurrencies({currency}, {index}); }
    void removeCurrencyAt(qsizetype index) { removeCurrenciesAtIndexes({index}); }
    void addCurrencies(const QList<ZVCurrency*>& currencies);
    void removeCurrencies(const QList<ZVCurrency*>& currencies);
    void insertCurrencyKeepingOrder(ZVCurrency* currency, const QStringList& referenceIDs);

    // Taxes, in order, with the same list operations.
    const QList<ZVTax*>& taxes() const { return taxes_; }
    void setTaxes(const QList<ZVTax*>& taxes);
    void insertTaxes(const QList<ZVTax*>& taxes, const QList<qsizetype>& indexes);
    void removeTaxesAtIndexes(const QList<qsizetype>& indexes);
    void addTaxes(const QList<ZVTax*>& taxes);
    void removeTaxes(const QList<ZVTax*>& taxes);
    void insertTaxKeepingOrder(ZVTax* tax, const QStringList& referenceIDs);

    // The schedules of the scheduler (unordered); set, add and remove register their inverse.
    const QSet<QBDatabaseObject*>& scheduledTransactions() const { return scheduledTransactions_; }
    void setScheduledTransactions(const QSet<QBDatabaseObject*>& schedules);
    void addScheduledTransactions(const QSet<QBDatabaseObject*>& schedules);
    void removeScheduledTransactions(const QSet<QBDatabaseObject*>& schedules);

    // Every node of the account tree, depth first; groups too when asked.
    QList<ZVAbstractAccount*> flatAccounts(bool includingGroups) const;
    // The bank accounts of the whole tree that count in the totals.
    QList<ZVAccount*> includedInTotalAccounts() const;

    // Pairs the two splits of a transfer decoded separately.
    QBRequestsMap<QBDatabaseObject>& linkedSplitRequests() { return linkedSplitRequests_; }

    // Ask for one run of a computation when the document is idle: only for a
    // writable, loaded document with a file, and not while it runs.
    void setNeedsComputeScheduledTransactions();
    void setNeedsComputeBudgets();
    void setNeedsComputeRemainingTransactions();
    bool isComputingScheduledTransactions() const { return computingScheduledTransactions_; }
    bool isComputingBudgets() const { return computingBudgets_; }
    bool isComputingRemainingTransactions() const { return computingRemainingTransactions_; }
    // Run a computation now, in its envelope. While an application-modal
    // window is up a delivered request waits until it has closed.
    void computeScheduledTransactions();
    void computeBudgets();
    void computeRemainingTransactions();
    void setComputationBodies(ComputationBodies bodies) { bodies_ = std::move(bodies); }
    // The bodies a new library runs (tests wrap them to count the runs).
    static ComputationBodies defaultComputationBodies();
    // A feature fills its bodies into the defaults (from a static initialiser).
    static void addDefaultComputationBodies(std::function<void(ComputationBodies&)> install);
    // Gives the due planned occurrences their new status (see
    // ZVScheduledTransactionsComputation::updatePlannedTransactionsStatus).
    void updatePlannedTransactionsStatusIfNeeded();

    // Replaces, in each account (groups give their leaves), the settled
    // transactions older than the date by one locked summary; one undo step
    // (see ZVTransactionsCleaning).
    void cleanTransactionsOlderThan(const QDateTime& date, const QList<ZVAbstractAccount*>& accounts);
    // The transactions strictly within 100 m of the place, searched on the
    // manager's queue; without a place the handler gets nothing at once and
    // there is no operation (see ZVGeolocatedSearch).
    QBDatabaseOperationPtr getGeolocatedTransactionsForLocation(
        const std::optional<QBLocation>& location, const ZVAbstractTransaction* ignoring, qsizetype maxNumber,
        const ZVGeolocatedSearch::CompletionHandler& completion);

    // The rules on transactions (see ZVRuleApplication, which does the work).
    QList<QBRule*> activeRules() const;
    void applyRulesToTransactions(const QList<ZVAbstractTransaction*>& transactions, bool afterImport);
    QList<QBRule*> createRulesFromTransactions(const QList<ZVAbstractTransaction*>& transactions);
    void categorizeTransactions(const QList<ZVAbstractTransaction*>& transactions);

    // Reads the top-level rows, one statement per collection, in a fixed
    // order: currencies, categories, securities, taxes, companies, clients,
    // invoices, invoice templates, budgets, accounts, free schedules, reports,
    // the inline report, rules, import plug-in lists, import data providers,
    // export plug-in lists, export data handlers. A collection whose class has no table yet is left
    // empty and its statement is not run. The features' parts read theirs
    // after the library's own collection they follow (ZVLibraryCollection).
    void loadCollections();

    // The collection a feature's part holds under a key (the table's feature keys among them).
    QList<QBDatabaseObject*> featureCollection(const QString& key) const;
    // Through the parts: the first that holds the collection takes the change.
    void insertIntoFeatureCollection(const QString& key, QBDatabaseObject* member, qsizetype index);
    void removeFromFeatureCollection(const QString& key, qsizetype index);

    QString synchronizationDescription() const override;
    // The order of each ordered collection against the other copy's library.
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;

protected:
    // A new document's library: the features' parts make theirs (the inline report).
    void awakeFromCreation() override;
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    void requestComputation(const QString& name, bool running);
    // A library made on a worker, on the main thread once its load hands it over.
    void observeOnceHandedOver();
    void observeComputationRequests();
    void observeUserDefaults();
    void deliverComputation(const QString& name, const std::function<void()>& compute);
    void rebaseChangeRates(const ZVCurrency* previousFirst);
    void loadFreeScheduledTransactions();

    QList<ZVCurrency*> currencies_;
    QList<ZVTax*> taxes_;
    QSet<QBDatabaseObject*> scheduledTransactions_;
    QBRequestsMap<QBDatabaseObject> linkedSplitRequests_;
    bool computingScheduledTransactions_ = false;
    bool computingBudgets_ = false;
    bool computingRemainingTransactions_ = false;
    std::vector<QBNotificationToken> computationObservers_;
    // The computations whose notification waits to be delivered.
    QSet<QString> pendingRequests_;
    std::vector<int> defaultsObservers_;
    ComputationBodies bodies_;
    // One per registered feature, by slot.
    std::vector<std::unique_ptr<ZVLibraryFeature>> features_;
    // Expires with the library: a delayed delivery checks it first.
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};

// The manager's root object as the library; nullptr for none or another root.
ZVLibrary* library(const QBDatabaseManager* manager);
