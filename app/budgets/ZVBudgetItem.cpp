/*
 * Keeps one line of a budget: an amount per duration for a category, and the unbroken run of
 * periods that spreads it over time. Period n starts n durations after the start date, so a date
 * leads to a list position by arithmetic. Periods are made on demand up to the date asked for and
 * dropped when the start, duration or end no longer fits them. Changes to the periods are noted
 * for the next budget computation and drop the cached sums, which are rebuilt when read.
 */
#include "budgets/ZVBudgetItem.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <limits>

#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVLedgerDependents.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodAllocation.h"
#include "budgets/ZVBudgetsSupport.h"
#include "foundation/QBArrayExtensions.h"
#include "foundation/QBCalendar.h"
#include "foundation/QBClock.h"
#include "foundation/QBCurrencyFormatter.h"
#include "foundation/QBDateExtensions.h"
#include "budgets/ZVBudgetChanges.h"
#include "library/ZVLibrary.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyDeclarations.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "platform/QBWeakPointer.h"
#include "store/QBDatabaseQuery.h"
#include "store/QBDatabaseResultSet.h"
#include "store/QBStoredClass.h"
#include "store/QBStoredClassBuilder.h"
#include "store/QBUndoRegistrationOff.h"
#include "transactions/ZVAmountArithmetic.h"

QB_DEFINE_STORED_CLASS(ZVBudgetItem, QBDatabaseObject, [](QBStoredClassBuilder<ZVBudgetItem>& c) {
    // Announced without a property: cached figures, read through their getters.
    QBKeyDeclarations::declareAnnouncedKeys(QStringLiteral("ZVBudgetItem"), {QStringLiteral("carriedFigures"), QStringLiteral("displayedBudgetedBalance"), QStringLiteral("displayedBalance"), QStringLiteral("displayedPlannedBalance"), QStringLiteral("displayedRemainingBalance")});
    c.table(QStringLiteral("ZVBudgetItem"));
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(81);
    // Kept by the budget's list operations; archived as a conditional object.
    c.field({QStringLiteral("budget"), QBColumnEncoding::Reference}, &ZVBudgetItem::budget, &ZVBudgetItem::setBudget)
        .byClass(QBStoredAspect::Copy);
    c.field({QStringLiteral("index"), QBColumnEncoding::Int64}, &ZVBudgetItem::index, &ZVBudgetItem::setIndex)
        .archivedAs(QStringLiteral("index"))
        .byClass(QBStoredAspect::Copy);
    c.field({QStringLiteral("category"), QBColumnEncoding::Reference}, &ZVBudgetItem::category,
            &ZVBudgetItem::setCategory)
        .synchronizedAs(QStringLiteral("BudgetItem.category"))
        .archivedAs(QStringLiteral("category"));
    // Compared by the class: a synchronized amount reaches future periods only.
    c.field({QStringLiteral("amount"), QBColumnEncoding::Decimal}, &ZVBudgetItem::amount,
            static_cast<void (ZVBudgetItem::*)(const QBDecimal&)>(&ZVBudgetItem::setAmount))
        .archivedAs(QStringLiteral("amount"));
    c.field({QStringLiteral("income"), QBColumnEncoding::Bool}, &ZVBudgetItem::isIncome, &ZVBudgetItem::setIncome)
        .synchronizedAs(QStringLiteral("BudgetItem.income"))
        .archivedAs(QStringLiteral("income"));
    c.field({QStringLiteral("startDate"), QBColumnEncoding::Date}, &ZVBudgetItem::startDate,
            &ZVBudgetItem::setStartDate)
        .synchronizedAs(QStringLiteral("BudgetItem.startDate"))
        .archivedAs(QStringLiteral("startDate"));
    c.field({QStringLiteral("endDate"), QBColumnEncoding::Date}, &ZVBudgetItem::endDate, &ZVBudgetItem::setEndDate)
        .synchronizedAs(QStringLiteral("BudgetItem.endDate"))
        .archivedAs(QStringLiteral("endDate"));
    c.field({QStringLiteral("duration"), QBColumnEncoding::Duration}, &ZVBudgetItem::duration,
            &ZVBudgetItem::setDuration)
        .synchronizedAs(QStringLiteral("BudgetItem.duration"))
        .archivedAs(QStringLiteral("duration"));
    c.property(QStringLiteral("title"), &ZVBudgetItem::title)
        .dependsOn({QStringLiteral("category.fullName"), QStringLiteral("amount"), QStringLiteral("budget.currency"),
                    QStringLiteral("duration")});
    c.list(QStringLiteral("periods"), [](const ZVBudgetItem& item) { return item.periods(); });
    c.creatable();
})

using namespace ZVModelSupport;

