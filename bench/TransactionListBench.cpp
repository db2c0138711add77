// The transactions screen's list on one account of 10k, 100k and 1M transactions:
// - setAccounts until the rows and their month groups exist, beside the floors (a
//   raw SQLite scan of the stored rows, a plain loop summing their amounts);
// - a re-sort by amount (n log n);
// - one keystroke of the search text (linear);
// - one amount edit, then the running balances of the 40 rows a view shows from it;
// - a date edit moving one transaction to another month;
// - the account shown in the transactions screen's view (linear);
// - the same in the transactions screen's view, into a month it shows and into one it
//   does not show yet, with what the view hears per edit (row moves, inserted and
//   removed rows, layout changes, resets);
// - adding and removing 1 and 1,000 transactions (each pair one iteration, undo off);
// - a filter change of the screen's filters bar (a minimum amount typed, then cleared);
// - the import review's list of existing transactions on a copy of the document, at a
//   selection change: its window (the selection's amount, its date widened by 4 days)
//   moved between two places of the account, beside the floor of finding the window's
//   rows in the rows by date and testing their amounts;
// counters: resident memory after the list is built, beside the floor of the document
// open without a list or a screen (and the difference per row), and the heap the list
// itself holds (bytes, in all and per row: resident memory hides heap reused from the
// document's creation).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "support/BenchLedger.h"
#include "foundation/QBProcessMemory.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "store/QBDatabaseManagerCopy.h"
#include "transaction-list/ZVExistingTransactionsController.h"
#include "transaction-list/ZVExistingTransactionsDataSource.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "controls/QBTextField.h"
#include "window/QBFilter.h"
#include "window/QBFiltersBar.h"
#include "window/QBOutlineView.h"
#include "transactions/ZVTransaction.h"

namespace {


double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toDouble() * 4096 : 0;
}

double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// One document per size, kept for every benchmark of that size.
struct Fixture : BenchLedger {
    QList<ZVTransaction*> transactions;
    double residentWithoutList = 0;
};

Fixture& fixtureOfSize(qint64 size)
{
    static std::map<qint64, std::unique_ptr<Fixture>> fixtures;
    if (const auto found = fixtures.find(size); found != fixtures.end())
        return *found->second;
    fixtures.clear(); // one document in memory at a time
    std::unique_ptr<Fixture>& fixture = fixtures[size];
    fixture = std::make_unique<Fixture>();
    fixture->open();
    ZVDatabaseManager* manager = fixture->manager.get();
    const QDateTime start(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC);
    QSet<ZVTransaction*> made;
    for (qint64 i = 0; i < size; ++i) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
        transaction->setDate(start.addSecs(i * 3600));
        transaction->setName(QStringLiteral("Payee %1").arg(i % 997));
        transaction->setAmount(QBDecimal::fromString(QString::number((i * 7919) % 100000 - 50000) + QStringLiteral(".25")));
        made.insert(transaction);
        fixture->transactions << transaction;
    }
    fixture->account->addTransactions(made);
    QBError error;
    if (!manager->saveChanges(manager->computeChanges(), &error))
        qFatal("cannot save the bench document: %s", qPrintable(error.message()));
    manager->undoManager()->enableUndoRegistration();
    fixture->residentWithoutList = residentBytes();
    return *fixture;
}

std::unique_ptr<ZVTransactionsDataSource> builtList(Fixture& fixture)
{
    auto list = std::make_unique<ZVTransactionsDataSource>();
    list->setDatabaseManager(fixture.manager.get());
    list->setAccounts({fixture.account});
    list->observer()->makeUpdates();
    return list;
}

void BM_SetAccounts(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    for (auto _ : state) {
        const double heapBefore = heapInUse();
        auto list = builtList(fixture);
        benchmark::DoNotOptimize(list->groups().size());
        state.PauseTiming();
        const double listHeap = heapInUse() - heapBefore;
        state.counters["resident"] = residentBytes();
        state.counters["document"] = fixture.residentWithoutList;
        state.counters["listHeap"] = listHeap;
        state.counters["listHeapPerRow"] = listHeap / double(state.range(0));
        state.counters["residentAboveDocumentPerRow"] =
            (state.counters["resident"] - fixture.residentWithoutList) / double(state.range(0));
        list.reset();
        state.ResumeTiming();
    }
}

void BM_ResortByAmount(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    auto list = builtList(fixture);
    bool byAmount = false;
    for (auto _ : state) {
        byAmount = !byAmount;
        list->observer()->setSortDescriptors({QBSortDescriptor(byAmount ? QStringLiteral("amount") : QStringLiteral("date"))});
        list->updateGrouper();
        list->observer()->makeUpdates();
    }
}

void BM_SearchKeystroke(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    auto list = builtList(fixture);
    bool typed = false;
    for (auto _ : state) {
        typed = !typed;
        list->setSearchString(typed ? QStringLiteral("Payee 1") : QStringLiteral("Payee "));
        list->observer()->makeUpdates();
    }
}

