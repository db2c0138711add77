#pragma once

#include "accounts/ZVAccountInfo.h"

class ZVScheduledTransaction;

// The savings details of a bank account: one row of table
// "ZVSavingsAccountInfo" ("account", "interest": the interest schedule it owns).
class ZVSavingsAccountInfo : public ZVAccountInfo {
    QB_RUNTIME_CLASS(ZVSavingsAccountInfo)
public:
    ZVSavingsAccountInfo();
    ~ZVSavingsAccountInfo() override;

    ZVScheduledTransaction* interest() const { return interest_; }
    void setInterest(ZVScheduledTransaction* schedule);

private:
    ZVScheduledTransaction* interest_ = nullptr;
};
