// Cached balances of the account tree on generated documents of 10k, 100k and
// 1M transactions (two splits each) in 50 accounts under 10 groups, the first
// account holding 10 % of them:
// - the first read of every node's balances after open, beside the floor (a
//   plain loop adding the same split amounts as QBDecimal);
// - one amount edit in the largest account, then a read of the top group's
//   balance (counters: the nodes that recompute);
// - one addTransactions of 10k new transactions (counter: invalidation notices
//   per node);
// - reading every split's amount and ratio of one transaction of 500, 1000 and
//   2000 splits, summed and proportional (linear, not quadratic).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <map>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "transactions/ZVTransactionStatus.h"
#include "support/BenchOpenedDocument.h"
#include "support/BenchRowWriter.h"

namespace {

// Builds documents with a known account tree and times balance reads, edits and additions on them
// through the model. generate() makes the tree with the model and then writes transaction rows
// directly, opened() passes it to the support code and returns a reference to the opened document,
// and the benchmarks find their nodes with allNodes() and largestAccount(). The cached balances
// are the state they work on, so the edit and addition benchmarks call readAll() before they
// measure. The two split benchmarks build a small document of their own instead.
constexpr int Groups = 10;
// Must stay a multiple of Groups: generate() creates Accounts / Groups accounts per group in
// integer division, here five, while accountOf() returns indexes up to Accounts - 1. With 53 only
// 50 IDs would exist for indexes up to 52.
constexpr int Accounts = 50;

using BenchDocument = BenchOpenedDocument::Document;

using BenchRows::newID;

// The account of the i-th transaction: every tenth goes to the first account.
int accountOf(qint64 i)
{
    // The other accounts share the rest through the remainder by 49, which is 0 to 48 and so gives
    // the indexes 1 to 49. For i = 20 the result is 0, for i = 49 it is 1 and for i = 53 it is 5.
    return i % 10 == 0 ? 0 : 1 + int(i % (Accounts - 1));
}

const char* statusOf(qint64 i)
{
    static const char* statuses[] = {"ZVTransactionStatus.ClearedStatus", "ZVTransactionStatus.CreatedStatus",
                                     "ZVTransactionStatus.LockedStatus", "ZVTransactionStatus.PlannedStatus"};
    // The status changes after seven transactions: 0 to 6 are cleared, 7 to 13 created, 14 to 20
    // locked, 21 to 27 planned, and 28 starts again. The runs are out of step with the tens of
    // accountOf(), so the first account gets all four kinds, for example from transactions 0, 10,
    // 20 and 50.
    return statuses[(i / 7) % 4];
}

// The tree through the model, the rows straight with SQLite.
bool generate(const QString& path, qint64 transactions)
{
    // Without this, a file left at the path by an earlier run would be opened and extended.
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    {
        // This scope destroys the manager before BenchRowWriter opens the same path. Only the
        // account IDs leave it, as the UTF-8 bytes the row writer takes.
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        library->addCurrencies({currency});
        for (int g = 0; g < Groups; ++g) {
            auto* group = QBDatabaseObject::create<ZVAccountsGroup>(manager.get());
            library->addAccounts({group});
            group->setName(QStringLiteral("Group %1").arg(g));
            for (int a = 0; a < Accounts / Groups; ++a) {
                auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
                group->addAccounts({account});
                account->setName(QStringLiteral("Account %1").arg(accountIDs.size()));
                accountIDs.append(account->ID().toUtf8());
            }
        }
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    BenchRowWriter rows(path);
    const QDate first(2015, 1, 1);
    // Dates run through 4,000 days, from 2015-01-01 to 2025-12-13, and then start over, while the
    // index rises by one per transaction and stays unique. The loop ends early once the writer
    // stops being good.
    for (qint64 i = 0; i < transactions && rows.isGood(); ++i) {
        const QByteArray ID = newID();
        rows.add(BenchRowWriter::Transaction{
            .ID = ID,
            .account = accountIDs[accountOf(i)],
            .date = first.addDays(i % 4000).toString(QStringLiteral("yyyy-MM-dd")).toUtf8(),
            .index = 500000000 + i,
            .name = "Payment",
            .status = statusOf(i),
        });
        // Transaction 9 gets the amounts -9.60 and -9.25, and since 9 is divisible by 3 both of
        // its splits also get -9.10 without taxes. The other transactions pass an empty value
        // there. Where i % 10000 is 0 the texts are 0.60 and 0.25, with no minus sign.
        for (int s = 0; s < 2; ++s)
            rows.add(BenchRowWriter::Split{
                .ID = newID(),
                .transaction = ID,
                .index = s,
                .amount = QByteArray::number(-(i % 10000)) + (s ? ".25" : ".60"),
                // Every third split carries taxes.
                .amountWithoutTaxes = i % 3 == 0 ? QByteArray::number(-(i % 10000)) + ".10" : QByteArray(),
            });
    }
    return rows.commit();
}

using BenchOpenedDocument::Opened;

Opened& opened(qint64 transactions)
{
    return BenchOpenedDocument::opened(QStringLiteral("AccountBalancesBench"), transactions, generate);
}

// Lists each top-level node and, right after a group, what its accounts() returns. This loop goes
// no deeper by itself, which is enough for the generated tree, where all groups are at the top.
QList<ZVAbstractAccount*> allNodes(ZVLibrary* library)
{
    QList<ZVAbstractAccount*> nodes;
    for (ZVAbstractAccount* top : library->accounts()) {
        nodes.append(top);
        if (auto* group = dynamic_cast<ZVAccountsGroup*>(top))
            nodes.append(group->accounts());
    }
    return nodes;
}

// The generated account holding a tenth of the rows; found by its size, since a new document
// may already hold accounts of its own before the generated groups.
ZVAccount* largestAccount(ZVLibrary* library)
{
    ZVAccount* largest = nullptr;
    for (ZVAbstractAccount* node : allNodes(library)) {
        auto* account = dynamic_cast<ZVAccount*>(node);
        // The strict comparison keeps the first account on a tie, and the null check lets an
        // account without transactions be the first candidate.
        if (account && (!largest || account->rawTransactions().size() > largest->rawTransactions().size()))
            largest = account;
    }
    // Callers use parentGroup() and the first transaction without checking them. generate() puts
    // every account into a group, so a winner outside a group means that the rows did not reach
    // the generated accounts.
    if (!largest || !largest->parentGroup())
        qFatal("The benchmark document lacks its generated accounts");
    return largest;
}

// Reads three balances per node, both as the measured work and to fill the caches before an edit.
// DoNotOptimize keeps the compiler from dropping reads whose results nobody uses.
void readAll(const QList<ZVAbstractAccount*>& nodes)
{
    for (ZVAbstractAccount* node : nodes) {
        benchmark::DoNotOptimize(node->balance());
        benchmark::DoNotOptimize(node->taxesBalance());
        benchmark::DoNotOptimize(node->clearedBalance());
    }
}

// Registered with a single iteration, because a second pass over the same nodes would find the
// balances cached and measure something else.
void FirstReadOfEveryBalance(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    const QList<ZVAbstractAccount*> nodes = allNodes(document.manager->library());
    for (auto _ : state)
        readAll(nodes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same amounts added in a plain loop: the floor of the first read.
void FloorPlainDecimalSum(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    std::vector<QBDecimal> amounts;
    // The amounts are collected before the timed loop, so that loading and walking the model stay
    // out of the floor.
    for (ZVAbstractAccount* node : allNodes(document.manager->library())) {
        for (const ZVTransaction* transaction : node->rawTransactions()) {
            for (const ZVAbstractTransactionSplit* split : transaction->splits())
                amounts.push_back(split->rawAmount());
        }
    }
    for (auto _ : state) {
        QBDecimal sum;
        for (const QBDecimal& amount : amounts)
            sum = sum + amount;
        benchmark::DoNotOptimize(sum);
    }
    // Counts transactions and not splits, as the first read does, so that the rates of the two
    // benchmarks can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EditThenReadTopGroup(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    ZVLibrary* library = document.manager->library();
    const QList<ZVAbstractAccount*> nodes = allNodes(library);
    // Every node has to hold cached balances here, otherwise the count below would include nodes
    // that the edit never touched.
    readAll(nodes);
    ZVAccount* largest = largestAccount(library);
    ZVAbstractAccount* top = largest->parentGroup();
    ZVAbstractTransactionSplit* edited = (*largest->rawTransactions().begin())->splits().first();
    int round = 0;
    qint64 recomputed = 0;
    for (auto _ : state) {
        // The amounts run -1, -2, -3 and so on, so two successive rounds never set the same value
        // and each call is a real change.
        edited->setAmount(QBDecimal(-(++round % 100)));
        state.PauseTiming();
        // Counted between the edit and the read, with the clock stopped: the read of the top group
        // may fill caches again and hide what the edit dropped.
        for (const ZVAbstractAccount* node : nodes)
            recomputed += node->hasCachedBalances() ? 0 : 1;
        state.ResumeTiming();
        benchmark::DoNotOptimize(top->balance());
    }
    // The average per edit: 40 nodes found without a cache over 20 iterations are reported as 2.
    state.counters["nodesRecomputed"] = double(recomputed) / double(state.iterations());
    state.counters["transactionsInEditedAccount"] = double(largest->rawTransactions().size());
    readAll(nodes);
}

void AddTenThousandTransactions(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    ZVDatabaseManager* manager = document.manager.get();
    ZVLibrary* library = manager->library();
    const QList<ZVAbstractAccount*> nodes = allNodes(library);
    ZVAccount* largest = largestAccount(library);
    qint64 notices = 0;
    // The callbacks hold a reference to notices. The vector is declared after it and so is
    // destroyed before it.
    std::vector<QBObservation> tokens;
    for (ZVAbstractAccount* node : nodes)
        tokens.push_back(node->observe(QStringLiteral("balance"),
                                       [&notices](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++notices; }));
    for (auto _ : state) {
        state.PauseTiming();
        readAll(nodes);
        // Reset in each iteration, so the counter reports the last one alone and not a sum.
        notices = 0;
        QSet<ZVTransaction*> added;
        // The transactions are complete, with one split each of 0 down to -9999, before the clock
        // starts. Only attaching them and the read that follows are timed.
        for (int i = 0; i < 10000; ++i) {
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager);
            transaction->addSplit()->setRawAmount(QBDecimal(-i));
            added.insert(transaction);
        }
        state.ResumeTiming();
        // The additions stay in the document, so each iteration starts with 10,000 more: in the
        // smallest document the account grows from 1,000 to 11,000 and then to 21,000.
        largest->addTransactions(added);
        benchmark::DoNotOptimize(largest->parentGroup()->balance());
    }
    // The account and its group, once each.
    state.counters["balanceNotices"] = double(notices);
    tokens.clear();
}

void ReadEverySplitOfOneTransaction(benchmark::State& state, bool summedMode)
{
    // Static because each call hands its address to a new manager, which it has to outlive.
    static BenchDocument document;
    const QString path = QDir::temp().filePath(QStringLiteral("AccountBalancesBench-splits.zdb"));
    QFile::remove(path);
    QBError error;
    auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), &document, false, false, &error);
    auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
    manager->library()->addCurrencies({currency});
    auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
    manager->library()->addAccounts({account});
    auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
    account->addTransactions({transaction});
    transaction->setUseSumOfSplits(summedMode);
    if (!summedMode)
        transaction->setAmount(QBDecimal(-1000));
    const qint64 count = state.range(0);
    QList<ZVAbstractTransactionSplit*> splits;
    // Summed splits carry the amounts -1, -2 and so on. Proportional ones each carry the ratio 1 /
    // count of a total of -1000: with 500 splits that is 0.002, or -2 each, and with 2000 it is
    // 0.0005, or -0.5.
    for (qint64 i = 0; i < count; ++i) {
        auto* split = QBDatabaseObject::create<ZVTransactionSplit>(manager.get());
        if (summedMode)
            split->setRawAmount(QBDecimal(-(i + 1)));
        else
            split->setRawRatio(QBDecimal::one() / QBDecimal(count));
        splits.append(split);
    }
    transaction->setSplits(splits);
    for (auto _ : state) {
        for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
            benchmark::DoNotOptimize(split->amount());
            benchmark::DoNotOptimize(split->ratio());
        }
    }
    // Items are splits, so a linear read keeps about the same rate at 500, 1000 and 2000, while a
    // quadratic one would halve it at each doubling.
    state.SetItemsProcessed(state.iterations() * count);
}

void ReadSummedSplits(benchmark::State& state)
{
    ReadEverySplitOfOneTransaction(state, true);
}

void ReadProportionalSplits(benchmark::State& state)
{
    ReadEverySplitOfOneTransaction(state, false);
}

} // namespace

BENCHMARK(ReadSummedSplits)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ReadProportionalSplits)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
// Benchmarks run in the order they are registered. At each size the first read comes before those
// that fill caches, and the additions come last because they enlarge the account.
BENCHMARK(FirstReadOfEveryBalance)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FloorPlainDecimalSum)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EditThenReadTopGroup)->Arg(10000)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(AddTenThousandTransactions)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(FirstReadOfEveryBalance)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FloorPlainDecimalSum)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EditThenReadTopGroup)->Arg(100000)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(AddTenThousandTransactions)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(FirstReadOfEveryBalance)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FloorPlainDecimalSum)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EditThenReadTopGroup)->Arg(1000000)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(AddTenThousandTransactions)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
