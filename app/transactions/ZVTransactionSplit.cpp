#include "transactions/ZVTransactionSplit.h"

#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVTransactionSplit, ZVAbstractTransactionSplit, [](QBStoredClassBuilder<ZVTransactionSplit>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.synchronizationPriority(3001);
    c.field({QStringLiteral("scheduledSplit"), QBColumnEncoding::String, QStringLiteral("scheduledSplitID")},
            &ZVTransactionSplit::scheduledSplitID, &ZVTransactionSplit::setScheduledSplitID);
    c.field({QStringLiteral("budgetItemPeriod"), QBColumnEncoding::String, QStringLiteral("budgetItemPeriodID")},
            &ZVTransactionSplit::budgetItemPeriodID, &ZVTransactionSplit::setBudgetItemPeriodID);
    c.creatable();
})

ZVTransactionSplit::ZVTransactionSplit() = default;
ZVTransactionSplit::~ZVTransactionSplit() = default;

void ZVTransactionSplit::setScheduledSplitID(const QString& ID)
{
    setStoredValue<&ZVTransactionSplit::setScheduledSplitID>(scheduledSplitID_, ID);
}

void ZVTransactionSplit::setBudgetItemPeriodID(const QString& ID)
{
    setStoredValue<&ZVTransactionSplit::setBudgetItemPeriodID>(budgetItemPeriodID_, ID);
}
