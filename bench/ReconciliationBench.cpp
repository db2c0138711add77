// A reconciliation session that ticks 2,000 and 20,000 transactions of one
// account one by one, each tick updating the difference from the running sum
// of the ticked amounts, beside a plain loop adding the same decimals.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "shell/ZVBankStatementsController.h"
#include "transaction-list/ZVTransactionsController.h"
#include "transaction-list/ZVTransactionsDataSource.h"
#include "transactions/ZVTransaction.h"

namespace {

class BenchDocument : public QBDatabaseManagerDocument {};

// Members are destroyed in reverse order: the screen goes before the manager it was given, the
// manager before its document, and the folder, which deletes its contents, last of all. Keep that
// order when adding a member.
struct Session {
    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVAccount* account = nullptr;
    QList<ZVTransaction*> transactions;
    std::unique_ptr<ZVTransactionsController> screen;
    ZVBankStatementsController* pane = nullptr;
};

std::unique_ptr<Session> makeSession(int count)
{
    auto s = std::make_unique<Session>();
    QBError error;
    s->manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(s->folder.filePath(QStringLiteral("bench.zdb"))), &s->document, false, false, &error);
    QBDatabaseManager* manager = s->manager.get();
    // Off from here on, so neither the set-up nor the measured ticks register undo steps.
    manager->undoManager()->disableUndoRegistration();
    ZVLibrary* library = s->manager->library();
    auto* euro = QBDatabaseObject::create<ZVCurrency>(manager);
    euro->setCode(QStringLiteral("EUR"));
    library->addCurrencies({euro});
    s->account = QBDatabaseObject::create<ZVAccount>(manager);
    library->addAccounts({s->account});
    QSet<ZVTransaction*> booked;
    for (int i = 0; i < count; ++i) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
        // Dates wrap after 365 days, so several transactions share a day: i = 400 gives day 35, 5
        // February 2026. Noon UTC is fixed, whatever the machine's time zone.
        transaction->setDate(QDateTime(QDate(2026, 1, 1).addDays(i % 365), QTime(12, 0), Qt::UTC));
        booked.insert(transaction);
        // The list keeps the order of creation, which the set lacks; amounts and ticks go by it.
        s->transactions << transaction;
    }
    s->account->addTransactions(booked);
    // The cents are padded to two digits: i = 205 gives 205 % 97 = 11 and 205 % 100 = 5, hence
    // "-11.05" and not "-11.5".
    for (int i = 0; i < count; ++i)
        s->transactions.at(i)->setAmount(QBDecimal::fromString(QStringLiteral("-%1.%2").arg(i % 97).arg(i % 100, 2, 10, QChar('0'))));
    s->screen = std::make_unique<ZVTransactionsController>();
    s->screen->setDatabaseManager(manager);
    s->pane = ZVBankStatementsController::attach(s->screen.get());
    s->screen->setAccounts({s->account});
    s->screen->masterDataSource()->observer()->makeUpdates();
    return s;
}

void BM_TickOneByOne(benchmark::State& state)
{
    std::unique_ptr<Session> s = makeSession(int(state.range(0)));
    ZVAbstractTransactionsDataSource* list = s->screen->masterDataSource();
    for (auto _ : state) {
        s->pane->startReconciliation();
        // One call per transaction, so the list handles count separate ticks instead of one batch.
        // The as_const keeps the loop from detaching the shared list.
        for (ZVTransaction* transaction : std::as_const(s->transactions))
            list->markTransactions({transaction});
        benchmark::DoNotOptimize(s->pane->difference());
        // Cancelling ends the session so that the next iteration can start its own; its cost stays
        // out of the measured time, unlike that of startReconciliation().
        state.PauseTiming();
        s->pane->cancelReconciliation();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}

// The floor: the same decimals added in a plain loop.
void BM_PlainLoopAddingTheAmounts(benchmark::State& state)
{
    std::unique_ptr<Session> s = makeSession(int(state.range(0)));
    for (auto _ : state) {
        QBDecimal sum = QBDecimal::zero();
        for (const ZVTransaction* transaction : std::as_const(s->transactions))
            sum = sum + transaction->amount();
        benchmark::DoNotOptimize(sum);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Complexity() fits the times over both sizes: from 2,000 to 20,000, linear ticking takes about
// ten times as long, quadratic about a hundred.
BENCHMARK(BM_TickOneByOne)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity();
BENCHMARK(BM_PlainLoopAddingTheAmounts)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(3)->Complexity();

int main(int argc, char** argv)
{
    // Set before the application is constructed, because Qt chooses its platform plugin there. It
    // replaces a value already in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
