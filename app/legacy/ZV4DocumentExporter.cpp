/*
 * Converts a library of the current model into a v4 document. The export walks currencies,
 * categories, accounts and budgets, builds a v4 object for each and hands it to the v4 manager,
 * which then owns it. New objects start in a unique_ptr and pass to the manager only when they are
 * kept, so rejected ones, such as empty groups, vanish at once. A group of accounts is converted
 * twice, as the format holds persons and accounts in separate lists. Accounts and categories are
 * referred to by full name, and unordered sets are sorted to give a repeatable result.
 */
#include "legacy/ZV4DocumentExporter.h"

#include "budgets/ZVLibraryBudgets.h"
#include "legacy/ZV4Manager.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCard.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCheckbook.h"
#include "accounts/ZVCheckingAccountInfo.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetsGroup.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

#include "foundation/QBClock.h"
#include "foundation/QBDuration.h"
#include "foundation/QBLink.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A missing decimal leaves the v4 field at the value of a new object.
double toDouble(const QBDecimal& value, double fallback)
{
    // NaN marks a missing value and must be caught before the conversion.
    const double converted = value.isNaN() ? fallback : value.toDouble();
    // A decimal too large for a double may come out as infinity, which is replaced by the fallback
    // as well.
    return std::isfinite(converted) ? converted : fallback;
}

// Cleared and locked both become reconciled. Other statuses, a null one included, become pending,
// so the result is never null.
const ZV4OperationStatus* statusFor(const ZVTransactionStatus* status)
{
    if (status == ZVTransactionStatus::clearedStatus() || status == ZVTransactionStatus::lockedStatus())
        return ZV4OperationStatus::reconciledStatus();
    if (status == ZVTransactionStatus::canceledStatus())
        return ZV4OperationStatus::canceledStatus();
    return ZV4OperationStatus::pendingStatus();
}

const ZV4AccountType* accountTypeFor(const ZVAccountType* type)
{
    if (!type)
        return nullptr;
    // The two models share type names but not objects, so the match is made by name.
    for (const ZV4AccountType* candidate : ZV4AccountType::constants())
        if (candidate->name() == type->name())
            return candidate;
    return nullptr; // assets and loan accounts: the format has no such kind
}

// A missing frequency, or a count below 1, means no repetition. Otherwise the unit picks the
// family and certain counts pick a special constant: 2 weeks, 4 weeks, 2 months, 3 months and 6
// months. Other counts fall to the plain repetition of the unit, so every 3 weeks is written as
// weekly and every 5 months as monthly.
const ZV4OperationEvent* eventFor(const std::optional<QBDuration>& frequency)
{
    if (!frequency || frequency->numberOfUnits() < 1)
        return ZV4OperationEvent::singleOperation();
    const qint64 count = frequency->numberOfUnits();
    switch (frequency->unit()) {
    case QBDuration::Day:
        return ZV4OperationEvent::dailyOperation();
    case QBDuration::Week:
        if (count == 2)
            return ZV4OperationEvent::every2WeeksOperation();
        if (count == 4)
            return ZV4OperationEvent::every4WeeksOperation();
        return ZV4OperationEvent::weeklyOperation();
    case QBDuration::Month:
        if (count == 2)
            return ZV4OperationEvent::bimonthlyOperation();
        if (count == 3)
            return ZV4OperationEvent::quarterlyOperation();
        if (count == 6)
            return ZV4OperationEvent::halfYearlyOperation();
        return ZV4OperationEvent::monthlyOperation();
    case QBDuration::Year:
        return ZV4OperationEvent::yearlyOperation();
    // Units without a counterpart in the format are exported as not repeating.
    default:
        return ZV4OperationEvent::singleOperation();
    }
}

// The value every element shares, else none.
template <class T, class Value>
std::optional<Value> shared(const QList<T*>& list, Value (*get)(const T*))
{
    // An empty list shares nothing. It gives none here, and the first element can then be read
    // below.
    if (list.isEmpty())
        return std::nullopt;
    const Value first = get(list.first());
    // Compares with the first element only, which is enough: if all equal it, they equal each
    // other. Two items starting on 1 March give that date, while 1 March and 1 April give none.
    for (const T* element : list)
        if (!(get(element) == first))
            return std::nullopt;
    return first;
}

