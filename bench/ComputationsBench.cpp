// The library's document-wide computations on generated documents of 10k,
// 100k and 1M transactions: a current account, a card holding half of the
// transactions, a savings account with monthly interest to a ten-year
// horizon, a loan, and a daily free schedule over ten years.
// - one full planned-occurrences pass beside its floor (one sort of the card
//   and savings transactions by value date plus a plain walk over them);
// - the clean-up of 100k old rows;
// - the geolocated search over 1M located rows: the main thread's snapshot,
//   the worker's walk, and the latency of a cancellation during the walk.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountType.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCreditCardAccountInfo.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVInterestRate.h"
#include "accounts/ZVLoanAccountInfo.h"
#include "accounts/ZVSavingsAccountInfo.h"
#include "library/ZVComputationOrder.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVGeolocatedSearch.h"
#include "library/ZVLibrary.h"
#include "library/ZVScheduledTransactionsComputation.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVScheduledTransaction.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class BenchDocument : public QBDatabaseManagerDocument {};

// Start and horizon are ten years apart, 3,653 days with the leap days of 2020, 2024 and 2028. The
// generated transactions all fall between them.
const QDateTime Start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime Horizon(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);

// Handled through a pointer, because the manager is given the address of the document member and
// the object must therefore not move. The manager is declared after the folder and the document,
// so it is destroyed before them.
struct Document {
    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
    ZVAccount* current = nullptr;
    ZVAccount* card = nullptr;
    ZVAccount* savings = nullptr;
    ZVAccount* loan = nullptr;
    QList<ZVCategory*> categories;
};

ZVAccount* addAccount(Document& d, const QString& name, const ZVAccountType* type)
{
    auto* account = QBDatabaseObject::create<ZVAccount>(d.manager.get());
    account->setName(name);
    d.library->addAccounts({account});
    account->setType(type);
    return account;
}

void addTransaction(Document& d, ZVAccount* account, qint64 n, bool located)
{
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(d.manager.get());
    // One transaction per hour, wrapping after 3,650 days: n = 87,600 falls on the start again.
    // The latest possible date is 28 December 2029 at 23:00, still before the horizon. 10,000
    // transactions cover about 417 days, while a million put 11 or 12 on each hour.
    transaction->setDate(Start.addSecs(3600 * (n % (24 * 3650))));
    transaction->setStatus(ZVTransactionStatus::clearedStatus());
    account->addTransactions({transaction});
    ZVAbstractTransactionSplit* split = transaction->addSplit();
    // Takes a remainder by the number of categories, so the list must be filled before the first
    // transaction is added.
    split->setCategory(d.categories[n % d.categories.size()]);
    split->setAmount(QBDecimal(-1 - n % 97));
    if (located) {
        // Spread over about 10 km, a few hundred within 100 m of the searched place.
        transaction->setLatitude(48.80 + double(n % 1000) / 10000.0);
        // Latitude steps with n and longitude with every thousandth n, so a million transactions
        // fill a grid of 1000 by 1000 points, each used once. n = 500,500 lands on 48.85, 2.35,
        // the searched place.
        transaction->setLongitude(2.30 + double((n / 1000) % 1000) / 10000.0);
    }
}