void BM_AmountEditWithRunningBalances(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    auto list = builtList(fixture);
    const qsizetype middle = fixture.transactions.size() / 2;
    ZVTransaction* edited = fixture.transactions.at(middle);
    // The rows a view shows from the edited one down: their balances are read after each edit.
    const QList<ZVTransaction*> onScreen = fixture.transactions.mid(middle, 40);
    int step = 0;
    for (auto _ : state) {
        edited->setAmount(QBDecimal::fromString(QString::number(++step % 50)));
        list->observer()->makeUpdates();
        for (const ZVTransaction* row : onScreen)
            benchmark::DoNotOptimize(list->runningBalance(row));
    }
}

void BM_DateEditMovesOneRow(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    auto list = builtList(fixture);
    ZVTransaction* edited = fixture.transactions.first();
    const QDateTime early = edited->date();
    const QDateTime late = fixture.transactions.last()->date().addDays(40);
    bool moved = false;
    for (auto _ : state) {
        moved = !moved;
        edited->setDate(moved ? late : early);
        list->observer()->makeUpdates();
    }
    edited->setDate(early); // as the next benchmarks expect it
}

// Argument 1: how many transactions are added, listed, then removed and listed again.
void BM_AddAndRemoveTransactions(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    auto list = builtList(fixture);
    ZVDatabaseManager* manager = fixture.manager.get();
    const qint64 count = state.range(1);
    manager->undoManager()->disableUndoRegistration();
    for (auto _ : state) {
        QSet<ZVTransaction*> added;
        for (qint64 i = 0; i < count; ++i) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
            transaction->setDate(fixture.transactions.at((i * 7919) % fixture.transactions.size())->date().addSecs(60));
            transaction->setAmount(QBDecimal::fromString(QStringLiteral("-12.50")));
            added.insert(transaction);
        }
        fixture.account->addTransactions(added);
        list->observer()->makeUpdates();
        fixture.account->removeTransactions(added);
        for (ZVTransaction* transaction : std::as_const(added))
            transaction->deleteObject(false);
        list->observer()->makeUpdates();
    }
    manager->undoManager()->enableUndoRegistration();
}

// The screen's bar: a minimum amount typed, then cleared (two filter changes per iteration).
void BM_FilterChange(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    ZVTransactionsController controller;
    controller.setDatabaseManager(fixture.manager.get());
    if (!controller.view())
        qFatal("no transactions view");
    controller.setAccounts({fixture.account});
    controller.masterDataSource()->observer()->makeUpdates();
    QBFiltersBar* bar = controller.filtersBar();
    auto* minimum = bar ? qobject_cast<QBTextField*>(bar->filterNamed(QStringLiteral("MinAmount"))->widget()) : nullptr;
    if (!minimum)
        qFatal("no minimum amount field");
    fixture.manager->undoManager()->disableUndoRegistration();
    for (auto _ : state) {
        minimum->setStringValue(QStringLiteral("100"));
        bar->filter(minimum);
        controller.masterDataSource()->observer()->makeUpdates();
        minimum->setStringValue(QString());
        bar->filter(minimum);
        controller.masterDataSource()->observer()->makeUpdates();
    }
    fixture.manager->undoManager()->enableUndoRegistration();
}

// What a view hears from its model.
struct HeardSignals {
    explicit HeardSignals(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::rowsMoved, [this] { ++moves; });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, [this] { ++inserts; });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, [this] { ++removals; });
        QObject::connect(model, &QAbstractItemModel::layoutChanged, [this] { ++layouts; });
        QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
    }
    void report(benchmark::State& state) const
    {
        const auto perEdit = [&](qint64 count) { return benchmark::Counter(double(count), benchmark::Counter::kAvgIterations); };
        state.counters["moves"] = perEdit(moves);
        state.counters["inserts"] = perEdit(inserts);
        state.counters["removals"] = perEdit(removals);
        state.counters["layouts"] = perEdit(layouts);
        state.counters["resets"] = perEdit(resets);
    }
    qint64 moves = 0, inserts = 0, removals = 0, layouts = 0, resets = 0;
};

// The account shown in the transactions screen's view: the list built and every row announced
// to the view (each row's place among its siblings asked once), beside the SQLite scan.
void BM_ShowAccountInTheView(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    ZVTransactionsController controller;
    controller.setDatabaseManager(fixture.manager.get());
    if (!controller.view())
        qFatal("no transactions view");
    for (auto _ : state) {
        controller.setAccounts({fixture.account});
        controller.masterDataSource()->observer()->makeUpdates();
        state.PauseTiming();
        controller.setAccounts({});
        controller.masterDataSource()->observer()->makeUpdates();
        state.ResumeTiming();
    }
    controller.setDatabaseManager(nullptr);
}

