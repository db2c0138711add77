#pragma once

#include <QList>
#include <QStringList>

#include "store/QBTreeParent.h"

class QBDatabaseObject;
class ZVAbstractBudget;

// What holds nodes of the budget tree: budget groups and the library (for the
// top level). Every member has the holder as parent and its position as
// index; each operation registers its inverse as undo, announces its change
// of "budgets" and drops the holder's balances. A node is never placed under
// itself or one of its descendants.
class ZVAbstractBudgetParent : public QBTreeParent<ZVAbstractBudget> {
public:
    // The holder as a stored object (the group or the library).
    virtual QBDatabaseObject* budgetParentObject() = 0;

    const QList<ZVAbstractBudget*>& budgetNodes() const { return treeChildren(); }
    // Nothing when the list is equal item by item; a list holding an ancestor is refused whole.
    void setBudgets(const QList<ZVAbstractBudget*>& budgets) { setTreeChildren(budgets); }
    // Indexes ascending, one per node: each lands at its index of the result.
    void insertBudgets(const QList<ZVAbstractBudget*>& budgets, const QList<qsizetype>& indexes)
    {
        insertTreeChildren(budgets, indexes);
    }
    void removeBudgetsAtIndexes(const QList<qsizetype>& indexes) { removeTreeChildrenAtIndexes(indexes); }
    void addBudgets(const QList<ZVAbstractBudget*>& budgets) { addTreeChildren(budgets); }
    // Those of the nodes that are members (by identity); nothing when none is.
    void removeBudgets(const QList<ZVAbstractBudget*>& budgets) { removeTreeChildren(budgets); }
    // Inserts the node where it keeps the order of the reference list of IDs.
    void insertBudgetKeepingOrder(ZVAbstractBudget* budget, const QStringList& referenceIDs)
    {
        insertTreeChildKeepingOrder(budget, referenceIDs);
    }

    // Reads the rows of "ZVBudget" whose "parent" is this holder, in stored
    // order, each with its subtree; a row of any class but a budget or a group
    // is skipped with its children.
    void loadBudgets();

protected:
    // The holder's cached balances, dropped after every change of the list.
    virtual void budgetsDidChange() {}
    // For loading and copying: the list without upkeep.
    QList<ZVAbstractBudget*>& storedBudgets() { return storedTreeChildren(); }

private:
    QBDatabaseObject* treeHolderObject() final { return budgetParentObject(); }
    const Upkeep& treeUpkeep() const final;
    void treeChildrenDidChange() final { budgetsDidChange(); }
};