std::unique_ptr<Document> makeDocument(qint64 transactions, bool located = false)
{
    auto d = std::make_unique<Document>();
    QBError error;
    d->manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(d->folder.filePath(QStringLiteral("bench.zdb"))), &d->document, false, false, &error);
    d->manager->undoManager()->disableUndoRegistration();
    d->library = d->manager->library();
    auto* euro = QBDatabaseObject::create<ZVCurrency>(d->manager.get());
    euro->setCode(QStringLiteral("EUR"));
    d->library->addCurrencies({euro});
    for (int i = 0; i < 20; ++i) {
        auto* category = QBDatabaseObject::create<ZVCategory>(d->manager.get());
        category->setName(QStringLiteral("Category %1").arg(i));
        d->library->addCategories({category});
        d->categories.append(category);
    }
    // The current account comes first because the card and the loan are linked to it further down.
    d->current = addAccount(*d, QStringLiteral("Current"), ZVAccountType::checkingAccount());
    d->card = addAccount(*d, QStringLiteral("Card"), ZVAccountType::creditCardAccount());
    d->savings = addAccount(*d, QStringLiteral("Savings"), ZVAccountType::savingsAccount());
    d->loan = addAccount(*d, QStringLiteral("Loan"), ZVAccountType::loanAccount());

    ZVCreditCardAccountInfo* card = d->card->creditCardAccountInfo();
    card->setLinkedAccount(d->current);
    card->transfer()->setDate(Start);
    card->linkedTransaction()->setDate(Start);

    auto* rate = QBDatabaseObject::create<ZVInterestRate>(d->manager.get());
    // Dated a year before the first transaction, so a rate is already in force when the savings
    // account's history begins.
    rate->setDate(Start.addYears(-1));
    // Built from text, so the decimal is exactly 0.03 and not the nearest binary fraction.
    rate->setRate(QBDecimal::fromString(QStringLiteral("0.03")));
    d->savings->savingsAccountInfo()->addInterestRates({rate});
    ZVScheduledTransaction* interest = d->savings->savingsAccountInfo()->interest();
    interest->setDate(Start);
    interest->setFrequency(QBDuration::durationWithMonths(1));

    ZVLoanAccountInfo* loan = d->loan->loanAccountInfo();
    loan->setRate(QBDecimal::fromString(QStringLiteral("0.04")));
    loan->setLinkedAccount(d->current);
    loan->transfer()->setDate(Start);
    loan->transfer()->setNumberOfOccurrences(120);
    loan->linkedTransaction()->setDate(Start);
    loan->linkedTransaction()->setNumberOfOccurrences(120);
    d->loan->createInitialBalanceTransactionWithAmount(QBDecimal(-100000));

    auto* daily = QBDatabaseObject::create<ZVScheduledTransaction>(d->manager.get());
    daily->setDate(Start);
    // One occurrence a day up to the horizon makes this schedule the one with the most occurrences
    // by far, in the order of 3,650, whatever the number of stored transactions.
    daily->setFrequency(QBDuration::durationWithDays(1));
    daily->setAccount(d->current);
    daily->addSplit()->setAmount(QBDecimal(-3));
    d->library->addScheduledTransactions({daily});

    for (qint64 n = 0; n < transactions; ++n) {
        // Even n go to the card; of the odd ones, remainder 1 by four goes to the current account
        // and remainder 3 to savings. 10,000 transactions split into 5,000, 2,500 and 2,500.
        ZVAccount* account = n % 2 == 0 ? d->card : (n % 4 == 1 ? d->current : d->savings);
        addTransaction(*d, account, n, located);
    }
    return d;
}

// Released before the application object goes.
QHash<qint64, std::shared_ptr<Document>> documents;
std::unique_ptr<Document> located;

Document& documentOf(qint64 transactions)
{
    // This reference into the hash is used only until the function returns, and nothing is
    // inserted meanwhile. Callers get the document itself, which lives on the heap and stays in
    // place when the hash grows.
    std::shared_ptr<Document>& d = documents[transactions];
    if (!d) {
        d = makeDocument(transactions);
        ZVScheduledTransactionsComputation::compute(*d->library, Horizon); // the occurrences exist from now on
    }
    return *d;
}

