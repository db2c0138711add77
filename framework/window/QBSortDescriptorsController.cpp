/*
 * Edits a list of sort keys by double click and by drag and drop. sortDescriptors_ and
 * unusedKeyPaths_ are the state the model reads its rows from, so a drop, a removal or a toggle
 * ends with reload(). A drag is written as JSON by mimeDataForIndexes; the model passes hovering
 * to validateDrop and the drop to acceptDrop, which reads the JSON back against the current lists.
 * Once the drag loop returns, draggingSessionEnded handles a release outside the view.
 */
#include "window/QBSortDescriptorsController.h"

#include "platform/QBLocalizedString.h"
#include "window/QBDirectionButtonTransformer.h"
#include "window/QBGroupRowsSelection.h"
#include "window/QBOutlineView.h"
#include "window/QBPasteboardType.h"

#include <QCursor>
#include <QDrag>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QVBoxLayout>

// The editor's view: its drags end by asking the editor whether they left it.
class QBSortDescriptorsController::OutlineView : public QBOutlineView {
public:
    explicit OutlineView(QBSortDescriptorsController* controller) : controller_(controller) {}

protected:
    void startDrag(Qt::DropActions supportedActions) override
    {
        std::unique_ptr<QMimeData> data = controller_->mimeDataForIndexes(selectedIndexes());
        if (!data)
            return;
        // QDrag takes ownership of the mime data and deletes it with itself, so a copy of each
        // format is kept for the call after the drag.
        const std::unique_ptr<QMimeData> kept = std::make_unique<QMimeData>();
        for (const QString& format : data->formats())
            kept->setData(format, data->data(format));
        auto* drag = new QDrag(this);
        drag->setMimeData(data.release());
        // exec returns when the drag is over. Its result is not used, because an accepted drop has
        // already changed the lists in acceptDrop and no rows are left to remove here.
        drag->exec(supportedActions, Qt::MoveAction);
        controller_->draggingSessionEnded(kept.get(), QCursor::pos());
    }

private:
    QBSortDescriptorsController* controller_;
};

QString QBSortDescriptorsController::sortDescriptorPasteboardType()
{
    return QBPasteboardType::frameworkType(QStringLiteral(".QBSortDescriptorsController.sortDescriptor"));
}

QString QBSortDescriptorsController::keyPathPasteboardType()
{
    return QBPasteboardType::frameworkType(QStringLiteral(".QBSortDescriptorsController.keyPath"));
}

QBSortDescriptorsController::QBSortDescriptorsController(const QList<QBSortDescriptor>& sortDescriptors,
                                                         const QStringList& availableKeyPaths, QObject* parent)
    : QBViewController(parent), availableKeyPaths_(availableKeyPaths), model_(std::make_unique<Model>(this))
{
    for (const QBSortDescriptor& descriptor : sortDescriptors)
        if (availableKeyPaths_.contains(descriptor.key()))
            sortDescriptors_.append(descriptor);
    rebuildUnusedKeyPaths();
}

QBSortDescriptorsController::~QBSortDescriptorsController()
{
    // The view may outlive the controller, whose model_ goes with it; the QPointer is null if the
    // view went first.
    if (outlineView_)
        outlineView_->setModel(nullptr);
}

// Walks the available keys in order, so a key that leaves the sort list returns to its old place:
// with a, b, c available and b in use the result is a, c, and once b is removed it is a, b, c.
void QBSortDescriptorsController::rebuildUnusedKeyPaths()
{
    unusedKeyPaths_.clear();
    for (const QString& keyPath : std::as_const(availableKeyPaths_)) {
        bool used = false;
        for (const QBSortDescriptor& descriptor : std::as_const(sortDescriptors_))
            used = used || descriptor.key() == keyPath;
        if (!used)
            unusedKeyPaths_.append(keyPath);
    }
}

