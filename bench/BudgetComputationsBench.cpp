// The budget computations on generated documents: 10 accounts, 10 budgets of
// 20 monthly items (one per category) over ten years, each budget watching
// one account, and 100k or 1M categorised splits:
// - computeBudgets assigning a fresh document (a first run, all splits placed);
// - computeBudgets over an assigned document as a whole pass;
// - computeBudgets after one split edit (only that split looked at);
// - computeRemainingTransactions with carry-over for all 200 items, and after
//   one split edit (one item walked);
// - sendAmount from 50 senders to one receiver;
// - the floors: a plain loop reading each split's account, category, amount
//   and refund; a plain loop over the periods' cached totals.
// Goals: the whole pass within 3x its floor and linear; a run after one edit
// independent of the document's size.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <vector>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCategory.h"
#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "foundation/QBClock.h"
#include "foundation/QBDateExtensions.h"
#include "library/ZVBudgetChanges.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "support/BenchRows.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"

namespace {

constexpr int Accounts = 10;
constexpr int Budgets = 10;
constexpr int ItemsPerBudget = 20;
constexpr int Months = 120;

class BenchDocument : public QBDatabaseManagerDocument {};

using BenchRows::bindText;
using BenchRows::newID;

// The items' last month is the current one.
const QDateTime Now = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

QByteArray amountOf(qint64 i)
{
    return "-" + QByteArray::number(1 + i % 50) + "." + QByteArray::number(10 + i % 90);
}

// The accounts, categories and budgets through the model, the rows straight with SQLite.
bool generate(const QString& path, qint64 splits)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    QList<QByteArray> categoryIDs;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        library->addCurrencies({currency});
        QList<ZVAccount*> accounts;
        for (int a = 0; a < Accounts; ++a) {
            auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
            library->addAccounts({account});
            account->setCurrency(currency);
            accounts.append(account);
            accountIDs.append(account->ID().toUtf8());
        }
        QList<ZVCategory*> categories;
        for (int c = 0; c < ItemsPerBudget; ++c) {
            auto* category = QBDatabaseObject::create<ZVCategory>(manager.get());
            category->setName(QStringLiteral("Category %1").arg(c));
            library->addCategories({category});
            categories.append(category);
            categoryIDs.append(category->ID().toUtf8());
        }
        for (int b = 0; b < Budgets; ++b) {
            auto* budget = QBDatabaseObject::create<ZVBudget>(manager.get());
            library->addBudgets({budget});
            budget->setCurrency(currency);
            budget->addAccounts({accounts[b % Accounts]});
            QList<ZVBudgetItem*> items;
            for (int i = 0; i < ItemsPerBudget; ++i) {
                auto* item = QBDatabaseObject::create<ZVBudgetItem>(manager.get());
                item->setStartDate(QB::dateWithYear(2017, 1, 1));
                item->setAmount(QBDecimal::fromString(u"-400"), false);
                item->setCategory(categories[i]);
                items.append(item);
            }
            budget->addItems(items);
            for (ZVBudgetItem* item : items)
                item->periodForDate(QB::dateWithYear(2017 + (Months - 1) / 12, (Months - 1) % 12 + 1, 1), true);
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
                       "useSumOfSplits, occurrence, status) VALUES (?, '2026-01-01 00:00:00', ?, ?, ?, "
                       "'Payment', 1, -1, 'ZVTransactionStatus.CreatedStatus')",
                       -1, &transaction, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO ZVTransactionSplit (ID, lastModificationDate, \"transaction\", \"index\", amount, "
                       "category, ignoredInBudgets, ignoredInReports, ignoredInAverageBalance, refund, "
                       "usesAccountOwners) VALUES (?, '2026-01-01 00:00:00', ?, 0, ?, ?, 0, 0, 0, 0, 1)",
                       -1, &split, nullptr);
    bool written = transaction && split;
    for (qint64 i = 0; written && i < splits; ++i) {
        const int month = int(i % Months);
        const QByteArray ID = newID();
        const QByteArray date = QDate(2017 + month / 12, month % 12 + 1, 1 + int(i % 28)).toString(Qt::ISODate).toUtf8();
        bindText(transaction, 1, ID);
        bindText(transaction, 2, accountIDs[int((i / Months) % Accounts)]);
        bindText(transaction, 3, date);
        sqlite3_bind_int64(transaction, 4, i);
        written = sqlite3_step(transaction) == SQLITE_DONE;
        sqlite3_reset(transaction);
        bindText(split, 1, newID());
        bindText(split, 2, ID);
        bindText(split, 3, amountOf(i));
        bindText(split, 4, categoryIDs[int((i / (Months * Accounts)) % ItemsPerBudget)]);
        written = written && sqlite3_step(split) == SQLITE_DONE;
        sqlite3_reset(split);
    }
    sqlite3_finalize(transaction);
    sqlite3_finalize(split);
    const bool committed = written && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return committed;
}

QString documentPath(qint64 splits)
{
    return QDir::temp().filePath(QStringLiteral("BudgetComputationsBench-%1.zdb").arg(splits));
}

struct Opened {
    qint64 size = -1;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    std::vector<ZVTransactionSplit*> splits;
    std::vector<ZVBudgetItemPeriod*> periods;
    ZVLibrary* library() const { return manager->library(); }
};

std::unique_ptr<Opened> open(qint64 splits)
{
    const QString path = documentPath(splits);
    if (!QFile::exists(path) && !generate(path, splits))
        qFatal("Could not generate the benchmark document");
    auto current = std::make_unique<Opened>();
    QBError error;
    current->manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &current->document,
                                                                  false, false, &error);
    if (!current->manager)
        qFatal("Could not open the benchmark document");
    current->size = splits;
    for (ZVAbstractAccount* account : current->library()->flatAccounts(false)) {
        for (ZVTransaction* transaction : account->rawTransactions()) {
            for (ZVAbstractTransactionSplit* split : transaction->splits())
                current->splits.push_back(dynamic_cast<ZVTransactionSplit*>(split));
        }
    }
    for (ZVAbstractBudget* node : current->library()->flatBudgets(false)) {
        for (ZVBudgetItem* item : node->items())
            current->periods.insert(current->periods.end(), item->periods().cbegin(), item->periods().cend());
    }
    return current;
}

