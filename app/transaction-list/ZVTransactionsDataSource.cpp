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
    const auto found = balances_.constFind(transaction);
    if (found == balances_.cend())
        return std::nullopt;
    return *found;
}

void ZVTransactionsDataSource::computeRunningBalances()
{
    balances_.clear();
    if (!showsRunningBalance())
        return;
    // Summed from the oldest, whatever the direction of the list: one pass.
    const QList<QBRuntimeObject*> objects = observer()->objects();
    const bool ascending = observer()->sortDescriptors().first().ascending();
    balances_.reserve(objects.size());
    QBDecimal balance = QBDecimal::zero();
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const auto* transaction = static_cast<const ZVTransaction*>(objects.at(ascending ? i : objects.size() - 1 - i));
        if (transaction->status() != ZVTransactionStatus::canceledStatus()) {
            const QBDecimal amount = transaction->amount();
            if (!amount.isNaN())
                balance = balance + amount;
        }
        balances_.insert(transaction, balance);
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
