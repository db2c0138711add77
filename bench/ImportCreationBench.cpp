// Creating 10k and 50k imported transactions (one split, then three) with
// ZVImportPlugin::createTransactions in a copy of a generated document of
// 100k transactions, beside the floor: the same transactions made by direct
// setter calls in a plain loop. Both report transactions per second.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "import/plugins/ZVImportPlugin.h"
#include "import/session/ZVImportedAccount.h"
#include "import/session/ZVImportedTransaction.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "store/QBDatabaseManagerCopy.h"
#include "store/QBStoredClassBuilder.h"
#include "transactions/ZVAbstractTransactionSplit.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "support/BenchRowWriter.h"
#include "support/BenchRows.h"

namespace {

// Every generated transaction gets one split, so the file holds as many splits as transactions.
constexpr qint64 DocumentTransactions = 100000;
// Shared by generate and statement: the statement takes its category numbers modulo this, so each
// name it uses exists in the document.
constexpr int Categories = 50;

class BenchDocument : public QBDatabaseManagerDocument {};

using BenchRows::newID;

// The model makes the library; the rows are written straight with SQLite.
bool generate(const QString& path)
{
    // Starts from a new file, since opening one left by an earlier run would add to its contents.
    // A missing file is no problem.
    QFile::remove(path);
    // Kept outside the block because the rows need it after the manager is gone. The block's end
    // closes the manager before BenchRowWriter opens the same file.
    QByteArray accountID;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        library->addCurrencies({currency});
        auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
        library->addAccounts({account});
        accountID = account->ID().toUtf8();
        for (int i = 0; i < Categories; ++i) {
            auto* category = QBDatabaseObject::create<ZVCategory>(manager.get());
            library->addCategories({category});
            category->setName(QStringLiteral("Category %1").arg(i));
        }
        // The library, account and categories must be on disk before the rows, which refer to the
        // account by its ID.
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    BenchRowWriter rows(path);
    const QDate first(2015, 1, 1);
    // Stops at the first failed write; the result of commit then decides what generate returns.
    for (qint64 i = 0; i < DocumentTransactions && rows.isGood(); ++i) {
        // Held in a variable because the split below has to name the same transaction.
        const QByteArray ID = newID();
        // The dates cover 4000 days from the start of 2015 and end in December 2025, just before
        // the first date that statement uses.
        rows.add(BenchRowWriter::Transaction{
            .ID = ID,
            .account = accountID,
            .date = first.addDays(i % 4000).toString(QStringLiteral("yyyy-MM-dd")).toUtf8(),
            .index = i,
            .name = QStringLiteral("Payment %1").arg(i % 2000).toUtf8(),
        });
        // The amount is put together as text: i = 12 gives -12.25.
        rows.add(BenchRowWriter::Split{
            .ID = newID(),
            .transaction = ID,
            .amount = QByteArray::number(-(i % 10000)) + ".25",
        });
    }
    return rows.commit();
}

// Generates the file once per process, on the first call, and returns the same path afterwards. A
// failure ends the process, as no benchmark here can run without the document.
QString documentPath()
{
    static const QString path = [] {
        const QString made = QDir::temp().filePath(QStringLiteral("ImportCreationBench.zdb"));
        if (!generate(made))
            qFatal("Could not generate the benchmark document");
        return made;
    }();
    return path;
}

// One statement line: date, name, amount, category, and its split fields.
ZVImportedAccountList statement(qint64 transactions, int splits)
{
    auto account = std::make_shared<ZVImportedAccount>();
    account->setName(QStringLiteral("Checking"));
    const QDate first(2026, 1, 1);
    for (qint64 i = 0; i < transactions; ++i) {
        auto imported = std::make_shared<ZVImportedTransaction>();
        // The one-letter keys are what the mappings in Fixture and the lookups in DirectSetters
        // refer to, so all three must change together. For i = 7 with three splits the amount is
        // -10.50 and the category is Category 7.
        imported->values() = {{QStringLiteral("D"), first.addDays(i % 365).toString(QStringLiteral("yyyy-MM-dd"))},
                              {QStringLiteral("N"), QStringLiteral("Shop %1").arg(i % 500)},
                              {QStringLiteral("A"), QStringLiteral("-%1.50").arg(i % 1000 + splits)},
                              {QStringLiteral("C"), QStringLiteral("Category %1").arg(i % Categories)}};
        if (splits > 1) {
            for (int s = 0; s < splits; ++s)
                imported->splits().append({{QStringLiteral("a"), QStringLiteral("-1.%1").arg(s)},
                                           {QStringLiteral("c"), QStringLiteral("Category %1").arg((i + s) % Categories)}});
        }
        account->addTransaction(imported);
    }
    return {account};
}

// Opens the generated document, copies its manager and takes the library, account and plugin from
// the copy, where both benchmarks do their work.
struct Fixture {
    Fixture()
    {
        QBError error;
        document = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(documentPath()), &owner, false, false, &error);
        if (!document)
            qFatal("Could not open the benchmark document");
        copy = QB::copyDatabaseManager(*document);
        // The leading colons are needed: inside the struct, the member library hides the function
        // of the same name.
        library = ::library(copy.get());
        // The generated document has exactly one account, so the first is the one wanted.
        account = dynamic_cast<ZVAbstractAccount*>(library->accounts().first());
        plugin = QBDatabaseObject::create<ZVImportPlugin>(copy.get());
        // Must agree with the format in which statement writes its dates.
        plugin->setDateFormat(QStringLiteral("yyyy-MM-dd"));
        // Maps the name of a transaction field to the key it has in the imported values: date is
        // read from D. The splits below have a mapping of their own with lower-case keys.
        plugin->setTransactionsMapping({{QStringLiteral("date"), QStringLiteral("D")},
                                        {QStringLiteral("name"), QStringLiteral("N")},
                                        {QStringLiteral("amount"), QStringLiteral("A")},
                                        {QStringLiteral("category"), QStringLiteral("C")}});
        plugin->setSplitsMapping({{QStringLiteral("amount"), QStringLiteral("a")}, {QStringLiteral("category"), QStringLiteral("c")}});
    }

