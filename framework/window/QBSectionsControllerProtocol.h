#pragma once

#include "platform/QBSortDescriptor.h"
#include "window/QBSection.h"
#include "window/QBTableColumn.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QBTreeNode;
class QBTreeNodesDataSource;

// What a tree-node data source asks of the controller of its outline view.
// The data source never calls the toolkit: every change of the rows goes
// through this interface, which a Qt item model (QBOutlineModel) or a
// sections controller implements.
//
// Items are opaque: a QBTreeNode*, or an item of the controller's own (a
// section row); nullptr is the outline's root. Changes come in will/did
// pairs around the change of the node lists, each for one contiguous run of
// child indexes: insertions in ascending order, removals in descending order,
// moves one item at a time.
class QBSectionsControllerProtocol {
public:
    virtual ~QBSectionsControllerProtocol() = default;

    // The item under which the data source's top-level nodes are shown.
    virtual void* parentForDataSource(QBTreeNodesDataSource* dataSource) = 0;
    // Top-level indexes of the data source as child indexes of that item.
    virtual QList<qint64> convertIndexes(const QList<qint64>& indexes, QBTreeNodesDataSource* dataSource) = 0;

    // One grouped update around an incremental burst.
    virtual void beginUpdates() = 0;
    virtual void endUpdates() = 0;
    virtual void willInsertItems(void* parent, qint64 first, qint64 last) = 0;
    virtual void didInsertItems(void* parent, qint64 first, qint64 last) = 0;
    virtual void willRemoveItems(void* parent, qint64 first, qint64 last) = 0;
    virtual void didRemoveItems(void* parent, qint64 first, qint64 last) = 0;
    virtual void willMoveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex) = 0;
    virtual void didMoveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex) = 0;
    // Around a change of the whole tree (a rebuild, or changes made while the
    // data source's updates were suspended). keepVisibleRect: scroll the
    // visible part back into place afterwards, so the list does not jump.
    virtual void willReloadData() = 0;
    virtual void didReloadData(bool keepVisibleRect) = 0;
    // The shown values of one row changed.
    virtual void reloadItem(QBTreeNode* node) = 0;
    // One item moves: announced around apply (which makes the change), answering
    // true; false when the controller cannot announce it (apply not called: the
    // caller makes the change and reloads).
    virtual bool moveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex,
                          const std::function<void()>& apply)
    {
        Q_UNUSED(oldParent);
        Q_UNUSED(oldIndex);
        Q_UNUSED(newParent);
        Q_UNUSED(newIndex);
        Q_UNUSED(apply);
        return false;
    }
    // The shown values of a run of the item's children changed.
    virtual void reloadItems(void* parent, qint64 first, qint64 last)
    {
        Q_UNUSED(parent);
        Q_UNUSED(first);
        Q_UNUSED(last);
    }
    virtual void restoreExpandedItems() {}

    // Rows: the flat position of an item among the shown rows, -1 when it has none.
    virtual qint64 rowForItem(QBTreeNode* node) = 0;
    virtual QList<qint64> selectedRows() = 0;
    // Selects exactly the shown rows of these nodes, found by their items rather than by
    // row numbers (finding a row's number may measure every row above it); false when the
    // controller cannot, and nothing changed.
    virtual bool selectNodes(const QList<QBTreeNode*>& nodes)
    {
        Q_UNUSED(nodes);
        return false;
    }
    // Selects exactly these rows.
    virtual void selectRows(const QList<qint64>& rows) = 0;
    virtual void scrollRowToVisible(qint64 row) = 0;
    virtual void expandItem(QBTreeNode* node) = 0;
    // Expands the item that holds the data source's top-level nodes.
    virtual void expandDataSource(QBTreeNodesDataSource* dataSource) = 0;

    // The outline view's configuration.
    virtual QString autosaveName() = 0;
    virtual double rowHeight() = 0;
    virtual void setRowHeight(double height) { Q_UNUSED(height); }
    virtual bool hasColumnWithIdentifier(const QString& identifier) = 0;
    // The row height of a cell made for measuring rows of that identifier.
    virtual double rowHeightForViewIdentifier(const QString& identifier) { Q_UNUSED(identifier); return rowHeight(); }

    // The shown columns in visual order (exported and printed) and the indentation of one level.
    virtual QBTableColumnList visibleTableColumns() { return {}; }
    virtual double indentationPerLevel() { return 16; }
    // The outline view's sort order (its column headers show the primary key).
    virtual QList<QBSortDescriptor> sortDescriptors() { return {}; }
    virtual void setSortDescriptors(const QList<QBSortDescriptor>& descriptors) { Q_UNUSED(descriptors); }
    // A master data source cut its rows into new groups (inside its reload).
    virtual void groupsDidChange(QBTreeNodesDataSource* master) { Q_UNUSED(master); }
    // One group of a master appears before the group `before` (after the last group
    // without one), announced as one inserted row: the controller takes it and answers
    // true; false (the group left to the caller) when it cannot announce it.
    virtual bool insertGroup(QBTreeNodesDataSource* master, std::unique_ptr<QBSection>& group, QBSection* before)
    {
        Q_UNUSED(master);
        Q_UNUSED(group);
        Q_UNUSED(before);
        return false;
    }
    // One group of a master leaves, announced as one removed row: the controller hands
    // it back; none when it cannot.
    virtual std::unique_ptr<QBSection> removeGroup(QBTreeNodesDataSource* master, QBSection* group)
    {
        Q_UNUSED(master);
        Q_UNUSED(group);
        return nullptr;
    }
    // The drag types of the data sources changed.
    virtual void registerDraggedTypes() {}

    // Asks the user to confirm a removal (a window-modal alert without title,
    // with a suppression check box); the answer arrives later: confirmed, and
    // whether the box was on.
    virtual void confirmRemoval(const QString& message, const QString& cancelTitle, const QString& okTitle,
                                const QString& suppressionTitle,
                                std::function<void(bool confirmed, bool suppress)> completion) = 0;
};
