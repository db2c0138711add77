/*
 * Holds a budget's items and two account sets, and turns the items into the totals that the base
 * class caches. Edits of either set pass through storeSet and edits of the item list through
 * itemsOf and itemsDidChange; each registers its inverse as undo and marks library computations as
 * due. The accounts for remaining transactions are trimmed to the budget's accounts. Loading and
 * decoding bypass the item upkeep and ask for accounts by ID, possibly getting them later. The
 * last part registers reactions at program start, through which changes of rates, currencies,
 * accounts and transactions reach the budgets.
 */
#include "budgets/ZVBudget.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVLedgerDependents.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetsSupport.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBArrayExtensions.h"
#include "budgets/ZVBudgetChanges.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBOrderedChildren.h"
#include "store/QBStoredClass.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBUndoRegistrationOff.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBDuration.h"
#include "library/ZVApplicationResources.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

QB_DEFINE_STORED_CLASS(ZVBudget, ZVAbstractBudget, [](QBStoredClassBuilder<ZVBudget>& c) {
    // Announced without a property: the two account sets are custom columns.
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVBudget"), {QStringLiteral("accounts"),
                                                                         QStringLiteral("remainingTransactionsAccounts")});
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.column({QStringLiteral("accounts"), QBColumnEncoding::Custom});
    c.column({QStringLiteral("remainingTransactionsAccounts"), QBColumnEncoding::Custom});
    c.list(QStringLiteral("items"), [](const ZVBudget& budget) { return budget.itemList(); });
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

// A short-lived editor over the list it is given by reference. For the items it attaches, moves or
// detaches it sets budget and index, so that the link back and the stored position follow the
// list. Code that writes items_ directly gets none of this.
QBOrderedChildren<ZVBudgetItem> itemsOf(ZVBudget* budget, QList<ZVBudgetItem*>& list)
{
    return QBOrderedChildren<ZVBudgetItem>(budget, list, QStringLiteral("items"),
                                           [budget](ZVBudgetItem* item, bool attached, qint64 index) {
                                               item->setBudget(attached ? budget : nullptr);
                                               item->setIndex(index);
                                           });
}

QString accountsJSON(const ZVBudget::AccountSet& accounts)
{
    QStringList IDs;
    for (const ZVAbstractAccount* account : accounts)
        IDs.append(account->ID());
    // A QSet has no fixed order. Sorting makes equal sets give equal text, so an unchanged budget
    // is not stored differently from one time to the next; an empty set gives [].
    IDs.sort();
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(IDs)).toJson(QJsonDocument::Compact));
}

QStringList accountIDs(const ZVBudget::AccountSet& accounts)
{
    QStringList IDs;
    for (const ZVAbstractAccount* account : accounts)
        IDs.append(account->ID());
    return IDs;
}

QSet<QBDatabaseObject*> asObjects(const ZVBudget::AccountSet& accounts)
{
    QSet<QBDatabaseObject*> objects;
    for (ZVAbstractAccount* account : accounts)
        objects.insert(account);
    return objects;
}

ZVBudget::AccountSet asAccounts(const QSet<QBDatabaseObject*>& objects)
{
    ZVBudget::AccountSet accounts;
    for (QBDatabaseObject* object : objects) {
        if (auto* account = dynamic_cast<ZVAbstractAccount*>(object))
            accounts.insert(account);
    }
    return accounts;
}

} // namespace

ZVBudget::ZVBudget()
{
    // Carry-over changes every budgeted total and every displayed sum.
    if (QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults()) {
        // The callback captures this, so the destructor must take the observer away before the
        // budget is gone.
        propagationObserver_
            = defaults->addObserver(ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey, [this](const QVariant&) {
                  invalidateBalances();
                  for (ZVBudgetItem* item : std::as_const(items_))
                      item->invalidateDisplayedBalances();
              });
    }
}

ZVBudget::~ZVBudget()
{
    if (QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults(); defaults && propagationObserver_)
        defaults->removeObserver(propagationObserver_);
}

QString ZVBudget::defaultName() const
{
    return QBLocalizedString(QStringLiteral("NewBudget"));
}

void ZVBudget::nameDidChange()
{
    ZVBudgetChanges::budgetDidChange(this);
    if (ZVLibrary* root = library())
        root->setNeedsComputeRemainingTransactions();
}

