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
// - peak memory (maxrss) as a counter.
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
#include "store/QBDatabaseManagerCopy.h"
#include "transactions/ZVTransaction.h"
#include "support/BenchOpenedDocument.h"
#include "support/BenchRows.h"
#include "support/BenchMainThreadShare.h"
#include "support/BenchMemory.h"

using K = ZVStatisticsGroupingKeyPath;

namespace {

using BenchMemory::peakMegabytes;

constexpr int Accounts = 20;
constexpr int ParentCategories = 20;
constexpr int ChildCategories = 9; // per parent: 200 categories in all
constexpr int Payees = 50000;


using BenchRows::bindText;
using BenchRows::newID;

// The tree through the model, the rows straight with SQLite: about two splits a transaction.
bool generate(const QString& path, qint64 splits)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    QList<QByteArray> categoryIDs;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        QList<ZVCurrency*> currencies;
        const char* codes[] = {"EUR", "USD", "CHF"};
        const char* rates[] = {"1", "0.9", "1.05"};
        for (int c = 0; c < 3; ++c) {
            ZVCurrency* currency = c == 0 && library->firstCurrency() ? library->firstCurrency()
                                                                      : QBDatabaseObject::create<ZVCurrency>(manager.get());
            currency->setCode(QString::fromLatin1(codes[c]));
            currency->setChangeRate(QBDecimal::fromString(QString::fromLatin1(rates[c])));
            if (!library->currencies().contains(currency))
                library->addCurrencies({currency});
            currencies.append(currency);
        }
        for (int a = 0; a < Accounts; ++a) {
            auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
            library->addAccounts({account});
            account->setName(QStringLiteral("Account %1").arg(a));
            account->setCurrency(currencies[a % 3]);
            accountIDs.append(account->ID().toUtf8());
        }
        for (int p = 0; p < ParentCategories; ++p) {
            auto* parent = QBDatabaseObject::create<ZVCategory>(manager.get());
            library->addCategories({parent});
            parent->setName(QStringLiteral("Category %1").arg(p));
            categoryIDs.append(parent->ID().toUtf8());
            for (int c = 0; c < ChildCategories; ++c) {
                auto* child = QBDatabaseObject::create<ZVCategory>(manager.get());
                parent->addCategories({child});
                child->setName(QStringLiteral("Category %1.%2").arg(p).arg(c));
                categoryIDs.append(child->ID().toUtf8());
            }
        }
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* transaction = nullptr;
    sqlite3_stmt* split = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransaction (ID, lastModificationDate, account, date, \"index\", name, payee, "
                       "useSumOfSplits, amount, occurrence, status) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, ?, "
                       "?, ?, -1, ?)",
                       -1, &transaction, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", \"index\", amount, "
                       "ratio, category, ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, refund, "
                       "usesAccountOwners) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, ?, 0, 0, 0, ?, 1)",
                       -1, &split, nullptr);
    const QDate first(2016, 1, 1);
    qint64 written = 0;
    for (qint64 i = 0; written < splits; ++i) {
        const QByteArray ID = newID();
        const bool proportional = i % 3 == 0;
        const int count = i % 50 == 0 ? 0 : 2; // some transactions have no split at all
        bindText(transaction, 1, ID);
        bindText(transaction, 2, accountIDs[int(i % Accounts)]);
        bindText(transaction, 3, first.addDays(i % 3650).toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
        sqlite3_bind_int64(transaction, 4, i);
        bindText(transaction, 5, "Payment " + QByteArray::number(i % 1000));
        bindText(transaction, 6, "Payee " + QByteArray::number(i % Payees));
        sqlite3_bind_int(transaction, 7, proportional || count == 0 ? 0 : 1);
        bindText(transaction, 8, "-" + QByteArray::number(i % 10000) + ".50");
        bindText(transaction, 9, i % 20 == 0 ? "ZVTransactionStatus.PlannedStatus" : "ZVTransactionStatus.ClearedStatus");
        if (sqlite3_step(transaction) != SQLITE_DONE)
            return false;
        sqlite3_reset(transaction);
        written += count == 0 ? 1 : count;
        for (int s = 0; s < count; ++s) {
            bindText(split, 1, newID());
            bindText(split, 2, ID);
            sqlite3_bind_int64(split, 3, s);
            bindText(split, 4, "-" + QByteArray::number((i + s) % 5000) + ".25");
            bindText(split, 5, s == 0 ? "0.6" : "0.3"); // a proportional transaction leaves 0.1
            bindText(split, 6, categoryIDs[int((i * 7 + s) % categoryIDs.size())]);
            sqlite3_bind_int(split, 7, (i + s) % 13 == 0 ? 1 : 0);
            if (sqlite3_step(split) != SQLITE_DONE)
                return false;
            sqlite3_reset(split);
        }
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(split);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

using BenchOpenedDocument::Opened;
using BenchOpenedDocument::current;

Opened& opened(qint64 splits)
{
    return BenchOpenedDocument::opened(QStringLiteral("ReportsBench"), splits, generate);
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
    for (auto _ : state)
        benchmark::DoNotOptimize(compute(report));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["peakMB"] = peakMegabytes();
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
