/*
 * Adds up the budgeted and actual figures of a row's periods, expense and income apart, and keeps
 * the result until something that enters it changes. The getters go through sums(), which counts
 * the row's own periods and, with carry-over, has countCarried add the other periods of each item
 * up to the row's last. Changes come back through observers: an item's announcement or a new value
 * of the carry-over default leads to invalidateBalances, which drops the cache and tells the row's
 * own observers. The next getter call then computes the sums anew; they are not adjusted in place.
 */
#include "budgets/ZVBudgetItemPeriodsGroup.h"

#include <algorithm>

#include <QHash>
#include <QSet>

#include <utility>
#include <vector>

#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetsSupport.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVLibrary.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAmountArithmetic.h"

QB_DEFINE_RUNTIME_CLASS(ZVBudgetItemPeriodsGroup, QBRuntimeObject, [](QBClassBuilder<ZVBudgetItemPeriodsGroup>& c) {
    // Announced without a property: cached sums, read through their getters.
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVBudgetItemPeriodsGroup"), {QStringLiteral("budgetedExpense"), QStringLiteral("expense"), QStringLiteral("budgetedIncome"), QStringLiteral("income")});
    c.property(QStringLiteral("title"), &ZVBudgetItemPeriodsGroup::title);
    c.property(QStringLiteral("ID"), &ZVBudgetItemPeriodsGroup::ID);
})

namespace {

ZVCurrency* currencyOf(const ZVBudgetItemPeriod* period)
{
    return period->currency();
}

// The item's periods that enter the row: its own, and with carry-over those
// before and between them.
QList<ZVBudgetItemPeriod*> carriedPeriods(const ZVBudgetItem* item, const QList<ZVBudgetItemPeriod*>& own)
{
    // The own periods the walk has yet to meet. Once the last is found the walk stops, so later
    // periods stay out: with own periods at indexes 2 and 4 the result is 0, 1 and 3. An own
    // period missing from the item's list stays in here, and the walk then runs through the whole
    // list.
    QList<ZVBudgetItemPeriod*> waiting;
    for (ZVBudgetItemPeriod* period : own) {
        if (period->item() == item)
            waiting.append(period);
    }
    QList<ZVBudgetItemPeriod*> carried;
    for (ZVBudgetItemPeriod* period : item->periods()) {
        if (waiting.isEmpty())
            break;
        // Nothing removed means the period is not one of the row's own, which sums() has already
        // counted. removeAll clears a period listed twice in one go.
        if (waiting.removeAll(period) == 0)
            carried.append(period);
    }
    return carried;
}

// The periods of each item, items in the order they first come: one pass,
// where asking each item for its periods would walk the row once per item.
std::vector<std::pair<const ZVBudgetItem*, QList<ZVBudgetItemPeriod*>>> periodsByItem(const QList<ZVBudgetItemPeriod*>& periods)
{
    std::vector<std::pair<const ZVBudgetItem*, QList<ZVBudgetItemPeriod*>>> byItem;
    // Holds positions, not pointers, since emplace_back may move the vector's elements.
    QHash<const ZVBudgetItem*, size_t> slotOf;
    for (ZVBudgetItemPeriod* period : periods) {
        const ZVBudgetItem* item = period->item();
        // Without an item there is nothing to carry; the period's own figures still count in
        // sums(), on the expense side.
        if (!item)
            continue;
        auto at = slotOf.find(item);
        if (at == slotOf.end()) {
            at = slotOf.insert(item, byItem.size());
            byItem.emplace_back(item, QList<ZVBudgetItemPeriod*>());
        }
        byItem[*at].second.append(period);
    }
    return byItem;
}

QList<ZVBudgetItem*> itemsOf(const QList<ZVBudgetItemPeriod*>& periods)
{
    QList<ZVBudgetItem*> items;
    for (const ZVBudgetItemPeriod* period : periods) {
        if (period->item() && !items.contains(period->item()))
            items.append(period->item());
    }
    return items;
}

} // namespace

ZVBudgetItemPeriodsGroup::ZVBudgetItemPeriodsGroup(const QString& title, ZVCurrency* currency,
                                                   const QList<ZVBudgetItemPeriod*>& periods)
    : title_(title)
    , currency_(currency)
    , periods_(periods)
{
    // Null entries go first, as the later loops dereference each period unchecked.
    periods_.removeAll(nullptr);
    observePeriods();
    // Carry-over decides which periods enter the sums, so cached ones are dropped when the default
    // changes.
    if (QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults()) {
        defaultsObserver_ = defaults->addObserver(ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey,
                                                  [this](const QVariant&) { invalidateBalances(); });
    }
}

