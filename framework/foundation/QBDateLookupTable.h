#pragma once

#include "foundation/QBDuration.h"

#include <QDateTime>
#include <QList>

#include <deque>
#include <optional>

// Answers, for any date, the start (and end) of the period that contains it: consecutive periods
// of one duration aligned on an anchor. One entry per calendar day holds the start of its period,
// so a lookup is one index computation once the table covers the date; the table grows lazily by
// whole periods at either end.
//
// The anchor is the fixed first date when set, otherwise 1 January of the year of the first date
// asked for after the table was last cleared.
class QBDateLookupTable {
public:
    QBDateLookupTable() = default;

    std::optional<QDateTime> fixedFirstDate() const { return fixedFirstDate_; }
    // Stores the start of the day and clears the table, unless the value is the one stored.
    void setFixedFirstDate(const std::optional<QDateTime>& date);
    std::optional<QDateTime> fixedLastDate() const { return fixedLastDate_; }
    // Upper bound (exclusive) of what lookups answer, as the start of its day; keeps the table.
    void setFixedLastDate(const std::optional<QDateTime>& date);
    std::optional<QBDuration> period() const { return period_; }
    // A different period clears the table.
    void setPeriod(const std::optional<QBDuration>& period);

    void clear();

    // The start of the period containing the date; none without a valid period, outside the fixed
    // bounds, or for a period whose unit is unknown.
    std::optional<QDateTime> beginDateForDate(const std::optional<QDateTime>& date);
    // The last second of that period.
    std::optional<QDateTime> endDateForDate(const std::optional<QDateTime>& date);
    // The distinct period starts of the days from a to b (ascending) among the entries already
    // built; empty when the range is empty. Does not grow the table.
    QList<QDateTime> datesBetweenDate(const QDateTime& a, const QDateTime& b) const;

    // Entry i is the start of the period of the day i days after firstDate().
    QList<QDateTime> lookupTable() const;
    qsizetype count() const { return static_cast<qsizetype>(entries_.size()); }
    std::optional<QDateTime> firstDate() const { return firstDate_; }
    std::optional<QDateTime> lastDate() const { return lastDate_; }
    // Plain writers: the caller keeps the invariant (entry i is the period start of the day
    // i days after the first date; the entries end at the last date).
    void setLookupTable(const QList<QDateTime>& entries);
    void setFirstDate(const std::optional<QDateTime>& date) { firstDate_ = date; }
    void setLastDate(const std::optional<QDateTime>& date) { lastDate_ = date; }

    // Local calendar days from f to d: a daylight-saving change does not shift it.
    static qint64 dayIndex(const QDateTime& from, const QDateTime& to);

private:
    std::optional<QDateTime> fixedFirstDate_;
    std::optional<QDateTime> fixedLastDate_;
    std::optional<QBDuration> period_;
    std::deque<qint64> entries_; // period starts in milliseconds since 1970 (UTC)
    std::optional<QDateTime> firstDate_;
    std::optional<QDateTime> lastDate_;
};
