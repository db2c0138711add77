/*
 * Turns the rows of the given accounts into a running balance at step boundaries, then extends
 * that line month by month from averages of past movement. compute collects converted values and
 * the booked history in one pass, drops each value into a bucket found by binary search, sums the
 * buckets into points and hands the last point to addForecast. transactionsOfPoint goes back from
 * a finished point to its rows, so it needs the same options that produced the result. No state is
 * kept between calls.
 */
#include "ZVBalanceGraphComputation.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <array>
#include <optional>

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBDateExtensions.h"
#include "transactions/ZVAbstractTransactionAdditions.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

using Computation = ZVBalanceGraphComputation;
using A = ZVAmountArithmetic;

constexpr qsizetype CancelCheckInterval = 4096;

// Keeps the given order, because compute takes the first survivor's currency as the target: if the
// first account given is deleted, the next live one decides the currency.
QList<ZVAbstractAccount*> liveAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    QList<ZVAbstractAccount*> live;
    for (ZVAbstractAccount* account : accounts)
        if (account && !account->isDeleted() && !live.contains(account))
            live << account;
    return live;
}

// Every row of the accounts once, even when a group and one of its members are both given.
QSet<ZVTransaction*> rowsOf(const QList<ZVAbstractAccount*>& accounts)
{
    if (accounts.size() == 1)
        return accounts.first()->transactions();
    QSet<ZVTransaction*> rows;
    for (const ZVAbstractAccount* account : accounts)
        rows.unite(account->transactions());
    return rows;
}

// By status alone; the caller checks the date and the amount, which it reads anyway.
bool hasCountedStatus(const ZVTransaction* row, bool showsPlanned)
{
    if (row->isDeleted())
        return false;
    const ZVTransactionStatus* status = row->status();
    if (status == ZVTransactionStatus::canceledStatus())
        return false;
    return showsPlanned || status != ZVTransactionStatus::plannedStatus();
}

// The same tests as the loop in compute. The two must agree, or a point's preview would list rows
// that did not move its balance.
bool isCounted(const ZVTransaction* row, bool showsPlanned)
{
    return hasCountedStatus(row, showsPlanned) && row->date().isValid() && !row->amount().isNaN();
}

QBDecimal valueIn(const ZVAbstractAccount* target, const ZVTransaction* row, const QBDecimal& amount)
{
    const ZVAbstractAccount* own = row->account();
    return target->convertedAmount(amount, own ? own->currency() : nullptr);
}

// The step boundaries from the start, before the stop, then the stop itself.
QList<QDateTime> boundaries(const QDateTime& start, const QDateTime& stop, const QBDuration& step)
{
    QList<QDateTime> dates{start};
    // Each boundary is counted from the start, not from the previous one, so an adjustment the
    // calendar makes to one date does not carry into the next. The test against the last date ends
    // the loop when a step fails to advance.
    for (qint64 k = 1;; ++k) {
        const QDateTime next = step.addToDate(start, k);
        if (!next.isValid() || next >= stop || next <= dates.last())
            break;
        dates << next;
    }
    // Weekly steps from the 1st with a stop on the 17th give 1, 8, 15, 17. A stop at or before the
    // start adds nothing and leaves the start as the single point.
    if (stop > dates.last())
        dates << stop;
    return dates;
}

// The average movement of one calendar month, by the fallback order; cached per month.
//
// Each average reads only the rows of its own periods and the earliest row (which decides how
// many periods count), so every call gets just those: one pass sorts the history by calendar
// month, and the averages cost about two passes in all instead of one per month.
class MonthlyMovement {
public:
    // The rows with their instants in milliseconds, in the same order.
    MonthlyMovement(const QList<ZVTransaction*>& history, const std::vector<qint64>& msecs,
                    const QBCurrencyProtocol* currency)
        : currency_(currency)
    {
        if (history.isEmpty())
            return;
        const auto [low, high] = std::minmax_element(msecs.cbegin(), msecs.cend());
        ZVTransaction* earliest = history.at(low - msecs.cbegin());
        // A row's calendar month by a search among the month starts of the history: the
        // calendar (and the time zone behind it) is asked once per month, not once per row.
        std::vector<qint64> monthStarts;
        std::vector<int> months;
        // Runs until one start lies past the latest row: rows from 10 January to 5 March give the
        // starts of January, February, March and April. The empty test lets the first start in
        // before back() is read.
        for (QDateTime start = QB::startOfMonth(earliest->date());
             start.isValid() && (monthStarts.empty() || monthStarts.back() <= *high);
             start = QB::dateByAddingYears(start, 0, 1, 0)) {
            monthStarts.push_back(start.toMSecsSinceEpoch());
            months.push_back(QB::monthOfYear(start) - 1);
        }
        const qint64 recentFrom
            = QB::dateByAddingYears(QB::startOfMonth(QB::today()), 0, -Computation::ForecastMonths, 0).toMSecsSinceEpoch();
        for (qsizetype k = 0; k < history.size(); ++k) {
            const qint64 at = msecs[size_t(k)];
            // upper_bound finds the first month start after the row, so the row's month is the one
            // before it. A row exactly at a month start belongs to the month that begins there.
            const auto after = std::upper_bound(monthStarts.cbegin(), monthStarts.cend(), at);
            const size_t index = after == monthStarts.cbegin() ? 0 : size_t(after - monthStarts.cbegin()) - 1;
            byMonth_[size_t(months[index])] << history.at(k);
            if (at >= recentFrom)
                recent_ << history.at(k);
        }
        // The earliest row joins the other eleven lists so that each average knows how far back
        // the history goes. Its own month already holds it, and a second copy would count its
        // amount twice; the test on recent_ below avoids the same.
        const int earliestMonth = months.front();
        for (int k = 0; k < 12; ++k)
            if (k != earliestMonth)
                byMonth_[size_t(k)] << earliest;
        if (*low < recentFrom)
            recent_ << earliest;
    }

