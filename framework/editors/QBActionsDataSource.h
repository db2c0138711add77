#pragma once

#include "window/QBTreeNodesDataSource.h"

#include <memory>

class QBActionsController;

// The flat list of one rule's actions, each row a template cell offering the
// controller's action templates. Removing deletes without asking; rows are
// reordered by dragging.
class QBActionsDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(QBActionsDataSource)
public:
    static inline const QString ActionViewIdentifier = QStringLiteral("QBAction");

    QBActionsDataSource();
    ~QBActionsDataSource() override;

    QBActionsController* actionsController() const { return actionsController_; }
    void setActionsController(QBActionsController* controller) { actionsController_ = controller; }

    std::unique_ptr<QBTreeNode> createNodeWithRepresentedObject(QBRuntimeObject* object) override;
    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    // An action of the first template; none without templates (adding then does nothing).
    QBRuntimeObject* newObject() override;

private:
    QBActionsController* actionsController_ = nullptr;
    std::unique_ptr<QWidget> cellsOwner_;
};
