// The report screens on the generated documents of 10k, 100k and 1M splits
// (ReportsBenchDocument.h), the report grouped by month and category with total
// and average:
// - a recomputation through ZVReportComputation, from the trigger to the result on
//   the main thread, beside its floor in the same run: ZVStatistics over the same
//   splits in a plain loop (as bench/ReportsBench.cpp);
// - the main thread's parts of it apart: the operation's creation (its copy of the
//   document) and the hand-over of the result;
// - the table's rebuild from a result (model reset and every row expanded);
// - the comparative grid of 24 months x 200 categories: columns and every cell;
// - a bar chart of 120 months painted (both at 10k and 1M splits);
// - peak memory (maxrss), and the statistics' own peak, as counters.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <memory>

#include "ReportsBenchDocument.h"
#include "foundation/QBOffMainThreadDelete.h"
#include "reports/ZVLibraryReports.h"
#include "reports/ZVReport.h"
#include "reports/ZVReportComputation.h"
#include "reports/ZVReportType.h"
#include "reports/ZVStatistics.h"
#include "reports/ZVStatisticsGroupingKeyPath.h"
#include "reports/screens/ZVBarChart.h"
#include "reports/screens/ZVBarChartController.h"
#include "reports/screens/ZVComparativeReportController.h"
#include "reports/screens/ZVComparativeStatisticsController.h"
#include "reports/screens/ZVComparativeStatisticsDataSource.h"
#include "reports/screens/ZVSplitsReportController.h"
#include "reports/screens/ZVStatisticsController.h"
#include "reports/screens/ZVStatisticsDataSource.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBDatabaseOperation.h"
#include "support/BenchMemory.h"
#include "transactions/ZVTransaction.h"

using K = ZVStatisticsGroupingKeyPath;