    // Takes a month from 1 to 12. An empty answer means that neither average exists, and it is
    // cached like any other, so a month that comes round again in a long forecast is not computed
    // twice.
    std::optional<std::pair<QBDecimal, Computation::ForecastSource>> ofMonth(int month)
    {
        namespace Z = ZVAbstractTransactionAdditions;
        if (const auto found = movements_.constFind(month); found != movements_.cend())
            return *found;
        std::optional<std::pair<QBDecimal, Computation::ForecastSource>> movement;
        if (const auto years = Z::averageBalanceOfLastYears(byMonth_[size_t(month - 1)], Computation::ForecastYears, month,
                                                            QStringLiteral("date"), currency_)) {
            movement = std::pair(*years, Computation::ForecastSource::LastYears);
        } else {
            if (!lastMonths_)
                lastMonths_ = Z::averageBalanceOfLastMonths(recent_, Computation::ForecastMonths, QStringLiteral("date"),
                                                            currency_);
            if (*lastMonths_)
                movement = std::pair(**lastMonths_, Computation::ForecastSource::LastMonths);
        }
        movements_.insert(month, movement);
        return movement;
    }

private:
    const QBCurrencyProtocol* currency_;
    std::array<QList<ZVTransaction*>, 12> byMonth_;
    QList<ZVTransaction*> recent_;
    QHash<int, std::optional<std::pair<QBDecimal, Computation::ForecastSource>>> movements_;
    // The outer optional tells whether the average was computed yet, the inner one whether there
    // is one.
    std::optional<std::optional<QBDecimal>> lastMonths_;
};

void addForecast(Computation::Result& result, const QDateTime& periodEnd, const QList<ZVTransaction*>& history,
                 const std::vector<qint64>& historyMsecs, const QBCurrencyProtocol* currency)
{
    // Needs at least one point in the result.
    const ZVBalanceGraphPoint anchor = result.points.last();
    const QDateTime monthStart = QB::startOfMonth(anchor.date);
    if (QB::dateByAddingYears(monthStart, 0, 1, 0) > periodEnd)
        return; // the period ends before a whole forecast month
    MonthlyMovement movements(history, historyMsecs, currency);
    QList<ZVBalanceGraphPoint> forecast{anchor};
    QList<Computation::ForecastSource> sources;
    // From an anchor of 1000 on 1 April, k = 1 gives the date 1 May and the ended month April; an
    // April average of +200 makes the point 1200, and May then builds on that.
    for (int k = 1;; ++k) {
        const QDateTime date = QB::dateByAddingYears(monthStart, 0, k, 0);
        if (!date.isValid() || date > periodEnd)
            break;
        const QDateTime endedMonth = QB::dateByAddingYears(monthStart, 0, k - 1, 0);
        const auto movement = movements.ofMonth(QB::monthOfYear(endedMonth));
        // One month without an average drops the whole forecast: the lists are stored in the
        // result only after the loop, so no partial line is left behind.
        if (!movement) {
            result.forecastUnavailable = true;
            return;
        }
        forecast << ZVBalanceGraphPoint{date, A::add(forecast.last().balance, movement->first, currency)};
        sources << movement->second;
    }
    result.forecast = forecast;
    result.forecastSources = sources;
}

} // namespace

std::pair<QDateTime, QDateTime> ZVBalanceGraphComputation::periodBounds(const Options& options)
{
    QDateTime start = QB::startOfDay(options.startDate);
    QDateTime end = QB::startOfDay(options.endDate);
    // Swapped before the day is added, so the later day is the one included: 1 and 31 March, in
    // either order, give 1 March up to but not including 1 April.
    if (end < start)
        std::swap(start, end);
    return {start, QB::dateByAddingYears(end, 0, 0, 1)};
}

QBDuration ZVBalanceGraphComputation::effectiveStep(const Options& options)
{
    const QBDuration& step = options.step;
    return step.isValid() && step.isKnownUnit() ? step : QBDuration::durationWithWeeks(1);
}

