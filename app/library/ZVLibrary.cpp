/*
 * Implements the root object of a document, which holds accounts, categories, currencies, taxes,
 * rules and free schedules, with the features' parts hooked in beside them. Edits of currencies,
 * taxes and schedules register their opposite as the undo step, and a change of first currency
 * rescales the rates. The setNeeds methods only queue a request; deliverComputation later runs the
 * matching compute method, with undo registration off, through the bodies taken at construction.
 * Loading and copying fill the stored lists directly, in one fixed order in which each part gets
 * its turn after each collection.
 */
#include "library/ZVLibrary.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDynamicCast.h"
#include "library/ZVApplicationModalState.h"
#include "library/ZVLibraryCollections.h"
#include "library/ZVModelSupport.h"
#include "library/ZVRuleApplication.h"
#include "library/ZVScheduledTransactionsComputation.h"
#include "library/ZVTransactionsCleaning.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBNotificationQueue.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBAbstractRule.h"
#include "rules/QBRule.h"
#include "store/QBMainThreadHandOver.h"
#include "store/QBOrderedChildren.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBSynchronizationChange.h"
#include "store/QBUndoRegistrationOff.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

// Currencies edited by key go through insertCurrency and removeCurrencyAt, the library's own
// methods. Taxes and rules are declared without insert or remove, so this table only lets them be
// read.
QB_DEFINE_STORED_CLASS(ZVLibrary, QBDatabaseObject, [](QBStoredClassBuilder<ZVLibrary>& c) {
    c.table(QStringLiteral("ZVLibrary"));
    c.flags(QBStoredClassFlag::Stored);
    c.list(QStringLiteral("accounts"), [](const ZVLibrary& library) { return library.accounts(); })
        .insert(&ZVAbstractAccountParent::insertAccount)
        .removeAt(&ZVAbstractAccountParent::removeAccountAt);
    c.list(QStringLiteral("categories"), [](const ZVLibrary& library) { return library.categories(); })
        .insert(&ZVCategoryParent::insertCategory)
        .removeAt(&ZVCategoryParent::removeCategoryAt);
    c.list(QStringLiteral("currencies"), &ZVLibrary::currencies)
        .insert(&ZVLibrary::insertCurrency)
        .removeAt(&ZVLibrary::removeCurrencyAt);
    c.list(QStringLiteral("taxes"), &ZVLibrary::taxes);
    c.list(QStringLiteral("rules"), [](const ZVLibrary& library) { return library.rules(); });
    // Collections the features' parts hold (see ZVLibraryFeature::collectionForKey).
    for (const char* key : {"importPluginsLists", "importDataProviders", "exportPluginsLists", "companies", "clients", "invoices",
                            "invoiceTemplates", "securities"}) {
        const QString name = QString::fromLatin1(key);
        // The name is captured by value because the getter outlives the loop variable. A key that
        // no part answers gives an empty list.
        c.list(name, [name](const ZVLibrary& library) { return library.featureCollection(name); });
    }
    // A feature's tree the sidebar edits.
    c.list(QStringLiteral("budgets"),
           [](const ZVLibrary& library) { return library.featureCollection(QStringLiteral("budgets")); })
        .insert(+[](ZVLibrary& library, QBDatabaseObject* member, qsizetype index) {
            library.insertIntoFeatureCollection(QStringLiteral("budgets"), member, index);
        })
        .removeAt([](ZVLibrary& library, qsizetype index) {
            library.removeFromFeatureCollection(QStringLiteral("budgets"), index);
        });
    // The schedules are a set without positions, hence a property and not a list.
    c.property(QStringLiteral("scheduledTransactions"), &ZVLibrary::scheduledTransactions);
    c.creatable();
})

using namespace ZVModelSupport;
using namespace ZVLibraryCollections;

