// Opening and saving a generated document of 10k, 100k and 1M stored rows,
// beside a raw sqlite3_step scan of the same rows (the floor for opening);
// OpenBesideScan takes the two in turns and reports their ratio, and beside
// them the same scan through a memory mapping of the file (which the open does
// not use), so that what mapped reading would change shows.
// ZV_KEEP_BENCH_FILES=1 keeps the generated documents for later runs.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <sys/resource.h>

#include "foundation/QBProcessMemory.h"
#include "support/BenchDocuments.h"
#include "support/BenchRows.h"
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

// Every column of every row, read as SQLite holds it: the floor for opening.
qint64 scanRows(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const qint64 sum = BenchRows::scanAllColumns(db, "SELECT * FROM BenchItem");
    sqlite3_close(db);
    return sum;
}

// The scan above with the whole file mapped (up to 1 GiB).
qint64 scanRowsMapped(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    auto pragma = [db](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        sqlite3_finalize(statement);
        return value;
    };
    const qint64 bytes = std::min(pragma("PRAGMA page_count") * pragma("PRAGMA page_size"), qint64(1) << 30);
    pragma(QByteArray("PRAGMA mmap_size = " + QByteArray::number(bytes)).constData());
    const qint64 sum = BenchRows::scanAllColumns(db, "SELECT * FROM BenchItem");
    sqlite3_close(db);
    return sum;
}

