#pragma once

#include "window/QBTreeNodesDataSource.h"

#include <memory>

class QBCompoundCondition;
class QBConditionsController;

// The rows of one condition tree: the root compound first, its descendants
// below it, always expanded. Rows are template cells; new conditions, groups
// and pasted ones join the root. The pasteboard type depends on the offered
// templates, so conditions travel only between editors offering the same ones.
class QBConditionsDataSource : public QBTreeNodesDataSource {
    QB_RUNTIME_CLASS(QBConditionsDataSource)
public:
    QBConditionsDataSource();
    ~QBConditionsDataSource() override;

    QBConditionsController* conditionsController() const { return conditionsController_; }
    void setConditionsController(QBConditionsController* controller) { conditionsController_ = controller; }
    // The first top-level child of the observer, or none.
    QBCompoundCondition* rootCondition() const;
    void setRootCondition(QBCompoundCondition* root);

    QWidget* viewForItem(QBTreeNode* node, const QString& columnIdentifier) const override;
    bool shouldShowOutlineCellForItem(QBTreeNode* node) const override { Q_UNUSED(node); return false; }
    bool canAdd() const override;
    bool canRemove() const override;
    // The root stands in for the observed object the base asks for.
    bool canOrder() const override;
    QBRuntimeObject* newObject() override;
    QBRuntimeObject* newGroup() override;
    // With no parent the objects join the root.
    void insertObjects(const QList<QBRuntimeObject*>& objects, QBRuntimeObject* parent,
                       const std::optional<QList<qint64>>& indexes) override;
    QString objectsPasteboardType() const override;
    QList<const QBClass*> archivedClasses() const override;
    Qt::DropAction validateDrop(const QBDraggingInfo& info, QBTreeNode* node, qint64 index) const override;
    void observerDidEndUpdates(QBObserver* observer) override;

private:
    QBConditionsController* conditionsController_ = nullptr;
    // Owns the row cells made for nodes (the outline shows them in place).
    std::unique_ptr<QWidget> cellsOwner_;
};
