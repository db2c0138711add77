#include "library/ZVLibrary.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVTax.h"
#include "budgets/ZVAbstractBudget.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "export/ZVExportPluginsList.h"
#include "import/plugins/ZVImportPluginsList.h"
#include "invoicing/ZVAbstractClient.h"
#include "library/ZVApplicationModalState.h"
#include "library/ZVBudgetAmountSending.h"
#include "library/ZVBudgetChanges.h"
#include "library/ZVBudgetsComputation.h"
#include "library/ZVModelSupport.h"
#include "library/ZVRemainingTransactionsComputation.h"
#include "library/ZVRuleApplication.h"
#include "library/ZVScheduledTransactionsComputation.h"
#include "library/ZVTransactionsCleaning.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBNotificationQueue.h"
#include "reports/ZVReport.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "rules/QBAbstractRule.h"
#include "rules/QBRule.h"
#include "store/QBOrderedChildren.h"
#include "securities/ZVSecurity.h"
#include "invoicing/ZVCompany.h"
#include "invoicing/ZVInvoice.h"
#include "invoicing/ZVInvoiceTemplate.h"
#include "store/QBMainThreadHandOver.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBSynchronizationChange.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>


QB_DEFINE_STORED_CLASS(ZVLibrary, QBDatabaseObject, [](QBStoredClassBuilder<ZVLibrary>& c) {
    // Announced without a property: collections read through their getters.
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVLibrary"), {QStringLiteral("securities"), QStringLiteral("importDataProviders"), QStringLiteral("reports")});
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
    c.list(QStringLiteral("importPluginsLists"), &ZVLibrary::importPluginsLists);
    c.list(QStringLiteral("exportPluginsLists"), &ZVLibrary::exportPluginsLists);
    c.list(QStringLiteral("companies"), &ZVLibrary::companies);
    c.list(QStringLiteral("clients"), [](const ZVLibrary& library) { return library.clients(); });
    c.list(QStringLiteral("invoices"), &ZVLibrary::invoices);
    c.list(QStringLiteral("invoiceTemplates"), &ZVLibrary::invoiceTemplates);
    c.property(QStringLiteral("scheduledTransactions"), &ZVLibrary::scheduledTransactions);
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

// A collection is read only once its class has a table: until then the
// class is declared without one and its statement would name no table.
bool hasTable(const QBClass& cls)
{
    const QBStoredClass* stored = QBStoredClass::of(cls);
    return stored && !stored->table().isEmpty();
}

// The rows of a statement without parameters; a failure fails the open, as
// for every other table of the document.
void forEachRowOf(QBDatabaseManager* manager, const QString& sql, const std::function<void(QBDatabaseResultSet&)>& block)
{
    if (!manager)
        return;
    QBError error;
    QBDatabaseQueryPtr query = manager->prepareQuery(sql, &error);
    std::unique_ptr<QBDatabaseResultSet> rows = query ? manager->executeQuery(query, &error) : nullptr;
    if (!rows) {
        manager->noteLoadingFailure(error);
        return;
    }
    while (rows->next(&error))
        block(*rows);
    if (!error.isNull())
        manager->noteLoadingFailure(QBError(QBDatabaseErrorDomain, 3,
                                            QStringLiteral("Error while executing query : %1\n%2").arg(sql, error.message())));
}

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
    forEachRowOf(manager, sql, [&](QBDatabaseResultSet& row) {
        if (T* member = QBDatabaseObject::createFromRow<T>(manager, row))
            list.append(member);
    });
}

// Tree roots of a table with "parent" and "index" and a "class" column, once
// the tree's class has its table.
template <class T>
void loadParentedMembers(QBDatabaseObject* holder, const QString& table, const QBClass& base, QList<T*>& list)
{
    if (!hasTable(base))
        return;
    loadChildren(holder, table, base, true, [&list](QBDatabaseObject* child) {
        if (auto* member = dynamic_cast<T*>(child))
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

// The stored class that names the table, when one is declared.
const QBClass* classOfTable(const QString& table)
{
    for (const QBStoredClass* cls : QBStoredClass::registeredStoredClasses()) {
        if (cls->table() == table && QBClass::classNamed(table) == cls)
            return cls;
    }
    return nullptr;
}

// Whole-table collections: every row of the table (optionally filtered by the
// statement), each made as the class of its "class" column when it has one.
template <class T>
void loadWholeTable(QBDatabaseManager* manager, const QString& sql, const QBClass* base, bool classColumn,
                    QList<T*>& list)
{
    if (!base || !hasTable(*base))
        return;
    forEachRowOf(manager, sql, [&](QBDatabaseResultSet& row) {
        if (manager->objectWithID(row.stringForColumn(QStringLiteral("ID"))))
            return;
        const QBClass* cls = classColumn ? classForRow(row, *base) : base;
        if (!cls)
            return;
        if (auto* member = dynamic_cast<T*>(QBDatabaseObject::createFromRow(*cls, manager, row)))
            list.append(member);
    });
}

// The upkeep of the unordered collections: no repeats, each operation registers
// its inverse with the library's undo manager and announces the key's change.
template <class T>
class UnorderedMembers {
public:
    UnorderedMembers(ZVLibrary* library, QList<T*>& list, QString key)
        : library_(library)
        , list_(list)
        , key_(std::move(key))
    {
    }

    void set(const QList<T*>& given, const std::function<void(const QList<T*>&)>& inverse)
    {
        const QList<T*> members = withoutRepeats(given, {});
        if (QSet<T*>(members.cbegin(), members.cend()) == QSet<T*>(list_.cbegin(), list_.cend()))
            return;
        const QList<T*> old = list_;
        registerUndo([inverse, old] { inverse(old); });
        list_ = members;
        library_->didChangeValueForKey(key_, QBKeyValueChange::setting());
    }

    void add(const QList<T*>& given, const std::function<void(const QList<T*>&)>& inverse)
    {
        const QList<T*> added = withoutRepeats(given, list_);
        if (added.isEmpty())
            return;
        registerUndo([inverse, added] { inverse(added); });
        list_.append(added);
        library_->didChangeValueForKey(key_);
    }

    void remove(const QList<T*>& given, const std::function<void(const QList<T*>&)>& inverse)
    {
        QList<T*> removed;
        for (T* member : given) {
            if (list_.contains(member) && !removed.contains(member))
                removed.append(member);
        }
        if (removed.isEmpty())
            return;
        registerUndo([inverse, removed] { inverse(removed); });
        list_.removeIf([&removed](T* member) { return removed.contains(member); });
        library_->didChangeValueForKey(key_);
    }

private:
    static QList<T*> withoutRepeats(const QList<T*>& given, const QList<T*>& present)
    {
        QList<T*> kept;
        for (T* member : given) {
            if (member && !present.contains(member) && !kept.contains(member))
                kept.append(member);
        }
        return kept;
    }
    void registerUndo(std::function<void()> action)
    {
        if (QBDatabaseManager* manager = library_->databaseManager())
            manager->registerUndo(library_, std::move(action));
    }

    ZVLibrary* library_;
    QList<T*>& list_;
    QString key_;
};

// Restores the flag on every exit of a computation.
class ComputingFlag {
public:
    explicit ComputingFlag(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~ComputingFlag() { flag_ = false; }
    ComputingFlag(const ComputingFlag&) = delete;
    ComputingFlag& operator=(const ComputingFlag&) = delete;

private:
    bool& flag_;
};

// Undo registration off for the length of a computation.
class UndoRegistrationOff {
public:
    explicit UndoRegistrationOff(QBDatabaseManager* manager)
        : manager_(manager)
    {
        if (manager_)
            manager_->disableUndoRegistration();
    }
    ~UndoRegistrationOff()
    {
        if (manager_)
            manager_->enableUndoRegistration();
    }
    UndoRegistrationOff(const UndoRegistrationOff&) = delete;
    UndoRegistrationOff& operator=(const UndoRegistrationOff&) = delete;

private:
    QBDatabaseManager* manager_;
};

// How long a computation due under a modal window waits before it looks again.
constexpr int ModalRetryMs = 100;

template <class T>
QList<QBDatabaseObject*> asObjects(const QList<T*>& list)
{
    return storedObjects(list);
}

} // namespace

ZVLibrary::ComputationBodies ZVLibrary::defaultComputationBodies()
{
    ComputationBodies bodies;
    bodies.scheduledTransactions = &ZVScheduledTransactionsComputation::compute;
    bodies.budgets = [](ZVLibrary& library) {
        ZVBudgetsComputation(library).run(library.budgetChanges().takeAssignments());
    };
    bodies.remainingTransactions = [](ZVLibrary& library, const QDateTime& horizon, bool propagate) {
        // A new horizon, carry-over setting or day moves every item's figures.
        ZVBudgetChanges& changes = library.budgetChanges();
        const QDate today = QBClock::now().date();
        ZVBudgetChanges::RemainingTransactions walked = changes.takeRemainingTransactions();
        if (changes.remainingParametersDiffer(horizon, propagate, today))
            walked.everything = true;
        changes.rememberRemainingParameters(horizon, propagate, today);
        ZVRemainingTransactionsComputation(library).run(horizon, propagate, walked);
    };
    return bodies;
}

ZVLibrary::ZVLibrary()
    : bodies_(defaultComputationBodies())
    , budgetChanges_(std::make_unique<ZVBudgetChanges>())
{
    // Observers are added on the main thread. A library loaded on a worker (a
    // document opened in the background, the other copy of a synchronization)
    // starts hearing its requests when that load hands its manager over; only a
    // document's library follows the settings.
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() == application->thread()) {
        observeComputationRequests();
        observeUserDefaults();
        return;
    }
    QBMainThreadHandOver::keep(this, [this] { observeOnceHandedOver(); });
}

void ZVLibrary::observeOnceHandedOver()
{
    observeComputationRequests();
    const QBDatabaseManager* manager = databaseManager();
    if (manager && manager->document() && !manager->isReadOnly())
        observeUserDefaults();
}

ZVLibrary::~ZVLibrary()
{
    // A failed load deletes the library on its worker: the hand-over never calls it then.
    QBMainThreadHandOver::withdraw(this);
    for (int token : defaultsObservers_)
        QBUserDefaults::standardUserDefaults()->removeObserver(token);
}

ZVLibrary* library(const QBDatabaseManager* manager)
{
    return ZVLibrary::libraryOf(manager);
}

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

void ZVLibrary::setCompanies(const QList<ZVCompany*>& companies)
{
    QList<ZVCompany*> kept;
    for (ZVCompany* company : companies) {
        if (company && !kept.contains(company))
            kept.append(company);
    }
    indexedMembersOf(this, companies_, QStringLiteral("companies"))
        .set(kept, [this](const QList<ZVCompany*>& old) { setCompanies(old); });
}

void ZVLibrary::insertCompanies(const QList<ZVCompany*>& companies, const QList<qsizetype>& indexes)
{
    if (companies.size() != indexes.size())
        return;
    QList<ZVCompany*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < companies.size(); ++i) {
        if (companies[i] && !companies_.contains(companies[i]) && !kept.contains(companies[i])) {
            kept.append(companies[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    indexedMembersOf(this, companies_, QStringLiteral("companies"))
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeCompaniesAtIndexes(placed); });
}

void ZVLibrary::removeCompaniesAtIndexes(const QList<qsizetype>& indexes)
{
    indexedMembersOf(this, companies_, QStringLiteral("companies"))
        .removeAt(indexes,
                  [this](const QList<ZVCompany*>& companies, const QList<qsizetype>& at) { insertCompanies(companies, at); });
}

void ZVLibrary::addCompanies(const QList<ZVCompany*>& companies)
{
    insertCompanies(companies,
                    indexedMembersOf(this, companies_, QStringLiteral("companies")).appendIndexes(companies.size()));
}

void ZVLibrary::removeCompanies(const QList<ZVCompany*>& companies)
{
    const QList<qsizetype> indexes = indexedMembersOf(this, companies_, QStringLiteral("companies")).indexesOf(companies);
    if (!indexes.isEmpty())
        removeCompaniesAtIndexes(indexes);
}

void ZVLibrary::insertCompanyKeepingOrder(ZVCompany* company, const QStringList& referenceIDs)
{
    if (!company)
        return;
    const qsizetype at = QB::indexToInsertObject<ZVCompany*>(companies_, company, referenceIDs,
                                                             [](ZVCompany* const& item) { return item->ID(); });
    insertCompanies({company}, {at});
}

namespace {

QBOrderedChildren<QBDatabaseObject> templatesOf(ZVLibrary* library, QList<QBDatabaseObject*>& list)
{
    return QBOrderedChildren<QBDatabaseObject>(library, list, QStringLiteral("invoiceTemplates"),
                                               [](QBDatabaseObject* member, bool attached, qint64 index) {
                                                   if (auto* made = dynamic_cast<ZVInvoiceTemplate*>(member))
                                                       made->setIndex(attached ? index : -1);
                                               });
}

QList<QBDatabaseObject*> onlyTemplates(const QList<QBDatabaseObject*>& objects)
{
    QList<QBDatabaseObject*> kept;
    for (QBDatabaseObject* object : objects) {
        if (dynamic_cast<ZVInvoiceTemplate*>(object) && !kept.contains(object))
            kept.append(object);
    }
    return kept;
}

} // namespace

void ZVLibrary::setInvoiceTemplates(const QList<QBDatabaseObject*>& templates)
{
    templatesOf(this, invoiceTemplates_)
        .set(onlyTemplates(templates), [this](const QList<QBDatabaseObject*>& old) { setInvoiceTemplates(old); });
}

void ZVLibrary::insertInvoiceTemplates(const QList<QBDatabaseObject*>& templates, const QList<qsizetype>& indexes)
{
    if (templates.size() != indexes.size())
        return;
    QList<QBDatabaseObject*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < templates.size(); ++i) {
        if (dynamic_cast<ZVInvoiceTemplate*>(templates[i]) && !invoiceTemplates_.contains(templates[i])
            && !kept.contains(templates[i])) {
            kept.append(templates[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    templatesOf(this, invoiceTemplates_)
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeInvoiceTemplatesAtIndexes(placed); });
}

void ZVLibrary::removeInvoiceTemplatesAtIndexes(const QList<qsizetype>& indexes)
{
    templatesOf(this, invoiceTemplates_)
        .removeAt(indexes, [this](const QList<QBDatabaseObject*>& templates, const QList<qsizetype>& at) {
            insertInvoiceTemplates(templates, at);
        });
}

void ZVLibrary::addInvoiceTemplates(const QList<QBDatabaseObject*>& templates)
{
    insertInvoiceTemplates(templates, templatesOf(this, invoiceTemplates_).appendIndexes(templates.size()));
}

void ZVLibrary::removeInvoiceTemplates(const QList<QBDatabaseObject*>& templates)
{
    const QList<qsizetype> indexes = templatesOf(this, invoiceTemplates_).indexesOf(templates);
    if (!indexes.isEmpty())
        removeInvoiceTemplatesAtIndexes(indexes);
}

void ZVLibrary::insertInvoiceTemplateKeepingOrder(QBDatabaseObject* invoiceTemplate, const QStringList& referenceIDs)
{
    if (!invoiceTemplate)
        return;
    const qsizetype at = QB::indexToInsertObject<QBDatabaseObject*>(
        invoiceTemplates_, invoiceTemplate, referenceIDs, [](QBDatabaseObject* const& item) { return item->ID(); });
    insertInvoiceTemplates({invoiceTemplate}, {at});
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
    flattenTree(budgets(), includingGroups, [](ZVAbstractBudget* node) { return node->budgets(); }, nodes);
    return nodes;
}

QList<ZVReport*> ZVLibrary::flatReports() const
{
    QList<ZVAbstractReport*> nodes;
    flattenTree(reports(), false, [](ZVAbstractReport* node) { return node->childReports(); }, nodes);
    QList<ZVReport*> leaves;
    for (ZVAbstractReport* node : std::as_const(nodes)) {
        if (auto* report = dynamic_cast<ZVReport*>(node))
            leaves.append(report);
    }
    return leaves;
}

QList<ZVAbstractClient*> ZVLibrary::flatClients() const
{
    QList<ZVAbstractClient*> nodes;
    flattenTree(childClients(), true, [](ZVAbstractClient* node) { return node->clients(); }, nodes);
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
    // The queue hands its waiting notifications out as one batch: a request
    // made while this one waits in that batch melts into it as well.
    if (pendingRequests_.contains(name))
        return;
    pendingRequests_.insert(name);
    QBNotificationQueue::defaultQueue().enqueue(QBNotification{name, this, {}}, QBNotificationQueue::PostWhenIdle,
                                                QBNotificationQueue::CoalesceOnName
                                                    | QBNotificationQueue::CoalesceOnSender);
}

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
        pendingRequests_.remove(name);
        compute();
        return;
    }
    QTimer::singleShot(ModalRetryMs, QCoreApplication::instance(),
                       [alive = std::weak_ptr<void>(alive_), this, name] {
                           if (alive.expired())
                               return;
                           QBNotificationQueue::defaultQueue().enqueue(
                               QBNotification{name, this, {}}, QBNotificationQueue::PostWhenIdle,
                               QBNotificationQueue::CoalesceOnName | QBNotificationQueue::CoalesceOnSender);
                       });
}

void ZVLibrary::computeScheduledTransactions()
{
    ComputingFlag flag(computingScheduledTransactions_);
    QDateTime horizon = QBUserDefaults::standardUserDefaults()->dateForKey(PlannedTransactionsMaxDateDefaultsKey);
    if (!horizon.isValid())
        horizon = QB::endOfDay(QBClock::now());
    QBDatabaseManager* manager = databaseManager();
    UndoRegistrationOff undoOff(manager);
    auto body = [this, &horizon] {
        if (bodies_.scheduledTransactions)
            bodies_.scheduledTransactions(*this, horizon);
    };
    if (manager)
        manager->performBlockWithoutModifyingLastModificationDates(body);
}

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

void ZVLibrary::computeBudgets()
{
    ComputingFlag flag(computingBudgets_);
    QBDatabaseManager* manager = databaseManager();
    UndoRegistrationOff undoOff(manager);
    auto body = [this] {
        if (bodies_.budgets)
            bodies_.budgets(*this);
    };
    if (manager)
        manager->performBlockWithoutModifyingLastModificationDates(body);
}

void ZVLibrary::computeRemainingTransactions()
{
    ComputingFlag flag(computingRemainingTransactions_);
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    // The shell always registers a horizon; without one no period is walked.
    const QDateTime horizon = defaults->dateForKey(PlannedTransactionsMaxDateDefaultsKey);
    const bool propagate = defaults->boolForKey(PropagateBudgetItemPeriodsBalanceDefaultsKey);
    QBDatabaseManager* manager = databaseManager();
    UndoRegistrationOff undoOff(manager);
    auto body = [this, &horizon, propagate] {
        if (bodies_.remainingTransactions)
            bodies_.remainingTransactions(*this, horizon, propagate);
    };
    if (manager)
        manager->performBlockWithoutModifyingLastModificationDates(body);
}

QList<ZVBudgetItemPeriod*> ZVLibrary::possibleBudgetItemPeriodsForAccount(const ZVAbstractAccount* account,
                                                                          const ZVCategory* category,
                                                                          const QList<QDateTime>& dates)
{
    return ZVBudgetsComputation::possibleBudgetItemPeriodsForAccount(*this, account, category, dates);
}

QList<ZVBudgetItemPeriodAllocation*> ZVLibrary::sendAmount(const QBDecimal& amount, const ZVCurrency* currency,
                                                           const QList<ZVBudgetItemPeriod*>& senders,
                                                           const QList<ZVBudgetItemPeriod*>& receivers)
{
    return ZVBudgetAmountSending::sendAmount(databaseManager(), amount, currency, senders, receivers);
}

void ZVLibrary::loadCollections()
{
    QBDatabaseManager* manager = databaseManager();
    loadIndexedMembers(this, QStringLiteral("ZVCurrency"), currencies_);
    loadCategories();
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVSecurity"), &ZVSecurity::staticClass(), false, securities_);
    loadIndexedMembers(this, QStringLiteral("ZVTax"), taxes_);
    if (hasTable(ZVCompany::staticClass()))
        loadIndexedMembers(this, QStringLiteral("ZVCompany"), companies_);
    if (hasTable(ZVAbstractClient::staticClass()))
        loadClients();
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVInvoice"), &ZVInvoice::staticClass(), false, invoices_);
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVInvoiceTemplate ORDER BY \"index\""),
                   classOfTable(QStringLiteral("ZVInvoiceTemplate")), false, invoiceTemplates_);
    loadBudgets();
    loadAccounts();
    loadFreeScheduledTransactions();
    if (hasTable(ZVReport::staticClass()))
        loadReports();
    loadInlineReport();
    loadRules();
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVImportPluginsList"),
                   classOfTable(QStringLiteral("ZVImportPluginsList")), false, importPluginsLists_);
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVImportDataProvider"),
                   classOfTable(QStringLiteral("ZVImportDataProvider")), true, importDataProviders_);
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVExportPluginsList"),
                   classOfTable(QStringLiteral("ZVExportPluginsList")), false, exportPluginsLists_);
    // After the lists: a handler's row names its configuration by ID.
    loadWholeTable(manager, QStringLiteral("SELECT * FROM ZVExportDataHandler"),
                   classOfTable(QStringLiteral("ZVExportDataHandler")), true, exportDataHandlers_);
}