namespace {

// Walks the tree depth first, each group before its members. For a group G holding A and B,
// followed by C, the result is G, A, B, C with groups and A, B, C without.
void flattenAccounts(const QList<ZVAbstractAccount*>& nodes, bool includingGroups, QList<ZVAbstractAccount*>& out)
{
    for (ZVAbstractAccount* node : nodes) {
        // A node listed before is not listed twice. The search is linear, so the cost grows with
        // the square of the number of nodes.
        if (out.contains(node) || out.size() > 1000000)
            continue;
        auto* group = dynamic_cast<ZVAccountsGroup*>(node);
        if (!group || includingGroups)
            out.append(node);
        // The members are visited even when the group itself is left out of the result.
        if (group)
            flattenAccounts(group->accounts(), includingGroups, out);
    }
}

// Restores the flag on every exit of a computation.
class ComputingFlag {
public:
    explicit ComputingFlag(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~ComputingFlag() { flag_ = false; }
    // A copy would clear the flag at its own end while the computation is still running.
    ComputingFlag(const ComputingFlag&) = delete;
    ComputingFlag& operator=(const ComputingFlag&) = delete;

private:
    bool& flag_;
};


// How long a computation due under a modal window waits before it looks again.
constexpr int ModalRetryMs = 100;

template <class T>
QList<QBDatabaseObject*> asObjects(const QList<T*>& list)
{
    return storedObjects(list);
}

} // namespace

namespace {

// Lives inside a function so that static initialisers elsewhere can add installers before this
// file's own statics are set up.
std::vector<std::function<void(ZVLibrary::ComputationBodies&)>>& computationBodiesInstallers()
{
    static std::vector<std::function<void(ZVLibrary::ComputationBodies&)>> installers;
    return installers;
}

} // namespace

// The schedules' body is set first and the installers run after it in the order they were added,
// so an installer can replace it and a later one wins over an earlier one. A body nobody sets
// stays empty, and its compute method then does nothing.
ZVLibrary::ComputationBodies ZVLibrary::defaultComputationBodies()
{
    ComputationBodies bodies;
    bodies.scheduledTransactions = &ZVScheduledTransactionsComputation::compute;
    for (const auto& install : computationBodiesInstallers())
        install(bodies);
    return bodies;
}

// The installers are read when a library is constructed, so one added afterwards does not reach
// the libraries that already exist.
void ZVLibrary::addDefaultComputationBodies(std::function<void(ComputationBodies&)> install)
{
    computationBodiesInstallers().push_back(std::move(install));
}

// The parts are made in the initialiser list, before the body below runs, so they get a reference
// to a library that is still under construction and observes nothing yet.
ZVLibrary::ZVLibrary()
    : bodies_(defaultComputationBodies())
    , features_(ZVLibraryFeature::makeParts(*this))
{
    // Observers are added on the main thread. A library loaded on a worker (a
    // document opened in the background, the other copy of a synchronization)
    // starts hearing its requests when that load hands its manager over; only a
    // document's library follows the settings.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        // Without an application object the requests are still observed, but observeUserDefaults
        // returns at once.
        observeComputationRequests();
        observeUserDefaults();
        return;
    }
    QBMainThreadHandOver::keep(this, [this] { observeOnceHandedOver(); });
}

void ZVLibrary::observeOnceHandedOver()
{
    observeComputationRequests();
    // By the time of the hand-over the manager is known, which it need not be in the constructor.
    // A library without a document, or a read-only one, hears its requests but skips the settings.
    const QBDatabaseManager* manager = databaseManager();
    if (manager && manager->document() && !manager->isReadOnly())
        observeUserDefaults();
}

ZVLibrary::~ZVLibrary()
{
    // A failed load deletes the library on its worker: the hand-over never calls it then.
    QBMainThreadHandOver::withdraw(this);
    // The callbacks hold a bare pointer to this library, so each token has to be given back before
    // it goes. After a failed load on a worker the list is empty and nothing is touched here.
    for (int token : defaultsObservers_)
        QBUserDefaults::standardUserDefaults()->removeObserver(token);
}

// Shorthand for libraryOf, with the same null result for a null manager.
ZVLibrary* library(const QBDatabaseManager* manager)
{
    return ZVLibrary::libraryOf(manager);
}

ZVLibrary* ZVLibrary::libraryOf(const QBDatabaseManager* manager)
{
    // Asked once or more per changed object.
    return manager ? QB::dynamicCastExpecting<ZVLibrary>(manager->rootObject()) : nullptr;
}

// Nulls and repeats are dropped, the first of two equal entries keeping its place: B, null, A, B
// becomes B, A.
void ZVLibrary::setCurrencies(const QList<ZVCurrency*>& currencies)
{
    QList<ZVCurrency*> kept;
    for (ZVCurrency* currency : currencies) {
        if (currency && !kept.contains(currency))
            kept.append(currency);
    }
    // A document that has currencies must keep at least one, because the first is the base of the
    // change rates. An empty list is accepted only while there is none yet.
    if (kept.isEmpty() && !currencies_.isEmpty()) {
        qCWarning(lcZVModel) << "Refusing to leave the library without a currency";
        return;
    }
    // Must be read before the list changes, since rebaseChangeRates compares it with the first
    // currency afterwards.
    ZVCurrency* previousFirst = firstCurrency();
    indexedMembersOf(this, currencies_, QStringLiteral("currencies"))
        .set(kept, [this](const QList<ZVCurrency*>& old) { setCurrencies(old); });
    rebaseChangeRates(previousFirst);
}

