// Each writer writes 10k, 100k and 1M transactions of two splits (200
// accounts) through a file data handler: the whole run, from grouping to the
// committed file, in MB/s of the time the user waits (wall clock, the file's
// sync and rename included) beside the floor, a plain QFile::write loop of the
// same bytes in the same chunk size; the process's peak resident memory is
// reported, and the writer's own peak above the built fixture ("writerMB",
// the high-water mark reset once the fixture stands), which must stay flat
// from 100k to 1M.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <malloc.h>
#include <sys/resource.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "export/ZVURLExportDataHandler.h"
#include "foundation/QBClock.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVTransaction.h"
#include "support/ExportBenchDocument.h"
#include "support/BenchMemory.h"

namespace {

using BenchMemory::statusMegabytes;
using BenchMemory::resetPeakMegabytes;

struct Fixture : ExportBenchDocument::Opened {
    explicit Fixture(qint64 count)
        : Opened(QStringLiteral("ExportWritersBench"), count)
    {
        // The program has every balance once the document is open (the sidebar shows them):
        // an export's ledger balances read them, not compute them.
        for (ZVAccount* account : document->objectsOfClass<ZVAccount>())
            account->balance();
    }
};

// Closed before the application object goes, not by a static destructor after it.
std::unique_ptr<Fixture> made;

Fixture& fixture(qint64 count)
{
    if (!made || made->transactions.size() != count) {
        made.reset();
        made = std::make_unique<Fixture>(count);
    }
    return *made;
}

const QBClass* writerClass(int index)
{
    static const QList<const QBClass*> classes{&ZVCSVExportPlugin::staticClass(), &ZVOFXExportPlugin::staticClass(),
                                               &ZVQIFExportPlugin::staticClass(), &ZVXMLExportPlugin::staticClass(),
                                               &ZVJSONExportPlugin::staticClass()};
    return classes[index];
}

void report(benchmark::State& state, qint64 bytes, double baselineMB = -1)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakMB"] = double(usage.ru_maxrss) / 1024.0;
    if (baselineMB >= 0)
        state.counters["writerMB"] = statusMegabytes("VmHWM") - baselineMB;
    state.counters["MB/s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

QString outputPath()
{
    return QDir::temp().filePath(QStringLiteral("ExportWritersBench.out"));
}

void WriteThroughHandler(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0));
    auto* plugin = dynamic_cast<ZVExportPlugin*>(QBDatabaseObject::create(*writerClass(int(state.range(1))), f.document.get()));
    plugin->setDateFormat(QStringLiteral("yyyyMMdd"));
    qint64 bytes = 0;
    const double baseline = resetPeakMegabytes();
    for (auto _ : state) {
        auto* handler = QBDatabaseObject::create<ZVURLExportDataHandler>(f.document.get());
        handler->setPlugin(plugin);
        handler->setDataURL(QUrl::fromLocalFile(outputPath()));
        handler->createAccountsFromTransations(f.transactions);
        handler->checkUnmappedValues();
        handler->formatTransactions();
        handler->createData();
        handler->handleDataWithCompletionHandler({});
        if (handler->status() != ZVExportDataHandler::Handled)
            state.SkipWithError("the export failed");
        bytes = QFileInfo(outputPath()).size();
        handler->setPlugin(nullptr);
        handler->setAccounts({});
    }
    state.SetLabel(plugin->formatDescription().toStdString());
    report(state, bytes, baseline);
}

// The floor: the bytes the last export wrote, written again by plain chunked writes.
void PlainFileWrites(benchmark::State& state)
{
    QFile source(outputPath());
    if (!source.open(QIODevice::ReadOnly)) {
        state.SkipWithError("run WriteThroughHandler first");
        return;
    }
    const QByteArray bytes = source.readAll();
    for (auto _ : state) {
        QFile file(outputPath() + QStringLiteral(".floor"));
        file.open(QIODevice::WriteOnly);
        for (qsizetype at = 0; at < bytes.size(); at += 16 * 1024)
            file.write(bytes.constData() + at, std::min<qsizetype>(16 * 1024, bytes.size() - at));
    }
    report(state, bytes.size());
}

} // namespace

// Every writer at one size before the next size, so that each document is built once.
void everyWriterPerSize(benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t count : {10000, 100000, 1000000})
        for (int64_t writer = 0; writer < 5; ++writer)
            benchmark->Args({count, writer});
}

BENCHMARK(WriteThroughHandler)
    ->Apply(everyWriterPerSize)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(PlainFileWrites)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // As the program does at its start: a date's local time reads no zone file.
    QBClock::readSystemTimeZoneOnce();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.reset();
    return 0;
}
