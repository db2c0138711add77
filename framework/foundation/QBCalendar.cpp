#include "foundation/QBCalendar.h"

#include "foundation/QBLocalZoneCache.h"

#include <QLocale>

#include <array>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>

namespace {

// The first instants of 256 consecutive days, in ms since the epoch, filled as they are asked:
// a document's days cluster, so a few blocks hold them at 8 bytes a day.
struct DayStarts {
    static constexpr int DaysShift = 8;
    static constexpr qint64 Unknown = std::numeric_limits<qint64>::min();
    static constexpr qint64 Invalid = Unknown + 1;
    std::array<qint64, size_t(1) << DaysShift> msecs;
    DayStarts() { msecs.fill(Unknown); }
};

// The local midnight of a day the C library finds on that day, in ms since the epoch:
// the one mktime call Qt's own reading makes first (it makes a second to give the
// instant back, and each stats the zone file when TZ is unset). None for a midnight
// skipped by a change of the zone's offset, and outside the years Qt reads through
// mktime alone: Qt's search decides those.
std::optional<qint64> localMidnight(const QDate& date)
{
    // The day's parts taken at once: each of Qt's getters works the Julian day out again.
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1971 || year > 2037)
        return std::nullopt;
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == std::time_t(-1) || local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0
        || local.tm_mday != day || local.tm_mon != month - 1 || local.tm_year != year - 1900)
        return std::nullopt;
    return qint64(seconds) * 1000;
}

// The first instant of a day in the system's zone in ms since the epoch, DayStarts::Invalid
// when it has none.
qint64 startOfLocalDayMSecs(const QDate& date)
{
    if (!date.isValid())
        return DayStarts::Invalid;
    thread_local QBLocalZoneCache<qint64, std::shared_ptr<DayStarts>, 64> cache; // 64 blocks: some 45 years
    const qint64 day = date.toJulianDay();
    const std::shared_ptr<DayStarts>& block =
        cache.value(day >> DayStarts::DaysShift, [] { return std::make_shared<DayStarts>(); });
    qint64& msecs = block->msecs[size_t(day & ((qint64(1) << DayStarts::DaysShift) - 1))];
    if (msecs == DayStarts::Unknown) {
        if (const std::optional<qint64> midnight = localMidnight(date)) {
            msecs = *midnight;
        } else {
            const QDateTime start = date.startOfDay(Qt::LocalTime);
            msecs = start.isValid() ? start.toMSecsSinceEpoch() : DayStarts::Invalid;
        }
    }
    return msecs;
}

// The first instant of a day in the system's zone.
QDateTime startOfLocalDay(const QDate& date)
{
    const qint64 msecs = startOfLocalDayMSecs(date);
    return msecs == DayStarts::Invalid ? QDateTime() : QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

} // namespace

std::optional<qint64> QBCalendar::localDayOfInstant(qint64 msecs)
{
    constexpr qint64 DayMSecs = 24 * 3600 * 1000;
    constexpr qint64 EpochJulianDay = 2440588;
    // Zone offsets stay within a day of universal time: the local day is the universal one or
    // a neighbour, the one whose first instant is the last not after the instant.
    const qint64 universal = msecs / DayMSecs - (msecs % DayMSecs < 0 ? 1 : 0) + EpochJulianDay;
    const auto start = [](qint64 day) { return startOfLocalDayMSecs(QDate::fromJulianDay(day)); };
    qint64 day = universal;
    qint64 first = start(day);
    if (first == DayStarts::Invalid)
        return std::nullopt;
    if (msecs < first) {
        --day;
        first = start(day);
        if (first == DayStarts::Invalid || msecs < first)
            return std::nullopt;
        return day;
    }
    for (; day <= universal + 1; ++day) {
        const qint64 next = start(day + 1);
        if (next == DayStarts::Invalid)
            return std::nullopt;
        if (msecs < next)
            return day;
    }
    return std::nullopt;
}

std::optional<qint64> QBCalendar::localDayStartMSecs(const QDate& date)
{
    const qint64 msecs = startOfLocalDayMSecs(date);
    return msecs == DayStarts::Invalid ? std::nullopt : std::optional<qint64>(msecs);
}

