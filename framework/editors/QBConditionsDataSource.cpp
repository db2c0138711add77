/*
 * Supplies the rows of a condition tree and decides what may be added, removed, dropped and pasted
 * there. An observer holds the root compound as its top-level child, and adding, ordering and
 * parentless insertion depend on it. Templates come from the conditions controller: they fill the
 * pop-up of the comparison rows, make new conditions and shape the pasteboard type. Without a
 * controller or templates no new comparison is made.
 */
#include "editors/QBConditionsDataSource.h"

#include "editors/QBConditionsController.h"
#include "editors/QBTemplateCell.h"
#include "foundation/QBStringExtensions.h"
#include "rules/QBColorParameter.h"
#include "rules/QBComparisonCondition.h"
#include "rules/QBComparisonConditionTemplate.h"
#include "rules/QBCompoundCondition.h"
#include "rules/QBCompoundConditionTemplate.h"
#include "rules/QBConstantParameter.h"
#include "rules/QBDateParameter.h"
#include "rules/QBNumberParameter.h"
#include "rules/QBReferenceParameter.h"
#include "rules/QBStringParameter.h"
#include "store/QBDatabaseObject.h"
#include "window/QBOutlineView.h"
#include "window/QBPasteboardType.h"
#include "window/QBTreeNode.h"

QB_DEFINE_RUNTIME_CLASS(QBConditionsDataSource, QBTreeNodesDataSource,
                        [](QBClassBuilder<QBConditionsDataSource>&) {})

QBConditionsDataSource::QBConditionsDataSource()
    : QBTreeNodesDataSource(QStringLiteral("Conditions"))
    , cellsOwner_(std::make_unique<QWidget>())
{
    setObjectsClass(&QBComparisonCondition::staticClass());
    setGroupsClass(&QBCompoundCondition::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setShowsRemoveConfirmation(false);
    setCanBeOrdered(true);
    setObserver(std::make_unique<QBObserver>(QString(), QStringLiteral("conditions"), QStringLiteral("leaf")));
}

QBConditionsDataSource::~QBConditionsDataSource() = default;

QBCompoundCondition* QBConditionsDataSource::rootCondition() const
{
    // An empty list gives null here, and the cast does the same for a child that is no compound.
    return observer() ? dynamic_cast<QBCompoundCondition*>(observer()->children().value(0, nullptr)) : nullptr;
}

void QBConditionsDataSource::setRootCondition(QBCompoundCondition* root)
{
    observer()->setChildren(root ? QList<QBRuntimeObject*>{root} : QList<QBRuntimeObject*>());
    // canAdd() counts the observer's children, so its answer can change with the root.
    didChangeValueForKey(u"canAdd");
}

QWidget* QBConditionsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (!node || !(columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode"))
        return nullptr;
    // The cell is kept as the node's view, so a later call for the same node finds it again
    // instead of building another.
    auto* cell = qobject_cast<QBTemplateCell*>(node->view());
    if (!cell) {
        cell = new QBTemplateCell(cellsOwner_.get());
        node->setView(cell);
    }
    QBRuntimeObject* object = node->representedObject();
    // Templates go in before the object, because the cell picks its selected template by looking
    // up the record's template name among them.
    if (dynamic_cast<QBCompoundCondition*>(object))
        cell->setTemplates(QBTemplateCell::templateMap(QBCompoundConditionTemplate::compoundTemplates()));
    else if (conditionsController_)
        cell->setTemplates(QBTemplateCell::templateMap(conditionsController_->conditionTemplates()));
    // Setting the same object again would restart the cell's observations and select its template
    // afresh, so it is skipped.
    if (cell->objectValue() != object)
        cell->setObjectValue(object);
    return cell;
}

bool QBConditionsDataSource::canAdd() const
{
    return canEdit() && observer() && observer()->children().size() == 1;
}

bool QBConditionsDataSource::canRemove() const
{
    if (!QBTreeNodesDataSource::canRemove())
        return false;
    // A selection that includes the root is refused as a whole, even if the other rows in it could
    // go.
    for (const QBTreeNode* node : selectedNodes())
        if (!node->parentNode())
            return false; // the root row stays
    return true;
}

bool QBConditionsDataSource::canOrder() const
{
    return canBeOrdered() && rootCondition();
}

QBRuntimeObject* QBConditionsDataSource::newObject()
{
    // first() below needs a non-empty list, hence the count check.
    if (!conditionsController_ || !conditionsController_->conditionTemplates().count() || !databaseManager())
        return nullptr;
    return conditionsController_->conditionTemplates().objects().first()->createConditionInDatabaseManager(
        databaseManager());
}

QBRuntimeObject* QBConditionsDataSource::newGroup()
{
    if (!databaseManager())
        return nullptr;
    auto* group = static_cast<QBCompoundCondition*>(
        QBDatabaseObject::create(QBCompoundCondition::staticClass(), databaseManager()));
    if (group)
        group->setType(QBCompoundCondition::And);
    return group;
}

void QBConditionsDataSource::insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                                           const std::optional<QList<qint64>>& indexes)
{
    // Without a parent the conditions go to the root through addConditions, and the indexes are
    // not used.
    if (parent) {
        QBTreeNodesDataSource::insertObjects(objects, parent, indexes);
        return;
    }
    QBCompoundCondition* root = rootCondition();
    if (!root)
        return;
    QList<QBCondition*> conditions;
    // Objects that are not conditions are left out.
    for (QBRuntimeObject* object : objects)
        if (auto* condition = dynamic_cast<QBCondition*>(object))
            conditions << condition;
    root->addConditions(conditions);
}

QString QBConditionsDataSource::objectsPasteboardType() const
{
    if (!conditionsController_ || !conditionsController_->conditionTemplates().count())
        return QBTreeNodesDataSource::objectsPasteboardType();
    // The keys are joined in map order, so A, B gives A|B while B, A gives B|A: the same templates
    // in another order give another type.
    const QString names = conditionsController_->conditionTemplates().keys().join(u'|');
    return QBPasteboardType::mimeTypeForType(
        QStringLiteral("%1.Condition.%2").arg(QBPasteboardType::applicationIdentifier(), QB::MD5(names)));
}

QList<const QBClass*> QBConditionsDataSource::archivedClasses() const
{
    // The clipboard is outside input: only conditions and their parameters are decoded.
    return {&QBComparisonCondition::staticClass(), &QBCompoundCondition::staticClass(),
            &QBStringParameter::staticClass(),     &QBNumberParameter::staticClass(),
            &QBDateParameter::staticClass(),       &QBColorParameter::staticClass(),
            &QBConstantParameter::staticClass(),   &QBReferenceParameter::staticClass()};
}

Qt::DropAction QBConditionsDataSource::validateDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) const
{
    // No node means a drop at the top level, beside the root, where only the root belongs.
    if (!node)
        return Qt::IgnoreAction;
    // A row dropped into its own subtree would leave the tree.
    for (const QBTreeNode* dragged : draggedItems(info))
        for (const QBTreeNode* ancestor = node; ancestor; ancestor = ancestor->parentNode())
            if (ancestor == dragged)
                return Qt::IgnoreAction;
    return QBTreeNodesDataSource::validateDrop(info, node, index);
}

void QBConditionsDataSource::observerDidEndUpdates(QBObserver* observer)
{
    QBTreeNodesDataSource::observerDidEndUpdates(observer);
    // Expanding follows the base's handling of the update, so that new rows open too; a controller
    // without a tree view is passed over.
    if (conditionsController_ && conditionsController_->treeView())
        conditionsController_->treeView()->expandAll();
}
