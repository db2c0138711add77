// Each writer writes 10k, 100k and 1M transactions of two splits (200
// accounts) through a file data handler: the whole run, from grouping to the
// committed file, in MB/s beside the floor, a plain QFile::write loop of the
// same bytes in the same chunk size; the process's peak resident memory is
// reported, and must stay flat from 100k to 1M.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "export/ZVURLExportDataHandler.h"
#include "export/writers/ZVCSVExportPlugin.h"
#include "export/writers/ZVJSONExportPlugin.h"
#include "export/writers/ZVOFXExportPlugin.h"
#include "export/writers/ZVQIFExportPlugin.h"
#include "export/writers/ZVXMLExportPlugin.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVTransaction.h"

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
    }

    BenchDocument owner;
    std::unique_ptr<ZVDatabaseManager> document;
    QList<ZVAbstractTransaction*> transactions;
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

void report(benchmark::State& state, qint64 bytes)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakMB"] = double(usage.ru_maxrss) / 1024.0;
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
    report(state, bytes);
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

BENCHMARK(WriteThroughHandler)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(PlainFileWrites)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    made.reset();
    return 0;
}
