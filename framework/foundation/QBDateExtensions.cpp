/*
 * Works out calendar fields, the bounds of days, weeks, months and years, and second counts for
 * graphs. The calendar functions split an instant with one shared calendar and build a new instant
 * from the parts. today() adds a cache of the current day, packed in one atomic word, with a mutex
 * around its refill and its clearing. A cached day is checked only against the clock, so when the
 * calendar starts to place midnight elsewhere, forgetCachedToday has to be called.
 */
#include "foundation/QBDateExtensions.h"

#include "foundation/QBCalendar.h"
#include "foundation/QBClock.h"

#include <QMutex>
#include <QTimeZone>

#include <atomic>
#include <cmath>

namespace {
QBCalendar& calendar()
{
    return QBCalendar::threadSafeCalendar();
}

// The cached day as one word, so that a reader never sees the start of one day with the end of
// another: start in seconds since 1970 (upper 44 bits, signed) and the day's length in seconds
// (lower 20 bits). 0 means empty.
std::atomic<quint64> cachedDay{0};
QMutex cachedDayLock;

constexpr int kLengthBits = 20;

// The length must be non-negative and fit in 20 bits, or it would spill into the start. A usual
// day stores 86,399, well below the maximum of 1,048,575.
quint64 packDay(qint64 startSeconds, qint64 lengthSeconds)
{
    return (static_cast<quint64>(startSeconds) << kLengthBits) | static_cast<quint64>(lengthSeconds);
}
} // namespace