ZVExportPluginsList* ZVLibrary::exportPluginsList(const QBClass& pluginsClass)
{
    for (QBDatabaseObject* object : std::as_const(exportPluginsLists_)) {
        auto* list = dynamic_cast<ZVExportPluginsList*>(object);
        if (list && !list->isDeleted() && list->pluginsClass() == &pluginsClass)
            return list;
    }
    UndoRegistrationOff undoOff(databaseManager());
    auto* list = QBDatabaseObject::create<ZVExportPluginsList>(databaseManager());
    if (!list)
        return nullptr;
    list->setPluginsClass(&pluginsClass);
    exportPluginsLists_.append(list);
    didChangeValueForKey(QStringLiteral("exportPluginsLists"));
    return list;
}

void ZVLibrary::addImportDataProviders(const QList<QBDatabaseObject*>& providers)
{
    UnorderedMembers<QBDatabaseObject>(this, importDataProviders_, QStringLiteral("importDataProviders"))
        .add(providers, [this](const QList<QBDatabaseObject*>& added) { removeImportDataProviders(added); });
}

void ZVLibrary::removeImportDataProviders(const QList<QBDatabaseObject*>& providers)
{
    UnorderedMembers<QBDatabaseObject>(this, importDataProviders_, QStringLiteral("importDataProviders"))
        .remove(providers, [this](const QList<QBDatabaseObject*>& removed) { addImportDataProviders(removed); });
}