// Plain functions rather than lambdas, because the template deduces its value type from a function
// pointer.
QDateTime itemStart(const ZVBudgetItem* item) { return item->startDate(); }
QDateTime itemEnd(const ZVBudgetItem* item) { return item->endDate(); }
std::optional<QBDuration> itemDuration(const ZVBudgetItem* item) { return item->duration(); }

// Sets have no order: a stable one keeps exported files comparable.
template <class T>
QList<T*> ordered(const QSet<T*>& set)
{
    QList<T*> list(set.cbegin(), set.cend());
    // Sorted by identifier, which does not depend on hashing or on where the objects lie in
    // memory.
    std::sort(list.begin(), list.end(), [](const T* a, const T* b) { return a->ID() < b->ID(); });
    return list;
}

// Orders by date, then by index within the same date. The identifier settles the remaining ties,
// as the set itself gives no stable order.
QList<ZVTransaction*> orderedTransactions(const QSet<ZVTransaction*>& set)
{
    QList<ZVTransaction*> list(set.cbegin(), set.cend());
    std::sort(list.begin(), list.end(), [](const ZVTransaction* a, const ZVTransaction* b) {
        if (a->date() != b->date())
            return a->date() < b->date();
        if (a->index() != b->index())
            return a->index() < b->index();
        return a->ID() < b->ID();
    });
    return list;
}

// Tells whether a converted group ended up without members. A leaf is never an empty group and
// gives false, so callers can pass whatever node they have.
bool isEmptyGroup(const ZV4Account& v4)
{
    if (const auto* group = dynamic_cast<const ZV4PeopleGroup*>(&v4))
        return group->people().isEmpty();
    if (const auto* group = dynamic_cast<const ZV4AccountsGroup*>(&v4))
        return group->accounts().isEmpty();
    return false;
}

} // namespace

ZV4DocumentExporter::ZV4DocumentExporter(QBDatabaseManager* databaseManager) : databaseManager_(databaseManager) {}

// Defined where ZV4Manager is a complete type, which destroying the owned manager requires.
ZV4DocumentExporter::~ZV4DocumentExporter() = default;

// The index of schedules points into the old database, so it is dropped and built again on the
// next use. The v4 manager, and what has been exported into it, is left as it is.
void ZV4DocumentExporter::setDatabaseManager(QBDatabaseManager* databaseManager)
{
    databaseManager_ = databaseManager;
    schedules_.clear();
    schedulesIndexed_ = false;
}

void ZV4DocumentExporter::setManager(std::unique_ptr<ZV4Manager> manager)
{
    manager_ = std::move(manager);
}

// Hands the document over to the caller. The exporter is left without a manager, and ensureManager
// makes a new one if an export method is called after this.
std::unique_ptr<ZV4Manager> ZV4DocumentExporter::takeManager()
{
    return std::move(manager_);
}

// Creates the v4 manager on first need, so that a single element can be exported without running
// exportDocument first.
ZV4Manager& ZV4DocumentExporter::ensureManager()
{
    if (!manager_)
        manager_ = std::make_unique<ZV4Manager>();
    return *manager_;
}

ZVLibrary* ZV4DocumentExporter::library() const
{
    return ZVLibrary::libraryOf(databaseManager_);
}

template <class T>
std::unique_ptr<T> ZV4DocumentExporter::make()
{
    // The object knows its manager but is not owned by it yet. It stays with the caller until keep
    // is called, and is destroyed if the caller lets go of it.
    auto object = std::make_unique<T>();
    object->setManager(&ensureManager());
    return object;
}

template <class T>
T* ZV4DocumentExporter::keep(std::unique_ptr<T> object)
{
    // Passes ownership to the manager and returns a plain pointer that lives as long as the
    // manager's object. A null goes through as null, which lets callers chain it with conversions
    // that may yield nothing. The cast restores the type that adopt does not return.
    return object ? static_cast<T*>(ensureManager().adopt(std::move(object))) : nullptr;
}