// Arguments: the size, then 0 for a date inside the shown months (the first row to the
// middle of the list), 1 for one in a month not shown yet (the first row past the last,
// opening a month, and back, emptying it).
void BM_DateEditInTheView(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    ZVTransactionsController controller;
    controller.setDatabaseManager(fixture.manager.get());
    if (!controller.view())
        qFatal("no transactions view");
    controller.setAccounts({fixture.account});
    controller.masterDataSource()->observer()->makeUpdates();
    ZVTransaction* edited = fixture.transactions.first();
    const QDateTime early = edited->date();
    const QDateTime late = state.range(1) == 0
        ? fixture.transactions.at(fixture.transactions.size() / 2)->date().addSecs(60)
        : fixture.transactions.last()->date().addDays(40);
    controller.masterDataSource()->setSelectedObjects({edited});
    HeardSignals heard(controller.treeView()->model());
    bool moved = false;
    for (auto _ : state) {
        moved = !moved;
        edited->setDate(moved ? late : early);
        controller.masterDataSource()->observer()->makeUpdates();
    }
    heard.report(state);
    if (moved)
        edited->setDate(early);
    controller.setAccounts({});
    controller.setDatabaseManager(nullptr);
}

// The two windows the selection changes between, around a quarter and three quarters down.
constexpr int reviewWindowDays = 4;

QList<const ZVTransaction*> reviewAnchors(const Fixture& fixture)
{
    const qsizetype size = fixture.transactions.size();
    return {fixture.transactions.at(size / 4), fixture.transactions.at(3 * size / 4)};
}

void BM_ImportReviewSelectionChange(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    const std::unique_ptr<QBDatabaseManager> copy = QB::copyDatabaseManager(*fixture.manager);
    auto* account = copy->objectWithID<ZVAccount>(fixture.account->ID());
    if (!account)
        qFatal("no copied account");
    ZVExistingTransactionsController controller;
    if (!controller.view())
        qFatal("no existing transactions view");
    ZVExistingTransactionsDataSource* list = controller.existingDataSource();
    QList<ZVExistingTransactionsDataSource::Window> windows;
    for (const ZVTransaction* anchor : reviewAnchors(fixture)) {
        ZVExistingTransactionsDataSource::Window window;
        window.account = account;
        window.amount = anchor->amount();
        window.startDate = anchor->date().addDays(-reviewWindowDays);
        window.endDate = anchor->date().addDays(reviewWindowDays);
        windows << window;
    }
    qsizetype step = 0;
    for (auto _ : state) {
        list->setSelectedImportedTransactions({}, windows.at(++step % 2));
        list->observer()->makeUpdates();
    }
    if (list->transactions().size() != 1)
        state.SkipWithError("the window should show its anchor only");
    list->setSelectedImportedTransactions({}, std::nullopt);
}

void BM_FloorImportReviewWindow(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    const QList<const ZVTransaction*> anchors = reviewAnchors(fixture);
    const auto byDate = [](const ZVTransaction* transaction, const QDateTime& date) { return transaction->date() < date; };
    qsizetype step = 0;
    for (auto _ : state) {
        const ZVTransaction* anchor = anchors.at(++step % 2);
        const QDateTime end = anchor->date().addDays(reviewWindowDays);
        auto row = std::lower_bound(fixture.transactions.cbegin(), fixture.transactions.cend(),
                                    anchor->date().addDays(-reviewWindowDays), byDate);
        qsizetype matching = 0;
        for (; row != fixture.transactions.cend() && (*row)->date() <= end; ++row)
            matching += (*row)->amount() == anchor->amount() ? 1 : 0;
        benchmark::DoNotOptimize(matching);
    }
}

void BM_FloorSQLiteScan(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    const QByteArray path = QFile::encodeName(fixture.folder.filePath(QStringLiteral("bench.zdb")));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT ID, date, name, amount FROM ZVTransaction", -1, &statement, nullptr);
        qint64 rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        benchmark::DoNotOptimize(rows);
    }
}

void BM_FloorSumAmounts(benchmark::State& state)
{
    Fixture& fixture = fixtureOfSize(state.range(0));
    for (auto _ : state) {
        QBDecimal sum = QBDecimal::zero();
        for (const ZVTransaction* transaction : std::as_const(fixture.transactions))
            sum = sum + transaction->amount();
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

#define SIZES ->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_SetAccounts) SIZES;
BENCHMARK(BM_ResortByAmount) SIZES;
BENCHMARK(BM_SearchKeystroke) SIZES;
BENCHMARK(BM_AmountEditWithRunningBalances) SIZES;
BENCHMARK(BM_DateEditMovesOneRow) SIZES;
BENCHMARK(BM_ShowAccountInTheView) SIZES;
BENCHMARK(BM_DateEditInTheView)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}})
    ->ArgNames({"rows", "newMonth"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddAndRemoveTransactions)
    ->ArgsProduct({{10000, 100000, 1000000}, {1, 1000}})
    ->ArgNames({"rows", "added"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterChange) SIZES;
BENCHMARK(BM_ImportReviewSelectionChange) SIZES;
BENCHMARK(BM_FloorImportReviewWindow) SIZES;
BENCHMARK(BM_FloorSQLiteScan) SIZES;
BENCHMARK(BM_FloorSumAmounts) SIZES;

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
