// One migration step of a v5 store, 1.3.4 to the current model, at 10k, 100k and
// 1M transactions (each with a split; every tenth with an investment record),
// beside the floor: one plain INSERT ... SELECT per table into a fresh copy of
// the layout. Both report the time of one run and the peak resident size
// ("peak_MB"). The store file is copied afresh outside the timing before each run.
// The step adds and drops columns in place, so it should stay linear and within
// 3x of the floor.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sqlite3.h>
#include <sys/resource.h>

#include "legacy/ZV5ManagedObjectModel.h"
#include "legacy/ZV5PropertyList.h"
#include "legacy/ZV5StoreMigration.h"

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void exec(sqlite3* db, const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qFatal("%s: %s", qPrintable(sql), message);
}

QString createStatement(const ZV5ModelVersion::Table& table, const QString& name)
{
    QStringList columns;
    for (const ZV5ModelVersion::Column& column : table.columns)
        columns << column.name + QLatin1Char(' ') + column.type
                       + (column.name == QLatin1String("Z_PK") ? QStringLiteral(" PRIMARY KEY") : QString());
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(name, columns.join(QStringLiteral(", ")));
}

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A 1.3.4 store of that many transactions, filled in SQL, made once per size.
QString store(qint64 transactions)
{
    const QString path = folder().filePath(QStringLiteral("store-%1").arg(transactions));
    if (QFileInfo::exists(path))
        return path;
    const ZV5ModelVersion version = *ZV5ManagedObjectModel::version(QStringLiteral("1.3.4"));
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    exec(db, QStringLiteral("PRAGMA journal_mode = OFF; BEGIN"));
    exec(db, QStringLiteral("CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);"
                            "CREATE TABLE Z_METADATA (Z_VERSION INTEGER PRIMARY KEY, Z_UUID VARCHAR(255), Z_PLIST BLOB)"));
    for (const ZV5ModelVersion::Table& table : version.tables)
        exec(db, createStatement(table, table.name));
    exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                            "INSERT INTO ZABSTRACTTRANSACTION (Z_PK, Z_ENT, Z_OPT, ZID, ZDATE, ZNAME, ZAMOUNT) "
                            "SELECT i, 1, 1, 'T' || i, 600000000 + i * 60, 'Payee ' || (i % 500), -(i % 10000) FROM n")
                 .arg(transactions));
    exec(db, QStringLiteral("INSERT INTO ZABSTRACTTRANSACTIONSPLIT (Z_PK, Z_ENT, Z_OPT, ZID, ZAMOUNT) "
                            "SELECT Z_PK, 1, 1, ZID || '/0', ZAMOUNT FROM ZABSTRACTTRANSACTION"));
    exec(db, QStringLiteral("INSERT INTO ZINVESTMENTTRANSACTIONINFO (Z_PK, Z_ENT, Z_OPT, ZID, ZSHARESIN, ZTRANSACTION) "
                            "SELECT Z_PK, 1, 1, ZID || '-Investment', 10, Z_PK FROM ZABSTRACTTRANSACTION WHERE Z_PK % 10 = 0"));
    const QByteArray plist = ZV5PropertyList::binaryData({{ZV5ModelVersion::HashesKey, version.versionHashes()},
                                                          {ZV5ModelVersion::IdentifiersKey, QVariantList{version.version}}});
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Z_METADATA (Z_VERSION, Z_UUID, Z_PLIST) VALUES (1, 'BENCH', ?)", -1, &s, nullptr);
    sqlite3_bind_blob(s, 1, plist.constData(), int(plist.size()), SQLITE_TRANSIENT);
    sqlite3_step(s);
    sqlite3_finalize(s);
    exec(db, QStringLiteral("COMMIT"));
    sqlite3_close(db);
    return path;
}

QString freshCopy(qint64 transactions)
{
    const QString copy = folder().filePath(QStringLiteral("working"));
    QFile::remove(copy);
    if (!QFile::copy(store(transactions), copy))
        qFatal("copy failed");
    return copy;
}

void MigrateOneStep(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = freshCopy(state.range(0));
        state.ResumeTiming();
        ZV5StoreMigration::Result result;
        QBError error;
        if (!ZV5StoreMigration::migrate(copy, &result, &error) || result.steps.size() != 1)
            state.SkipWithError(qPrintable(error.message()));
    }
    state.counters["peak_MB"] = peakMegabytes();
}

// The floor: every table copied once into a new table of the current layout.
void InsertSelectFloor(benchmark::State& state)
{
    const ZV5ModelVersion& current = ZV5ManagedObjectModel::shared().currentVersion();
    const ZV5ModelVersion older = *ZV5ManagedObjectModel::version(QStringLiteral("1.3.4"));
    for (auto _ : state) {
        state.PauseTiming();
        const QString copy = freshCopy(state.range(0));
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(copy.toUtf8().constData(), &db);
        exec(db, QStringLiteral("BEGIN"));
        for (const ZV5ModelVersion::Table& table : current.tables) {
            const ZV5ModelVersion::Table* source = older.table(table.name);
            QStringList shared;
            for (const ZV5ModelVersion::Column& column : table.columns)
                if (source && source->columns.contains(column))
                    shared << column.name;
            exec(db, createStatement(table, table.name + QStringLiteral("_NEW")));
            if (!shared.isEmpty())
                exec(db, QStringLiteral("INSERT INTO %1_NEW (%2) SELECT %2 FROM %1").arg(table.name, shared.join(u',')));
        }
        exec(db, QStringLiteral("COMMIT"));
        sqlite3_close(db);
    }
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace

BENCHMARK(MigrateOneStep)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(InsertSelectFloor)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
