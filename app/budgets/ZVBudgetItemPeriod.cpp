/*
 * Holds the splits that fall in one period of a budget item and sums them into a real, a planned
 * and a total balance. Each split has a figure at the same position in a parallel array, so a sum
 * seldom has to go back to the transactions. The sums are made on the first read and cached; a
 * changed split drops them, while an added one is worked into them where possible. Every such
 * change is passed on to the item's carried sums, the budget's balances and the library's
 * remaining transactions. Allocations between periods and the planned transactions that stand for
 * what remains are kept here too, with their loading, copying and deletion.
 */
#include "budgets/ZVBudgetItemPeriod.h"

#include <atomic>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "budgets/ZVBudgetsSupport.h"
#include "foundation/QBDateFormatter.h"
#include "budgets/ZVBudgetChanges.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClass.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBUndoRegistrationOff.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

// The fields are stored columns with a getter and setter, whereas the properties further down are
// computed and have no column. A key named in dependsOn must be announced by its own setter or by
// balancesDidChange for the dependent property to follow.
QB_DEFINE_STORED_CLASS(ZVBudgetItemPeriod, QBDatabaseObject, [](QBStoredClassBuilder<ZVBudgetItemPeriod>& c) {
    // Announced without a property: the splits it sums, its allocations and
    // remaining transactions, read through their getters.
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVBudgetItemPeriod"),
                                            {QStringLiteral("splits"), QStringLiteral("sentAllocations"),
                                             QStringLiteral("receivedAllocations"),
                                             QStringLiteral("remainingTransactions")});
    c.table(QStringLiteral("ZVBudgetItemPeriod"));
    c.flags(QBStoredClassFlag::Stored);
    c.synchronizationPriority(2000);
    c.field({QStringLiteral("item"), QBColumnEncoding::Reference}, &ZVBudgetItemPeriod::item,
            &ZVBudgetItemPeriod::setItem);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVBudgetItemPeriod::index,
            &ZVBudgetItemPeriod::setIndex);
    // Compared by the class, in the budget's currency.
    c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal}, &ZVBudgetItemPeriod::amount,
            &ZVBudgetItemPeriod::setAmount);
    c.field({QStringLiteral("startDate"), QBColumnEncoding::Date}, &ZVBudgetItemPeriod::startDate,
            &ZVBudgetItemPeriod::setStartDate);
    c.field({QStringLiteral("endDate"), QBColumnEncoding::Date}, &ZVBudgetItemPeriod::endDate,
            &ZVBudgetItemPeriod::setEndDate);
    // These two name no dependencies because balancesDidChange announces them by hand;
    // totalBalance then follows from them.
    c.property(QStringLiteral("balance"), &ZVBudgetItemPeriod::balance);
    c.property(QStringLiteral("plannedBalance"), &ZVBudgetItemPeriod::plannedBalance);
    c.property(QStringLiteral("totalBalance"), &ZVBudgetItemPeriod::totalBalance)
        .dependsOn({QStringLiteral("balance"), QStringLiteral("plannedBalance")});
    // Depends on item.income as well, since the direction of the comparison turns with it.
    c.property(QStringLiteral("exceeded"), &ZVBudgetItemPeriod::isExceeded)
        .dependsOn({QStringLiteral("item.income"), QStringLiteral("totalBalance"), QStringLiteral("amount")});
    c.property(QStringLiteral("title"), &ZVBudgetItemPeriod::title)
        .dependsOn({QStringLiteral("startDate"), QStringLiteral("endDate")});
    c.property(QStringLiteral("fullTitle"), &ZVBudgetItemPeriod::fullTitle)
        .dependsOn({QStringLiteral("item.budget.name"), QStringLiteral("item.category.fullName"),
                    QStringLiteral("title")});
    c.creatable();
})

using namespace ZVModelSupport;

ZVBudgetItemPeriod::ZVBudgetItemPeriod() = default;
ZVBudgetItemPeriod::~ZVBudgetItemPeriod() = default;

void ZVBudgetItemPeriod::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    setAmount(QBDecimal());
}

// Sets the back pointer only: the item's list of periods is not touched here, and unlike setAmount
// no undo step is registered.
void ZVBudgetItemPeriod::setItem(ZVBudgetItem* item)
{
    if (item_ == item)
        return;
    item_ = item;
    didChangeValueForKey(u"item");
    addModification();
}

