#pragma once

#include "budgets/ZVAbstractBudget.h"
#include "budgets/ZVAbstractBudgetParent.h"

// An inner node of the budget tree: an ordered list of budgets and groups,
// owned. Its items are its children's, in child order.
class ZVBudgetsGroup : public ZVAbstractBudget, public ZVAbstractBudgetParent {
    QB_RUNTIME_CLASS(ZVBudgetsGroup)
public:
    ZVBudgetsGroup();
    ~ZVBudgetsGroup() override;

    QBDatabaseObject* budgetParentObject() override { return this; }
    bool isLeaf() const override { return false; }
    QList<ZVAbstractBudget*> budgets() const override { return budgetNodes(); }
    QList<ZVBudgetItem*> items() const override;

    QBSynchronizationChangeList compareWithObject(QBDatabaseObject* other) override;
    // Archive key "budgets": the children themselves; looping lists are cut.
    void encodeWithCoder(QBKeyedArchiver& coder) const override;
    void initWithCoder(QBKeyedUnarchiver& coder) override;

    QImage defaultIcon() const override;

protected:
    QString defaultName() const override;
    void budgetsDidChange() override { invalidateBalances(); }
    // The children's totals, converted into the group's currency.
    Balances computeBalances() const override;
    void readColumns(QBDatabaseResultSet& row) override;
    void takeValuesFrom(const QBDatabaseObject& source) override;
    void deleteOwnedObjects(bool recordTombstone) override;
};
