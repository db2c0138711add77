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

// Every field of every transaction and split, one line each.
class ZVBenchExportPlugin : public ZVExportPlugin {
    QB_RUNTIME_CLASS(ZVBenchExportPlugin)
public:
    QString formatDescription() const override { return QStringLiteral("BENCH"); }
    bool hasCustomTransactionsFields() const override { return true; }
    bool hasCustomSplitsFields() const override { return true; }

protected:
    bool writeAccounts(const ZVExportedAccountList& accounts, ZVExportTextSink& sink) override
    {
        for (const auto& account : accounts) {
            for (const auto& record : account->transactions()) {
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

constexpr int Accounts = 200;

class BenchDocument : public QBDatabaseManagerDocument {};

class NullDevice : public QIODevice {
public:
    NullDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override { return size; }
};

QByteArray newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toUtf8();
}

void bindText(sqlite3_stmt* statement, int index, const QByteArray& text)
{
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

bool generate(const QString& path, qint64 transactions)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        library->addCurrencies({currency});
        for (int i = 0; i < Accounts; ++i) {
            auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
            account->setName(QStringLiteral("Account %1").arg(i));
            account->setCurrency(currency);
            library->addAccounts({account});
            accountIDs.append(account->ID().toUtf8());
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
                       "INSERT INTO ZVTransaction (ID, lastModificationDate, account, date, \"index\", name, "
                       "useSumOfSplits, occurrence, status) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, 1, -1, "
                       "'ZVTransactionStatus.ClearedStatus')",
                       -1, &transaction, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", \"index\", amount, "
                       "ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, refund, usesAccountOwners) "
                       "VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, 0, 0, 0, 0, 1)",
                       -1, &split, nullptr);
    const QDate first(2015, 1, 1);
    for (qint64 i = 0; i < transactions; ++i) {
        const QByteArray ID = newID();
        bindText(transaction, 1, ID);
        bindText(transaction, 2, accountIDs[int(i % Accounts)]);
        bindText(transaction, 3, first.addDays(i % 4000).toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
        sqlite3_bind_int64(transaction, 4, i);
        bindText(transaction, 5, QStringLiteral("Payment %1").arg(i % 2000).toUtf8());
        sqlite3_step(transaction);
        sqlite3_reset(transaction);
        for (int s = 0; s < 2; ++s) {
            bindText(split, 1, newID());
            bindText(split, 2, ID);
            sqlite3_bind_int(split, 3, s);
            bindText(split, 4, QByteArray::number(-(i % 10000)) + ".2" + QByteArray::number(s));
            sqlite3_step(split);
            sqlite3_reset(split);
        }
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(split);
    const bool committed = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

struct Fixture {
    explicit Fixture(qint64 count)
    {
        const QString path = QDir::temp().filePath(QStringLiteral("ExportPipelineBench-%1.zdb").arg(count));
        if (!QFile::exists(path) && !generate(path, count))
            qFatal("Could not generate the benchmark document");
        QBError error;
        document = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &owner, false, false, &error);
        if (!document)
            qFatal("Could not open the benchmark document");
        for (ZVTransaction* transaction : document->objectsOfClass<ZVTransaction>())
            transactions.append(transaction);
        plugin = QBDatabaseObject::create<ZVBenchExportPlugin>(document.get());
        plugin->setDateFormat(QStringLiteral("yyyy-MM-dd"));
    }

    BenchDocument owner;
    std::unique_ptr<ZVDatabaseManager> document;
    QList<ZVAbstractTransaction*> transactions;
    ZVBenchExportPlugin* plugin = nullptr;
};

// One document at a time: the managers must not outlive the application object.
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

void reportMemory(benchmark::State& state, qint64 count)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakMB"] = double(usage.ru_maxrss) / 1024.0;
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
        NullDevice device;
        ZVExportTextSink sink(f.plugin->encoding(), &device);
        benchmark::DoNotOptimize(f.plugin->writeAccountsFormattingOnDemand(handler->accounts(), sink));
        handler->setPlugin(nullptr);
        handler->setAccounts({});
    }
    reportMemory(state, state.range(0));
}

// The floor: the same key paths read through the property tables.
void ReadValuesFloor(benchmark::State& state)
{
    Fixture& f = fixture(state.range(0));
    QList<QBKeyPathReader> transactionReaders, splitReaders;
    for (const QVariant& keyPath : f.plugin->transactionsMapping())
        transactionReaders.append(QBKeyPathReader(QBKeyPath(keyPath.toString()), &ZVTransaction::staticClass()));
    for (const QVariant& keyPath : f.plugin->splitsMapping())
        splitReaders.append(QBKeyPathReader(QBKeyPath(keyPath.toString()), &ZVTransactionSplit::staticClass()));
    for (auto _ : state) {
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

BENCHMARK(ExportPipeline)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ReadValuesFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QBPluginsManager::sharedManager().registerPluginClass(ZVBenchExportPlugin::staticClass(), ZVExportPlugin::staticClass());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.reset();
    return 0;
}
