/*
 * Gives an inner node of the budget tree its totals, its items and its storage. Totals and items
 * are gathered from the children on request: sums are converted into this group's currency, while
 * items come from a walk down to the leaves. Children arrive from database rows, from another
 * group or from an archive, and in the last two cases each one adopts this group as its parent
 * before it joins the stored list. Loading, copying and archiving run the base class's step first,
 * whereas deletion removes the children first and leaves the base step for last.
 */
#include "budgets/ZVBudgetsGroup.h"

#include "accounts/ZVCurrency.h"
#include "budgets/ZVBudgetsSupport.h"
#include "foundation/QBArrayExtensions.h"
#include "transactions/ZVAmountArithmetic.h"
#include "library/ZVModelSupport.h"
#include "platform/QBKeyedArchiver.h"
#include "platform/QBKeyedUnarchiver.h"
#include "platform/QBLocalizedString.h"
#include "store/QBStoredClassBuilder.h"

QB_DEFINE_STORED_CLASS(ZVBudgetsGroup, ZVAbstractBudget, [](QBStoredClassBuilder<ZVBudgetsGroup>& c) {
    c.flags(QBStoredClassFlag::Stored | QBStoredClassFlag::Archivable | QBStoredClassFlag::Pasteable);
    c.list(QStringLiteral("budgets"), [](const ZVBudgetsGroup& group) { return group.budgetNodes(); });
    c.creatable();
})

using namespace ZVModelSupport;

ZVBudgetsGroup::ZVBudgetsGroup() = default;
ZVBudgetsGroup::~ZVBudgetsGroup() = default;

QString ZVBudgetsGroup::defaultName() const
{
    return QBFrameworkLocalizedString(QStringLiteral("NewGroup"));
}

QImage ZVBudgetsGroup::defaultIcon() const
{
    // Loaded on the first call only; the images returned later share the same pixel data.
    static const QImage group(QStringLiteral(":/framework/images/Group.png"));
    return group;
}

ZVAbstractBudget::Balances ZVBudgetsGroup::computeBalances() const
{
    const ZVCurrency* target = currency();
    Balances sums{QBDecimal::zero(), QBDecimal::zero(), QBDecimal::zero(), QBDecimal::zero()};
    // Source and target can differ per child, so the conversion happens before each addition. With
    // a rate quotient of 0.5 a child's 80 adds 40; when either currency or its rate is missing,
    // the 80 is added as it stands.
    const auto add = [target](QBDecimal& sum, const QBDecimal& value, const ZVCurrency* source) {
        sum = ZVAmountArithmetic::add(sum, ZVBudgetsSupport::converted(value, source, target), target);
    };
    for (const ZVAbstractBudget* child : budgetNodes()) {
        // A group listed in itself would otherwise add its own totals to themselves.
        if (child == this)
            continue;
        add(sums.budgetedExpense, child->budgetedExpense(), child->currency());
        add(sums.expense, child->expense(), child->currency());
        add(sums.budgetedIncome, child->budgetedIncome(), child->currency());
        add(sums.income, child->income(), child->currency());
    }
    return sums;
}

QList<ZVBudgetItem*> ZVBudgetsGroup::items() const
{
    QList<ZVBudgetItem*> all;
    // One list serves the whole walk and starts with this group, so a node reached twice, or a
    // loop leading back here, contributes its items once. The size limit also ends the walk in a
    // very large tree.
    QList<const ZVAbstractBudget*> seen{this};
    std::function<void(const ZVAbstractBudget*)> collect = [&](const ZVAbstractBudget* node) {
        for (const ZVAbstractBudget* child : node->budgets()) {
            if (seen.contains(child) || seen.size() > MaxDepth * 1000)
                continue;
            seen.append(child);
            // Groups are walked here instead of being asked for items(), because that call would
            // start a new list of seen nodes and a loop would no longer be noticed. A leaf with
            // items a and b, then a group holding a leaf with c, gives a, b, c.
            if (child->isLeaf())
                all.append(child->items());
            else
                collect(child);
        }
    };
    collect(this);
    return all;
}