namespace {

// Periods an item makes in one call at most: a date centuries away from the
// start of a daily item must not exhaust memory.
constexpr qint64 MaxPeriodsPerItem = 200000;

// Rounds towards minus infinity, where C++ division cuts towards zero, so that dates before the
// start get negative numbers: -1 by 3 gives -1 here, not 0. The divisor is above zero in both
// uses: 7, or a count that unit() has tested.
qint64 floorDivide(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

ZVBudgetItem::ZVBudgetItem() = default;
ZVBudgetItem::~ZVBudgetItem() = default;

void ZVBudgetItem::awakeFromCreation()
{
    QBDatabaseObject::awakeFromCreation();
    // The two setters after this one turn their empty arguments into defaults: the start of the
    // current month and a duration of one month.
    setAmount(QBDecimal::zero());
    setStartDate(QDateTime());
    setDuration(std::nullopt);
}

void ZVBudgetItem::setBudget(ZVBudget* budget)
{
    if (budget_ == budget)
        return;
    // Only the back pointer changes here. No undo is registered and no computation is requested;
    // the change is just noted.
    budget_ = budget;
    didChangeValueForKey(u"budget");
    ZVBudgetChanges::itemDidChange(this);
    addModification();
}

void ZVBudgetItem::setIndex(qint64 index)
{
    if (index_ == index)
        return;
    index_ = index;
    didChangeValueForKey(u"index");
    addModification();
}

void ZVBudgetItem::setCategory(ZVCategory* category)
{
    // Read before the store, because the old category's set has to lose this item afterwards.
    ZVCategory* old = category_;
    if (!setStoredValue<&ZVBudgetItem::setCategory>(category_, category))
        return;
    if (old)
        old->budgetItems().remove(this);
    if (category)
        category->budgetItems().insert(this);
    // Loading a row restores the link between item and category but is no edit, so nothing is
    // noted or requested.
    if (!isLoadingValues())
        requestBudgets();
}

void ZVBudgetItem::requestBudgets()
{
    // Noted before the run is requested, so that the item is already on the list whenever the run
    // takes place.
    ZVBudgetChanges::itemDidChange(this);
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager()))
        library->setNeedsComputeBudgets();
}

void ZVBudgetItem::invalidateBudgetBalances()
{
    if (budget_)
        budget_->invalidateBalances();
}

// NaN counts as zero, and loading stores the value without touching the periods. With
// futurePeriodsOnly the periods that started before now keep their amount: on 15 March, monthly
// periods change from April on and March stays as it was.
void ZVBudgetItem::setAmount(const QBDecimal& amount, bool futurePeriodsOnly)
{
    const QBDecimal value = amount.isNaN() ? QBDecimal::zero() : amount;
    if (value == amount_)
        return;
    if (isLoadingValues()) {
        amount_ = value;
        didChangeValueForKey(u"amount");
        return;
    }
    // The periods register their own undo: the item's puts back its amount
    // alone, or undoing a change of the future periods would reach the past ones.
    registerUndo([this, old = amount_] { restoreAmount(old); });
    amount_ = value;
    didChangeValueForKey(u"amount");
    // The sign decides the flag: 50 makes the item an income, -50 an expense, and zero says
    // nothing, so the flag stays. amount_ already has its new value here, so setIncome finds sign
    // and flag in agreement and does not call back.
    if (!value.isZero())
        setIncome(value > QBDecimal::zero());
    const QDateTime now = QBClock::now();
    // Runs over a copy of the list, so that a change to periods_ during the loop cannot invalidate
    // it.
    for (ZVBudgetItemPeriod* period : QList<ZVBudgetItemPeriod*>(periods_)) {
        if (!futurePeriodsOnly || !(period->startDate() < now))
            period->setAmount(value);
    }
    addModification();
}

void ZVBudgetItem::restoreAmount(const QBDecimal& amount)
{
    if (amount == amount_)
        return;
    // Registers itself with the value it replaces, so that the step can be taken back in turn.
    // Neither the periods nor the income flag are touched.
    registerUndo([this, old = amount_] { restoreAmount(old); });
    amount_ = amount;
    didChangeValueForKey(u"amount");
    addModification();
}

void ZVBudgetItem::setIncome(bool income)
{
    if (income_ == income)
        return;
    if (isLoadingValues()) {
        income_ = income;
        didChangeValueForKey(u"income");
        return;
    }
    registerUndo([this, old = income_] { setIncome(old); });
    income_ = income;
    didChangeValueForKey(u"income");
    // Keeps the sign in step with the flag. Turning an item of -50 into income calls
    // setAmount(50), which hands the new sign to the periods and calls setIncome(true) again; that
    // call returns at once because the flag is already set. A zero amount fits both flags.
    if ((income_ && amount_ < QBDecimal::zero()) || (!income_ && amount_ > QBDecimal::zero()))
        setAmount(-amount_);
    requestBudgets();
    addModification();
}

void ZVBudgetItem::setStartDate(const QDateTime& date)
{
    // An invalid date stands for the start of the current month, so a start date set here is a
    // valid one.
    const QDateTime value = date.isValid() ? date : QB::startOfMonth(QBClock::now());
    if (value == startDate_)
        return;
    if (isLoadingValues()) {
        startDate_ = value;
        didChangeValueForKey(u"startDate");
        return;
    }
    registerUndo([this, old = startDate_] { setStartDate(old); });
    startDate_ = value;
    didChangeValueForKey(u"startDate");
    // Every period's dates are counted from the start date, so none of them fits a moved start.
    // They are all dropped, and periodForDate makes new ones when a date is asked for.
    cleanPeriods(true);
    invalidateBudgetBalances();
    addModification();
}

void ZVBudgetItem::setDuration(const std::optional<QBDuration>& duration)
{
    const QBDuration value = duration.value_or(QBDuration::durationWithMonths(1));
    if (duration_ && *duration_ == value)
        return;
    // The first duration an item gets is stored like a loaded one: there is no earlier value to go
    // back to, hence no undo and no cleaning of periods.
    if (isLoadingValues() || !duration_) {
        duration_ = value;
        didChangeValueForKey(u"duration");
        return;
    }
    registerUndo([this, old = duration_] { setDuration(old); });
    duration_ = value;
    didChangeValueForKey(u"duration");
    // A new length moves the bounds of the periods, so the whole run is dropped, as for a new
    // start date.
    cleanPeriods(true);
    addModification();
}

