#pragma once

#include <QDateTime>

#include "store/QBDatabaseObject.h"

class ZVTransaction;
class ZVTransactionSplit;

// The budget period a split counts in, or that a remaining transaction stands
// for, as the ledger sees it: the budgets feature's period implements it.
class ZVSplitBudgetPeriod : public QBDatabaseObject {
public:
    // The first and the last day (the last day itself belongs to the period).
    virtual const QDateTime& startDate() const = 0;
    virtual const QDateTime& endDate() const = 0;

    // A split starts or stops counting in the period, or its figure changed.
    virtual void addSplit(ZVTransactionSplit* split) = 0;
    virtual void removeSplit(ZVTransactionSplit* split) = 0;
    virtual void splitDidChange(const ZVTransactionSplit* split) = 0;

    // A remaining transaction joins or leaves the period's set.
    virtual void addRemainingTransaction(ZVTransaction* transaction) = 0;
    virtual void removeRemainingTransaction(ZVTransaction* transaction) = 0;
};
