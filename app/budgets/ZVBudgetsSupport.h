#pragma once

#include "platform/QBDecimal.h"
#include "store/QBDatabaseManager.h"

class ZVAbstractTransaction;
class ZVAbstractTransactionSplit;
class ZVCurrency;

// Pieces the budget classes share.
namespace ZVBudgetsSupport {


// A value of the source currency in the target one: unchanged for the same
// currency or a missing or zero rate on either side; otherwise
// times the unrounded quotient of the rates, rounded to the target.
QBDecimal converted(const QBDecimal& value, const ZVCurrency* source, const ZVCurrency* target);

// converted() into one target for many values: the quotient of the rates is
// worked out once per source currency (the last one met is kept), the
// result the same as converted()'s.
class Converter {
public:
    explicit Converter(const ZVCurrency* target)
        : target_(target)
    {
    }
    QBDecimal operator()(const QBDecimal& value, const ZVCurrency* source);

private:
    const ZVCurrency* target_;
    const ZVCurrency* source_ = nullptr;
    bool sourceKnown_ = false;
    // Not-a-number when values of the source stay unconverted.
    QBDecimal quotient_;
};

// Walks over many splits are bound by memory: splits and transactions lie
// all over the heap. Asking for the members the budget code reads a few
// steps before reading them lets the loads overlap. Hints only: nothing is
// read, and a null pointer is fine.
void prefetchTransaction(const ZVAbstractTransaction* transaction);
void prefetchSplit(const ZVAbstractTransactionSplit* split);

// Whether the carry-over default is on (absent means off).
bool propagatesBalances();

} // namespace ZVBudgetsSupport
