/*
 * Presents a data source's tree of nodes as a Qt item model, with the node as each index's
 * internal pointer. The model registers as the data source's controller and turns the calls it
 * gets as such into Qt's signals: insertions and removals one by one, moves as a shared layout
 * change, reloads as a reset. An insertion, removal or reload must be closed by its did call, and
 * endUpdates closes an open layout change. Selection runs both ways, through selectRows and
 * selectionDidChange. Expansion is copied from the view to the nodes, which lets a reload bring it
 * back.
 */
#include "window/QBOutlineModel.h"

#include "platform/QBKeyValueCoding.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include <QCheckBox>
#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>



namespace {

QString displayText(const QVariant& value)
{
    if (!value.isValid())
        return {};
    if (QBRuntimeObject* object = qbUnwrap(value)) {
        const QVariant name = object->valueForKey(QStringLiteral("name"));
        return name.toString();
    }
    return value.toString();
}

} // namespace

QBOutlineModel::QBOutlineModel(QBTreeNodesDataSource* dataSource, QObject* parent)
    : QAbstractItemModel(parent)
    , selectionModel_(new QItemSelectionModel(this, this))
{
    connect(selectionModel_, &QItemSelectionModel::selectionChanged, this, &QBOutlineModel::selectionDidChange);
    setDataSource(dataSource);
}

QBOutlineModel::~QBOutlineModel()
{
    // Another controller may have taken over the data source since; its registration must stay.
    if (dataSource_ && dataSource_->controller() == this)
        dataSource_->setController(nullptr);
}

void QBOutlineModel::setDataSource(QBTreeNodesDataSource* dataSource)
{
    if (dataSource_ == dataSource)
        return;
    // The swap happens inside a reset because existing indexes point at nodes of the old data
    // source.
    beginResetModel();
    if (dataSource_ && dataSource_->controller() == this)
        dataSource_->setController(nullptr);
    dataSource_ = dataSource;
    if (dataSource_)
        dataSource_->setController(this);
    endResetModel();
}

void QBOutlineModel::setTableColumns(const QBTableColumnList& columns)
{
    beginResetModel();
    tableColumns_ = columns;
    endResetModel();
}

void QBOutlineModel::setView(QTreeView* view)
{
    for (const QMetaObject::Connection& connection : std::as_const(viewConnections_))
        disconnect(connection);
    viewConnections_.clear();
    view_ = view;
    if (!view)
        return;
    // setModel gives the view a selection model of its own, so the shared one must be installed
    // after it.
    if (view->model() != this)
        view->setModel(this);
    view->setSelectionModel(selectionModel_);
    // Keeps each node's expanded flag in step with the view; didReloadData reads it once a reset
    // has collapsed the view.
    const auto follow = [this](const QModelIndex& index, bool expanded) {
        if (QBTreeNode* node = nodeForIndex(index))
            node->setExpanded(expanded);
    };
    viewConnections_ << connect(view, &QTreeView::expanded, this, [follow](const QModelIndex& i) { follow(i, true); });
    viewConnections_ << connect(view, &QTreeView::collapsed, this, [follow](const QModelIndex& i) { follow(i, false); });
}

// Indexes ------------------------------------------------------------------------

QBTreeNode* QBOutlineModel::nodeForIndex(const QModelIndex& index) const
{
    // The pointer is a node only in indexes this model made; another model's index, such as a
    // proxy's, gives none.
    return index.isValid() && index.model() == this ? static_cast<QBTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex QBOutlineModel::indexForNode(QBTreeNode* node, int column) const
{
    if (!node || !isAttached(node))
        return {};
    const qsizetype row = node->indexInParent();
    return row < 0 ? QModelIndex() : createIndex(int(row), column, node);
}

QModelIndex QBOutlineModel::indexForItem(void* item) const
{
    return indexForNode(static_cast<QBTreeNode*>(item));
}

bool QBOutlineModel::isAttached(const QBTreeNode* node) const
{
    if (!dataSource_ || dataSource_->isHidden())
        return false;
    // Every ancestor still belongs to the data source: a removed node's
    // descendants are gone from the model even while their own removals wait.
    for (const QBTreeNode* step = node; step; step = step->parentNode())
        if (step->parentDataSource() != dataSource_)
            return false;
    return true;
}

bool QBOutlineModel::isShown(void* parent) const
{
    if (!dataSource_ || dataSource_->isHidden())
        return false;
    const auto* node = static_cast<const QBTreeNode*>(parent);
    // Null stands for the top level. A leaf reports no rows, so changes below it must not be
    // announced either.
    return !node || (!node->isLeaf() && isAttached(node));
}

QModelIndex QBOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent) || !dataSource_ || dataSource_->isHidden())
        return {};
    QBTreeNode* parentNode = nodeForIndex(parent);
    // A valid index without a node comes from another model; going on would answer it with
    // top-level rows.
    if (parent.isValid() && (!parentNode || parentNode->isLeaf()))
        return {};
    const QList<QBTreeNode*>& nodes = parentNode ? parentNode->nodes() : dataSource_->nodes();
    if (row >= nodes.size())
        return {};
    return createIndex(row, column, nodes.at(row));
}