void QBSortDescriptorsController::loadView()
{
    auto* container = new QWidget;
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new OutlineView(this);
    view->setHeaderHidden(true);
    view->setRootIsDecorated(false);
    // The user cannot collapse a group, so the key rows stay visible after expandAll().
    view->setItemsExpandable(false);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::MoveAction);
    view->setModel(model_.get());
    view->setOutlineDelegate(this);
    view->setAutosaveExpandedItems(false);
    layout->addWidget(view);
    outlineView_ = view;
    setView(container);
    view->expandAll();
    view->resizeColumnToContents(0);
    // The direction button: a double click on a key flips it.
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A row within the sort group is also the index into sortDescriptors_.
        if (Model::groupOfRow(index) == SortGroup)
            toggleSortDescriptor(index.row());
    });
}

QBOutlineView* QBSortDescriptorsController::outlineView()
{
    // outlineView_ is null until loadView() has run, so the view is asked for first.
    view();
    return outlineView_;
}

QModelIndex QBSortDescriptorsController::indexOfGroup(Group group) const
{
    return model_->index(int(group), 0);
}

void QBSortDescriptorsController::reload()
{
    // A full reset makes a tree view forget its expanded rows, hence expandAll() below. Model
    // indexes held from before the call are no longer valid.
    model_->beginResetModel();
    model_->endResetModel();
    if (outlineView_)
        outlineView_->expandAll();
}

void QBSortDescriptorsController::toggleSortDescriptor(qsizetype index)
{
    if (index < 0 || index >= sortDescriptors_.size())
        return;
    const QBSortDescriptor& old = sortDescriptors_.at(index);
    // A custom comparison of the old descriptor is not carried over.
    sortDescriptors_[index] = QBSortDescriptor(old.key(), !old.ascending());
    reload();
}

// Drags ----------------------------------------------------------------------------------------------