// The two lists run in parallel, so a difference in length drops the whole call.
void ZVLibrary::insertCurrencies(const QList<ZVCurrency*>& currencies, const QList<qsizetype>& indexes)
{
    if (currencies.size() != indexes.size())
        return;
    QList<ZVCurrency*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < currencies.size(); ++i) {
        // A skipped currency takes its index with it, which keeps the pairs together: A, null, B
        // at 0, 1, 2 leaves A at 0 and B at 2. Currencies already in the library are not moved.
        if (currencies[i] && !currencies_.contains(currencies[i]) && !kept.contains(currencies[i])) {
            kept.append(currencies[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    ZVCurrency* previousFirst = firstCurrency();
    indexedMembersOf(this, currencies_, QStringLiteral("currencies"))
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeCurrenciesAtIndexes(placed); });
    rebaseChangeRates(previousFirst);
}

// Refuses the whole request, not just a part of it, when nothing would remain: with two
// currencies, removing 0 and 1 changes nothing. The count comes from the normalized indexes, not
// from the list as passed.
void ZVLibrary::removeCurrenciesAtIndexes(const QList<qsizetype>& indexes)
{
    auto members = indexedMembersOf(this, currencies_, QStringLiteral("currencies"));
    const QList<qsizetype> removed = members.normalized(indexes, currencies_.size());
    if (!removed.isEmpty() && removed.size() == currencies_.size()) {
        qCWarning(lcZVModel) << "Refusing to remove every currency of the library";
        return;
    }
    ZVCurrency* previousFirst = firstCurrency();
    // The undo step gets the removed currencies with their positions, so each returns to where it
    // was.
    members.removeAt(removed, [this](const QList<ZVCurrency*>& currencies, const QList<qsizetype>& at) {
        insertCurrencies(currencies, at);
    });
    rebaseChangeRates(previousFirst);
}

void ZVLibrary::addCurrencies(const QList<ZVCurrency*>& currencies)
{
    insertCurrencies(currencies,
                     indexedMembersOf(this, currencies_, QStringLiteral("currencies")).appendIndexes(currencies.size()));
}

// Goes through the removal by index, so the refusal to remove the last currency holds here too.
void ZVLibrary::removeCurrencies(const QList<ZVCurrency*>& currencies)
{
    const QList<qsizetype> indexes = indexedMembersOf(this, currencies_, QStringLiteral("currencies")).indexesOf(currencies);
    if (!indexes.isEmpty())
        removeCurrenciesAtIndexes(indexes);
}

// The place is worked out from the order of the reference IDs and not given by the caller. A
// currency that is already in the library stays where it is, because insertCurrencies skips it.
void ZVLibrary::insertCurrencyKeepingOrder(ZVCurrency* currency, const QStringList& referenceIDs)
{
    if (!currency)
        return;
    const qsizetype at = QB::indexToInsertObject<ZVCurrency*>(currencies_, currency, referenceIDs,
                                                          [](ZVCurrency* const& item) { return item->ID(); });
    insertCurrencies({currency}, {at});
}

// Keeps the first currency's rate at 1 by dividing every rate by the new first one's. With rates A
// 1, B 2 and C 4, moving B to the front gives A 0.5, B 1 and C 2, so the ratios between them are
// unchanged. A removed currency is no longer in the list and keeps its old rate.
void ZVLibrary::rebaseChangeRates(const ZVCurrency* previousFirst)
{
    ZVCurrency* first = firstCurrency();
    // Undo and redo restore every rate through the rates' own undo entries.
    if (!first || first == previousFirst || isUndoingOrRedoing(this))
        return;
    // Held as a value of its own, because the loop also sets the first currency's rate; read anew
    // after that, the divisor would be 1 for the rest.
    const QBDecimal base = first->changeRate();
    // Dividing by zero would spoil every rate, so the new order stands but the rates do not follow
    // it.
    if (base.isZero()) {
        qCWarning(lcZVModel) << "The new first currency" << first->code() << "has a zero rate; rates are left as they are";
        return;
    }
    if (base.compare(QBDecimal::one()) == 0)
        return;
    for (ZVCurrency* currency : std::as_const(currencies_))
        currency->setChangeRate(currency->changeRate() / base);
}

// Unlike the currencies, the taxes may become empty, and their order has no effect on other values
// here.
void ZVLibrary::setTaxes(const QList<ZVTax*>& taxes)
{
    QList<ZVTax*> kept;
    for (ZVTax* tax : taxes) {
        if (tax && !kept.contains(tax))
            kept.append(tax);
    }
    indexedMembersOf(this, taxes_, QStringLiteral("taxes")).set(kept, [this](const QList<ZVTax*>& old) { setTaxes(old); });
}

// Same pairing of taxes and indexes as in insertCurrencies: a null, repeated or already present
// tax is left out together with its index.
void ZVLibrary::insertTaxes(const QList<ZVTax*>& taxes, const QList<qsizetype>& indexes)
{
    if (taxes.size() != indexes.size())
        return;
    QList<ZVTax*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < taxes.size(); ++i) {
        if (taxes[i] && !taxes_.contains(taxes[i]) && !kept.contains(taxes[i])) {
            kept.append(taxes[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    indexedMembersOf(this, taxes_, QStringLiteral("taxes"))
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeTaxesAtIndexes(placed); });
}

// Insertion and removal name each other as undo step, so undoing one registers the other for redo.
void ZVLibrary::removeTaxesAtIndexes(const QList<qsizetype>& indexes)
{
    indexedMembersOf(this, taxes_, QStringLiteral("taxes"))
        .removeAt(indexes, [this](const QList<ZVTax*>& taxes, const QList<qsizetype>& at) { insertTaxes(taxes, at); });
}

void ZVLibrary::addTaxes(const QList<ZVTax*>& taxes)
{
    insertTaxes(taxes, indexedMembersOf(this, taxes_, QStringLiteral("taxes")).appendIndexes(taxes.size()));
}

void ZVLibrary::removeTaxes(const QList<ZVTax*>& taxes)
{
    const QList<qsizetype> indexes = indexedMembersOf(this, taxes_, QStringLiteral("taxes")).indexesOf(taxes);
    if (!indexes.isEmpty())
        removeTaxesAtIndexes(indexes);
}

// Places the tax by the reference IDs, like insertCurrencyKeepingOrder, and leaves one that is
// already present untouched.
void ZVLibrary::insertTaxKeepingOrder(ZVTax* tax, const QStringList& referenceIDs)
{
    if (!tax)
        return;
    const qsizetype at =
        QB::indexToInsertObject<ZVTax*>(taxes_, tax, referenceIDs, [](ZVTax* const& item) { return item->ID(); });
    insertTaxes({tax}, {at});
}

void ZVLibrary::addScheduledTransactions(const QSet<QBDatabaseObject*>& schedules)
{
    // Only the really new schedules are recorded. With A and B held, adding B and C registers the
    // removal of C alone; otherwise undo would take away B as well.
    const QSet<QBDatabaseObject*> added = schedules - scheduledTransactions_;
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeScheduledTransactions(added); });
    scheduledTransactions_.unite(added);
    didChangeValueForKey(u"scheduledTransactions");
}