namespace QB {
int yearOfCommonEra(const QDateTime& date)
{
    return calendar().components(date).year;
}
int monthOfYear(const QDateTime& date)
{
    return calendar().components(date).month;
}
int dayOfMonth(const QDateTime& date)
{
    return calendar().components(date).day;
}
int hourOfDay(const QDateTime& date)
{
    return calendar().components(date).hour;
}
int minuteOfHour(const QDateTime& date)
{
    return calendar().components(date).minute;
}
int secondOfMinute(const QDateTime& date)
{
    return calendar().components(date).second;
}

QDateTime today()
{
    // Asked for every new transaction: the clock is read as a number, and each thread keeps
    // the day it last built while the shared word still names it.
    thread_local quint64 keptPacked = 0;
    thread_local QDateTime keptStart;
    const std::optional<qint64> nowMSecs = QBClock::nowMSecsSinceEpoch();
    const quint64 packed = cachedDay.load(std::memory_order_acquire);
    if (packed != 0) {
        // The shift is done on the signed value, so a start before 1970 keeps its sign.
        const qint64 start = static_cast<qint64>(packed) >> kLengthBits;
        const qint64 end = start + static_cast<qint64>(packed & ((1U << kLengthBits) - 1));
        const qint64 msecs = nowMSecs ? *nowMSecs : QDateTime().toMSecsSinceEpoch();
        // The end is the instant 23:59:59.000, so the rest of that last second misses the cache.
        // It takes the slower path below and gets the same day.
        if (msecs >= start * 1000 && msecs <= end * 1000) {
            if (keptPacked != packed) {
                keptStart = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
                keptPacked = packed;
            }
            return keptStart;
        }
    }
    const QDateTime now = nowMSecs ? QDateTime::fromMSecsSinceEpoch(*nowMSecs, Qt::UTC) : QDateTime();
    // Computing and storing under the lock means that forgetCachedToday cannot clear the word in
    // between and then have an older day stored over it.
    QMutexLocker locker(&cachedDayLock);
    // One instant gives both bounds: reading the clock again for the end could land after
    // midnight and pair today's end with yesterday's start.
    const QDateTime start = startOfDay(now);
    const QDateTime end = endOfDay(now);
    const qint64 startSeconds = start.toSecsSinceEpoch();
    const qint64 length = end.toSecsSinceEpoch() - startSeconds;
    // A day that is invalid or does not fit the packed form is still returned, just not cached.
    // Zero is refused because it marks the empty cache.
    if (start.isValid() && end.isValid() && length > 0 && length < (1 << kLengthBits) && startSeconds > -(qint64(1) << 42)
        && startSeconds < (qint64(1) << 42) && packDay(startSeconds, length) != 0)
        cachedDay.store(packDay(startSeconds, length), std::memory_order_release);
    return start;
}

void forgetCachedToday()
{
    QMutexLocker locker(&cachedDayLock);
    cachedDay.store(0, std::memory_order_release);
}

QDateTime dateWithYear(int year, int month, int day)
{
    return calendar().dateWithYear(year, month, day);
}

QDateTime dateWithYear(int year, int month, int day, int hour, int minute, int second)
{
    return calendar().dateWithYear(year, month, day, hour, minute, second);
}

QDateTime dateByAddingYears(const QDateTime& date, int years, int months, int days)
{
    return calendar().dateByAdding(date, years, months, days);
}

QDateTime dateByAddingYears(const QDateTime& date, int years, int months, int days, qint64 hours, qint64 minutes, qint64 seconds)
{
    return calendar().dateByAdding(date, years, months, days, hours, minutes, seconds);
}

QDateTime startOfDay(const QDateTime& date)
{
    const auto c = calendar().components(date);
    return calendar().dateWithYear(c.year, c.month, c.day);
}

// The end is given to the second, so an instant half a second after 23:59:59 compares as later
// than the end of its own day.
QDateTime endOfDay(const QDateTime& date)
{
    const auto c = calendar().components(date);
    return calendar().dateWithYear(c.year, c.month, c.day, 23, 59, 59);
}

QDateTime startOfWeek(const QDateTime& date)
{
    const QBCalendar& cal = calendar();
    const auto c = cal.components(date);
    const int f = cal.firstWeekday();
    // Adding 7 before the remainder keeps the step back between 0 and 6: with a first weekday of
    // 2, weekday 1 goes back (1 - 2 + 7) % 7 = 6 days. The resulting day can be zero or negative
    // early in a month, so dateWithYear has to carry it into the month before.
    return cal.dateWithYear(c.year, c.month, c.day - ((c.weekday - f + 7) % 7));
}

QDateTime endOfWeek(const QDateTime& date)
{
    const QBCalendar& cal = calendar();
    const auto c = cal.components(date);
    const int f = cal.firstWeekday();
    // The mirror of startOfWeek: with a first weekday of 2, weekday 2 goes forward 6 days and
    // weekday 1 none. The day can exceed the length of the month and relies on the same carrying.
    return cal.dateWithYear(c.year, c.month, c.day + ((f - c.weekday + 6) % 7), 23, 59, 59);
}

QDateTime startOfMonth(const QDateTime& date)
{
    const auto c = calendar().components(date);
    return calendar().dateWithYear(c.year, c.month, 1);
}

QDateTime endOfMonth(const QDateTime& date)
{
    const auto c = calendar().components(date);
    // The year is needed as well as the month because the length of February depends on it.
    return calendar().dateWithYear(c.year, c.month, QBCalendar::numberOfDaysInMonth(c.year, c.month), 23, 59, 59);
}

QDateTime startOfYear(const QDateTime& date)
{
    const auto c = calendar().components(date);
    return calendar().dateWithYear(c.year, 1, 1);
}

QDateTime endOfYear(const QDateTime& date)
{
    const auto c = calendar().components(date);
    return calendar().dateWithYear(c.year, 12, 31, 23, 59, 59);
}

QDateTime updateFromTimeZoneWithName(const QDateTime& date, const QString& zoneName)
{
    const QTimeZone zone(zoneName.toUtf8());
    // An unknown zone name or an invalid date returns the date unchanged, with no sign to the
    // caller that nothing was converted.
    if (!zone.isValid() || !date.isValid())
        return date;
    const QDateTime there = date.toTimeZone(zone);
    // The clock reading in the named zone is handed to the calendar as its own time, so the
    // reading is kept and the instant itself may change.
    return calendar().fromCalendarTime(there.date(), there.time());
}

bool isEqualToDateIgnoringTime(const QDateTime& date, const QDateTime& other)
{
    return startOfDay(date) == startOfDay(other);
}

int compareIgnoringTime(const QDateTime& date, const QDateTime& other)
{
    const qint64 a = startOfDay(date).toMSecsSinceEpoch();
    const qint64 b = startOfDay(other).toMSecsSinceEpoch();
    return a < b ? -1 : (a > b ? 1 : 0);
}

QDateTime referenceDate()
{
    return QDateTime::fromMSecsSinceEpoch(referenceDateMSecs, Qt::UTC);
}

QBDecimal timeIntervalForGraph(const QDateTime& date)
{
    // Dates before the reference give negative values: -1500 ms becomes -1, not -2. An invalid
    // date makes msecsTo return 0 and so looks like the reference date itself.
    const qint64 msecs = referenceDate().msecsTo(date);
    return QBDecimal::decimalNumberWithInteger(msecs / 1000); // integer division truncates toward zero
}

QDateTime dateWithTimeIntervalForGraph(const QBDecimal& interval)
{
    const double seconds = interval.toDouble();
    // The bound keeps the product with 1000 at no more than 1e17, inside the range of qint64.
    // Beyond it, or for a value that is not finite, the result is an invalid date.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
        return {};
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}
} // namespace QB