// Exports the whole library and returns a document the exporter still owns: it is destroyed by the
// next export unless takeManager was called before. Without a library the result is an empty
// document, not null.
ZV4Manager* ZV4DocumentExporter::exportDocument()
{
    manager_ = std::make_unique<ZV4Manager>();
    // The index may date from an earlier export, and schedules may have changed since.
    schedules_.clear();
    schedulesIndexed_ = false;
    ZVLibrary* source = library();
    if (!source)
        return manager_.get();

    QList<ZV4Currency*> currencies;
    for (const ZVCurrency* currency : source->currencies())
        currencies.append(exportCurrency(*currency));
    manager_->setCurrencies(currencies);

    QList<ZV4OperationType*> types;
    for (const ZVCategory* category : source->categories())
        types.append(exportCategory(*category));
    manager_->setTypes(types);

    QList<ZV4Person*> people;
    QList<ZV4Account*> accounts;
    for (const ZVAbstractAccount* node : source->accounts()) {
        // A group may hold persons as well as accounts, so it is converted once for each list and
        // appears in those where it has members.
        if (dynamic_cast<const ZVAccountsGroup*>(node)) {
            // The people group stays alive until the accounts group is made, so the
            // accounts group never takes the group's identifier.
            std::unique_ptr<ZV4Person> peopleGroup = personFor(*node);
            std::unique_ptr<ZV4Account> accountsGroup = accountFor(*node);
            // An empty group is not kept, and its unique_ptr destroys it at the end of this block.
            if (peopleGroup && !isEmptyGroup(*peopleGroup))
                people.append(keep(std::move(peopleGroup)));
            if (accountsGroup && !isEmptyGroup(*accountsGroup))
                accounts.append(keep(std::move(accountsGroup)));
        } else if (node->isPerson()) {
            // A node that cannot be converted gives null and is left out of the list.
            if (ZV4Person* person = exportPerson(*node))
                people.append(person);
        } else if (ZV4Account* account = exportAccount(*node)) {
            accounts.append(account);
        }
    }
    manager_->setPeople(people);
    manager_->setAccounts(accounts);

    QList<ZV4Budget*> budgets;
    // Budget groups are appended even when they have no members, unlike the groups of persons and
    // accounts above.
    for (const ZVAbstractBudget* node : ZVLibraryBudgets::of(source).budgets())
        if (ZV4Budget* budget = exportBudget(*node))
            budgets.append(budget);
    manager_->setBudgets(budgets);
    return manager_.get();
}

// Reference data -----------------------------------------------------------------------------------

ZV4Currency* ZV4DocumentExporter::exportCurrency(const ZVCurrency& currency)
{
    auto v4 = make<ZV4Currency>();
    v4->setUniqueID(currency.ID());
    v4->setCode(currency.code());
    // The fallback is read from the new object itself, so a missing rate leaves its initial value
    // in place.
    v4->setChangeRate(toDouble(currency.changeRate(), v4->changeRate()));
    return keep(std::move(v4));
}

// Works from the leaves up: the subcategories are exported and kept first, then given to their
// group. A category counts as a group as soon as it has a subcategory, and the common fields are
// filled in once for both kinds.
ZV4OperationType* ZV4DocumentExporter::exportCategory(const ZVCategory& category)
{
    std::unique_ptr<ZV4OperationType> v4;
    if (!category.categories().isEmpty()) {
        auto group = make<ZV4OperationTypesGroup>();
        QList<ZV4OperationType*> children;
        for (const ZVCategory* child : category.categories())
            children.append(exportCategory(*child));
        group->setTypes(children);
        v4 = std::move(group);
    } else {
        v4 = make<ZV4OperationType>();
    }
    v4->setUniqueID(category.ID());
    v4->setName(category.name());
    v4->setColor(category.color());
    return keep(std::move(v4));
}

// Persons and accounts -----------------------------------------------------------------------------