// Account sets ----------------------------------------------------------------

void ZVBudget::storeSet(Set which, const AccountSet& accounts)
{
    // The setters, adders and removers of both sets end here, after registering their undo. The
    // accounts reported are the symmetric difference: going from {A, B} to {B, C} reports {A, C}.
    // It is worked out while accounts_ still holds the old set, on copies, because unite,
    // intersect and subtract change the set they are called on.
    if (which == Set::Accounts) {
        const AccountSet changed = AccountSet(accounts_).unite(accounts).subtract(AccountSet(accounts_).intersect(accounts));
        ZVBudgetChanges::budgetAccountsDidChange(this, changed);
    }
    setFor(which) = accounts;
    if (which != Set::Accounts)
        ZVBudgetChanges::budgetDidChange(this);
    if (which == Set::Accounts) {
        didChangeValueForKey(u"accounts");
        // Runs after the new set is in place, because it compares the other set with it.
        accountsDidChange();
    } else {
        didChangeValueForKey(u"remainingTransactionsAccounts");
        remainingTransactionsAccountsDidChange();
    }
    addModification();
}

void ZVBudget::setAccounts(const AccountSet& accounts)
{
    if (accounts == accounts_)
        return;
    // The old set is copied into the undo step. Running that step calls this setter again, which
    // registers the way back and so provides redo.
    const AccountSet old = accounts_;
    registerUndo([this, old] { setAccounts(old); });
    storeSet(Set::Accounts, accounts);
}

void ZVBudget::addAccounts(const AccountSet& accounts)
{
    registerUndo([this, accounts] { removeAccounts(accounts); });
    storeSet(Set::Accounts, accounts_ | accounts);
}

void ZVBudget::removeAccounts(const AccountSet& accounts)
{
    registerUndo([this, accounts] { addAccounts(accounts); });
    storeSet(Set::Accounts, AccountSet(accounts_).subtract(accounts));
}

void ZVBudget::setRemainingTransactionsAccounts(const AccountSet& accounts)
{
    if (accounts == remainingTransactionsAccounts_)
        return;
    const AccountSet old = remainingTransactionsAccounts_;
    registerUndo([this, old] { setRemainingTransactionsAccounts(old); });
    storeSet(Set::RemainingTransactionsAccounts, accounts);
}

void ZVBudget::addRemainingTransactionsAccounts(const AccountSet& accounts)
{
    registerUndo([this, accounts] { removeRemainingTransactionsAccounts(accounts); });
    storeSet(Set::RemainingTransactionsAccounts, remainingTransactionsAccounts_ | accounts);
}

void ZVBudget::removeRemainingTransactionsAccounts(const AccountSet& accounts)
{
    registerUndo([this, accounts] { addRemainingTransactionsAccounts(accounts); });
    storeSet(Set::RemainingTransactionsAccounts, AccountSet(remainingTransactionsAccounts_).subtract(accounts));
}

void ZVBudget::accountsDidChange()
{
    if (ZVLibrary* root = library())
        root->setNeedsComputeBudgets();
    // The trimming below registers its own undo step, which is replayed by itself, so trimming
    // here as well would interfere with the sets being restored.
    if (isUndoingOrRedoing(this))
        return;
    // Keeps the second set within the first. With accounts {A, B} and remaining {B}, setting the
    // accounts to {A} leaves B stray; it is removed from the second set too, which in turn deletes
    // its remaining transactions.
    const AccountSet stray = AccountSet(remainingTransactionsAccounts_).subtract(accounts_);
    if (!stray.isEmpty())
        removeRemainingTransactionsAccounts(stray);
}

// Throws out the remaining transactions whose account is no longer in the set, then asks for a new
// computation. With an empty set they all go and there is nothing to compute.
void ZVBudget::remainingTransactionsAccountsDidChange()
{
    {
        // Kept off the undo record: undoing the change of the set runs this method again, which
        // has the transactions computed anew.
        QBUndoRegistrationOff undoOff(databaseManager());
        for (ZVBudgetItem* item : std::as_const(items_)) {
            // The periods and their transactions are walked as copies, so that a deletion cannot
            // disturb the loops.
            for (ZVBudgetItemPeriod* period : QList<ZVBudgetItemPeriod*>(item->periods())) {
                for (ZVTransaction* transaction : QSet<ZVTransaction*>(period->remainingTransactions())) {
                    if (!remainingTransactionsAccounts_.contains(transaction->account()))
                        transaction->deleteObject(true);
                }
            }
        }
    }
    if (!remainingTransactionsAccounts_.isEmpty()) {
        if (ZVLibrary* root = library())
            root->setNeedsComputeRemainingTransactions();
    }
}