void ZVLibrary::removeScheduledTransactions(const QSet<QBDatabaseObject*>& schedules)
{
    // Narrowed to the schedules that are held, so that undo cannot add one that was never there.
    const QSet<QBDatabaseObject*> removed = schedules & scheduledTransactions_;
    if (removed.isEmpty())
        return;
    registerUndo([this, removed] { addScheduledTransactions(removed); });
    scheduledTransactions_.subtract(removed);
    didChangeValueForKey(u"scheduledTransactions");
}

QList<ZVAbstractAccount*> ZVLibrary::flatAccounts(bool includingGroups) const
{
    QList<ZVAbstractAccount*> nodes;
    flattenAccounts(accounts(), includingGroups, nodes);
    return nodes;
}

// Groups are walked through but not returned, so the result depends on each account's own setting
// and not on that of its group. Nodes that are not a ZVAccount are left out.
QList<ZVAccount*> ZVLibrary::includedInTotalAccounts() const
{
    QList<ZVAccount*> included;
    for (ZVAbstractAccount* node : flatAccounts(false)) {
        if (auto* account = dynamic_cast<ZVAccount*>(node); account && account->isIncludedInTotal())
            included.append(account);
    }
    return included;
}

// Cheap to call after every change, since many calls before the queue is idle lead to one
// computation. The flag passed along keeps a computation from asking for itself again through the
// changes it makes.
void ZVLibrary::setNeedsComputeScheduledTransactions()
{
    requestComputation(ComputeScheduledTransactionsNotification, computingScheduledTransactions_);
}