ZV4Person* ZV4DocumentExporter::exportPerson(const ZVAbstractAccount& node)
{
    // Converts and keeps in one step. A group is kept here even if empty, because the test for
    // emptiness lies with exportDocument and keptMembers.
    return keep(personFor(node));
}

ZV4Account* ZV4DocumentExporter::exportAccount(const ZVAbstractAccount& node)
{
    return keep(accountFor(node));
}

// A group's converted members; an empty group goes at once, so that the group exported
// from the same node in the other list can take the identifier.
template <class T>
QList<T*> ZV4DocumentExporter::keptMembers(const ZVAccountsGroup& group,
                                           std::unique_ptr<T> (ZV4DocumentExporter::*convert)(const ZVAbstractAccount&))
{
    // The conversion is passed in as a member pointer, so one walk serves both lists. It yields
    // null for children of the other kind: a group with one person and one account gives one
    // member in each list.
    QList<T*> members;
    for (const ZVAbstractAccount* child : group.accounts()) {
        std::unique_ptr<T> member = (this->*convert)(*child);
        // Nested groups have been converted by now, so a group that held nothing but empty groups
        // is itself empty here, and whole barren branches disappear.
        if (member && !isEmptyGroup(*member))
            members.append(keep(std::move(member)));
    }
    return members;
}

// The fields that persons, accounts and their groups have in common. The comment is not among them
// and is set by accountFor alone.
void ZV4DocumentExporter::fillNode(ZV4Account& v4, const ZVAbstractAccount& node)
{
    v4.setUniqueID(node.ID());
    v4.setName(node.name());
    v4.setIcon(node.rawIcon());
}

// Returns a person or a group of persons that is not yet owned by the manager, or null for other
// nodes. The caller decides whether to keep it.
std::unique_ptr<ZV4Person> ZV4DocumentExporter::personFor(const ZVAbstractAccount& node)
{
    std::unique_ptr<ZV4Person> v4;
    if (const auto* group = dynamic_cast<const ZVAccountsGroup*>(&node)) {
        auto peopleGroup = make<ZV4PeopleGroup>();
        // Calls back into this method for each child, so groups nest to whatever depth the source
        // has. The members are already kept when the group itself is still undecided.
        peopleGroup->setPeople(keptMembers(*group, &ZV4DocumentExporter::personFor));
        v4 = std::move(peopleGroup);
    } else if (const auto* person = dynamic_cast<const ZVPerson*>(&node)) {
        auto leaf = make<ZV4Person>();
        // Without a currency the field keeps the value of a new object.
        if (person->currency())
            leaf->setCurrency(person->currency()->code());
        addOperations(*leaf, node);
        v4 = std::move(leaf);
    } else {
        return nullptr;
    }
    fillNode(*v4, node);
    return v4;
}

