/*
 * Gives a holder of budget nodes its list behaviour by instantiating the shared tree template, and
 * fills that list from stored rows.
 */
#include "budgets/ZVAbstractBudgetParent.h"

#include "budgets/ZVAbstractBudget.h"
#include "library/ZVModelSupport.h"
#include "store/QBStoredClass.h"
#include "store/QBTreeParentDefinitions.h"

template class QBTreeParent<ZVAbstractBudget>;

const ZVAbstractBudgetParent::Upkeep& ZVAbstractBudgetParent::treeUpkeep() const
{
    // One static value serves every holder, since nothing in it depends on the instance.
    static const Upkeep upkeep{QStringLiteral("budgets"), lcZVModel,
                               "Refusing to place a budget node under itself:", nullptr, CycleInList::RefuseList};
    return upkeep;
}

void ZVAbstractBudgetParent::loadBudgets()
{
    QBDatabaseObject* holder = budgetParentObject();
    const QBStoredClass* stored = QBStoredClass::of(ZVAbstractBudget::staticClass());
    if (!stored || stored->table().isEmpty())
        return;
    ZVModelSupport::loadChildren(holder, QStringLiteral("ZVBudget"), ZVAbstractBudget::staticClass(), true,
                                 [this, holder](QBDatabaseObject* object) {
                                     auto* node = dynamic_cast<ZVAbstractBudget*>(object);
                                     if (!node)
                                         return;
                                     // The parent is adopted as read and the node appended to the
                                     // bare list: the usual setters and list operations would
                                     // rename it, register undo and count modifications for a mere
                                     // load.
                                     node->adoptLoadedParent(holder);
                                     storedBudgets().append(node);
                                 });
}