    BenchDocument owner;
    std::unique_ptr<ZVDatabaseManager> document;
    std::unique_ptr<QBDatabaseManager> copy;
    ZVLibrary* library = nullptr;
    ZVAbstractAccount* account = nullptr;
    ZVImportPlugin* plugin = nullptr;
};

// Kept until the process ends: the managers must not outlive the application object.
Fixture& fixture()
{
    // Both benchmarks share this one object. What DirectSetters adds is not removed, so its later
    // cases work on a fuller account than its first.
    static Fixture* made = new Fixture;
    return *made;
}

// Times only createTransactions. Building the statement and assigning its target account happen
// while the clock is paused.
void CreateTransactions(benchmark::State& state)
{
    // The first call may generate and copy the whole document, so it has to stay ahead of the
    // loop.
    Fixture& f = fixture();
    const int splits = int(state.range(1));
    for (auto _ : state) {
        state.PauseTiming();
        ZVImportedAccountList accounts = statement(state.range(0), splits);
        accounts.first()->setAccount(f.account);
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.plugin->createTransactions(accounts, f.copy.get()).size());
    }
    // The rate flag makes the library divide the total by the measured time: 10,000 transactions
    // in half a second show as 20,000.
    state.counters["transactions/s"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                          benchmark::Counter::kIsRate);
}

// The floor: the same transactions through the setters, converted by hand.
void DirectSetters(benchmark::State& state)
{
    Fixture& f = fixture();
    const int splits = int(state.range(1));
    // Looks categories up by name without searching the library for each line. An unknown name
    // would give a null category, but the statement uses only generated names.
    QHash<QString, ZVCategory*> categories;
    for (ZVCategory* category : f.library->categories())
        categories.insert(category->name(), category);
    for (auto _ : state) {
        state.PauseTiming();
        ZVImportedAccountList accounts = statement(state.range(0), splits);
        state.ResumeTiming();
        for (const auto& imported : accounts.first()->transactions()) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(f.copy.get());
            transaction->setStatus(ZVTransactionStatus::importedStatus());
            f.account->addTransactions({transaction});
            // The text becomes midnight UTC, so the stored day does not depend on the machine's
            // time zone.
            transaction->setDate(QDateTime(QDate::fromString(imported->values().value(QStringLiteral("D")), Qt::ISODate),
                                           QTime(0, 0), Qt::UTC));
            transaction->setName(imported->values().value(QStringLiteral("N")));
            transaction->setAmount(QBDecimal::fromString(imported->values().value(QStringLiteral("A"))));
            transaction->setCategory(categories.value(imported->values().value(QStringLiteral("C"))));
            // Runs only in the cases with three splits, as the list is empty otherwise.
            for (const ZVImportedValues& split : imported->splits()) {
                ZVAbstractTransactionSplit* made = transaction->addSplit();
                made->setAmount(QBDecimal::fromString(split.value(QStringLiteral("a"))));
                made->setCategory(categories.value(split.value(QStringLiteral("c"))));
            }
        }
    }
    state.counters["transactions/s"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                          benchmark::Counter::kIsRate);
}

} // namespace

// The arguments are the number of transactions and the number of splits. Each case runs once,
// since every run adds its transactions to the shared copy.
BENCHMARK(CreateTransactions)->Args({10000, 1})->Args({50000, 1})->Args({10000, 3})->Args({50000, 3})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
// The same four cases as above, so each result has its floor.
BENCHMARK(DirectSetters)->Args({10000, 1})->Args({50000, 1})->Args({10000, 3})->Args({50000, 3})
    ->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Created before any benchmark runs, and so before the first fixture opens its managers.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
