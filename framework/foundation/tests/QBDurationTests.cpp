/*
 * Checks a duration made of a unit and an amount: adding it to dates, counting how often it fits
 * between two dates, comparing, describing and archiving it. Adding works on the local calendar,
 * so dates are built in the zone in force and the arithmetic is repeated in several zones.
 * Counting has to agree with adding, including at month ends, and must come to an end for amounts
 * and units that cannot move a date.
 */
#include "foundation/QBDuration.h"

#include "platform/QBLocalizedString.h"

#include "ZVTestEnvironment.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using ZVTestEnvironment::ScopedTimeZone;

// Local time converted to UTC, so the zone has to be set before the call.
QDateTime day(int y, int m, int d, int h = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::LocalTime).toUTC();
}

TEST(QBDuration, AddsCalendarAmounts)
{
    for (const char* zone : {"UTC", "Europe/Zurich", "Australia/Sydney"}) {
        ScopedTimeZone tz(zone);
        SCOPED_TRACE(zone);
        // The second argument multiplies the amount and may be negative. A day missing from the
        // target month falls back to its last day, so 31 January plus one month and 31 March minus
        // one month both give 28 February.
        EXPECT_EQ(QBDuration::durationWithMonths(1).addToDate(day(2023, 1, 31), 1), day(2023, 2, 28));
        EXPECT_EQ(QBDuration::durationWithMonths(1).addToDate(day(2023, 3, 31), -1), day(2023, 2, 28));
        // Three times two weeks is 42 days, and the local hour of 9 is kept.
        EXPECT_EQ(QBDuration::durationWithWeeks(2).addToDate(day(2024, 1, 1, 9), 3), day(2024, 2, 12, 9));
        EXPECT_EQ(QBDuration::durationWithYears(1).addToDate(day(2024, 2, 29), 1), day(2025, 2, 28));
        // Crosses the European clock change of 31 March: noon must stay noon, which adding 48
        // hours would not give in Zurich.
        EXPECT_EQ(QBDuration::durationWithDays(1).addToDate(day(2024, 3, 30, 12), 2), day(2024, 4, 1, 12));
        EXPECT_EQ(QBDuration::durationWithMonths(3).addToDate(day(2024, 1, 15), 4), day(2025, 1, 15));
    }
}

TEST(QBDuration, CountsPeriods)
{
    const QBDuration month = QBDuration::durationWithMonths(1);
    const QBDuration week = QBDuration::durationWithWeeks(1);
    for (const char* zone : {"UTC", "America/New_York"}) {
        ScopedTimeZone tz(zone); // the dates below are midnights of this zone
        // "without" counts complete periods only, "with" also counts a started one: 1 January to
        // 15 April is 3 or 4 months. Swapping the dates flips the sign. From 29 February 2024 the
        // fourth year would end on 29 February 2028, so one day earlier gives 3 or 4. The long day
        // count, 50 × 365 + 12 leap days, would be off if hours were divided across clock changes.
        // Zero and negative amounts count nothing.
        const struct {
            QBDuration duration;
            QDateTime a, b;
            qint64 without, with;
        } cases[] = {
            {month, day(2024, 1, 1), day(2024, 4, 1), 3, 3},
            {month, day(2024, 1, 1), day(2024, 4, 15), 3, 4},
            {month, day(2024, 4, 15), day(2024, 1, 1), -3, -4},
            {week, day(2024, 1, 1), day(2024, 1, 5), 0, 1},
            {month, day(2024, 1, 31), day(2024, 3, 31), 2, 2}, // always from a: no drift at month ends
            {month, day(2024, 1, 1), day(2024, 1, 1), 0, 0},
            {QBDuration::durationWithDays(1), day(1990, 1, 1), day(2040, 1, 1), 18262, 18262},
            {QBDuration::durationWithYears(1), day(2024, 2, 29), day(2028, 2, 28), 3, 4},
            {QBDuration::durationWithDays(0), day(2024, 1, 1), day(2024, 5, 1), 0, 0},
            {QBDuration::durationWithMonths(-2), day(2024, 1, 1), day(2024, 5, 1), 0, 0},
        };
        for (const auto& c : cases) {
            EXPECT_EQ(c.duration.numberOfPeriodsBetweenDate(c.a, c.b, false), c.without)
                << zone << ' ' << c.duration.description().toStdString() << ' ' << c.a.toString(Qt::ISODate).toStdString();
            EXPECT_EQ(c.duration.numberOfPeriodsBetweenDate(c.a, c.b, true), c.with)
                << zone << ' ' << c.duration.description().toStdString() << ' ' << c.a.toString(Qt::ISODate).toStdString();
        }
    }
}

// A unit outside 0-3 from a damaged document made counting loop forever, since adding it never
// moved the date.
TEST(QBDuration, UnknownUnitNeverLoopsAndChangesNothing)
{
    const QBDuration strange(17, 2);
    // isValid() accepts an unknown unit, so a true result does not promise that adding the
    // duration moves a date.
    EXPECT_TRUE(strange.isValid());
    EXPECT_EQ(strange.numberOfPeriodsBetweenDate(day(2024, 1, 1), day(2030, 1, 1), false), 0);
    EXPECT_EQ(strange.numberOfPeriodsBetweenDate(day(2024, 1, 1), day(2030, 1, 1), true), 0);
    EXPECT_EQ(strange.addToDate(day(2024, 1, 1), 5), day(2024, 1, 1));
    EXPECT_TRUE(strange.components().isEmpty());
    EXPECT_EQ(strange.approximateLengthInDays(), 0);
    EXPECT_EQ(strange.description(), QString());
}

