/*
 * Builds an editor that lists column sets as group rows with their columns below, and applies
 * check box clicks and drags straight to the live sets. The constructor takes a snapshot of the
 * sets into sections_, which the nested Model reads through its controller pointer, so the two
 * classes share one state. A drag leaves as JSON names, comes back through the Model's drop
 * methods, and is checked by validateDrop before acceptDrop reorders the section and hands the new
 * order to the set. The view is built on demand, so outlineView_ can be null in any method that
 * uses it.
 */
#include "window/QBColumnsSetsController.h"

#include "platform/QBLocalizedString.h"
#include "window/QBGroupRowsSelection.h"
#include "window/QBOutlineView.h"
#include "window/QBPasteboardType.h"
#include "window/QBTableHeaderView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QVBoxLayout>

namespace {

// The headers' secondary click opens this editor.
const bool editorInstalled = [] {
    // Runs during static initialisation, since a namespace-scope constant needs its value; the
    // bool itself only gives the lambda something to initialise.
    QBTableHeaderView::setColumnsSetsEditorFactory([](const QList<QBColumnsSet*>& sets) -> std::unique_ptr<QBViewController> {
        return std::make_unique<QBColumnsSetsController>(sets);
    });
    return true;
}();
} // namespace

QString QBColumnsSetsController::columnPasteboardType()
{
    return QBPasteboardType::frameworkType(QStringLiteral(".QBColumnsSetsController.column"));
}

QBColumnsSetsController::QBColumnsSetsController(const QList<QBColumnsSet*>& columnsSets, QObject* parent)
    : QBViewController(parent), model_(std::make_unique<Model>(this))
{
    for (QBColumnsSet* set : columnsSets) {
        // Null sets and sets that refuse customization get no section. This and the enabled test
        // below run only here, so a column enabled later does not appear in an editor that already
        // exists.
        if (!set || !set->allowsCustomization())
            continue;
        columnsSets_.append(set);
        Section section{set, {}};
        for (const auto& column : set->columns())
            if (column->isEnabled())
                section.columns.append(column.get());
        sections_.append(section);
    }
}

QBColumnsSetsController::~QBColumnsSetsController()
{
    // The model dies with this class's members, before the base class is destroyed, so a view that
    // is still alive is detached from it first. The QPointer is null if the view was never built
    // or is already gone.
    if (outlineView_)
        outlineView_->setModel(nullptr);
}

void QBColumnsSetsController::loadView()
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QBOutlineView;
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setDragDropMode(QAbstractItemView::InternalMove);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setModel(model_.get());
    view->setOutlineDelegate(this);
    view->setAutosaveExpandedItems(false);
    layout->addWidget(view);
    outlineView_ = view;
    setView(container);
    // Must follow setModel, as there are no rows to expand before it. With item expansion turned
    // off above, the user could not open a closed group.
    view->expandAll();
}

QBOutlineView* QBColumnsSetsController::outlineView()
{
    // Called for its effect: outlineView_ stays null until loadView has run.
    view();
    return outlineView_;
}