// Closed before the application object goes, not by a static destructor after it.
std::unique_ptr<Opened> currentDocument;

// The document with every split assigned and the remaining transactions made.
Opened& assigned(qint64 splits)
{
    if (currentDocument && currentDocument->size == splits)
        return *currentDocument;
    currentDocument.reset();
    currentDocument = open(splits);
    ZVLibrary* library = currentDocument->library();
    for (ZVAbstractBudget* node : library->flatBudgets(false)) {
        if (auto* budget = dynamic_cast<ZVBudget*>(node))
            budget->setRemainingTransactionsAccounts(budget->accounts());
    }
    library->computeBudgets();
    library->computeRemainingTransactions();
    return *currentDocument;
}

void setParameters()
{
    QBClock::setFixedNow(Now);
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    defaults->setObject(QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC), ZVLibrary::PlannedTransactionsMaxDateDefaultsKey);
    defaults->setBool(true, ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey);
}

void AssignFreshDocument(benchmark::State& state)
{
    setParameters();
    currentDocument.reset();
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Opened> fresh = open(state.range(0));
        state.ResumeTiming();
        fresh->library()->computeBudgets();
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void WholePassOverAssigned(benchmark::State& state)
{
    setParameters();
    Opened& document = assigned(state.range(0));
    for (auto _ : state) {
        document.library()->budgetChanges().noteEverything();
        document.library()->computeBudgets();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FloorReadEverySplit(benchmark::State& state)
{
    setParameters();
    Opened& document = assigned(state.range(0));
    for (auto _ : state) {
        for (const ZVTransactionSplit* split : document.splits) {
            benchmark::DoNotOptimize(split->transaction()->account());
            benchmark::DoNotOptimize(split->category());
            benchmark::DoNotOptimize(split->amount());
            benchmark::DoNotOptimize(split->isRefund());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Flips one split's amount between two values of the same sign.
void editOneSplit(Opened& document, qint64 round)
{
    ZVTransactionSplit* split = document.splits[document.splits.size() / 2];
    split->setAmount(QBDecimal::fromString(round % 2 ? u"-12.50" : u"-13.75"));
}

void BudgetsAfterOneEdit(benchmark::State& state)
{
    setParameters();
    Opened& document = assigned(state.range(0));
    qint64 round = 0;
    for (auto _ : state) {
        editOneSplit(document, ++round);
        document.library()->computeBudgets();
    }
    state.SetItemsProcessed(state.iterations());
}

void RemainingWithCarryOverForEveryItem(benchmark::State& state)
{
    setParameters();
    Opened& document = assigned(state.range(0));
    for (auto _ : state) {
        document.library()->budgetChanges().noteEverything();
        document.library()->computeRemainingTransactions();
    }
    state.SetItemsProcessed(state.iterations() * Budgets * ItemsPerBudget);
}

void RemainingAfterOneEdit(benchmark::State& state)
{
    setParameters();
    Opened& document = assigned(state.range(0));
    qint64 round = 0;
    for (auto _ : state) {
        editOneSplit(document, ++round);
        document.library()->computeRemainingTransactions();
    }
    state.SetItemsProcessed(state.iterations());
}

void FloorCachedPeriodTotals(benchmark::State& state)
{
    setParameters();
    Opened& document = assigned(state.range(0));
    for (auto _ : state) {
        for (const ZVBudgetItemPeriod* period : document.periods) {
            benchmark::DoNotOptimize(period->amount());
            benchmark::DoNotOptimize(period->totalBalance());
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(document.periods.size()));
}

void SendAmountFromFiftySenders(benchmark::State& state)
{
    setParameters();
    Opened& document = assigned(state.range(0));
    const QList<ZVBudgetItemPeriod*> senders(document.periods.begin() + Months - 1,
                                             document.periods.begin() + Months - 1 + 50 * Months);
    QList<ZVBudgetItemPeriod*> fifty;
    for (qsizetype i = 0; i < senders.size(); i += Months)
        fifty.append(senders[i]);
    const QList<ZVBudgetItemPeriod*> receiver{document.periods.back()};
    QBUndoManager* undo = document.manager->undoManager();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            document.library()->sendAmount(QBDecimal::fromString(u"5000"), nullptr, fifty, receiver));
        state.PauseTiming();
        undo->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * fifty.size());
}

} // namespace

BENCHMARK(AssignFreshDocument)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WholePassOverAssigned)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorReadEverySplit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BudgetsAfterOneEdit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(RemainingWithCarryOverForEveryItem)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(RemainingAfterOneEdit)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FloorCachedPeriodTotals)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(SendAmountFromFiftySenders)->Arg(100000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // As the program does.
    QBClock::readSystemTimeZoneOnce();
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    currentDocument.reset();
    return 0;
}
