#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <vector>

#include "accounts/ZVAbstractAccountParent.h"
#include "accounts/ZVCategoryParent.h"
#include "budgets/ZVAbstractBudgetParent.h"
#include "library/ZVGeolocatedSearch.h"
#include "invoicing/ZVAbstractClientParent.h"
#include "reports/ZVAbstractReportParent.h"
#include "platform/QBNotificationCenter.h"
#include "rules/QBAbstractRuleParent.h"
#include "store/QBDatabaseObject.h"
#include "store/QBRequestsMap.h"

#include <QDateTime>
#include <functional>
#include <memory>

class QBDecimal;
class QBRule;
class ZVAbstractAccount;
class ZVAbstractBudget;
class ZVBudgetChanges;
class ZVBudgetItemPeriod;
class ZVBudgetItemPeriodAllocation;
class ZVCategory;
class ZVAbstractTransaction;
class ZVAbstractClient;
class ZVAccount;
class ZVCompany;
class ZVCurrency;
class ZVImportPluginsList;
class ZVInvoice;
class ZVExportPluginsList;
class ZVReport;
class ZVSecurity;
class ZVTax;

// The root object of a document: the one row of table "ZVLibrary" (base
// columns only) and, in memory, the document's top-level collections. Members
// carry their membership in their own rows ("parent" and "index", or "index"
// only). The first currency is the reference currency of every change rate.
class ZVLibrary : public QBDatabaseObject,
                  public ZVAbstractAccountParent,
                  public ZVCategoryParent,
                  public ZVAbstractBudgetParent,
                  public QBAbstractRuleParent,
                  public ZVAbstractReportParent,
                  public ZVAbstractClientParent {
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
    // the remaining transactions ZVBudgetsComputation's and
    // ZVRemainingTransactionsComputation's. Tests install their own.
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
    QBDatabaseObject* budgetParentObject() override { return this; }
    QBDatabaseObject* ruleParentObject() override { return this; }
    QBDatabaseObject* reportParentObject() override { return this; }
    QBDatabaseObject* clientParentObject() override { return this; }

    // A new identifier (a duplicated document): every top-level account,
    // report, budget, category, rule and client counts a modification, so
    // that the next save writes their "parent" anew. Nothing for the same ID.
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

    // Collections of the budgets, reports, securities and invoicing records
    // (filled when those records are stored).
    const QList<ZVAbstractBudget*>& budgets() const { return budgetNodes(); }
    QList<ZVAbstractBudget*> flatBudgets(bool includingGroups) const;
    // The top-level report nodes: reports() and the list operations of
    // ZVAbstractReportParent. The reports of the tree, groups left out:
    QList<ZVReport*> flatReports() const;
    ZVReport* inlineReport() const { return inlineReport_; }
    void setInlineReport(ZVReport* report) { inlineReport_ = report; }
    // Securities and invoices: unordered (no repeats, order of arrival);
    // set, add and remove register their inverse. Equal content does nothing.
    const QList<ZVSecurity*>& securities() const { return securities_; }
    void setSecurities(const QList<ZVSecurity*>& securities);
    void addSecurities(const QList<ZVSecurity*>& securities);
    void removeSecurities(const QList<ZVSecurity*>& securities);
    // Companies, in order, with the list operations of the currencies (the
    // list may become empty).
    const QList<ZVCompany*>& companies() const { return companies_; }
    void setCompanies(const QList<ZVCompany*>& companies);
    void insertCompanies(const QList<ZVCompany*>& companies, const QList<qsizetype>& indexes);
    void removeCompaniesAtIndexes(const QList<qsizetype>& indexes);
    void addCompanies(const QList<ZVCompany*>& companies);
    void removeCompanies(const QList<ZVCompany*>& companies);
    void insertCompanyKeepingOrder(ZVCompany* company, const QStringList& referenceIDs);
    // The top-level clients and groups: childClients() and the operations of
    // ZVAbstractClientParent.
    const QList<ZVAbstractClient*>& clients() const { return childClients(); }
    QList<ZVAbstractClient*> flatClients() const;
    const QList<ZVInvoice*>& invoices() const { return invoices_; }
    void setInvoices(const QList<ZVInvoice*>& invoices);
    void addInvoices(const QList<ZVInvoice*>& invoices);
    void removeInvoices(const QList<ZVInvoice*>& invoices);
    // Invoice templates (ZVInvoiceTemplate), in order, with the list
    // operations of the companies.
    const QList<QBDatabaseObject*>& invoiceTemplates() const { return invoiceTemplates_; }
    void setInvoiceTemplates(const QList<QBDatabaseObject*>& templates);
    void insertInvoiceTemplates(const QList<QBDatabaseObject*>& templates, const QList<qsizetype>& indexes);
    void removeInvoiceTemplatesAtIndexes(const QList<qsizetype>& indexes);
    void addInvoiceTemplates(const QList<QBDatabaseObject*>& templates);
    void removeInvoiceTemplates(const QList<QBDatabaseObject*>& templates);
    void insertInvoiceTemplateKeepingOrder(QBDatabaseObject* invoiceTemplate, const QStringList& referenceIDs);
    // The import and export configurations, whose classes come with their
    // subsystems (empty until then).
    const QList<QBDatabaseObject*>& importPluginsLists() const { return importPluginsLists_; }
    // The configurations list of an import plug-in class, made (undo off) when missing.
    ZVImportPluginsList* importPluginsList(const QBClass& pluginsClass);
    const QList<QBDatabaseObject*>& importDataProviders() const { return importDataProviders_; }
    // The stored data providers, each operation undoable by the other.
    void addImportDataProviders(const QList<QBDatabaseObject*>& providers);
    void removeImportDataProviders(const QList<QBDatabaseObject*>& providers);
    const QList<QBDatabaseObject*>& exportPluginsLists() const { return exportPluginsLists_; }
    // The configurations list of a writer class, made (undo off) when missing.
    ZVExportPluginsList* exportPluginsList(const QBClass& pluginsClass);
    // The stored export data handlers (legacy conversions make them).
    const QList<QBDatabaseObject*>& exportDataHandlers() const { return exportDataHandlers_; }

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
    // Budgets ----------------------------------------------------------------
    // What changed for the two budget computations since their last runs.
    ZVBudgetChanges& budgetChanges() { return *budgetChanges_; }
    // The periods the transaction editor offers (see ZVBudgetsComputation).
    QList<ZVBudgetItemPeriod*> possibleBudgetItemPeriodsForAccount(const ZVAbstractAccount* account,
                                                                   const ZVCategory* category,
                                                                   const QList<QDateTime>& dates);
    // Moves budget money between periods (see ZVBudgetAmountSending); one undo step.
    QList<ZVBudgetItemPeriodAllocation*> sendAmount(const QBDecimal& amount, const ZVCurrency* currency,
                                                    const QList<ZVBudgetItemPeriod*>& senders,
                                                    const QList<ZVBudgetItemPeriod*>& receivers);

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
    // empty and its statement is not run.
    void loadCollections();

    QString synchronizationDescription() const override;
    // The order of each ordered collection against the other copy's library.
    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;

protected:
    // A new document's library comes with its inline report.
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
    void loadInlineReport();
    void loadFreeScheduledTransactions();

    QList<ZVCurrency*> currencies_;
    QList<ZVTax*> taxes_;
    QSet<QBDatabaseObject*> scheduledTransactions_;
    ZVReport* inlineReport_ = nullptr;
    QList<ZVSecurity*> securities_;
    QList<ZVCompany*> companies_;
    QList<ZVInvoice*> invoices_;
    QList<QBDatabaseObject*> invoiceTemplates_;
    QList<QBDatabaseObject*> importPluginsLists_;
    QList<QBDatabaseObject*> importDataProviders_;
    QList<QBDatabaseObject*> exportPluginsLists_;
    QList<QBDatabaseObject*> exportDataHandlers_;
    QBRequestsMap<QBDatabaseObject> linkedSplitRequests_;
    bool computingScheduledTransactions_ = false;
    bool computingBudgets_ = false;
    bool computingRemainingTransactions_ = false;
    std::vector<QBNotificationToken> computationObservers_;
    // The computations whose notification waits to be delivered.
    QSet<QString> pendingRequests_;
    std::vector<int> defaultsObservers_;
    ComputationBodies bodies_;
    std::unique_ptr<ZVBudgetChanges> budgetChanges_;
    // Expires with the library: a delayed delivery checks it first.
    std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};

// The manager's root object as the library; nullptr for none or another root.
ZVLibrary* library(const QBDatabaseManager* manager);