// All or nothing: a text that is no array, or an array with one value that is no string, gives an
// empty list, so ["a", 3] yields nothing rather than "a". Empty text is the ordinary case of no
// accounts and is not logged.
QStringList ZVBudget::accountIDsFromJSON(const QString& text)
{
    if (text.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCWarning(lcZVModel) << "Ignoring an account list of a budget that is not a JSON array";
        return {};
    }
    QStringList IDs;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) {
            qCWarning(lcZVModel) << "Ignoring an account list of a budget that holds more than account IDs";
            return {};
        }
        IDs.append(value.toString());
    }
    return IDs;
}

// Looks the accounts up by ID; an answer may come after this call returns. Plain loading puts them
// straight into the set, with no undo, announcement or modification. With throughSetters each
// account is added as an edit, with all that storeSet does.
void ZVBudget::requestAccounts(const QStringList& IDs, Set which, bool throughSetters)
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    QBWeakPointer<ZVBudget> self(this);
    for (const QString& ID : IDs) {
        if (ID.isEmpty())
            continue;
        manager->requestObjectWithID(ID, [self, which, throughSetters](QBDatabaseObject* found) {
            // The budget may be gone when the answer comes, and the ID may lead to nothing, to
            // another kind of object or to a deleted account; the set then stays as it is.
            ZVBudget* budget = self.get();
            auto* account = dynamic_cast<ZVAbstractAccount*>(found);
            if (!budget || !account || account->isDeleted())
                return;
            if (!throughSetters) {
                budget->setFor(which).insert(account);
                return;
            }
            if (which == Set::Accounts)
                budget->addAccounts({account});
            else
                budget->addRemainingTransactionsAccounts({account});
        });
    }
}

// Items -----------------------------------------------------------------------

void ZVBudget::itemsDidChange()
{
    // Called once the list holds its new content. The totals are dropped at once, while the
    // remaining transactions are only marked as due.
    ZVBudgetChanges::budgetDidChange(this);
    invalidateBalances();
    if (ZVLibrary* root = library())
        root->setNeedsComputeRemainingTransactions();
}

void ZVBudget::setItems(const QList<ZVBudgetItem*>& items)
{
    // Nulls are dropped and of repeated items the first is kept, so [a, b, a] becomes [a, b]; an
    // item has a single index and can stand in one position only.
    QList<ZVBudgetItem*> kept;
    for (ZVBudgetItem* item : items) {
        if (item && !kept.contains(item))
            kept.append(item);
    }
    if (itemsOf(this, items_).set(kept, [this](const QList<ZVBudgetItem*>& old) { setItems(old); }))
        itemsDidChange();
}

void ZVBudget::insertItems(const QList<ZVBudgetItem*>& items, const QList<qsizetype>& indexes)
{
    if (items.size() != indexes.size())
        return;
    QList<ZVBudgetItem*> kept;
    QList<qsizetype> keptIndexes;
    // An item that is null or already a member is skipped together with its index, which keeps the
    // pairs aligned: with b a member, [a, b, c] at [0, 1, 2] becomes [a, c] at [0, 2].
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i] && !items_.contains(items[i]) && !kept.contains(items[i])) {
            kept.append(items[i]);
            keptIndexes.append(indexes[i]);
        }
    }
    if (kept.isEmpty())
        return;
    // Undo removes by the places handed back in placed, not by the indexes asked for.
    itemsOf(this, items_).insert(kept, keptIndexes,
                                 [this](const QList<qsizetype>& placed) { removeItemsAtIndexes(placed); });
    itemsDidChange();
}

