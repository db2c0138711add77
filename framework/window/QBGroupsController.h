#pragma once

#include "window/QBMasterTreeNodesDataSource.h"
#include "window/QBSectionsController.h"

#include <memory>

// Shows a master data source's groups as sections, one after the other, and passes
// commands, selection, sorting and drops to the master. Collapsed groups are kept by
// title in the master and, under an autosave name, in the user defaults.
class QBGroupsController : public QBSectionsController {
    Q_OBJECT
public:
    static inline const QString CollapsedGroupsKeyFormat = QStringLiteral("QBGroupsControllerCollapsedGroups %1");

    explicit QBGroupsController(std::unique_ptr<QBMasterTreeNodesDataSource> master, QObject* parent = nullptr);
    ~QBGroupsController() override;

    QBMasterTreeNodesDataSource* masterDataSource() const { return master_.get(); }

    // Connects the master, restores its sort order and collapsed groups, then loads.
    void loadSections() override;
    // One section per group of the master, in order.
    void createSections() override;
    void setDatabaseManager(QBDatabaseManager* manager) override;
    // "<master name>.<ID>" finds the master's node; anything else the inherited way.
    QBTreeNode* nodeWithID(const QString& fullID) const override;
    void registerDraggedTypes() override;
    bool validateMenuItem(const QString& command) const override;
    void paste() override;
    QBTreeNodesDataSource* supplementalTargetForAction(const QString& command) const override;
    void expandAllGroups();
    void collapseAllGroups();
    void groupsDidChange(QBTreeNodesDataSource* master) override;
    bool insertGroup(QBTreeNodesDataSource* master, std::unique_ptr<QBSection>& group, QBSection* before) override;
    std::unique_ptr<QBSection> removeGroup(QBTreeNodesDataSource* master, QBSection* group) override;
    // The outline view's order goes to the master only.
    void outlineSortDescriptorsDidChange() override;
    // A group's title row spans the list, drawn so by the view (nothing is spanned per title).
    bool isFullWidthItem(const QBOutlineView* view, const QModelIndex& item) override;

    // Drops onto the whole view or into a group reach the master at its own indexes.
    Qt::DropAction validateDrop(const QBDraggingInfo& info, const void* item, qint64 childIndex) const override;
    bool acceptDrop(const QBDraggingInfo& info, const void* item, qint64 childIndex) override;
    // The master index of a drop at the child index of a group (-1 stays -1; after the
    // last row: the last master index plus one).
    static qint64 masterIndexForGroupIndex(const QList<quint64>& masterIndexes, qint64 childIndex);

protected:
    QBTreeNodesDataSource* shownDataSource(const QBTreeNode* topLevelNode) const override;
    qsizetype shownIndexOfTopLevelNode(const QBTreeNode* node) const override;
    bool isSectionExpandedAfterReload(const QBSection* section, bool wasExpanded) const override;

private:
    QString collapsedGroupsKey() const;
    void groupExpansionChanged(const QModelIndex& index, bool expanded);
    void connectExpansion();

    std::unique_ptr<QBMasterTreeNodesDataSource> master_;
    QPointer<QBOutlineView> connectedView_;
};
