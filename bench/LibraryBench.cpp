// Creating a document (schema, library, initial data); opening generated
// documents of 10k, 100k and 1M transactions (one split each, over 50 accounts
// and 300 categories) through the application's manager with everything an
// open of a window's document does: collections, references, usage counts and
// the post-load steps (computation bodies empty); and the usage counts alone.
// Compare the open with StoreBench's OpenAndLoad of the same number of rows.
// OpenAsTheProgram opens the same documents as the program does: the rows read on
// a worker, then on the main thread the hand-over, the post-load steps under the
// program's settings, the planned-status pass of a document becoming active and
// the sidebar's first read of every account's balances (counter: that main-thread
// part in ms). Compare it with OpenDocument. Run under the program's allocator
// settings, as the program runs.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <benchmark/benchmark.h>
#include <map>
#include <thread>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "foundation/QBProcessMemory.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVDocumentUsage.h"
#include "library/ZVLibrary.h"
#include "platform/QBUserDefaults.h"
#include "store/QBMainThreadHandOver.h"
#include "support/BenchRowWriter.h"
#include "support/BenchRows.h"

namespace {

constexpr int Accounts = 50;
constexpr int Categories = 300;

class BenchDocument : public QBDatabaseManagerDocument {};

using BenchRows::newID;

// The rows are written straight with SQLite: the model would spend minutes on 1M.
bool generate(const QString& path, qint64 transactions)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs, categoryIDs;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        for (int i = 0; i < Accounts; ++i) {
            auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
            library->addAccounts({account});
            accountIDs.append(account->ID().toUtf8());
        }
        for (int i = 0; i < Categories; ++i) {
            auto* category = QBDatabaseObject::create<ZVCategory>(manager.get());
            category->setName(QStringLiteral("Category %1").arg(i));
            library->addCategories({category});
            categoryIDs.append(category->ID().toUtf8());
        }
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    BenchRowWriter rows(path);
    const QDate first(2015, 1, 1);
    for (qint64 i = 0; i < transactions && rows.isGood(); ++i) {
        const QByteArray ID = newID();
        rows.add(BenchRowWriter::Transaction{
            .ID = ID,
            .account = accountIDs[int(i % Accounts)],
            .date = first.addDays(i % 4000).toString(QStringLiteral("yyyy-MM-dd")).toUtf8(),
            .index = 500000000 + i,
            .name = QStringLiteral("Payment %1").arg(i % 2000).toUtf8(),
            .payee = QStringLiteral("Payee %1").arg(i % 500).toUtf8(),
        });
        rows.add(BenchRowWriter::Split{
            .ID = newID(),
            .transaction = ID,
            .amount = QByteArray::number(-(i % 10000)) + ".25",
            .category = categoryIDs[int(i % Categories)],
        });
    }
    return rows.commit();
}

QString documentFor(qint64 transactions)
{
    static std::map<qint64, QString> made;
    if (auto found = made.find(transactions); found != made.end())
        return found->second;
    const QString path = QDir::temp().filePath(QStringLiteral("LibraryBench-%1.zdb").arg(transactions));
    if (!generate(path, transactions))
        qFatal("Could not generate the benchmark document");
    made.emplace(transactions, path);
    return path;
}

void drainPostedEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void CreateDocument(benchmark::State& state)
{
    const QString path = QDir::temp().filePath(QStringLiteral("LibraryBench-new.zdb"));
    BenchDocument document;
    ZVDatabaseManager::setUsageReporter([](const QString&, const QVariantMap&, const QVariant&) {});
    for (auto _ : state) {
        QFile::remove(path);
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &document, false, true, &error);
        if (!manager) {
            state.SkipWithError("create failed");
            break;
        }
    }
}

void OpenDocument(benchmark::State& state)
{
    const QString path = documentFor(state.range(0));
    BenchDocument document;
    int reports = 0;
    ZVDatabaseManager::setUsageReporter([&reports](const QString&, const QVariantMap&, const QVariant&) { ++reports; });
    for (auto _ : state) {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &document, false, false, &error);
        if (!manager || qint64(manager->allObjects().size()) < state.range(0) * 2) {
            state.SkipWithError("open failed");
            break;
        }
        // The usage event and the post-load steps.
        drainPostedEvents();
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["usageEvents"] = double(reports);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The settings the program registers that the open's computations read.
void registerProgramDefaults()
{
    const QDate today = QDate::currentDate();
    const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
    QBUserDefaults::standardUserDefaults()->registerDefaults({
        {ZVLibrary::ChangePlannedTransactionsStatusDefaultsKey, true},
        {ZVLibrary::PlannedTransactionsMaxDateDefaultsKey, nextMonth.startOfDay()},
    });
}

void readSidebarBalances(const ZVLibrary& library)
{
    for (ZVAbstractAccount* node : library.flatAccounts(true)) {
        benchmark::DoNotOptimize(node->balance());
        benchmark::DoNotOptimize(node->taxesBalance());
        benchmark::DoNotOptimize(node->clearedBalance());
        benchmark::DoNotOptimize(node->securitiesBalance());
        benchmark::DoNotOptimize(node->securitiesClearedBalance());
        benchmark::DoNotOptimize(node->situationsBalance());
        benchmark::DoNotOptimize(node->ownedAccountsBalance());
    }
}

void OpenAsTheProgram(benchmark::State& state)
{
    const QString path = documentFor(state.range(0));
    registerProgramDefaults();
    BenchDocument document;
    ZVDatabaseManager::setUsageReporter([](const QString&, const QVariantMap&, const QVariant&) {});
    double mainThreadMs = 0;
    for (auto _ : state) {
        std::unique_ptr<ZVDatabaseManager> manager;
        std::thread worker([&] {
            QBError error;
            manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &document, false, false, &error);
        });
        worker.join();
        if (!manager || qint64(manager->allObjects().size()) < state.range(0) * 2) {
            state.SkipWithError("open failed");
            break;
        }
        QElapsedTimer mainThread;
        mainThread.start();
        QBMainThreadHandOver::handOver(manager.get());
        drainPostedEvents();
        manager->library()->updatePlannedTransactionsStatusIfNeeded();
        readSidebarBalances(*manager->library());
        mainThreadMs += double(mainThread.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["mainThreadMs"] = mainThreadMs / double(std::max<qint64>(1, state.iterations()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void UsageCounts(benchmark::State& state)
{
    const QString path = documentFor(state.range(0));
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, true, false, &error);
    if (!manager) {
        state.SkipWithError("open failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ZVDocumentUsage::properties(*manager));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(CreateDocument)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenDocument)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenAsTheProgram)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(UsageCounts)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