namespace {

using BenchOpenedDocument::Opened;

ZVStatisticsOptions options()
{
    ZVStatisticsOptions options;
    options.planned.show = true;
    options.planned.maxDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
    options.totalTitle = QStringLiteral("Total");
    options.averageTitle = QStringLiteral("Average");
    return options;
}

// The document's inline report (the one the copies carry too), of the type (whose
// setter sets its own levels) and grouped as asked.
ZVReport* reportOf(QBDatabaseManager& manager, const ZVReport::GroupingKeyPaths& keyPaths, bool extras = true,
                   const ZVReportType* type = ZVReportType::splitsReport())
{
    ZVReport* report = ZVLibraryReports::of(ZVLibrary::libraryOf(&manager)).inlineReport();
    report->setType(type);
    report->setGroupingKeyPaths(keyPaths);
    report->setAddTotalPeriod(extras);
    report->setAddAveragePeriod(extras);
    report->setGroupsByParent(extras);
    report->setTransactions(std::nullopt);
    return report;
}

ZVReport::GroupingKeyPaths monthByCategory()
{
    return {K::periodKeyPath(), K::categoryKeyPath()};
}

// The plain loop, over the splits of transactions dated from `from` on (all for none).
std::shared_ptr<ZVStatistics> compute(ZVReport* report, const QDate& from = {})
{
    auto statistics = ZVStatistics::makeShared(report, options());
    QList<ZVTransaction*> candidates = report->matchingTransactions(options().planned, [] { return false; });
    if (from.isValid())
        candidates.removeIf([&](const ZVTransaction* transaction) { return transaction->date().date() < from; });
    if (const auto earliest = ZVStatistics::earliestDate(candidates, report->dateKeyPath()))
        statistics->setEarliestDate(*earliest);
    report->enumerateSplitsOfTransactions(candidates,
                                          [&](const ZVReportSplit& split, bool&) { statistics->analyseSplit(split); });
    statistics->finalize();
    return statistics;
}

void addCounters(benchmark::State& state, double ownMegabytes = -1)
{
    state.counters["peakMB"] = BenchMemory::peakMegabytes();
    if (ownMegabytes >= 0)
        state.counters["ownMB"] = ownMegabytes;
}

// From the trigger to the result handed over, through the document's queue.
void Recompute(benchmark::State& state)
{
    Opened& document = ReportsBenchDocument::opened(state.range(0));
    ZVReport* report = reportOf(*document.manager, monthByCategory());
    ZVReportComputation computation;
    computation.setDatabaseManager(document.manager.get());
    computation.setReport(report);
    double own = 0;
    for (auto _ : state) {
        state.PauseTiming();
        computation.setActive(false);
        const double baseline = BenchMemory::resetPeakMegabytes();
        state.ResumeTiming();
        computation.setActive(true);
        while (!computation.statistics())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        state.PauseTiming();
        own = std::max(own, BenchMemory::statusMegabytes("VmHWM") - baseline);
        state.ResumeTiming();
    }
    computation.setActive(false);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    addCounters(state, own);
}

// The floor: the same statistics in a plain loop on a copy.
void FloorPlainLoop(benchmark::State& state)
{
    Opened& document = ReportsBenchDocument::opened(state.range(0));
    reportOf(*document.manager, monthByCategory());
    auto copy = QB::copyDatabaseManager(*document.manager);
    ZVReport* report = ZVLibraryReports::of(ZVLibrary::libraryOf(copy.get())).inlineReport();
    for (auto _ : state)
        benchmark::DoNotOptimize(compute(report));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    addCounters(state);
}

// The main thread's first part: the operation made and queued (whatever copy it takes).
void MainThreadOperationCreation(benchmark::State& state)
{
    Opened& document = ReportsBenchDocument::opened(state.range(0));
    for (auto _ : state) {
        QBDatabaseOperationPtr operation
            = QBDatabaseOperation::addOperationWithBlock(*document.manager, [](QBDatabaseOperation&, QBDatabaseManager&) {});
        state.PauseTiming();
        while (!operation->isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        operation.reset();
        QCoreApplication::processEvents(); // the release posted to the main thread
        state.ResumeTiming();
    }
    addCounters(state);
}

// The main thread's second part: the result takes the document's objects; then the main
// thread's part of letting it go.
void MainThreadHandOver(benchmark::State& state)
{
    Opened& document = ReportsBenchDocument::opened(state.range(0));
    ZVReport* documentReport = reportOf(*document.manager, monthByCategory());
    auto copy = QB::copyDatabaseManager(*document.manager);
    ZVReport* report = ZVLibraryReports::of(ZVLibrary::libraryOf(copy.get())).inlineReport();
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<ZVStatistics> statistics = compute(report);
        state.ResumeTiming();
        statistics->adoptDocumentObjects(documentReport);
        statistics.reset(); // let go on the main thread, as the screen lets the result go
        state.PauseTiming();
        QBOffMainThreadDelete::waitForPending();
        state.ResumeTiming();
    }
    addCounters(state);
}

// The table rebuilt whole from a result, every row expanded.
void TableRebuild(benchmark::State& state)
{
    Opened& document = ReportsBenchDocument::opened(state.range(0));
    ZVReport* documentReport = reportOf(*document.manager, monthByCategory());
    auto copy = QB::copyDatabaseManager(*document.manager);
    std::shared_ptr<ZVStatistics> statistics = compute(ZVLibraryReports::of(ZVLibrary::libraryOf(copy.get())).inlineReport());
    statistics->adoptDocumentObjects(documentReport);
    ZVSplitsReportController screen;
    ZVStatisticsController* table = screen.statisticsController();
    table->treeView()->resize(800, 600);
    qsizetype rows = 0;
    for (auto _ : state) {
        table->setStatistics(statistics);
        state.PauseTiming();
        rows = table->dataSource()->allRows().size();
        table->setStatistics(nullptr);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
    addCounters(state);
}

// The comparative screen as the computation feeds it.
class ComparativeScreen : public ZVComparativeReportController {
public:
    void show(const std::shared_ptr<ZVStatistics>& statistics) { setStatistics(statistics); }
};

// 24 months x 200 categories: the columns made from a result and every cell's value.
void ComparativeGrid(benchmark::State& state)
{
    Opened& document = ReportsBenchDocument::opened(state.range(0));
    ZVReport* documentReport
        = reportOf(*document.manager, {K::categoryKeyPath(), K::periodKeyPath()}, false, ZVReportType::comparativeReport());
    auto copy = QB::copyDatabaseManager(*document.manager);
    std::shared_ptr<ZVStatistics> statistics
        = compute(ZVLibraryReports::of(ZVLibrary::libraryOf(copy.get())).inlineReport(), QDate(2024, 1, 1));
    statistics->adoptDocumentObjects(documentReport);
    ComparativeScreen screen;
    screen.setReport(documentReport);
    ZVComparativeStatisticsDataSource* grid = screen.comparativeController()->comparativeDataSource();
    screen.comparativeController()->treeView()->resize(800, 600);
    qint64 cells = 0;
    qsizetype columns = 0;
    for (auto _ : state) {
        screen.show(statistics);
        columns = grid->groupColumns().size();
        cells = 0;
        for (const ZVStatisticsItem* row : grid->allRows())
            for (int column = 1; column < grid->columnCount(); ++column) {
                benchmark::DoNotOptimize(grid->valueOfItem(row, column));
                ++cells;
            }
        state.PauseTiming();
        screen.show(nullptr);
        state.ResumeTiming();
    }
    state.counters["columns"] = double(columns);
    state.counters["cells"] = double(cells);
    addCounters(state);
}

class BarChartScreen : public ZVBarChartController {
public:
    void show(const std::shared_ptr<ZVStatistics>& statistics) { setStatistics(statistics); }
};

// 120 monthly pairs and the net line painted.
void BarChartPaint(benchmark::State& state)
{
    Opened& document = ReportsBenchDocument::opened(state.range(0));
    ZVReport* documentReport = reportOf(*document.manager, {K::periodKeyPath()}, false, ZVReportType::barChart());
    auto copy = QB::copyDatabaseManager(*document.manager);
    std::shared_ptr<ZVStatistics> statistics = compute(ZVLibraryReports::of(ZVLibrary::libraryOf(copy.get())).inlineReport());
    statistics->adoptDocumentObjects(documentReport);
    // On its screen, as the computation feeds it.
    BarChartScreen screen;
    screen.view()->resize(1600, 600);
    screen.view()->show();
    QCoreApplication::processEvents();
    screen.show(statistics);
    ZVBarChart* chart = screen.barChart();
    chart->updateFrame();
    QImage image(chart->size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        state.SkipWithError("the chart has no size");
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        chart->drawPass(&painter);
    }
    state.counters["periods"] = double(statistics->rootItem()->items().size());
    state.counters["width"] = chart->width();
    addCounters(state);
}

} // namespace

BENCHMARK(Recompute)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloorPlainLoop)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MainThreadOperationCreation)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(MainThreadHandOver)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(TableRebuild)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// The grid and the chart keep their shape at any size: ten years of splits.
BENCHMARK(ComparativeGrid)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BarChartPaint)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closed while the application object lives.
    BenchOpenedDocument::current().manager.reset();
    return 0;
}