ZVImportPluginsList* ZVLibrary::importPluginsList(const QBClass& pluginsClass)
{
    for (QBDatabaseObject* object : std::as_const(importPluginsLists_)) {
        auto* list = dynamic_cast<ZVImportPluginsList*>(object);
        if (list && !list->isDeleted() && list->pluginsClass() == &pluginsClass)
            return list;
    }
    UndoRegistrationOff undoOff(databaseManager());
    auto* list = QBDatabaseObject::create<ZVImportPluginsList>(databaseManager());
    if (!list)
        return nullptr;
    list->setPluginsClass(&pluginsClass);
    importPluginsLists_.append(list);
    didChangeValueForKey(QStringLiteral("importPluginsLists"));
    return list;
}

void ZVLibrary::loadFreeScheduledTransactions()
{
    // Schedules owned by an account info are read by their info.
    QList<QBDatabaseObject*> schedules;
    loadWholeTable(databaseManager(), QStringLiteral("SELECT * FROM ZVScheduledTransaction WHERE \"accountInfo\" IS NULL"),
                   classOfTable(QStringLiteral("ZVScheduledTransaction")), false, schedules);
    scheduledTransactions_.unite(QSet<QBDatabaseObject*>(schedules.cbegin(), schedules.cend()));
}

void ZVLibrary::loadInlineReport()
{
    if (!hasTable(ZVReport::staticClass()))
        return;
    // The report made with the library has the lowest row id; a report taken
    // out of the tree has no parent either and must not replace it.
    QBDatabaseManager* manager = databaseManager();
    bool first = true;
    forEachRowOf(manager, QStringLiteral("SELECT * FROM ZVReport WHERE \"parent\" IS NULL ORDER BY \"sqlID\" LIMIT 1"),
               [&](QBDatabaseResultSet& row) {
                   if (!first)
                       return;
                   first = false;
                   const QBClass* cls = classForRow(row, ZVReport::staticClass());
                   if (cls)
                       inlineReport_ = dynamic_cast<ZVReport*>(QBDatabaseObject::createFromRow(*cls, manager, row));
               });
}