void ZVBudgetsGroup::readColumns(QBDatabaseResultSet& row)
{
    ZVAbstractBudget::readColumns(row);
    loadBudgets();
}

void ZVBudgetsGroup::takeValuesFrom(const QBDatabaseObject& source)
{
    ZVAbstractBudget::takeValuesFrom(source);
    const auto* group = dynamic_cast<const ZVBudgetsGroup*>(&source);
    if (!group || isBeingImported())
        return;
    QBDatabaseManager* manager = databaseManager();
    for (ZVAbstractBudget* child : group->budgetNodes()) {
        // A child already present in this database under the same ID is reused, and only a missing
        // one is copied. The check below keeps a child from being listed twice.
        auto* copy = manager->objectWithID<ZVAbstractBudget>(child->ID());
        if (!copy)
            copy = dynamic_cast<ZVAbstractBudget*>(child->copyInDatabaseManager(manager));
        if (!copy || storedBudgets().contains(copy))
            continue;
        // The parent is set before the child is listed, and the list is filled directly, as in
        // initWithCoder().
        copy->adoptLoadedParent(this);
        storedBudgets().append(copy);
    }
}

void ZVBudgetsGroup::deleteOwnedObjects(bool recordTombstone)
{
    // Walks a copy of the list, since deleting a child may change the list itself.
    for (ZVAbstractBudget* child : QList<ZVAbstractBudget*>(budgetNodes()))
        deleteChild(child, QStringLiteral("parent"));
    ZVAbstractBudget::deleteOwnedObjects(recordTombstone);
}

QBSynchronizationChangeList ZVBudgetsGroup::compareWithObject(QBDatabaseObject* other)
{
    QBSynchronizationChangeList changes = ZVAbstractBudget::compareWithObject(other);
    const auto* group = dynamic_cast<const ZVBudgetsGroup*>(other);
    if (!group)
        return changes;
    addChange(changes, QBSynchronizationChange::compareOrderBetweenArray(
                           storedObjects(budgetNodes()), this, storedObjects(group->budgetNodes()), other,
                           QStringLiteral("BudgetsGroup.budgets"), [](QBDatabaseObject* target, const QStringList& IDs) {
                               // The new order is applied to the object handed in, not to this
                               // group, so the same function serves either side of the comparison.
                               if (auto* item = dynamic_cast<ZVBudgetsGroup*>(target))
                                   item->setBudgets(QB::reorderedArrayWithIDs<ZVAbstractBudget*>(
                                       item->budgetNodes(), IDs, [](ZVAbstractBudget* const& child) { return child->ID(); }));
                           }));
    return changes;
}

void ZVBudgetsGroup::encodeWithCoder(QBKeyedArchiver& coder) const
{
    ZVAbstractBudget::encodeWithCoder(coder);
    QVariantList children;
    for (const ZVAbstractBudget* child : budgetNodes())
        children.append(qbWrap(child));
    coder.encodeObject(QVariant(children), QStringLiteral("budgets"));
}

void ZVBudgetsGroup::initWithCoder(QBKeyedUnarchiver& coder)
{
    ZVAbstractBudget::initWithCoder(coder);
    LoadingScope loading(this);
    // Empty entries and children already listed are dropped by the same test as loops, and the
    // rest keep their archived order. The ancestor test follows parent() upwards from this group,
    // so it relies on the parents adopted so far.
    for (ZVAbstractBudget* child : coder.decodeArrayOfObjects<ZVAbstractBudget>(QStringLiteral("budgets"))) {
        // A hostile archive can list a node among its own descendants.
        if (!child || storedBudgets().contains(child)
            || isSelfOrAncestor<ZVAbstractBudget>(
                child, this, [](const ZVAbstractBudget* node) -> const QBDatabaseObject* { return node->parent(); })) {
            qCWarning(lcZVModel) << "Dropping a decoded budget node that contains its own ancestor";
            continue;
        }
        child->adoptLoadedParent(this);
        storedBudgets().append(child);
    }
}
