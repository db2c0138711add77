// Opening and saving a generated document of 10k, 100k and 1M stored rows,
// beside a raw sqlite3_step scan of the same rows (the floor for opening).
// ZV_KEEP_BENCH_FILES=1 keeps the generated documents for later runs.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>

#include "support/BenchDocuments.h"
#include "support/StoreDocumentGenerator.h"

namespace {

QString documentFor(qint64 rows)
{
    static std::map<qint64, QString> made;
    auto found = made.find(rows);
    if (found != made.end())
        return found->second;
    const QString path = BenchDocuments::keptDocument(
        QStringLiteral("StoreBench-%1.zdb").arg(rows),
        [rows](const QString& target) { return StoreDocumentGenerator::generate(target, rows); });
    if (path.isEmpty())
        qFatal("Could not generate the benchmark document");
    made.emplace(rows, path);
    return path;
}

// A private copy, so that saves never change the generated document.
QString workingCopy(qint64 rows)
{
    const QString copy = QDir::temp().filePath(QStringLiteral("StoreBench-work-%1.zdb").arg(rows));
    QFile::remove(copy);
    QFile::copy(documentFor(rows), copy);
    return copy;
}

void RawScan(benchmark::State& state)
{
    const QString path = documentFor(state.range(0));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM BenchItem", -1, &statement, nullptr);
        qint64 sum = 0;
        const int columns = sqlite3_column_count(statement);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int i = 0; i < columns; ++i) {
                if (sqlite3_column_type(statement, i) == SQLITE_TEXT)
                    sum += sqlite3_column_bytes(statement, i);
                else
                    sum += sqlite3_column_int64(statement, i);
            }
        }
        benchmark::DoNotOptimize(sum);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OpenAndLoad(benchmark::State& state)
{
    const QString path = workingCopy(state.range(0));
    for (auto _ : state) {
        QBError error;
        auto manager = QBDatabaseManager::open<BenchManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager || qint64(manager->allObjects().size()) != state.range(0)) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Save(benchmark::State& state, double fraction)
{
    const QString path = workingCopy(state.range(0));
    QBError error;
    auto manager = QBDatabaseManager::open<BenchManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
    if (!manager) {
        state.SkipWithError("open failed");
        return;
    }
    QList<BenchItem*> items;
    for (QBDatabaseObject* object : manager->allObjects())
        items.append(static_cast<BenchItem*>(object));
    const qint64 changed = std::max<qint64>(1, qint64(double(items.size()) * fraction));
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ++round;
        for (qint64 i = 0; i < changed; ++i)
            items[qsizetype(i * (items.size() / changed))]->setCount(round);
        state.ResumeTiming();
        const auto bytes = manager->saveChanges(manager->computeChanges(), false, QStringLiteral("Bench.zdb"), &error);
        if (!bytes) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["changed"] = double(changed);
}

void SaveOne(benchmark::State& state) { Save(state, 0.0); }
void SaveTenPercent(benchmark::State& state) { Save(state, 0.10); }

} // namespace

BENCHMARK(RawScan)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndLoad)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveOne)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveTenPercent)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
