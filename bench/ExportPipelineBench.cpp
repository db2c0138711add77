// The export pipeline over generated documents of 10k, 100k and 1M
// transactions of two splits spread over 200 accounts: grouping by account,
// the unmapped-values check and the formatting of every field (each
// transaction formatted as the writer reads it, into a sink that discards
// the bytes), beside the floor: a plain loop reading the same key paths
// through the property tables. Reports transactions per second and the
// process's peak resident memory.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "export/ZVExportDataHandler.h"
#include "export/ZVExportPlugin.h"
#include "export/ZVExportTextSink.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBKeyPathReader.h"
#include "store/QBPluginsManager.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "support/ExportBenchDocument.h"

// Every field of every transaction and split, one line each.
class ZVBenchExportPlugin : public ZVExportPlugin {
    // Plugin and bench meet through the runtime class: the fixture creates the plugin inside the
    // document and main registers the same class with the plugins manager.
    QB_RUNTIME_CLASS(ZVBenchExportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("BENCH"); }
    bool hasCustomTransactionsFields() const override { return true; }
    bool hasCustomSplitsFields() const override { return true; }

protected:
    // Formats one record at a time while walking the accounts. A transaction with two splits gives
    // three lines: its own fields, then one line per split. Fields are looked up by name in the
    // order of the field lists, and one without text still writes its semicolon, so columns keep
    // their place.
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override
    {
        for (const auto& account : accounts) {
            for (const auto& record : account->transactions()) {
                // The values are used only within this pass of the loop, so no formatted
                // transaction has to outlive its own lines.
                const ZVExportedTransaction& values = formatted(*record);
                for (const QString& field : transactionsFields())
                    sink << values.values().value(field).toString() << u";";
                sink << u"\n";
                for (const ZVExportedValues& split : values.splits()) {
                    for (const QString& field : splitsFields())
                        sink << split.value(field).toString() << u";";
                    sink << u"\n";
                }
            }
        }
        return true;
    }
};

QB_DEFINE_STORED_CLASS(ZVBenchExportPlugin, ZVExportPlugin, [](QBStoredClassBuilder<ZVBenchExportPlugin>& c) {
    c.flags(QBStoredClassFlag::Stored);
    c.creatable();
})

namespace {

class NullDevice : public QIODevice {
public:
    // QIODevice refuses writes while it is closed, so the device opens itself before the sink gets
    // it.
    NullDevice() { open(QIODevice::WriteOnly); }

protected:
    // Has to be defined because it is pure virtual in QIODevice; a write-only device serves no
    // reads.
    qint64 readData(char*, qint64) override { return -1; }
    // Claims the whole block as written; a smaller number would look like a short write to the
    // caller.
    qint64 writeData(const char*, qint64 size) override { return size; }
};

// The base opens the document and fills the transactions before the constructor body runs, so the
// plugin can be created in it.
struct Fixture : ExportBenchDocument::Opened {
    explicit Fixture(qint64 count)
        : Opened(QStringLiteral("ExportPipelineBench"), count)
    {
        plugin = QBDatabaseObject::create<ZVBenchExportPlugin>(document.get());
        plugin->setDateFormat(QStringLiteral("yyyy-MM-dd"));
    }

    ZVBenchExportPlugin* plugin = nullptr;
};

// Closed before the application object goes, not by a static destructor after it.
std::unique_ptr<Fixture> made;

// Keeps one document at a time, recognised by its number of transactions. The returned reference
// holds until a call with another count.
Fixture& fixture(qint64 count)
{
    if (!made || made->transactions.size() != count) {
        // The old document goes first: plain assignment would build the new one while the old
        // still stood, and the peak memory would count both.
        made.reset();
        made = std::make_unique<Fixture>(count);
    }
    return *made;
}

void reportMemory(benchmark::State& state, qint64 count)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 524288 reads as 512 MB. It is the mark of the whole
    // process and never falls, so a later benchmark reports at least the peak of the earlier ones.
    state.counters["peakMB"] = double(usage.ru_maxrss) / 1024.0;
    // The library divides by the elapsed time: 100000 transactions in one iteration of 0.5 s give
    // 200000 per second.
    state.counters["transactions/s"]
        = benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ExportPipeline(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0));
    for (auto _ : state) {
        auto* handler = QBDatabaseObject::create<ZVExportDataHandler>(f.document.get());
        handler->setPlugin(f.plugin);
        handler->createAccountsFromTransations(f.transactions);
        f.plugin->checkUnmappedValues(handler->accounts());
        // Declared before the sink, so that it is destroyed after it.
        NullDevice device;
        ZVExportTextSink sink(f.plugin->encoding(), &device);
        benchmark::DoNotOptimize(f.plugin->writeAccountsFormattingOnDemand(handler->accounts(), sink));
        // The plugin serves the next pass too, so the handler lets go of it and of the grouped
        // accounts before the pass ends.
        handler->setPlugin(nullptr);
        handler->setAccounts({});
    }
    reportMemory(state, state.range(0));
}

// The floor: the same key paths read through the property tables.
void ReadValuesFloor(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0));
    // Key paths are resolved once, ahead of the timed loop, so only the reads are measured.
    QList<QBKeyPathReader> transactionReaders, splitReaders;
    for (const QVariant& keyPath : f.plugin->transactionsMapping())
        transactionReaders.append(QBKeyPathReader(QBKeyPath(keyPath.toString()), &ZVTransaction::staticClass()));
    for (const QVariant& keyPath : f.plugin->splitsMapping())
        splitReaders.append(QBKeyPathReader(QBKeyPath(keyPath.toString()), &ZVTransactionSplit::staticClass()));
    for (auto _ : state) {
        // Counting valid values gives the reads a result the compiler must keep. With 5
        // transaction paths and 4 split paths, a transaction of two splits costs 5 + 2 * 4 = 13
        // reads.
        qint64 valid = 0;
        for (const ZVAbstractTransaction* transaction : f.transactions) {
            for (const QBKeyPathReader& reader : transactionReaders)
                valid += reader.read(transaction).isValid();
            for (const ZVAbstractTransactionSplit* split : transaction->splits())
                for (const QBKeyPathReader& reader : splitReaders)
                    valid += reader.read(split).isValid();
        }
        benchmark::DoNotOptimize(valid);
    }
    reportMemory(state, state.range(0));
}

} // namespace

// Benchmarks run in the order of registration, so the floor starts after the pipeline's 1M run and
// its peakMB already contains that run.
BENCHMARK(ExportPipeline)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ReadValuesFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // Done before any benchmark runs, since the fixtures create the plugin only then.
    QBPluginsManager::sharedManager().registerPluginClass(ZVBenchExportPlugin::staticClass(), ZVExportPlugin::staticClass());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.reset();
    return 0;
}
