/*
 * Lists the transactions of the given schedules through one observer, sorted by date and then
 * index. The constructor sets up the observer, then its filter, and then listens for changes of
 * the horizon in the user defaults; each change builds the filter anew.
 */
#include "ZVPlannedTransactionsDataSource.h"

#include "platform/QBExpression.h"
#include "platform/QBPredicate.h"
#include "platform/QBUserDefaults.h"
#include "transactions/ZVTransaction.h"

QB_DEFINE_RUNTIME_CLASS(ZVPlannedTransactionsDataSource, QBStandardTreeNodesDataSource,
                        [](QBClassBuilder<ZVPlannedTransactionsDataSource>&) {})

ZVPlannedTransactionsDataSource::ZVPlannedTransactionsDataSource(QBUserDefaults* defaults)
    : QBStandardTreeNodesDataSource(QStringLiteral("PlannedTransactions"))
    , defaults_(defaults ? defaults : QBUserDefaults::standardUserDefaults())
{
    setObjectsClass(&ZVTransaction::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    auto observer = std::make_unique<QBObserver>(QStringLiteral("transactions"), QString(), QString());
    observer->setUpdateKeyPaths({QStringLiteral("date")});
    observer->setSortDescriptors({QBSortDescriptor(QStringLiteral("date")), QBSortDescriptor(QStringLiteral("index"))});
    setObserver(std::move(observer));
    // Needs the observer set just above. Called from the constructor, this virtual call runs this
    // class's version even when a subclass is being built.
    updateFilterPredicate();
    horizonToken_ = defaults_->addObserver(ZVPlannedTransactionsMaxDate, [this](const QVariant&) { updateFilterPredicate(); });
}

ZVPlannedTransactionsDataSource::~ZVPlannedTransactionsDataSource()
{
    // The listener captures this, and the defaults can outlive the data source, so it has to be
    // removed here.
    defaults_->removeObserver(horizonToken_);
}

void ZVPlannedTransactionsDataSource::setSchedules(const QList<QBRuntimeObject*>& schedules)
{
    observer()->setObservedObjects(schedules);
}

QDateTime ZVPlannedTransactionsDataSource::horizon() const
{
    return defaults_->dateForKey(ZVPlannedTransactionsMaxDate);
}

void ZVPlannedTransactionsDataSource::updateFilterPredicate()
{
    const QDateTime limit = horizon();
    if (!limit.isValid()) {
        observer()->setFilterPredicate(QBObserverFilter());
        return;
    }
    // The limit goes into the predicate as a constant, which is why a moved horizon needs a new
    // one. The comparison is strict: a transaction dated exactly at the horizon is left out, one a
    // second earlier is listed.
    observer()->setFilterPredicate(QBObserverFilter(QBPredicate::comparisonPredicate(
        QBExpression::expressionForKeyPath(QStringLiteral("date")), QBExpression::expressionForConstantValue(limit),
        QBPredicate::DirectPredicateModifier, QBPredicate::LessThanPredicateOperatorType)));
}
