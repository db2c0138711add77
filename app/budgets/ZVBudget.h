#pragma once

#include <QList>
#include <QSet>

#include "budgets/ZVAbstractBudget.h"

class ZVAbstractAccount;
class ZVBudgetItem;

// A budget over a set of accounts, made of budget items. Declared with the
// operations the accounts and currencies call; its own table, fields and
// behaviour come with its subsystem.
class ZVBudget : public ZVAbstractBudget {
    QB_RUNTIME_CLASS(ZVBudget)
public:
    ZVBudget();
    ~ZVBudget() override;

    bool isLeaf() const override { return true; }
    const QSet<ZVAbstractAccount*>& accounts() const { return accounts_; }
    void removeAccounts(const QSet<ZVAbstractAccount*>& accounts);
    const QList<ZVBudgetItem*>& items() const { return items_; }
    // Every period of every item drops its balances.
    void invalidatePeriodsBalances();

protected:
    void currencyDidChange() override { invalidatePeriodsBalances(); }

private:
    QSet<ZVAbstractAccount*> accounts_;
    QList<ZVBudgetItem*> items_;
};
