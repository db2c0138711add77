/*
 * Checks how a budget item divides time into numbered periods and keeps that run up to date. Each
 * test adds an item to one budget, asks for a date with periodForDate to have the periods made,
 * then changes the item, the clock or the stored rows and looks at what became of the run. Periods
 * are numbered from 0 without gaps, and their IDs come from the item's ID and that number, which
 * is why a dropped period can return under the same ID. The clock stands on 27 December 2026
 * unless a test moves it.
 */
#include "ZVModelTestSupport.h"

#include "ZVTestEnvironment.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBCalendar.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "platform/QBUndoManager.h"

namespace {

using ZVTestEnvironment::ScopedTimeZone;

class ZVBudgetItemPeriodsTest : public ZVModelTest {
protected:
    void SetUp() override
    {
        ZVModelTest::SetUp();
        addCurrency("EUR");
        budget = QBDatabaseObject::create<ZVBudget>(manager.get());
        ZVLibraryBudgets::of(library).addBudgets({budget});
    }

    // The item joins the budget only after its start, duration and amount are set, so no periods
    // exist while these change.
    ZVBudgetItem* addItem(const QDateTime& start, const QBDuration& duration, const char* amount = "-100")
    {
        auto* item = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
        item->setStartDate(start);
        item->setDuration(duration);
        item->setAmount(decimal(amount), false);
        budget->addItems({item});
        return item;
    }
    static QDateTime day(int year, int month, int day) { return QB::dateWithYear(year, month, day); }
    // Turns a date into its calendar day before printing, so that expectations can be written as
    // plain ISO days whatever the time of day or zone of the value.
    static QString dayText(const QDateTime& date)
    {
        return QBCalendar::threadSafeCalendar().toCalendarTime(date).date().toString(Qt::ISODate);
    }