// The index is meant to equal the position in the item's list. Code that relies on it for a lookup
// first checks that the list really holds this period there.
void ZVBudgetItemPeriod::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void ZVBudgetItemPeriod::setStartDate(const QDateTime& date)
{
    if (date == startDate_)
        return;
    startDate_ = date;
    didChangeValueForKey(u"startDate");
    addModification();
}

void ZVBudgetItemPeriod::setEndDate(const QDateTime& date)
{
    if (date == endDate_)
        return;
    endDate_ = date;
    didChangeValueForKey(u"endDate");
    addModification();
}

// Keeps the sign in step with the item: zero or more for income, zero or less otherwise. With an
// expense item, 50 is stored as -50; with an income item, -50 is stored as 50. Without an item the
// sign stays as given.
void ZVBudgetItemPeriod::setAmount(const QBDecimal& amount)
{
    QBDecimal value = amount.isNaN() ? QBDecimal::zero() : amount;
    // While values load, the amount is kept as it comes, with no sign change, no undo step and no
    // invalidation of sums.
    if (isLoadingValues()) {
        amount_ = value;
        didChangeValueForKey(u"amount");
        return;
    }
    if (item_ && ((item_->isIncome() && value < QBDecimal::zero()) || (!item_->isIncome() && value > QBDecimal::zero())))
        value = -value;
    // Compared after the sign has been settled, so giving 50 to an expense period that holds -50
    // changes nothing and leaves no undo step.
    if (value == amount_)
        return;
    // The undo goes through this same setter, which registers the opposite step and refreshes the
    // dependent sums again.
    registerUndo([this, old = amount_] { setAmount(old); });
    amount_ = value;
    didChangeValueForKey(u"amount");
    // The period's own balances stay cached, as they come from splits alone. What goes are the
    // sums that include the amount: those carried to later periods, the displayed ones and the
    // budget's.
    carriedFiguresDidChange();
    if (item_) {
        item_->invalidateDisplayedBalances();
        if (ZVBudget* budget = item_->budget())
            budget->invalidateBalances();
    }
    ZVBudgetChanges::itemFiguresDidChange(item_);
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeRemainingTransactions();
    addModification();
}

// Null without an item or a budget; callers pass that null on to the conversion and to the sum's
// unit.
ZVCurrency* ZVBudgetItemPeriod::currency() const
{
    const ZVBudget* budget = item_ ? item_->budget() : nullptr;
    return budget ? budget->currency() : nullptr;
}

// Splits and balances -------------------------------------------------------

qsizetype ZVBudgetItemPeriod::slotOf(const ZVTransactionSplit* split) const
{
    // The split remembers its position, which makes the usual lookup constant in time. The
    // position counts only if this list holds the same split there.
    const qsizetype slot = split->budgetItemPeriodSlot();
    if (slot >= 0 && slot < splits_.size() && splits_[slot] == split)
        return slot;
    // A slot of another period (the split was added there without leaving
    // here), or none: a search answers for sure.
    return slot < 0 ? -1 : splits_.indexOf(const_cast<ZVTransactionSplit*>(split));
}

// Adding a split that is already here does nothing, so it cannot be counted twice.
void ZVBudgetItemPeriod::addSplit(ZVTransactionSplit* split)
{
    if (!split || slotOf(split) >= 0)
        return;
    // The slot is the size before the append, thus the position the split is about to take.
    // splits_ and figures_ must grow together, because one index serves both.
    split->setBudgetItemPeriodSlot(splits_.size());
    splits_.append(split);
    // Read or copied, the transaction's values come before its splits'; what
    // comes later reaches the figure through the hooks.
    figures_.push_back(figureOf(split));
    didChangeValueForKey(u"splits");
    // The budgets pass reads the balances between placements: extending
    // them keeps its cost linear in the period's splits.
    if (extendBalances(figures_.back(), split))
        balancesDidChange();
    else
        invalidateBalances();
}

