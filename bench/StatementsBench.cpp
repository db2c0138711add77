// 200 statements over one account of 100k transactions (500 each), read back
// from the file: the validity of every statement after the open (each sum
// computed once, through the statement's own index), then after one amount
// change (one statement recomputed), beside a plain loop summing the same
// transactions by their statement.
#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "accounts/ZVAccount.h"
#include "accounts/ZVBankStatement.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

class BenchDocument : public QBDatabaseManagerDocument {};

// Transactions has to stay a multiple of Statements: the even share, here 500, is also used as the
// ending balance.
constexpr int Statements = 200;
constexpr int Transactions = 100000;

// The manager is declared after the folder and the document it was opened with, so it is destroyed
// before them. The account and statements are plain pointers into the manager that is currently
// open.
struct Document {
    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVAccount* account = nullptr;
    QList<ZVBankStatement*> statements;
};

// Uses the same file name each time, so the second call reads what was saved through the first.
// Undo registration is a setting of the manager, so it is switched off after each open. Returns
// null when the open fails.
std::unique_ptr<ZVDatabaseManager> openIn(Document& d)
{
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(
        QUrl::fromLocalFile(d.folder.filePath(QStringLiteral("bench.zdb"))), &d.document, false, false, &error);
    if (manager)
        manager->undoManager()->disableUndoRegistration();
    return manager;
}

std::unique_ptr<Document> makeDocument()
{
    auto d = std::make_unique<Document>();
    d->manager = openIn(*d);
    QBDatabaseManager* manager = d->manager.get();
    ZVLibrary* library = d->manager->library();
    auto* euro = QBDatabaseObject::create<ZVCurrency>(manager);
    euro->setCode(QStringLiteral("EUR"));
    library->addCurrencies({euro});
    auto* account = QBDatabaseObject::create<ZVAccount>(manager);
    library->addAccounts({account});
    // Kept as text, because the account has to be found again after its manager is closed.
    const QString accountID = account->ID();
    QList<ZVBankStatement*> statements;
    for (int s = 0; s < Statements; ++s) {
        auto* statement = QBDatabaseObject::create<ZVBankStatement>(manager);
        account->addStatements({statement});
        // Equals the sum of the statement's own transactions: 500 amounts of -1.
        statement->setEndingBalance(QBDecimal(-(Transactions / Statements)));
        statements.append(statement);
    }
    QSet<ZVTransaction*> booked;
    for (int i = 0; i < Transactions; ++i) {
        auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
        transaction->setStatus(ZVTransactionStatus::lockedStatus());
        booked.insert(transaction);
        transaction->setAccount(account);
        transaction->setAmount(QBDecimal(-1));
        // Dealt in turn, so statement 0 gets transactions 0, 200, 400 and so on, 500 in all, and
        // each statement's transactions are scattered over the whole account.
        transaction->setStatement(statements.at(i % Statements));
    }
    account->addTransactions(booked);
    QBError error;
    d->manager->saveChanges(d->manager->computeChanges(), &error);
    // Closes the first manager before the file is opened again. Assigning the new one directly
    // would open it while the old one was still alive, as the right side is evaluated first.
    d->manager.reset();
    d->manager = openIn(*d);
    d->account = d->manager->objectWithID<ZVAccount>(accountID);
    if (d->account) {
        const QSet<ZVBankStatement*> loaded = d->account->statements();
        // The set has no defined order, and nothing below depends on one.
        d->statements = QList<ZVBankStatement*>(loaded.begin(), loaded.end());
    }
    return d;
}

// Closed before the application object goes, not by a static destructor after it.
std::unique_ptr<Document> openedDocument;

// Built on the first call, which each benchmark makes before its timed loop, and shared by all
// three.
Document& document()
{
    if (!openedDocument)
        openedDocument = makeDocument();
    return *openedDocument;
}

int countValid(const QList<ZVBankStatement*>& statements)
{
    int valid = 0;
    for (ZVBankStatement* statement : statements)
        valid += statement->isValid() ? 1 : 0;
    return valid;
}

void BM_ValidityAfterOpen(benchmark::State& state)
{
    Document& d = document();
    int valid = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Drops the sums while the clock is stopped, so that the timed pass has to compute every
        // one of them again.
        for (ZVBankStatement* statement : d.statements)
            statement->invalidateTransactionsSum();
        state.ResumeTiming();
        valid = countValid(d.statements);
    }
    state.counters["statements"] = double(d.statements.size());
    state.counters["valid"] = double(valid);
}

void BM_ValidityAfterOneAmountChange(benchmark::State& state)
{
    Document& d = document();
    // Fills all the sums beforehand, so that the first round also finds just one of them out of
    // date.
    countValid(d.statements);
    ZVTransaction* changed = *d.account->transactions().begin();
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Alternates between -2 and -1, so every round is a real change of the amount.
        flip = !flip;
        changed->setAmount(QBDecimal(flip ? -2 : -1));
        state.ResumeTiming();
        benchmark::DoNotOptimize(countValid(d.statements));
    }
}

// The same sums as one pass over the account's transactions, statement by statement.
void BM_PlainLoopOverTheTransactions(benchmark::State& state)
{
    Document& d = document();
    for (auto _ : state) {
        // Keyed by statement; a statement met for the first time starts from zero. Transactions
        // without a statement and canceled ones are left out.
        QHash<QBDatabaseObject*, QBDecimal> sums;
        for (ZVTransaction* transaction : d.account->transactions()) {
            if (transaction->statement() && transaction->status() != ZVTransactionStatus::canceledStatus())
                sums[transaction->statement()] = sums.value(transaction->statement(), QBDecimal::zero()) + transaction->amount();
        }
        benchmark::DoNotOptimize(sums.size());
    }
}

} // namespace

BENCHMARK(BM_ValidityAfterOpen)->Unit(benchmark::kMillisecond)->Iterations(5);
// An even number of rounds ends on -1, so the plain loop that follows sums the original amounts.
BENCHMARK(BM_ValidityAfterOneAmountChange)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PlainLoopOverTheTransactions)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Harmless when a filter selected no benchmark and nothing was opened.
    openedDocument.reset();
    return 0;
}
