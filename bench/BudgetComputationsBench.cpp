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
// - the household document (10k and 100k transactions) opened as the program
//   opens it, rows read on a worker, then the main thread's first budgets
//   pass (counter budgetsMs), beside the floor reading each of its splits
//   (floorMs).
// Goals: the whole pass within 3x its floor and linear; a run after one edit
// independent of the document's size.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>

#include <memory>
#include <thread>
#include <vector>

#include "ZVHouseholdData.h"

#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "budgets/ZVBudgetChanges.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "store/QBMainThreadHandOver.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "support/BudgetBenchDocument.h"

namespace {

constexpr int Accounts = 10;
using BudgetBenchDocument::Budgets;
using BudgetBenchDocument::ItemsPerBudget;
using BudgetBenchDocument::Months;

// The items' last month is the current one.
const QDateTime Now = QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

QByteArray amountOf(qint64 i)
{
    return "-" + QByteArray::number(1 + i % 50) + "." + QByteArray::number(10 + i % 90);
}

// No split in a period yet: split i in month i mod 120 on its day 1 + i mod
// 28, of account (i / 120) mod 10 and category (i / 1200) mod 20.
bool generate(const QString& path, qint64 splits)
{
    BudgetBenchDocument::Made made;
    if (!BudgetBenchDocument::makeBudgets(path, {Accounts, true}, &made))
        return false;
    return BudgetBenchDocument::writeRows(path, splits, "category", [&](qint64 i) {
        const int month = int(i % Months);
        return BudgetBenchDocument::Row{made.accountIDs[int((i / Months) % Accounts)],
                                        QDate(2017 + month / 12, month % 12 + 1, 1 + int(i % 28)), i, amountOf(i),
                                        made.categoryIDs[int((i / (Months * Accounts)) % ItemsPerBudget)]};
    });
}

struct Opened {
    qint64 size = -1;
    BudgetBenchDocument::Owner document;
    std::unique_ptr<ZVDatabaseManager> manager;
    std::vector<ZVTransactionSplit*> splits;
    std::vector<ZVBudgetItemPeriod*> periods;
    ZVLibrary* library() const { return manager->library(); }
};

std::unique_ptr<Opened> open(qint64 splits)
{
    auto current = std::make_unique<Opened>();
    current->manager = BudgetBenchDocument::open(
        BudgetBenchDocument::pathOf(QStringLiteral("BudgetComputationsBench"), splits), &current->document,
        [splits](const QString& path) { return generate(path, splits); });
    current->size = splits;
    for (ZVAbstractAccount* account : current->library()->flatAccounts(false)) {
        for (ZVTransaction* transaction : account->rawTransactions()) {
            for (ZVAbstractTransactionSplit* split : transaction->splits())
                current->splits.push_back(dynamic_cast<ZVTransactionSplit*>(split));
        }
    }
    for (ZVAbstractBudget* node : ZVLibraryBudgets::of(current->library()).flatBudgets(false)) {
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
    for (ZVAbstractBudget* node : ZVLibraryBudgets::of(library).flatBudgets(false)) {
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
        ZVLibraryBudgets::of(document.library()).budgetChanges().noteEverything();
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
        ZVLibraryBudgets::of(document.library()).budgetChanges().noteEverything();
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
            ZVLibraryBudgets::of(document.library()).sendAmount(QBDecimal::fromString(u"5000"), nullptr, fifty, receiver));
        state.PauseTiming();
        undo->undo();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * fifty.size());
}

// The household document of that scale (2,500 transactions each), written
// when missing, read on a worker and handed to the main thread.
std::unique_ptr<ZVDatabaseManager> openHousehold(int scale, BudgetBenchDocument::Owner* owner)
{
    const QString path = BudgetBenchDocument::pathOf(QStringLiteral("BudgetComputationsBench-household"), scale);
    QBError error;
    if (!QFile::exists(path) && !ZVHouseholdData::write(path, {1, scale}, &error))
        qFatal("Could not write the household document");
    std::unique_ptr<ZVDatabaseManager> manager;
    std::thread worker([&] {
        manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), owner, false, false, &error);
    });
    worker.join();
    if (!manager)
        qFatal("Could not open the household document");
    QBMainThreadHandOver::handOver(manager.get());
    return manager;
}

void HouseholdOpenBudgetsPass(benchmark::State& state)
{
    QBClock::setFixedNow(Now);
    currentDocument.reset();
    const int scale = int(state.range(0) / ZVHouseholdData::TransactionsPerScale);
    double budgetsMs = 0;
    double floorMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BudgetBenchDocument::Owner owner;
        std::unique_ptr<ZVDatabaseManager> manager = openHousehold(scale, &owner);
        state.ResumeTiming();
        QElapsedTimer pass;
        pass.start();
        manager->library()->computeBudgets();
        budgetsMs += double(pass.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        QElapsedTimer floor;
        floor.start();
        for (ZVAbstractAccount* account : manager->library()->flatAccounts(false)) {
            for (const ZVTransaction* transaction : account->rawTransactions()) {
                for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
                    benchmark::DoNotOptimize(transaction->account());
                    benchmark::DoNotOptimize(split->category());
                    benchmark::DoNotOptimize(split->amount());
                    benchmark::DoNotOptimize(split->isRefund());
                }
            }
        }
        floorMs += double(floor.nsecsElapsed()) / 1e6;
        manager.reset();
        state.ResumeTiming();
    }
    const double runs = double(std::max<qint64>(1, state.iterations()));
    state.counters["budgetsMs"] = budgetsMs / runs;
    state.counters["floorMs"] = floorMs / runs;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(HouseholdOpenBudgetsPass)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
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