void RawScan(benchmark::State& state)
{
    const QString path = documentFor(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(scanRows(path));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::unique_ptr<BenchManager> openDocument(const QString& path, qint64 rows)
{
    QBError error;
    auto manager = QBDatabaseManager::open<BenchManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
    if (!manager || qint64(manager->allObjects().size()) != rows)
        return nullptr;
    return manager;
}

struct Clocks {
    double wall = 0;
    double cpu = 0;     // the calling thread's
    double process = 0; // every thread's, helpers included
};

// Page faults of the calling thread so far: each is a fresh page of memory.
long faultsSoFar()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

Clocks now()
{
    timespec wall {}, cpu {}, process {};
    clock_gettime(CLOCK_MONOTONIC, &wall);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &process);
    auto ms = [](const timespec& t) { return t.tv_sec * 1e3 + t.tv_nsec / 1e6; };
    return {ms(wall), ms(cpu), ms(process)};
}

Clocks since(const Clocks& start)
{
    const Clocks end = now();
    return {end.wall - start.wall, end.cpu - start.cpu, end.process - start.process};
}

Clocks meanOf(const Clocks& a, const Clocks& b)
{
    return {(a.wall + b.wall) / 2, (a.cpu + b.cpu) / 2, (a.process + b.process) / 2};
}

// This machine's speed changes in phases of a few seconds (the same scan takes
// 65 or 117 ms, at the same page faults, on the same processor), so separate
// runs of RawScan and OpenAndLoad compare different phases. Here the scan runs
// before and after each open, over enough rounds to span several phases, and
// the best of each is compared.
void OpenBesideScan(benchmark::State& state)
{
    const qint64 rows = state.range(0);
    const QString scanned = documentFor(rows);
    const QString opened = workingCopy(rows);
    Clocks bestScan {1e300, 1e300}, bestMappedScan {1e300, 1e300}, bestOpen {1e300, 1e300};
    auto keepBest = [](Clocks& best, const Clocks& start) {
        const Clocks end = now();
        best.wall = std::min(best.wall, end.wall - start.wall);
        best.cpu = std::min(best.cpu, end.cpu - start.cpu);
    };
    auto scan = [&]() {
        const Clocks start = now();
        benchmark::DoNotOptimize(scanRows(scanned));
        keepBest(bestScan, start);
        return since(start);
    };
    auto mappedScan = [&]() {
        const Clocks start = now();
        benchmark::DoNotOptimize(scanRowsMapped(scanned));
        keepBest(bestMappedScan, start);
    };
    Clocks firstOpen {-1, -1, -1};
    Clocks scansBesideFirstOpen;
    long firstOpenFaults = 0;
    for (auto _ : state) {
        mappedScan();
        const Clocks scanBefore = scan();
        const long faultsBefore = faultsSoFar();
        const Clocks start = now();
        std::unique_ptr<BenchManager> manager = openDocument(opened, rows);
        keepBest(bestOpen, start);
        const bool first = firstOpen.cpu < 0;
        if (first) {
            firstOpen = since(start);
            firstOpenFaults = faultsSoFar() - faultsBefore;
        }
        if (!manager) {
            state.SkipWithError("open failed");
            break;
        }
        manager.reset();
        const Clocks scanAfter = scan();
        if (first)
            scansBesideFirstOpen = meanOf(scanBefore, scanAfter);
        mappedScan();
    }
    state.counters["scan_ms"] = bestScan.cpu;
    state.counters["open_ms"] = bestOpen.cpu;
    state.counters["ratio"] = bestOpen.cpu / bestScan.cpu;
    state.counters["mmap_scan_ms"] = bestMappedScan.cpu;
    state.counters["mmap_ratio"] = bestOpen.cpu / bestMappedScan.cpu;
    // The first open of the process finds no freed memory to reuse, as a user's first open.
    // Its page faults are the opening thread's: a helper thread populates most
    // of its fresh pages, and first_open_process_ms counts that work too.
    state.counters["first_open_ms"] = firstOpen.cpu;
    state.counters["first_open_wall_ms"] = firstOpen.wall;
    state.counters["first_open_process_ms"] = firstOpen.process;
    state.counters["first_open_faults"] = double(firstOpenFaults);
    // One open against the two scans beside it, taken in the same phase of the
    // machine: in the opening thread's time, in the time a user waits and in
    // every thread's time.
    state.counters["first_ratio"] = firstOpen.cpu / scansBesideFirstOpen.cpu;
    state.counters["first_wall_ratio"] = firstOpen.wall / scansBesideFirstOpen.wall;
    state.counters["first_process_ratio"] = firstOpen.process / scansBesideFirstOpen.process;
    state.counters["wall_ratio"] = bestOpen.wall / bestScan.wall;
}

void OpenAndLoad(benchmark::State& state)
{
    const QString path = workingCopy(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<BenchManager> manager = openDocument(path, state.range(0));
        if (!manager) {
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

// Saving new rows: items made in the model and written by one save into a
// document of one row, beside its floor, the same rows' texts (made
// beforehand) inserted with plain sqlite3 in one transaction. The two take
// turns; counters: best CPU milliseconds of each and their ratio.
struct NewRow {
    QByteArray ID, name, amount, day;
    qint64 index = 0;
};

QList<NewRow> newRows(qint64 count)
{
    QList<NewRow> rows;
    rows.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        rows.append({BenchRows::newID(), "New item " + QByteArray::number(i),
                     QByteArray::number(i % 100000) + "." + QByteArray::number(10 + i % 90),
                     QDate(2020, 1, 1).addDays(i % 2000).toString(Qt::ISODate).toUtf8(), i});
    }
    return rows;
}

bool insertRaw(const QString& path, const QList<NewRow>& rows)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* insert = nullptr;
    ok = ok && StoreDocumentGenerator::prepareInsert(db, &insert);
    const QByteArray* previous = nullptr;
    for (const NewRow& row : rows) {
        if (!ok)
            break;
        ok = StoreDocumentGenerator::insertItem(insert, row.ID, row.index, row.name, row.amount, row.day, previous);
        previous = &row.ID;
    }
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

void SaveNewRowsBesideInsert(benchmark::State& state)
{
    const QList<NewRow> rows = newRows(state.range(0));
    Clocks bestSave {1e300, 1e300}, bestInsert {1e300, 1e300};
    auto keepBest = [](Clocks& best, const Clocks& start) {
        const Clocks end = now();
        best.wall = std::min(best.wall, end.wall - start.wall);
        best.cpu = std::min(best.cpu, end.cpu - start.cpu);
    };
    for (auto _ : state) {
        const QString raw = workingCopy(1);
        const Clocks insertStart = now();
        if (!insertRaw(raw, rows)) {
            state.SkipWithError("raw insert failed");
            break;
        }
        keepBest(bestInsert, insertStart);

        const QString saved = workingCopy(1);
        QBError error;
        auto manager = QBDatabaseManager::open<BenchManager>(QUrl::fromLocalFile(saved), nullptr, false, false, &error);
        if (!manager) {
            state.SkipWithError("open failed");
            break;
        }
        BenchItem* previous = nullptr;
        for (const NewRow& row : rows) {
            auto* item = QBDatabaseObject::create<BenchItem>(manager.get(), QString::fromLatin1(row.ID));
            item->setIndex(row.index);
            item->setName(QString::fromLatin1(row.name));
            item->setAmount(QBDecimal::fromString(QString::fromLatin1(row.amount)));
            item->setDay(QDateTime(QDate::fromString(QString::fromLatin1(row.day), Qt::ISODate), QTime(12, 0), Qt::UTC));
            item->setStamp(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC));
            item->setFlag(row.index % 2);
            item->setNote(QStringLiteral("a note of moderate length"));
            item->setRate(double(row.index) / 7.0);
            item->setCount(int(row.index % 1000));
            item->setRef(previous);
            previous = item;
        }
        const Clocks saveStart = now();
        if (!manager->saveChanges(manager->computeChanges(), &error)) {
            state.SkipWithError("save failed");
            break;
        }
        keepBest(bestSave, saveStart);
        manager.reset();
    }
    state.counters["insert_ms"] = bestInsert.cpu;
    state.counters["save_ms"] = bestSave.cpu;
    state.counters["ratio"] = bestSave.cpu / bestInsert.cpu;
    state.counters["wall_ratio"] = bestSave.wall / bestInsert.wall;
}

} // namespace

BENCHMARK(RawScan)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenAndLoad)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
// Mapped scan, scan, open, scan, mapped scan per iteration; counters: best CPU milliseconds
// of each and their ratios, and the CPU milliseconds and page faults of the first open.
BENCHMARK(OpenBesideScan)->Arg(100000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenBesideScan)->Arg(1000000)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(SaveOne)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveTenPercent)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
// One save of 50k new rows beside the raw insert of the same rows.
BENCHMARK(SaveNewRowsBesideInsert)->Arg(50000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // As the program sets it, or the benches would measure another allocator.
    QBProcessMemory::applyProgramDefaults();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