void ZVBudgetItem::setEndDate(const QDateTime& date)
{
    // Two invalid dates both mean that the item has no end, so they count as equal whatever else
    // the values hold.
    if (date == endDate_ || (!date.isValid() && !endDate_.isValid()))
        return;
    if (isLoadingValues()) {
        endDate_ = date;
        didChangeValueForKey(u"endDate");
        return;
    }
    const QDateTime previous = endDate_;
    registerUndo([this, previous] { setEndDate(previous); });
    endDate_ = date;
    didChangeValueForKey(u"endDate");
    if (previous.isValid()) {
        // The period the old end cut short gets its natural last day back
        // (a day, as every period end is).
        if (const std::optional<Unit> u = unit()) {
            // The number lies outside the list when the old end was beyond the periods made so
            // far; then there is no shortened period to restore.
            const qint64 n = rawPeriodNumber(previous, *u);
            if (n >= 0 && n < periods_.size()) {
                // The undo step registered above calls setEndDate again, which adjusts the period
                // by itself, so the period registers nothing of its own.
                QBUndoRegistrationOff undoOff(databaseManager());
                periods_[n]->setEndDate(naturalPeriodEnd(n));
            }
        }
    }
    // Drops what reaches past the new end, including the period it cuts through. With months from
    // 1 January and an end on 15 March, the March period goes, and periodForDate later makes it
    // again, ending on the 15th. When the end was removed, nothing is dropped.
    cleanPeriods(false);
    invalidateBudgetBalances();
    addModification();
}

QString ZVBudgetItem::title() const
{
    const QString category = category_ ? category_->fullName() : QBLocalizedString(QStringLiteral("OtherCategories"));
    const ZVCurrency* currency = budget_ ? budget_->currency() : nullptr;
    return fillFormat(QStringLiteral("%@ : %@ / %@"),
                      {category, QBCurrencyFormatter::formatValue(amount_, currency), periodDuration().description()});
}

// Periods -----------------------------------------------------------------

std::optional<ZVBudgetItem::Unit> ZVBudgetItem::unit() const
{
    // The first field above zero, from years down to days, becomes the unit, so its count is at
    // least 1 and can be divided by. A duration without such a field has no unit, and then no date
    // has a period number.
    const QBDuration d = periodDuration();
    if (d.years() > 0)
        return Unit{QBDuration::Year, d.years()};
    if (d.months() > 0)
        return Unit{QBDuration::Month, d.months()};
    if (d.weeks() > 0)
        return Unit{QBDuration::Week, d.weeks()};
    if (d.days() > 0)
        return Unit{QBDuration::Day, d.days()};
    return std::nullopt;
}

// Computed from the start date for each n and not from a neighbouring period, so n may be negative
// or beyond the list: no period needs to exist for it.
QDateTime ZVBudgetItem::periodStart(qint64 n) const
{
    return periodDuration().addToDate(startDate_, n);
}

// The day before the next period starts, so that neighbouring periods neither overlap nor leave a
// day out: months counted from 1 March give 31 March for n = 0. The end names a whole day, which
// is why comparisons with a moment take its endOfDay.
QDateTime ZVBudgetItem::naturalPeriodEnd(qint64 n) const
{
    return QB::dateByAddingYears(periodStart(n + 1), 0, 0, -1);
}

// Looks at neither the end date nor the number of periods made, and is negative for dates before
// the start. Callers have to check the range before they use the result as a list position.
qint64 ZVBudgetItem::rawPeriodNumber(const QDateTime& date, const Unit& unit) const
{
    // An estimate from the calendar fields, then one correction against the
    // additions themselves, so that the number agrees with the period starts
    // (31 January + 1 month = 28 February is in period 1).
    const QBCalendar& calendar = QBCalendar::threadSafeCalendar();
    const QBCalendar::Components from = calendar.components(startDate_);
    const QBCalendar::Components to = calendar.components(date);
    qint64 units = 0;
    switch (unit.kind) {
    case QBDuration::Year:
        units = qint64(to.year) - from.year;
        break;
    case QBDuration::Month:
        // The day of the month is left out here. From 31 January to 15 March this gives 2 months,
        // but period 2 starts only at the end of March, so the correction below brings the number
        // down to 1.
        units = (qint64(to.year) - from.year) * 12 + (qint64(to.month) - from.month);
        break;
    default: {
        // Counts calendar days, so a day of 23 or 25 hours at a clock change does not disturb the
        // number. For weeks, 10 days after the start gives 1 and 3 days before it gives -1.
        const qint64 days = QDate(from.year, from.month, from.day).daysTo(QDate(to.year, to.month, to.day));
        units = unit.kind == QBDuration::Week ? floorDivide(days, 7) : days;
        break;
    }
    }
    // A count above one groups the units: with periods of 3 months, a date 7 months after the
    // start falls in period 2.
    qint64 n = floorDivide(units, unit.count);
    // One step down if the estimated period starts after the date, or one step up if the next one
    // has started already. A start that cannot be computed as a valid date is not compared.
    const QDateTime start = periodStart(n);
    if (start.isValid() && date < start)
        --n;
    else if (const QDateTime next = periodStart(n + 1); next.isValid() && !(date < next))
        ++n;
    return n;
}