// Fills the gap with the last split instead of shifting the rest, so the order of splits_ is not
// kept. Removing B from A, B, C, D moves D to slot 1 and leaves A, D, C. The balances are dropped
// and summed again on the next read.
void ZVBudgetItemPeriod::removeSplit(ZVTransactionSplit* split)
{
    const qsizetype slot = split ? slotOf(split) : -1;
    if (slot < 0)
        return;
    ZVTransactionSplit* last = splits_.takeLast();
    if (last != split) {
        splits_[slot] = last;
        // The figure moves along with its split; otherwise slot and figure would describe
        // different splits.
        figures_[size_t(slot)] = figures_.back();
        last->setBudgetItemPeriodSlot(slot);
    }
    figures_.pop_back();
    split->setBudgetItemPeriodSlot(-1);
    didChangeValueForKey(u"splits");
    invalidateBalances();
}

// For changes that may touch the amount: the balances can go even when the figure looks the same,
// because a figure with readsSplit set does not contain the amount.
void ZVBudgetItemPeriod::splitDidChange(const ZVTransactionSplit* split)
{
    refreshFigure(split, true);
}

// For changes that leave the split's amount alone: an unchanged figure then keeps the cached
// balances, even if its amount is read from the split.
void ZVBudgetItemPeriod::refreshSplitFigure(const ZVTransactionSplit* split)
{
    refreshFigure(split, false);
}

// True while the kept figure dates from a time when the split had no transaction. It tells about
// the figure, which may lag behind the split until it is refreshed or summed.
bool ZVBudgetItemPeriod::isSplitUnplaced(const ZVTransactionSplit* split) const
{
    const qsizetype slot = split ? slotOf(split) : -1;
    return slot >= 0 && figures_[size_t(slot)].side == SplitFigure::Side::Unplaced;
}

void ZVBudgetItemPeriod::refreshFigure(const ZVTransactionSplit* split, bool amountMayHaveChanged)
{
    const qsizetype slot = split ? slotOf(split) : -1;
    if (slot < 0)
        return;
    SplitFigure figure = figureOf(split);
    SplitFigure& kept = figures_[size_t(slot)];
    // An amount read from the split at each sum is not in the figure.
    const bool readAtSum = figure.readsSplit && amountMayHaveChanged;
    // An Unplaced figure is let through even when it equals the kept one, so that the balances go
    // and the next sum looks at the split again.
    if (figure == kept && !readAtSum && figure.side != SplitFigure::Side::Unplaced)
        return;
    kept = std::move(figure);
    invalidateBalances();
}

// One computation fills all three balances, so reading planned or total after this costs nothing
// more until they are dropped.
QBDecimal ZVBudgetItemPeriod::balance() const
{
    if (!balances_)
        computeBalances();
    return balances_->real;
}

QBDecimal ZVBudgetItemPeriod::plannedBalance() const
{
    if (!balances_)
        computeBalances();
    return balances_->planned;
}

QBDecimal ZVBudgetItemPeriod::totalBalance() const
{
    if (!balances_)
        computeBalances();
    return balances_->total;
}

// Expense amounts are negative, so overspending lies below the amount: with -100 budgeted, a total
// of -120 is exceeded and -80 is not. For income of 1000, a total of 1200 is exceeded. Hitting the
// amount exactly is not, and a period without an item is judged like an expense.
bool ZVBudgetItemPeriod::isExceeded() const
{
    const QBDecimal total = totalBalance();
    if (item_ && item_->isIncome())
        return total > amount_;
    return total < amount_;
}

namespace {

// The transaction of a split that counts in a period: a class comparison
// spares the walk a dynamic cast per split.
const ZVTransaction* countedTransaction(const ZVTransactionSplit* split)
{
    const ZVAbstractTransaction* transaction = split->transaction();
    if (!transaction)
        return nullptr;
    if (&transaction->objectClass() == &ZVTransaction::staticClass())
        return static_cast<const ZVTransaction*>(transaction);
    // A subclass of ZVTransaction has its own class object and is recognised here; other kinds of
    // transaction give null and do not count.
    return dynamic_cast<const ZVTransaction*>(transaction);
}

} // namespace