void ZVBudget::removeItemsAtIndexes(const QList<qsizetype>& indexes)
{
    // Indexes that leave nothing to remove return early, so that no empty undo step or
    // announcement arises.
    if (QBOrderedChildren<ZVBudgetItem>::normalized(indexes, items_.size()).isEmpty())
        return;
    // The two lists describe the same items, so undo through insertItems puts each one back where
    // it was.
    itemsOf(this, items_).removeAt(indexes, [this](const QList<ZVBudgetItem*>& removed, const QList<qsizetype>& at) {
        insertItems(removed, at);
    });
    itemsDidChange();
}

void ZVBudget::addItems(const QList<ZVBudgetItem*>& items)
{
    insertItems(items, itemsOf(this, items_).appendIndexes(items.size()));
}

void ZVBudget::removeItems(const QList<ZVBudgetItem*>& items)
{
    const QList<qsizetype> indexes = itemsOf(this, items_).indexesOf(items);
    if (!indexes.isEmpty())
        removeItemsAtIndexes(indexes);
}

void ZVBudget::insertItemKeepingOrder(ZVBudgetItem* item, const QStringList& referenceIDs)
{
    if (!item)
        return;
    // The place follows from the reference order and the IDs of the present items, so two lists
    // that differ in content can still agree in order.
    const qsizetype at = QB::indexToInsertObject<ZVBudgetItem*>(items_, item, referenceIDs,
                                                              [](ZVBudgetItem* const& i) { return i->ID(); });
    insertItems({item}, {at});
}

void ZVBudget::sortItemsAlphabetically()
{
    // Numeric mode puts "Car 2" before "Car 10".
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<ZVBudgetItem*> sorted = items_;
    std::stable_sort(sorted.begin(), sorted.end(), [&collator](const ZVBudgetItem* a, const ZVBudgetItem* b) {
        // Items without a category come first. Two of them compare as equal, which the sort needs
        // for a valid ordering, and its stability leaves them in their present order.
        if (!a->category() || !b->category())
            return !a->category() && b->category();
        return collator.compare(a->category()->fullName(), b->category()->fullName()) < 0;
    });
    // Goes through setItems, so the sort can be undone and the items' indexes follow the new
    // order.
    setItems(sorted);
}

// The match is exact, and a null category finds the first item without one.
ZVBudgetItem* ZVBudget::item(const ZVCategory* category) const
{
    for (ZVBudgetItem* item : items_) {
        if (item->category() == category)
            return item;
    }
    return nullptr;
}

// Items whose category has the given one below it come first, by ascending level(), then the items
// without a category, which fit any. A null category leaves just the latter.
QList<ZVBudgetItem*> ZVBudget::possibleItemsForCategory(const ZVCategory* category) const
{
    QList<ZVBudgetItem*> withCategory;
    QList<ZVBudgetItem*> without;
    for (ZVBudgetItem* item : items_) {
        if (!item->category())
            without.append(item);
        else if (category && category->isDescendantOfCategory(item->category()))
            withCategory.append(item);
    }
    std::stable_sort(withCategory.begin(), withCategory.end(), [](const ZVBudgetItem* a, const ZVBudgetItem* b) {
        return a->category()->level() < b->category()->level();
    });
    return withCategory + without;
}

void ZVBudget::invalidatePeriodsBalances()
{
    for (ZVBudgetItem* item : std::as_const(items_)) {
        for (ZVBudgetItemPeriod* period : QList<ZVBudgetItemPeriod*>(item->periods()))
            period->invalidateBalances();
    }
}

// Totals ----------------------------------------------------------------------