std::unique_ptr<QMimeData> QBSortDescriptorsController::mimeDataForIndexes(const QModelIndexList& indexes) const
{
    // Rows are split into two arrays by group, and each non-empty one becomes its own format, so
    // the formats present tell a drop what was dragged.
    QJsonArray descriptors;
    QJsonArray keyPaths;
    for (const QModelIndex& index : indexes) {
        const int group = Model::groupOfRow(index);
        if (group == SortGroup && index.row() < sortDescriptors_.size()) {
            const QBSortDescriptor& descriptor = sortDescriptors_.at(index.row());
            descriptors.append(QJsonObject{{"keyPath", descriptor.key()}, {"ascending", descriptor.ascending()}});
        } else if (group == UnusedGroup && index.row() < unusedKeyPaths_.size()) {
            keyPaths.append(unusedKeyPaths_.at(index.row()));
        }
    }
    if (descriptors.isEmpty() && keyPaths.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    if (!descriptors.isEmpty())
        data->setData(sortDescriptorPasteboardType(), QJsonDocument(descriptors).toJson(QJsonDocument::Compact));
    if (!keyPaths.isEmpty())
        data->setData(keyPathPasteboardType(), QJsonDocument(keyPaths).toJson(QJsonDocument::Compact));
    return data;
}

// Turns the payload back into the controller's own descriptors, matched by key. The payload's
// direction must be a boolean, but its value is not compared; the result holds entries of
// sortDescriptors_, which acceptDrop can find again by equality. Malformed JSON gives an empty
// result.
QList<QBSortDescriptor> QBSortDescriptorsController::draggedDescriptors(const QMimeData* data) const
{
    QList<QBSortDescriptor> dragged;
    if (!data || !data->hasFormat(sortDescriptorPasteboardType()))
        return dragged;
    for (const QJsonValue& value : QJsonDocument::fromJson(data->data(sortDescriptorPasteboardType())).array()) {
        const QJsonObject object = value.toObject();
        const QString keyPath = object.value("keyPath").toString();
        // Only keys in use: anything else names nothing here.
        for (const QBSortDescriptor& descriptor : std::as_const(sortDescriptors_))
            if (descriptor.key() == keyPath && object.value("ascending").isBool()) {
                dragged.append(descriptor);
                break;
            }
    }
    return dragged;
}

// Keeps the payload's order and takes a key once, and only while it is still unused, so a repeated
// key is not added twice by a drop.
QStringList QBSortDescriptorsController::draggedKeyPaths(const QMimeData* data) const
{
    QStringList dragged;
    if (!data || !data->hasFormat(keyPathPasteboardType()))
        return dragged;
    for (const QJsonValue& value : QJsonDocument::fromJson(data->data(keyPathPasteboardType())).array())
        if (value.isString() && unusedKeyPaths_.contains(value.toString()) && !dragged.contains(value.toString()))
            dragged.append(value.toString());
    return dragged;
}

bool QBSortDescriptorsController::isWholeSortList(const QList<QBSortDescriptor>& descriptors) const
{
    return descriptors == sortDescriptors_;
}

// Descriptors on the sort group are a move, unused keys on it a copy, and descriptors on the
// unused group a removal. Key paths dropped on their own group are ignored.
Qt::DropAction QBSortDescriptorsController::validateDrop(const QMimeData* data, const QObject* source,
                                                         const QModelIndex& parent, int childIndex,
                                                         bool* retargetedOntoGroup) const
{
    Q_UNUSED(childIndex);
    if (retargetedOntoGroup)
        *retargetedOntoGroup = false;
    // The null check matters: without a view outlineView_ is null too, and a drag from elsewhere,
    // whose source is null, would compare equal.
    if (!source || source != outlineView_.data())
        return Qt::IgnoreAction;
    if (!Model::isGroupRow(parent))
        return Qt::IgnoreAction;
    const QList<QBSortDescriptor> descriptors = draggedDescriptors(data);
    if (parent.row() == SortGroup) {
        if (!descriptors.isEmpty())
            return Qt::MoveAction;
        return draggedKeyPaths(data).isEmpty() ? Qt::IgnoreAction : Qt::CopyAction;
    }
    if (descriptors.isEmpty() || isWholeSortList(descriptors))
        return Qt::IgnoreAction;
    // Where a removed key lands follows from the available order, not from the pointer, so the
    // whole group is the target.
    if (retargetedOntoGroup)
        *retargetedOntoGroup = true;
    return Qt::MoveAction; // a removal: the platform's delete operation
}

bool QBSortDescriptorsController::acceptDrop(const QMimeData* data, const QObject* source, const QModelIndex& parent,
                                             int childIndex)
{
    const Qt::DropAction operation = validateDrop(data, source, parent, childIndex);
    if (operation == Qt::IgnoreAction)
        return false;
    const QList<QBSortDescriptor> descriptors = draggedDescriptors(data);
    if (parent.row() == UnusedGroup) {
        removeDescriptors(descriptors);
        return true;
    }
    // A negative childIndex means a drop on the group row itself and appends; one past the list's
    // end is cut back to it.
    qsizetype target = childIndex < 0 ? sortDescriptors_.size() : std::min<qsizetype>(childIndex, sortDescriptors_.size());
    if (!descriptors.isEmpty()) {
        for (const QBSortDescriptor& descriptor : descriptors) {
            const qsizetype at = sortDescriptors_.indexOf(descriptor);
            if (at < 0)
                continue;
            // target counts positions before the removal, so taking out an earlier entry shifts it
            // down by one. With A, B, C, D and A dropped at 3, the removal leaves B, C, D and
            // target 2, the insert gives B, C, A, D, and target becomes 3 so that a second dragged
            // entry follows A.
            sortDescriptors_.removeAt(at);
            if (at < target)
                --target;
            sortDescriptors_.insert(target, descriptor);
            ++target;
        }
    } else {
        // The dragged keys are read once before the loop, so taking one out of unusedKeyPaths_
        // does not hide the ones after it. New keys start ascending, and target++ keeps them in
        // dragged order.
        for (const QString& keyPath : draggedKeyPaths(data)) {
            unusedKeyPaths_.removeAll(keyPath);
            sortDescriptors_.insert(target++, QBSortDescriptor(keyPath, true));
        }
    }
    reload();
    return true;
}

void QBSortDescriptorsController::removeDescriptors(const QList<QBSortDescriptor>& descriptors)
{
    if (descriptors.isEmpty() || isWholeSortList(descriptors))
        return;
    for (const QBSortDescriptor& descriptor : descriptors)
        sortDescriptors_.removeAll(descriptor);
    rebuildUnusedKeyPaths();
    reload();
}

void QBSortDescriptorsController::draggingSessionEnded(const QMimeData* data, const QPoint& screenPoint)
{
    if (!outlineView_)
        return;
    // Both the bounds and the point are in screen coordinates. A release inside is left to
    // acceptDrop; a dragged unused key yields no descriptors, so dropping it outside removes
    // nothing.
    const QRect bounds(outlineView_->mapToGlobal(QPoint(0, 0)), outlineView_->size());
    if (!bounds.contains(screenPoint))
        removeDescriptors(draggedDescriptors(data)); // no disappearing-item animation here: the key simply leaves
}

std::optional<QList<qint64>> QBSortDescriptorsController::selectionIndexesForProposedSelection(
    QBOutlineView* view, const QList<qint64>& proposed)
{
    // The helper gets flat view rows, so the lambdas turn a row into its index, one to tell group
    // rows apart and one to give the row's group.
    return QB::selectionWithinOneGroup(
        proposed, view->acceptedSelectedRowIndexes(),
        [view](qint64 row) { return Model::isGroupRow(view->indexForRow(int(row))); },
        [view](qint64 row) { return qint64(Model::groupOfRow(view->indexForRow(int(row)))); });
}

// Model ------------------------------------------------------------------------------------------------

int QBSortDescriptorsController::Model::groupCount() const
{
    return 2;
}

int QBSortDescriptorsController::Model::childCount(int group) const
{
    return int(group == SortGroup ? controller_->sortDescriptors_.size() : controller_->unusedKeyPaths_.size());
}

QVariant QBSortDescriptorsController::Model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (isGroupRow(index)) {
        if (role != Qt::DisplayRole)
            return {};
        return QBFrameworkLocalizedString(index.row() == SortGroup ? QStringLiteral("SortDescriptors")
                                                                   : QStringLiteral("AvailableKeyPaths"));
    }
    if (groupOfRow(index) == UnusedGroup)
        return role == Qt::DisplayRole ? QVariant(controller_->unusedKeyPaths_.value(index.row())) : QVariant();
    const QBSortDescriptor descriptor = controller_->sortDescriptors_.value(index.row());
    if (role == Qt::DisplayRole)
        return descriptor.key();
    if (role == Qt::DecorationRole)
        return QBDirectionButtonTransformer().transformedValue(descriptor.ascending());
    return {};
}

