#pragma once

#include "accounts/ZVOwner.h"

class ZVAbstractTransactionSplit;

// A share in a transaction split: its parent is the split. Same table and
// columns as ZVOwner.
class ZVTransactionSplitOwner : public ZVOwner {
    QB_RUNTIME_CLASS(ZVTransactionSplitOwner)
public:
    ZVTransactionSplitOwner();
    ~ZVTransactionSplitOwner() override;

    ZVAbstractTransactionSplit* split() const;
    // The split's amount times the ratio, rounded in the currency of the
    // split's account.
    QBDecimal amount() const;
    // The ratio becomes amount / the split's amount, rounded in the same
    // currency (33.33 of 100.00 keeps 0.33); nothing when the split's amount
    // is zero.
    void setAmount(const QBDecimal& amount);
    void setRatio(const QBDecimal& ratio) override;
};
