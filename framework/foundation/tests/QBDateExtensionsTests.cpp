#include "foundation/QBCalendar.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"

#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>


namespace {

using ZVTestEnvironment::ScopedLocale;
using ZVTestEnvironment::ScopedTimeZone;

// A wall-clock time in the current time zone.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

QString shown(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

const char* const kZones[] = {"UTC", "Europe/Zurich", "America/New_York", "Pacific/Auckland"};

TEST(QBDateExtensions, BoundariesInEveryZone)
{
    for (const char* zone : kZones) {
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        const struct {
            QDateTime (*op)(const QDateTime&);
            QDateTime date;
            const char* expected;
        } cases[] = {
            {QB::endOfMonth, local(2024, 2, 10, 12), "2024-02-29 23:59:59"},
            {QB::endOfMonth, local(2024, 2, 29, 23, 59, 59), "2024-02-29 23:59:59"},
            {QB::endOfMonth, local(2023, 2, 1), "2023-02-28 23:59:59"},
            {QB::endOfMonth, local(2023, 4, 10, 8), "2023-04-30 23:59:59"},
            {QB::startOfMonth, local(2023, 4, 10, 8), "2023-04-01 00:00:00"},
            {QB::startOfYear, local(2023, 6, 15, 13), "2023-01-01 00:00:00"},
            {QB::endOfYear, local(2023, 6, 15, 13), "2023-12-31 23:59:59"},
            {QB::startOfDay, local(2024, 3, 31, 15, 30), "2024-03-31 00:00:00"},
            {QB::endOfDay, local(2024, 3, 31, 1, 30), "2024-03-31 23:59:59"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(shown(c.op(c.date)), QString::fromLatin1(c.expected)) << shown(c.date).toStdString();
    }
}

TEST(QBDateExtensions, WeeksStartOnTheLocaleFirstWeekday)
{
    {
        ScopedLocale locale(QStringLiteral("fr_FR")); // Monday
        EXPECT_EQ(shown(QB::startOfWeek(local(2024, 1, 7, 12))), QStringLiteral("2024-01-01 00:00:00"));
        EXPECT_EQ(shown(QB::endOfWeek(local(2024, 1, 1, 12))), QStringLiteral("2024-01-07 23:59:59"));
        EXPECT_EQ(shown(QB::startOfWeek(local(2024, 1, 1, 0))), QStringLiteral("2024-01-01 00:00:00"));
    }
    {
        ScopedLocale locale(QStringLiteral("en_US")); // Sunday
        EXPECT_EQ(shown(QB::startOfWeek(local(2024, 1, 2, 9))), QStringLiteral("2023-12-31 00:00:00"));
        EXPECT_EQ(shown(QB::endOfWeek(local(2024, 1, 2, 9))), QStringLiteral("2024-01-06 23:59:59"));
    }
}

TEST(QBDateExtensions, ArithmeticClampsToTheMonthEnd)
{
    ScopedTimeZone tz("Europe/Zurich");
    const struct {
        QDateTime date;
        int years, months, days;
        const char* expected;
    } cases[] = {
        {local(2024, 1, 31, 10), 0, 1, 0, "2024-02-29 10:00:00"},
        {local(2023, 1, 31, 10), 0, 1, 0, "2023-02-28 10:00:00"},
        {local(2024, 2, 29), 1, 0, 0, "2025-02-28 00:00:00"},
        {local(2024, 2, 29), 1, 1, 0, "2025-03-29 00:00:00"}, // years and months at once
        {local(2024, 3, 31), 0, -1, 0, "2024-02-29 00:00:00"},
        {local(2024, 3, 30, 12), 0, 0, 1, "2024-03-31 12:00:00"}, // across the spring change: wall clock kept
        {local(2024, 12, 31), 0, 0, -365, "2024-01-01 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(QB::dateByAddingYears(c.date, c.years, c.months, c.days)), QString::fromLatin1(c.expected))
            << shown(c.date).toStdString();
    // Hours are elapsed time: 24 hours across the change of 31 March land at 13:00.
    EXPECT_EQ(shown(QB::dateByAddingYears(local(2024, 3, 30, 12), 0, 0, 0, 24, 0, 0)), QStringLiteral("2024-03-31 13:00:00"));
}

// Wall-clock times skipped by a daylight-saving change gave no date at all.
// A day's first instant is remembered per zone: read again, across more days than are
// remembered at once, and after the zone changes, it stays the zone's own (São Paulo
// skipped midnight when its summer time began).
TEST(QBDateExtensions, DayStartsStayTheZonesOwnAsTheyAreRemembered)
{
    const char* const zones[] = {"UTC", "Europe/Zurich", "America/Sao_Paulo", "Pacific/Auckland", "Europe/Zurich"};
    for (const char* zone : zones) {
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        QBCalendar& calendar = QBCalendar::threadSafeCalendar();
        for (int pass = 0; pass < 2; ++pass) {
            // Every 37th day over two centuries, then every day of one year, read twice.
            for (QDate day(1900, 1, 1); day < QDate(2100, 1, 1); day = day.addDays(37))
                ASSERT_EQ(calendar.fromCalendarTime(day, QTime(0, 0)), day.startOfDay(Qt::LocalTime).toUTC())
                    << day.toString(Qt::ISODate).toStdString();
            for (QDate day(2018, 1, 1); day < QDate(2019, 1, 1); day = day.addDays(1))
                ASSERT_EQ(calendar.fromCalendarTime(day, QTime(0, 0)), day.startOfDay(Qt::LocalTime).toUTC())
                    << day.toString(Qt::ISODate).toStdString();
        }
    }
    ScopedTimeZone saoPaulo("America/Sao_Paulo");
    EXPECT_EQ(shown(QBCalendar::threadSafeCalendar().fromCalendarTime(QDate(2018, 11, 4), QTime(0, 0))),
              QStringLiteral("2018-11-04 01:00:00"));
}

// Zones whose offset changed at midnight (skipped, repeated) or that skipped a whole day
// (Apia, 30 December 2011).
const char* const ZonesWithOddMidnights[] = {"America/Sao_Paulo", "America/Havana", "Asia/Tehran",
                                             "America/Santiago",  "Asia/Beirut",    "Pacific/Apia",
                                             "Australia/Lord_Howe", "Europe/London"};

// A day's first instant, every day across the years a local midnight is read directly and
// past them, in those zones: the same instant Qt's own search finds.
TEST(QBDateExtensions, EveryDaysStartIsTheOneQtFinds)
{
    for (const char* zone : ZonesWithOddMidnights) {
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        const QBCalendar& calendar = QBCalendar::threadSafeCalendar();
        for (QDate day(1968, 1, 1); day < QDate(2041, 1, 1); day = day.addDays(1))
            ASSERT_EQ(calendar.fromCalendarTime(day, QTime(0, 0)), day.startOfDay(Qt::LocalTime).toUTC())
                << day.toString(Qt::ISODate).toStdString();
    }
}

// Around every day's first instant, in the same zones: the day an instant falls on is the
// one Qt's conversion finds, or none is told (then the caller asks Qt).
TEST(QBDateExtensions, AnInstantsLocalDayIsTheOneQtFinds)
{
    for (const char* zone : ZonesWithOddMidnights) {
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        int told = 0;
        int asked = 0;
        for (QDate day(1968, 1, 1); day < QDate(2041, 1, 1); day = day.addDays(1)) {
            const QDateTime first = day.startOfDay(Qt::LocalTime);
            if (!first.isValid())
                continue;
            const qint64 start = first.toMSecsSinceEpoch();
            for (const qint64 msecs : {start - 1, start, start + (5 * 60 + 47) * 60 * 1000}) {
                ++asked;
                const std::optional<qint64> local = QBCalendar::localDayOfInstant(msecs);
                if (!local)
                    continue;
                ++told;
                ASSERT_EQ(*local, QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime().date().toJulianDay())
                    << msecs;
            }
        }
        EXPECT_GT(told, asked * 99 / 100);
    }
}

TEST(QBDateExtensions, SkippedWallClockTimesMoveForward)
{
    ScopedTimeZone tz("Europe/Zurich");
    EXPECT_EQ(shown(QB::dateWithYear(2024, 3, 31, 2, 30, 0)), QStringLiteral("2024-03-31 03:30:00"));
    EXPECT_EQ(shown(QB::dateByAddingYears(local(2024, 3, 30, 2, 30), 0, 0, 1)), QStringLiteral("2024-03-31 03:30:00"));
    EXPECT_EQ(shown(QB::dateByAddingYears(local(2024, 2, 29, 2, 15), 0, 1, 2)), QStringLiteral("2024-03-31 03:15:00"));
}

TEST(QBDateExtensions, FieldsRollOver)
{
    EXPECT_EQ(shown(QB::dateWithYear(2024, 3, 0)), QStringLiteral("2024-02-29 00:00:00"));
    EXPECT_EQ(shown(QB::dateWithYear(2023, 13, 1)), QStringLiteral("2024-01-01 00:00:00"));
    EXPECT_EQ(shown(QB::dateWithYear(2023, 4, 31)), QStringLiteral("2023-05-01 00:00:00"));
    EXPECT_EQ(shown(QB::dateWithYear(2023, 0, 1)), QStringLiteral("2022-12-01 00:00:00"));
    EXPECT_EQ(shown(QB::dateWithYear(2023, 1, 1, 24, 0, 0)), QStringLiteral("2023-01-02 00:00:00"));
    EXPECT_EQ(shown(QB::dateWithYear(2023, 1, 1, 0, 0, -1)), QStringLiteral("2022-12-31 23:59:59"));
    const QDateTime d = QB::dateWithYear(2024, 5, 17, 8, 9, 10);
    EXPECT_EQ(QB::yearOfCommonEra(d), 2024);
    EXPECT_EQ(QB::monthOfYear(d), 5);
    EXPECT_EQ(QB::dayOfMonth(d), 17);
    EXPECT_EQ(QB::hourOfDay(d), 8);
    EXPECT_EQ(QB::minuteOfHour(d), 9);
    EXPECT_EQ(QB::secondOfMinute(d), 10);
}

TEST(QBDateExtensions, TodayChangesAtMidnight)
{
    for (const char* zone : kZones) {
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        QBScopedClock clock(local(2024, 3, 9, 23, 59, 59));
        EXPECT_EQ(shown(QB::today()), QStringLiteral("2024-03-09 00:00:00"));
        clock.set(local(2024, 3, 10, 0, 0, 0));
        EXPECT_EQ(shown(QB::today()), QStringLiteral("2024-03-10 00:00:00"));
        clock.set(local(2024, 3, 10, 0, 0, 1));
        EXPECT_EQ(shown(QB::today()), QStringLiteral("2024-03-10 00:00:00"));
    }
}

// The cached bounds used to come from two readings of the clock: one before midnight gave the
// start, one after it the end, and the next day answered the previous one until its end.
TEST(QBDateExtensions, TodayBoundsComeFromOneInstant)
{
    QBScopedClock clock(local(2024, 6, 1, 12));
    int readings = 0;
    QDateTime later;
    QBClock::setNowProvider([&] {
        ++readings;
        if (later.isValid())
            return later;
        return readings <= 2 ? local(2024, 6, 1, 23, 59, 59).addMSecs(900) : local(2024, 6, 2, 0, 0, 0).addMSecs(100);
    });
    EXPECT_EQ(shown(QB::today()), QStringLiteral("2024-06-01 00:00:00"));
    later = local(2024, 6, 2, 10);
    EXPECT_EQ(shown(QB::today()), QStringLiteral("2024-06-02 00:00:00"));
}

// The day built last is kept only while the clock stays in it: going back to a day asked
// before answers that day.
TEST(QBDateExtensions, TodayFollowsTheClockBackAndForth)
{
    ScopedTimeZone tz("Europe/Zurich");
    QBScopedClock clock(local(2024, 6, 1, 12));
    const struct {
        QDateTime now;
        const char* day;
    } cases[] = {
        {local(2024, 6, 1, 12), "2024-06-01 00:00:00"},
        {local(2024, 6, 2, 8), "2024-06-02 00:00:00"},
        {local(2024, 6, 1, 18), "2024-06-01 00:00:00"},
        {local(2024, 6, 1, 23, 59, 59), "2024-06-01 00:00:00"},
        {local(2024, 10, 27, 2, 30), "2024-10-27 00:00:00"},
    };
    for (const auto& c : cases) {
        clock.set(c.now);
        EXPECT_EQ(shown(QB::today()), QString::fromLatin1(c.day)) << shown(c.now).toStdString();
        EXPECT_EQ(shown(QB::today()), QString::fromLatin1(c.day)) << shown(c.now).toStdString();
    }
    // A clock without an instant is not in the day kept from before.
    QBClock::setNowProvider([] { return QDateTime(); });
    EXPECT_EQ(QB::today(), QB::startOfDay(QDateTime()));
}

TEST(QBDateExtensions, ComparesIgnoringTime)
{
    ScopedTimeZone tz("America/New_York");
    EXPECT_EQ(QB::compareIgnoringTime(local(2024, 5, 1, 10), local(2024, 5, 1, 18)), 0);
    EXPECT_TRUE(QB::isEqualToDateIgnoringTime(local(2024, 5, 1, 0), local(2024, 5, 1, 23, 59, 59)));
    EXPECT_EQ(QB::compareIgnoringTime(local(2024, 5, 1, 23), local(2024, 5, 2, 1)), -1);
    EXPECT_EQ(QB::compareIgnoringTime(local(2024, 5, 3), local(2024, 5, 2, 23)), 1);
}

TEST(QBDateExtensions, WallClockFromAnotherZone)
{
    ScopedTimeZone tz("Europe/Zurich");
    const QDateTime inTokyo(QDate(2024, 1, 15), QTime(9, 30), QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(shown(QB::updateFromTimeZoneWithName(inTokyo, QStringLiteral("Asia/Tokyo"))), QStringLiteral("2024-01-15 09:30:00"));
    EXPECT_EQ(QB::updateFromTimeZoneWithName(inTokyo, QStringLiteral("No/Such_Zone")), inTokyo);
}

TEST(QBDateExtensions, GraphIntervalsTruncateTowardZero)
{
    EXPECT_EQ(QB::timeIntervalForGraph(QB::referenceDate().addMSecs(1900)), QBDecimal(1));
    EXPECT_EQ(QB::timeIntervalForGraph(QB::referenceDate().addMSecs(-1900)), QBDecimal(-1));
    EXPECT_EQ(QB::dateWithTimeIntervalForGraph(QBDecimal(86400)), QDateTime(QDate(2001, 1, 2), QTime(0, 0), Qt::UTC));
}

} // namespace