// Condenses what a sum needs from a split and its transaction: the side it counts on, the account
// that gives the currency, and the amount if it can be kept.
ZVBudgetItemPeriod::SplitFigure ZVBudgetItemPeriod::figureOf(const ZVTransactionSplit* split)
{
    SplitFigure figure;
    // Unplaced differs from None in that it is provisional: computeBalances asks again for such a
    // split, whereas None is taken as settled until a refresh.
    if (!split->transaction()) {
        figure.side = SplitFigure::Side::Unplaced;
        return figure;
    }
    const ZVTransaction* transaction = countedTransaction(split);
    if (!transaction)
        return figure;
    const ZVTransactionStatus* status = transaction->status();
    // Planned transactions go to the planned side, and any other status except canceled to the
    // real one. A canceled transaction, or one without a status, returns before account and amount
    // are filled in.
    if (status == ZVTransactionStatus::plannedStatus())
        figure.side = SplitFigure::Side::Planned;
    else if (status && status != ZVTransactionStatus::canceledStatus())
        figure.side = SplitFigure::Side::Real;
    else
        return figure;
    figure.account = transaction->account();
    // The raw amount is kept only if the transaction uses the sum of its splits and the raw amount
    // is present. Otherwise split->amount() is asked at each sum, and the figure alone cannot show
    // that the amount changed.
    figure.readsSplit = !transaction->useSumOfSplits() || ZVAmountArithmetic::isMissing(split->rawAmount());
    if (!figure.readsSplit)
        figure.amount = split->rawAmount();
    return figure;
}

namespace {

// Counts the full summations, not the extensions made by addSplit. Relaxed order is enough, as no
// other data is published through the counter.
std::atomic<quint64> sweepCount{0};

} // namespace

quint64 ZVBudgetItemPeriod::balanceSweepCount()
{
    return sweepCount.load(std::memory_order_relaxed);
}

// Works one new split into the cached balances. True means the cache now includes it; false means
// it could not be extended, and the caller has to drop it. Currency and side are handled as in
// computeBalances, and the two must stay alike or a balance would depend on how it was reached.
bool ZVBudgetItemPeriod::extendBalances(const SplitFigure& figure, const ZVTransactionSplit* split)
{
    if (!balances_)
        return false;
    // The split's side is not known yet, so the balances go and the next sum takes its figure
    // afresh.
    if (figure.side == SplitFigure::Side::Unplaced)
        return false;
    if (figure.side == SplitFigure::Side::None)
        return true;
    const ZVCurrency* target = currency();
    // The cached sums are in the currency they were made in; adding an amount in another one would
    // mix the two.
    if (target != balances_->currency)
        return false;
    const ZVBudgetAmountSum::Unit unit(target);
    const ZVCurrency* source = figure.account ? figure.account->currency() : nullptr;
    ZVBudgetAmountSum& sum = figure.side == SplitFigure::Side::Planned ? balances_->plannedSum : balances_->realSum;
    if (figure.readsSplit)
        sum.add(ZVBudgetsSupport::Converter(target)(split->amount(), source), unit);
    else if (source == target || !source)
        sum.add(figure.amount, unit);
    else
        sum.add(ZVBudgetsSupport::Converter(target)(figure.amount, source), unit);
    // Starts from a copy so that realSum stays free of planned amounts and can be extended again
    // by the next split.
    ZVBudgetAmountSum total = balances_->realSum;
    total.add(balances_->plannedSum, unit);
    balances_->real = balances_->realSum.value();
    balances_->planned = balances_->plannedSum.value();
    balances_->total = total.value();
    return true;
}