// Times a repeated pass: the first one, which has to create the occurrences, has already run in
// documentOf.
void BM_ComputeScheduledTransactions(benchmark::State& state)
{
    Document& d = documentOf(state.range(0));
    for (auto _ : state)
        ZVScheduledTransactionsComputation::compute(*d.library, Horizon);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: what any such pass must do at least once.
void BM_SortAndWalkFloor(benchmark::State& state)
{
    Document& d = documentOf(state.range(0));
    for (auto _ : state) {
        QBDecimal total = QBDecimal::zero();
        // Leaves out the current account and the loan. Three quarters of the generated
        // transactions are thus sorted and walked, while the item rate below is still counted on
        // the full number, as in the pass it is compared with.
        for (ZVAccount* account : {d.card, d.savings}) {
            const QList<ZVTransaction*> sorted
                = ZVComputationOrder::sortedTransactions(*account, ZVComputationOrder::DateKey::ValueDate);
            for (const ZVTransaction* transaction : sorted)
                total = total + transaction->amount();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_CleanUp100kOldRows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Built anew in each iteration, since the clean-up changes the document and a second call
        // would not meet the same rows. Building it and destroying it both happen with the timer
        // paused.
        std::unique_ptr<Document> d = makeDocument(100000);
        const QList<ZVAbstractAccount*> accounts{d->current, d->card, d->savings};
        state.ResumeTiming();
        // Every generated transaction is dated before the horizon, so all 100,000 lie on the old
        // side of the limit. The loan is not among the accounts passed.
        d->library->cleanTransactionsOlderThan(Horizon, accounts);
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
}

// Made on first use and shared by the three geolocated benchmarks. It is kept apart from the
// documents in the hash, whose transactions have no coordinates.
Document& locatedDocument()
{
    if (!located)
        located = makeDocument(1000000, true);
    return *located;
}

const QBLocation SearchedPlace(48.85, 2.35);

void BM_GeolocatedSnapshotOnTheMainThread(benchmark::State& state)
{
    Document& d = locatedDocument();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZVGeolocatedSearch::snapshot(*d.library, nullptr));
}

void BM_GeolocatedWalkOnTheWorker(benchmark::State& state)
{
    // Taken once, outside the loop, so that only the walk is timed. The walk gets the list of
    // points and not the document.
    const QList<ZVGeolocatedSearch::Point> points = ZVGeolocatedSearch::snapshot(*locatedDocument().library, nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZVGeolocatedSearch::matchingIDs(points, SearchedPlace, 1 << 30, {}));
    state.SetItemsProcessed(state.iterations() * points.size());
}

// From the cancel to the walk's return, cancelled 5 ms into the walk.
void BM_GeolocatedCancellationLatency(benchmark::State& state)
{
    const QList<ZVGeolocatedSearch::Point> points = ZVGeolocatedSearch::snapshot(*locatedDocument().library, nullptr);
    for (auto _ : state) {
        // Shared with the worker by reference, like the clock. The join below must come before the
        // end of the iteration, or the worker would use destroyed variables.
        std::atomic<bool> cancelled{false};
        std::atomic<qint64> returnedAt{0};
        QElapsedTimer clock;
        clock.start();
        std::thread worker([&] {
            ZVGeolocatedSearch::matchingIDs(points, SearchedPlace, 1 << 30, [&] { return cancelled.load(); });
            returnedAt = clock.nsecsElapsed();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Read just before the flag is raised, so the time the flag takes to reach the worker is
        // part of the latency. Both threads read the same clock, which makes the two values
        // comparable.
        const qint64 cancelledAt = clock.nsecsElapsed();
        cancelled = true;
        worker.join();
        // A cancel at 5,080,000 ns and a return at 5,230,000 ns give 0.00015 s, shown as 150
        // microseconds. If the walk ended before the cancel, the difference is negative and counts
        // as 0.
        state.SetIterationTime(double(std::max<qint64>(0, returnedAt - cancelledAt)) / 1e9);
    }
}

} // namespace

BENCHMARK(BM_ComputeScheduledTransactions)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortAndWalkFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CleanUp100kOldRows)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GeolocatedSnapshotOnTheMainThread)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GeolocatedWalkOnTheWorker)->Unit(benchmark::kMillisecond)->Iterations(3);
// Manual time makes the value given to SetIterationTime the reported one; otherwise the 5 ms sleep
// and the thread's start would be included.
BENCHMARK(BM_GeolocatedCancellationLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both are globals and would otherwise be destroyed after main has returned, when the
    // application object no longer exists.
    documents.clear();
    located.reset();
    return 0;
}
