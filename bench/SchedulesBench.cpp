// 100 schedules (10 daily, 90 monthly) over a five-year horizon: generation
// from scratch (rows made, time) and the save after it; a name edit and a new
// template split on one daily schedule (cost grows with its attached
// occurrences only); regeneration after one frequency change. Then the time
// per occurrence of one daily schedule generating 1k and 10k occurrences,
// which must not grow with the index.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVScheduledTransactionSplit.h"
#include "transactions/ZVTransaction.h"

namespace {

// Times what scheduled transactions cost when they generate, save, change and regenerate their
// occurrences. makeDocument builds the schedules without occurrences and generateAll carries them
// to Horizon. The two from-scratch benchmarks build and discard a document per iteration with the
// timer paused. The three edit benchmarks share one generated document but work on different
// schedules, so they don't disturb each other's counts. BM_OccurrenceCostAtIndex has a document
// with a single schedule and moves its index directly.
class BenchDocument : public QBDatabaseManagerDocument {};

const QDateTime Start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
// The span from Start is 1,826 days, as 2028 is a leap year, or 60 months. Ten daily and 90
// monthly schedules thus make about 18,260 + 5,400 = 23,660 rows.
const QDateTime Horizon(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC);

// The manager is destroyed before the document and the folder, as it is declared after them. The
// account and the schedules are plain pointers that end with it.
struct Document {
    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVAccount* account = nullptr;
    QList<ZVScheduledTransaction*> schedules;
};

std::unique_ptr<Document> makeDocument(int daily, int monthly)
{
    auto d = std::make_unique<Document>();
    QBError error;
    d->manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(d->folder.filePath(QStringLiteral("bench.zdb"))), &d->document, false, false, &error);
    QBDatabaseManager* manager = d->manager.get();
    manager->undoManager()->disableUndoRegistration();
    ZVLibrary* library = d->manager->library();
    auto* euro = QBDatabaseObject::create<ZVCurrency>(manager);
    euro->setCode(QStringLiteral("EUR"));
    library->addCurrencies({euro});
    d->account = QBDatabaseObject::create<ZVAccount>(manager);
    library->addAccounts({d->account});
    // The daily schedules come first and the monthly ones last. The edit benchmarks rely on this
    // order when they take first(), at(1) and last().
    for (int i = 0; i < daily + monthly; ++i) {
        auto* schedule = QBDatabaseObject::create<ZVScheduledTransaction>(manager);
        schedule->setDate(Start);
        schedule->setFrequency(i < daily ? QBDuration::durationWithDays(1) : QBDuration::durationWithMonths(1));
        schedule->setAccount(d->account);
        // Amounts differ by schedule, from -10 for the first to -109 for the hundredth.
        schedule->addSplit()->setAmount(QBDecimal(-10 - i));
        library->addScheduledTransactions({schedule});
        d->schedules.append(schedule);
    }
    return d;
}

// Returns the total number of occurrences that the schedules hold afterwards, which
// BM_GenerateFromScratch reports as rows.
qint64 generateAll(Document& d)
{
    qint64 rows = 0;
    for (ZVScheduledTransaction* schedule : d.schedules) {
        schedule->createTransactions(Horizon);
        rows += schedule->transactions().size();
    }
    return rows;
}

void BM_GenerateFromScratch(benchmark::State& state)
{
    qint64 rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new document is needed each time, since the schedules of the last one already reach
        // the horizon.
        std::unique_ptr<Document> d = makeDocument(10, 90);
        state.ResumeTiming();
        rows = generateAll(*d);
        state.PauseTiming();
        // Destroyed while the timer is paused; left to the end of the loop body, the teardown
        // would count as generation time.
        d.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

void BM_SaveAfterGeneration(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Document> d = makeDocument(10, 90);
        generateAll(*d);
        state.ResumeTiming();
        QBError error;
        // Both computing the changes and writing them are timed. The changes include the whole
        // library built by makeDocument, as nothing was saved before.
        if (!d->manager->saveChanges(d->manager->computeChanges(), &error))
            state.SkipWithError("save failed");
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
}

// Built and generated at the first call, which comes before the caller's timed loop. Edits stay in
// it for as long as the program runs, so a further benchmark should take a schedule that the
// others don't use.
Document& generatedDocument()
{
    static std::unique_ptr<Document> d = [] {
        std::unique_ptr<Document> made = makeDocument(10, 90);
        generateAll(*made);
        return made;
    }();
    return *d;
}

void BM_NameEditOnADailySchedule(benchmark::State& state)
{
    ZVScheduledTransaction* daily = generatedDocument().schedules.first();
    int round = 0;
    // The counter makes each name new, so no pass sets the name that is already there.
    for (auto _ : state)
        daily->setName(QStringLiteral("Name %1").arg(++round));
    state.counters["occurrences"] = double(daily->transactions().size());
}

void BM_NewTemplateOnADailySchedule(benchmark::State& state)
{
    // The second daily schedule, so that the added splits don't weigh on the name edit, which uses
    // the first.
    ZVScheduledTransaction* daily = generatedDocument().schedules.at(1);
    for (auto _ : state)
        daily->addSplit();
    state.counters["occurrences"] = double(daily->transactions().size());
}

void BM_RegenerationAfterAFrequencyChange(benchmark::State& state)
{
    Document& d = generatedDocument();
    ZVScheduledTransaction* monthly = d.schedules.last();
    bool weekly = false;
    for (auto _ : state) {
        // Despite its name the flag selects a step of two weeks. Each pass flips it, so the
        // frequency really changes: about 130 occurrences up to the horizon at two weeks, about 60
        // at one month.
        weekly = !weekly;
        monthly->setFrequency(weekly ? QBDuration::durationWithWeeks(2) : QBDuration::durationWithMonths(1));
        monthly->createTransactions(Horizon);
    }
    state.counters["occurrences"] = double(monthly->transactions().size());
}

// Occurrences n to n + 100 of one daily schedule at n = state.range(0).
void BM_OccurrenceCostAtIndex(benchmark::State& state)
{
    std::unique_ptr<Document> d = makeDocument(1, 0);
    ZVScheduledTransaction* schedule = d->schedules.first();
    // Jumps straight to index n, so the earlier occurrences need not be generated first.
    schedule->setNextOccurrence(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            schedule->createNextTransaction();
        state.PauseTiming();
        // Goes back to n with the timer paused, so every iteration covers the same indexes, 1000
        // to 1099 for the first argument. Without it the index would climb by 100 per iteration
        // and blur the comparison.
        schedule->setNextOccurrence(state.range(0));
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

} // namespace

BENCHMARK(BM_GenerateFromScratch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveAfterGeneration)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NameEditOnADailySchedule)->Unit(benchmark::kMillisecond);
// Each iteration leaves one more template split on the shared schedule, so the fixed count limits
// the growth: one split at first, four at the end.
BENCHMARK(BM_NewTemplateOnADailySchedule)->Unit(benchmark::kMillisecond)->Iterations(3);
// An even count ends on the monthly step, and so the occurrences counter is read with that
// frequency set.
BENCHMARK(BM_RegenerationAfterAFrequencyChange)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_OccurrenceCostAtIndex)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