QModelIndex QBOutlineModel::parent(const QModelIndex& child) const
{
    QBTreeNode* node = nodeForIndex(child);
    if (!node || !node->parentNode())
        return {};
    QBTreeNode* parentNode = node->parentNode();
    const qsizetype row = parentNode->indexInParent();
    return row < 0 ? QModelIndex() : createIndex(int(row), 0, parentNode);
}

int QBOutlineModel::rowCount(const QModelIndex& parent) const
{
    // By Qt's convention only column 0 carries children; the invalid root index has column -1 and
    // passes.
    if (!dataSource_ || dataSource_->isHidden() || parent.column() > 0)
        return 0;
    if (!parent.isValid())
        return int(dataSource_->nodes().size());
    const QBTreeNode* node = nodeForIndex(parent);
    return node && !node->isLeaf() ? int(node->numberOfNodes()) : 0;
}

int QBOutlineModel::columnCount(const QModelIndex&) const
{
    // Without table columns one is still reported, since a tree view with no columns shows no
    // rows; data leaves its text empty.
    return tableColumns_.isEmpty() ? 1 : int(tableColumns_.size());
}

bool QBOutlineModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant QBOutlineModel::data(const QModelIndex& index, int role) const
{
    QBTreeNode* node = nodeForIndex(index);
    if (!node || !dataSource_)
        return {};
    switch (role) {
    case QBTreeNodeRole:
        return QVariant::fromValue(node);
    case QBRepresentedObjectRole:
        return qbWrap(dataSource_->objectForItem(node));
    case Qt::DisplayRole: {
        const QBRuntimeObject* object = dataSource_->objectForItem(node);
        if (!object || index.column() >= tableColumns_.size())
            return {};
        return displayText(qbValueForKeyPath(object, tableColumns_.at(index.column())->identifier()));
    }
    case Qt::TextAlignmentRole:
        return index.column() < tableColumns_.size() && tableColumns_.at(index.column())->alignment()
            ? QVariant(tableColumns_.at(index.column())->alignment())
            : QVariant();
    default:
        return {};
    }
}

QVariant QBOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= tableColumns_.size())
        return {};
    if (role == Qt::DisplayRole)
        return tableColumns_.at(section)->title();
    if (role == Qt::ToolTipRole && !tableColumns_.at(section)->headerToolTip().isEmpty())
        return tableColumns_.at(section)->headerToolTip();
    return {};
}