ZVAbstractBudget::Balances ZVBudget::computeBalances() const
{
    const ZVCurrency* target = currency();
    const auto add = [target](QBDecimal& sum, const QBDecimal& value) { sum = ZVAmountArithmetic::add(sum, value, target); };
    const auto subtract = [target](QBDecimal& sum, const QBDecimal& value) {
        sum = ZVAmountArithmetic::subtract(sum, value, target);
    };
    Balances sums{QBDecimal::zero(), QBDecimal::zero(), QBDecimal::zero(), QBDecimal::zero()};
    const QDateTime now = QBClock::now();
    const bool propagate = ZVBudgetsSupport::propagatesBalances();
    for (ZVBudgetItem* item : items_) {
        // An item without a start date, or with one still ahead, contributes nothing, not even
        // carried sums.
        if (!item->startDate().isValid() || now < item->startDate())
            continue;
        QBDecimal& budgeted = item->isIncome() ? sums.budgetedIncome : sums.budgetedExpense;
        QBDecimal& actual = item->isIncome() ? sums.income : sums.expense;
        ZVBudgetItemPeriod* current = item->currentPeriod();
        const bool running = !item->endDate().isValid() || !(QB::endOfDay(item->endDate()) < now);
        if (running) {
            if (current) {
                add(budgeted, current->amount());
                add(actual, current->totalBalance());
            } else {
                // With no current period there is no actual amount to add, and the item's own
                // amount stands in as the budgeted one.
                add(budgeted, item->amount());
            }
        }
        if (propagate) {
            const QList<ZVBudgetItemPeriod*>& periods = item->periods();
            const qsizetype at = current ? periods.indexOf(current) : -1;
            // Carry-over adds what earlier periods left over: with 100 for the current period, and
            // earlier ones budgeted at 300 and used to 250, the budgeted total is 100 + 300 - 250
            // = 150. Overspending lowers it in the same way. Without a current period the number
            // of all periods is passed, so all of them count. This step lies outside the running
            // test, so the leftover of an ended item stays in the total.
            const ZVBudgetItem::CarriedSums carried = item->carriedSumsBefore(at >= 0 ? at : periods.size());
            add(budgeted, carried.amount.value());
            subtract(budgeted, carried.totalBalance.value());
        }
    }
    return sums;
}

QString ZVBudget::defaultIconName() const
{
    const QBDecimal spent = expense();
    const QBDecimal budgeted = budgetedExpense();
    if (spent < budgeted * QBDecimal(2) / QBDecimal(3))
        return QStringLiteral("BudgetHigh");
    if (spent < budgeted / QBDecimal(3))
        return QStringLiteral("BudgetMedium");
    return QStringLiteral("Budget");
}

QImage ZVBudget::defaultIcon() const
{
    return ZVTemplateImageNamed(defaultIconName());
}

// Makes one item per category found in the transactions' splits, with the average per period as
// its amount. The budget's accounts and currency are replaced first and stay replaced even when no
// item can be made.
void ZVBudget::createItemsFromTransactions(const QList<ZVTransaction*>& transactions, const QBDuration& duration)
{
    AccountSet accounts;
    for (const ZVTransaction* transaction : transactions) {
        if (transaction && transaction->account())
            accounts.insert(transaction->account());
    }
    setAccounts(accounts);
    ZVCurrency* common = nullptr;
    for (const ZVAbstractAccount* account : std::as_const(accounts)) {
        if (account == *accounts.cbegin())
            common = account->currency();
        else if (account->currency() != common)
            common = nullptr;
    }
    // A null here means that the accounts differ in currency, or that there are none; the setter
    // then takes the library's first. That is why target is read back from the budget and not
    // taken from common.
    setCurrency(common);
    const ZVCurrency* target = currency();

    QList<ZVCategory*> order;
    QHash<ZVCategory*, QBDecimal> sums;
    QDateTime first;
    QDateTime last;
    for (const ZVTransaction* transaction : transactions) {
        if (!transaction)
            continue;
        const QDateTime date = transaction->date();
        // Dates are gathered before the status test, so a canceled transaction widens the span
        // although its splits are not summed.
        if (date.isValid()) {
            if (!first.isValid() || date < first)
                first = date;
            if (!last.isValid() || last < date)
                last = date;
        }
        if (transaction->status() == ZVTransactionStatus::canceledStatus())
            continue;
        const ZVAbstractAccount* account = transaction->account();
        for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
            ZVCategory* category = split->category();
            if (!category || split->isIgnoredInBudgets())
                continue;
            const QBDecimal value
                = ZVBudgetsSupport::converted(split->amount(), account ? account->currency() : nullptr, target);
            // The list remembers the categories as they first appear, since a QHash has no order
            // of its own. The test has to precede sums[category], which creates the entry.
            if (!sums.contains(category))
                order.append(category);
            sums[category] = ZVAmountArithmetic::add(sums.value(category, QBDecimal::zero()), value, target);
        }
    }
    // The end of the last day is used so that this whole day falls inside the span. Without any
    // valid date the count is 0, and the test below then also prevents a division by zero.
    const qint64 n = first.isValid() ? duration.numberOfPeriodsBetweenDate(first, QB::endOfDay(last), true) : 0;
    if (n < 1) {
        if (!order.isEmpty())
            qCWarning(lcZVModel) << "No budget items made: the transactions' dates count no period of the duration";
        return;
    }
    // One step past the end of this month. The new items thus start in the future, and
    // computeBalances passes over them until then.
    const QDateTime nextMonth = QB::dateByAddingYears(QB::endOfMonth(QBClock::now()), 0, 0, 0, 0, 0, 1);
    QList<ZVBudgetItem*> made;
    for (ZVCategory* category : std::as_const(order)) {
        auto* item = QBDatabaseObject::create<ZVBudgetItem>(databaseManager());
        if (!item)
            continue;
        item->setCategory(category);
        // A category with 600 over 3 periods gets an amount of 200.
        item->setAmount(ZVAmountArithmetic::divide(sums.value(category), QBDecimal(n), target));
        item->setStartDate(nextMonth);
        item->setDuration(duration);
        made.append(item);
    }
    // Added together, so the list changes once and a single step takes the items out again.
    addItems(made);
}

