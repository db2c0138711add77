#pragma once

#include "window/QBDraggingInfo.h"
#include "window/QBOutlineView.h"
#include "window/QBOutlineViewDelegate.h"
#include "window/QBSection.h"
#include "window/QBSectionsControllerProtocol.h"
#include "window/QBTableCellView.h"
#include "window/QBTableColumn.h"
#include "window/QBViewController.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QAction;
class QBActivityQueue;
class QMimeData;

// Drives one outline view that shows several lists: every visible section is
// a top-level row spanning the first column, always expandable, and under it
// come the top-level nodes of its visible data sources, one data source
// after the other. It is the data sources' controller and the view's
// delegate: it answers the structure from the sections, routes selection
// (one data source at a time), editing commands, drops and double clicks to
// the data source that owns the rows, and keeps expansion and selection.
//
// Subclasses build their sections in createSections(). Main thread only.
class QBSectionsController : public QBViewController,
                             public QBSectionsControllerProtocol,
                             public QBOutlineViewDelegate {
    Q_OBJECT
public:
    class Model;

    explicit QBSectionsController(QObject* parent = nullptr);
    ~QBSectionsController() override;

    // Sections ------------------------------------------------------------------
    QList<QBSection*> sections() const;
    // None without sections; asked per row by the model, so it copies nothing.
    QBSection* firstSection() const { return sections_.empty() ? nullptr : sections_.front().get(); }
    // Replaces the sections by none; subclasses call it first, then add theirs.
    virtual void createSections();
    // Builds the sections and shows them (reload, expansion, double click).
    virtual void loadSections();
    QBSection* sectionNamed(const QString& name) const;
    QBSection* insertSection(std::unique_ptr<QBSection> section, qsizetype index);
    // Titled by the string table's entry for the name (the name itself without one).
    QBSection* insertSectionNamed(const QString& name, qsizetype index);
    QBSection* addSection(std::unique_ptr<QBSection> section);
    QBSection* addSectionNamed(const QString& name);
    std::unique_ptr<QBSection> removeSectionNamed(const QString& name);
    // The same, told to the view as one inserted or removed row: a shown section goes
    // before `before` (last without one); false or none when the view cannot hear it
    // (during a reload, or `before` is not a shown section).
    bool insertSectionAnnounced(std::unique_ptr<QBSection>& section, QBSection* before);
    std::unique_ptr<QBSection> removeSectionAnnounced(QBSection* section);
    const QList<QBSection*>& visibleSections() const;
    void invalidateVisibleSections()
    {
        visibleSections_.reset();
        visibleSectionRows_.reset();
    }
    // The section's row among the visible ones, -1 when hidden or unknown.
    qsizetype visibleRowOfSection(const QBSection* section) const;
    QBTreeNodesDataSource* dataSourceNamed(const QString& name) const;
    // "<data source>.<node ID>", split at the first full stop.
    virtual QBTreeNode* nodeWithID(const QString& fullID) const;
    QList<QBTreeNodesDataSource*> allDataSources() const;

    // The view ------------------------------------------------------------------
    QBOutlineView* treeView() const { return treeView_; }
    // Uses the view (its model becomes this controller's) and makes it the controller's view.
    void setTreeView(QBOutlineView* view);
    Model* model() const { return model_.get(); }
    const QBTableColumnList& tableColumns() const { return tableColumns_; }
    void setTableColumns(const QBTableColumnList& columns);
    void setRowHeight(double height) override { rowHeight_ = height; }
    QModelIndex indexForItem(const void* item, int column = 0) const;
    // A QBSection* or a QBTreeNode*; nullptr for the root. Asked several times for every
    // row Qt lays out: a section's index says so in the lowest bit of its pointer (sections
    // and nodes are aligned to 8), so telling one from a node needs no look-up among
    // thousands of sections.
    void* itemForIndex(const QModelIndex& index) const;
    QBSection* sectionForIndex(const QModelIndex& index) const;
    QBTreeNode* nodeForIndex(const QModelIndex& index) const;
    bool isSection(const void* item) const;

    void setDatabaseManager(QBDatabaseManager* manager) override;

    // Cells: one per view identifier, made by the outline view on first use
    // (none for an identifier without a registered cell).
    QBTableCellView* cellForComputingRowHeightWithIdentifier(const QString& identifier);
    double heightOfSectionRow(const QBSection* section);

    // Selection -------------------------------------------------------------------
    QBTreeNodesDataSource* selectedDataSource() const { return selectedDataSource_; }
    // The previous data source gets an empty selection first.
    virtual void setSelectedDataSource(QBTreeNodesDataSource* dataSource);
    // The data source of a row, when it is a node row that can be selected; nullptr otherwise.
    using RowDataSource = std::function<QBTreeNodesDataSource*(qint64 row)>;
    // The rows of the proposal that stay: never two data sources; the owner
    // of the already selected rows (or of the end the user extended to) wins.
    static QList<qint64> selectionIndexesForProposedSelection(const QList<qint64>& proposed,
                                                              const QList<qint64>& selected,
                                                              const RowDataSource& dataSourceOfRow);

    // Commands ----------------------------------------------------------------------
    // "delete:", "copy:", "cut:", "paste:", "duplicate:", validated on menu
    // opening and on each selection change.
    QAction* action(const QString& command) const { return actions_.value(command); }
    virtual bool validateMenuItem(const QString& command) const;
    void delete_();
    virtual void copy();
    void cut();
    virtual void paste();
    void duplicate();
    void validateActions();
    // The data source of the last section whose first responding data source answers the command.
    virtual QBTreeNodesDataSource* supplementalTargetForAction(const QString& command) const;
    void handleDoubleClick(const QModelIndex& index);
    bool usesClassicDrag() const { return usesClassicDrag_; }
    QStringList registeredDraggedTypes() const { return draggedTypes_; }
    void registerDraggedTypes() override;
    // Drops at section rows go to the data source at that place: onto the
    // section (index -1) the first that takes it, at a boundary the earlier
    // data source first.
    bool routeDrop(const void* item, qint64 childIndex,
                   const std::function<bool(QBTreeNodesDataSource*, QBTreeNode*, qint64)>& ask) const;
    virtual Qt::DropAction validateDrop(const QBDraggingInfo& info, const void* item, qint64 childIndex) const;
    virtual bool acceptDrop(const QBDraggingInfo& info, const void* item, qint64 childIndex);
    // The drop as the data sources see it: the tree view's current drop, resolved
    // through the source view's controller when it is an outline view of this process.
    QBDraggingInfo draggingInfoForData(const QMimeData* data) const;
    // A drag of these rows: the contents written by their common data source.
    std::unique_ptr<QMimeData> mimeDataForItems(const QList<QBTreeNode*>& nodes) const;

    // Saved selection: "selectedNodes", the fullIDs of the selected rows.
    void encodeRestorableState(QVariantMap& state) const;
    void restoreState(const QVariantMap& state);

    // QBSectionsControllerProtocol -------------------------------------------------------
    void* parentForDataSource(QBTreeNodesDataSource* dataSource) override;
    QList<qint64> convertIndexes(const QList<qint64>& indexes, QBTreeNodesDataSource* dataSource) override;
    void beginUpdates() override {}
    void endUpdates() override;
    void willInsertItems(void* parent, qint64 first, qint64 last) override;
    void didInsertItems(void* parent, qint64 first, qint64 last) override;
    void willRemoveItems(void* parent, qint64 first, qint64 last) override;
    void didRemoveItems(void* parent, qint64 first, qint64 last) override;
    void willMoveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex) override;
    void didMoveItem(void*, qint64, void*, qint64) override {}
    void willReloadData() override;
    void didReloadData(bool keepVisibleRect) override;
    void reloadItem(QBTreeNode* node) override;
    bool moveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex,
                  const std::function<void()>& apply) override;
    // Only the rows the viewport shows hear it: the others are read when they are shown.
    void reloadItems(void* parent, qint64 first, qint64 last) override;
    void restoreExpandedItems() override;
    qint64 rowForItem(QBTreeNode* node) override;
    QList<qint64> selectedRows() override;
    bool selectNodes(const QList<QBTreeNode*>& nodes) override;
    void selectRows(const QList<qint64>& rows) override;
    void scrollRowToVisible(qint64 row) override;
    void expandItem(QBTreeNode* node) override;
    void expandDataSource(QBTreeNodesDataSource* dataSource) override;
    QString autosaveName() override;
    double rowHeight() override { return rowHeight_; }
    bool hasColumnWithIdentifier(const QString& identifier) override;
    QBTableColumnList visibleTableColumns() override;
    QList<QBSortDescriptor> sortDescriptors() override;
    void setSortDescriptors(const QList<QBSortDescriptor>& descriptors) override;
    // The outline view's order changed: every data source takes it.
    virtual void outlineSortDescriptorsDidChange();
    // A header click on a column with a sort prototype: its key first, flipped when it
    // already was the primary key; the other keys keep their order.
    static QList<QBSortDescriptor> sortDescriptorsForClick(const QList<QBSortDescriptor>& current,
                                                           const QBSortDescriptor& prototype);
    double indentationPerLevel() override;
    // Where the sheets of a window queue (its document's activities); none: a
    // removal confirmation shows at once. The document layer sets it.
    using ActivitiesResolver = std::function<QBActivityQueue*(QWidget* window)>;
    static void setActivitiesResolver(ActivitiesResolver resolver);
    // A QBAlert sheet ("QBRemoveConfirmation") with a suppression check box,
    // queued behind the window's activities.
    void confirmRemoval(const QString& message, const QString& cancelTitle, const QString& okTitle,
                        const QString& suppressionTitle,
                        std::function<void(bool confirmed, bool suppress)> completion) override;

    // QBOutlineViewDelegate ----------------------------------------------------------------
    bool deleteSelection() override;
    bool implementsPreview() const override { return true; }
    std::unique_ptr<QBViewController> previewViewControllerForItems(QBOutlineView* view,
                                                                    const QModelIndexList& items) override;
    std::optional<QList<qint64>> selectionIndexesForProposedSelection(QBOutlineView* view,
                                                                      const QList<qint64>& proposed) override;
    QVariant persistentObjectForItem(QBOutlineView* view, const QModelIndex& item) override;
    QModelIndex itemForPersistentObject(QBOutlineView* view, const QVariant& object) override;
    QBTableCellView* viewForItem(QBOutlineView* view, int column, const QModelIndex& item) override;
    double rowHeightForViewIdentifier(const QString& identifier) override;

    // Section rows: the section hiding itself.
    void sectionWillHide(QBSection* section);
    void sectionDidShow(QBSection* section);