// The counterpart of personFor for accounts: null for a person, an unowned object otherwise.
// Besides the common fields it fills in bank details, checkbooks, cards and the linked account.
std::unique_ptr<ZV4Account> ZV4DocumentExporter::accountFor(const ZVAbstractAccount& node)
{
    std::unique_ptr<ZV4Account> v4;
    if (const auto* group = dynamic_cast<const ZVAccountsGroup*>(&node)) {
        auto accountsGroup = make<ZV4AccountsGroup>();
        accountsGroup->setAccounts(keptMembers(*group, &ZV4DocumentExporter::accountFor));
        v4 = std::move(accountsGroup);
    } else if (const auto* account = dynamic_cast<const ZVAccount*>(&node)) {
        auto leaf = make<ZV4Account>();
        if (account->currency())
            leaf->setCurrency(account->currency()->code());
        leaf->setWarningBalance(toDouble(account->warningBalance(), 0));
        leaf->setAccountID(account->number());
        leaf->setBankURL(account->webSite());
        // Null when the format has no matching kind. The account itself is still exported.
        leaf->setAccountType(accountTypeFor(account->type()));
        // Checkbooks and cards hang on the checking account details, so an account without these
        // gets neither.
        if (const ZVCheckingAccountInfo* info = account->checkingAccountInfo()) {
            QList<ZV4Checkbook*> checkbooks;
            // The checkbooks come as a set and are put in identifier order, and so are the cards
            // below.
            for (const ZVCheckbook* checkbook : ordered(info->checkbooks())) {
                auto v4Checkbook = make<ZV4Checkbook>();
                v4Checkbook->setUniqueID(checkbook->ID());
                v4Checkbook->setName(checkbook->name());
                v4Checkbook->setNextCheckNumber(checkbook->nextCheckNumber());
                checkbooks.append(keep(std::move(v4Checkbook)));
            }
            leaf->setCheckbooks(checkbooks);
            QList<ZV4CreditCard*> cards;
            for (const ZVCard* card : ordered(info->cards())) {
                auto v4Card = make<ZV4CreditCard>();
                v4Card->setUniqueID(card->ID());
                v4Card->setName(card->name());
                v4Card->setNumber(card->number());
                cards.append(keep(std::move(v4Card)));
            }
            leaf->setCreditCards(cards);
        }
        addOperations(*leaf, node);
        // The link to the account that is debited is written as its full name, not as a reference,
        // so the order in which the two accounts are exported does not matter.
        if (const ZVCreditCardAccountInfo* info = account->creditCardAccountInfo())
            if (const ZVAbstractAccount* linked = info->linkedAccount())
                leaf->setDeferredDebitAccount(linked->fullName());
        v4 = std::move(leaf);
    } else {
        return nullptr;
    }
    fillNode(*v4, node);
    v4->setComment(node.comment());
    return v4;
}

// Fills in the operations of a person or an account: first its transactions by date, then its
// schedules by identifier. Planned transactions are left out, while a schedule is written as one
// operation that carries its repetition.
void ZV4DocumentExporter::addOperations(ZV4Account& v4, const ZVAbstractAccount& node)
{
    QList<ZV4Operation*> operations;
    for (const ZVTransaction* transaction : orderedTransactions(node.transactions()))
        if (transaction->status() != ZVTransactionStatus::plannedStatus())
            operations.append(exportTransaction(*transaction));
    for (const ZVScheduledTransaction* schedule : schedulesOf(node))
        operations.append(exportScheduledTransaction(*schedule));
    v4.setOperations(operations);
}

// Finds the schedules of a node through an index built on the first call, so the schedules are
// scanned once and not again for every account. The returned reference belongs to the index or to
// a shared empty list and must not be held across a change of database or a new export.
const QList<ZVScheduledTransaction*>& ZV4DocumentExporter::schedulesOf(const ZVAbstractAccount& node)
{
    if (!schedulesIndexed_) {
        // Set before the library is looked up, so a missing library leaves an empty index that is
        // not tried again until the flag is reset.
        schedulesIndexed_ = true;
        if (ZVLibrary* source = library()) {
            QList<ZVScheduledTransaction*> all;
            for (QBDatabaseObject* object : source->scheduledTransactions())
                if (auto* schedule = dynamic_cast<ZVScheduledTransaction*>(object))
                    all.append(schedule);
            // Sorting before the split into accounts leaves each account's own list in identifier
            // order.
            std::sort(all.begin(), all.end(),
                      [](const ZVScheduledTransaction* a, const ZVScheduledTransaction* b) { return a->ID() < b->ID(); });
            for (ZVScheduledTransaction* schedule : all)
                if (schedule->account())
                    schedules_[schedule->account()].append(schedule);
        }
    }
    // Static, because a reference is returned and a local list would be gone by then.
    static const QList<ZVScheduledTransaction*> none;
    const auto found = schedules_.constFind(&node);
    return found == schedules_.cend() ? none : *found;
}

// Operations ---------------------------------------------------------------------------------------

const ZV4OperationTransaction* ZV4DocumentExporter::transactionTypeFor(const QString& type)
{
    // Maps the description of each payment type to its constant, filled on the first call. If two
    // descriptions were equal the first would stay. The map survives a change of database, since
    // the constants do not belong to one.
    if (transactionTypes_.isEmpty())
        for (const ZV4OperationTransaction* constant : ZV4OperationTransaction::constants())
            if (!transactionTypes_.contains(constant->description()))
                transactionTypes_.insert(constant->description(), constant);
    return transactionTypes_.value(type, nullptr);
}