void ZVBudget::addMissingCategories()
{
    const ZVLibrary* root = library();
    if (!root)
        return;
    QList<ZVCategory*> leaves;
    QList<const ZVCategory*> seen;
    // A std::function, because the lambda has to call itself. The seen list keeps a category
    // reached twice from being collected again, and a looping tree from recursing without end.
    std::function<void(const QList<ZVCategory*>&)> collect = [&](const QList<ZVCategory*>& level) {
        for (ZVCategory* category : level) {
            if (seen.contains(category))
                continue;
            seen.append(category);
            if (category->isLeaf())
                leaves.append(category);
            else
                collect(category->categories());
        }
    };
    collect(root->categories());
    const QDateTime nextMonth = QB::dateByAddingYears(QB::endOfMonth(QBClock::now()), 0, 0, 0, 0, 0, 1);
    QList<ZVBudgetItem*> made;
    for (ZVCategory* category : std::as_const(leaves)) {
        // An item without a category is a possible item for every category, so a single one in the
        // budget means that no category counts as missing.
        if (!possibleItemsForCategory(category).isEmpty())
            continue;
        auto* item = QBDatabaseObject::create<ZVBudgetItem>(databaseManager());
        if (!item)
            continue;
        item->setCategory(category);
        if (!category->isExpense())
            item->setIncome(true);
        item->setStartDate(nextMonth);
        made.append(item);
    }
    if (!made.isEmpty())
        addItems(made);
}

// Stored form -----------------------------------------------------------------

QBDatabaseBinder ZVBudget::prepareBlock() const
{
    // Both sets become text now, so the binder carries copies and later changes to the budget do
    // not reach the query.
    QBDatabaseBinder base = ZVAbstractBudget::prepareBlock();
    const QString accounts = accountsJSON(accounts_);
    const QString remaining = accountsJSON(remainingTransactionsAccounts_);
    return [base, accounts, remaining](QBDatabaseQuery& query) {
        base(query);
        query.setString(accounts, QStringLiteral("accounts"));
        query.setString(remaining, QStringLiteral("remainingTransactionsAccounts"));
    };
}

// Uses the direct form of requestAccounts, so reading a row adds no undo step or modification for
// the sets. The items have rows of their own and are read last.
void ZVBudget::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractBudget::readColumns(row);
    requestAccounts(accountIDsFromJSON(row.stringForColumn(QStringLiteral("accounts"))), Set::Accounts, false);
    requestAccounts(accountIDsFromJSON(row.stringForColumn(QStringLiteral("remainingTransactionsAccounts"))),
                    Set::RemainingTransactionsAccounts, false);
    loadItems();
}

void ZVBudget::loadItems()
{
    QBDatabaseManager* manager = databaseManager();
    const QBStoredClass* stored = QBStoredClass::of(ZVBudgetItem::staticClass());
    if (!manager || !stored || stored->table().isEmpty())
        return;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVBudgetItem WHERE \"budget\" = :budget ORDER BY \"index\""),
               QStringLiteral("budget"), ID(), [&](QBDatabaseResultSet& row) {
                   // An ID the manager already knows would otherwise give a second object for the
                   // same item.
                   if (manager->objectWithID(row.stringForColumn(QStringLiteral("ID")))) {
                       qCWarning(lcZVModel) << "Skipping a second row of ZVBudgetItem";
                       return;
                   }
                   if (auto* item = QBDatabaseObject::createFromRow<ZVBudgetItem>(manager, row))
                       items_.append(item);
               });
}