void ZVLibrary::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // Made once the report has its table, like every other report.
    if (hasTable(ZVReport::staticClass()) && databaseManager())
        inlineReport_ = QBDatabaseObject::create<ZVReport>(databaseManager());
}

void ZVLibrary::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* library = dynamic_cast<const ZVLibrary*>(&source);
    if (!library || isBeingImported())
        return;
    // In the order of loading, so that references resolve as they do there.
    QBDatabaseManager* manager = databaseManager();
    currencies_ = counterparts(library->currencies_, manager);
    for (ZVCategory* category : counterparts(library->categories(), manager)) {
        category->adoptLoadedParent(this);
        storedCategories().append(category);
    }
    securities_ = counterparts(library->securities_, manager);
    taxes_ = counterparts(library->taxes_, manager);
    companies_ = counterparts(library->companies_, manager);
    storedClients() = counterparts(library->clients(), manager);
    invoices_ = counterparts(library->invoices_, manager);
    invoiceTemplates_ = counterparts(library->invoiceTemplates_, manager);
    for (ZVAbstractBudget* node : counterparts(library->budgets(), manager)) {
        node->adoptLoadedParent(this);
        storedBudgets().append(node);
    }
    for (ZVAbstractAccount* node : counterparts(library->accounts(), manager)) {
        node->adoptLoadedParent(this);
        storedAccounts().append(node);
    }
    const QList<QBDatabaseObject*> schedules(library->scheduledTransactions_.cbegin(),
                                             library->scheduledTransactions_.cend());
    const QList<QBDatabaseObject*> scheduleCopies = counterparts(schedules, manager);
    scheduledTransactions_ = QSet<QBDatabaseObject*>(scheduleCopies.cbegin(), scheduleCopies.cend());
    storedReports() = counterparts(library->reports(), manager);
    if (library->inlineReport_) {
        const QList<ZVReport*> inlineCopy = counterparts(QList<ZVReport*>{library->inlineReport_}, manager);
        inlineReport_ = inlineCopy.isEmpty() ? nullptr : inlineCopy.first();
    }
    storedRules() = counterparts(library->rules(), manager);
    importPluginsLists_ = counterparts(library->importPluginsLists_, manager);
    importDataProviders_ = counterparts(library->importDataProviders_, manager);
    exportPluginsLists_ = counterparts(library->exportPluginsLists_, manager);
    exportDataHandlers_ = counterparts(library->exportDataHandlers_, manager);
}