// Fills in what transactions and schedules have in common. Dates, amounts and status or repetition
// are left to the two callers.
void ZV4DocumentExporter::fillOperation(ZV4Operation& operation, const ZVAbstractTransaction& transaction)
{
    operation.setName(transaction.name());
    operation.setComment(transaction.comment());
    // Zero without taxes is the format's -1; no rate at all keeps the default.
    const QBDecimal withoutTaxes = transaction.amountWithoutTaxes();
    const QBDecimal rate = transaction.taxesRate();
    // The test for NaN comes first, so a missing amount is not mistaken for zero. A known amount
    // of 0 gives -1 whatever the rate is; otherwise a rate of 0.2 is written as 0.2.
    if (!withoutTaxes.isNaN() && withoutTaxes.isZero())
        operation.setTaxesRatio(-1.0f);
    else if (!rate.isNaN())
        operation.setTaxesRatio(float(rate.toDouble()));
    // A type text that matches no description leaves the type of a new operation unchanged.
    if (const ZV4OperationTransaction* type = transactionTypeFor(transaction.type()))
        operation.setTransactionType(type);
    operation.setTransactionInfo(transaction.number());
    QList<ZV4TypePart*> parts;
    // Each split becomes a part with its share and the full name of its category. Without a
    // category the part is still written, with its type left unset.
    for (const ZVAbstractTransactionSplit* split : transaction.splits()) {
        auto part = make<ZV4TypePart>();
        part->setUniqueID(split->ID());
        part->setRatio(float(toDouble(split->ratio(), part->ratio())));
        part->setComment(split->comment());
        if (split->category())
            part->setType(split->category()->fullName());
        parts.append(keep(std::move(part)));
    }
    operation.setTypes(parts);
    // Copies owned by the v4 document: the transaction keeps its own.
    QVariantList links;
    // Data that cannot be decoded gives an empty list of links, and the operation is exported all
    // the same.
    if (std::optional<QBLinkList> decoded = QBLinksFromArchivedData(transaction.linksData()))
        for (std::unique_ptr<QBLink>& link : *decoded)
            links.append(qbWrap(ensureManager().adopt(std::move(link))));
    operation.setLinks(links);
    // The format has a plain yes or no here, so the colour itself is not carried over.
    operation.setIsHighlighted(transaction.highlightColor().isValid());
}

ZV4Operation* ZV4DocumentExporter::exportTransaction(const ZVTransaction& transaction)
{
    auto operation = make<ZV4Operation>();
    operation->setUniqueID(transaction.ID());
    operation->setDate(transaction.date());
    operation->setCheckDate(transaction.rawValueDate());
    operation->setAmount(toDouble(transaction.amount(), 0));
    // Planned has no counterpart in the format, so the status of a new operation stays.
    // addOperations filters these out already, which makes this matter for direct calls.
    if (transaction.status() != ZVTransactionStatus::plannedStatus())
        operation->setStatus(statusFor(transaction.status()));
    fillOperation(*operation, transaction);
    return keep(std::move(operation));
}

// Writes a schedule as a single repeating operation under the schedule's own identifier.
ZV4Operation* ZV4DocumentExporter::exportScheduledTransaction(const ZVScheduledTransaction& schedule)
{
    auto operation = make<ZV4Operation>();
    operation->setUniqueID(schedule.ID());
    operation->setEventType(eventFor(schedule.frequency()));
    operation->setEndingDate(schedule.endDate());
    QDateTime first;
    // Looks for the earliest occurrence, as the transactions are in no order that can be relied on
    // here. The first one is always taken, since the date starts out invalid. With occurrences on
    // 5 March and 5 February the operation is dated 5 February.
    for (const ZVTransaction* occurrence : schedule.transactions())
        if (!first.isValid() || occurrence->date() < first)
            first = occurrence->date();
    // A schedule without occurrences uses the date of its next transaction instead.
    operation->setDate(first.isValid() ? first : schedule.nextTransactionDate());
    fillOperation(*operation, schedule);
    const double amount = toDouble(schedule.amount(), 0);
    operation->setAmount(amount);
    // The base amount and the amount both start from the schedule's amount, with 0 for a missing
    // one.
    operation->setBaseAmount(amount);
    return keep(std::move(operation));
}