ZVBalanceGraphComputation::Result ZVBalanceGraphComputation::compute(const QList<ZVAbstractAccount*>& accounts,
                                                                     const Options& options,
                                                                     const std::function<bool()>& isCancelled)
{
    Result result;
    const QList<ZVAbstractAccount*> live = liveAccounts(accounts);
    const auto [start, periodEnd] = periodBounds(options);
    if (live.isEmpty() || !start.isValid() || !periodEnd.isValid())
        return result;
    const ZVAbstractAccount* target = live.first();
    const QBCurrencyProtocol* currency = target->currency();
    const auto cancelled = [&] { return isCancelled && isCancelled(); };

    // One pass: each counted row's value and date, and the booked history of the averages.
    struct Dated {
        qint64 msecs; // compared by the number: no time-zone work per comparison
        QBDecimal value;
    };
    std::vector<Dated> rows;
    QList<ZVTransaction*> history;
    std::vector<qint64> historyMsecs;
    QDateTime latest;
    qsizetype seen = 0;
    for (ZVTransaction* row : rowsOf(live)) {
        if (++seen % CancelCheckInterval == 0 && cancelled()) {
            result.cancelled = true;
            return result;
        }
        if (!hasCountedStatus(row, options.showsPlanned))
            continue;
        const QDateTime date = row->date();
        const QBDecimal amount = row->amount();
        if (!date.isValid() || amount.isNaN())
            continue;
        const qint64 msecs = date.toMSecsSinceEpoch();
        rows.push_back({msecs, valueIn(target, row, amount)});
        // Planned rows can move the balance but stay out of the averages. Both lists grow
        // together, since MonthlyMovement pairs them by index.
        if (row->status() != ZVTransactionStatus::plannedStatus()) {
            history << row;
            historyMsecs.push_back(msecs);
        }
        if (!latest.isValid() || date > latest)
            latest = date;
    }
    if (rows.empty())
        return result;

    const QDateTime tomorrow = QB::dateByAddingYears(QB::today(), 0, 0, 1);
    // An exclusive end at midnight: with today 10 May and a planned row on 20 May at 14:00, it is
    // 21 May at 00:00, so that row still falls before the last point.
    const QDateTime knownEnd = std::max(tomorrow, QB::dateByAddingYears(QB::startOfDay(latest), 0, 0, 1));
    const QList<QDateTime> dates = boundaries(start, std::min(periodEnd, knownEnd), effectiveStep(options));

    // Each row lands in the step it ends before; rows past the last point count for none.
    std::vector<qint64> bounds;
    bounds.reserve(size_t(dates.size()));
    for (const QDateTime& date : dates)
        bounds.push_back(date.toMSecsSinceEpoch());
    // The first bucket takes every row before the start date, which makes it the opening balance.
    std::vector<QBDecimal> moved(bounds.size(), QBDecimal::zero());
    for (const Dated& row : rows) {
        // With bounds on 1, 8 and 15 March, a row of 3 March goes to the bucket of the 8th, and
        // one at midnight on the 8th to that of the 15th.
        const auto after = std::upper_bound(bounds.cbegin(), bounds.cend(), row.msecs);
        if (after != bounds.cend())
            moved[size_t(after - bounds.cbegin())] += row.value;
    }
    if (cancelled()) {
        result.cancelled = true;
        return result;
    }
    QBDecimal balance = QBDecimal::zero();
    result.points.reserve(dates.size());
    for (qsizetype k = 0; k < dates.size(); ++k) {
        balance = A::add(balance, moved[size_t(k)], currency);
        result.points << ZVBalanceGraphPoint{dates.at(k), balance};
    }
    if (periodEnd > result.points.last().date)
        addForecast(result, periodEnd, history, historyMsecs, currency);
    // Asked once more after the forecast, so a result can hold points and still be marked as
    // cancelled.
    result.cancelled = cancelled();
    return result;
}

QList<ZVTransaction*> ZVBalanceGraphComputation::transactionsOfPoint(const QList<ZVAbstractAccount*>& accounts,
                                                                    const Options& options, const Result& result,
                                                                    qsizetype index)
{
    if (index < 0 || index >= result.points.size())
        return {};
    const QDateTime to = result.points.at(index).date;
    // The first point has no predecessor, so its rows reach back one step only, although its
    // balance also contains older ones.
    const QDateTime from = index > 0 ? result.points.at(index - 1).date : effectiveStep(options).addToDate(to, -1);
    QList<ZVTransaction*> rows;
    for (ZVTransaction* row : rowsOf(liveAccounts(accounts))) {
        if (isCounted(row, options.showsPlanned) && row->date() >= from && row->date() < to)
            rows << row;
    }
    // The rows come from a set, which has no order of its own; rows with equal dates end up in no
    // fixed order.
    std::sort(rows.begin(), rows.end(), [](const ZVTransaction* a, const ZVTransaction* b) {
        return a->date() < b->date();
    });
    return rows;
}
