#include "library/ZVLibrary.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "budgets/ZVAbstractBudget.h"
#include "foundation/QBArrayExtensions.h"
#include "invoicing/ZVAbstractClient.h"
#include "library/ZVModelSupport.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBNotificationQueue.h"
#include "reports/ZVReport.h"
#include "rules/QBOrderedChildren.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVLibrary, QBDatabaseObject, [](QBStoredClassBuilder<ZVLibrary>& c) {
    c.table(QStringLiteral("ZVLibrary"));
    c.flags(QBStoredClassFlag::Stored);
    c.list(QStringLiteral("accounts"), [](const ZVLibrary& library) { return library.accounts(); });
    c.list(QStringLiteral("categories"), [](const ZVLibrary& library) { return library.categories(); });
    c.list(QStringLiteral("currencies"), &ZVLibrary::currencies);
    c.list(QStringLiteral("taxes"), &ZVLibrary::taxes);
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

// Currencies and taxes belong to the library by their "index" alone.
template <class T>
QBOrderedChildren<T> indexedMembersOf(QBDatabaseObject* holder, QList<T*>& list, const QString& key)
{
    return QBOrderedChildren<T>(holder, list, key,
                                [](T* member, bool attached, qint64 index) { member->setIndex(attached ? index : -1); });
}

template <class T>
void loadIndexedMembers(QBDatabaseObject* holder, const QString& table, QList<T*>& list)
{
    QBDatabaseManager* manager = holder->databaseManager();
    const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY \"index\"").arg(table);
    forEachRow(manager, sql, QStringLiteral("unused"), QString(), [&](QBDatabaseResultSet& row) {
        if (T* member = QBDatabaseObject::createFromRow<T>(manager, row))
            list.append(member);
    });
}

template <class T>
QList<T*> counterparts(const QList<T*>& members, QBDatabaseManager* manager)
{
    QList<T*> copies;
    for (T* member : members) {
        T* copy = manager->objectWithID<T>(member->ID());
        if (!copy)
            copy = dynamic_cast<T*>(member->copyInDatabaseManager(manager));
        if (copy)
            copies.append(copy);
    }
    return copies;
}

void flattenAccounts(const QList<ZVAbstractAccount*>& nodes, bool includingGroups, QList<ZVAbstractAccount*>& out)
{
    for (ZVAbstractAccount* node : nodes) {
        if (out.contains(node) || out.size() > 1000000)
            continue;
        auto* group = dynamic_cast<ZVAccountsGroup*>(node);
        if (!group || includingGroups)
            out.append(node);
        if (group)
            flattenAccounts(group->accounts(), includingGroups, out);
    }
}

template <class T, class Children>
void flattenTree(const QList<T*>& nodes, bool includingGroups, Children children, QList<T*>& out, int depth = 0)
{
    for (T* node : nodes) {
        if (!node || out.contains(node) || depth > ZVAbstractAccount::MaxDepth)
            continue;
        const bool leaf = node->isLeaf();
        if (leaf || includingGroups)
            out.append(node);
        if (!leaf)
            flattenTree(children(node), includingGroups, children, out, depth + 1);
    }
}

} // namespace

ZVLibrary::ZVLibrary() = default;
ZVLibrary::~ZVLibrary() = default;

ZVLibrary* ZVLibrary::libraryOf(const QBDatabaseManager* manager)
{
    return manager ? dynamic_cast<ZVLibrary*>(manager->rootObject()) : nullptr;
}

void ZVLibrary::setCurrencies(const QList<ZVCurrency*>& currencies)
{
    QList<ZVCurrency*> kept;
    for (ZVCurrency* currency : currencies) {
        if (currency && !kept.contains(currency))
            kept.append(currency);
    }
    if (kept.isEmpty() && !currencies_.isEmpty()) {
        qCWarning(lcZVModel) << "Refusing to leave the library without a currency";
        return;
    }
    ZVCurrency* previousFirst = firstCurrency();
    indexedMembersOf(this, currencies_, QStringLiteral("currencies"))
        .set(kept, [this](const QList<ZVCurrency*>& old) { setCurrencies(old); });
    rebaseChangeRates(previousFirst);
}