qint64 QBCalendar::localJulianDay(qint64 msecs)
{
    if (const std::optional<qint64> day = localDayOfInstant(msecs))
        return *day;
    return QDateTime::fromMSecsSinceEpoch(msecs).toLocalTime().date().toJulianDay();
}

QBCalendar& QBCalendar::threadSafeCalendar()
{
    thread_local QBCalendar calendar;
    return calendar;
}

int QBCalendar::firstWeekday() const
{
    if (firstWeekday_)
        return *firstWeekday_;
    // Qt counts Monday = 1 ... Sunday = 7.
    return static_cast<int>(QLocale().firstDayOfWeek()) % 7 + 1;
}

void QBCalendar::setFirstWeekday(std::optional<int> weekday)
{
    if (weekday && (*weekday < 1 || *weekday > 7))
        weekday.reset();
    firstWeekday_ = weekday;
}

QDateTime QBCalendar::toCalendarTime(const QDateTime& date) const
{
    return timeZone_ ? date.toTimeZone(*timeZone_) : date.toLocalTime();
}

QDateTime QBCalendar::fromCalendarTime(const QDate& date, const QTime& time) const
{
    if (!date.isValid())
        return {};
    if (time == QTime(0, 0))
        return timeZone_ ? date.startOfDay(*timeZone_).toUTC() : startOfLocalDay(date);
    const QDateTime local = timeZone_ ? QDateTime(date, time, *timeZone_) : QDateTime(date, time, Qt::LocalTime);
    if (local.isValid())
        return local.toUTC();
    // A wall-clock time skipped by a daylight-saving change: moved forward by the length of the
    // gap, as it would read with the offset in force before the change.
    const QDateTime dayBefore = timeZone_ ? QDateTime(date.addDays(-1), time, *timeZone_)
                                          : QDateTime(date.addDays(-1), time, Qt::LocalTime);
    if (!dayBefore.isValid())
        return {};
    const qint64 naive = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    return QDateTime::fromMSecsSinceEpoch(naive - qint64(dayBefore.offsetFromUtc()) * 1000, Qt::UTC);
}

QBCalendar::Components QBCalendar::components(const QDateTime& date) const
{
    Components c;
    if (!date.isValid())
        return c;
    const QDateTime local = toCalendarTime(date);
    const QDate day = local.date();
    const QTime time = local.time();
    c.year = day.year();
    c.month = day.month();
    c.day = day.day();
    c.hour = time.hour();
    c.minute = time.minute();
    c.second = time.second();
    c.weekday = day.dayOfWeek() % 7 + 1;
    return c;
}

namespace {
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

QDateTime QBCalendar::dateWithYear(int year, int month, int day, int hour, int minute, int second) const
{
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    const qint64 extraDays = floorDiv(seconds, 86400);
    const qint64 timeOfDay = seconds - extraDays * 86400;
    const qint64 monthIndex = qint64(month) - 1;
    const qint64 y = qint64(year) + floorDiv(monthIndex, 12);
    const int m = static_cast<int>(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    if (y < -4000000 || y > 4000000)
        return {};
    const QDate first(static_cast<int>(y), m, 1);
    const QDate date = first.addDays(qint64(day) - 1 + extraDays);
    return fromCalendarTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(timeOfDay * 1000)));
}

QDateTime QBCalendar::dateByAdding(const QDateTime& date, int years, int months, int days, qint64 hours, qint64 minutes,
                                   qint64 seconds) const
{
    if (!date.isValid())
        return {};
    const QDateTime local = toCalendarTime(date);
    const qint64 totalMonths = qint64(years) * 12 + months;
    if (totalMonths > 12 * 1000000LL || totalMonths < -12 * 1000000LL)
        return {};
    QDate day = local.date().addMonths(static_cast<int>(totalMonths)).addDays(days);
    QDateTime result = fromCalendarTime(day, local.time());
    const qint64 elapsed = hours * 3600 + minutes * 60 + seconds;
    if (elapsed != 0)
        result = result.addSecs(elapsed);
    return result.toUTC();
}

int QBCalendar::numberOfDaysInMonth(int year, int month)
{
    return QDate(year, month, 1).daysInMonth();
}
