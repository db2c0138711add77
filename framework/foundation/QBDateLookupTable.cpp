/*
 * Maps each local calendar day to the start of its period through a deque indexed by days since
 * firstDate_. beginDateForDate does the growing, first at the front and then at the back, and
 * moves firstDate_ and lastDate_ together with entries_, which covers the days from firstDate_ up
 * to but not including lastDate_. endDateForDate builds on that lookup, while datesBetweenDate
 * only reads what earlier lookups have built. A new anchor or period empties the table, because
 * the stored starts depend on both.
 */
#include "foundation/QBDateLookupTable.h"

#include "foundation/QBCalendar.h"
#include "foundation/QBDateExtensions.h"

#include <algorithm>

namespace {
QDateTime fromMSecs(qint64 msecs)
{
    // The instant is right but the date-time is in UTC: midnight of 1 January at UTC+1 reads 31
    // December 23:00.
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}
// Rounds down where plain division rounds toward zero. An hour before the first date is -3600 s:
// -3600 / 86400 gives 0, the first day, while this gives -1, which the lookup rejects.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
} // namespace

qint64 QBDateLookupTable::dayIndex(const QDateTime& from, const QDateTime& to)
{
    const QBCalendar& calendar = QBCalendar::threadSafeCalendar();
    const qint64 seconds = from.secsTo(to);
    // Adding the change of offset compares wall clocks. From midnight at UTC+1 to the next
    // midnight at UTC+2 only 82800 s pass; 82800 + 7200 - 3600 = 86400, one day. The result counts
    // calendar days only if from is the start of a day.
    const qint64 offsetTo = calendar.toCalendarTime(to).offsetFromUtc();
    const qint64 offsetFrom = calendar.toCalendarTime(from).offsetFromUtc();
    return floorDiv(seconds + offsetTo - offsetFrom, 86400);
}

void QBDateLookupTable::setFixedFirstDate(const std::optional<QDateTime>& date)
{
    if (date == fixedFirstDate_)
        return;
    fixedFirstDate_ = date ? std::optional<QDateTime>(QB::startOfDay(*date)) : std::nullopt;
    clear();
}

void QBDateLookupTable::setFixedLastDate(const std::optional<QDateTime>& date)
{
    // Nothing is cleared: entries beyond the new bound stay correct, and the lookup hides them
    // through its limit.
    fixedLastDate_ = date ? std::optional<QDateTime>(QB::startOfDay(*date)) : std::nullopt;
}

void QBDateLookupTable::setPeriod(const std::optional<QBDuration>& period)
{
    if (period == period_)
        return;
    period_ = period;
    clear();
}

void QBDateLookupTable::clear()
{
    entries_.clear();
    firstDate_.reset();
    lastDate_.reset();
}