Qt::ItemFlags QBOutlineModel::flags(const QModelIndex& index) const
{
    const QBTreeNode* node = nodeForIndex(index);
    if (!node || !dataSource_)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (dataSource_->canSelect())
        flags |= Qt::ItemIsSelectable;
    if (node->isLeaf())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

// Changes ------------------------------------------------------------------------

void* QBOutlineModel::parentForDataSource(QBTreeNodesDataSource*)
{
    // The data source's top-level nodes are the model's own top level, so no item stands above
    // them and convertIndexes changes nothing.
    return nullptr;
}

QList<qint64> QBOutlineModel::convertIndexes(const QList<qint64>& indexes, QBTreeNodesDataSource*)
{
    return indexes;
}

void QBOutlineModel::beginUpdates() {}

void QBOutlineModel::endUpdates()
{
    finishLayoutChange();
}

void QBOutlineModel::willInsertItems(void* parent, qint64 first, qint64 last)
{
    // An open layout change has to end before rows are announced, as Qt does not nest the two.
    finishLayoutChange();
    // indexForItem gives an invalid index, which Qt takes for the root, for a detached parent as
    // well as for null. isShown rules the detached ones out first; otherwise their rows would be
    // announced at the top level.
    changePending_ = !resetting_ && isShown(parent);
    if (changePending_)
        beginInsertRows(indexForItem(parent), int(first), int(last));
}

void QBOutlineModel::didInsertItems(void*, qint64, qint64)
{
    // Ends only what willInsertItems began: during a reload, or under a parent not shown, nothing
    // was begun.
    if (std::exchange(changePending_, false))
        endInsertRows();
}

void QBOutlineModel::willRemoveItems(void* parent, qint64 first, qint64 last)
{
    // Has to happen while the nodes still exist, since finishLayoutChange reads the node behind
    // each persistent index.
    finishLayoutChange();
    changePending_ = !resetting_ && isShown(parent);
    if (changePending_)
        beginRemoveRows(indexForItem(parent), int(first), int(last));
}

void QBOutlineModel::didRemoveItems(void*, qint64, qint64)
{
    if (std::exchange(changePending_, false))
        endRemoveRows();
}

void QBOutlineModel::willMoveItem(void* oldParent, qint64, void* newParent, qint64)
{
    // One shown side is enough, since the row then leaves or enters the view. Further moves join
    // the layout change already open.
    if (resetting_ || layoutChanging_ || (!isShown(oldParent) && !isShown(newParent)))
        return;
    layoutChanging_ = true;
    emit layoutAboutToBeChanged();
}

// The layout change stays open here, so a run of moves costs the view one update.
void QBOutlineModel::didMoveItem(void*, qint64, void*, qint64) {}

void QBOutlineModel::finishLayoutChange()
{
    if (!std::exchange(layoutChanging_, false))
        return;
    // Each persistent index still carries its node, whose present place gives the new index. After
    // a move from row 4 to row 1 among siblings, index 4 becomes 1 and indexes 1 to 3 become 2 to
    // 4. A node no longer attached gets an invalid index.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        QBTreeNode* node = static_cast<QBTreeNode*>(index.internalPointer());
        after.append(indexForNode(node, index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

void QBOutlineModel::willReloadData()
{
    finishLayoutChange();
    // A second call before didReloadData must not start another reset or overwrite the saved
    // scroll position.
    if (resetting_)
        return;
    if (view_) {
        scrollX_ = view_->horizontalScrollBar()->value();
        scrollY_ = view_->verticalScrollBar()->value();
    }
    resetting_ = true;
    beginResetModel();
}

void QBOutlineModel::didReloadData(bool keepVisibleRect)
{
    if (!std::exchange(resetting_, false))
        return;
    endResetModel();
    if (!view_)
        return;
    // The reset forgot the view's expansion: the nodes remember theirs.
    if (dataSource_)
        for (QBTreeNode* node : dataSource_->rows())
            if (node->isExpanded() && !node->isLeaf())
                view_->expand(indexForNode(node));
    // So did the selection: the data source kept its nodes.
    if (dataSource_) {
        // Qt resets the selection model without emitting selectionChanged, so selectionDidChange
        // did not empty selectedNodes. Nodes that have no row now are left out.
        QList<qint64> rows;
        for (QBTreeNode* node : dataSource_->selectedNodes())
            if (const qint64 row = rowForItem(node); row >= 0)
                rows.append(row);
        if (!rows.isEmpty())
            selectRows(rows);
    }
    // Comes last because expanding rows changes how far the view can scroll.
    if (keepVisibleRect) {
        view_->horizontalScrollBar()->setValue(scrollX_);
        view_->verticalScrollBar()->setValue(scrollY_);
    }
}

void QBOutlineModel::reloadItem(QBTreeNode* node)
{
    if (resetting_)
        return;
    const QModelIndex first = indexForNode(node, 0);
    if (first.isValid())
        emit dataChanged(first, indexForNode(node, columnCount() - 1));
}

// Rows, selection, scrolling -----------------------------------------------------------

qint64 QBOutlineModel::rowForItem(QBTreeNode* node)
{
    if (!node || !isAttached(node))
        return -1;
    const QList<QBTreeNode*>& rows = dataSource_->rows();
    // The map from node to row is rebuilt when the data source or its rows generation differs from
    // the one it was built for. Looking up many nodes, as selectionDidChange does while sorting,
    // thus scans the rows once.
    if (rowIndexDataSource_ != dataSource_ || rowIndexGeneration_ != dataSource_->rowsGeneration()) {
        rowIndex_.clear();
        rowIndex_.reserve(rows.size());
        for (qsizetype row = 0; row < rows.size(); ++row)
            rowIndex_.insert(rows.at(row), row);
        rowIndexDataSource_ = dataSource_;
        rowIndexGeneration_ = dataSource_->rowsGeneration();
    }
    return rowIndex_.value(node, -1);
}

QList<qint64> QBOutlineModel::selectedRows()
{
    QList<qint64> rows;
    for (const QModelIndex& index : selectionModel_->selectedRows())
        if (const qint64 row = rowForItem(nodeForIndex(index)); row >= 0)
            rows.append(row);
    return rows;
}

void QBOutlineModel::selectRows(const QList<qint64>& rows)
{
    if (!dataSource_)
        return;
    const QList<QBTreeNode*>& shown = dataSource_->rows();
    QItemSelection selection;
    for (const qint64 row : rows) {
        const QModelIndex index = indexForNode(shown.value(row, nullptr));
        if (index.isValid())
            selection.select(index, index);
    }
    // One call for all rows, so selectionDidChange hears only of the final state. The Rows flag
    // widens each single cell to its row, and an empty list clears the selection.
    selectionModel_->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void QBOutlineModel::scrollRowToVisible(qint64 row)
{
    if (!view_ || !dataSource_)
        return;
    const QModelIndex index = indexForNode(dataSource_->rows().value(row, nullptr));
    if (index.isValid())
        view_->scrollTo(index);
}

void QBOutlineModel::expandItem(QBTreeNode* node)
{
    if (!node)
        return;
    node->setExpanded(true);
    if (view_)
        view_->expand(indexForNode(node));
}

// No item stands for the data source itself, so there is nothing to expand.
void QBOutlineModel::expandDataSource(QBTreeNodesDataSource*) {}

bool QBOutlineModel::hasColumnWithIdentifier(const QString& identifier)
{
    return std::any_of(tableColumns_.cbegin(), tableColumns_.cend(),
                       [&](const std::shared_ptr<QBTableColumn>& column) { return column->identifier() == identifier; });
}

void QBOutlineModel::selectionDidChange()
{
    if (!dataSource_)
        return;
    QList<QBTreeNode*> nodes;
    for (const QModelIndex& index : selectionModel_->selectedRows())
        if (QBTreeNode* node = nodeForIndex(index))
            nodes.append(node);
    // The selection model's order depends on how rows were selected, so the nodes are put in row
    // order.
    std::sort(nodes.begin(), nodes.end(), [this](QBTreeNode* a, QBTreeNode* b) { return rowForItem(a) < rowForItem(b); });
    // The same nodes keep the order the data source chose for them.
    const QList<QBTreeNode*>& current = dataSource_->selectedNodes();
    // Compared as sets: if the data source holds C, A and A, C is found here, its order stays.
    // This also ends the round trip when didReloadData restores the selection through selectRows.
    if (QSet<QBTreeNode*>(nodes.begin(), nodes.end()) == QSet<QBTreeNode*>(current.begin(), current.end()))
        return;
    dataSource_->setSelectedNodes(nodes);
}

// Returns before the user answers: open does not block, and completion runs once the alert
// finishes. It is called without a check, so it must hold a function. Cancelling or closing the
// alert gives confirmed as false; the checkbox state is passed in either case.
void QBOutlineModel::confirmRemoval(const QString& message, const QString& cancelTitle, const QString& okTitle,
                                    const QString& suppressionTitle,
                                    std::function<void(bool confirmed, bool suppress)> completion)
{
    QWidget* window = view_ ? view_->window() : nullptr;
    auto* alert = new QMessageBox(window);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setObjectName(QStringLiteral("QBRemoveConfirmation"));
    // Titled with the document it is about, not the program's name alone.
    if (const QWidget* about = window)
        alert->setWindowTitle(QString(about->windowTitle()).remove(QStringLiteral("[*]")));
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(message);
    QPushButton* ok = alert->addButton(okTitle, QMessageBox::AcceptRole);
    alert->addButton(cancelTitle, QMessageBox::RejectRole);
    alert->setDefaultButton(ok);
    auto* suppression = new QCheckBox(suppressionTitle, alert);
    alert->setCheckBox(suppression);
    connect(alert, &QMessageBox::finished, alert, [alert, ok, suppression, completion = std::move(completion)](int) {
        completion(alert->clickedButton() == ok, suppression->isChecked());
    });
    alert->open();
}
