#pragma once

#include <QDateTime>
#include <QList>

#include <functional>

#include "foundation/QBDuration.h"
#include "platform/QBDecimal.h"

class ZVAbstractAccount;
class ZVTransaction;

// A dated balance of the graph.
struct ZVBalanceGraphPoint {
    QDateTime date;
    QBDecimal balance;
    friend bool operator==(const ZVBalanceGraphPoint&, const ZVBalanceGraphPoint&) = default;
};

// The points of the balance-evolution graph of some accounts, without widgets, so that
// it runs on a database operation's copy as well as in a test or a bench.
//
// The balance at a date is the sum of the counted rows dated before it (Canceled ones never
// count, Planned ones only while shown), each converted into the first account's currency.
// Points fall on the start date and every step after it, up to the end of the known rows
// (today at the earliest, else the latest counted row's day), and on that end when it lies
// in the period and off the steps. Point k ends a step: the rows of [point k-1, point k)
// moved the balance to it (the first point's step is the one before the start date).
//
// Past the known rows, while the period goes on, comes a monthly forecast: each first of a
// month adds the typical movement of the month that ends there, the same month's average
// over the last years, else the monthly average over the last months (booked rows only),
// else there is none and the result says so.
class ZVBalanceGraphComputation {
public:
    static constexpr int ForecastYears = 3;
    static constexpr int ForecastMonths = 12;

    enum class ForecastSource { LastYears, LastMonths };

    struct Options {
        QDateTime startDate; // a day
        QDateTime endDate;   // a day, included
        QBDuration step = QBDuration::durationWithWeeks(1);
        bool showsPlanned = true;
    };

    struct Result {
        // One per step; empty when the accounts have no counted row.
        QList<ZVBalanceGraphPoint> points;
        // The last point, then one per month; empty without forecast.
        QList<ZVBalanceGraphPoint> forecast;
        // Where each forecast month's movement came from (one per forecast point after the first).
        QList<ForecastSource> forecastSources;
        // The period goes past the known rows but no past period gives an average.
        bool forecastUnavailable = false;
        bool cancelled = false;

        bool isEmpty() const { return points.isEmpty(); }
    };

    // Stops early, with `cancelled` set, once the block answers true.
    static Result compute(const QList<ZVAbstractAccount*>& accounts, const Options& options,
                          const std::function<bool()>& isCancelled = {});

    // The counted rows of the step that ends at points[index]: those a point's preview lists.
    static QList<ZVTransaction*> transactionsOfPoint(const QList<ZVAbstractAccount*>& accounts, const Options& options,
                                                     const Result& result, qsizetype index);

    // [start, end + 1 day): the period as instants, in order whatever way round it was given.
    static std::pair<QDateTime, QDateTime> periodBounds(const Options& options);
    // The step used: the given one when it moves forward, else one week.
    static QBDuration effectiveStep(const Options& options);
};