TEST(QBDuration, HugeAmountsGiveNoDateInsteadOfOverflowing)
{
    // Tripling the largest 64-bit amount does not fit the type, so the result must be an invalid
    // date rather than a wrapped one. Comparing still has to rank the duration above one day.
    const QBDuration huge = QBDuration::durationWithYears(std::numeric_limits<qint64>::max());
    EXPECT_FALSE(huge.addToDate(day(2024, 1, 1), 3).isValid());
    EXPECT_EQ(huge.numberOfPeriodsBetweenDate(day(2024, 1, 1), day(2030, 1, 1), false), 0);
    EXPECT_EQ(huge.compare(QBDuration::durationWithDays(1)), 1);
}

TEST(QBDuration, ComparesByApproximateLength)
{
    // Lengths are estimates in days, so a year is shorter than twelve months and equal to 366
    // days. A result of 0 means equal length, not the same unit and amount, which is what
    // operator== looks at.
    EXPECT_EQ(QBDuration::durationWithYears(1).compare(QBDuration::durationWithMonths(12)), -1);
    EXPECT_EQ(QBDuration::durationWithWeeks(4).compare(QBDuration::durationWithMonths(1)), -1);
    EXPECT_EQ(QBDuration::durationWithYears(1).compare(QBDuration::durationWithDays(366)), 0);
    EXPECT_EQ(QBDuration::durationWithMonths(1).compare(QBDuration::durationWithWeeks(4)), 1);
}

TEST(QBDuration, EqualityAndHash)
{
    EXPECT_FALSE(QBDuration::durationWithDays(7) == QBDuration::durationWithWeeks(1));
    EXPECT_EQ(QBDuration::durationWithDays(7), QBDuration(QBDuration::Day, 7));
    EXPECT_EQ(qHash(QBDuration::durationWithMonths(3)), qHash(QBDuration(2, 3)));
    // The first and last entries are both 7 days and collapse into one, while 1 week stays
    // separate although it lasts as long. Hash and equality have to agree for this.
    const QSet<QBDuration> set{QBDuration::durationWithDays(7), QBDuration::durationWithWeeks(1), QBDuration(0, 7)};
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(QVariant::fromValue(QBDuration::durationWithMonths(2)), QVariant::fromValue(QBDuration(2, 2)));
    // A default duration is zero days, which is also what an empty archive gives further down.
    EXPECT_EQ(QBDuration(), QBDuration::durationWithDays(0));
}

TEST(QBDuration, DescriptionUsesSingularBelowTwo)
{
    EXPECT_TRUE(QBDuration::durationWithDays(1).description().startsWith(QStringLiteral("1 ")));
    // The singular is picked for every number below 2, so 0 and -3 use it as well. The expected
    // text goes through the same lookup, which keeps the test independent of the language.
    const struct {
        QBDuration duration;
        const char* key;
    } cases[] = {
        {QBDuration::durationWithDays(1), "DurationDay"},     {QBDuration::durationWithWeeks(0), "DurationWeek"},
        {QBDuration::durationWithMonths(2), "DurationMonths"}, {QBDuration::durationWithYears(-3), "DurationYear"},
        {QBDuration::durationWithYears(5), "DurationYears"},   {QBDuration::durationWithDays(2), "DurationDays"},
    };
    for (const auto& c : cases) {
        const QString expected = QString::number(c.duration.numberOfUnits()) + u' '
                                 + QBFrameworkLocalizedString(QString::fromLatin1(c.key));
        EXPECT_EQ(c.duration.description(), expected) << c.key;
    }
}

TEST(QBDuration, ArchiveReadsTheOlderComponentsForm)
{
    QVariantMap archive;
    QBDuration(QBDuration::Week, 3).encodeWithCoder(archive);
    EXPECT_EQ(QBDuration::initWithCoder(archive), QBDuration(QBDuration::Week, 3));
    // Writing also fills the components map, so the amount can be found there under the calendar
    // unit's own key.
    EXPECT_EQ(archive.value(QStringLiteral("components")).toMap().value(QStringLiteral("weekOfYear")).toLongLong(), 3);

    const QVariantMap monthsOnly{{QStringLiteral("components"), QVariantMap{{QStringLiteral("month"), 3}}}};
    EXPECT_EQ(QBDuration::initWithCoder(monthsOnly), QBDuration::durationWithMonths(3));
    // A zero component is skipped, not taken as the unit: day 0 with year 2 reads as two years.
    const QVariantMap zeroDay{{QStringLiteral("components"), QVariantMap{{QStringLiteral("day"), 0}, {QStringLiteral("year"), 2}}}};
    EXPECT_EQ(QBDuration::initWithCoder(zeroDay), QBDuration::durationWithYears(2));
    EXPECT_EQ(QBDuration::initWithCoder({}), QBDuration());
}

} // namespace