protected:
    void loadView() override;
    // The data source whose top-level list shows the top-level node, and the node's
    // place in it: its own by default; a grouped list shows its master's nodes in groups.
    virtual QBTreeNodesDataSource* shownDataSource(const QBTreeNode* topLevelNode) const;
    virtual qsizetype shownIndexOfTopLevelNode(const QBTreeNode* node) const;
    // Whether a section row is expanded again after a reload.
    virtual bool isSectionExpandedAfterReload(const QBSection* section, bool wasExpanded) const
    {
        Q_UNUSED(section);
        return wasExpanded;
    }
    // The section shown at the root without a row of its own; none here.
    virtual QBSection* rootSection() const { return nullptr; }
    // The caller may change the list: the section lookup is rebuilt.
    std::vector<std::unique_ptr<QBSection>>& sectionList()
    {
        sectionSet_.reset();
        return sections_;
    }
    void setRegisteredDraggedTypes(const QStringList& types) { draggedTypes_ = types; }

private:
    // The rows under a parent (the top level: invalid) that the viewport shows, as a range;
    // none when it cannot tell.
    std::optional<std::pair<qint64, qint64>> shownChildRows(const QModelIndex& parent) const;
    friend class Model;
    static constexpr quintptr SectionTag = 1;
    static quintptr internalIDOfSection(const QBSection* section) { return reinterpret_cast<quintptr>(section) | SectionTag; }
    bool isOwnIndex(const QModelIndex& index) const;
    // indexForItem for an item known to be a section or a node.
    QModelIndex indexForSection(const QBSection* section, int column) const;
    QModelIndex indexForNode(const QBTreeNode* node, int column) const;
    bool isShown(const void* parent) const;
    bool isAttached(const QBTreeNode* node) const;
    void finishLayoutChange();
    void selectionDidChange();
    void itemExpansionChanged(const QModelIndex& index, bool expanded);
    void makeActions();
    QStringList pasteboardTypes() const;
    QBTreeNodesDataSource* pasteTarget(const QBSection* section, const QStringList& types) const;
    QList<QBTreeNode*> selectedItems() const;

    std::vector<std::unique_ptr<QBSection>> sections_;
    mutable std::optional<QList<QBSection*>> visibleSections_;
    // Every section, for telling section items from nodes.
    mutable std::optional<QSet<const void*>> sectionSet_;
    // Row of each visible section: grouped lists have thousands of sections.
    mutable std::optional<QHash<const QBSection*, qsizetype>> visibleSectionRows_;
    // After a reload that keeps the visible rows: the row that was at the top goes back there.
    void scrollToTopItem();

    std::unique_ptr<Model> model_;
    QPointer<QBOutlineView> treeView_;
    QBTableColumnList tableColumns_;
    double rowHeight_ = 17;
    QBTreeNodesDataSource* selectedDataSource_ = nullptr;
    bool usesClassicDrag_ = false;
    QStringList draggedTypes_;
    QHash<QString, QAction*> actions_;
    std::unordered_map<QString, std::unique_ptr<QBTableCellView>> cellsCache_;
    bool changePending_ = false;
    bool layoutChanging_ = false;
    bool resetting_ = false;
    QSet<QString> expandedBeforeReset_;
    int scrollY_ = 0;
    QVariant topItem_;
    QList<QMetaObject::Connection> viewConnections_;
};