std::optional<qint64> ZVBudgetItem::periodNumberForDate(const QDateTime& date) const
{
    if (!date.isValid() || !startDate_.isValid() || date < startDate_)
        return std::nullopt;
    // The end date includes its whole day: with an end on 15 March, a moment in the evening of the
    // 15th still has a number.
    if (endDate_.isValid() && QB::endOfDay(endDate_) < date)
        return std::nullopt;
    const std::optional<Unit> u = unit();
    if (!u)
        return std::nullopt;
    const qint64 n = rawPeriodNumber(date, *u);
    // Leaving out the largest number keeps room for the n + 1 used when periods are counted and
    // their ends computed.
    if (n < 0 || n == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return n;
}

// Finds the period that holds the date. Position and period number must stay the same, so a
// missing period is never made alone: with 3 periods in the list and number 5 asked for, periods
// 3, 4 and 5 are made. Null means that the date is outside the item's range, or that the period
// does not exist and could not or should not be made.
ZVBudgetItemPeriod* ZVBudgetItem::periodForDate(const QDateTime& date, bool createIfNeeded)
{
    const std::optional<qint64> number = periodNumberForDate(date);
    if (!number)
        return nullptr;
    const qint64 n = *number;
    const qint64 k = periods_.size();
    QBDatabaseManager* manager = databaseManager();
    if (createIfNeeded && n >= k && manager) {
        if (n - k >= MaxPeriodsPerItem) {
            qCWarning(lcZVModel) << "Refusing to make" << (n - k + 1) << "budget periods at once for" << ID();
            return nullptr;
        }
        // Periods follow from the item and can be made again at any time, so making them is no
        // undo step.
        QBUndoRegistrationOff undoOff(manager);
        QList<ZVBudgetItemPeriod*> made;
        made.reserve(n - k + 1);
        for (qint64 i = k; i <= n; ++i) {
            // The ID is built from the item's ID and the period number. loadPeriods accepts stored
            // periods only under this same form, so both places must change together. An object
            // still holding the ID is deleted below to free it.
            const QString periodID = ID() + QStringLiteral("#%1").arg(i);
            if (QBDatabaseObject* existing = manager->objectWithID(periodID); existing && !existing->isDeleted()) {
                const auto* old = dynamic_cast<const ZVBudgetItemPeriod*>(existing);
                qCWarning(lcZVModel).noquote()
                    << QStringLiteral("Creating a new period for %1 whereas an old one already exists : %2 - %3")
                           .arg(date.toString(Qt::ISODate),
                                old ? old->startDate().toString(Qt::ISODate) : QString(),
                                old ? old->endDate().toString(Qt::ISODate) : QString());
                existing->deleteObject(true);
            }
            // A failed creation ends the loop, so the periods made before it still join the list
            // without a gap. The number asked for is then out of reach and the method returns
            // null.
            auto* period = QBDatabaseObject::create<ZVBudgetItemPeriod>(manager);
            if (!period)
                break;
            period->setID(periodID);
            period->setAmount(amount_);
            period->setStartDate(periodStart(i));
            // The item's end date shortens the last period: with months from 1 January and an end
            // on 15 March, period 2 runs from 1 to 15 March.
            QDateTime end = naturalPeriodEnd(i);
            if (endDate_.isValid() && endDate_ < end)
                end = endDate_;
            period->setEndDate(end);
            made.append(period);
        }
        // The periods join together once their IDs, amounts and dates are set, so the list is
        // announced a single time and with complete periods.
        addPeriods(made);
    }
    return n < periods_.size() ? periods_[n] : nullptr;
}

// Returns only periods already made and creates none. An invalid date counts as period 0, and
// numbers outside the list are brought to its ends: with 4 periods, numbers -2 to 9 give periods 0
// to 3.
QList<ZVBudgetItemPeriod*> ZVBudgetItem::periodsBetweenDate(const QDateTime& first, const QDateTime& last) const
{
    qint64 from = 0;
    qint64 to = 0;
    if (const std::optional<Unit> u = unit(); u && startDate_.isValid()) {
        from = first.isValid() ? rawPeriodNumber(first, *u) : 0;
        to = last.isValid() ? rawPeriodNumber(last, *u) : 0;
    }
    from = std::max<qint64>(from, 0);
    if (to <= 0)
        to = 0;
    else if (to >= periods_.size())
        to = periods_.size() - 1;
    // An empty list fails the first test, as does a range that begins after the last period made.
    if (from < periods_.size() && to >= from)
        return periods_.mid(from, to - from + 1);
    return {};
}

QList<ZVBudgetItemPeriod*> ZVBudgetItem::possiblePeriodsForDate(const QDateTime& date)
{
    if (!date.isValid())
        return {};
    QList<ZVBudgetItemPeriod*> found;
    const QBDuration d = periodDuration();
    // The date itself and the dates one duration before and after it. Missing periods are made,
    // and dates outside the item's range drop out. Months of different length can put two of these
    // dates in one period, hence the check for duplicates.
    for (const QDateTime& at : {d.addToDate(date, -1), date, d.addToDate(date, 1)}) {
        if (ZVBudgetItemPeriod* period = periodForDate(at, true); period && !found.contains(period))
            found.append(period);
    }
    return found;
}

void ZVBudgetItem::synchronizePeriodsWithItems(const QList<ZVBudgetItem*>& items)
{
    // Brings this item and the given ones to the same reach: the latest end among their last
    // periods is looked up, and each item is asked for the period of that date, which makes the
    // ones before it too. An item whose own end date lies earlier makes none, and without any
    // period at all nothing happens.
    QList<ZVBudgetItem*> all = items;
    all.append(this);
    QDateTime latest;
    for (const ZVBudgetItem* item : std::as_const(all)) {
        if (item && !item->periods_.isEmpty()) {
            const QDateTime end = item->periods_.last()->endDate();
            if (!latest.isValid() || latest < end)
                latest = end;
        }
    }
    if (!latest.isValid())
        return;
    for (ZVBudgetItem* item : std::as_const(all)) {
        if (item)
            item->periodForDate(latest, true);
    }
}

// Drops either the whole run or the periods that reach past the item's end date. Without an end
// date, a call with false drops nothing.
void ZVBudgetItem::cleanPeriods(bool all)
{
    QList<ZVBudgetItemPeriod*> gone;
    if (all) {
        gone = periods_;
    } else if (endDate_.isValid()) {
        for (ZVBudgetItemPeriod* period : std::as_const(periods_)) {
            // The second test also takes the period that starts before the end date but is cut by
            // it.
            if (endDate_ < period->startDate() || endDate_ < period->endDate())
                gone.append(period);
        }
    }
    if (gone.isEmpty())
        return;
    // The setters that call this register their own undo, and undoing them cleans the periods
    // again, so the deletions are not recorded separately.
    QBUndoRegistrationOff undoOff(databaseManager());
    // The periods leave the list before they are deleted, so that the renumbering, the
    // announcement and the caches are dealt with while the objects still exist.
    removePeriods(gone);
    for (ZVBudgetItemPeriod* period : std::as_const(gone))
        period->deleteObject(true);
}

void ZVBudgetItem::deletePeriodsAfterDate(const QDateTime& date)
{
    QList<ZVBudgetItemPeriod*> gone;
    for (ZVBudgetItemPeriod* period : std::as_const(periods_)) {
        // Only periods that start after the date go, so the one holding it stays, and what is left
        // is still a run from 0.
        if (date < period->startDate())
            gone.append(period);
    }
    if (gone.isEmpty())
        return;
    QBUndoRegistrationOff undoOff(databaseManager());
    removePeriods(gone);
    for (ZVBudgetItemPeriod* period : std::as_const(gone))
        period->deleteObject(true);
}

void ZVBudgetItem::addPeriods(const QList<ZVBudgetItemPeriod*>& periods)
{
    if (periods.isEmpty())
        return;
    // Taken before anything is appended, while the size is still the position of the first new
    // period: adding 2 periods to 3 gives positions 3 and 4.
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < periods.size(); ++i)
        positions.append(periods_.size() + i);
    for (ZVBudgetItemPeriod* period : periods) {
        periods_.append(period);
        period->setItem(this);
    }
    // A period's index equals its place in the list. computeDisplayedBalances uses it to find a
    // period without a search, so it has to be right before the change is announced.
    for (qsizetype i = 0; i < periods_.size(); ++i)
        periods_[i]->setIndex(i);
    didChangeValueForKey(u"periods", QBKeyValueChange::insertion(positions));
    periodsDidChange();
}