void ZVLibrary::setNeedsComputeBudgets()
{
    requestComputation(ComputeBudgetsNotification, computingBudgets_);
}

void ZVLibrary::setNeedsComputeRemainingTransactions()
{
    requestComputation(ComputeRemainingTransactionsNotification, computingRemainingTransactions_);
}

void ZVLibrary::requestComputation(const QString& name, bool running)
{
    const QBDatabaseManager* manager = databaseManager();
    // Drops the request when there is nothing to keep up to date: no document, a read-only
    // manager, a load still under way, or the same computation running. A dropped request is not
    // remembered, so the caller has to ask again later.
    if (!manager || !manager->document() || manager->isReadOnly() || !manager->isLoaded() || running)
        return;
    // The queue hands its waiting notifications out as one batch: a request
    // made while this one waits in that batch melts into it as well.
    if (pendingRequests_.contains(name))
        return;
    // The name stays in the set until deliverComputation removes it, also while a modal window
    // holds the computation back.
    pendingRequests_.insert(name);
    QBNotificationQueue::defaultQueue().enqueue(QBNotification{name, this, {}}, QBNotificationQueue::PostWhenIdle,
                                                QBNotificationQueue::CoalesceOnName
                                                    | QBNotificationQueue::CoalesceOnSender);
}

// Each observer goes through deliverComputation instead of computing directly, so that the modal
// check applies to all three.
void ZVLibrary::observeComputationRequests()
{
    // Accepted from this library only: another document's library never runs ours.
    QBNotificationCenter& center = QBNotificationCenter::defaultCenter();
    computationObservers_.push_back(
        center.addObserver(ComputeScheduledTransactionsNotification, this, [this](const QBNotification&) {
            deliverComputation(ComputeScheduledTransactionsNotification, [this] { computeScheduledTransactions(); });
        }));
    computationObservers_.push_back(center.addObserver(ComputeBudgetsNotification, this, [this](const QBNotification&) {
        deliverComputation(ComputeBudgetsNotification, [this] { computeBudgets(); });
    }));
    computationObservers_.push_back(
        center.addObserver(ComputeRemainingTransactionsNotification, this, [this](const QBNotification&) {
            deliverComputation(ComputeRemainingTransactionsNotification, [this] { computeRemainingTransactions(); });
        }));
}

void ZVLibrary::observeUserDefaults()
{
    // The other database of a synchronization is loaded on its own queue and
    // never asks for a computation (it has no document): the settings, which
    // live on the main thread, are observed by the main thread's libraries only.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return;
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // The horizon bounds both the planned occurrences and the remaining
    // transactions; the propagation setting only the latter.
    defaultsObservers_.push_back(defaults->addObserver(PlannedTransactionsMaxDateDefaultsKey, [this](const QVariant&) {
        setNeedsComputeScheduledTransactions();
    }));
    defaultsObservers_.push_back(defaults->addObserver(PlannedTransactionsMaxDateDefaultsKey, [this](const QVariant&) {
        setNeedsComputeRemainingTransactions();
    }));
    defaultsObservers_.push_back(defaults->addObserver(PropagateBudgetItemPeriodsBalanceDefaultsKey,
                                                       [this](const QVariant&) { setNeedsComputeRemainingTransactions(); }));
}

void ZVLibrary::deliverComputation(const QString& name, const std::function<void()>& compute)
{
    // Qt hands posted events to the nested loop of a modal dialog: the
    // computation waits for the dialog to close, as it would on a run loop
    // kept in the modal mode, then is queued again (coalesced as before).
    if (!ZVApplicationModalState::isModalWindowUp()) {
        // Cleared before computing, so the set no longer blocks this name once the run is over;
        // during the run the computing flag does that.
        pendingRequests_.remove(name);
        compute();
        return;
    }
    // The name is left among the pending requests, so new requests meanwhile do not start a second
    // chain of timers. The cycle repeats every 100 ms until no modal window is up.
    QTimer::singleShot(ModalRetryMs, QCoreApplication::instance(),
                       [alive = std::weak_ptr<void>(alive_), this, name] {
                           // The timer belongs to the application and can fire after the library
                           // is gone. The weak pointer is checked before the captured this is
                           // used.
                           if (alive.expired())
                               return;
                           QBNotificationQueue::defaultQueue().enqueue(
                               QBNotification{name, this, {}}, QBNotificationQueue::PostWhenIdle,
                               QBNotificationQueue::CoalesceOnName | QBNotificationQueue::CoalesceOnSender);
                       });
}

