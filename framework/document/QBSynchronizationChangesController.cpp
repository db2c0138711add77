/*
 * Lists groups of changes in an outline view and lets the user choose a side for each change.
 * setChanges() sorts the groups and hands them to the data source, before or after loadView() has
 * built the view; reloadAndExpand() then opens the groups. One cell object serves for showing the
 * rows and for finding the button under a click, so it holds no lasting state of a row. Left
 * presses reach it through eventFilter() and clickChoiceAt(), and the choice is stored in the
 * change.
 */
#include "document/QBSynchronizationChangesController.h"

#include "document/QBSynchronizationChangeCell.h"
#include "document/QBSynchronizationChangesDataSource.h"
#include "foundation/QBBufferedCaller.h"
#include "window/QBOutlineView.h"

#include <QCollator>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <vector>

QBSynchronizationChangesController::QBSynchronizationChangesController(QObject* parent)
    : QBViewController(parent)
    , dataSource_(new QBSynchronizationChangesDataSource(this))
    , changeCell_(std::make_unique<QBSynchronizationChangeCell>())
{
}

QBSynchronizationChangesController::~QBSynchronizationChangesController()
{
    if (outlineView_) {
        // The view's delegate and event filter both point at this controller, so they are taken
        // off before it goes.
        outlineView_->setOutlineDelegate(nullptr);
        outlineView_->viewport()->removeEventFilter(this);
        // A reset drops the view's expanded rows at once; a view going with them still
        // set would let them go one by one, in quadratic time.
        dataSource_->setGroups({});
        outlineView_->setModel(nullptr);
    }
}

QList<QBSynchronizationChangesGroupPtr>
QBSynchronizationChangesController::sortedGroups(const QList<QBSynchronizationChangesGroupPtr>& groups)
{
    // The file browser's order. One sort key per title, made once: comparing keys is a
    // byte comparison, where the collator would redo each title at every comparison.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "Part 2" comes before "Part 10".
    collator.setNumericMode(true);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(groups.size()));
    for (const QBSynchronizationChangesGroupPtr& group : groups)
        keys.push_back(collator.sortKey(group->title()));
    // Indexes are sorted instead of the groups, so that each stays tied to its key: for "b10",
    // "B2", "a" the order ends as 2, 1, 0. The stable sort keeps groups with equal keys in the
    // order given.
    std::vector<qsizetype> order(size_t(groups.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    QList<QBSynchronizationChangesGroupPtr> sorted;
    sorted.reserve(groups.size());
    for (const qsizetype index : order)
        sorted.append(groups[index]);
    return sorted;
}

void QBSynchronizationChangesController::setChanges(const QList<QBSynchronizationChangesGroupPtr>& changes)
{
    // isSharedWith() compares storage, not contents, so it costs the same for a list of any
    // length; an equal list built separately is still loaded. Two empty lists are tested apart, as
    // they need not share storage.
    if (changes.isSharedWith(given_) || (changes.isEmpty() && given_.isEmpty()))
        return;
    // The list is kept as given because the sorted one has its own storage and could never match
    // in the test above.
    given_ = changes;
    changes_ = sortedGroups(changes);
    dataSource_->setGroups(changes_);
    reloadAndExpand();
}

void QBSynchronizationChangesController::reloadAndExpand()
{
    if (!outlineView_)
        return;
    // The user cannot expand rows, as loadView() turns that off, so groups left closed after new
    // data would hide their changes.
    outlineView_->expandAll();
    outlineView_->noteHeightOfRowsChanged();
}

void QBSynchronizationChangesController::noteHeightOfRowsChanged()
{
    if (outlineView_)
        outlineView_->noteHeightOfRowsChanged();
}

void QBSynchronizationChangesController::loadView()
{
    auto* root = new QWidget;
    root->setMinimumHeight(MinimumHeight);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* outline = new QBOutlineView(root);
    outline->setObjectName(dataSource_->name());
    outline->setHeaderHidden(true);
    outline->setRootIsDecorated(false);
    outline->setItemsExpandable(false);
    outline->setIndentation(0);
    outline->setUniformRowHeights(false);
    outline->setWordWrap(true);
    outline->setAutosaveExpandedItems(false);
    // Delegate and model are set while outlineView_ is still null, so the controller's own methods
    // that test it do nothing until the view is complete.
    outline->setOutlineDelegate(this);
    outline->setModel(dataSource_);
    outline->header()->setStretchLastSection(true);
    outline->viewport()->installEventFilter(this);
    layout->addWidget(outline);
    dataSource_->setOutlineView(outline);
    // A drag of the column edge sends many resizes: the rows are measured again once.
    QPointer<QBSynchronizationChangesController> self(this);
    connect(outline->header(), &QHeaderView::sectionResized, this, [self] {
        // The connection ends with the controller, but the buffered call is separate from it, so
        // the inner function tests again.
        if (self)
            QBBufferedCaller::forTarget(self.data()).send(QStringLiteral("noteHeightOfRowsChanged"), [self] {
                if (self)
                    self->noteHeightOfRowsChanged();
            });
    });
    outlineView_ = outline;
    setView(root);
    // Opens the groups that were set before the view existed.
    reloadAndExpand();
}

QBTableCellView* QBSynchronizationChangesController::viewForItem(QBOutlineView*, int, const QModelIndex& item)
{
    // Rows without a change, such as the group titles, get no cell from here.
    const QBSynchronizationChangePtr change = dataSource_->changeForIndex(item);
    if (!change)
        return nullptr;
    changeCell_->setOtherIcon(dataSource_->otherIcon());
    changeCell_->setChange(change);
    // The controller keeps ownership and reuses the cell, so what it shows is good only until the
    // next call.
    return changeCell_.get();
}

bool QBSynchronizationChangesController::clickChoiceAt(const QPoint& viewportPoint)
{
    if (!outlineView_)
        return false;
    const QModelIndex index = outlineView_->indexAt(viewportPoint);
    const QBSynchronizationChangePtr change = dataSource_->changeForIndex(index);
    if (!change)
        return false;
    const QRect rect = outlineView_->visualRect(index);
    QBSynchronizationChangeCell* cell = changeCell_.get();
    // The cell may last have held another row, so it is given this row's change and size before
    // being asked. For a 400 by 20 row at y 60, a press at (255, 70) becomes (255, 10) in the
    // cell, which falls on the other side's button.
    cell->setChange(change);
    cell->layoutForSize(rect.size());
    const QBSynchronizationChangeCell::Side side = cell->sideAt(viewportPoint - rect.topLeft());
    // A press beside the buttons is left for the view to handle.
    if (side == QBSynchronizationChangeCell::Side::None)
        return false;
    cell->modifyChoice(side == QBSynchronizationChangeCell::Side::Other ? static_cast<QObject*>(cell->otherChoiceButton())
                                                                         : cell->choiceButton());
    return true;
}

bool QBSynchronizationChangesController::eventFilter(QObject* watched, QEvent* event)
{
    if (outlineView_ && watched == outlineView_->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Returning true consumes the press, so choosing a side does not reach the view as a click
        // on the row.
        if (mouse->button() == Qt::LeftButton && clickChoiceAt(mouse->position().toPoint()))
            return true;
    }
    return QBViewController::eventFilter(watched, event);
}
