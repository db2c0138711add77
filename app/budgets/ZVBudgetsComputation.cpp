/*
 * Decides which budget item period a transaction split counts against and writes the choice into
 * the split. prepare builds the tables of budgets, accounts and watchers, makeCurrentPeriods asks
 * the items for today's period, and assign then works in two rounds. First settle picks out the
 * splits that place would leave as they are; the transactions left over are sorted and place
 * handles them one by one, since a choice can make a period exceeded for the next split. prepare
 * adds to its tables without clearing them, so one object serves one pass.
 */
#include "budgets/ZVBudgetsComputation.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCategory.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetsSupport.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "library/ZVComputationOrder.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

// The splits of transactions are of one class: a class comparison spares
// the pass a dynamic cast per split.
ZVTransactionSplit* countedSplit(ZVAbstractTransactionSplit* split)
{
    // The exact class gets the cheap cast. A subclass falls through to the dynamic cast, which
    // gives null for other kinds of split; the callers skip null.
    if (&split->objectClass() == &ZVTransactionSplit::staticClass())
        return static_cast<ZVTransactionSplit*>(split);
    return dynamic_cast<ZVTransactionSplit*>(split);
}

// How far ahead the pass asks for a transaction, its split list and its
// splits, so that the loads of the steps between overlap.
constexpr qsizetype TransactionsAhead = 12;
// The distances shrink because each load needs the one before: the list's address is read from the
// transaction, the splits' addresses from the list. Transaction 12 is asked for at step 0, its
// list at step 4, its splits at step 8, and it is visited at step 12.
constexpr qsizetype SplitListsAhead = 8;
constexpr qsizetype SplitsAhead = 4;
constexpr qsizetype SplitsAskedPerTransaction = 4;

void prefetchAhead(const QList<ZVTransaction*>& transactions, qsizetype i)
{
    const qsizetype count = transactions.size();
    if (i + TransactionsAhead < count)
        ZVBudgetsSupport::prefetchTransaction(transactions[i + TransactionsAhead]);
    if (i + SplitListsAhead < count)
        __builtin_prefetch(transactions[i + SplitListsAhead]->splits().constData());
    if (i + SplitsAhead < count) {
        const QList<ZVAbstractTransactionSplit*>& splits = transactions[i + SplitsAhead]->splits();
        for (qsizetype k = 0; k < splits.size() && k < SplitsAskedPerTransaction; ++k)
            ZVBudgetsSupport::prefetchSplit(splits[k]);
    }
}

// Zero fits both ways: an income item refuses Negative, an expense item refuses Positive.
bool fitsItem(ZVBudgetsComputation::Sign sign, const ZVBudgetItem* item)
{
    using Sign = ZVBudgetsComputation::Sign;
    if (sign == Sign::None)
        return false;
    return item->isIncome() ? sign != Sign::Negative : sign != Sign::Positive;
}

} // namespace

ZVBudgetsComputation::ZVBudgetsComputation(ZVLibrary& library)
    : library_(library)
{
}

ZVBudgetsComputation::Sign ZVBudgetsComputation::signOf(const ZVTransactionSplit* split)
{
    const QBDecimal amount = split->amount();
    // Comes before the sign is read, since not-a-number has no meaningful one.
    if (amount.isNaN())
        return Sign::None;
    const int sign = amount.sign();
    // Decided before the refund flag is looked at, so a refund of 0 stays Zero.
    if (sign == 0)
        return Sign::Zero;
    // An amount of -20 gives Negative, but Positive as a refund; +20 as a refund gives Negative.
    return (sign < 0) != split->isRefund() ? Sign::Negative : Sign::Positive;
}

void ZVBudgetsComputation::prepare()
{
    for (ZVAbstractBudget* node : ZVLibraryBudgets::of(library_).flatBudgets(false)) {
        if (auto* budget = dynamic_cast<ZVBudget*>(node))
            leafBudgets_.append(budget);
    }
    for (ZVAbstractAccount* account : library_.flatAccounts(false)) {
        // An account met again keeps its first position. The position is the list's size before
        // the append, so it is also the account's index in accounts_.
        if (accountPositions_.contains(account))
            continue;
        accountPositions_.insert(account, accounts_.size());
        accounts_.append(account);
    }
    // The order of leafBudgets_ carries over into each watcher list and from there into the
    // candidates of place, where it decides which period is tried first.
    for (ZVBudget* budget : std::as_const(leafBudgets_)) {
        for (ZVAbstractAccount* account : budget->accounts())
            watchers_[account].append(budget);
    }
}

