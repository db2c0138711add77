// The balance graph's points on one account of 10k, 100k and 1M transactions spread over 2
// and 10 years, with a weekly step over the whole span and half a year of forecast after it:
// - the computation alone (one pass over the rows, a search per row among the steps, the
//   forecast's averages: at most one pass per calendar month and one for the last months);
// - the floor: a plain per-step sum of the same rows into the same steps;
// - the whole database operation as the screen runs it: the document's copy taken on the
//   main thread, the computation on the manager's queue, the result back on the main thread.
// All three must grow linearly with the rows.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>

#include "support/BenchLedger.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "foundation/QBProcessMemory.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseOperation.h"
#include "transaction-list/ZVBalanceGraphComputation.h"
#include "transactions/ZVTransaction.h"

namespace {

using Computation = ZVBalanceGraphComputation;


// Today, for the whole run: the rows end here.
const QDateTime Today(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

struct Fixture : BenchLedger {
    Computation::Options options;
};

Fixture& fixtureOf(qint64 rows, int years)
{
    static std::map<std::pair<qint64, int>, std::unique_ptr<Fixture>> fixtures;
    if (const auto found = fixtures.find({rows, years}); found != fixtures.end())
        return *found->second;
    fixtures.clear(); // one document in memory at a time
    std::unique_ptr<Fixture>& fixture = fixtures[{rows, years}];
    fixture = std::make_unique<Fixture>();
    fixture->open();
    ZVDatabaseManager* manager = fixture->manager.get();
    const QDateTime first = QB::dateByAddingYears(Today, -years, 0, 0);
    const qint64 span = first.secsTo(Today);
    QSet<ZVTransaction*> made;
    for (qint64 i = 0; i < rows; ++i) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
        transaction->setDate(first.addSecs(i * span / rows));
        transaction->setAmount(QBDecimal::fromString(QString::number((i * 7919) % 100000 - 50000) + QStringLiteral(".25")));
        made.insert(transaction);
    }
    fixture->account->addTransactions(made);
    fixture->options.startDate = first;
    fixture->options.endDate = QB::dateByAddingYears(Today, 0, 6, 0);
    fixture->options.step = QBDuration::durationWithWeeks(1);
    return *fixture;
}

void BM_BalanceGraphPoints(benchmark::State& state)
{
    Fixture& fixture = fixtureOf(state.range(0), int(state.range(1)));
    qsizetype points = 0;
    for (auto _ : state) {
        const Computation::Result result = Computation::compute({fixture.account}, fixture.options);
        points = result.points.size() + result.forecast.size();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
    state.counters["nsPerRow"] = benchmark::Counter(double(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate
                                                        | benchmark::Counter::kInvert);
}

// The floor: every row's amount added into its step, nothing else.
void BM_FloorPerStepSum(benchmark::State& state)
{
    Fixture& fixture = fixtureOf(state.range(0), int(state.range(1)));
    QList<QDateTime> steps;
    for (QDateTime date = QB::startOfDay(fixture.options.startDate); date < Today;
         date = fixture.options.step.addToDate(date, 1))
        steps << date;
    for (auto _ : state) {
        std::vector<QBDecimal> sums(size_t(steps.size()) + 1, QBDecimal::zero());
        for (const ZVTransaction* row : fixture.account->rawTransactions()) {
            const auto after = std::upper_bound(steps.cbegin(), steps.cend(), row->date());
            sums[size_t(after - steps.cbegin())] += row->amount();
        }
        benchmark::DoNotOptimize(sums.data());
    }
    state.counters["points"] = double(steps.size());
}

void BM_BalanceGraphOperation(benchmark::State& state)
{
    Fixture& fixture = fixtureOf(state.range(0), int(state.range(1)));
    const QString accountID = fixture.account->ID();
    const Computation::Options options = fixture.options;
    for (auto _ : state) {
        bool delivered = false;
        auto work = [&delivered, accountID, options](QBDatabaseOperation& operation, QBDatabaseManager& copy) {
            const Computation::Result result
                = Computation::compute({copy.objectWithID<ZVAccount>(accountID)}, options);
            operation.finalizeWithBlock([&delivered, points = result.points.size()] {
                benchmark::DoNotOptimize(points);
                delivered = true;
            });
        };
        QBDatabaseOperation::addOperationWithBlock(*fixture.manager, std::move(work));
        while (!delivered)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

} // namespace

#define SHAPES                                                                                                         \
    ->ArgsProduct({{10000, 100000, 1000000}, {2, 10}})->ArgNames({"rows", "years"})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_BalanceGraphPoints) SHAPES;
BENCHMARK(BM_FloorPerStepSum) SHAPES;
BENCHMARK(BM_BalanceGraphOperation) SHAPES;

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QBScopedClock clock(Today.addSecs(12 * 3600));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