void ZVBudgetItem::removePeriods(const QList<ZVBudgetItemPeriod*>& periods)
{
    // Periods that are not in the list are passed over, and one given twice counts once.
    QList<qsizetype> positions;
    for (ZVBudgetItemPeriod* period : periods) {
        if (const qsizetype at = periods_.indexOf(period); at >= 0 && !positions.contains(at))
            positions.append(at);
    }
    if (positions.isEmpty())
        return;
    // Taken out from the highest position down, so that a removal does not shift those still to
    // come: for 1 and 3, first 3 and then 1.
    std::sort(positions.begin(), positions.end());
    for (qsizetype k = positions.size() - 1; k >= 0; --k)
        periods_.removeAt(positions[k]);
    for (ZVBudgetItemPeriod* period : periods) {
        // A period that meanwhile belongs to another item keeps its link and index.
        if (period->item() == this) {
            period->setItem(nullptr);
            period->setIndex(-1);
        }
    }
    for (qsizetype i = 0; i < periods_.size(); ++i)
        periods_[i]->setIndex(i);
    didChangeValueForKey(u"periods", QBKeyValueChange::removal(positions));
    periodsDidChange();
    // Neither the cached current period nor the displayed ones may keep a pointer to a removed
    // period, since cleanPeriods and deletePeriodsAfterDate delete them right after this call.
    if (currentPeriod_ && periods.contains(currentPeriod_))
        setCurrentPeriod(nullptr);
    QList<ZVBudgetItemPeriod*> shown = displayedPeriods_;
    shown.removeIf([&periods](ZVBudgetItemPeriod* period) { return periods.contains(period); });
    setDisplayedPeriods(shown);
}

void ZVBudgetItem::periodsDidChange()
{
    // Any negative index drops all the running sums, as a change to the list can affect each of
    // them.
    invalidateCarriedSumsFrom(-1);
    invalidateBudgetBalances();
    ZVBudgetChanges::itemDidChange(this);
    if (ZVLibrary* library = ZVLibrary::libraryOf(databaseManager())) {
        library->setNeedsComputeBudgets();
        library->setNeedsComputeRemainingTransactions();
    }
}

