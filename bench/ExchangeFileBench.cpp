// The exchange file: one note appended (read, check, parse, append, write, rename
// under the lock) to files of 1k, 10k, 50k and 100k pending notes beside a 5 MB archive
// of records, next to a plain libplist read and write of the same file. 100k notes make
// a file beyond the 16 MB bound of both sides, which the append refuses.
#include "ZVExchangeFile.h"
#include "shell/ZVLTransactionCoder.h"
#include "shell/ZVSharedDataManager.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <plist/plist.h>

#include <map>

namespace {

constexpr qsizetype kArchiveBytes = 5 * 1024 * 1024;

// The file's bytes for a number of pending notes, made once per size.
const QByteArray& exchangeBytes(int pending)
{
    static std::map<int, QByteArray> cache;
    auto found = cache.find(pending);
    if (found != cache.end())
        return found->second;
    ZVExchangeDictionary dictionary;
    QByteArray archive(kArchiveBytes, Qt::Uninitialized);
    QRandomGenerator random(42);
    for (qsizetype i = 0; i < archive.size(); ++i)
        archive[i] = char(random.bounded(256));
    dictionary.setData(ZVExchangeDictionary::unclassifiedTransactionsKey, archive);
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, QTimeZone::utc());
    for (int i = 0; i < pending; ++i)
        dictionary.appendRawEntry({start.addSecs(i * 60), QStringLiteral("Bakery %1").arg(i),
                                   QStringLiteral("%1,%2").arg(i % 200).arg(i % 100, 2, 10, QLatin1Char('0'))});
    return cache.emplace(pending, dictionary.toXml()).first->second;
}

struct BenchFolder {
    QTemporaryDir home;
    QString path;

    explicit BenchFolder(const QByteArray& bytes)
    {
        qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
        QDir().mkpath(ZVExchangeFile::containerPath());
        path = ZVExchangeFile::defaultPath();
        reset(bytes);
    }

    void reset(const QByteArray& bytes) const
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(bytes);
    }
};

void BM_AppendRawEntry(benchmark::State& state)
{
    const QByteArray& bytes = exchangeBytes(int(state.range(0)));
    BenchFolder folder(bytes);
    ZVExchangeFile file(folder.path);
    const ZVRawUnclassifiedTransaction entry{QDateTime::currentDateTimeUtc(), QStringLiteral("Coffee"), QStringLiteral("3,50")};
    double heldSeconds = 0;
    for (auto _ : state) {
        ZVExchangeError error;
        if (!file.appendRawEntry(entry, &error)) {
            // 100k notes beside the archive pass the 16 MB bound: the file is refused.
            state.SkipWithError(qPrintable(error.message));
            break;
        }
        heldSeconds += std::chrono::duration<double>(file.lastLockHoldTime()).count();
        state.PauseTiming();
        folder.reset(bytes);
        state.ResumeTiming();
    }
    state.counters["lock_hold_ms"] = benchmark::Counter(heldSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = double(bytes.size()) / (1024 * 1024);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AppendRawEntry)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// libplist alone: parse the same file and write it back, no checks, no lock, no rename.
void BM_PlainLibplistReadWrite(benchmark::State& state)
{
    const QByteArray& bytes = exchangeBytes(int(state.range(0)));
    BenchFolder folder(bytes);
    for (auto _ : state) {
        QFile in(folder.path);
        in.open(QIODevice::ReadOnly);
        const QByteArray read = in.readAll();
        in.close();
        plist_t root = nullptr;
        plist_from_xml(read.constData(), uint32_t(read.size()), &root);
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        QFile out(folder.path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(xml, length);
        out.close();
        plist_to_xml_free(xml);
        plist_free(root);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PlainLibplistReadWrite)->Arg(1000)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The application's side: notes only (no archive yet), converted into records, archived
// and rewritten under the lock; then the same number of records read back, decoded,
// archived and rewritten by a change that removes nothing. 100k notes pass the 16 MB
// bound, so that size reports the refusal: the quick-entry program cannot write it.
QByteArray rawNotesBytes(int pending)
{
    ZVExchangeDictionary dictionary;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, QTimeZone::utc());
    for (int i = 0; i < pending; ++i)
        dictionary.appendRawEntry({start.addSecs(i * 60), QStringLiteral("Bakery %1").arg(i),
                                   QStringLiteral("%1.%2").arg(i % 200).arg(i % 100, 2, 10, QLatin1Char('0'))});
    return dictionary.toXml();
}

void BM_ConvertRawNotesAndRewrite(benchmark::State& state)
{
    const QByteArray bytes = rawNotesBytes(int(state.range(0)));
    BenchFolder folder(bytes);
    ZVSharedDataManager manager(folder.path);
    double heldSeconds = 0;
    for (auto _ : state) {
        if (!manager.updateUnclassifiedTransactions()) {
            state.SkipWithError("the update failed");
            break;
        }
        heldSeconds += std::chrono::duration<double>(manager.lastLockHoldTime()).count();
        state.PauseTiming();
        folder.reset(bytes);
        state.ResumeTiming();
    }
    state.counters["lock_hold_ms"] = benchmark::Counter(heldSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.counters["file_MB"] = double(bytes.size()) / (1024 * 1024);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ConvertRawNotesAndRewrite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_RewriteRecords(benchmark::State& state)
{
    BenchFolder folder(rawNotesBytes(int(state.range(0))));
    ZVSharedDataManager manager(folder.path);
    manager.updateUnclassifiedTransactions(); // the notes become archived records
    double heldSeconds = 0;
    for (auto _ : state) {
        if (!manager.removeUnclassifiedTransactions({})) {
            state.SkipWithError("the update failed");
            break;
        }
        heldSeconds += std::chrono::duration<double>(manager.lastLockHoldTime()).count();
    }
    state.counters["lock_hold_ms"] = benchmark::Counter(heldSeconds * 1000, benchmark::Counter::kAvgIterations);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RewriteRecords)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
