#pragma once

#include "store/QBLibraryObject.h"

class ZVCurrency;

// A node of the budget tree (children "budgets", leaf "leaf").
// Declared with the operations the accounts and currencies call; its own
// table, fields and behaviour come with its subsystem.
class ZVAbstractBudget : public QBLibraryObject {
    QB_RUNTIME_CLASS(ZVAbstractBudget)
public:
    ZVAbstractBudget();
    ~ZVAbstractBudget() override;

    ZVCurrency* currency() const { return currency_; }
    // None means the library's first currency; with undo and a modification.
    void setCurrency(ZVCurrency* currency);
    // The children of a group; none for a budget.
    virtual QList<ZVAbstractBudget*> budgets() const { return {}; }
    // Drops the balances computed in the old currency.
    virtual void currencyDidChange() {}

private:
    ZVCurrency* currency_ = nullptr;
};