ZVBudgetItemPeriod* ZVBudgetItem::currentPeriod()
{
    const QDateTime now = QBClock::now();
    if (currentPeriod_) {
        // Left open over a day end (or a clock or zone change), the cached
        // period may no longer hold now.
        if (!(now < currentPeriod_->startDate()) && !(QB::endOfDay(currentPeriod_->endDate()) < now))
            return currentPeriod_;
        setCurrentPeriod(nullptr);
    }
    // Tested after the outdated period was cleared and before a new one is looked up, so that a
    // deleted item makes no periods.
    if (isDeleted())
        return nullptr;
    const QBDatabaseManager* manager = databaseManager();
    // Reading the current period may add periods to the library. A read-only manager, or one
    // without a document, gets only a period that exists already.
    const bool mayCreate = manager && manager->document() && !manager->isReadOnly();
    // When this makes periods, addPeriods also notes the item and requests both computations, so a
    // first read on a new day can set off work.
    setCurrentPeriod(periodForDate(now, mayCreate));
    return currentPeriod_;
}

void ZVBudgetItem::setCurrentPeriod(ZVBudgetItemPeriod* period)
{
    if (currentPeriod_ == period)
        return;
    currentPeriod_ = period;
    invalidateBudgetBalances();
}

// Displayed balances --------------------------------------------------------

void ZVBudgetItem::setDisplayedPeriods(const QList<ZVBudgetItemPeriod*>& periods)
{
    if (periods == displayedPeriods_)
        return;
    displayedPeriods_ = periods;
    invalidateDisplayedBalances();
}

// Running totals: entry k holds the sums of periods 0 to k - 1, and entry 0 is zero. Only missing
// entries are computed: with entries 0 to 2 present and k = 4, period 2 is added to get entry 3
// and period 3 to get entry 4. k is brought into the range of the list, so its size gives the
// totals of all periods.
ZVBudgetItem::CarriedSums ZVBudgetItem::carriedSumsBefore(qsizetype k) const
{
    k = std::clamp<qsizetype>(k, 0, periods_.size());
    const ZVBudgetAmountSum::Unit unit(budget_ ? budget_->currency() : nullptr);
    if (runningSums_.isEmpty())
        runningSums_.append(CarriedSums{});
    // Once for the whole run: reserving k + 1 on each call copied the list at every step.
    runningSums_.reserve(periods_.size() + 1);
    while (runningSums_.size() <= k) {
        const qsizetype i = runningSums_.size() - 1;
        // A copy, because the next entry builds on this one while this one has to stay as it is.
        CarriedSums sums = runningSums_.at(i);
        const ZVBudgetItemPeriod* period = periods_.at(i);
        sums.amount.add(period->amount(), unit);
        sums.totalBalance.add(period->totalBalance(), unit);
        sums.remaining.add(period->ownRemainingSum(unit), unit);
        runningSums_.append(sums);
    }
    return runningSums_.at(k);
}

// The index is that of the first period whose figures changed. With 2, entries 0 to 2 stay and
// carriedSumsBefore goes on from period 2 when it is next asked; a negative index drops them all.
void ZVBudgetItem::invalidateCarriedSumsFrom(qsizetype index)
{
    // Entry index sums the periods before it, so it stays.
    if (index < 0)
        runningSums_.clear();
    else if (runningSums_.size() > index + 1)
        runningSums_.resize(index + 1);
    // Set before the announcement, so that an observer can read from which period on the carried
    // figures changed.
    carriedFiguresChangedFrom_ = index;
    didChangeValueForKey(u"carriedFigures");
}

void ZVBudgetItem::invalidateDisplayedBalances()
{
    // Without cached figures nothing has been read since the last reset, so there is nothing to
    // announce.
    if (!displayed_)
        return;
    // Emptied before the keys are announced, so that an observer reading a balance gets a newly
    // computed one.
    displayed_.reset();
    for (const char16_t* key : {u"displayedBudgetedBalance", u"displayedBalance", u"displayedPlannedBalance",
                                u"displayedRemainingBalance"})
        didChangeValueForKey(QStringView(key));
}

QBDecimal ZVBudgetItem::displayedBudgetedBalance()
{
    // Fills displayed_ if it is empty; this getter and the next three read it without a test of
    // their own.
    computeDisplayedBalances();
    return displayed_->budgeted;
}

QBDecimal ZVBudgetItem::displayedBalance()
{
    computeDisplayedBalances();
    return displayed_->balance;
}

QBDecimal ZVBudgetItem::displayedPlannedBalance()
{
    computeDisplayedBalances();
    return displayed_->planned;
}

QBDecimal ZVBudgetItem::displayedRemainingBalance()
{
    computeDisplayedBalances();
    return displayed_->remaining;
}