// Brings the planned occurrences up to the horizon of the settings. Results of a computation are
// neither undoable nor a change by the user, so undo registration is off and last modification
// dates stay as they are.
void ZVLibrary::computeScheduledTransactions()
{
    // Declared first, so it is destroyed last: undo registration is given back while requests for
    // this computation are still dropped.
    ComputingFlag flag(computingScheduledTransactions_);
    QDateTime horizon = QBUserDefaults::standardUserDefaults()->dateForKey(PlannedTransactionsMaxDateDefaultsKey);
    // Without a usable date in the settings, occurrences are computed up to the end of today.
    if (!horizon.isValid())
        horizon = QB::endOfDay(QBClock::now());
    QBDatabaseManager* manager = databaseManager();
    QBUndoRegistrationOff undoOff(manager);
    auto body = [this, &horizon] {
        if (bodies_.scheduledTransactions)
            bodies_.scheduledTransactions(*this, horizon);
    };
    // Without a manager the body is not run at all.
    if (manager)
        manager->performBlockWithoutModifyingLastModificationDates(body);
}

// Runs at once and directly, without the request queue, the computing flag or a replaceable body.
void ZVLibrary::updatePlannedTransactionsStatusIfNeeded()
{
    ZVScheduledTransactionsComputation::updatePlannedTransactionsStatus(*this);
}

void ZVLibrary::cleanTransactionsOlderThan(const QDateTime& date, const QList<ZVAbstractAccount*>& accounts)
{
    ZVTransactionsCleaning::cleanTransactionsOlderThan(*this, date, accounts);
}

QBDatabaseOperationPtr ZVLibrary::getGeolocatedTransactionsForLocation(
    const std::optional<QBLocation>& location, const ZVAbstractTransaction* ignoring, qsizetype maxNumber,
    const ZVGeolocatedSearch::CompletionHandler& completion)
{
    return ZVGeolocatedSearch::search(*this, location, ignoring, maxNumber, completion);
}

// There is no built-in body for budgets: one comes from an installer, and without it the call
// changes nothing.
void ZVLibrary::computeBudgets()
{
    ComputingFlag flag(computingBudgets_);
    QBDatabaseManager* manager = databaseManager();
    QBUndoRegistrationOff undoOff(manager);
    auto body = [this] {
        if (bodies_.budgets)
            bodies_.budgets(*this);
    };
    if (manager)
        manager->performBlockWithoutModifyingLastModificationDates(body);
}

// Both settings are read once before the block starts, so the whole run uses the same horizon and
// propagation. Unlike the schedules' computation, an invalid horizon is passed on and not replaced
// by today.
void ZVLibrary::computeRemainingTransactions()
{
    ComputingFlag flag(computingRemainingTransactions_);
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // The shell always registers a horizon; without one no period is walked.
    const QDateTime horizon = defaults->dateForKey(PlannedTransactionsMaxDateDefaultsKey);
    const bool propagate = defaults->boolForKey(PropagateBudgetItemPeriodsBalanceDefaultsKey);
    QBDatabaseManager* manager = databaseManager();
    QBUndoRegistrationOff undoOff(manager);
    auto body = [this, &horizon, propagate] {
        if (bodies_.remainingTransactions)
            bodies_.remainingTransactions(*this, horizon, propagate);
    };
    if (manager)
        manager->performBlockWithoutModifyingLastModificationDates(body);
}

// Parts are stored by slot but called by rank, so the position in features_ says nothing about the
// order of the calls.
void ZVLibrary::forEachFeature(const std::function<void(ZVLibraryFeature&)>& call) const
{
    for (int slot : ZVLibraryFeature::slotsByRank())
        call(*features_[std::size_t(slot)]);
}

QList<QBDatabaseObject*> ZVLibrary::featureCollection(const QString& key) const
{
    for (const std::unique_ptr<ZVLibraryFeature>& part : features_) {
        // An empty optional means that the key is not this part's, while an empty list is a real
        // answer and ends the search.
        if (std::optional<QList<QBDatabaseObject*>> collection = part->collectionForKey(key))
            return *collection;
    }
    return {};
}

// The first part that returns true has taken the member and the others are not asked. If none
// knows the key, the call has no effect.
void ZVLibrary::insertIntoFeatureCollection(const QString& key, QBDatabaseObject* member, qsizetype index)
{
    for (const std::unique_ptr<ZVLibraryFeature>& part : features_)
        if (part->insertIntoCollection(key, member, index))
            return;
}

