/*
 * Checks a table that maps a day to the first day of the period containing it. A query builds the
 * entries it needs and extends them at either end, so the expected counts and bounds depend on the
 * queries made before. Entries are calendar days in the local zone, which is why the mapping is
 * repeated across zones with different clock changes. Fixed first and last dates limit the
 * answers, and some setters discard what has been built.
 */
#include "foundation/QBDateLookupTable.h"

#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

namespace {

using ZVTestEnvironment::ScopedTimeZone;

// Interprets the parts in the zone in force at the call, so results from different zones must not
// be mixed.
QDateTime day(int y, int m, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, mi, s), Qt::LocalTime).toUTC();
}

class QBDateLookupTableZones : public testing::TestWithParam<const char*> {
protected:
    // Being a member, it is set up before the test body and lasts until the body ends, so every
    // day() call there uses the tested zone.
    ScopedTimeZone zone_{GetParam()};
};

TEST_P(QBDateLookupTableZones, MonthlyTableGrowsAtBothEnds)
{
    QBDateLookupTable table;
    table.setPeriod(QBDuration::durationWithMonths(1));
    EXPECT_EQ(table.beginDateForDate(day(2024, 3, 15, 14)), day(2024, 3, 1));
    // One entry per day: 31 + 29 + 31 for January to March 2024. A query in March starts the table
    // at 1 January, and lastDate() is the exclusive end, 1 April.
    EXPECT_EQ(table.count(), 91);
    EXPECT_EQ(table.firstDate(), day(2024, 1, 1));
    EXPECT_EQ(table.lastDate(), day(2024, 4, 1));
    // The end of a period is one second before the next one begins, not the next beginning itself.
    EXPECT_EQ(table.endDateForDate(day(2024, 3, 15)), day(2024, 3, 31, 23, 59, 59));

    // Growing backwards goes past the requested month to the start of its year, while growing
    // forwards in June stops at the end of that month.
    EXPECT_EQ(table.beginDateForDate(day(2023, 11, 10)), day(2023, 11, 1));
    EXPECT_EQ(table.firstDate(), day(2023, 1, 1));
    EXPECT_EQ(table.beginDateForDate(day(2024, 6, 5)), day(2024, 6, 1));
    EXPECT_EQ(table.lastDate(), day(2024, 7, 1));
    // That is 365 + 182 = 547 days. The index must count calendar days, since clock changes make
    // the elapsed hours differ from a multiple of 24.
    EXPECT_EQ(table.count(), QBDateLookupTable::dayIndex(day(2023, 1, 1), day(2024, 7, 1)));
    // Every day maps to the first of its month, including the days of clock changes.
    for (QDate d(2023, 1, 1); d < QDate(2024, 7, 1); d = d.addDays(1)) {
        const QDateTime noon = QDateTime(d, QTime(12, 0), Qt::LocalTime).toUTC();
        ASSERT_EQ(table.beginDateForDate(noon), day(d.year(), d.month(), 1)) << d.toString(Qt::ISODate).toStdString();
    }
}

TEST_P(QBDateLookupTableZones, DaylightSavingDaysMapToTheirPeriods)
{
    QBDateLookupTable table;
    table.setPeriod(QBDuration::durationWithDays(1));
    // Spring and autumn changes of both hemispheres fall on these days.
    for (const QDate d : {QDate(2024, 3, 10), QDate(2024, 3, 31), QDate(2024, 4, 7), QDate(2024, 10, 6), QDate(2024, 10, 27),
                          QDate(2024, 11, 3)}) {
        // The following day is probed too, because an hour lost or gained shows up there: after a
        // 23-hour day, the next midnight comes too early for a division by 24 hours.
        for (const QDate probe : {d, d.addDays(1)}) {
            const QDateTime start = probe.startOfDay(Qt::LocalTime).toUTC();
            // On a 25-hour day 23:30 can lie 24.5 hours after midnight, yet it still belongs to
            // the same day.
            const QDateTime late = QDateTime(probe, QTime(23, 30), Qt::LocalTime).toUTC();
            EXPECT_EQ(table.beginDateForDate(start), start) << probe.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(table.beginDateForDate(late), start) << probe.toString(Qt::ISODate).toStdString();
        }
    }
    QBDateLookupTable weekly;
    weekly.setPeriod(QBDuration::durationWithWeeks(1));
    // Weeks have no natural start here, so the fixed date anchors them: 4 March plus 21 days is 25
    // March, plus 28 days is 1 April. The two probes lie on either side of that boundary, just
    // after the European clock change.
    weekly.setFixedFirstDate(day(2024, 3, 4));
    EXPECT_EQ(weekly.beginDateForDate(day(2024, 3, 31, 23)), day(2024, 3, 25));
    EXPECT_EQ(weekly.beginDateForDate(day(2024, 4, 1, 0, 30)), day(2024, 4, 1));
}

INSTANTIATE_TEST_SUITE_P(Zones, QBDateLookupTableZones,
                         testing::Values("UTC", "Europe/Zurich", "America/New_York", "Australia/Sydney"));

