#pragma once

#include "store/QBDatabaseObject.h"

class ZVAbstractTransactionSplit;

// The invoice a split pays, as the ledger sees it: the invoicing feature's
// invoice implements it. A split tells its invoice when it starts or stops
// paying it and when its figures change.
class ZVSplitInvoice : public QBDatabaseObject {
public:
    virtual void addSplit(ZVAbstractTransactionSplit* split) = 0;
    virtual void removeSplit(ZVAbstractTransactionSplit* split) = 0;
    // The split's amount or its transaction changed: paid amounts are computed anew.
    virtual void invalidateAmounts() = 0;
};
