// The sidebar's balance badges on generated account trees:
// - updateBadges over 500, 5,000 and 50,000 selected accounts with their groups
//   selected too (each account's groups looked up among the listed nodes), beside
//   the floor: a plain loop adding the same balances as QBDecimal;
// - recomputations per view while 10k transactions arrive in 100 passes of the
//   event loop (counter: recomputations per pass, one at most);
// - the tree's filter rebuilt per keystroke with 5,000 accounts.
#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "accounts/ZVAccount.h"
#include "accounts/ZVAccountsGroup.h"
#include "accounts/ZVCurrency.h"
#include "library/ZVDatabaseManager.h"
#include "library/ZVLibrary.h"
#include "platform/QBUndoManager.h"
#include "platform/QBUserDefaults.h"
#include "shell/ZVAccountsBalanceView.h"
#include "shell/ZVAccountsDataSource.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"

namespace {

// Measures the badge view and the account list's filter on trees held in a temporary folder. Each
// benchmark builds its own Tree, hands the manager to a view or data source, and times only what
// follows. Badges are updated by direct calls in one benchmark and through the event loop in
// another, where updateCount() tells how often the view recomputed. The filter is driven by
// makeUpdates() on the data source's observer. All views and data sources share the settings of
// benchDefaults().
class BenchDocument : public QBDatabaseManagerDocument {};

// Accounts in groups of 50, each with one cleared transaction.
struct Tree {
    // The first account always opens a group, so group is set before it is used. 500 accounts give
    // 10 groups and 510 nodes, 50,000 give 1,000 groups and 51,000 nodes.
    explicit Tree(int accounts)
    {
        QBError error;
        manager = QBDatabaseManager::open<ZVDatabaseManager>(QUrl::fromLocalFile(folder.filePath("bench.zdb")),
                                                             &document, false, false, &error);
        library = manager->library();
        // Keeps the thousands of set-up changes from being recorded for undo, which would cost
        // time and memory.
        manager->undoManager()->disableUndoRegistration();
        ZVAccountsGroup* group = nullptr;
        for (int i = 0; i < accounts; ++i) {
            if (i % 50 == 0) {
                group = QBDatabaseObject::create<ZVAccountsGroup>(manager.get());
                group->setName(QStringLiteral("Group %1").arg(i / 50));
                library->addAccounts({group});
                nodes.append(group);
            }
            auto* account = QBDatabaseObject::create<ZVAccount>(manager.get());
            account->setName(QStringLiteral("Account %1").arg(i));
            group->addAccounts({account});
            auto* transaction = QBDatabaseObject::create<ZVTransaction>(manager.get());
            transaction->setStatus(ZVTransactionStatus::clearedStatus());
            account->addTransactions({transaction});
            // Amounts run from 0.25 to 996.25 and start over at account 997.
            transaction->setAmount(QBDecimal::fromString(QStringLiteral("%1.25").arg(i % 997)));
            nodes.append(account);
            leaves.append(account);
        }
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // manager goes before the document it points to, and the folder with the file goes last. The
    // raw pointers in nodes and leaves are valid only as long as the manager.
    QTemporaryDir folder;
    BenchDocument document;
    std::unique_ptr<ZVDatabaseManager> manager;
    ZVLibrary* library = nullptr;
    QList<ZVAbstractAccount*> nodes;
    QList<ZVAccount*> leaves;
};

QBUserDefaults& benchDefaults()
{
    // Created on first use and kept until exit, the folder before the settings file inside it, so
    // the user's own settings are not touched.
    static QTemporaryDir folder;
    static QBUserDefaults defaults(folder.filePath("defaults.ini"));
    return defaults;
}

void UpdateBadges(benchmark::State& state)
{
    Tree tree(int(state.range(0)));
    ZVAccountsBalanceView view(&benchDefaults());
    view.setDatabaseManager(tree.manager.get());
    // Passes groups and accounts together, each group ahead of its 50 accounts, so the view meets
    // accounts whose group is selected as well.
    view.setAccounts(tree.nodes);
    for (auto _ : state) {
        view.updateBadges();
        benchmark::DoNotOptimize(view.balance());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void FloorPlainDecimalSum(benchmark::State& state)
{
    Tree tree(int(state.range(0)));
    QList<QBDecimal> balances;
    // Takes the accounts alone, one number each, and reads their balances before the clock starts.
    for (ZVAccount* account : tree.leaves)
        balances.append(account->balance());
    for (auto _ : state) {
        QBDecimal sum;
        for (const QBDecimal& balance : balances)
            sum = sum + balance;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void RecomputationsDuringAnImport(benchmark::State& state)
{
    Tree tree(50);
    ZVAccountsBalanceView view(&benchDefaults());
    view.setDatabaseManager(tree.manager.get());
    view.setAccounts(tree.nodes);
    // Delivers the updates still pending from the set-up, which would otherwise count towards the
    // first pass.
    QCoreApplication::processEvents();
    ZVAccount* target = tree.leaves.first();
    constexpr int passes = 100;
    double perPass = 0;
    for (auto _ : state) {
        const quint64 before = view.updateCount();
        for (int pass = 0; pass < passes; ++pass) {
            // Each transaction changes the account twice, once when added and once when its amount
            // is set, so a pass makes 200 changes before the event loop runs.
            for (int i = 0; i < 100; ++i) {
                auto* transaction = QBDatabaseObject::create<ZVTransaction>(tree.manager.get());
                target->addTransactions({transaction});
                transaction->setAmount(QBDecimal::fromString(QStringLiteral("-1.5")));
            }
            QCoreApplication::processEvents();
        }
        // 100 updates over the 100 passes give 1, while an update for each change would give 200.
        // The value is that of the last iteration.
        perPass = double(view.updateCount() - before) / passes;
    }
    state.counters["recomputations_per_pass"] = perPass;
}

void FilterPerKeystroke(benchmark::State& state)
{
    Tree tree(5000);
    ZVAccountsDataSource dataSource(&benchDefaults());
    dataSource.setDatabaseManager(tree.manager.get());
    // Builds the unfiltered tree first, to keep that work out of the first keystroke.
    dataSource.observer()->makeUpdates();
    const QString typed = QStringLiteral("Account 12");
    for (auto _ : state) {
        // Types the ten characters one by one. "Account " begins all 5,000 account names, "Account
        // 12" only 111 of them: 12, 120 to 129 and 1200 to 1299.
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            dataSource.setSearchString(typed.left(length));
            dataSource.observer()->makeUpdates();
        }
        dataSource.setSearchString(QString());
        dataSource.observer()->makeUpdates();
    }
    // Ten prefixes and the cleared search make eleven rebuilds per iteration.
    state.SetItemsProcessed(state.iterations() * (typed.size() + 1));
}

} // namespace

BENCHMARK(UpdateBadges)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorPlainDecimalSum)->Arg(500)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(RecomputationsDuringAnImport)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(FilterPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which picks the platform plugin, so that
    // the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
