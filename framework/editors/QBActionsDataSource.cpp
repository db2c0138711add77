/*
 * Supplies the rows for a rule's actions by observing its "actions" key. A node gets its template
 * cell on first request and keeps it, and new actions are made from the controller's templates.
 */
#include "editors/QBActionsDataSource.h"

#include "editors/QBActionsController.h"
#include "editors/QBTemplateCell.h"
#include "rules/QBAction.h"
#include "rules/QBActionTemplate.h"
#include "window/QBTreeNode.h"

QB_DEFINE_RUNTIME_CLASS(QBActionsDataSource, QBTreeNodesDataSource, [](QBClassBuilder<QBActionsDataSource>&) {})

QBActionsDataSource::QBActionsDataSource()
    : QBTreeNodesDataSource(QStringLiteral("Actions"))
    , cellsOwner_(std::make_unique<QWidget>())
{
    setObjectsClass(&QBAction::staticClass());
    setCanSelectMultipleNodes(true);
    setCanEdit(true);
    setDeleteObjectsOnRemove(true);
    setShowsRemoveConfirmation(false);
    setCanBeOrdered(true);
    // Starts without an observed object; the controller sets the rule later.
    setObserver(std::make_unique<QBObserver>(QStringLiteral("actions"), QString(), QString()));
}

QBActionsDataSource::~QBActionsDataSource() = default;

std::unique_ptr<QBTreeNode> QBActionsDataSource::createNodeWithRepresentedObject(QBRuntimeObject* object)
{
    return createNodeWithViewIdentifier(object, ActionViewIdentifier);
}

QWidget* QBActionsDataSource::viewForItem(QBTreeNode* node, const QString& columnIdentifier) const
{
    if (!node || !(columnIdentifier.isEmpty() || columnIdentifier == u"QBTreeNode"))
        return nullptr;
    // The cast gives null both for a node without a view and for a view of another type, and
    // either leads to a new cell.
    auto* cell = qobject_cast<QBTemplateCell*>(node->view());
    if (!cell) {
        cell = new QBTemplateCell(cellsOwner_.get());
        node->setView(cell);
    }
    // Templates are refreshed on each request and before the object is set, so a reused cell
    // follows a changed template map.
    if (actionsController_)
        cell->setTemplates(QBTemplateCell::templateMap(actionsController_->actionTemplates()));
    if (cell->objectValue() != node->representedObject())
        cell->setObjectValue(node->representedObject());
    return cell;
}

QBRuntimeObject* QBActionsDataSource::newObject()
{
    // The count is checked first because first() below needs at least one template.
    if (!actionsController_ || !actionsController_->actionTemplates().count() || !databaseManager())
        return nullptr;
    return actionsController_->actionTemplates().objects().first()->createActionInDatabaseManager(databaseManager());
}