void ZVBudgetsComputation::makeCurrentPeriods()
{
    const QDateTime now = QBClock::now();
    for (ZVBudget* budget : std::as_const(leafBudgets_)) {
        // The result is not used: the call is there to make the period, so that an item gets one
        // for today even when no split falls into it.
        for (ZVBudgetItem* item : budget->itemList())
            item->periodForDate(now, true);
    }
}

void ZVBudgetsComputation::runFullPass()
{
    prepare();
    makeCurrentPeriods();
    QList<ZVTransaction*> all;
    for (ZVAbstractAccount* account : std::as_const(accounts_)) {
        const QSet<ZVTransaction*>& transactions = account->rawTransactions();
        // A set has no dependable order; assign sorts whatever depends on one.
        all.append(QList<ZVTransaction*>(transactions.cbegin(), transactions.cend()));
    }
    assign(all);
}

void ZVBudgetsComputation::run(const ZVBudgetChanges::Assignments& changes)
{
    // Tested before prepare, since runFullPass calls it too and a second call would enter each
    // budget twice.
    if (changes.everything) {
        runFullPass();
        return;
    }
    prepare();
    makeCurrentPeriods();
    assign(transactionsOf(changes));
}

QList<ZVTransaction*> ZVBudgetsComputation::transactionsOf(const ZVBudgetChanges::Assignments& changes) const
{
    // A set, as one transaction can be reached through its own change, its account and an item.
    // The account check needs the positions filled by prepare.
    QSet<ZVTransaction*> found;
    const auto addAccount = [&](const ZVAbstractAccount* account) {
        if (account && accountPositions_.contains(account))
            found.unite(account->rawTransactions());
    };
    for (ZVAbstractTransaction* changed : changes.transactions) {
        if (auto* transaction = dynamic_cast<ZVTransaction*>(changed))
            found.insert(transaction);
    }
    for (const ZVAbstractAccount* account : changes.accounts)
        addAccount(account);
    QSet<const ZVAbstractAccount*> budgetAccounts;
    for (const ZVBudgetItem* item : changes.items) {
        // Splits already in the item's periods may no longer fit it. They are reached through the
        // periods, because an account that has left the budget would not lead to them.
        for (const ZVBudgetItemPeriod* period : item->periods()) {
            for (const ZVTransactionSplit* split : period->splits()) {
                if (auto* transaction = dynamic_cast<ZVTransaction*>(split->transaction()))
                    found.insert(transaction);
            }
        }
        // The splits without a period of an item with category may now have
        // candidates; the others are settled in passing.
        if (const ZVBudget* budget = item->budget()) {
            for (const ZVAbstractAccount* account : budget->accounts())
                budgetAccounts.insert(account);
        }
    }
    // Gathered first, so that an account shared by several changed items is added once.
    for (const ZVAbstractAccount* account : std::as_const(budgetAccounts))
        addAccount(account);
    QList<ZVTransaction*> kept;
    kept.reserve(found.size());
    for (ZVTransaction* transaction : std::as_const(found)) {
        // Changed transactions were taken in unchecked. One with an account outside the table has
        // to go, because sortInPassOrder would read its missing position as 0 and mix it in with
        // the first account.
        if (!transaction->isDeleted() && accountPositions_.contains(transaction->account()))
            kept.append(transaction);
    }
    return kept;
}

void ZVBudgetsComputation::assign(const QList<ZVTransaction*>& transactions)
{
    // First, in any order, the splits the pass cannot change; what is left is
    // visited in the one order, since a placement sees the ones before it.
    QList<ZVTransaction*> open;
    for (qsizetype i = 0; i < transactions.size(); ++i) {
        prefetchAhead(transactions, i);
        ZVTransaction* transaction = transactions[i];
        // A transaction that has a period as a whole is passed over, and its splits stay
        // untouched.
        if (transaction->budgetItemPeriod())
            continue;
        ZVAbstractAccount* account = transaction->account();
        bool settled = true;
        // Runs on after the first unsettled split, so that settle sees each one and counts those
        // without a readable amount.
        for (ZVAbstractTransactionSplit* split : transaction->splits()) {
            ZVTransactionSplit* counted = countedSplit(split);
            if (counted && !settle(counted, account))
                settled = false;
        }
        if (!settled)
            open.append(transaction);
    }
    sortInPassOrder(open);
    for (qsizetype i = 0; i < open.size(); ++i) {
        prefetchAhead(open, i);
        ZVTransaction* transaction = open[i];
        // Splits that settled are visited again with their transaction; place comes to the same
        // result for them and leaves their period alone.
        for (ZVAbstractTransactionSplit* split : transaction->splits()) {
            if (ZVTransactionSplit* counted = countedSplit(split))
                place(counted, transaction->account());
        }
    }
    // One line for the whole pass instead of one per split.
    if (unreadable_ > 0)
        qCWarning(lcZVModel) << "Budgets:" << unreadable_ << "splits without a readable amount fit no budget item";
}