void ZVLibrary::setID(const QString& ID)
{
    if (ID == this->ID())
        return;
    QBDatabaseObject::setID(ID);
    // Their "parent" column holds the library's ID.
    for (ZVAbstractAccount* node : accounts())
        node->addModification();
    for (ZVAbstractReport* report : reports())
        report->addModification();
    for (ZVAbstractBudget* budget : budgets())
        budget->addModification();
    for (ZVCategory* category : categories())
        category->addModification();
    for (QBAbstractRule* rule : rules())
        rule->addModification();
    for (ZVAbstractClient* client : childClients())
        client->addModification();
}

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

void ZVLibrary::setSecurities(const QList<ZVSecurity*>& securities)
{
    UnorderedMembers<ZVSecurity>(this, securities_, QStringLiteral("securities"))
        .set(securities, [this](const QList<ZVSecurity*>& old) { setSecurities(old); });
}

void ZVLibrary::addSecurities(const QList<ZVSecurity*>& securities)
{
    UnorderedMembers<ZVSecurity>(this, securities_, QStringLiteral("securities"))
        .add(securities, [this](const QList<ZVSecurity*>& added) { removeSecurities(added); });
}

void ZVLibrary::removeSecurities(const QList<ZVSecurity*>& securities)
{
    UnorderedMembers<ZVSecurity>(this, securities_, QStringLiteral("securities"))
        .remove(securities, [this](const QList<ZVSecurity*>& removed) { addSecurities(removed); });
}

