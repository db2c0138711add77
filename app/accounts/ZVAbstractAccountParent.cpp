/*
 * Names the account tree's list for the tree template and loads a holder's nodes from their table.
 * Loading nests: a group read as a child loads its own members, and only the outermost call opens
 * the batches and runs them.
 */
#include "accounts/ZVAbstractAccountParent.h"

#include <optional>

#include "accounts/ZVAbstractAccount.h"
#include "library/ZVModelSupport.h"
#include "store/QBTreeParentDefinitions.h"
#include "transactions/ZVAbstractTransaction.h"

template class QBTreeParent<ZVAbstractAccount>;

const ZVAbstractAccountParent::Upkeep& ZVAbstractAccountParent::treeUpkeep() const
{
    static const Upkeep upkeep{QStringLiteral("accounts"), lcZVModel,
                               "Refusing to place an account node under itself:", nullptr, CycleInList::RefuseList};
    return upkeep;
}

void ZVAbstractAccountParent::loadAccounts()
{
    QBDatabaseObject* holder = accountParentObject();
    // The top of the tree reads the transactions of every node below it, then
    // their splits, each table in one pass.
    std::optional<ZVAbstractTransaction::SplitsLoadingBatch> splits;
    std::optional<ZVAbstractAccount::TransactionsLoadingBatch> transactions;
    // An active batch belongs to a holder further up, which will read this subtree's transactions
    // too; opening a second one here would split the single pass.
    if (!ZVAbstractAccount::TransactionsLoadingBatch::isActive()) {
        splits.emplace();
        transactions.emplace();
    }
    ZVModelSupport::loadChildren(holder, QStringLiteral("ZVAccount"), ZVAbstractAccount::staticClass(), true,
                                 [this, holder](QBDatabaseObject* object) {
                                     auto* account = static_cast<ZVAbstractAccount*>(object);
                                     // Not setParent, which would rename duplicates and count a
                                     // modification.
                                     account->adoptLoadedParent(holder);
                                     storedAccounts().append(account);
                                 });
    if (transactions)
        transactions->loadAllTransactions(holder->databaseManager());
    if (splits)
        splits->loadAllSplits(holder->databaseManager());
}