// Sums all figures once and fills the cache, although const: it also replaces figures that were
// still Unplaced. An account without a currency, or no account, leaves the amount unconverted.
void ZVBudgetItemPeriod::computeBalances() const
{
    sweepCount.fetch_add(1, std::memory_order_relaxed);
    const ZVCurrency* target = currency();
    const ZVBudgetAmountSum::Unit unit(target);
    ZVBudgetsSupport::Converter convert(target);
    ZVBudgetAmountSum real;
    ZVBudgetAmountSum plannedSum;
    // Periods are mostly read in order: the next one's balances and figures
    // are on their way while this one sums.
    if (const ZVBudgetItemPeriod* next = nextPeriod()) {
        __builtin_prefetch(next->figures_.data());
        // Walks the next period's memory from item_ to receivedAllocations_ in steps of 64 bytes,
        // so the range follows the order in which the members are declared. A prefetch is only a
        // hint: reordering the members can change the speed but not the sums.
        const char* hot = reinterpret_cast<const char*>(&next->item_);
        const char* hotEnd = reinterpret_cast<const char*>(&next->receivedAllocations_ + 1);
        for (; hot < hotEnd; hot += 64)
            __builtin_prefetch(hot);
    }
    const size_t count = figures_.size();
    for (size_t i = 0; i < count; ++i) {
        // Placed in a transaction since: read now, then kept by the transaction's hooks.
        if (figures_[i].side == SplitFigure::Side::Unplaced)
            figures_[i] = figureOf(splits_[qsizetype(i)]);
        const SplitFigure& figure = figures_[i];
        // Still Unplaced after the second look means there is no transaction yet; the split counts
        // for nothing and is asked again at the next sum.
        if (figure.side == SplitFigure::Side::None || figure.side == SplitFigure::Side::Unplaced)
            continue;
        const ZVCurrency* source = figure.account ? figure.account->currency() : nullptr;
        ZVBudgetAmountSum& sum = figure.side == SplitFigure::Side::Planned ? plannedSum : real;
        if (figure.readsSplit)
            sum.add(convert(splits_[qsizetype(i)]->amount(), source), unit);
        else if (source == target || !source) // what the conversion leaves as it is, without the call
            sum.add(figure.amount, unit);
        else
            sum.add(convert(figure.amount, source), unit);
    }
    ZVBudgetAmountSum total = real;
    total.add(plannedSum, unit);
    // The unfinished sums and the currency are kept beside the three values, because
    // extendBalances continues from the sums and checks the currency.
    balances_ = Balances{real.value(), plannedSum.value(), total.value(), real, plannedSum, target};
}

// Null for the last period, without an item, or when the list does not hold this period at its
// index.
const ZVBudgetItemPeriod* ZVBudgetItemPeriod::nextPeriod() const
{
    if (!item_)
        return nullptr;
    const QList<ZVBudgetItemPeriod*>& periods = item_->periods();
    if (index_ < 0 || index_ + 1 >= periods.size() || periods[index_] != this)
        return nullptr;
    return periods[index_ + 1];
}

void ZVBudgetItemPeriod::invalidateBalances()
{
    // With nothing cached, nobody has read the balances since they were last dropped, and that
    // drop was already announced. A run of changes between two reads therefore costs one
    // announcement.
    if (!balances_)
        return;
    balances_.reset();
    balancesDidChange();
}

// Tells everything built on the balances. It is also called when addSplit has extended them, in
// which case the cache stays filled.
void ZVBudgetItemPeriod::balancesDidChange()
{
    didChangeValueForKey(u"balance");
    didChangeValueForKey(u"plannedBalance");
    carriedFiguresDidChange();
    // When balances propagate, a period's figures reach the later ones, so a change in any period
    // concerns the budget and the displayed balances. Otherwise the budget is told only for the
    // cached current period, and the item only for a displayed one.
    const bool propagate = ZVBudgetsSupport::propagatesBalances();
    if (item_) {
        if (propagate || item_->currentPeriodIfCached() == this) {
            if (ZVBudget* budget = item_->budget())
                budget->invalidateBalances();
        }
        if (propagate || item_->displayedPeriods().contains(this))
            item_->invalidateDisplayedBalances();
    }
    ZVBudgetChanges::itemFiguresDidChange(item_);
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeRemainingTransactions();
}

// An allocation's amount is in the sender's currency, hence the conversion here and none for the
// sent ones, where this period is the sender.
QBDecimal ZVBudgetItemPeriod::receivedAmount(const ZVBudgetItemPeriodAllocation* allocation) const
{
    const ZVBudgetItemPeriod* sender = allocation->sender();
    return ZVBudgetsSupport::converted(allocation->amount(), sender ? sender->currency() : nullptr, currency());
}

QBDecimal ZVBudgetItemPeriod::ownRemainingBalance() const
{
    return ownRemainingSum(ZVBudgetAmountSum::Unit(currency())).value();
}