void ZVBudgetsComputation::sortInPassOrder(QList<ZVTransaction*>& transactions) const
{
    // Accounts in tree order, then ZVComputationOrder::precedes, with each
    // key read once: hash lookups and QDateTime comparisons inside the sort
    // cost more than the sort itself.
    struct Keyed {
        qsizetype account;
        qint64 time;
        qint64 index;
        ZVTransaction* transaction;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(transactions.size()));
    for (ZVTransaction* transaction : std::as_const(transactions)) {
        const QDateTime& date = transaction->date();
        // An invalid date gets the smallest time, which puts the transaction before the dated ones
        // of its account.
        keyed.push_back({accountPositions_.value(transaction->account()),
                         date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                         transaction->index(), transaction});
    }
    // std::sort may reorder equal elements, and the input order stems from hash sets, so the ID
    // has to break the last tie. It is read just when the other keys are equal and therefore not
    // copied into Keyed.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.account != b.account)
            return a.account < b.account;
        if (a.time != b.time)
            return a.time < b.time;
        if (a.index != b.index)
            return a.index < b.index;
        return a.transaction->ID() < b.transaction->ID();
    });
    for (qsizetype i = 0; i < transactions.size(); ++i)
        transactions[i] = keyed[size_t(i)].transaction;
}

bool ZVBudgetsComputation::keepsPeriod(const ZVTransactionSplit* split, Sign sign, const ZVBudgetItemPeriod* period,
                                       const ZVAbstractAccount* account) const
{
    // The transaction's date plays no part in these checks: a split whose date has moved out of
    // its period still keeps it here.
    if (period->isDeleted())
        return false;
    const ZVBudgetItem* item = period->item();
    const ZVBudget* budget = item ? item->budget() : nullptr;
    if (!budget || !budget->accounts().contains(const_cast<ZVAbstractAccount*>(account)))
        return false;
    if (const ZVCategory* category = item->category()) {
        // A split without category cannot stay with an item that has one, while an item without
        // category accepts whatever the split has.
        if (!split->category() || !split->category()->isDescendantOfCategory(category))
            return false;
    }
    return fitsItem(sign, item);
}

ZVBudgetItemPeriod* ZVBudgetsComputation::periodOf(ZVBudgetItem* item, const QDateTime& date)
{
    // Many splits share an item and a date: the calendar's arithmetic runs once for them.
    const QPair<const ZVBudgetItem*, qint64> key(item, date.isValid() ? date.toMSecsSinceEpoch()
                                                                      : std::numeric_limits<qint64>::min());
    // A null answer is stored as well, so an item without a period at that date is asked once. The
    // key is the exact time, so two times on one day are separate entries.
    auto found = periods_.find(key);
    if (found == periods_.end())
        found = periods_.insert(key, item->periodForDate(date, true));
    return *found;
}

const QList<ZVBudgetItem*>& ZVBudgetsComputation::possibleItems(ZVBudget* budget, const ZVCategory* category)
{
    // The reference returned points into the hash, and a later insertion may move its entries. The
    // loops in settle and place may hold it because they call periodOf, which fills another table.
    // A null category is a key like the others.
    const QPair<const ZVBudget*, const ZVCategory*> key(budget, category);
    auto found = possibleItems_.find(key);
    if (found == possibleItems_.end())
        found = possibleItems_.insert(key, budget->possibleItemsForCategory(category));
    return *found;
}

namespace {

struct Candidates {
    QList<ZVBudgetItemPeriod*> all;
    QList<ZVBudgetItemPeriod*> withCategory;
};

} // namespace