TEST(QBDateLookupTable, FixedDatesBoundTheAnswers)
{
    QBDateLookupTable table;
    table.setPeriod(QBDuration::durationWithWeeks(2));
    // The time of day is dropped, so the anchor is the start of 3 January. Two weeks then cover 3
    // to 16 January, and the 17th opens the next period. Earlier dates have no answer.
    table.setFixedFirstDate(day(2024, 1, 3, 15));
    EXPECT_EQ(table.fixedFirstDate(), day(2024, 1, 3));
    EXPECT_EQ(table.beginDateForDate(day(2024, 1, 16)), day(2024, 1, 3));
    EXPECT_EQ(table.beginDateForDate(day(2024, 1, 17)), day(2024, 1, 17));
    EXPECT_EQ(table.beginDateForDate(day(2024, 1, 2)), std::nullopt);

    QBDateLookupTable monthly;
    monthly.setPeriod(QBDuration::durationWithMonths(1));
    // The last date is an exclusive bound reduced to its day. Noon on the 31st therefore excludes
    // the whole 31st, even its midnight, and the 30th is the last day answered.
    monthly.setFixedLastDate(day(2024, 3, 31, 12));
    EXPECT_EQ(monthly.beginDateForDate(day(2024, 3, 30)), day(2024, 3, 1));
    EXPECT_EQ(monthly.beginDateForDate(day(2024, 3, 31)), std::nullopt);
    EXPECT_EQ(monthly.beginDateForDate(day(2024, 5, 2)), std::nullopt);
}

TEST(QBDateLookupTable, MonthEndAnchorMovesToTheFirstShorterMonth)
{
    QBDateLookupTable table;
    table.setPeriod(QBDuration::durationWithMonths(1));
    // Each boundary is stepped from the previous one, not from the anchor: 31 January, 28
    // February, 28 March. Stepping from the anchor would give 31 March and put 29 March in the
    // February period.
    table.setFixedFirstDate(day(2023, 1, 31));
    EXPECT_EQ(table.beginDateForDate(day(2023, 2, 15)), day(2023, 1, 31));
    EXPECT_EQ(table.beginDateForDate(day(2023, 3, 1)), day(2023, 2, 28));
    EXPECT_EQ(table.beginDateForDate(day(2023, 3, 29)), day(2023, 3, 28));
}

TEST(QBDateLookupTable, NothingWithoutAValidPeriodOrDate)
{
    QBDateLookupTable table;
    EXPECT_EQ(table.beginDateForDate(day(2024, 1, 1)), std::nullopt);
    table.setPeriod(QBDuration::durationWithDays(0));
    EXPECT_EQ(table.beginDateForDate(day(2024, 1, 1)), std::nullopt);
    table.setPeriod(QBDuration::durationWithDays(1));
    EXPECT_EQ(table.beginDateForDate(std::nullopt), std::nullopt);
    // None of the failed queries may leave entries behind, not even the last one, where the period
    // was valid and only the date was missing.
    EXPECT_EQ(table.count(), 0);
}

// A period with a unit outside 0-3 (a damaged document) never moved the boundaries, so growing
// the table looped forever.
TEST(QBDateLookupTable, UnknownUnitStopsAtOnce)
{
    QBDateLookupTable table;
    table.setPeriod(QBDuration(9, 1));
    EXPECT_EQ(table.beginDateForDate(day(2024, 5, 5)), std::nullopt);
    EXPECT_EQ(table.endDateForDate(day(2024, 5, 5)), std::nullopt);
    EXPECT_EQ(table.count(), 0);
}

TEST(QBDateLookupTable, ChangesThatClearTheTable)
{
    QBDateLookupTable table;
    table.setPeriod(QBDuration::durationWithMonths(1));
    ASSERT_TRUE(table.beginDateForDate(day(2024, 3, 15)));
    // This bound lies beyond the built end of 1 April, so existing entries stay correct and are
    // kept.
    table.setFixedLastDate(day(2024, 12, 1));
    EXPECT_GT(table.count(), 0);
    // Setting a value equal to the current one must not clear the table; the same holds for the
    // equal period below, which is a different object. A changed period or first date moves the
    // boundaries, so the entries are dropped.
    table.setFixedFirstDate(table.fixedFirstDate());
    EXPECT_GT(table.count(), 0);
    table.setPeriod(QBDuration::durationWithMonths(1));
    EXPECT_GT(table.count(), 0);
    table.setPeriod(QBDuration::durationWithMonths(2));
    EXPECT_EQ(table.count(), 0);
    ASSERT_TRUE(table.beginDateForDate(day(2024, 3, 15)));
    table.setFixedFirstDate(day(2024, 2, 1));
    EXPECT_EQ(table.count(), 0);
}

TEST(QBDateLookupTable, DatesBetweenUseTheBuiltEntries)
{
    QBDateLookupTable table;
    table.setPeriod(QBDuration::durationWithMonths(1));
    ASSERT_TRUE(table.beginDateForDate(day(2024, 3, 15)));
    // The list begins with the start of the period containing the lower date, so 15 January yields
    // 1 January.
    EXPECT_EQ(table.datesBetweenDate(day(2024, 1, 15), day(2024, 3, 20)), (QList<QDateTime>{day(2024, 1, 1), day(2024, 2, 1), day(2024, 3, 1)}));
    // This call does not grow the table. A range before the built entries gives nothing, and the
    // next one, reaching into 2025, is cut at the built end; 1 April is missing because it is only
    // the exclusive bound. A reversed range is empty too.
    EXPECT_TRUE(table.datesBetweenDate(day(2023, 1, 1), day(2023, 6, 1)).isEmpty());
    EXPECT_EQ(table.datesBetweenDate(day(2024, 2, 10), day(2025, 1, 1)), (QList<QDateTime>{day(2024, 2, 1), day(2024, 3, 1)}));
    EXPECT_TRUE(table.datesBetweenDate(day(2024, 3, 1), day(2024, 2, 1)).isEmpty());
}

} // namespace
