#include "budgets/ZVAbstractBudgetParent.h"

#include "budgets/ZVAbstractBudget.h"
#include "foundation/QBArrayExtensions.h"
#include "library/ZVModelSupport.h"
#include "store/QBOrderedChildren.h"
#include "store/QBStoredClass.h"

namespace {

QBOrderedChildren<ZVAbstractBudget> childrenOf(QBDatabaseObject* holder, QList<ZVAbstractBudget*>& list)
{
    return QBOrderedChildren<ZVAbstractBudget>(holder, list, QStringLiteral("budgets"),
                                               [holder](ZVAbstractBudget* child, bool attached, qint64 index) {
                                                   child->setParent(attached ? holder : nullptr);
                                                   child->setIndex(index);
                                               });
}

bool mayHold(const ZVAbstractBudget* node, const QBDatabaseObject* holder)
{
    const bool cycle = ZVModelSupport::isSelfOrAncestor<ZVAbstractBudget>(
        node, holder, [](const ZVAbstractBudget* at) -> const QBDatabaseObject* { return at->parent(); });
    if (cycle)
        qCWarning(lcZVModel) << "Refusing to place a budget node under itself:" << node->ID();
    return !cycle;
}

} // namespace

ZVAbstractBudgetParent::~ZVAbstractBudgetParent() = default;

void ZVAbstractBudgetParent::setBudgets(const QList<ZVAbstractBudget*>& budgets)
{
    QBDatabaseObject* holder = budgetParentObject();
    QList<ZVAbstractBudget*> kept;
    for (ZVAbstractBudget* node : budgets) {
        if (!node || kept.contains(node))
            continue;
        if (!mayHold(node, holder))
            return;
        kept.append(node);
    }
    if (childrenOf(holder, budgets_).set(kept, [this](const QList<ZVAbstractBudget*>& old) { setBudgets(old); }))
        budgetsDidChange();
}

void ZVAbstractBudgetParent::insertBudgets(const QList<ZVAbstractBudget*>& budgets, const QList<qsizetype>& indexes)
{
    if (budgets.size() != indexes.size())
        return;
    QBDatabaseObject* holder = budgetParentObject();
    QList<ZVAbstractBudget*> kept;
    QList<qsizetype> keptIndexes;
    for (qsizetype i = 0; i < budgets.size(); ++i) {
        ZVAbstractBudget* node = budgets[i];
        if (node && !budgets_.contains(node) && !kept.contains(node) && mayHold(node, holder)) {
            kept.append(node);
            keptIndexes.append(indexes[i]);
        }
    }
    if (kept.isEmpty())
        return;
    childrenOf(holder, budgets_)
        .insert(kept, keptIndexes, [this](const QList<qsizetype>& placed) { removeBudgetsAtIndexes(placed); });
    budgetsDidChange();
}

void ZVAbstractBudgetParent::removeBudgetsAtIndexes(const QList<qsizetype>& indexes)
{
    if (QBOrderedChildren<ZVAbstractBudget>::normalized(indexes, budgets_.size()).isEmpty())
        return;
    childrenOf(budgetParentObject(), budgets_)
        .removeAt(indexes, [this](const QList<ZVAbstractBudget*>& removed, const QList<qsizetype>& at) {
            insertBudgets(removed, at);
        });
    budgetsDidChange();
}

void ZVAbstractBudgetParent::addBudgets(const QList<ZVAbstractBudget*>& budgets)
{
    insertBudgets(budgets, childrenOf(budgetParentObject(), budgets_).appendIndexes(budgets.size()));
}

void ZVAbstractBudgetParent::removeBudgets(const QList<ZVAbstractBudget*>& budgets)
{
    const QList<qsizetype> indexes = childrenOf(budgetParentObject(), budgets_).indexesOf(budgets);
    if (!indexes.isEmpty())
        removeBudgetsAtIndexes(indexes);
}

void ZVAbstractBudgetParent::insertBudgetKeepingOrder(ZVAbstractBudget* budget, const QStringList& referenceIDs)
{
    if (!budget)
        return;
    const qsizetype at = QB::indexToInsertObject<ZVAbstractBudget*>(
        budgets_, budget, referenceIDs, [](ZVAbstractBudget* const& item) { return item->ID(); });
    insertBudgets({budget}, {at});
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
                                     node->adoptLoadedParent(holder);
                                     budgets_.append(node);
                                 });
}
