#include "accounts/ZVAbstractAccountParent.h"

#include <optional>

#include "accounts/ZVAbstractAccount.h"
#include "foundation/QBArrayExtensions.h"
#include "library/ZVModelSupport.h"
#include "store/QBOrderedChildren.h"
#include "transactions/ZVAbstractTransaction.h"

namespace {

QBOrderedChildren<ZVAbstractAccount> childrenOf(QBDatabaseObject* holder, QList<ZVAbstractAccount*>& list)
{
    return QBOrderedChildren<ZVAbstractAccount>(holder, list, QStringLiteral("accounts"),
                                                [holder](ZVAbstractAccount* child, bool attached, qint64 index) {
                                                    child->setParent(attached ? holder : nullptr);
                                                    child->setIndex(index);
                                                });
}

bool mayHold(const ZVAbstractAccount* account, const QBDatabaseObject* holder)
{
    const bool cycle = ZVModelSupport::isSelfOrAncestor<ZVAbstractAccount>(
        account, holder, [](const ZVAbstractAccount* node) -> const QBDatabaseObject* { return node->parent(); });
    if (cycle)
        qCWarning(lcZVModel) << "Refusing to place an account node under itself:" << account->ID();
    return !cycle;
}

} // namespace

ZVAbstractAccountParent::~ZVAbstractAccountParent() = default;

void ZVAbstractAccountParent::setAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    QBDatabaseObject* holder = accountParentObject();
    QList<ZVAbstractAccount*> kept;
    for (ZVAbstractAccount* account : accounts) {
        if (!account || kept.contains(account))
            continue;
        // A list holding an ancestor is refused whole: a partial list would drop members.
        if (!mayHold(account, holder))
            return;
        kept.append(account);
    }
    childrenOf(holder, accounts_).set(kept, [this](const QList<ZVAbstractAccount*>& old) { setAccounts(old); });
}

bool ZVAbstractAccountParent::canHoldAccount(const ZVAbstractAccount* account)
{
    return account && mayHold(account, accountParentObject());
}

void ZVAbstractAccountParent::insertAccounts(const QList<ZVAbstractAccount*>& accounts,
                                             const QList<qsizetype>& indexes)
{
    if (accounts.size() != indexes.size())
        return;
    QBDatabaseObject* holder = accountParentObject();
    QList<ZVAbstractAccount*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        ZVAbstractAccount* account = accounts[i];
        if (account && !accounts_.contains(account) && !kept.contains(account) && mayHold(account, holder)) {
            kept.append(account);
            keptIndexes.append(indexes[i]);
        }
    }
    childrenOf(holder, accounts_).insert(kept, keptIndexes,
                                         [this](const QList<qsizetype>& placed) { removeAccountsAtIndexes(placed); });
}

void ZVAbstractAccountParent::removeAccountsAtIndexes(const QList<qsizetype>& indexes)
{
    childrenOf(accountParentObject(), accounts_)
        .removeAt(indexes, [this](const QList<ZVAbstractAccount*>& removed, const QList<qsizetype>& at) {
            insertAccounts(removed, at);
        });
}

void ZVAbstractAccountParent::addAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    insertAccounts(accounts, childrenOf(accountParentObject(), accounts_).appendIndexes(accounts.size()));
}

void ZVAbstractAccountParent::removeAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    const QList<qsizetype> indexes = childrenOf(accountParentObject(), accounts_).indexesOf(accounts);
    if (!indexes.isEmpty())
        removeAccountsAtIndexes(indexes);
}

void ZVAbstractAccountParent::insertAccountKeepingOrder(ZVAbstractAccount* account, const QStringList& referenceIDs)
{
    if (!account)
        return;
    const qsizetype at = QB::indexToInsertObject<ZVAbstractAccount*>(
        accounts_, account, referenceIDs, [](ZVAbstractAccount* const& item) { return item->ID(); });
    insertAccounts({account}, {at});
}

void ZVAbstractAccountParent::loadAccounts()
{
    QBDatabaseObject* holder = accountParentObject();
    // The top of the tree reads the transactions of every node below it, then
    // their splits, each table in one pass.
    std::optional<ZVAbstractTransaction::SplitsLoadingBatch> splits;
    std::optional<ZVAbstractAccount::TransactionsLoadingBatch> transactions;
    if (!ZVAbstractAccount::TransactionsLoadingBatch::isActive()) {
        splits.emplace();
        transactions.emplace();
    }
    ZVModelSupport::loadChildren(holder, QStringLiteral("ZVAccount"), ZVAbstractAccount::staticClass(), true,
                                 [this, holder](QBDatabaseObject* object) {
                                     auto* account = static_cast<ZVAbstractAccount*>(object);
                                     account->adoptLoadedParent(holder);
                                     accounts_.append(account);
                                 });
    if (transactions)
        transactions->loadAllTransactions(holder->databaseManager());
    if (splits)
        splits->loadAllSplits(holder->databaseManager());
}
