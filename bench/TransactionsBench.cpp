// Opening a generated document of 10k, 100k and 1M transactions with two
// splits each, over 50 accounts and 300 categories, beside a raw
// sqlite3_step scan of every column of both tables (the floor); saving after
// one edit, after adding 10k transactions and after changing 10k. Reports the statements the
// open ran, the peak resident memory and the size of a transaction and a split. LoadedBytes reports the heap a
// loaded row holds beside its bytes on disk (the pages of its table, without indexes), and apart the registry's
// table, which a large document maps outside the heap (mappedBytesPerRow). ZV_KEEP_BENCH_FILES=1 keeps
// the generated documents for later runs (generating 1M takes minutes).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <chrono>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <map>
#include <sqlite3.h>
#include <sys/resource.h>

#include "foundation/QBObjectSlab.h"
#include "foundation/QBProcessMemory.h"
#include "support/BenchDocuments.h"
#include "support/BenchRows.h"

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

constexpr int Accounts = 50;
constexpr int Categories = 300;

class BenchDocument : public QBDatabaseManagerDocument {};

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool run(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void bindText(sqlite3_stmt* statement, int index, const QByteArray& text)
{
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

// The rows are written straight with SQLite: the model would spend minutes on 1M.
bool generate(const QString& path, qint64 transactions)
{
    QFile::remove(path);
    QStringList accountIDs, categoryIDs;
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
            library->addAccounts({account});
            account->setName(QStringLiteral("Account %1").arg(i));
            accountIDs.append(account->ID());
        }
        for (int i = 0; i < Categories; ++i) {
            auto* category = QBDatabaseObject::create<ZVCategory>(manager.get());
            library->addCategories({category});
            category->setName(QStringLiteral("Category %1").arg(i));
            categoryIDs.append(category->ID());
        }
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return false;
    run(db, "BEGIN");
    sqlite3_stmt* transaction = nullptr;
    sqlite3_stmt* split = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransaction (ID, lastModificationDate, account, date, \"index\", name, "
                       "comment, useSumOfSplits, payee, type, number, occurrence, status) VALUES "
                       "(?, '2026-01-01 00:00:00', ?, ?, ?, ?, ?, 1, ?, 'Card', ?, -1, 'ZVTransactionStatus.ClearedStatus')",
                       -1, &transaction, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", \"index\", amount, "
                       "comment, category, ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, refund, "
                       "usesAccountOwners) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, ?, ?, 0, 0, 0, 0, 1)",
                       -1, &split, nullptr);
    const QDate first(2015, 1, 1);
    for (qint64 i = 0; i < transactions; ++i) {
        const QByteArray ID = newID().toUtf8();
        bindText(transaction, 1, ID);
        bindText(transaction, 2, accountIDs[int(i % Accounts)].toUtf8());
        bindText(transaction, 3, first.addDays(i % 4000).toString(QStringLiteral("yyyy-MM-dd")).toUtf8());
        sqlite3_bind_int64(transaction, 4, 500000000 + i);
        bindText(transaction, 5, QStringLiteral("Payment %1").arg(i % 2000).toUtf8());
        bindText(transaction, 6, QByteArrayLiteral("Generated"));
        bindText(transaction, 7, QStringLiteral("Payee %1").arg(i % 500).toUtf8());
        bindText(transaction, 8, QByteArray::number(i));
        if (sqlite3_step(transaction) != SQLITE_DONE)
            return false;
        sqlite3_reset(transaction);
        for (int s = 0; s < 2; ++s) {
            bindText(split, 1, newID().toUtf8());
            bindText(split, 2, ID);
            sqlite3_bind_int64(split, 3, s);
            bindText(split, 4, QByteArray::number(-(i % 10000)) + ".25");
            bindText(split, 5, s ? QByteArrayLiteral("Second") : QByteArrayLiteral("First"));
            bindText(split, 6, categoryIDs[int((i + s) % Categories)].toUtf8());
            if (sqlite3_step(split) != SQLITE_DONE)
                return false;
            sqlite3_reset(split);
        }
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(split);
    const bool committed = run(db, "COMMIT");
    sqlite3_close(db);
    return committed;
}

QString documentFor(qint64 transactions)
{
    static std::map<qint64, QString> made;
    auto found = made.find(transactions);
    if (found != made.end())
        return found->second;
    const QString path = BenchDocuments::keptDocument(
        QStringLiteral("TransactionsBench-%1.zdb").arg(transactions),
        [transactions](const QString& target) { return generate(target, transactions); });
    if (path.isEmpty())
        qFatal("Could not generate the benchmark document");
    made.emplace(transactions, path);
    return path;
}

QString workingCopy(qint64 transactions)
{
    const QString copy = QDir::temp().filePath(QStringLiteral("TransactionsBench-work-%1.zdb").arg(transactions));
    QFile::remove(copy);
    QFile::copy(documentFor(transactions), copy);
    return copy;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}


void RawScan(benchmark::State& state)
{
    const QString path = documentFor(state.range(0));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        benchmark::DoNotOptimize(BenchRows::scanAllColumns(db, "SELECT * FROM ZVTransaction") + BenchRows::scanAllColumns(db, "SELECT * FROM ZVTransactionSplit"));
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::unique_ptr<ZVDatabaseManager> openDocument(const QString& path, BenchDocument* document)
{
    QBError error;
    return QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), document, false, false, &error);
}

// A fresh working copy of the document of state.range(0) transactions, open in document;
// none, the bench skipped, when it cannot be opened.
std::unique_ptr<ZVDatabaseManager> openWorkingCopy(benchmark::State& state, BenchDocument* document)
{
    auto manager = openDocument(workingCopy(state.range(0)), document);
    if (!manager)
        state.SkipWithError("open failed");
    return manager;
}

void Open(benchmark::State& state)
{
    const QString path = workingCopy(state.range(0));
    BenchDocument document;
    for (auto _ : state) {
        auto manager = openDocument(path, &document);
        const qint64 expected = state.range(0) * 3;
        if (!manager || qint64(manager->allObjects().size()) < expected) {
            state.SkipWithError("open failed");
            break;
        }
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    state.counters["peakMB"] = peakMegabytes();
    // One pass over the transaction table, one over the split table.
    state.counters["loadQueries"] = 2;
    // What each loaded row costs in itself, before its texts and sets.
    state.counters["transactionBytes"] = double(sizeof(ZVTransaction));
    state.counters["splitBytes"] = double(sizeof(ZVTransactionSplit));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The allocator's bytes in use and the object slabs' regions, which are mapped beside the heap.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd) + double(QBObjectSlab::regionBytesInUse());
}

// The bytes of the pages that hold a table's rows (its indexes apart).
double tableBytes(const QString& path, const char* table)
{
    sqlite3* db = nullptr;
    double bytes = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT SUM(pgsize) FROM dbstat WHERE name = ?", -1, &statement, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(statement, 1, table, -1, SQLITE_STATIC);
            if (sqlite3_step(statement) == SQLITE_ROW)
                bytes = sqlite3_column_double(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return bytes;
}

// The heap the open leaves in use per loaded transaction and split, beside the
// bytes of their tables' pages per row (the floor): texts, lists, the registry
// and the class lists included. What the process makes once, on its first open
// of any document (class tables, string tables), is left out: a small document
// opened first makes it.
void LoadedBytes(benchmark::State& state)
{
    const QString path = workingCopy(state.range(0));
    const double rows = double(state.range(0)) * 3;
    const double diskBytes = tableBytes(path, "ZVTransaction") + tableBytes(path, "ZVTransactionSplit");
    BenchDocument document;
    {
        static const QString first = workingCopy(1000);
        BenchDocument firstDocument;
        openDocument(first, &firstDocument).reset();
    }
    double heapBytes = 0;
    double mappedBytes = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = heapInUse();
        auto manager = openDocument(path, &document);
        if (!manager || qint64(manager->allObjects().size()) < state.range(0) * 3) {
            state.SkipWithError("open failed");
            break;
        }
        heapBytes += heapInUse() - before;
        mappedBytes += double(manager->objects().mappedBytes());
        state.PauseTiming();
        manager.reset();
        state.ResumeTiming();
    }
    const double iterations = double(std::max<qint64>(1, state.iterations()));
    state.counters["heapBytesPerRow"] = heapBytes / iterations / rows;
    state.counters["diskBytesPerRow"] = diskBytes / rows;
    state.counters["heapOverDisk"] = diskBytes > 0 ? heapBytes / iterations / diskBytes : 0;
    state.counters["mappedBytesPerRow"] = mappedBytes / iterations / rows;
    state.counters["withMappedOverDisk"] = diskBytes > 0 ? (heapBytes + mappedBytes) / iterations / diskBytes : 0;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SaveAfterOneEdit(benchmark::State& state)
{
    BenchDocument document;
    auto manager = openWorkingCopy(state, &document);
    if (!manager)
        return;
    ZVTransaction* edited = nullptr;
    for (QBDatabaseObject* object : manager->allObjects()) {
        if ((edited = dynamic_cast<ZVTransaction*>(object)))
            break;
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        edited->setComment(QStringLiteral("Edited %1").arg(++round));
        state.ResumeTiming();
        QBError error;
        if (!manager->saveChanges(manager->computeChanges(), &error)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

void SaveAfterAddingTenThousand(benchmark::State& state)
{
    BenchDocument document;
    auto manager = openWorkingCopy(state, &document);
    if (!manager)
        return;
    auto* account = dynamic_cast<ZVAbstractAccount*>(manager->library()->accounts().first());
    for (auto _ : state) {
        state.PauseTiming();
        QSet<ZVTransaction*> added;
        for (int i = 0; i < 10000; ++i) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            transaction->addSplits({QBDatabaseObject::create<ZVTransactionSplit>(manager.get()),
                                    QBDatabaseObject::create<ZVTransactionSplit>(manager.get())});
            added.insert(transaction);
        }
        account->addTransactions(added);
        state.ResumeTiming();
        QBError error;
        if (!manager->saveChanges(manager->computeChanges(), &error)) {
            state.SkipWithError("save failed");
            break;
        }
    }
}

// The floor of SaveAfterClearingTenThousand: the same rows' status set with one plain
// UPDATE a row in one transaction, on a copy of the document as it was generated.
double clearingFloorMs(qint64 transactions, qint64 every)
{
    const QString path = QDir::temp().filePath(QStringLiteral("TransactionsBench-floor-%1.zdb").arg(transactions));
    QFile::remove(path);
    QFile::copy(documentFor(transactions), path);
    sqlite3* db = nullptr;
    double elapsed = 0;
    if (sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK) {
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE ZVTransaction SET status = 'ZVTransactionStatus.ClearedStatus' WHERE sqlID = ?1", -1,
                           &update, nullptr);
        const auto start = std::chrono::steady_clock::now();
        run(db, "BEGIN");
        for (qint64 i = 0; update && i < 10000; ++i) {
            sqlite3_bind_int64(update, 1, 1 + i * every);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        run(db, "COMMIT");
        elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        sqlite3_finalize(update);
    }
    sqlite3_close(db);
    QFile::remove(path);
    return elapsed;
}

// Saving after 10k transactions spread over the document change their status (a
// reconciliation, an edit of a selection): "floor_ms" beside it sets the same rows'
// status with plain SQL.
void SaveAfterClearingTenThousand(benchmark::State& state)
{
    BenchDocument document;
    auto manager = openWorkingCopy(state, &document);
    if (!manager)
        return;
    QList<ZVTransaction*> transactions;
    for (QBDatabaseObject* object : manager->allObjects()) {
        if (auto* transaction = dynamic_cast<ZVTransaction*>(object))
            transactions.append(transaction);
    }
    const qint64 every = std::max<qint64>(1, transactions.size() / 10000);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const ZVTransactionStatus* status
            = ++round % 2 ? ZVTransactionStatus::clearedStatus() : ZVTransactionStatus::createdStatus();
        for (qsizetype i = 0; i < transactions.size() && i / every < 10000; i += every)
            transactions[i]->setStatus(status);
        state.ResumeTiming();
        QBError error;
        if (!manager->saveChanges(manager->computeChanges(), &error)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["floor_ms"] = clearingFloorMs(state.range(0), every);
}

} // namespace

BENCHMARK(RawScan)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Open)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(LoadedBytes)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SaveAfterOneEdit)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SaveAfterAddingTenThousand)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(SaveAfterClearingTenThousand)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
