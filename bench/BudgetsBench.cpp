// Budgets on generated documents: 10 budgets of 20 monthly items over ten
// years (24,000 periods) and 100k or 1M splits assigned to those periods,
// with carry-over off (0) and on (1):
// - the first read of every total: each period's balances and remaining
//   balance, each budget's four totals (after dropping every figure, and on
//   a document just opened);
// - one month's displayed balances of every item;
// - the sums of 120 period groups, one per month over every item;
// - everything read again after one split amount edit (counter: periods
//   whose balances recompute), and after a change rate edit;
// - the periods navigator's reload with carry-over on (the groups of every
//   item's periods, 120 by month and 520 by week, each group's four sums
//   read as its row shows them), against its floor: the sums of the same
//   groups, made beforehand, read in a plain loop (counter: reload / floor,
//   to stay under 3);
// - the floor: a plain loop adding the same amounts from a vector.
#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "accounts/ZVCurrency.h"
#include "budgets/ZVLibraryBudgets.h"
#include "foundation/QBClock.h"
#include "budgets/ZVBudget.h"
#include "budgets/ZVBudgetItem.h"
#include "budgets/ZVBudgetItemPeriod.h"
#include "budgets/ZVBudgetItemPeriodsGroup.h"
#include "budgets/screens/ZVBudgetPeriodsNavigator.h"
#include "foundation/QBDuration.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBKeyValueObserving.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVAmountArithmetic.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "support/BudgetBenchDocument.h"