ZVBudgetItemPeriodsGroup::~ZVBudgetItemPeriodsGroup()
{
    // The callback holds a bare `this` and must be taken off before the group is gone. Zero stands
    // for no registration.
    if (QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults(); defaults && defaultsObserver_)
        defaults->removeObserver(defaultsObserver_);
}

void ZVBudgetItemPeriodsGroup::observePeriods()
{
    // One observation per item rather than two per period: an item announces
    // every change of its periods' amounts and balances (and of the periods
    // themselves) as "carriedFigures", from the index of the changed period.
    for (ZVBudgetItem* item : itemsOf(periods_)) {
        observations_.push_back(item->observe(QStringLiteral("carriedFigures"), [this, item](QBRuntimeObject*, const QString&,
                                                                                          const QBKeyValueChange&) {
            if (reaches(item, item->carriedFiguresChangedFrom()))
                invalidateBalances();
        }));
    }
}

bool ZVBudgetItemPeriodsGroup::reaches(const ZVBudgetItem* item, qsizetype from) const
{
    // A negative index names no particular period, so the row counts as concerned.
    if (from < 0)
        return true;
    const qsizetype last = lastIndexOf(item);
    // A change from index 5 on leaves alone a row whose last period of the item is at 3, even with
    // carry-over.
    if (from > last)
        return false;
    // With carry-over every earlier period counts; one not among the item's periods any more, too.
    if (ZVBudgetsSupport::propagatesBalances() || last >= item->periods().size())
        return true;
    // Without carry-over just the row's own periods count: a change at index 2 does not concern a
    // row showing 1 and 3.
    return std::any_of(periods_.cbegin(), periods_.cend(), [item, from](const ZVBudgetItemPeriod* period) {
        return period->item() == item && period->index() == from;
    });
}

qsizetype ZVBudgetItemPeriodsGroup::lastIndexOf(const ZVBudgetItem* item) const
{
    // Stays -1 when no period of the row belongs to the item any more; reaches then answers false
    // for indexes from 0 up.
    qsizetype last = -1;
    for (const ZVBudgetItemPeriod* period : periods_) {
        if (period->item() != item)
            continue;
        const qsizetype at = period->index();
        // The index counts if the item's list really has this period at that place. The period
        // count returned otherwise lies one past the last valid index, which reaches recognises
        // with its >= test.
        if (at < 0 || at >= item->periods().size() || item->periods()[at] != period)
            return item->periods().size(); // not among the periods: the walk runs to the end
        last = std::max(last, at);
    }
    return last;
}

QString ZVBudgetItemPeriodsGroup::ID() const
{
    // Follows the row's order: the same periods in another order give another ID.
    QStringList IDs;
    for (const ZVBudgetItemPeriod* period : periods_)
        IDs.append(period->ID());
    return IDs.join(u'-');
}

const ZVBudgetItemPeriodsGroup::Sums& ZVBudgetItemPeriodsGroup::sums()
{
    // The reference points into sums_ and ends with the next invalidateBalances; the getters copy
    // out of it at once.
    if (sums_)
        return *sums_;
    Sums sums{QBDecimal::zero(), QBDecimal::zero(), QBDecimal::zero(), QBDecimal::zero(), false};
    const ZVCurrency* target = currency_;
    // Values are converted before they are added, so that periods in different currencies can
    // share a sum. Without a display currency they are added as they are.
    const auto add = [target](QBDecimal& sum, const QBDecimal& value, const ZVCurrency* source) {
        const QBDecimal converted = target ? ZVBudgetsSupport::converted(value, source, target) : value;
        sum = ZVAmountArithmetic::add(sum, converted, target);
    };
    const auto count = [&](ZVBudgetItemPeriod* period) {
        const bool income = period->item() && period->item()->isIncome();
        add(income ? sums.budgetedIncome : sums.budgetedExpense, period->amount(), currencyOf(period));
        add(income ? sums.income : sums.expense, period->totalBalance(), currencyOf(period));
    };
    const QDateTime now = QBClock::now();
    // A row's periods mostly end on the same day (one month of every item):
    // the end of that day is worked out once.
    QDateTime lastEnd;
    bool lastEndPassed = false;
    for (ZVBudgetItemPeriod* period : std::as_const(periods_)) {
        count(period);
        // One running period settles the flag; the figures were counted above, so just the date
        // check is skipped.
        if (sums.inProgress)
            continue;
        // The validity test makes the first period compute its end even when that date is invalid
        // and so equals the initial lastEnd.
        if (period->endDate() != lastEnd || !lastEnd.isValid()) {
            lastEnd = period->endDate();
            // A period ending on 31 March is in progress throughout that day and has passed from 1
            // April.
            lastEndPassed = QB::endOfDay(lastEnd) < now;
        }
        if (!lastEndPassed)
            sums.inProgress = true;
    }
    if (ZVBudgetsSupport::propagatesBalances()) {
        for (const auto& [item, own] : periodsByItem(periods_))
            countCarried(item, own, sums, count);
    }
    sums_ = sums;
    return *sums_;
}