void ZVLibrary::insertCurrencies(const QList<ZVCurrency*>& currencies, const QList<qsizetype>& indexes)
{
    if (currencies.size() != indexes.size())
        return;
    QList<ZVCurrency*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < currencies.size(); ++i) {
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

void ZVLibrary::removeCurrenciesAtIndexes(const QList<qsizetype>& indexes)
{
    auto members = indexedMembersOf(this, currencies_, QStringLiteral("currencies"));
    const QList<qsizetype> removed = members.normalized(indexes, currencies_.size());
    if (!removed.isEmpty() && removed.size() == currencies_.size()) {
        qCWarning(lcZVModel) << "Refusing to remove every currency of the library";
        return;
    }
    ZVCurrency* previousFirst = firstCurrency();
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

void ZVLibrary::removeCurrencies(const QList<ZVCurrency*>& currencies)
{
    const QList<qsizetype> indexes = indexedMembersOf(this, currencies_, QStringLiteral("currencies")).indexesOf(currencies);
    if (!indexes.isEmpty())
        removeCurrenciesAtIndexes(indexes);
}

void ZVLibrary::insertCurrencyKeepingOrder(ZVCurrency* currency, const QStringList& referenceIDs)
{
    if (!currency)
        return;
    const qsizetype at = QB::indexToInsertObject<ZVCurrency*>(currencies_, currency, referenceIDs,
                                                          [](ZVCurrency* const& item) { return item->ID(); });
    insertCurrencies({currency}, {at});
}

void ZVLibrary::rebaseChangeRates(const ZVCurrency* previousFirst)
{
    ZVCurrency* first = firstCurrency();
    // Undo and redo restore every rate through the rates' own undo entries.
    if (!first || first == previousFirst || isUndoingOrRedoing(this))
        return;
    const QBDecimal base = first->changeRate();
    if (base.isZero()) {
        qCWarning(lcZVModel) << "The new first currency" << first->code() << "has a zero rate; rates are left as they are";
        return;
    }
    if (base.compare(QBDecimal::one()) == 0)
        return;
    for (ZVCurrency* currency : std::as_const(currencies_))
        currency->setChangeRate(currency->changeRate() / base);
}

void ZVLibrary::setTaxes(const QList<ZVTax*>& taxes)
{
    QList<ZVTax*> kept;
    for (ZVTax* tax : taxes) {
        if (tax && !kept.contains(tax))
            kept.append(tax);
    }
    indexedMembersOf(this, taxes_, QStringLiteral("taxes")).set(kept, [this](const QList<ZVTax*>& old) { setTaxes(old); });
}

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
    const QSet<QBDatabaseObject*> added = schedules - scheduledTransactions_;
    if (added.isEmpty())
        return;
    registerUndo([this, added] { removeScheduledTransactions(added); });
    scheduledTransactions_.unite(added);
    didChangeValueForKey(u"scheduledTransactions");
}

void ZVLibrary::removeScheduledTransactions(const QSet<QBDatabaseObject*>& schedules)
{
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

QList<ZVAccount*> ZVLibrary::includedInTotalAccounts() const
{
    QList<ZVAccount*> included;
    for (ZVAbstractAccount* node : flatAccounts(false)) {
        if (auto* account = dynamic_cast<ZVAccount*>(node); account && account->isIncludedInTotal())
            included.append(account);
    }
    return included;
}

QList<ZVAbstractBudget*> ZVLibrary::flatBudgets(bool includingGroups) const
{
    QList<ZVAbstractBudget*> nodes;
    flattenTree(budgets_, includingGroups, [](ZVAbstractBudget* node) { return node->budgets(); }, nodes);
    return nodes;
}

QList<ZVReport*> ZVLibrary::flatReports() const
{
    QList<ZVReport*> nodes;
    flattenTree(reports_, false, [](ZVReport* node) { return node->reports(); }, nodes);
    return nodes;
}

QList<ZVAbstractClient*> ZVLibrary::flatClients() const
{
    QList<ZVAbstractClient*> nodes;
    flattenTree(clients_, true, [](ZVAbstractClient* node) { return node->clients(); }, nodes);
    return nodes;
}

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
    if (!manager || !manager->document() || manager->isReadOnly() || !manager->isLoaded() || running)
        return;
    observeComputationRequests();
    QBNotificationQueue::defaultQueue().enqueue(QBNotification{name, this, {}}, QBNotificationQueue::PostWhenIdle,
                                                QBNotificationQueue::CoalesceOnName
                                                    | QBNotificationQueue::CoalesceOnSender);
}

void ZVLibrary::observeComputationRequests()
{
    // Only a document's library asks (on the main thread), so only it listens.
    if (!computationObservers_.empty())
        return;
    QBNotificationCenter& center = QBNotificationCenter::defaultCenter();
    computationObservers_.push_back(center.addObserver(ComputeScheduledTransactionsNotification, this,
                                                       [this](const QBNotification&) { computeScheduledTransactions(); }));
    computationObservers_.push_back(
        center.addObserver(ComputeBudgetsNotification, this, [this](const QBNotification&) { computeBudgets(); }));
    computationObservers_.push_back(center.addObserver(ComputeRemainingTransactionsNotification, this,
                                                       [this](const QBNotification&) { computeRemainingTransactions(); }));
}

void ZVLibrary::computeScheduledTransactions()
{
    computingScheduledTransactions_ = true;
    computingScheduledTransactions_ = false;
}

void ZVLibrary::computeBudgets()
{
    computingBudgets_ = true;
    computingBudgets_ = false;
}

void ZVLibrary::computeRemainingTransactions()
{
    computingRemainingTransactions_ = true;
    computingRemainingTransactions_ = false;
}

void ZVLibrary::loadCollections()
{
    loadIndexedMembers(this, QStringLiteral("ZVCurrency"), currencies_);
    loadCategories();
    loadIndexedMembers(this, QStringLiteral("ZVTax"), taxes_);
    loadAccounts();
}

void ZVLibrary::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* library = dynamic_cast<const ZVLibrary*>(&source);
    if (!library || isBeingImported())
        return;
    QBDatabaseManager* manager = databaseManager();
    currencies_ = counterparts(library->currencies_, manager);
    for (ZVCategory* category : counterparts(library->categories(), manager)) {
        category->adoptLoadedParent(this);
        storedCategories().append(category);
    }
    taxes_ = counterparts(library->taxes_, manager);
    for (ZVAbstractAccount* node : counterparts(library->accounts(), manager)) {
        node->adoptLoadedParent(this);
        storedAccounts().append(node);
    }
}

QString ZVLibrary::synchronizationDescription() const
{
    return QBLocalizedSynchronizationString(QStringLiteral("Library"));
}