// Real balance plus received minus sent allocations; planned splits and the budgeted amount have
// no part in it. With a balance of -80, 30 received and 10 sent, the result is -60.
ZVBudgetAmountSum ZVBudgetItemPeriod::ownRemainingSum(const ZVBudgetAmountSum::Unit& unit) const
{
    ZVBudgetAmountSum r(balance(), unit);
    for (const ZVBudgetItemPeriodAllocation* allocation : std::as_const(receivedAllocations_))
        r.add(receivedAmount(allocation), unit);
    for (const ZVBudgetItemPeriodAllocation* allocation : std::as_const(sentAllocations_))
        r.subtract(allocation->amount(), unit);
    return r;
}

// Adds what the earlier periods of the item left over, if balances propagate. With -60 of its own
// and 25 carried from the periods before, the period shows -35.
QBDecimal ZVBudgetItemPeriod::remainingBalance() const
{
    const ZVBudgetAmountSum::Unit unit(currency());
    ZVBudgetAmountSum r = ownRemainingSum(unit);
    if (!item_ || !ZVBudgetsSupport::propagatesBalances())
        return r.value();
    const QList<ZVBudgetItemPeriod*>& periods = item_->periods();
    // The index is used when the list confirms it, which spares a search per period. The first
    // period, or one absent from the list (k = -1), carries nothing.
    const bool placed = index_ >= 0 && index_ < periods.size() && periods[index_] == this;
    const qsizetype k = placed ? index_ : periods.indexOf(const_cast<ZVBudgetItemPeriod*>(this));
    if (k > 0)
        r.add(item_->carriedSumsBefore(k).remaining, unit);
    return r.value();
}

// The cached balances stay, since they do not contain allocations; only the figures built on the
// remaining balance are refreshed.
void ZVBudgetItemPeriod::allocationsDidChange()
{
    carriedFiguresDidChange();
    if (item_)
        item_->invalidateDisplayedBalances();
}

// Sums carried into this period or earlier ones do not include it, so the item is given the index
// to start from.
void ZVBudgetItemPeriod::carriedFiguresDidChange()
{
    if (item_)
        item_->invalidateCarriedSumsFrom(index_);
}

// Allocations ---------------------------------------------------------------

void ZVBudgetItemPeriod::addSentAllocation(ZVBudgetItemPeriodAllocation* allocation)
{
    if (!allocation || sentAllocations_.contains(allocation))
        return;
    // Adding and removing register each other as undo, so redo works the same way. The check above
    // returns first, so a repeated call leaves no empty step.
    registerUndo([this, allocation] { removeSentAllocation(allocation); });
    sentAllocations_.insert(allocation);
    didChangeValueForKey(u"sentAllocations");
    allocationsDidChange();
}

void ZVBudgetItemPeriod::removeSentAllocation(ZVBudgetItemPeriodAllocation* allocation)
{
    if (!sentAllocations_.contains(allocation))
        return;
    registerUndo([this, allocation] { addSentAllocation(allocation); });
    sentAllocations_.remove(allocation);
    didChangeValueForKey(u"sentAllocations");
    allocationsDidChange();
}

void ZVBudgetItemPeriod::addReceivedAllocation(ZVBudgetItemPeriodAllocation* allocation)
{
    if (!allocation || receivedAllocations_.contains(allocation))
        return;
    registerUndo([this, allocation] { removeReceivedAllocation(allocation); });
    receivedAllocations_.insert(allocation);
    didChangeValueForKey(u"receivedAllocations");
    allocationsDidChange();
}

void ZVBudgetItemPeriod::removeReceivedAllocation(ZVBudgetItemPeriodAllocation* allocation)
{
    if (!receivedAllocations_.contains(allocation))
        return;
    registerUndo([this, allocation] { addReceivedAllocation(allocation); });
    receivedAllocations_.remove(allocation);
    didChangeValueForKey(u"receivedAllocations");
    allocationsDidChange();
}

// Remaining transactions ----------------------------------------------------

void ZVBudgetItemPeriod::addRemainingTransaction(ZVTransaction* transaction)
{
    if (!transaction || remainingTransactions_.contains(transaction))
        return;
    // Entered in the set before the transaction is told, so a call back into this method would end
    // at the check above.
    remainingTransactions_.insert(transaction);
    didChangeValueForKey(u"remainingTransactions");
    transaction->setBudgetItemPeriod(this);
}

