#pragma once

#include "platform/QBDecimal.h"

#include <QDateTime>
#include <QString>

// Date operations on the calling thread's calendar (QBCalendar::threadSafeCalendar()). Dates are
// instants (QDateTime, answered in UTC); calendar fields are those the date shows in the user's
// time zone. No operation locks, except the refill of the cached current day.

namespace QB {
int yearOfCommonEra(const QDateTime& date);
int monthOfYear(const QDateTime& date);  // 1-12
int dayOfMonth(const QDateTime& date);   // 1-31
int hourOfDay(const QDateTime& date);    // 0-23
int minuteOfHour(const QDateTime& date);
int secondOfMinute(const QDateTime& date);

// The start of the current day ("now" from QBClock). Cached process-wide: the bounds of the day
// are taken from one instant and published together, so a call just after midnight never answers
// the previous day.
QDateTime today();
// Drops the cached current day (the clock or the time zone changed).
void forgetCachedToday();

// That day at 00:00:00 (its first instant), or that instant; fields roll over.
QDateTime dateWithYear(int year, int month, int day);
QDateTime dateWithYear(int year, int month, int day, int hour, int minute, int second);

QDateTime dateByAddingYears(const QDateTime& date, int years, int months, int days);
QDateTime dateByAddingYears(const QDateTime& date, int years, int months, int days, qint64 hours, qint64 minutes, qint64 seconds);

QDateTime startOfDay(const QDateTime& date);
QDateTime endOfDay(const QDateTime& date); // 23:59:59
// Weeks start on the calendar's first weekday.
QDateTime startOfWeek(const QDateTime& date);
QDateTime endOfWeek(const QDateTime& date);
QDateTime startOfMonth(const QDateTime& date);
QDateTime endOfMonth(const QDateTime& date);
QDateTime startOfYear(const QDateTime& date);
QDateTime endOfYear(const QDateTime& date);

// The instant that shows, in the calendar's time zone, the wall-clock fields the date shows in
// the named zone. The date itself when the zone is unknown.
QDateTime updateFromTimeZoneWithName(const QDateTime& date, const QString& zoneName);
bool isEqualToDateIgnoringTime(const QDateTime& date, const QDateTime& other);
// -1, 0 or 1 comparing the start of both days.
int compareIgnoringTime(const QDateTime& date, const QDateTime& other);

// Seconds since 2001-01-01 00:00:00 UTC truncated toward zero, for graph axes.
QBDecimal timeIntervalForGraph(const QDateTime& date);
QDateTime dateWithTimeIntervalForGraph(const QBDecimal& interval);
// 2001-01-01 00:00:00 UTC, and the same in ms since the epoch.
QDateTime referenceDate();
inline constexpr qint64 referenceDateMSecs = 978307200000;
} // namespace QB