void ZVBudget::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractBudget::takeValuesFrom(source);
    const auto* budget = dynamic_cast<const ZVBudget*>(&source);
    if (!budget)
        return;
    QBDatabaseManager* manager = databaseManager();
    const bool importing = isBeingImported();
    // The sets are taken over by ID, since this manager has its own account objects. An import
    // adds them as edits, a copy fills the sets directly.
    requestAccounts(accountIDs(budget->accounts_), Set::Accounts, importing);
    requestAccounts(accountIDs(budget->remainingTransactionsAccounts_), Set::RemainingTransactionsAccounts, importing);
    for (ZVBudgetItem* item : budget->items_) {
        // An item that this manager already has under the same ID is used as it is; otherwise it
        // is imported or copied along with the budget.
        auto* copy = manager->objectWithID<ZVBudgetItem>(item->ID());
        if (!copy) {
            copy = dynamic_cast<ZVBudgetItem*>(importing ? item->importInDatabaseManager(manager)
                                                         : item->copyInDatabaseManager(manager));
        }
        if (copy && !items_.contains(copy))
            items_.append(copy);
    }
}

void ZVBudget::deleteOwnedObjects(bool recordTombstone)
{
    // The items go before the budget itself, and the walk uses a copy of the list, which may
    // shrink meanwhile.
    for (ZVBudgetItem* item : QList<ZVBudgetItem*>(items_))
        deleteChild(item, QStringLiteral("budget"));
    ZVAbstractBudget::deleteOwnedObjects(recordTombstone);
}

QBSynchronizationChangeList ZVBudget::compareWithObject(QBDatabaseObject* other)
{
    // Adds the budget's own differences to those of the base class. The lambdas apply a change
    // through the setters, so a merge gets the same announcements and trimming as an edit.
    QBSynchronizationChangeList changes = ZVAbstractBudget::compareWithObject(other);
    const auto* budget = dynamic_cast<const ZVBudget*>(other);
    if (!budget)
        return changes;
    addChange(changes, QBSynchronizationChange::compareReferencesSet(
                           asObjects(accounts_), this, asObjects(budget->accounts_), other,
                           QStringLiteral("Budget.accounts"),
                           [](QBDatabaseObject* target, const QSet<QBDatabaseObject*>& value) {
                               if (auto* item = dynamic_cast<ZVBudget*>(target))
                                   item->setAccounts(asAccounts(value));
                           }));
    addChange(changes, QBSynchronizationChange::compareReferencesSet(
                           asObjects(remainingTransactionsAccounts_), this,
                           asObjects(budget->remainingTransactionsAccounts_), other,
                           QStringLiteral("Budget.remainingTransactionsAccounts"),
                           [](QBDatabaseObject* target, const QSet<QBDatabaseObject*>& value) {
                               if (auto* item = dynamic_cast<ZVBudget*>(target))
                                   item->setRemainingTransactionsAccounts(asAccounts(value));
                           }));
    addChange(changes, QBSynchronizationChange::compareOrderBetweenArray(
                           storedObjects(items_), this, storedObjects(budget->items_), other,
                           QStringLiteral("Budget.items"), [](QBDatabaseObject* target, const QStringList& IDs) {
                               if (auto* item = dynamic_cast<ZVBudget*>(target))
                                   item->setItems(QB::reorderedArrayWithIDs<ZVBudgetItem*>(
                                       item->items_, IDs, [](ZVBudgetItem* const& i) { return i->ID(); }));
                           }));
    return changes;
}

void ZVBudget::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractBudget::encodeWithCoder(coder);
    // Accounts are archived as bare IDs, the items below as wrapped objects: a decoded budget
    // brings its items along but refers to accounts that must be found at its destination.
    const auto encodeIDs = [&coder](const AccountSet& accounts, const QString& key) {
        QVariantList IDs;
        for (const QString& ID : accountIDs(accounts))
            IDs.append(ID);
        coder.encodeObject(QVariant(IDs), key);
    };
    encodeIDs(accounts_, QStringLiteral("accounts"));
    encodeIDs(remainingTransactionsAccounts_, QStringLiteral("remainingTransactionsAccounts"));
    QVariantList items;
    for (const ZVBudgetItem* item : items_)
        items.append(qbWrap(item));
    coder.encodeObject(QVariant(items), QStringLiteral("items"));
}