namespace {

using BudgetBenchDocument::Budgets;
using BudgetBenchDocument::ItemsPerBudget;
using BudgetBenchDocument::Months;

QByteArray amountOf(qint64 i)
{
    return "-" + QByteArray::number(1 + i % 5000) + "." + QByteArray::number(10 + i % 90);
}

// Every split already in a period: split i in month i mod 120 of item
// (i / 120) mod 200.
bool generate(const QString& path, qint64 splits)
{
    BudgetBenchDocument::Made made;
    if (!BudgetBenchDocument::makeBudgets(path, {}, &made))
        return false;
    return BudgetBenchDocument::writeRows(path, splits, "budgetItemPeriod", [&](qint64 i) {
        const int month = int(i % Months);
        return BudgetBenchDocument::Row{
            made.accountIDs.first(), QDate(2017 + month / 12, month % 12 + 1, 15), 500000000 + i, amountOf(i),
            made.itemIDs[int((i / Months) % made.itemIDs.size())] + "#" + QByteArray::number(month)};
    });
}

struct Opened {
    qint64 size = -1;
    BudgetBenchDocument::Owner document;
    std::unique_ptr<ZVDatabaseManager> manager;
    QList<ZVBudget*> budgets;
    QList<ZVBudgetItem*> items;
    QList<ZVBudgetItemPeriod*> periods;
};

// Closed before the application object goes, not by a static destructor after it.
std::unique_ptr<Opened> currentDocument;

Opened& opened(qint64 splits)
{
    if (currentDocument && currentDocument->size == splits && currentDocument->manager)
        return *currentDocument;
    currentDocument.reset();
    currentDocument = std::make_unique<Opened>();
    Opened& current = *currentDocument;
    current.manager = BudgetBenchDocument::open(BudgetBenchDocument::pathOf(QStringLiteral("BudgetsBench"), splits),
                                                &current.document,
                                                [splits](const QString& path) { return generate(path, splits); });
    current.size = splits;
    for (ZVAbstractBudget* object : ZVLibraryBudgets::of(current.manager->library()).budgets()) {
        auto* budget = dynamic_cast<ZVBudget*>(object);
        if (!budget)
            continue;
        current.budgets.append(budget);
        for (ZVBudgetItem* item : budget->items()) {
            current.items.append(item);
            current.periods.append(item->periods());
        }
    }
    if (current.periods.size() != Budgets * ItemsPerBudget * Months)
        qFatal("The benchmark document lost periods");
    return current;
}

void setCarryOver(bool on)
{
    QBUserDefaults::standardUserDefaults()->setBool(on, ZVLibrary::PropagateBudgetItemPeriodsBalanceDefaultsKey);
}

void dropFigures(const Opened& document)
{
    for (ZVBudgetItemPeriod* period : document.periods)
        period->invalidateBalances();
}

void readEveryTotal(const Opened& document)
{
    for (ZVBudgetItemPeriod* period : document.periods) {
        benchmark::DoNotOptimize(period->totalBalance());
        benchmark::DoNotOptimize(period->remainingBalance());
    }
    for (ZVBudget* budget : document.budgets) {
        benchmark::DoNotOptimize(budget->budgetedExpense());
        benchmark::DoNotOptimize(budget->expense());
        benchmark::DoNotOptimize(budget->budgetedIncome());
        benchmark::DoNotOptimize(budget->income());
    }
}

void FirstReadOfEveryTotal(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    setCarryOver(state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        dropFigures(document);
        state.ResumeTiming();
        readEveryTotal(document);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same read on a document just opened: each period reads its splits'
// figures once (loading leaves them unread), as at the program's first sight.
void FirstReadAfterOpening(benchmark::State& state)
{
    setCarryOver(state.range(1) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        currentDocument.reset();
        Opened& document = opened(state.range(0));
        state.ResumeTiming();
        readEveryTotal(document);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void OneMonthDisplayedBalances(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    setCarryOver(state.range(1) != 0);
    readEveryTotal(document);
    int month = Months - 1;
    for (auto _ : state) {
        for (ZVBudgetItem* item : document.items) {
            item->setDisplayedPeriods({item->periods().at(month)});
            benchmark::DoNotOptimize(item->displayedBudgetedBalance());
            benchmark::DoNotOptimize(item->displayedRemainingBalance());
        }
        month = month == Months - 1 ? Months / 2 : Months - 1;
    }
    state.SetItemsProcessed(state.iterations() * document.items.size());
}

void PeriodGroupsOfEveryMonth(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    setCarryOver(state.range(1) != 0);
    readEveryTotal(document);
    std::vector<std::unique_ptr<ZVBudgetItemPeriodsGroup>> groups;
    ZVCurrency* currency = document.budgets.first()->currency();
    for (int month = 0; month < Months; ++month) {
        QList<ZVBudgetItemPeriod*> periods;
        for (ZVBudgetItem* item : document.items)
            periods.append(item->periods().at(month));
        groups.push_back(std::make_unique<ZVBudgetItemPeriodsGroup>(QStringLiteral("Month"), currency, periods));
    }
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& group : groups)
            group->invalidateBalances();
        state.ResumeTiming();
        for (const auto& group : groups) {
            benchmark::DoNotOptimize(group->budgetedExpense());
            benchmark::DoNotOptimize(group->expense());
        }
    }
    state.SetItemsProcessed(state.iterations() * Months);
}

// The navigator's rows: every item's periods cut into spans of the duration,
// newest first, each row's four sums read.
QBDuration navigatorDuration(qint64 groups)
{
    return groups > Months ? QBDuration::durationWithDays(7) : QBDuration::durationWithMonths(1);
}

void readGroups(const std::vector<ZVBudgetItemPeriodsGroup*>& groups)
{
    for (ZVBudgetItemPeriodsGroup* group : groups) {
        benchmark::DoNotOptimize(group->budgetedExpense());
        benchmark::DoNotOptimize(group->expense());
        benchmark::DoNotOptimize(group->budgetedIncome());
        benchmark::DoNotOptimize(group->income());
        benchmark::DoNotOptimize(group->isInProgress());
    }
}

// The floor of a reload: the sums of groups of the same periods, made
// beforehand, read in a plain loop.
double floorOfGroups(const std::vector<ZVBudgetItemPeriodsGroup*>& rows, ZVCurrency* currency)
{
    std::vector<std::unique_ptr<ZVBudgetItemPeriodsGroup>> groups;
    std::vector<ZVBudgetItemPeriodsGroup*> plain;
    for (const ZVBudgetItemPeriodsGroup* row : rows) {
        groups.push_back(std::make_unique<ZVBudgetItemPeriodsGroup>(row->title(), currency, row->periods()));
        plain.push_back(groups.back().get());
    }
    const auto began = std::chrono::steady_clock::now();
    readGroups(plain);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

void NavigatorReloadWithCarryOver(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    setCarryOver(true);
    readEveryTotal(document);
    ZVBudgetPeriodsNavigator navigator;
    navigator.setItems(document.items);
    const QBDuration duration = navigatorDuration(state.range(1));
    navigator.setDuration(duration);
    // The document's ten years, whatever today is.
    navigator.setEndDate(navigator.startDate().addMonths(Months).addDays(-1));
    navigator.reloadData();
    if (qint64(navigator.groups().size()) < state.range(1))
        qFatal("The navigator made %zu groups", navigator.groups().size());
    double reloads = 0;
    double floors = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        navigator.reloadData();
        readGroups(navigator.groups());
        reloads += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        state.PauseTiming();
        floors += floorOfGroups(navigator.groups(), document.budgets.first()->currency());
        state.ResumeTiming();
    }
    state.counters["groups"] = double(navigator.groups().size());
    state.counters["timesFloor"] = floors > 0 ? reloads / floors : 0;
    setCarryOver(false);
}

void EverythingAfterOneSplitEdit(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    setCarryOver(state.range(1) != 0);
    readEveryTotal(document);
    // A split of an early period: with carry-over every later period of its item reads it.
    ZVBudgetItemPeriod* edited = document.periods.at(3);
    if (edited->splits().isEmpty())
        qFatal("The benchmark document has an empty period");
    ZVTransactionSplit* split = *edited->splits().begin();
    // What an edit drops: periods' balances and budgets' totals.
    qint64 periodsDropped = 0;
    qint64 budgetsDropped = 0;
    std::vector<QBObservation> tokens;
    const auto count = [](qint64& counter) {
        return [&counter](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++counter; };
    };
    for (ZVBudgetItemPeriod* period : document.periods)
        tokens.push_back(period->observe(QStringLiteral("balance"), count(periodsDropped)));
    for (ZVBudget* budget : document.budgets)
        tokens.push_back(budget->observe(QStringLiteral("expense"), count(budgetsDropped)));
    // Runs share the document: start from whichever amount the last one left,
    // so that the first edit changes something too.
    bool flip = split->amount() == QBDecimal::fromString(u"-13.75");
    qint64 edits = 0;
    for (auto _ : state) {
        split->setAmount(QBDecimal::fromString(flip ? u"-12.50" : u"-13.75"));
        flip = !flip;
        readEveryTotal(document);
        ++edits;
    }
    state.counters["periodsPerEdit"] = double(periodsDropped) / double(std::max<qint64>(edits, 1));
    state.counters["budgetsPerEdit"] = double(budgetsDropped) / double(std::max<qint64>(edits, 1));
}

// A change rate of the document's currency: every period of every budget
// recomputes, as on the first read.
void EverythingAfterARateChange(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    setCarryOver(state.range(1) != 0);
    readEveryTotal(document);
    ZVCurrency* currency = document.budgets.first()->currency();
    bool flip = false;
    for (auto _ : state) {
        currency->setChangeRate(QBDecimal::fromString(flip ? u"1.25" : u"0.8"));
        flip = !flip;
        readEveryTotal(document);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FloorPlainSum(benchmark::State& state)
{
    const qint64 count = state.range(0);
    std::vector<QBDecimal> amounts;
    amounts.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i)
        amounts.push_back(QBDecimal::fromString(QString::fromLatin1(amountOf(i))));
    for (auto _ : state) {
        QBDecimal sum = QBDecimal::zero();
        for (const QBDecimal& amount : amounts)
            sum = ZVAmountArithmetic::add(sum, amount, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void sizes(benchmark::internal::Benchmark* bench)
{
    for (const qint64 splits : {100000, 1000000})
        for (const int carryOver : {0, 1})
            bench->Args({splits, carryOver});
}

} // namespace

BENCHMARK(FirstReadOfEveryTotal)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstReadAfterOpening)->Args({100000, 0})->Args({1000000, 0})->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(OneMonthDisplayedBalances)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(PeriodGroupsOfEveryMonth)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(EverythingAfterOneSplitEdit)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(EverythingAfterARateChange)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(NavigatorReloadWithCarryOver)
    ->Args({100000, 120})
    ->Args({100000, 520})
    ->Args({1000000, 120})
    ->Args({1000000, 520})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FloorPlainSum)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
