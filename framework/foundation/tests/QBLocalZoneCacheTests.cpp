/*
 * Converts the start of a day to UTC text through a cache of four entries and checks when the
 * cache has to compute again. The counter in the fixture rises only when the cache runs the maker
 * it was given, so the count tells a hit from a miss, while the text tells which zone was used.
 * The zone is state of the whole process: the tests change it around a living cache, by scoped
 * objects or by TZ itself.
 */
#include <gtest/gtest.h>

#include "ZVTestEnvironment.h"
#include "foundation/QBLocalZoneCache.h"
#include "foundation/QBLocalZonePass.h"

#include <QDateTime>

namespace {

// Counts how often the cache had to make a value, and what it handed out.
struct Conversions {
    QBLocalZoneCache<int, QString, 4> cache;
    int made = 0;

    QString dayStart(int julianDay)
    {
        return cache.value(julianDay, [&] {
            ++made;
            // Midnight of 1 July is 22:00 UTC on 30 June in Paris (UTC+2 in summer) and 15:00 UTC
            // in Tokyo (UTC+9).
            return QDate::fromJulianDay(julianDay).startOfDay(Qt::LocalTime).toUTC().toString(Qt::ISODate);
        });
    }
};

} // namespace

TEST(QBLocalZoneCache, RemembersUntilTheZoneChanges)
{
    ZVTestEnvironment::ScopedTimeZone paris("Europe/Paris");
    Conversions conversions;
    const int day = QDate(2026, 7, 1).toJulianDay();
    EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T22:00:00Z"));
    EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T22:00:00Z"));
    EXPECT_EQ(conversions.made, 1);

    ZVTestEnvironment::ScopedTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T15:00:00Z"));
    EXPECT_EQ(conversions.made, 2);
}

TEST(QBLocalZoneCache, StartsAfreshOnceFull)
{
    Conversions conversions;
    const int first = QDate(2026, 1, 1).toJulianDay();
    for (int day = first; day < first + 4; ++day)
        conversions.dayStart(day);
    conversions.dayStart(first);
    EXPECT_EQ(conversions.made, 4) << "a cache with room left must not forget";

    conversions.dayStart(first + 4);
    // Day five found four entries and cleared them (made is 5), so the first day has to be made
    // again (6).
    conversions.dayStart(first);
    EXPECT_EQ(conversions.made, 6) << "a full cache forgets everything before the next entry";
}

TEST(QBLocalZoneCache, ForgetsWhenTheZoneIsSetOrUnset)
{
    ZVTestEnvironment::ScopedTimeZone tokyo("Asia/Tokyo");
    Conversions conversions;
    const int day = QDate(2026, 7, 1).toJulianDay();
    conversions.dayStart(day);

    qunsetenv("TZ");
    conversions.dayStart(day);
    conversions.dayStart(day);
    EXPECT_EQ(conversions.made, 2) << "unsetting the zone is a change; staying unset is not";

    qputenv("TZ", "Asia/Tokyo");
    EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T15:00:00Z"));
    EXPECT_EQ(conversions.made, 3);
}

// A pass takes the zone in force when it began; the change is seen once the outermost
// pass is over, and each new pass reads the zone again.
TEST(QBLocalZoneCache, APassReadsTheZoneOnce)
{
    ZVTestEnvironment::ScopedTimeZone paris("Europe/Paris");
    Conversions conversions;
    const int day = QDate(2026, 7, 1).toJulianDay();
    {
        const QBLocalZonePass pass;
        EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T22:00:00Z"));
        // Declared after the pass, so it is destroyed first: Paris is back before the pass ends.
        ZVTestEnvironment::ScopedTimeZone tokyo("Asia/Tokyo");
        {
            const QBLocalZonePass inner;
            EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T22:00:00Z"));
        }
        EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T22:00:00Z"));
        EXPECT_EQ(conversions.made, 1);
    }
    EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T22:00:00Z")) << "Paris again, as before the pass";
    ZVTestEnvironment::ScopedTimeZone tokyo("Asia/Tokyo");
    {
        const QBLocalZonePass next;
        EXPECT_EQ(conversions.dayStart(day), QStringLiteral("2026-06-30T15:00:00Z"));
    }
    // One value for Paris and one for Tokyo: the Paris read between the two passes was still a
    // hit.
    EXPECT_EQ(conversions.made, 2);
}