void ZVBudgetItemPeriod::removeRemainingTransaction(ZVTransaction* transaction)
{
    if (remainingTransactions_.remove(transaction))
        didChangeValueForKey(u"remainingTransactions");
    // Cleared only if the transaction still points here; one that already belongs to another
    // period keeps that link.
    if (transaction && transaction->budgetItemPeriod() == this)
        transaction->setBudgetItemPeriod(nullptr);
}

// Returns the planned transaction that stands for this period's remainder in the account, making
// it if there is none. Without an account or a manager nothing is made, and the result may be
// null.
ZVTransaction* ZVBudgetItemPeriod::remainingTransaction(ZVAccount* account)
{
    QBDatabaseManager* manager = databaseManager();
    // Stays in force until the method returns, so neither the making nor the category change below
    // can be undone by the user.
    QBUndoRegistrationOff undoOff(manager);
    ZVTransaction* found = nullptr;
    for (ZVTransaction* transaction : std::as_const(remainingTransactions_)) {
        if (transaction->account() == account) {
            found = transaction;
            break;
        }
    }
    if (!found && account && manager) {
        found = QBDatabaseObject::create<ZVTransaction>(manager);
        if (!found)
            return nullptr;
        // Marked first, so that its making asks for no budgets computation.
        addRemainingTransaction(found);
        found->setDate(endDate_);
        found->setStatus(ZVTransactionStatus::plannedStatus());
        found->addSplit();
        account->addTransactions({found});
    }
    // Done for a found transaction as well as a new one, so the first split follows a category the
    // item has been given since. An item without a category clears it.
    if (found && !found->splits().isEmpty())
        found->splits().first()->setCategory(item_ ? item_->category() : nullptr);
    return found;
}

// Texts ---------------------------------------------------------------------

QString ZVBudgetItemPeriod::title() const
{
    return fillFormat(QStringLiteral("%@ - %@"), {QBDateFormatter::formatDate(startDate_, QBDateFormatter::ShortStyle),
                                                  QBDateFormatter::formatDate(endDate_, QBDateFormatter::ShortStyle)});
}

QString ZVBudgetItemPeriod::fullTitle() const
{
    const ZVBudget* budget = item_ ? item_->budget() : nullptr;
    const ZVCategory* category = item_ ? item_->category() : nullptr;
    // An item without a category covers what no other item takes, which is why it gets a text of
    // its own here instead of an empty name.
    return fillFormat(QStringLiteral("%@ (%@, %@)"),
                      {budget ? budget->name() : QString(),
                       category ? category->fullName() : QBLocalizedString(QStringLiteral("OtherCategories")), title()});
}

QString ZVBudgetItemPeriod::synchronizationDescription() const
{
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("BudgetItemPeriod")),
                      {title(), item_ ? item_->synchronizationDescription() : QString()});
}

QBSynchronizationChangeList ZVBudgetItemPeriod::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    const auto* period = dynamic_cast<const ZVBudgetItemPeriod*>(other);
    if (!period)
        return changes;
    // The chosen value is applied through setAmount on whichever object is to take it, so the sign
    // rule and the refreshing of sums hold there too. The key path leads to the currency of the
    // amounts.
    addChange(changes, QBSynchronizationChange::compareAmount(
                           amount_, this, period->amount_, other, QStringLiteral("BudgetItemPeriod.amount"),
                           [](QBDatabaseObject* target, const QBDecimal& value) {
                               if (auto* changed = dynamic_cast<ZVBudgetItemPeriod*>(target))
                                   changed->setAmount(value);
                           },
                           QStringLiteral("item.budget.currency")));
    return changes;
}

// Stored form ---------------------------------------------------------------

void ZVBudgetItemPeriod::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    loadAllocations();
    loadRemainingTransactions();
}

// Reads the allocations this period sends, not those it receives. They go straight into the set,
// since loading is no change to announce or undo.
void ZVBudgetItemPeriod::loadAllocations()
{
    QBDatabaseManager* manager = databaseManager();
    const QBStoredClass* stored = QBStoredClass::of(ZVBudgetItemPeriodAllocation::staticClass());
    if (!manager || !stored || stored->table().isEmpty())
        return;
    forEachRow(manager, QStringLiteral("SELECT * FROM ZVBudgetItemPeriodAllocation WHERE \"sender\" = :sender"),
               QStringLiteral("sender"), ID(), [&](QBDatabaseResultSet& row) {
                   // The manager already has an object for this row; making a second one would
                   // give two objects with the same ID.
                   if (manager->objectWithID(row.stringForColumn(QStringLiteral("ID"))))
                       return;
                   if (auto* allocation = QBDatabaseObject::createFromRow<ZVBudgetItemPeriodAllocation>(manager, row))
                       sentAllocations_.insert(allocation);
               });
}

