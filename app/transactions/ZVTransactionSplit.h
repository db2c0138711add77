#pragma once

#include "transactions/ZVAbstractTransactionSplit.h"

// The split of a real transaction (ZVTransaction), in table
// "ZVTransactionSplit". Its two own columns, "scheduledSplit" (the schedule's
// split template that generated it) and "budgetItemPeriod" (the budget period
// its amount counts in), are kept as the IDs read until schedules and budget
// periods are stored; neither is archived.
class ZVTransactionSplit : public ZVAbstractTransactionSplit {
    QB_RUNTIME_CLASS(ZVTransactionSplit)
public:
    ZVTransactionSplit();
    ~ZVTransactionSplit() override;

    const QString& scheduledSplitID() const { return scheduledSplitID_; }
    void setScheduledSplitID(const QString& ID);
    const QString& budgetItemPeriodID() const { return budgetItemPeriodID_; }
    void setBudgetItemPeriodID(const QString& ID);

private:
    QString scheduledSplitID_;
    QString budgetItemPeriodID_;
};
