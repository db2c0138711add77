#pragma once

#include "accounts/ZVOwner.h"

// A share in a bank account (and a person's own owner). Same table and
// columns as ZVOwner.
class ZVAccountOwner : public ZVOwner {
    QB_RUNTIME_CLASS(ZVAccountOwner)
public:
    ZVAccountOwner();
    ~ZVAccountOwner() override;

    // Then the person's owned-accounts balance is dropped: it sums shares.
    void setRatio(const QBDecimal& ratio) override;
};
