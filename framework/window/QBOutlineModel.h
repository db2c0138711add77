#pragma once

#include "window/QBSectionsControllerProtocol.h"
#include "window/QBTableColumn.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTreeView>

class QBTreeNode;
class QBTreeNodesDataSource;

// Item data roles of the list models.
inline constexpr int QBRepresentedObjectRole = Qt::UserRole + 1; // objectForItem, as QBRuntimeObject*
inline constexpr int QBTreeNodeRole = Qt::UserRole + 2;          // the QBTreeNode*

// The Qt item model of one tree-node data source shown at the root of a
// QTreeView: each index's internal pointer is its QBTreeNode. It is the data
// source's controller: the data source's will/did pairs become Qt's
// begin/end calls, a run of moves becomes one layout change (persistent
// indexes follow their nodes, so selection and expansion survive), and
// reloads become resets. Columns are QBTableColumns whose identifiers are the
// key paths of the shown values.
//
// The data source is not owned and must outlive the model (or be cleared
// with setDataSource(nullptr)).
class QBOutlineModel : public QAbstractItemModel, public QBSectionsControllerProtocol {
    Q_OBJECT
public:
    explicit QBOutlineModel(QBTreeNodesDataSource* dataSource, QObject* parent = nullptr);
    ~QBOutlineModel() override;

    QBTreeNodesDataSource* dataSource() const { return dataSource_; }
    void setDataSource(QBTreeNodesDataSource* dataSource);
    const QBTableColumnList& tableColumns() const { return tableColumns_; }
    void setTableColumns(const QBTableColumnList& columns);
    // The view whose expansion, scrolling and window the model uses; it
    // shares the model's selection model.
    QTreeView* view() const { return view_; }
    void setView(QTreeView* view);
    QItemSelectionModel* selectionModel() const { return selectionModel_; }
    void setAutosaveName(const QString& name) { autosaveName_ = name; }
    void setRowHeight(double height) override { rowHeight_ = height; }

    QModelIndex indexForNode(QBTreeNode* node, int column = 0) const;
    QBTreeNode* nodeForIndex(const QModelIndex& index) const;

    // QAbstractItemModel
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // QBSectionsControllerProtocol
    void* parentForDataSource(QBTreeNodesDataSource* dataSource) override;
    QList<qint64> convertIndexes(const QList<qint64>& indexes, QBTreeNodesDataSource* dataSource) override;
    void beginUpdates() override;
    void endUpdates() override;
    void willInsertItems(void* parent, qint64 first, qint64 last) override;
    void didInsertItems(void* parent, qint64 first, qint64 last) override;
    void willRemoveItems(void* parent, qint64 first, qint64 last) override;
    void didRemoveItems(void* parent, qint64 first, qint64 last) override;
    void willMoveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex) override;
    void didMoveItem(void* oldParent, qint64 oldIndex, void* newParent, qint64 newIndex) override;
    void willReloadData() override;
    void didReloadData(bool keepVisibleRect) override;
    void reloadItem(QBTreeNode* node) override;
    qint64 rowForItem(QBTreeNode* node) override;
    QList<qint64> selectedRows() override;
    void selectRows(const QList<qint64>& rows) override;
    void scrollRowToVisible(qint64 row) override;
    void expandItem(QBTreeNode* node) override;
    void expandDataSource(QBTreeNodesDataSource* dataSource) override;
    QString autosaveName() override { return autosaveName_; }
    double rowHeight() override { return rowHeight_; }
    bool hasColumnWithIdentifier(const QString& identifier) override;
    void confirmRemoval(const QString& message, const QString& cancelTitle, const QString& okTitle,
                        const QString& suppressionTitle,
                        std::function<void(bool confirmed, bool suppress)> completion) override;

private:
    // Whether the rows under the item are shown by this model.
    bool isShown(void* parent) const;
    bool isAttached(const QBTreeNode* node) const;
    QModelIndex indexForItem(void* item) const;
    void finishLayoutChange();
    void selectionDidChange();

    QBTreeNodesDataSource* dataSource_ = nullptr;
    QBTableColumnList tableColumns_;
    QPointer<QTreeView> view_;
    QItemSelectionModel* selectionModel_;
    QString autosaveName_;
    double rowHeight_ = 17;
    bool layoutChanging_ = false;
    bool changePending_ = false;
    bool resetting_ = false;
    int scrollX_ = 0;
    int scrollY_ = 0;
    QList<QMetaObject::Connection> viewConnections_;
    // Row of each shown node, built on demand for the data source's current rows.
    QHash<const QBTreeNode*, qint64> rowIndex_;
    quint64 rowIndexGeneration_ = 0;
    const QBTreeNodesDataSource* rowIndexDataSource_ = nullptr;
};
