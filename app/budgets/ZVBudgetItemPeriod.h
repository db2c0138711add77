#pragma once

#include "store/QBDatabaseObject.h"

// One period of a budget item. Declared with the operations the accounts and
// currencies call; its own table, fields and balances come with its subsystem.
class ZVBudgetItemPeriod : public QBDatabaseObject {
    QB_RUNTIME_CLASS(ZVBudgetItemPeriod)
public:
    ZVBudgetItemPeriod();
    ~ZVBudgetItemPeriod() override;

    // Drops the cached balances (none are cached yet).
    void invalidateBalances() {}
};