std::unique_ptr<QMimeData> QBColumnsSetsController::mimeDataForIndexes(const QModelIndexList& indexes) const
{
    QJsonArray entries;
    for (const QModelIndex& index : indexes)
        if (QBColumn* column = model_->columnForIndex(index))
            entries.append(QJsonObject{{"columnsSetName", column->columnsSet() ? column->columnsSet()->name() : QString()},
                                       {"name", column->name()}});
    // Indexes that yield no column add no entry, and a drag without entries gives null instead of
    // empty data.
    if (entries.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(columnPasteboardType(), QJsonDocument(entries).toJson(QJsonDocument::Compact));
    return data;
}

QList<QBColumn*> QBColumnsSetsController::draggedColumns(const QMimeData* data, qsizetype section) const
{
    QList<QBColumn*> columns;
    if (!data || section < 0 || section >= sections_.size() || !data->hasFormat(columnPasteboardType()))
        return columns;
    const Section& target = sections_.at(section);
    // Data that does not parse gives an empty array and so no columns. Names are looked up again
    // in the target set, so the drag carries no pointers, and entries from a set with another name
    // are dropped.
    for (const QJsonValue& value : QJsonDocument::fromJson(data->data(columnPasteboardType())).array()) {
        const QJsonObject entry = value.toObject();
        if (entry.value("columnsSetName").toString() != target.columnsSet->name())
            continue;
        QBColumn* column = target.columnsSet->columnNamed(entry.value("name").toString());
        // Only the columns the section lists (enabled ones) can move, each once.
        if (column && target.columns.contains(column) && !columns.contains(column))
            columns.append(column);
    }
    return columns;
}

Qt::DropAction QBColumnsSetsController::validateDrop(const QMimeData* data, const QObject* source,
                                                     const QModelIndex& parent, int childIndex) const
{
    // A childIndex of -1 means a drop on the header itself, not between rows, and gives no
    // position to insert at.
    if (!source || source != outlineView_.data() || !Model::isGroupRow(parent) || childIndex == -1)
        return Qt::IgnoreAction;
    return draggedColumns(data, parent.row()).isEmpty() ? Qt::IgnoreAction : Qt::MoveAction;
}

bool QBColumnsSetsController::acceptDrop(const QMimeData* data, const QObject* source, const QModelIndex& parent,
                                         int childIndex)
{
    // Passing this check also guarantees that parent.row() is a valid section and that at least
    // one column will move.
    if (validateDrop(data, source, parent, childIndex) == Qt::IgnoreAction)
        return false;
    Section& section = sections_[parent.row()];
    qsizetype target = std::clamp<qsizetype>(childIndex, 0, section.columns.size());
    model_->layoutAboutToBeChanged();
    for (QBColumn* column : draggedColumns(data, parent.row())) {
        const qsizetype at = section.columns.indexOf(column);
        section.columns.removeAt(at);
        // Removing a column that stood before the target shifts the target left by one. With A B C
        // D, dropping A and C at 4: A goes in at 3, giving B C D A, then C also at 3, giving B D A
        // C. The increment after each insert keeps the dragged columns together in drag order.
        if (at < target)
            --target;
        section.columns.insert(target, column);
        ++target;
    }
    model_->layoutChanged();
    // The section holds only enabled columns, so the set itself has to place the ones missing from
    // this list.
    section.columnsSet->updateColumnsOrder(section.columns);
    return true;
}

std::optional<QList<qint64>> QBColumnsSetsController::selectionIndexesForProposedSelection(
    QBOutlineView* view, const QList<qint64>& proposed)
{
    // The proposed rows are the view's row numbers, while the model answers by index, so both
    // lookups convert through the view.
    return QB::selectionWithinOneGroup(
        proposed, view->acceptedSelectedRowIndexes(),
        [view](qint64 row) { return Model::isGroupRow(view->indexForRow(int(row))); },
        [view](qint64 row) { return qint64(Model::groupOfRow(view->indexForRow(int(row)))); });
}

// Model ------------------------------------------------------------------------------------------------

QBColumn* QBColumnsSetsController::Model::columnForIndex(const QModelIndex& index) const
{
    const int section = groupOfRow(index);
    if (section < 0 || section >= controller_->sections_.size())
        return nullptr;
    // value() returns null for a row past the end, where at() would assert.
    return controller_->sections_.at(section).columns.value(index.row(), nullptr);
}

int QBColumnsSetsController::Model::groupCount() const
{
    return int(controller_->sections_.size());
}

int QBColumnsSetsController::Model::childCount(int section) const
{
    return int(controller_->sections_.at(section).columns.size());
}

QVariant QBColumnsSetsController::Model::data(const QModelIndex& index, int role) const
{
    if (isGroupRow(index))
        return role == Qt::DisplayRole
            ? QVariant(QBLocalizedString(controller_->sections_.at(index.row()).columnsSet->name()))
            : QVariant();
    QBColumn* column = columnForIndex(index);
    if (!column)
        return {};
    if (role == Qt::DisplayRole)
        return column->menuTitle();
    if (role == Qt::CheckStateRole)
        return column->isHidden() ? Qt::Unchecked : Qt::Checked;
    return {};
}

bool QBColumnsSetsController::Model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    QBColumn* column = columnForIndex(index);
    if (!column || role != Qt::CheckStateRole)
        return false;
    // The box shows visibility, the inverse of the stored hidden flag; any state other than
    // Qt::Checked, including a partial check, hides the column. The change reaches the shared
    // column at once, with no separate apply step.
    column->setHidden(value.toInt() != Qt::Checked);
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags QBColumnsSetsController::Model::flags(const QModelIndex& index) const
{
    // Only headers accept drops, so a valid drop has a header as its parent and a row between its
    // columns.
    if (isGroupRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (!columnForIndex(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsUserCheckable
        | Qt::ItemNeverHasChildren;
}

QStringList QBColumnsSetsController::Model::mimeTypes() const
{
    return {columnPasteboardType()};
}

QMimeData* QBColumnsSetsController::Model::mimeData(const QModelIndexList& indexes) const
{
    // Qt's model interface hands ownership of the raw pointer to the caller. Null means there is
    // nothing to drag.
    return controller_->mimeDataForIndexes(indexes).release();
}

bool QBColumnsSetsController::Model::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                     const QModelIndex& parent) const
{
    // Qt passes no drag source to the model, so it is taken from the view. Without a view the
    // source is null, which validateDrop refuses.
    const QObject* source = controller_->outlineView_ ? controller_->outlineView_->currentDropSource() : nullptr;
    return controller_->validateDrop(data, source, parent, row) != Qt::IgnoreAction;
}

bool QBColumnsSetsController::Model::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                  const QModelIndex& parent)
{
    const QObject* source = controller_->outlineView_ ? controller_->outlineView_->currentDropSource() : nullptr;
    return controller_->acceptDrop(data, source, parent, row);
}
