// The scheduler's lists for 100 and 1,000 monthly schedules with five years of
// generated occurrences: the schedules list's first pass, the planned list of
// all of them selected, and its re-filter after the horizon moves a month,
// beside a plain loop over the same occurrences.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBClock.h"
#include "foundation/QBDuration.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVPlannedTransactionsDataSource.h"
#include "shell/ZVSchedulerDataSource.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"

namespace {

// Times the data sources behind the scheduler's lists on a library that makeDocument fills with
// schedules and their occurrences. The list benchmarks create a QBScopedClock at Start before
// anything else, and their data sources do their work in makeUpdates, which is called by hand. The
// planned list takes its horizon from the user defaults, so that value is stored before the list
// is created. BM_PlainLoopOverTheOccurrences makes the same kind of date comparison without any
// data source, as the floor.
class BenchDocument : public QBDatabaseManagerDocument {};

const QDateTime Start(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
// Noon on 1 January 2031; generation and the planned list both use this limit.
const QDateTime Horizon = Start.addYears(5);

// The manager is declared after the folder and the document and so is destroyed before them. The
// two lists hold plain pointers to objects made through it.
struct Document {
    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    QList<QBRuntimeObject*> schedules;
    QList<ZVTransaction*> occurrences;
};

std::unique_ptr<Document> makeDocument(int count)
{
    auto d = std::make_unique<Document>();
    QBError error;
    d->manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(d->folder.filePath(QStringLiteral("bench.zdb"))), &d->document, false, false, &error);
    QBDatabaseManager* manager = d->manager.get();
    // Keeps the many inserts of the setup from being recorded as undo steps.
    manager->undoManager()->disableUndoRegistration();
    ZVLibrary* library = d->manager->library();
    auto* euro = QBDatabaseObject::create<ZVCurrency>(manager);
    euro->setCode(QStringLiteral("EUR"));
    library->addCurrencies({euro});
    auto* account = QBDatabaseObject::create<ZVAccount>(manager);
    library->addAccounts({account});
    QSet<QBDatabaseObject*> made;
    for (int i = 0; i < count; ++i) {
        auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager);
        schedule->setName(QStringLiteral("Schedule %1").arg(i));
        // Start days are spread over the 1st to the 28th of January, days that every month has, so
        // monthly steps never hit a short month. Schedule 28 falls on the 1st again.
        schedule->setDate(Start.addDays(i % 28));
        schedule->setFrequency(QBDuration::durationWithMonths(1));
        schedule->setAccount(account);
        schedule->addSplit()->setAmount(QBDecimal(-10));
        made.insert(schedule);
        d->schedules << schedule;
    }
    // All schedules enter the library in one call, and only then does the second loop generate
    // their occurrences.
    library->addScheduledTransactions(made);
    for (QBRuntimeObject* object : std::as_const(d->schedules)) {
        // The list is typed for setSchedules; the cast back holds because the loop above put only
        // scheduled transactions into it.
        auto* schedule = static_cast<ZVScheduledTransaction*>(object);
        // Five years of monthly steps make about 60 occurrences each, so roughly 6,000 for 100
        // schedules and 60,000 for 1,000.
        schedule->createTransactions(Horizon);
        for (ZVTransaction* occurrence : schedule->transactions())
            d->occurrences << occurrence;
    }
    return d;
}

void BM_SchedulesList(benchmark::State& state)
{
    QBScopedClock clock(Start);
    std::unique_ptr<Document> d = makeDocument(int(state.range(0)));
    for (auto _ : state) {
        // A new list for each iteration makes every pass a first pass. Its construction and
        // destruction are part of the time.
        ZVSchedulerDataSource list;
        list.setDatabaseManager(d->manager.get());
        list.observer()->makeUpdates();
        benchmark::DoNotOptimize(list.observer()->objects().size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_PlannedListOfAllSelected(benchmark::State& state)
{
    QBScopedClock clock(Start);
    std::unique_ptr<Document> d = makeDocument(int(state.range(0)));
    QBUserDefaults::standardUserDefaults()->setObject(Horizon, ZVPlannedTransactionsDataSource::ZVPlannedTransactionsMaxDate);
    for (auto _ : state) {
        ZVPlannedTransactionsDataSource planned;
        planned.setSchedules(d->schedules);
        planned.observer()->makeUpdates();
        benchmark::DoNotOptimize(planned.observer()->objects().size());
    }
    state.counters["occurrences"] = double(d->occurrences.size());
    // The complexity is fitted against the number of occurrences, whereas BM_SchedulesList uses
    // the number of schedules.
    state.SetComplexityN(qint64(d->occurrences.size()));
}

void BM_RefilterAfterTheHorizonMovesAMonth(benchmark::State& state)
{
    QBScopedClock clock(Start);
    std::unique_ptr<Document> d = makeDocument(int(state.range(0)));
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setObject(Horizon, ZVPlannedTransactionsDataSource::ZVPlannedTransactionsMaxDate);
    ZVPlannedTransactionsDataSource planned;
    planned.setSchedules(d->schedules);
    // The first fill happens before the loop, so only the re-filtering is timed.
    planned.observer()->makeUpdates();
    bool earlier = false;
    for (auto _ : state) {
        // Switches between 1 December 2030 and 1 January 2031, so every pass changes the stored
        // horizon. Storing the same date again would leave nothing to filter. Passes alternate
        // between shortening the list and extending it, and the time is the mean of both.
        earlier = !earlier;
        defaults->setObject(earlier ? Horizon.addMonths(-1) : Horizon, ZVPlannedTransactionsDataSource::ZVPlannedTransactionsMaxDate);
        planned.observer()->makeUpdates();
        benchmark::DoNotOptimize(planned.observer()->objects().size());
    }
    state.SetComplexityN(qint64(d->occurrences.size()));
}

// The floor: the same occurrences compared with the horizon in a plain loop.
void BM_PlainLoopOverTheOccurrences(benchmark::State& state)
{
    std::unique_ptr<Document> d = makeDocument(int(state.range(0)));
    // Worked out once before the loop, so the loop itself does nothing but read dates and compare.
    const QDateTime limit = Horizon.addMonths(-1);
    for (auto _ : state) {
        qsizetype shown = 0;
        for (const ZVTransaction* occurrence : std::as_const(d->occurrences))
            shown += occurrence->date() < limit ? 1 : 0;
        benchmark::DoNotOptimize(shown);
    }
    state.SetComplexityN(qint64(d->occurrences.size()));
}

} // namespace

BENCHMARK(BM_SchedulesList)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PlannedListOfAllSelected)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RefilterAfterTheHorizonMovesAMonth)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_PlainLoopOverTheOccurrences)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Complexity();

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, because the platform plugin is chosen there.
    // With "offscreen" the benchmarks run without a display; a value from the environment is
    // overwritten.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
