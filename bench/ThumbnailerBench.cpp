// The thumbnailer from start to PNG on documents of growing size, beside the
// floor: opening SQLite and running the two queries it needs, raw. Both stay
// flat across sizes, since nothing reads the transactions.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <map>
#include <sqlite3.h>

namespace {

// The transaction insert below spreads its rows with a literal i % 5; change both together, or
// rows will name accounts that do not exist or leave some accounts empty.
constexpr int TopLevelAccounts = 5;

// Runs every statement in sql in turn and stops at the first that fails, printing SQLite's
// message. The message stays null on success, which sqlite3_free accepts.
bool execute(sqlite3* database, const char* sql)
{
    char* message = nullptr;
    const bool ok = sqlite3_exec(database, sql, nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "ThumbnailerBench: %s\n", message ? message : "");
    sqlite3_free(message);
    return ok;
}

// A document of the application's shape: the metadata row, the library, five
// top-level accounts and that many transactions in a table of their own.
QString documentWithTransactions(qint64 transactions)
{
    // Static, so the documents outlive the benchmark that made them and are deleted with the
    // folder when the process exits.
    static QTemporaryDir folder;
    // One document per size, shared by both benchmarks, so that they read the same file and the
    // slow generation happens once.
    static std::map<qint64, QString> made;
    if (auto found = made.find(transactions); found != made.end())
        return found->second;
    const QString path = folder.filePath(QStringLiteral("Thumbnailer-%1.zdb").arg(transactions));
    sqlite3* database = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &database);
    execute(database,
            "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;"
            "CREATE TABLE QBMetadata (version TEXT, password TEXT, localParameters TEXT);"
            "INSERT INTO QBMetadata VALUES ('1.0', NULL, NULL);"
            "CREATE TABLE ZVLibrary (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT);"
            "INSERT INTO ZVLibrary (ID) VALUES ('library');"
            "CREATE TABLE ZVAccount (sqlID INTEGER PRIMARY KEY, ID TEXT, lastModificationDate TEXT, class TEXT,"
            " name TEXT, icon BLOB, iconScale REAL, hidden INTEGER, parent TEXT, \"index\" INTEGER, type TEXT);"
            "CREATE INDEX ZVAccountParent ON ZVAccount (parent, \"index\");"
            "CREATE TABLE ZVTransaction (sqlID INTEGER PRIMARY KEY, ID TEXT, account TEXT, date TEXT, name TEXT,"
            " amount TEXT);");
    // arg() replaces every %1, so account 2 gets the ID account2, the name Account 2 and index 2.
    // The parent is the ID of the ZVLibrary row, which is how the raw benchmark finds these rows.
    for (int i = 0; i < TopLevelAccounts; ++i)
        execute(database, QStringLiteral("INSERT INTO ZVAccount (ID, class, name, parent, \"index\", type) VALUES "
                                         "('account%1', 'ZVAccount', 'Account %1', 'library', %1, "
                                         "'ZVAccountType.CheckingAccount')")
                              .arg(i)
                              .toUtf8()
                              .constData());
    // The recursive query counts from 1 to the wanted number and makes one row of each:
    // transaction 7 goes to account2, and 10,000 transactions give each account 2,000.
    execute(database, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                     "INSERT INTO ZVTransaction (ID, account, date, name, amount) SELECT 'transaction' "
                                     "|| i, 'account' || (i % 5), '2024-01-01', 'Transaction ' || i, '12.50' FROM n;"
                                     "COMMIT;")
                          .arg(transactions)
                          .toUtf8()
                          .constData());
    sqlite3_close(database);
    made.emplace(transactions, path);
    return path;
}

void BM_ThumbnailerToPNG(benchmark::State& state)
{
    // Generated before the loop, so its cost is not timed.
    const QString document = documentWithTransactions(state.range(0));
    QTemporaryDir output;
    const QString png = output.filePath(QStringLiteral("out.png"));
    for (auto _ : state) {
        QProcess process;
        // A new process each time, so program start is part of the figure. ZV_THUMBNAILER must be
        // defined by the build as a string literal for QStringLiteral to take it.
        process.start(QStringLiteral(ZV_THUMBNAILER), {QStringLiteral("-s"), QStringLiteral("256"), document, png});
        // waitForFinished is false both when the program cannot start and when it runs past 30
        // seconds.
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            state.SkipWithError("the thumbnailer failed");
            return;
        }
    }
}
// The work happens in a child process, whose CPU time is not counted in this one's, so wall time
// is what must be measured.
BENCHMARK(BM_ThumbnailerToPNG)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenAndTwoQueriesRaw(benchmark::State& state)
{
    const QByteArray document = QFile::encodeName(documentWithTransactions(state.range(0)));
    for (auto _ : state) {
        sqlite3* database = nullptr;
        sqlite3_open_v2(document.constData(), &database, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* root = nullptr;
        sqlite3_prepare_v2(database, "SELECT \"ID\" FROM ZVLibrary LIMIT 1", -1, &root, nullptr);
        sqlite3_step(root);
        // Copied at once, since SQLite owns the column's text and frees it when the statement is
        // finalized.
        const QByteArray rootID(reinterpret_cast<const char*>(sqlite3_column_text(root, 0)));
        sqlite3_finalize(root);
        sqlite3_stmt* entries = nullptr;
        // The index on (parent, "index") serves both the condition and the order, so SQLite can
        // walk the five matching entries without a sort.
        sqlite3_prepare_v2(database,
                           "SELECT \"class\", \"name\", \"icon\", \"iconScale\", \"type\" FROM ZVAccount WHERE "
                           "\"parent\" = :parent ORDER BY \"index\"",
                           -1, &entries, nullptr);
        // :parent is the statement's only parameter, hence number 1; SQLITE_TRANSIENT makes SQLite
        // keep its own copy.
        sqlite3_bind_text(entries, 1, rootID.constData(), int(rootID.size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(entries) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(entries);
        // Both statements are finalized by now; sqlite3_close refuses to close a connection that
        // still has one.
        sqlite3_close(database);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_OpenAndTwoQueriesRaw)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
