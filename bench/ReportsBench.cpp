// Report statistics on generated documents of 10k, 100k and 1M splits (three
// currencies, 200 categories under 20 parents, 20 accounts, ten years; partial
// ratios leaving remainders, refunds, planned and split-less transactions,
// 50k payees):
// - the worker's time for [Period (month), Category] with total, average and
//   grouping by parent, for [Transaction] and for [TransactionPayee];
// - the floor, in the same run: an SQL GROUP BY month and category over the
//   same rows, summing integer cents;
// - the main thread's share: the copy the operation takes, and the hand-over;
// - cancellation latency: from cancel() to the worker's return;
// - peak memory (maxrss) as a counter, and the statistics' own peak beside it.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportType.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "securities/ZVLibrarySecurities.h"
#include "securities/ZVQuote.h"
#include "securities/ZVSecurity.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransaction.h"
#include "support/BenchOpenedDocument.h"
#include "support/BenchRows.h"
#include "support/BenchMainThreadShare.h"
#include "support/BenchMemory.h"
#include "ReportsBenchDocument.h"

using K = ZVStatisticsGroupingKeyPath;

namespace {

using BenchMemory::peakMegabytes;

using BenchOpenedDocument::Opened;
using BenchOpenedDocument::current;

Opened& opened(qint64 splits)
{
    return ReportsBenchDocument::opened(splits);
}

ZVStatisticsOptions options()
{
    ZVStatisticsOptions options;
    options.planned.show = true;
    options.planned.maxDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
    options.totalTitle = QStringLiteral("Total");
    options.averageTitle = QStringLiteral("Average");
    return options;
}

// A report of the copy, grouped as asked.
ZVReport* reportIn(QBDatabaseManager& copy, const ZVReport::GroupingKeyPaths& keyPaths, bool extras)
{
    ZVLibrary* library = ZVLibrary::libraryOf(&copy);
    ZVReport* report = ZVLibraryReports::of(library).inlineReport();
    report->setGroupingKeyPaths(keyPaths);
    report->setAddTotalPeriod(extras);
    report->setAddAveragePeriod(extras);
    report->setGroupsByParent(extras);
    return report;
}

std::unique_ptr<ZVStatistics> compute(ZVReport* report, const std::atomic<bool>* cancelled = nullptr)
{
    auto statistics = std::make_unique<ZVStatistics>(report, options());
    const QList<ZVTransaction*> candidates = report->matchingTransactions(
        options().planned, [cancelled] { return cancelled && cancelled->load(); });
    if (const auto earliest = ZVStatistics::earliestDate(candidates, report->dateKeyPath()))
        statistics->setEarliestDate(*earliest);
    report->enumerateSplitsOfTransactions(candidates, [&](const ZVReportSplit& split, bool& stop) {
        statistics->analyseSplit(split);
        stop = cancelled && cancelled->load();
    });
    if (!cancelled || !cancelled->load())
        statistics->finalize();
    return statistics;
}

void runGrouping(benchmark::State& state, const ZVReport::GroupingKeyPaths& keyPaths, bool extras)
{
    Opened& document = opened(state.range(0));
    auto copy = QB::copyDatabaseManager(*document.manager);
    ZVReport* report = reportIn(*copy, keyPaths, extras);
    double own = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double baseline = BenchMemory::resetPeakMegabytes();
        state.ResumeTiming();
        std::unique_ptr<ZVStatistics> statistics = compute(report);
        state.PauseTiming();
        own = std::max(own, BenchMemory::statusMegabytes("VmHWM") - baseline);
        state.ResumeTiming();
        statistics.reset(); // its release is part of the cost
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peakMB"] = peakMegabytes();
    state.counters["statisticsMB"] = own;
}

void WorkerPeriodMonthCategory(benchmark::State& state)
{
    runGrouping(state, {K::periodKeyPath(), K::categoryKeyPath()}, true);
}

void WorkerTransaction(benchmark::State& state)
{
    runGrouping(state, {K::transactionKeyPath()}, false);
}

void WorkerTransactionPayee(benchmark::State& state)
{
    runGrouping(state, {K::transactionPayeeKeyPath()}, false);
}

// The same rows summed by month and category in integer cents (planned rows of
// the horizon, canceled none; remainders and refunds aside: a floor, not a check).
void FloorSqlGroupBy(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    sqlite3* db = nullptr;
    sqlite3_open_v2(document.path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* sql = "SELECT substr(t.date, 1, 7), s.category, SUM(CAST(ROUND(CAST(s.amount AS REAL) * 100) AS INTEGER)) "
                      "FROM ZVTransactionSplit s JOIN ZVTransaction t ON t.ID = s.\"transaction\" "
                      "GROUP BY 1, 2";
    for (auto _ : state) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        qint64 rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows += sqlite3_column_int64(statement, 2) != 0;
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void MainThreadCopy(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(QB::copyDatabaseManager(*document.manager));
    state.counters["peakMB"] = peakMegabytes();
}

// The copy a report computation starts with, as it is taken: in slices over event-loop passes.
void MainThreadCopyInSlices(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    BenchMainThreadShare share;
    for (auto _ : state)
        share.measureOperationStart(*document.manager);
    share.report(state);
}

// The same for a document whose securities hold long price histories: 20 securities of
// as many daily quotes each, made through the model. A security's copy copies its quotes
// in its own step, so that step is the pass to watch.
void MainThreadCopyInSlicesOfQuotes(benchmark::State& state)
{
    constexpr int Securities = 20;
    const QString path = QDir::temp().filePath(QStringLiteral("ReportsBench-quotes-%1.zdb").arg(state.range(0)));
    QFile::remove(path);
    BenchOpenedDocument::Document owner;
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &owner, false, true, &error);
    if (!manager) {
        state.SkipWithError("open failed");
        return;
    }
    manager->disableUndoRegistration();
    const QDateTime first(QDate(2000, 1, 3), QTime(0, 0), Qt::UTC);
    QList<ZVSecurity*> securities;
    for (int s = 0; s < Securities; ++s) {
        auto* security = QBDatabaseObject::create<ZVSecurity>(manager.get());
        security->setName(QStringLiteral("Security %1").arg(s));
        QList<ZVQuote*> quotes;
        for (qint64 q = 0; q < state.range(0); ++q) {
            auto* quote = QBDatabaseObject::create<ZVQuote>(manager.get());
            quote->setDate(first.addDays(q));
            quote->setValue(QBDecimal(100 + q % 50));
            quotes.append(quote);
        }
        security->addQuotes(quotes);
        securities.append(security);
    }
    ZVLibrarySecurities::of(manager->library()).addSecurities(securities);
    manager->enableUndoRegistration();
    BenchMainThreadShare share;
    for (auto _ : state)
        share.measureOperationStart(*manager);
    share.report(state);
}

void MainThreadHandOver(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    auto copy = QB::copyDatabaseManager(*document.manager);
    ZVReport* report = reportIn(*copy, {K::periodKeyPath(), K::categoryKeyPath()}, true);
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ZVStatistics> statistics = compute(report);
        state.ResumeTiming();
        statistics->adoptDocumentObjects(ZVLibraryReports::of(document.manager->library()).inlineReport());
    }
}

void CancellationLatency(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    auto copy = QB::copyDatabaseManager(*document.manager);
    ZVReport* report = reportIn(*copy, {K::periodKeyPath(), K::categoryKeyPath()}, true);
    double worst = 0;
    for (auto _ : state) {
        std::atomic<bool> cancelled{false};
        std::atomic<qint64> cancelledAt{0};
        QElapsedTimer clock;
        clock.start();
        std::thread worker([&] { compute(report, &cancelled); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancelledAt = clock.nsecsElapsed();
        cancelled = true;
        worker.join();
        const double latency = double(clock.nsecsElapsed() - cancelledAt.load()) / 1e6;
        worst = std::max(worst, latency);
        state.SetIterationTime(latency / 1000.0);
    }
    state.counters["worstMs"] = worst;
}

} // namespace

BENCHMARK(WorkerPeriodMonthCategory)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerTransaction)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(WorkerTransactionPayee)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorSqlGroupBy)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MainThreadCopy)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MainThreadCopyInSlices)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MainThreadCopyInSlicesOfQuotes)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(MainThreadHandOver)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(CancellationLatency)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed while the application object lives.
    current().manager.reset();
    return 0;
}