// Computes the four figures in one pass and keeps them until invalidateDisplayedBalances. The
// displayed periods give their own sums first; with balances carried over, what the periods before
// and between them left is added to the budgeted and remaining figures.
void ZVBudgetItem::computeDisplayedBalances()
{
    if (displayed_)
        return;
    const ZVCurrency* currency = budget_ ? budget_->currency() : nullptr;
    const auto add = [currency](const QBDecimal& a, const QBDecimal& b) { return ZVAmountArithmetic::add(a, b, currency); };
    const auto sub = [currency](const QBDecimal& a, const QBDecimal& b) {
        return ZVAmountArithmetic::subtract(a, b, currency);
    };
    // Received allocations raise the remaining figure and sent ones lower it: from 100, with 30
    // received and 20 sent, it comes to 110.
    const auto allocations = [&](ZVBudgetItemPeriod* period, QBDecimal r) {
        for (const ZVBudgetItemPeriodAllocation* a : period->receivedAllocations())
            r = add(r, period->receivedAmount(a));
        for (const ZVBudgetItemPeriodAllocation* a : period->sentAllocations())
            r = sub(r, a->amount());
        return r;
    };
    DisplayedBalances sums{QBDecimal::zero(), QBDecimal::zero(), QBDecimal::zero(), QBDecimal::zero()};
    for (ZVBudgetItemPeriod* p : std::as_const(displayedPeriods_)) {
        sums.budgeted = add(sums.budgeted, p->amount());
        sums.balance = add(sums.balance, p->balance());
        sums.planned = add(sums.planned, p->plannedBalance());
        sums.remaining = allocations(p, add(sums.remaining, p->balance()));
    }
    if (!displayedPeriods_.isEmpty() && ZVBudgetsSupport::propagatesBalances()) {
        // The periods before and between the shown ones: everything up to the
        // last shown period, less the shown ones themselves.
        QSet<const ZVBudgetItemPeriod*> shown;
        qsizetype last = -1;
        for (const ZVBudgetItemPeriod* p : std::as_const(displayedPeriods_)) {
            // The index counts only if the list holds this very period at that place. A displayed
            // period that fails the test is not taken off the carried sums below.
            const qsizetype at = p->item() == this ? p->index() : -1;
            if (at < 0 || at >= periods_.size() || periods_[at] != p) {
                last = periods_.size() - 1; // not among the periods: the walk runs to the end
                continue;
            }
            // Being a set, it takes a period displayed twice off the carried sums only once.
            shown.insert(p);
            last = std::max(last, at);
        }
        const CarriedSums upTo = carriedSumsBefore(last + 1);
        // Each period leaves its amount less its total balance. Take three periods of 100 with
        // total balances of 80, 90 and 50, only the last displayed: all three leave 300 - 220 =
        // 80, and taking off the displayed one's 50 leaves 30 carried. The budgeted figure becomes
        // 130.
        QBDecimal carriedBudget = sub(upTo.amount.value(), upTo.totalBalance.value());
        QBDecimal carriedRemaining = upTo.remaining.value();
        for (const ZVBudgetItemPeriod* p : std::as_const(shown)) {
            carriedBudget = sub(carriedBudget, sub(p->amount(), p->totalBalance()));
            carriedRemaining = sub(carriedRemaining, p->ownRemainingBalance());
        }
        sums.budgeted = add(sums.budgeted, carriedBudget);
        sums.remaining = add(sums.remaining, carriedRemaining);
    }
    displayed_ = sums;
}

// Stored form ---------------------------------------------------------------

void ZVBudgetItem::readColumns(QBDatabaseResultSet& row)
{
    QBDatabaseObject::readColumns(row);
    // Comes after the item's own columns, since the check of the stored periods needs its ID and
    // duration.
    loadPeriods();
}

void ZVBudgetItem::loadPeriods()
{
    QBDatabaseManager* manager = databaseManager();
    const QBStoredClass* stored = QBStoredClass::of(ZVBudgetItemPeriod::staticClass());
    if (!manager || !stored || stored->table().isEmpty())
        return;
    const bool hasUnit = unit().has_value();
    bool stopped = false;
    forEachRow(manager,
               QStringLiteral("SELECT * FROM ZVBudgetItemPeriod WHERE \"item\" = :item ORDER BY \"index\""),
               QStringLiteral("item"), ID(), [&](QBDatabaseResultSet& row) {
                   // The callback cannot end the walk through the rows, so once the run is broken
                   // the flag makes it pass over the rest.
                   if (stopped)
                       return;
                   // The run 0..k-1 must be unbroken and named by the rule; it
                   // stops before the first row that is not.
                   const qint64 expected = periods_.size();
                   const QString periodID = row.stringForColumn(QStringLiteral("ID"));
                   // Stored indexes 0, 1 and 3 give two periods: the row with 3 arrives when 2 is
                   // expected. A period whose ID the manager already knows ends the run as well,
                   // and so does a duration without a unit.
                   if (!hasUnit || row.int64ForColumn(QStringLiteral("index")) != expected
                       || periodID != ID() + QStringLiteral("#%1").arg(expected) || manager->objectWithID(periodID)) {
                       qCWarning(lcZVModel) << "Budget item" << ID() << "keeps its first" << expected
                                            << "periods: the next stored period breaks the run";
                       stopped = true;
                       return;
                   }
                   // Appended directly and not through addPeriods, which would announce the list
                   // and request computations while loading. If a row yields no period, the list
                   // does not grow and the next row breaks the run.
                   if (auto* period = QBDatabaseObject::createFromRow<ZVBudgetItemPeriod>(manager, row))
                       periods_.append(period);
               });
    runningSums_.clear();
}

