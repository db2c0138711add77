#pragma once

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <optional>

// The Gregorian calendar of the user: the first weekday of the current locale and the system
// time zone, unless set otherwise. Instants go in and come out as QDateTime in UTC; fields are
// read and assembled in the calendar's time zone.
class QBCalendar {
public:
    struct Components {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        int weekday = 0; // 1 = Sunday ... 7 = Saturday
    };

    QBCalendar() = default;

    // The calling thread's calendar: made at its first use there, never shared, never locked.
    // It follows the current default locale and the system time zone unless set otherwise.
    static QBCalendar& threadSafeCalendar();

    // 1 = Sunday ... 7 = Saturday; unset: the current locale's first day of the week.
    int firstWeekday() const;
    void setFirstWeekday(std::optional<int> weekday);
    // Unset: the system time zone (which follows TZ).
    std::optional<QTimeZone> timeZone() const { return timeZone_; }
    void setTimeZone(const std::optional<QTimeZone>& zone) { timeZone_ = zone; }

    Components components(const QDateTime& date) const;
    // The instant of those fields; fields out of range roll over (day 0 is the last day of the
    // previous month, month 13 is January of the next year, hour 24 is the next day).
    QDateTime dateWithYear(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) const;
    // All amounts at once: months and years first (the day clamped to the new month's length:
    // 31 January + 1 month = the last day of February), then days keeping the wall-clock time,
    // then hours, minutes and seconds as elapsed time.
    QDateTime dateByAdding(const QDateTime& date, int years, int months, int days, qint64 hours = 0, qint64 minutes = 0,
                           qint64 seconds = 0) const;
    static int numberOfDaysInMonth(int year, int month);
    // The Julian day number of the day an instant (ms since the epoch) falls on in the system's
    // zone, read from the days' first instants, which reading stored days has mostly found
    // already; none when a day around it has no first instant (the caller asks Qt).
    static std::optional<qint64> localDayOfInstant(qint64 msecs);
    // The same day, from Qt's conversion where the first instants do not tell it (Qt sets the
    // zone up again on each call, which stats the zone file when TZ is unset).
    static qint64 localJulianDay(qint64 msecs);
    // The first instant of a day in the system's zone, in ms since the epoch, as Qt's
    // startOfDay gives it, remembered per day; none when the day has none.
    static std::optional<qint64> localDayStartMSecs(const QDate& date);

    // The date and wall-clock time the instant shows in this calendar.
    QDateTime toCalendarTime(const QDateTime& date) const;
    // The instant showing that local date and time in this calendar (midnight: the day's first instant).
    QDateTime fromCalendarTime(const QDate& date, const QTime& time) const;

private:
    std::optional<int> firstWeekday_;
    std::optional<QTimeZone> timeZone_;
};