// Goes through the tests of place in the same order without writing to the split. A change to one
// has to be matched in the other, or a split that place would move is passed over.
bool ZVBudgetsComputation::settle(ZVTransactionSplit* split, ZVAbstractAccount* account)
{
    const Sign sign = signOf(split);
    // Counted here and not in place, so a split visited in both rounds counts once.
    if (sign == Sign::None)
        ++unreadable_;
    const auto* period = static_cast<const ZVBudgetItemPeriod*>(split->budgetItemPeriod());
    // The period has to be taken away, which is left to place.
    if (period && !keepsPeriod(split, sign, period, account))
        return false;
    if (period && period->item()->category())
        return true;
    if (split->isIgnoredInBudgets() || sign == Sign::None)
        return true;
    // Looking at the candidates makes their periods, in any order alike.
    const QDateTime& date = split->transaction()->date();
    for (ZVBudget* budget : watchers_.value(account)) {
        for (ZVBudgetItem* item : possibleItems(budget, split->category())) {
            if (!fitsItem(sign, item) || !periodOf(item, date))
                continue;
            // A split without a period takes whatever candidate there is; one kept in a period of
            // an item without category gives way just to an item with one.
            if (item->category() || !period)
                return false;
        }
    }
    return true;
}

void ZVBudgetsComputation::place(ZVTransactionSplit* split, ZVAbstractAccount* account)
{
    const Sign sign = signOf(split);
    auto* period = static_cast<ZVBudgetItemPeriod*>(split->budgetItemPeriod());
    // A noted split may have moved to another transaction: its figure is read again.
    if (period)
        period->refreshSplitFigure(split);
    if (period && !keepsPeriod(split, sign, period, account)) {
        // Cleared ahead of the returns below: an ignored split, or one without a readable amount,
        // loses a period that no longer fits and gets no other.
        split->setBudgetItemPeriod(nullptr);
        period = nullptr;
    }
    if (period && period->item()->category())
        return;
    if (split->isIgnoredInBudgets() || sign == Sign::None)
        return;
    Candidates candidates;
    const QDateTime& date = split->transaction()->date();
    for (ZVBudget* budget : watchers_.value(account)) {
        for (ZVBudgetItem* item : possibleItems(budget, split->category())) {
            if (!fitsItem(sign, item))
                continue;
            ZVBudgetItemPeriod* candidate = periodOf(item, date);
            if (!candidate)
                continue;
            candidates.all.append(candidate);
            if (item->category())
                candidates.withCategory.append(candidate);
        }
    }
    // Candidates with a category shut out the rest, even if those have room, and also replace a
    // kept period of an item without category. When there are none, a kept period stays.
    const QList<ZVBudgetItemPeriod*>* chosen = &candidates.all;
    if (!candidates.withCategory.isEmpty())
        chosen = &candidates.withCategory;
    else if (period)
        return;
    // last() below needs a list that is not empty.
    if (chosen->isEmpty())
        return;
    // With candidates B and C, B exceeded and C not, the split goes to C; if both are exceeded it
    // goes to C as well, as the last one.
    const auto open = std::find_if(chosen->cbegin(), chosen->cend(),
                                   [](const ZVBudgetItemPeriod* candidate) { return !candidate->isExceeded(); });
    split->setBudgetItemPeriod(open != chosen->cend() ? *open : chosen->last());
}

QList<ZVBudgetItemPeriod*> ZVBudgetsComputation::possibleBudgetItemPeriodsForAccount(ZVLibrary& library,
                                                                                   const ZVAbstractAccount* account,
                                                                                   const ZVCategory* category,
                                                                                   const QList<QDateTime>& dates)
{
    // Also guards the dereferences below, since an empty list has no earliest or latest date.
    if (dates.isEmpty() || std::any_of(dates.cbegin(), dates.cend(), [](const QDateTime& d) { return !d.isValid(); }))
        return {};
    const auto [earliest, latest] = std::minmax_element(dates.cbegin(), dates.cend());
    QList<ZVBudgetItemPeriod*> result;
    for (ZVAbstractBudget* node : ZVLibraryBudgets::of(library).flatBudgets(false)) {
        auto* budget = dynamic_cast<ZVBudget*>(node);
        if (!budget || !budget->accounts().contains(const_cast<ZVAbstractAccount*>(account)))
            continue;
        for (ZVBudgetItem* item : budget->possibleItemsForCategory(category)) {
            // If 3 and 20 March give the same periods the item offers them; if 20 March and 5
            // April give different ones it offers none. Dates in between are not asked about.
            const QList<ZVBudgetItemPeriod*> first = item->possiblePeriodsForDate(*earliest);
            if (first == item->possiblePeriodsForDate(*latest))
                result.append(first);
        }
    }
    // The same preference as in place, but signs and exceeded periods play no part here.
    QList<ZVBudgetItemPeriod*> withCategory;
    for (ZVBudgetItemPeriod* period : std::as_const(result)) {
        if (period->item() && period->item()->category())
            withCategory.append(period);
    }
    return withCategory.isEmpty() ? result : withCategory;
}