void ZVLibrary::removeFromFeatureCollection(const QString& key, qsizetype index)
{
    for (const std::unique_ptr<ZVLibraryFeature>& part : features_)
        if (part->removeFromCollection(key, index))
            return;
}

// After each collection the parts load what depends on it, so a part may count on that collection
// and the earlier ones, but not on later ones. A step moved here must move in takeValuesFrom too.
void ZVLibrary::loadCollections()
{
    auto featuresAfter = [this](ZVLibraryCollection collection) {
        forEachFeature([collection](ZVLibraryFeature& part) { part.loadCollectionsAfter(collection); });
    };
    loadIndexedMembers(this, QStringLiteral("ZVCurrency"), currencies_);
    featuresAfter(ZVLibraryCollection::Currencies);
    loadCategories();
    featuresAfter(ZVLibraryCollection::Categories);
    loadIndexedMembers(this, QStringLiteral("ZVTax"), taxes_);
    featuresAfter(ZVLibraryCollection::Taxes);
    loadAccounts();
    featuresAfter(ZVLibraryCollection::Accounts);
    loadFreeScheduledTransactions();
    featuresAfter(ZVLibraryCollection::FreeSchedules);
    loadRules();
    featuresAfter(ZVLibraryCollection::Rules);
}

void ZVLibrary::loadFreeScheduledTransactions()
{
    // Schedules owned by an account info are read by their info.
    QList<QBDatabaseObject*> schedules;
    loadWholeTable(databaseManager(), QStringLiteral("SELECT * FROM ZVScheduledTransaction WHERE \"accountInfo\" IS NULL"),
                   classOfTable(QStringLiteral("ZVScheduledTransaction")), false, schedules);
    // United with the set instead of replacing it, so schedules that are already there stay.
    scheduledTransactions_.unite(QSet<QBDatabaseObject*>(schedules.cbegin(), schedules.cend()));
}

void ZVLibrary::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    forEachFeature([](ZVLibraryFeature& part) { part.libraryDidAwakeFromCreation(); });
}

// Copies the structure of a library from another manager. The lists get the counterparts of the
// source's objects in this library's own manager, so those objects must exist there first. Lists
// are written directly, without the setters' undo steps, notifications or rebasing of rates.
void ZVLibrary::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* library = dynamic_cast<const ZVLibrary*>(&source);
    // An import takes the plain values but keeps this library's own collections.
    if (!library || isBeingImported())
        return;
    // In the order of loading, so that references resolve as they do there.
    auto featuresAfter = [this, library](ZVLibraryCollection collection) {
        for (int slot : ZVLibraryFeature::slotsByRank())
            feature(slot).takeCollectionsAfter(collection, library->feature(slot));
    };
    QBDatabaseManager* manager = databaseManager();
    currencies_ = counterparts(library->currencies_, manager);
    featuresAfter(ZVLibraryCollection::Currencies);
    for (ZVCategory* category : counterparts(library->categories(), manager)) {
        // These nodes know their parent, so it is set along with the list. Categories and accounts
        // are appended, whereas the other collections are replaced, so both lists are expected to
        // be empty before the copy.
        category->adoptLoadedParent(this);
        storedCategories().append(category);
    }
    featuresAfter(ZVLibraryCollection::Categories);
    taxes_ = counterparts(library->taxes_, manager);
    featuresAfter(ZVLibraryCollection::Taxes);
    for (ZVAbstractAccount* node : counterparts(library->accounts(), manager)) {
        node->adoptLoadedParent(this);
        storedAccounts().append(node);
    }
    featuresAfter(ZVLibraryCollection::Accounts);
    const QList<QBDatabaseObject*> schedules(library->scheduledTransactions_.cbegin(),
                                             library->scheduledTransactions_.cend());
    const QList<QBDatabaseObject*> scheduleCopies = counterparts(schedules, manager);
    scheduledTransactions_ = QSet<QBDatabaseObject*>(scheduleCopies.cbegin(), scheduleCopies.cend());
    featuresAfter(ZVLibraryCollection::FreeSchedules);
    storedRules() = counterparts(library->rules(), manager);
    featuresAfter(ZVLibraryCollection::Rules);
}