void ZVLibrary::setInvoices(const QList<ZVInvoice*>& invoices)
{
    UnorderedMembers<ZVInvoice>(this, invoices_, QStringLiteral("invoices"))
        .set(invoices, [this](const QList<ZVInvoice*>& old) { setInvoices(old); });
}

void ZVLibrary::addInvoices(const QList<ZVInvoice*>& invoices)
{
    UnorderedMembers<ZVInvoice>(this, invoices_, QStringLiteral("invoices"))
        .add(invoices, [this](const QList<ZVInvoice*>& added) { removeInvoices(added); });
}

void ZVLibrary::removeInvoices(const QList<ZVInvoice*>& invoices)
{
    UnorderedMembers<ZVInvoice>(this, invoices_, QStringLiteral("invoices"))
        .remove(invoices, [this](const QList<ZVInvoice*>& removed) { addInvoices(removed); });
}

QBSynchronizationChangeList ZVLibrary::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    auto* otherLibrary = dynamic_cast<ZVLibrary*>(other);
    if (!otherLibrary)
        return changes;
    // Keeping the other side reorders the document's collection through its set
    // operation: one undoable step, indexes renumbered.
    auto compare = [&](const QList<QBDatabaseObject*>& mine, const QList<QBDatabaseObject*>& theirs, const char* key,
                       const QBSynchronizationChange::IDsSetter& reorder) {
        addChange(changes, QBSynchronizationChange::compareOrderBetweenArray(mine, this, theirs, otherLibrary,
                                                                             QString::fromLatin1(key), reorder));
    };
    auto reordered = [](const auto& list, const QStringList& IDs) {
        using Item = typename std::decay_t<decltype(list)>::value_type;
        return QB::reorderedArrayWithIDs<Item>(list, IDs, [](const Item& item) { return item->ID(); });
    };
    compare(asObjects(accounts()), asObjects(otherLibrary->accounts()), "Library.accounts",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setAccounts(reordered(library->accounts(), IDs));
            });
    compare(asObjects(reports()), asObjects(otherLibrary->reports()), "Library.reports",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setReports(reordered(library->reports(), IDs));
            });
    compare(asObjects(budgets()), asObjects(otherLibrary->budgets()), "Library.budgets",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setBudgets(reordered(library->budgets(), IDs));
            });
    compare(asObjects(currencies_), asObjects(otherLibrary->currencies_), "Library.currencies",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setCurrencies(reordered(library->currencies(), IDs));
            });
    compare(asObjects(categories()), asObjects(otherLibrary->categories()), "Library.categories",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setCategories(reordered(library->categories(), IDs));
            });
    compare(asObjects(rules()), asObjects(otherLibrary->rules()), "Library.rules",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setRules(reordered(library->rules(), IDs));
            });
    compare(asObjects(taxes_), asObjects(otherLibrary->taxes_), "Library.taxes",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setTaxes(reordered(library->taxes(), IDs));
            });
    compare(asObjects(companies_), asObjects(otherLibrary->companies_), "Library.companies",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setCompanies(reordered(library->companies(), IDs));
            });
    compare(invoiceTemplates_, otherLibrary->invoiceTemplates_, "Library.invoiceTemplates",
            [reordered](QBDatabaseObject* target, const QStringList& IDs) {
                if (auto* library = dynamic_cast<ZVLibrary*>(target))
                    library->setInvoiceTemplates(reordered(library->invoiceTemplates(), IDs));
            });
    return changes;
}

QString ZVLibrary::synchronizationDescription() const
{
    return QBLocalizedSynchronizationString(QStringLiteral("Library"));
}

// Rules on transactions.

QList<QBRule*> ZVLibrary::activeRules() const
{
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