void ZVBudgetItem::takeValuesFrom(const QBDatabaseObject& source)
{
    QBDatabaseObject::takeValuesFrom(source);
    const auto* item = dynamic_cast<const ZVBudgetItem*>(&source);
    if (!item)
        return;
    QBDatabaseManager* manager = databaseManager();
    const bool importing = isBeingImported();
    // An imported item does not take the source's index; its place comes from the insertion into
    // the budget further down.
    if (!importing)
        index_ = item->index_;
    for (ZVBudgetItemPeriod* period : item->periods_) {
        // Periods are matched by ID: one that this manager already has is used as it is, and only
        // a missing one is copied or imported.
        auto* copy = manager->objectWithID<ZVBudgetItemPeriod>(period->ID());
        if (!copy) {
            copy = dynamic_cast<ZVBudgetItemPeriod*>(importing ? period->importInDatabaseManager(manager)
                                                               : period->copyInDatabaseManager(manager));
        }
        if (copy && !periods_.contains(copy)) {
            copy->setItem(this);
            periods_.append(copy);
        }
    }
    runningSums_.clear();
    // The source's budget may belong to another manager, so only its ID is carried over and the
    // budget is looked up here.
    const QString budgetID = IDOf(item->budget_);
    if (!importing) {
        budget_ = manager->objectWithID<ZVBudget>(budgetID);
        return;
    }
    // A budget that is itself being imported is linked directly. Otherwise it is requested by ID,
    // and the item is inserted into its list.
    if (const auto* target = manager->objectWithID<ZVBudget>(budgetID); target && target->isBeingImported()) {
        budget_ = const_cast<ZVBudget*>(target);
        return;
    }
    // The order of the items in the source budget, handed on so that the insertion can place this
    // item among its siblings.
    QStringList siblingIDs;
    if (item->budget_)
        siblingIDs = IDsOf(item->budget_->itemList());
    // The answer may come when the item no longer exists, so the callback holds it weakly and does
    // nothing once it is gone.
    QBWeakPointer<ZVBudgetItem> self(this);
    manager->requestObjectWithID(budgetID, [self, siblingIDs](QBDatabaseObject* found) {
        ZVBudgetItem* imported = self.get();
        if (!imported)
            return;
        // An imported item needs a budget to belong to: if none is found, or the one found is
        // deleted, the item is deleted again.
        auto* budget = dynamic_cast<ZVBudget*>(found);
        if (budget && !budget->isDeleted())
            budget->insertItemKeepingOrder(imported, siblingIDs);
        else
            imported->deleteObject(true);
    });
}

void ZVBudgetItem::deleteOwnedObjects(bool recordTombstone)
{
    // The item leaves its budget and its category first, so that neither keeps a pointer to it
    // once it is deleted.
    if (budget_)
        budget_->removeItems({this});
    setCategory(nullptr);
    // The loop runs over a copy, so it stays valid even if deleting a period changes periods_.
    for (ZVBudgetItemPeriod* period : QList<ZVBudgetItemPeriod*>(periods_))
        period->deleteObject(recordTombstone);
    QBDatabaseObject::deleteOwnedObjects(recordTombstone);
}

QString ZVBudgetItem::synchronizationDescription() const
{
    const ZVCurrency* currency = budget_ ? budget_->currency() : nullptr;
    const QString category = category_ ? category_->fullName() : QBLocalizedString(QStringLiteral("OtherCategories"));
    return fillFormat(QBLocalizedSynchronizationString(QStringLiteral("BudgetItem")),
                      {QBCurrencyFormatter::formatValue(amount_, currency), category,
                       budget_ ? budget_->synchronizationDescription() : QString()});
}

QString ZVBudgetItem::synchronizationParentID() const
{
    return IDOf(budget_);
}

QBSynchronizationChangeList ZVBudgetItem::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = QBDatabaseObject::compareWithObject(other);
    const auto* item = dynamic_cast<const ZVBudgetItem*>(other);
    if (!item)
        return changes;
    // The field declaration gives the amount no synchronization name, so it is compared here. It
    // is applied through setAmount and not stored directly, so that the income flag and the
    // periods follow on the target.
    addChange(changes, QBSynchronizationChange::compareAmount(
                           amount_, this, item->amount_, other, QStringLiteral("BudgetItem.amount"),
                           [](QBDatabaseObject* target, const QBDecimal& value) {
                               if (auto* changed = dynamic_cast<ZVBudgetItem*>(target))
                                   changed->setAmount(value);
                           },
                           QStringLiteral("budget.currency")));
    return changes;
}

void ZVBudgetItem::encodeWithCoder(QBKeyedArchiver& coder) const
{
    QBDatabaseObject::encodeWithCoder(coder);
    // The budget's field has no archive name, so the link is written here, under the key that
    // initWithCoder reads.
    coder.encodeConditionalObject(budget_, QStringLiteral("budget"));
}

void ZVBudgetItem::initWithCoder(QBKeyedUnarchiver& coder)
{
    QBDatabaseObject::initWithCoder(coder);
    // Stored directly and not through setBudget, so that decoding announces nothing and notes no
    // change.
    budget_ = coder.decodeObjectOfClass<ZVBudget>(QStringLiteral("budget"));
}

namespace {

// The items of a merged or deleted category follow it.
const bool ledgerReactionsAdded = [] {
    // Registered while static objects are initialized; the ledger side reaches the budget items
    // through this table.
    ZVLedgerDependents::Reactions reactions;
    reactions.rank = 30;
    reactions.categoryWillBeReplaced = [](ZVCategory& category, ZVCategory* replacement) {
        // Runs over a copy, because setCategory takes each item out of the category's own set
        // during the loop. A null replacement leaves the items without a category.
        for (ZVBudgetItem* item : QSet<ZVBudgetItem*>(category.budgetItems()))
            item->setCategory(replacement);
    };
    ZVLedgerDependents::add(std::move(reactions));
    return true;
}();

} // namespace