// Budgets ------------------------------------------------------------------------------------------

ZV4Budget* ZV4DocumentExporter::exportBudget(const ZVAbstractBudget& node)
{
    // A group recurses into its children and keeps them before itself. A budget of another kind
    // ends in null, which the callers skip.
    std::unique_ptr<ZV4Budget> v4;
    if (const auto* group = dynamic_cast<const ZVBudgetsGroup*>(&node)) {
        auto budgetsGroup = make<ZV4BudgetsGroup>();
        QList<ZV4Budget*> children;
        for (const ZVAbstractBudget* child : group->budgets())
            if (ZV4Budget* budget = exportBudget(*child))
                children.append(budget);
        budgetsGroup->setBudgets(children);
        v4 = std::move(budgetsGroup);
    } else if (const auto* budget = dynamic_cast<const ZVBudget*>(&node)) {
        auto leaf = make<ZV4Budget>();
        if (budget->currency())
            leaf->setCurrency(budget->currency()->code());
        QStringList accounts;
        // Every entry names the kind before the full name, as in "Person Anna" or "Account Cash",
        // so a person and an account with equal names stay distinct.
        for (const ZVAbstractAccount* account : budget->accounts())
            accounts.append(QStringLiteral("%1 %2").arg(account->isPerson() ? QStringLiteral("Person") : QStringLiteral("Account"),
                                                        account->fullName()));
        // Sorted to make the list independent of the order in which the accounts are delivered.
        accounts.sort();
        leaf->setAccounts(accounts);
        const QList<ZVBudgetItem*> items = budget->items();
        // The format has one period per budget, while here every item has its own. A start that
        // the items do not share, or a budget without items, becomes the current time, so such an
        // export differs from run to run.
        leaf->setStartDate(shared(items, &itemStart).value_or(QBClock::now()));
        // Without a common end the date is left invalid.
        leaf->setEndDate(shared(items, &itemEnd).value_or(QDateTime()));
        // The items' durations are optional themselves, so the result is nested. This flattens it:
        // no shared duration and a shared absence of one are treated alike below.
        const std::optional<QBDuration> duration = shared(items, &itemDuration).value_or(std::nullopt);
        // A reader takes the days only when the months are not positive.
        if (!duration) {
            // One month is the period used when the items do not agree on a duration.
            leaf->setMonthsDuration(1);
        } else if (duration->unit() == QBDuration::Day || duration->unit() == QBDuration::Week) {
            // Weeks are converted to days, so 2 weeks become 14 days. The months must then be set
            // to 0, or the days would be ignored.
            leaf->setDaysDuration(duration->numberOfUnits() * (duration->unit() == QBDuration::Week ? 7 : 1));
            leaf->setMonthsDuration(0);
        } else if (duration->unit() == QBDuration::Year) {
            // Years are written as months: 2 years become 24.
            leaf->setMonthsDuration(12 * duration->numberOfUnits());
        } else {
            leaf->setMonthsDuration(duration->numberOfUnits());
        }
        QList<ZV4BudgetPart*> parts;
        for (const ZVBudgetItem* item : items) {
            auto part = make<ZV4BudgetPart>();
            part->setUniqueID(item->ID());
            if (item->category())
                part->setType(item->category()->fullName());
            // A missing amount is written as 0, and an item without a category still gives a part,
            // without a type.
            part->setAmount(toDouble(item->amount(), 0));
            parts.append(keep(std::move(part)));
        }
        leaf->setTypes(parts);
        v4 = std::move(leaf);
    } else {
        return nullptr;
    }
    // Set once for groups and budgets alike, after the children have been kept.
    v4->setUniqueID(node.ID());
    v4->setName(node.name());
    v4->setIcon(node.rawIcon());
    return keep(std::move(v4));
}