void ZVBudget::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractBudget::initWithCoder(coder);
    const auto decodeIDs = [&coder](const QString& key) {
        QStringList IDs;
        for (const QVariant& value : coder.decodeArray(key)) {
            // A value that is no string is skipped alone, unlike in accountIDsFromJSON, where it
            // discards the whole list.
            if (value.typeId() == QMetaType::QString)
                IDs.append(value.toString());
        }
        return IDs;
    };
    // The accounts are asked for before the remaining-transactions ones: adding an account trims
    // the second set to the first, so in the opposite order an account could be dropped again
    // before its turn came.
    requestAccounts(decodeIDs(QStringLiteral("accounts")), Set::Accounts, true);
    requestAccounts(decodeIDs(QStringLiteral("remainingTransactionsAccounts")), Set::RemainingTransactionsAccounts,
                    true);
    for (ZVBudgetItem* item : coder.decodeArrayOfObjects<ZVBudgetItem>(QStringLiteral("items"))) {
        // Appended without upkeep: no undo, no announcement, and the items' budget and index are
        // not set here.
        if (item && !items_.contains(item))
            items_.append(item);
    }
}

namespace {

// The budgets of the library whose accounts hold the node.
QList<ZVBudget*> budgetsCovering(const ZVLibrary& library, const ZVAbstractAccount& node)
{
    // Looks for the account itself, not for one above it. The const_cast serves the lookup alone,
    // as the set holds non-const pointers.
    QList<ZVBudget*> covering;
    for (ZVAbstractBudget* budget : ZVLibraryBudgets::of(library).flatBudgets(false)) {
        auto* leaf = dynamic_cast<ZVBudget*>(budget);
        if (leaf && leaf->accounts().contains(const_cast<ZVAbstractAccount*>(&node)))
            covering.append(leaf);
    }
    return covering;
}

// Periods' balances are in the budget's currency: rates and account currencies
// reach them; a deleted account leaves the budgets over it.
const bool ledgerReactionsAdded = [] {
    // Runs once while the program's static objects are set up; the constant exists just to have
    // the lambda called.
    ZVLedgerDependents::Reactions reactions;
    reactions.rank = 30;
    reactions.currencyWillBeDeleted = [](ZVLibrary& library, const ZVCurrency& deleted) {
        ZVCurrency::fallBackToFirstCurrency(ZVLibraryBudgets::of(library).flatBudgets(true), &deleted);
    };
    reactions.changeRatesDidChange = [](ZVLibrary& library) {
        for (ZVAbstractBudget* budget : ZVLibraryBudgets::of(library).flatBudgets(false)) {
            if (auto* leaf = dynamic_cast<ZVBudget*>(budget))
                leaf->invalidatePeriodsBalances();
        }
    };
    reactions.accountCurrencyDidChange = [](ZVLibrary& library, ZVAbstractAccount& node) {
        for (ZVBudget* budget : budgetsCovering(library, node))
            budget->invalidatePeriodsBalances();
    };
    reactions.accountWillBeDeleted = [](ZVLibrary& library, ZVAbstractAccount& node) {
        // Goes through removeAccounts, so the account normally leaves the remaining-transactions
        // set as well and its remaining transactions are deleted. The budgets are collected into
        // their own list first, so these edits do not disturb the loop.
        for (ZVBudget* budget : budgetsCovering(library, node))
            budget->removeAccounts({&node});
    };
    // The ledger's edits tell the next computations what to look at again.
    reactions.splitDidChange = &ZVBudgetChanges::splitDidChange;
    reactions.transactionDidChange = &ZVBudgetChanges::transactionDidChange;
    reactions.categoriesDidChange = &ZVBudgetChanges::categoriesDidChange;
    reactions.categoryNameDidChange = &ZVBudgetChanges::categoryNameDidChange;
    ZVLedgerDependents::add(std::move(reactions));
    return true;
}();

} // namespace