Qt::ItemFlags QBSortDescriptorsController::Model::flags(const QModelIndex& index) const
{
    // Groups take drops but can be neither selected nor dragged; key rows are the reverse. This
    // fits validateDrop, which accepts only a group row as the parent.
    if (isGroupRow(index))
        return Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList QBSortDescriptorsController::Model::mimeTypes() const
{
    return {sortDescriptorPasteboardType(), keyPathPasteboardType()};
}

QMimeData* QBSortDescriptorsController::Model::mimeData(const QModelIndexList& indexes) const
{
    return controller_->mimeDataForIndexes(indexes).release();
}

bool QBSortDescriptorsController::Model::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                         const QModelIndex& parent) const
{
    // Without a view the source is null and validateDrop refuses. Qt's proposed action is ignored;
    // row serves as the childIndex and is -1 for a drop on the group itself.
    const QObject* source = controller_->outlineView_ ? controller_->outlineView_->currentDropSource() : nullptr;
    return controller_->validateDrop(data, source, parent, row) != Qt::IgnoreAction;
}

bool QBSortDescriptorsController::Model::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                                      const QModelIndex& parent)
{
    const QObject* source = controller_->outlineView_ ? controller_->outlineView_->currentDropSource() : nullptr;
    return controller_->acceptDrop(data, source, parent, row);
}