void ZVBudgetItemPeriod::loadRemainingTransactions()
{
    QBDatabaseManager* manager = databaseManager();
    if (!manager)
        return;
    // The IDs are gathered first, so the transactions are requested only after the query has run
    // through.
    QStringList IDs;
    forEachRow(manager, QStringLiteral("SELECT ID FROM ZVTransaction WHERE \"budgetItemPeriod\" = :budgetItemPeriod"),
               QStringLiteral("budgetItemPeriod"), ID(),
               [&](QBDatabaseResultSet& row) { IDs.append(row.stringForColumn(QStringLiteral("ID"))); });
    // The answer may come after this period is gone; the weak pointer then gives null and the
    // transaction is ignored.
    QBWeakPointer<ZVBudgetItemPeriod> self(this);
    for (const QString& transactionID : std::as_const(IDs)) {
        manager->requestObjectWithID(transactionID, [self](QBDatabaseObject* found) {
            auto* transaction = dynamic_cast<ZVTransaction*>(found);
            if (ZVBudgetItemPeriod* period = self.get(); period && transaction)
                period->remainingTransactions_.insert(transaction);
        });
    }
}

// Brings the source's sent allocations and remaining transactions into this object's own manager;
// the sets must not point to objects of the source's manager. During an import both are left out.
void ZVBudgetItemPeriod::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* period = dynamic_cast<const ZVBudgetItemPeriod*>(&source);
    if (!period || isBeingImported())
        return;
    QBDatabaseManager* manager = databaseManager();
    for (ZVBudgetItemPeriodAllocation* allocation : period->sentAllocations_) {
        // An allocation already present in this manager is reused, and only a missing one is
        // copied.
        auto* copy = manager->objectWithID<ZVBudgetItemPeriodAllocation>(allocation->ID());
        if (!copy)
            copy = dynamic_cast<ZVBudgetItemPeriodAllocation*>(allocation->copyInDatabaseManager(manager));
        if (copy)
            sentAllocations_.insert(copy);
    }
    QBWeakPointer<ZVBudgetItemPeriod> self(this);
    for (const ZVTransaction* transaction : period->remainingTransactions_) {
        manager->requestObjectWithID(transaction->ID(), [self](QBDatabaseObject* found) {
            auto* copy = dynamic_cast<ZVTransaction*>(found);
            if (ZVBudgetItemPeriod* target = self.get(); target && copy)
                target->remainingTransactions_.insert(copy);
        });
    }
}

// The period leaves its item, its splits are released but live on, and its allocations in both
// directions and its remaining transactions are deleted with it.
void ZVBudgetItemPeriod::deleteOwnedObjects(bool recordTombstone)
{
    if (item_)
        item_->removePeriods({this});
    if (QBDatabaseManager* manager = databaseManager()) {
        // Losing the period is not an edit of the transactions' splits, so their modification
        // dates are to stay as they were.
        manager->performBlockWithoutModifyingLastModificationDates([this] {
            for (ZVTransactionSplit* split : QList<ZVTransactionSplit*>(splits_))
                split->setBudgetItemPeriod(nullptr);
        });
    }
    // Loops over a copy, as do the other loops here, because deleting an allocation may take it
    // out of the set being walked.
    for (ZVBudgetItemPeriodAllocation* allocation : QSet<ZVBudgetItemPeriodAllocation*>(sentAllocations_))
        allocation->deleteObject(recordTombstone);
    for (ZVBudgetItemPeriodAllocation* allocation : QSet<ZVBudgetItemPeriodAllocation*>(receivedAllocations_))
        allocation->deleteObject(recordTombstone);
    for (ZVTransaction* transaction : QSet<ZVTransaction*>(remainingTransactions_))
        deleteChild(transaction, QStringLiteral("budgetItemPeriod"));
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}
