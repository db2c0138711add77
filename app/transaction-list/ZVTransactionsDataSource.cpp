#include "ZVTransactionsDataSource.h"

#include "accounts/ZVAbstractAccount.h"
#include "accounts/ZVAccount.h"
#include "platform/QBClass.h"
#include "platform/QBExpression.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVTransaction.h"
#include "transactions/ZVTransactionStatus.h"
#include "window/QBColumn.h"

QB_DEFINE_RUNTIME_CLASS(ZVTransactionsDataSource, ZVAbstractTransactionsDataSource,
                        [](QBClassBuilder<ZVTransactionsDataSource>&) {})

ZVTransactionsDataSource::ZVTransactionsDataSource(const QString& name) : ZVAbstractTransactionsDataSource(name)
{
    setObserver(std::make_unique<QBObserver>(QStringLiteral("transactions"), QString(), QString()));
    observer()->setUpdateKeyPaths({"date", "valueDate", "index", "name", "payee", "comment", "amount", "status",
                                   "type", "number", "category", "account"});
    observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("date")), QBSortDescriptor(QStringLiteral("index"))});
    updateGrouper();
}

ZVTransactionsDataSource::~ZVTransactionsDataSource() = default;

void ZVTransactionsDataSource::setAccounts(const QList<ZVAbstractAccount*>& accounts)
{
    QList<ZVAbstractAccount*> live;
    for (ZVAbstractAccount* account : accounts)
        if (account && !account->isDeleted() && !live.contains(account))
            live << account;
    accounts_ = live;
    updateFilterPredicate();
    observer()->setObservedObjects(QList<QBRuntimeObject*>(live.begin(), live.end()));
}

ZVAbstractAccount* ZVTransactionsDataSource::accountForNewTransaction() const
{
    return accounts_.size() == 1 ? dynamic_cast<ZVAccount*>(accounts_.first()) : nullptr;
}

bool ZVTransactionsDataSource::showsRunningBalance() const
{
    if (accounts_.size() != 1 || !dynamic_cast<ZVAccount*>(accounts_.first()))
        return false;
    const QList<QBSortDescriptor>& descriptors = observer()->sortDescriptors();
    return !descriptors.isEmpty() && descriptors.first().key() == u"date";
}

std::optional<QBDecimal> ZVTransactionsDataSource::runningBalance(const ZVTransaction* transaction) const
{
    const QBObserverObject* node =
        transaction ? observer()->objectsMap().objectForKey(const_cast<ZVTransaction*>(transaction)) : nullptr;
    const size_t count = balanceRows_.size();
    if (!node || node->isHidden() || node->parent() || size_t(node->index()) >= count)
        return std::nullopt;
    const size_t at = balancesAscending_ ? size_t(node->index()) : count - 1 - size_t(node->index());
    if (balanceRows_[at] != transaction)
        return std::nullopt;
    return balances_[at];
}

void ZVTransactionsDataSource::computeRunningBalances()
{
    if (!showsRunningBalance()) {
        balanceRows_.clear();
        balances_.clear();
        return;
    }
    // Summed from the oldest, whatever the direction of the list. The sums before the
    // first row that is new there, or changed since the last sum, stay as they are.
    const QList<QBRuntimeObject*> objects = observer()->objects();
    const bool ascending = observer()->sortDescriptors().first().ascending();
    const size_t count = size_t(objects.size());
    const auto rowAt = [&](size_t k) {
        return static_cast<const ZVTransaction*>(objects.at(qsizetype(ascending ? k : count - 1 - k)));
    };
    size_t first = 0;
    const quint64 pass = observer()->passCount();
    if (ascending == balancesAscending_ && (pass == balancesPass_ || pass == balancesPass_ + 1)) {
        const size_t common = std::min(count, balanceRows_.size());
        while (first < common && rowAt(first) == balanceRows_[first])
            ++first;
        for (QBRuntimeObject* changed : observer()->lastPassChangedObjects()) {
            const QBObserverObject* node = observer()->objectsMap().objectForKey(changed);
            if (node && !node->isHidden() && !node->parent() && size_t(node->index()) < count) {
                const size_t index = size_t(node->index());
                first = std::min(first, ascending ? index : count - 1 - index);
            }
        }
    }
    balancesPass_ = pass;
    balancesAscending_ = ascending;
    balanceRows_.resize(count);
    balances_.resize(count);
    QBDecimal balance = first > 0 ? balances_[first - 1] : QBDecimal::zero();
    for (size_t k = first; k < count; ++k) {
        const ZVTransaction* transaction = rowAt(k);
        if (transaction->status() != ZVTransactionStatus::canceledStatus()) {
            const QBDecimal amount = transaction->amount();
            if (!amount.isNaN())
                balance = balance + amount;
        }
        balanceRows_[k] = transaction;
        balances_[k] = balance;
    }
}

void ZVTransactionsDataSource::listDidUpdate()
{
    computeRunningBalances();
}

QString ZVTransactionsDataSource::keyPathForColumn(const QBColumn* column) const
{
    return ZVAbstractTransactionsDataSource::keyPathForColumn(column);
}

QString ZVTransactionsDataSource::textForValue(const QVariant& value, ZVTransaction* transaction,
                                               const QBColumn* column) const
{
    if (column->name() == u"Preview") {
        const std::optional<QBDecimal> balance = runningBalance(transaction);
        return balance ? ZVAbstractTransactionsDataSource::textForValue(QVariant::fromValue(*balance), transaction, column)
                       : QString();
    }
    return ZVAbstractTransactionsDataSource::textForValue(value, transaction, column);
}

std::optional<QBPredicate> ZVTransactionsDataSource::filterPredicate() const
{
    std::optional<QBPredicate> predicate = ZVAbstractTransactionsDataSource::filterPredicate();
    if (QBUserDefaults::standardUserDefaults()->boolForKey(ZVShowPlannedTransactions))
        return predicate;
    const QBPredicate notPlanned = QBPredicate::comparisonPredicate(
        QBExpression::expressionForKeyPath(QStringLiteral("status")),
        QBExpression::expressionForConstantValue(QVariant::fromValue<const QBConstant*>(ZVTransactionStatus::plannedStatus())),
        QBPredicate::DirectPredicateModifier, QBPredicate::NotEqualToPredicateOperatorType);
    return predicate ? QBPredicate::andPredicate({*predicate, notPlanned}) : notPlanned;
}