std::optional<QDateTime> QBDateLookupTable::beginDateForDate(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid() || !period_ || !period_->isValid() || !period_->isKnownUnit())
        return std::nullopt;
    const QDateTime& d = *date;
    const QBDuration& period = *period_;

    // Growing at the front, by whole periods from the existing first boundary.
    const bool empty = entries_.empty() || !firstDate_ || !lastDate_;
    // A date before the fixed first date adds nothing to an existing table; its negative index
    // makes the lookup answer none.
    const bool skipFront = (!empty && *firstDate_ <= d) || (!empty && fixedFirstDate_ && *fixedFirstDate_ > d);
    if (!skipFront) {
        // Steps back are whole periods, so the front may pass the target. With 7-day periods from
        // 1 January 2024, asking for December 2023 targets 1 January 2023 and stops at 26 December
        // 2022.
        const QDateTime target = fixedFirstDate_ ? *fixedFirstDate_ : QB::startOfYear(d);
        if (!target.isValid())
            return std::nullopt;
        if (empty)
            clear();
        while (!firstDate_ || *firstDate_ > target) {
            QDateTime e;
            if (!firstDate_) {
                const QDateTime next = period.addToDate(target, 1);
                if (!next.isValid() || next <= target)
                    return std::nullopt;
                // Both boundaries start at the end of the first period, so the code below fills
                // its days as it does for any step back.
                lastDate_ = next;
                firstDate_ = next;
                e = target;
            } else {
                e = period.addToDate(*firstDate_, -1);
                // A step that does not move back would never end.
                if (!e.isValid() || e >= *firstDate_)
                    return std::nullopt;
            }
            // One copy per day: a month that starts on 1 February 2024 adds 29 equal entries.
            const qint64 n = dayIndex(e, *firstDate_);
            const qint64 value = e.toMSecsSinceEpoch();
            for (qint64 k = 0; k < n; ++k)
                entries_.push_front(value);
            firstDate_ = e;
        }
    }

    // Growing at the back.
    const bool skipBack = *lastDate_ > d || (fixedLastDate_ && *fixedLastDate_ < d);
    if (!skipBack) {
        const QDateTime target = fixedLastDate_ ? *fixedLastDate_ : d;
        // lastDate_ is exclusive, so a target equal to it still needs one more period. It moves
        // only after its days are pushed, so an early return leaves entries and boundary in step.
        while (!(*lastDate_ > target)) {
            const QDateTime u = period.addToDate(*lastDate_, 1);
            if (!u.isValid() || u <= *lastDate_)
                return std::nullopt;
            const qint64 n = dayIndex(*lastDate_, u);
            const qint64 value = lastDate_->toMSecsSinceEpoch();
            for (qint64 k = 0; k < n; ++k)
                entries_.push_back(value);
            lastDate_ = u;
        }
    }

    // Lookup.
    const qint64 i = dayIndex(*firstDate_, d);
    qint64 limit = static_cast<qint64>(entries_.size());
    // The fixed last date is itself excluded: with a first date of 1 January and a fixed last date
    // of 10 January the limit is 9, so 9 January (index 8) is the last day answered.
    if (fixedLastDate_)
        limit = std::min(limit, dayIndex(*firstDate_, *fixedLastDate_));
    if (i < 0 || i >= limit)
        return std::nullopt;
    return fromMSecs(entries_[static_cast<std::size_t>(i)]);
}

std::optional<QDateTime> QBDateLookupTable::endDateForDate(const std::optional<QDateTime>& date)
{
    const std::optional<QDateTime> begin = beginDateForDate(date);
    if (!begin)
        return std::nullopt;
    // A begin date implies that period_ is set. The end is not cut at the fixed last date.
    const QDateTime next = period_->addToDate(*begin, 1);
    if (!next.isValid())
        return std::nullopt;
    return next.addSecs(-1);
}

QList<QDateTime> QBDateLookupTable::datesBetweenDate(const QDateTime& a, const QDateTime& b) const
{
    if (entries_.empty() || !firstDate_ || !a.isValid() || !b.isValid())
        return {};
    // A start before the table is clamped to its first day; an end before it stays negative and
    // gives an empty list below.
    qint64 from = std::max<qint64>(0, dayIndex(*firstDate_, a));
    qint64 to = dayIndex(*firstDate_, b);
    const qint64 size = static_cast<qint64>(entries_.size());
    if (to >= size)
        to = size - 1;
    if (to < from)
        return {};
    QList<QDateTime> out;
    qint64 previous = 0;
    bool any = false;
    // Entries of one period are adjacent and ascending, so distinct values come in order.
    for (qint64 i = from; i <= to; ++i) {
        const qint64 value = entries_[static_cast<std::size_t>(i)];
        // The flag is needed because 0 is a real value, the start of 1970 in UTC, and would
        // otherwise look like a repeat of the initial previous.
        if (!any || value != previous)
            out.append(fromMSecs(value));
        previous = value;
        any = true;
    }
    return out;
}

QList<QDateTime> QBDateLookupTable::lookupTable() const
{
    QList<QDateTime> out;
    out.reserve(static_cast<qsizetype>(entries_.size()));
    for (const qint64 value : entries_)
        out.append(fromMSecs(value));
    return out;
}

void QBDateLookupTable::setLookupTable(const QList<QDateTime>& entries)
{
    // The boundaries are left alone. While either is unset, beginDateForDate takes the table as
    // empty and builds it anew, dropping these entries.
    entries_.clear();
    for (const QDateTime& entry : entries)
        entries_.push_back(entry.toMSecsSinceEpoch());
}