void ZVBudgetItemPeriodsGroup::countCarried(const ZVBudgetItem* item, const QList<ZVBudgetItemPeriod*>& own, Sums& sums,
                                            const std::function<void(ZVBudgetItemPeriod*)>& count) const
{
    const ZVBudget* budget = item->budget();
    const ZVCurrency* source = budget ? budget->currency() : nullptr;
    // Converted figures are rounded one by one: only in the item's own
    // currency may a running sum stand for the walk.
    if (currency_ && currency_ != source) {
        // With two decimals, two figures converting to 0.333 each add up to 0.66 when rounded
        // singly, but their sum 0.666 would round to 0.67.
        for (ZVBudgetItemPeriod* period : carriedPeriods(item, own))
            count(period);
        return;
    }
    // A set, so that a period given twice is subtracted once, as the running sum holds it once.
    QSet<const ZVBudgetItemPeriod*> shown;
    qsizetype last = -1;
    for (const ZVBudgetItemPeriod* period : own) {
        const qsizetype at = period->index();
        if (at < 0 || at >= item->periods().size() || item->periods()[at] != period) {
            // Such a period is not part of the running sum either, so it stays out of `shown` and
            // is not subtracted.
            last = item->periods().size() - 1; // not among the periods: the walk runs to the end
            continue;
        }
        shown.insert(period);
        last = std::max(last, at);
    }
    // The end is exclusive, hence last + 1. With own periods at 2 and 4 the sum covers indexes 0
    // to 4; taking off 2 and 4 leaves 0, 1 and 3, the same periods carriedPeriods would give.
    const ZVBudgetItem::CarriedSums upTo = item->carriedSumsBefore(last + 1);
    QBDecimal budgeted = upTo.amount.value();
    QBDecimal actual = upTo.totalBalance.value();
    for (const ZVBudgetItemPeriod* period : std::as_const(shown)) {
        budgeted = ZVAmountArithmetic::subtract(budgeted, period->amount(), source);
        actual = ZVAmountArithmetic::subtract(actual, period->totalBalance(), source);
    }
    const bool income = item->isIncome();
    QBDecimal& budgetedSum = income ? sums.budgetedIncome : sums.budgetedExpense;
    QBDecimal& actualSum = income ? sums.income : sums.expense;
    budgetedSum = ZVAmountArithmetic::add(budgetedSum, budgeted, currency_);
    actualSum = ZVAmountArithmetic::add(actualSum, actual, currency_);
}

QBDecimal ZVBudgetItemPeriodsGroup::budgetedExpense()
{
    return sums().budgetedExpense;
}

QBDecimal ZVBudgetItemPeriodsGroup::expense()
{
    return sums().expense;
}

QBDecimal ZVBudgetItemPeriodsGroup::budgetedIncome()
{
    return sums().budgetedIncome;
}

QBDecimal ZVBudgetItemPeriodsGroup::income()
{
    return sums().income;
}

bool ZVBudgetItemPeriodsGroup::isInProgress()
{
    return sums().inProgress;
}

void ZVBudgetItemPeriodsGroup::invalidateBalances()
{
    // No cache means no getter has computed sums since the last drop, so a burst of changes is
    // announced once.
    if (!sums_)
        return;
    // Dropped before the announcements, so that an observer calling a getter in response gets new
    // figures.
    sums_.reset();
    for (const char16_t* key : {u"budgetedExpense", u"expense", u"budgetedIncome", u"income"})
        didChangeValueForKey(QStringView(key));
}
