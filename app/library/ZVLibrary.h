#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <vector>

#include "accounts/ZVAbstractAccountParent.h"
#include "accounts/ZVCategoryParent.h"
#include "platform/QBNotificationCenter.h"
#include "store/QBDatabaseObject.h"
#include "store/QBRequestsMap.h"

class ZVAbstractAccount;
class ZVAbstractBudget;
class ZVAbstractClient;
class ZVAccount;
class ZVCompany;
class ZVCurrency;
class ZVInvoice;
class ZVReport;
class ZVSecurity;
class ZVTax;

// The root object of a document: the one row of table "ZVLibrary" (base
// columns only) and, in memory, the document's top-level collections. Members
// carry their membership in their own rows ("parent" and "index", or "index"
// only). The first currency is the reference currency of every change rate.
class ZVLibrary : public QBDatabaseObject, public ZVAbstractAccountParent, public ZVCategoryParent {
    QB_RUNTIME_CLASS(ZVLibrary)
public:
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

    // The schedules of the scheduler (unordered); add and remove register their inverse.
    const QSet<QBDatabaseObject*>& scheduledTransactions() const { return scheduledTransactions_; }
    void addScheduledTransactions(const QSet<QBDatabaseObject*>& schedules);
    void removeScheduledTransactions(const QSet<QBDatabaseObject*>& schedules);

    // Every node of the account tree, depth first; groups too when asked.
    QList<ZVAbstractAccount*> flatAccounts(bool includingGroups) const;
    // The bank accounts of the whole tree that count in the totals.
    QList<ZVAccount*> includedInTotalAccounts() const;

    // Collections of the budgets, reports, securities and invoicing records
    // (filled when those records are stored).
    const QList<ZVAbstractBudget*>& budgets() const { return budgets_; }
    QList<ZVAbstractBudget*> flatBudgets(bool includingGroups) const;
    const QList<ZVReport*>& reports() const { return reports_; }
    // The reports of the tree, groups left out.
    QList<ZVReport*> flatReports() const;
    ZVReport* inlineReport() const { return inlineReport_; }
    const QList<ZVSecurity*>& securities() const { return securities_; }
    const QList<ZVCompany*>& companies() const { return companies_; }
    const QList<ZVAbstractClient*>& clients() const { return clients_; }
    QList<ZVAbstractClient*> flatClients() const;
    const QList<ZVInvoice*>& invoices() const { return invoices_; }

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
    // The computations (their work comes with the schedules and budgets).
    void computeScheduledTransactions();
    void computeBudgets();
    void computeRemainingTransactions();

    // Reads the collections: currencies, categories, taxes, then the accounts.
    void loadCollections();

    QString synchronizationDescription() const override;

protected:
    void takeValuesFrom(const QBDatabaseObject& source) override;

private:
    void requestComputation(const QString& name, bool running);
    void observeComputationRequests();
    void rebaseChangeRates(const ZVCurrency* previousFirst);

    QList<ZVCurrency*> currencies_;
    QList<ZVTax*> taxes_;
    QSet<QBDatabaseObject*> scheduledTransactions_;
    QList<ZVAbstractBudget*> budgets_;
    QList<ZVReport*> reports_;
    ZVReport* inlineReport_ = nullptr;
    QList<ZVSecurity*> securities_;
    QList<ZVCompany*> companies_;
    QList<ZVAbstractClient*> clients_;
    QList<ZVInvoice*> invoices_;
    QBRequestsMap<QBDatabaseObject> linkedSplitRequests_;
    bool computingScheduledTransactions_ = false;
    bool computingBudgets_ = false;
    bool computingRemainingTransactions_ = false;
    std::vector<QBNotificationToken> computationObservers_;
};
