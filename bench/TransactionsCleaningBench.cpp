// The clean-up of one account of 10k and 100k settled transactions, all older than the
// date: the summary made from them and their deletion in one undo step, beside the
// floor of the same rows deleted alone in one undo step. Both should grow linearly.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "support/BenchLedger.h"
#include "accounts/ZVAccount.h"
#include "accounts/ZVCurrency.h"
#include "foundation/QBProcessMemory.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {


// Times the library's clean-up of one account against deleting the same rows one by one. Each
// iteration builds a new fixture with the clock paused, times only the deletion work, then pauses
// again to destroy what is left. Rows are dated forward from this instant and the cut-off is
// computed from it too, so both must keep the same hourly step.
const QDateTime Start(QDate(2000, 1, 1), QTime(12, 0), Qt::UTC);

// A fresh document per run: the clean-up consumes its rows.
struct Fixture : BenchLedger {
    QList<ZVTransaction*> transactions;
};

std::unique_ptr<Fixture> makeFixture(qint64 size)
{
    auto fixture = std::make_unique<Fixture>();
    fixture->open();
    ZVDatabaseManager* manager = fixture->manager.get();
    QSet<ZVTransaction*> made;
    for (qint64 i = 0; i < size; ++i) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
        transaction->setDate(Start.addSecs(i * 3600));
        transaction->setName(QStringLiteral("Payee %1").arg(i % 997));
        // The amounts are repeatable and of both signs: i = 1 gives 7919 - 50000, so -42081.25,
        // and i = 7 gives 55433 - 50000, so 5433.25.
        transaction->setAmount(QBDecimal::fromString(QString::number((i * 7919) % 100000 - 50000) + QStringLiteral(".25")));
        transaction->setStatus(ZVTransactionStatus::clearedStatus());
        made.insert(transaction);
        fixture->transactions << transaction;
    }
    fixture->account->addTransactions(made);
    manager->undoManager()->enableUndoRegistration();
    return fixture;
}

// The last row lies size - 1 hours after Start and the cut-off size + 1 hours, so for 10000 rows
// it falls two hours past the last one.
QDateTime afterEveryRow(qint64 size)
{
    return Start.addSecs((size + 1) * 3600);
}

void BM_CleanTransactions(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Fixture> fixture = makeFixture(state.range(0));
        state.ResumeTiming();
        fixture->manager->library()->cleanTransactionsOlderThan(afterEveryRow(state.range(0)), {fixture->account});
        state.PauseTiming();
        if (fixture->account->transactions().size() != 1)
            state.SkipWithError("the clean-up left more than its summary");
        fixture.reset();
        state.ResumeTiming();
    }
}

void BM_FloorDeleteTransactions(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<Fixture> fixture = makeFixture(state.range(0));
        QBUndoManager* undo = fixture->manager->undoManager();
        state.ResumeTiming();
        undo->beginUndoGrouping();
        // as_const keeps the range-for from detaching the list, which could put a copy inside the
        // timed part.
        for (ZVTransaction* transaction : std::as_const(fixture->transactions))
            transaction->deleteObject();
        undo->endUndoGrouping();
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
}

} // namespace

// The count is fixed at one because each iteration needs a whole new document; otherwise the
// benchmark library would choose it.
#define SIZES ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)
BENCHMARK(BM_CleanTransactions) SIZES;
BENCHMARK(BM_FloorDeleteTransactions) SIZES;

int main(int argc, char** argv)
{
    QBProcessMemory::applyProgramDefaults();
    // Must come before QApplication, which loads its platform plugin on construction; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