// The Qt item model of a sections controller (an index's internal ID is a
// QBTreeNode*, or a QBSection* with its lowest bit set).
class QBSectionsController::Model final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit Model(QBSectionsController* controller);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // An edited row's text stored at its column's key path ("name" without
    // columns), one undo step named "Rename".
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;

private:
    friend class QBSectionsController;
    QBSectionsController* controller_;
};

inline bool QBSectionsController::isOwnIndex(const QModelIndex& index) const
{
    return index.isValid() && index.model() == model_.get();
}

inline void* QBSectionsController::itemForIndex(const QModelIndex& index) const
{
    return isOwnIndex(index) ? reinterpret_cast<void*>(index.internalId() & ~SectionTag) : nullptr;
}

inline QBSection* QBSectionsController::sectionForIndex(const QModelIndex& index) const
{
    return isOwnIndex(index) && (index.internalId() & SectionTag) != 0
        ? reinterpret_cast<QBSection*>(index.internalId() & ~SectionTag)
        : nullptr;
}

inline QBTreeNode* QBSectionsController::nodeForIndex(const QModelIndex& index) const
{
    return isOwnIndex(index) && (index.internalId() & SectionTag) == 0 ? static_cast<QBTreeNode*>(index.internalPointer())
                                                                       : nullptr;
}
