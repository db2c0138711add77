// Persons' situations and owned-accounts balances on generated documents of
// 100k and 1M transactions in 500 accounts owned by 10 persons (each account
// half its first owner's, half the next person's), 20 % of the transactions
// being transfers between an account and a person's own account:
// - every person's situations and owned balance read after open;
// - the same after one owner-list change, which drops every node's situations
//   (counter: the persons that recompute, only those read again);
// - the floor: a plain loop over the same splits adding their amounts per
//   linked account.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountOwner.h"
#include "accounts/ZVCurrency.h"
#include "accounts/ZVPerson.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionSplit.h"
#include "support/BenchOpenedDocument.h"
#include "support/BenchRowWriter.h"
#include "support/BenchRows.h"

namespace {

constexpr int Persons = 10;
constexpr int Accounts = 500;

using BenchRows::newID;

// A transaction of one split in the account, dated and named as all the others.
bool addRow(BenchRowWriter& rows, const QByteArray& account, qint64 i, const QByteArray& splitID,
            const QByteArray& amount, const QByteArray& linkedSplit)
{
    const QByteArray ID = newID();
    return rows.add(BenchRowWriter::Transaction{.ID = ID,
                                                .account = account,
                                                .date = "2025-01-01",
                                                .index = 500000000 + i,
                                                .name = "Payment",
                                                .status = "ZVTransactionStatus.CreatedStatus"})
           && rows.add(BenchRowWriter::Split{.ID = splitID, .transaction = ID, .amount = amount, .linkedSplit = linkedSplit});
}

// The persons and accounts through the model, the rows straight with SQLite.
bool generate(const QString& path, qint64 transactions)
{
    QFile::remove(path);
    QList<QByteArray> accountIDs;
    QList<QByteArray> personIDs;
    {
        QBError error;
        auto manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(path), nullptr, false, false, &error);
        if (!manager)
            return false;
        ZVLibrary* library = manager->library();
        auto* currency = QBDatabaseObject::create<ZVCurrency>(manager.get());
        currency->setCode(QStringLiteral("EUR"));
        library->addCurrencies({currency});
        QList<ZVPerson*> persons;
        for (int p = 0; p < Persons; ++p) {
            auto* person = QBDatabaseObject::create<ZVPerson>(manager.get());
            library->addAccounts({person});
            person->setName(QStringLiteral("Person %1").arg(p));
            persons.append(person);
            personIDs.append(person->ID().toUtf8());
        }
        for (int a = 0; a < Accounts; ++a) {
            auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
            library->addAccounts({account});
            account->setName(QStringLiteral("Account %1").arg(a));
            QList<ZVOwner*> owners;
            for (int k = 0; k < 2; ++k) {
                auto* owner = QBDatabaseObject::create<ZVAccountOwner>(manager.get());
                owner->setPerson(persons[(a + k) % Persons]);
                owner->setRatio(QBDecimal::fromString(u"0.5"));
                owners.append(owner);
            }
            account->setOwners(owners);
            accountIDs.append(account->ID().toUtf8());
        }
        if (!manager->saveChanges(manager->computeChanges(), &error))
            return false;
    }
    BenchRowWriter rows(path);
    // One transfer is two transactions: one side in an account, one in a person's account.
    for (qint64 i = 0; i < transactions;) {
        const QByteArray account = accountIDs[int(i % Accounts)];
        const QByteArray amount = QByteArray::number(-(i % 10000)) + ".25";
        if (i % 10 < 8 || i + 1 >= transactions) {
            if (!addRow(rows, account, i, newID(), amount, {}))
                return false;
            ++i;
            continue;
        }
        const QByteArray first = newID();
        const QByteArray second = newID();
        if (!addRow(rows, account, i, first, amount, second)
            || !addRow(rows, personIDs[int((i / 10) % Persons)], i + 1, second, QByteArray::number(i % 10000) + ".25",
                      first))
            return false;
        i += 2;
    }
    return rows.commit();
}

using BenchOpenedDocument::Opened;

Opened& opened(qint64 transactions)
{
    return BenchOpenedDocument::opened(QStringLiteral("PersonsBench"), transactions, generate);
}

QList<ZVPerson*> personsOf(ZVLibrary* library)
{
    QList<ZVPerson*> persons;
    for (ZVAbstractAccount* node : library->accounts()) {
        if (auto* person = dynamic_cast<ZVPerson*>(node))
            persons.append(person);
    }
    return persons;
}

void readPersons(const QList<ZVPerson*>& persons)
{
    for (ZVPerson* person : persons) {
        benchmark::DoNotOptimize(person->situationsBalance());
        benchmark::DoNotOptimize(person->ownedAccountsBalance());
    }
}

void dropFigures(ZVLibrary* library)
{
    for (ZVAbstractAccount* node : library->flatAccounts(true)) {
        node->invalidateSituations();
        node->invalidateOwnedAccountsBalance();
    }
}

void EveryPersonAfterOpen(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    ZVLibrary* library = document.manager->library();
    const QList<ZVPerson*> persons = personsOf(library);
    // Balances are the accounts' own cache, computed once beforehand.
    for (ZVAbstractAccount* node : library->flatAccounts(false))
        benchmark::DoNotOptimize(node->balance());
    for (auto _ : state) {
        state.PauseTiming();
        dropFigures(library);
        state.ResumeTiming();
        readPersons(persons);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void EveryPersonAfterOneOwnerListChange(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    ZVLibrary* library = document.manager->library();
    const QList<ZVPerson*> persons = personsOf(library);
    readPersons(persons);
    ZVAccount* account = nullptr;
    for (ZVAbstractAccount* node : library->accounts()) {
        // One of the shared accounts (a new document also holds its own first account).
        if ((account = dynamic_cast<ZVAccount*>(node)) && account->owners().size() == 2)
            break;
        account = nullptr;
    }
    if (!account) {
        state.SkipWithError("no account");
        return;
    }
    // A person's situations notice means its cache was dropped: it recomputes on the next read.
    qint64 dropped = 0;
    std::vector<QBObservation> tokens;
    for (ZVPerson* person : persons)
        tokens.push_back(person->observe(QStringLiteral("situations"),
                                         [&dropped](QBRuntimeObject*, const QString&, const QBKeyValueChange&) { ++dropped; }));
    for (auto _ : state) {
        QList<ZVOwner*> owners = account->owners();
        std::reverse(owners.begin(), owners.end());
        account->setOwners(owners);
        readPersons(persons);
    }
    state.counters["personsRecomputed"] = double(dropped) / double(state.iterations());
    tokens.clear();
}

// A plain loop over the same splits: per account, the amounts of its transfers.
void FloorPlainLoopOverSplits(benchmark::State& state)
{
    Opened& document = opened(state.range(0));
    const QList<ZVAbstractAccount*> leaves = document.manager->library()->flatAccounts(false);
    for (auto _ : state) {
        QHash<const ZVAbstractAccount*, QBDecimal> sums;
        for (const ZVAbstractAccount* node : leaves) {
            for (const ZVTransaction* transaction : node->rawTransactions()) {
                for (const ZVAbstractTransactionSplit* split : transaction->splits()) {
                    if (split->linkedSplit())
                        sums[node] = sums.value(node) + split->rawAmount();
                }
            }
        }
        benchmark::DoNotOptimize(sums);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(EveryPersonAfterOpen)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EveryPersonAfterOneOwnerListChange)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FloorPlainLoopOverSplits)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EveryPersonAfterOpen)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EveryPersonAfterOneOwnerListChange)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(FloorPlainLoopOverSplits)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