void ZVLibrary::setID(const QString& ID)
{
    // Without this check, setting the same ID would mark every direct child for writing although
    // nothing changed.
    if (ID == this->ID())
        return;
    // Comes first, so that the children and the parts already find the new ID. Only direct
    // children are marked, since deeper nodes have another node as parent.
    QBDatabaseObject::setID(ID);
    // Their "parent" column holds the library's ID.
    for (ZVAbstractAccount* node : accounts())
        node->addModification();
    for (ZVCategory* category : categories())
        category->addModification();
    for (QBAbstractRule* rule : rules())
        rule->addModification();
    forEachFeature([](ZVLibraryFeature& part) { part.libraryIDDidChange(); });
}

// Replaces the whole set and keeps the old one for undo. A null entry is dropped before the
// comparison, so a set that differs only by null counts as unchanged and leaves no empty undo
// step.
void ZVLibrary::setScheduledTransactions(const QSet<QBDatabaseObject*>& schedules)
{
    QSet<QBDatabaseObject*> kept = schedules;
    kept.remove(nullptr);
    if (kept == scheduledTransactions_)
        return;
    const QSet<QBDatabaseObject*> old = scheduledTransactions_;
    registerUndo([this, old] { setScheduledTransactions(old); });
    scheduledTransactions_ = kept;
    didChangeValueForKey(u"scheduledTransactions");
}

// Adds differences in the order of the collections to those the base class finds in the library's
// own values. Each reorder function captures nothing and works on the target it is given, ignoring
// a target that is not a library. The free schedules are a set, so they have no order to compare.
QBSynchronizationChangeList ZVLibrary::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    auto* otherLibrary = dynamic_cast<ZVLibrary*>(other);
    if (!otherLibrary)
        return changes;
    // Keeping the other side reorders the document's collection through its set
    // operation: one undoable step, indexes renumbered.
    auto featuresAfter = [this, otherLibrary, &changes](ZVLibraryCollection collection) {
        for (int slot : ZVLibraryFeature::slotsByRank())
            feature(slot).compareCollectionsAfter(collection, otherLibrary->feature(slot), changes);
    };
    auto compare = [&](const QList<QBDatabaseObject*>& mine, const QList<QBDatabaseObject*>& theirs, const char* key,
                       const QBSynchronizationChange::IDsSetter& reorder) {
        compareOrder(changes, this, mine, otherLibrary, theirs, key, reorder);
    };
    compare(asObjects(accounts()), asObjects(otherLibrary->accounts()), "Library.accounts",
            [](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setAccounts(reorderedWithIDs(library->accounts(), IDs));
            });
    featuresAfter(ZVLibraryCollection::Accounts);
    compare(asObjects(currencies_), asObjects(otherLibrary->currencies_), "Library.currencies",
            [](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setCurrencies(reorderedWithIDs(library->currencies(), IDs));
            });
    featuresAfter(ZVLibraryCollection::Currencies);
    compare(asObjects(categories()), asObjects(otherLibrary->categories()), "Library.categories",
            [](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setCategories(reorderedWithIDs(library->categories(), IDs));
            });
    featuresAfter(ZVLibraryCollection::Categories);
    compare(asObjects(rules()), asObjects(otherLibrary->rules()), "Library.rules",
            [](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setRules(reorderedWithIDs(library->rules(), IDs));
            });
    featuresAfter(ZVLibraryCollection::Rules);
    compare(asObjects(taxes_), asObjects(otherLibrary->taxes_), "Library.taxes",
            [](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setTaxes(reorderedWithIDs(library->taxes(), IDs));
            });
    featuresAfter(ZVLibraryCollection::Taxes);
    return changes;
}

QString ZVLibrary::synchronizationDescription() const
{
    return QBLocalizedSynchronizationString(QStringLiteral("Library"));
}

// Rules on transactions.

QList<QBRule*> ZVLibrary::activeRules() const
{
    // The methods on rules hold no logic of their own: ZVRuleApplication does the work and gets
    // this library for its rules and collections.
    return ZVRuleApplication::activeRules(*this);
}

void ZVLibrary::applyRulesToTransactions(const QList<ZVAbstractTransaction*>& transactions, bool afterImport)
{
    ZVRuleApplication::applyRulesToTransactions(*this, transactions, afterImport);
}

QList<QBRule*> ZVLibrary::createRulesFromTransactions(const QList<ZVAbstractTransaction*>& transactions)
{
    return ZVRuleApplication::createRulesFromTransactions(*this, transactions);
}

void ZVLibrary::categorizeTransactions(const QList<ZVAbstractTransaction*>& transactions)
{
    ZVRuleApplication::categorizeTransactions(*this, transactions);
}