    // Late December makes December 2026 the current month, so January 2027 is the first monthly
    // period that has not started.
    QBScopedClock clock{QDateTime(QDate(2026, 12, 27), QTime(10, 0), Qt::UTC)};
    ZVBudget* budget = nullptr;
};

// One lookup: an item with this start and duration, made in this zone, is asked for the number of
// the period that holds date and time.
struct NumberCase {
    const char* zone;
    QDate start;
    QBDuration duration;
    QDate date;
    QTime time;
    int expected; // -1: none
};

TEST_F(ZVBudgetItemPeriodsTest, APeriodNumberIsTheLastStartNotAfterTheDate)
{
    // Starts are counted from the item's first day, not from the previous period. Monthly from 31
    // January they are 31 January, 28 February and 31 March: the short February does not pull
    // March back to the 28th, so 30 March is still in period 1 and 31 March opens period 2. A date
    // before the start has no number, nor has any date when the duration is zero.
    const QBDuration month = QBDuration::durationWithMonths(1);
    const NumberCase cases[] = {
        {"UTC", {2026, 3, 1}, QBDuration::durationWithWeeks(2), {2026, 3, 14}, {12, 0}, 0},
        {"UTC", {2026, 3, 1}, QBDuration::durationWithWeeks(2), {2026, 3, 15}, {0, 0}, 1},
        {"UTC", {2026, 1, 31}, month, {2026, 2, 27}, {23, 59}, 0},
        {"UTC", {2026, 1, 31}, month, {2026, 2, 28}, {0, 0}, 1},
        {"UTC", {2026, 1, 31}, month, {2026, 3, 30}, {12, 0}, 1},
        {"UTC", {2026, 1, 31}, month, {2026, 3, 31}, {0, 0}, 2},
        {"UTC", {2026, 1, 1}, QBDuration::durationWithMonths(3), {2026, 12, 31}, {23, 0}, 3},
        {"UTC", {2024, 2, 29}, QBDuration::durationWithYears(1), {2025, 2, 28}, {0, 0}, 1},
        {"UTC", {2026, 1, 1}, QBDuration::durationWithDays(10), {2026, 1, 10}, {23, 59}, 0},
        {"UTC", {2026, 1, 1}, month, {2025, 12, 31}, {23, 59}, -1},
        {"UTC", {2026, 1, 1}, QBDuration::durationWithDays(0), {2026, 5, 1}, {0, 0}, -1},
        // Across the spring and autumn changes of the clocks.
        {"Europe/Paris", {2026, 3, 1}, QBDuration::durationWithDays(1), {2026, 3, 29}, {0, 30}, 28},
        {"Europe/Paris", {2026, 3, 1}, month, {2026, 3, 31}, {23, 59}, 0},
        {"Europe/Paris", {2026, 3, 1}, month, {2026, 4, 1}, {0, 0}, 1},
        {"America/New_York", {2026, 10, 1}, QBDuration::durationWithWeeks(1), {2026, 11, 5}, {0, 0}, 5},
        {"America/New_York", {2026, 10, 1}, month, {2026, 11, 1}, {1, 30}, 1},
    };
    for (const NumberCase& c : cases) {
        // The zone is set before the dates are built and lasts until the end of the pass, so the
        // item and its lookup share it. In New York five weeks from 1 October to 5 November take
        // an hour more than 35 times 24, yet midnight must still open period 5.
        ScopedTimeZone zone(c.zone);
        auto* item = addItem(QB::dateWithYear(c.start.year(), c.start.month(), c.start.day()), c.duration);
        const QDateTime date
            = QB::dateWithYear(c.date.year(), c.date.month(), c.date.day(), c.time.hour(), c.time.minute(), 0);
        const std::optional<qint64> n = item->periodNumberForDate(date);
        EXPECT_EQ(n.value_or(-1), c.expected) << c.zone << " " << c.start.toString(Qt::ISODate).toStdString() << " "
                                              << c.date.toString(Qt::ISODate).toStdString();
        // The number and the period made for the same date must agree. An end date is the midnight
        // that begins the last day, so the date is compared with the end of that day; otherwise
        // noon on the last day would seem to lie outside.
        if (n) {
            ZVBudgetItemPeriod* period = item->periodForDate(date, true);
            ASSERT_TRUE(period);
            EXPECT_FALSE(date < period->startDate());
            EXPECT_FALSE(QB::endOfDay(period->endDate()) < date);
        }
    }
}

TEST_F(ZVBudgetItemPeriodsTest, MissingPeriodsAreMadeInOneRunWithTheirIDsAndDays)
{
    // 2 April falls in the period that starts on 31 March, so the lookup has to make periods 0, 1
    // and 2 to keep the run without gaps.
    ZVBudgetItem* item = addItem(day(2026, 1, 31), QBDuration::durationWithMonths(1));
    EXPECT_EQ(item->periodForDate(day(2026, 4, 2), false), nullptr) << "without the flag nothing is made";
    EXPECT_TRUE(item->periods().isEmpty());
    int insertions = 0;
    ZVBudgetItemPeriod* period = nullptr;
    {
        // The observer counts announcements, not periods: three new periods must arrive as one
        // change. The block ends the observation before the periods are examined.
        QBObservation token = item->observe(QStringLiteral("periods"),
                                            [&insertions](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
                                                ++insertions;
                                            });
        period = item->periodForDate(day(2026, 4, 2), true);
    }
    EXPECT_EQ(insertions, 1);
    ASSERT_EQ(item->periods().size(), 3);
    EXPECT_EQ(period, item->periods().last());
    const char* starts[] = {"2026-01-31", "2026-02-28", "2026-03-31"};
    // Each end is the day before the next start. The fourth period would start on 30 April, the
    // last day of that month, so the third ends on 29 April.
    const char* ends[] = {"2026-02-27", "2026-03-30", "2026-04-29"};
    for (int i = 0; i < 3; ++i) {
        ZVBudgetItemPeriod* p = item->periods()[i];
        EXPECT_EQ(p->ID(), item->ID() + "#" + QString::number(i));
        EXPECT_EQ(p->index(), i);
        EXPECT_EQ(dayText(p->startDate()), starts[i]);
        EXPECT_EQ(dayText(p->endDate()), ends[i]);
        EXPECT_EQ(p->amount(), decimal("-100"));
    }
    EXPECT_FALSE(manager->undoManager()->canUndo()) << "periods are made with undo off";
}

TEST_F(ZVBudgetItemPeriodsTest, AnEndDateClampsTheLastPeriod)
{
    ZVBudgetItem* item = addItem(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    item->setEndDate(day(2026, 4, 10));
    // The end date counts as a whole day: 18:00 on 10 April still belongs to the item, while 11
    // April gets no period even with the flag set. April is the fourth month, so its index is 3,
    // and its end moves from the 30th to the 10th.
    ZVBudgetItemPeriod* april = item->periodForDate(QB::dateWithYear(2026, 4, 10, 18, 0, 0), true);
    ASSERT_TRUE(april);
    EXPECT_EQ(april->index(), 3);
    EXPECT_EQ(dayText(april->endDate()), "2026-04-10");
    EXPECT_EQ(item->periodForDate(day(2026, 4, 11), true), nullptr);
}

TEST_F(ZVBudgetItemPeriodsTest, MovingTheEndGivesTheCutPeriodItsNaturalLastDayBack)
{
    ZVBudgetItem* item = addItem(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    item->setEndDate(day(2026, 3, 15));
    ZVBudgetItemPeriod* march = item->periodForDate(day(2026, 3, 10), true);
    ASSERT_TRUE(march);
    EXPECT_EQ(dayText(march->endDate()), "2026-03-15");
    // Onto the period's natural last day: the period stays, ending that day.
    item->setEndDate(day(2026, 3, 31));
    EXPECT_FALSE(march->isDeleted());
    EXPECT_EQ(dayText(march->endDate()), "2026-03-31");
    EXPECT_EQ(march->endDate(), QBCalendar::threadSafeCalendar().fromCalendarTime(QDate(2026, 3, 31), QTime(0, 0)))
        << "a period end is a day, as a reload gives it";
    // Earlier than the period's end: it goes and comes back on demand.
    item->setEndDate(day(2026, 3, 20));
    EXPECT_TRUE(march->isDeleted());
    // The period was dropped because its end, 31 March, lies after the new end of the item. The
    // lookup makes number 2 again, now cut at 20 March.
    ZVBudgetItemPeriod* again = item->periodForDate(day(2026, 3, 10), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ID(), item->ID() + "#2");
    EXPECT_EQ(dayText(again->endDate()), "2026-03-20");
    // Clearing the end extends the period and removes nothing.
    item->setEndDate(QDateTime());
    EXPECT_FALSE(again->isDeleted());
    EXPECT_EQ(dayText(again->endDate()), "2026-03-31");
}

TEST_F(ZVBudgetItemPeriodsTest, LookupsSliceTheExistingRun)
{
    ZVBudgetItem* item = addItem(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    // Asking for a range makes nothing, so an item without periods answers with an empty list.
    EXPECT_TRUE(item->periodsBetweenDate(day(2026, 1, 1), day(2026, 5, 1)).isEmpty());
    item->periodForDate(day(2026, 3, 1), true);
    const QList<ZVBudgetItemPeriod*> all = item->periods();
    // A range that ends before the item starts gives the first period, not an empty list. A range
    // past the last existing period gives nothing, as the June lookup below shows.
    EXPECT_EQ(item->periodsBetweenDate(day(2025, 1, 1), day(2025, 6, 1)), all.mid(0, 1));
    EXPECT_EQ(item->periodsBetweenDate(day(2026, 2, 3), day(2027, 1, 1)), all.mid(1, 2));
    EXPECT_TRUE(item->periodsBetweenDate(day(2026, 6, 1), day(2026, 7, 1)).isEmpty());
    // Unlike periodForDate this returns candidates around the date: 10 January gives January and
    // February, 10 March gives all three existing periods. A null date has no candidates.
    EXPECT_EQ(item->possiblePeriodsForDate(day(2026, 1, 10)), all.mid(0, 2));
    EXPECT_EQ(item->possiblePeriodsForDate(day(2026, 3, 10)).size(), 3);
    EXPECT_TRUE(item->possiblePeriodsForDate(QDateTime()).isEmpty());
}

TEST_F(ZVBudgetItemPeriodsTest, SynchronizingMakesBothSidesReachTheLatestEnd)
{
    ZVBudgetItem* mine = addItem(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    ZVBudgetItem* theirs = addItem(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    // With no periods on either side there is no end to reach, so the first call makes none. Once
    // the other item runs to 30 June, the second call fills this one from January to June, six
    // periods.
    mine->synchronizePeriodsWithItems({theirs});
    EXPECT_TRUE(mine->periods().isEmpty());
    theirs->periodForDate(day(2026, 6, 30), true);
    mine->synchronizePeriodsWithItems({theirs});
    EXPECT_EQ(mine->periods().size(), 6);
}

TEST_F(ZVBudgetItemPeriodsTest, ChangingTheDatesOrDurationDropsThePeriodsWhichComeBackUnderTheSameIDs)
{
    ZVBudgetItem* item = addItem(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    ZVBudgetItemPeriod* first = item->periodForDate(day(2026, 1, 5), true);
    // The ID is copied before the change, since the period it belongs to is about to be deleted.
    // Number 0 then returns with the same ID but covers two weeks, 1 to 14 January.
    const QString firstID = first->ID();
    item->setDuration(QBDuration::durationWithWeeks(2));
    EXPECT_TRUE(first->isDeleted());
    EXPECT_TRUE(item->periods().isEmpty());
    ZVBudgetItemPeriod* again = item->periodForDate(day(2026, 1, 5), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ID(), firstID);
    EXPECT_EQ(dayText(again->endDate()), "2026-01-14");
}

TEST_F(ZVBudgetItemPeriodsTest, TheCurrentPeriodFollowsTheClockOverAMonthEnd)
{
    ZVBudgetItem* item = addItem(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    // Only the clock moves between the two lookups; nothing tells the item to forget May. It has
    // to notice by itself that the period it holds no longer contains the present.
    clock.set(QB::dateWithYear(2026, 5, 31, 23, 59, 0));
    ZVBudgetItemPeriod* may = item->currentPeriod();
    ASSERT_TRUE(may);
    EXPECT_EQ(may->index(), 4);
    clock.set(QB::dateWithYear(2026, 6, 1, 0, 1, 0));
    ZVBudgetItemPeriod* june = item->currentPeriod();
    ASSERT_TRUE(june);
    EXPECT_EQ(june->index(), 5) << "a period cached before midnight is not kept after it";
    // Removing the current period must also clear the item's remembered pointer to it, or the next
    // reader would get a deleted period.
    item->removePeriods({june});
    EXPECT_EQ(item->currentPeriodIfCached(), nullptr);
}

TEST_F(ZVBudgetItemPeriodsTest, AmountsFollowTheSignOfTheItemAndReachFuturePeriodsOnly)
{
    ZVBudgetItem* item = addItem(day(2026, 11, 1), QBDuration::durationWithMonths(1));
    item->periodForDate(day(2027, 1, 15), true);
    ASSERT_EQ(item->periods().size(), 3);
    // Zero has no sign, so an item that was an expense stays one. The following 250 turns it into
    // income.
    item->setAmount(decimal("0"));
    EXPECT_FALSE(item->isIncome());
    item->setAmount(decimal("250"));
    EXPECT_TRUE(item->isIncome());
    // The periods are November, December and January 2027. On 27 December the first two have
    // started and keep -100; only January takes 250.
    EXPECT_EQ(item->periods()[0]->amount(), decimal("-100")) << "a started period keeps its amount";
    EXPECT_EQ(item->periods()[1]->amount(), decimal("-100"));
    EXPECT_EQ(item->periods()[2]->amount(), decimal("250"));
    // With false the amount goes to all periods, including those already started.
    item->setAmount(decimal("-40"), false);
    for (ZVBudgetItemPeriod* period : item->periods())
        EXPECT_EQ(period->amount(), decimal("-40"));
    // A period's own amount takes the item's sign.
    item->periods()[0]->setAmount(decimal("50"));
    EXPECT_EQ(item->periods()[0]->amount(), decimal("-50"));
}

TEST_F(ZVBudgetItemPeriodsTest, DamagedPeriodRowsStopTheRunWithoutWritingToTheFile)
{
    ZVBudgetItem* item = addItem(day(2026, 1, 1), QBDuration::durationWithMonths(1));
    item->periodForDate(day(2026, 4, 1), true);
    // The ID is kept as text because the item has to be looked up anew in each reopened document.
    const QString itemID = item->ID();
    saveAndReopen();
    auto* loaded = manager->objectWithID<ZVBudgetItem>(itemID);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->periods().size(), 4);
    EXPECT_EQ(dayText(loaded->periods()[3]->startDate()), "2026-04-01");
    EXPECT_EQ(dayText(loaded->periods()[3]->endDate()), "2026-04-30");
    // A gap: period 2 is renumbered 7.
    ASSERT_TRUE(manager->executeUpdate(manager->prepareQuery(
        "UPDATE ZVBudgetItemPeriod SET \"index\" = 7 WHERE ID = '" + itemID + "#2'")));
    manager.reset();
    manager = openDocument("test.zdb");
    ASSERT_TRUE(manager);
    loaded = manager->objectWithID<ZVBudgetItem>(itemID);
    ASSERT_TRUE(loaded);
    // The stored numbers are now 0, 1, 3 and 7. Reading stops at the missing 2, so only the first
    // two periods are loaded although period 3 is intact.
    EXPECT_EQ(loaded->periods().size(), 2);
    for (const QBDatabaseChange& change : manager->computeChanges())
        EXPECT_FALSE(change.sql().contains(QStringLiteral("ZVBudget"))) << "reading damaged rows writes nothing";
}

} // namespace
