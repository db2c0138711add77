/*
 * Extends QTreeView with full-width title rows, saved expansion, a height that follows the rows,
 * click-to-edit and a preview popover. Model signals and expansion changes feed rows_, which turns
 * indexes into row numbers and back; selection, scrolling, fitting height and menus work in those
 * numbers. First-column spans wait in pendingSpans_ until Qt has laid the rows out, and
 * expandedItems_ mirrors Qt's open items so that they can be written to the user defaults. The
 * delegate decides which rows are full width, corrects proposed selections and translates items to
 * and from their saved form. Painting a full-width row repeats Qt's row drawing for one cell
 * across the columns.
 */
#include "window/QBOutlineView.h"

#include "controls/QBPopover.h"
#include "platform/QBUserDefaults.h"
#include "window/QBOutlineModel.h"
#include "window/QBOutlineViewDelegate.h"
#include "window/QBOutlineViewItemDelegate.h"
#include "window/QBTableCellView.h"
#include "window/QBTreeNode.h"
#include "window/QBViewController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHoverEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStyleOption>

#include <cmath>

// Edit triggers are switched off, so editing starts from handleSingleClick or restoreEditedItem,
// which call edit themselves. The timer is single shot and restarted by each qualifying press, so
// a quick series of presses leads to one call, with the last position.
QBOutlineView::QBOutlineView(QWidget* parent) : QTreeView(parent)
{
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new QBOutlineViewItemDelegate(this));
    singleClickTimer_.setSingleShot(true);
    singleClickTimer_.setInterval(SingleClickDelayMs);
    connect(&singleClickTimer_, &QTimer::timeout, this, [this] { handleSingleClick(pendingClickPosition_); });
    connect(header(), &QHeaderView::sectionClicked, this, &QBOutlineView::columnHeaderClicked);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) { itemExpansionDidChange(index, true); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) { itemExpansionDidChange(index, false); });
    updateInterfaceToken_ = QBNotificationCenter::defaultCenter().addObserver(
        QBUpdateUserInterfaceNotification, nullptr, [this](const QBNotification&) { noteHeightOfRowsChanged(); });
}

QBOutlineView::~QBOutlineView()
{
    // The popover's block would write to this view when it closes; taking it off first keeps a
    // closing popover from calling back during destruction.
    if (previewPopover_)
        previewPopover_->setBlock(nullptr);
}

// The base call comes first because connectModel reads model(). The spans, expanded items and
// accepted selection hold persistent indexes of the previous model, so they are dropped with it. A
// newly set model starts with nothing expanded, which makes the empty set an exact record and
// spares a walk.
void QBOutlineView::setModel(QAbstractItemModel* model)
{
    QTreeView::setModel(model);
    connectModel();
    rows_.forget();
    pendingSpans_.clear();
    expandedItems_.clear();
    expandedItemsKnown_ = true;
    acceptedSelection_.clear();
}

// Row numbers are counted from the root index, so a new root makes the whole count stale.
void QBOutlineView::setRootIndex(const QModelIndex& index)
{
    QTreeView::setRootIndex(index);
    rows_.forget();
}

// Qt's setModel installs a new selection model through this virtual method, so the connection is
// remade here. Without the disconnect, the earlier selection model could still drive
// selectionDidChange.
void QBOutlineView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    QTreeView::setSelectionModel(selectionModel);
    disconnect(selectionConnection_);
    if (selectionModel)
        selectionConnection_ = connect(selectionModel, &QItemSelectionModel::selectionChanged, this,
                                       &QBOutlineView::selectionDidChange);
}

// Joins the row list to the model's signals. The "about to" signals reach rows_ while the model
// still has its old rows, and the matching "did" signals let it adjust its count, so each pair has
// to stay complete.
void QBOutlineView::connectModel()
{
    // Connections made for the previous model go first; otherwise its later changes would alter a
    // count that belongs to the new one.
    for (const QMetaObject::Connection& connection : std::as_const(modelConnections_))
        disconnect(connection);
    modelConnections_.clear();
    QAbstractItemModel* m = model();
    if (!m)
        return;
    // The rows are counted again where a change leaves no finer word, and Qt lays them out again
    // later for each of these.
    const auto changed = [this] {
        layoutMayBePending_ = true;
        updateAutomaticHeight();
    };
    const auto forget = [this] { rows_.forget(); };
    const auto willChange = [this] { rows_.willChangeRows(); };
    modelConnections_ << connect(m, &QAbstractItemModel::rowsAboutToBeInserted, this, willChange);
    modelConnections_ << connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, willChange);
    modelConnections_ << connect(m, &QAbstractItemModel::rowsAboutToBeMoved, this,
                                 [this](const QModelIndex& from, int, int, const QModelIndex& to) { rows_.willChangeRows(from, to); });
    // A layout change or reset doesn't say which rows went where, so there is nothing to adjust
    // and the count is dropped.
    modelConnections_ << connect(m, &QAbstractItemModel::layoutAboutToBeChanged, this, forget);
    modelConnections_ << connect(m, &QAbstractItemModel::modelAboutToBeReset, this, forget);
    // rows_ is brought up to date before changed runs, because changed may measure the fitting
    // height, which counts and looks up rows through rows_. The removal and move handlers keep the
    // same order.
    modelConnections_ << connect(m, &QAbstractItemModel::rowsInserted, this, [this, changed](const QModelIndex& parent, int first, int last) {
        rows_.didInsertRows(parent, first, last);
        changed();
    });
    modelConnections_ << connect(m, &QAbstractItemModel::rowsRemoved, this, [this, changed](const QModelIndex& parent, int first, int last) {
        rows_.didRemoveRows(parent, first, last);
        changed();
    });
    modelConnections_ << connect(m, &QAbstractItemModel::rowsMoved, this,
                                 [this, changed](const QModelIndex&, int first, int last, const QModelIndex&, int row) {
                                     rows_.didMoveRows(first, last, row);
                                     changed();
                                 });
    // The count is dropped again after the change, since a caller may have asked for a row number
    // between the two signals and caused a new count of the old order.
    modelConnections_ << connect(m, &QAbstractItemModel::layoutChanged, this, [forget, changed] {
        forget();
        changed();
    });
    modelConnections_ << connect(m, &QAbstractItemModel::modelReset, this, [this, forget, changed] {
        // Qt forgets every expansion at a reset.
        expandedItems_.clear();
        // expandedItemsKnown_ can stay as it is: if it was false, the next use clears the set and
        // walks the tree again.
        forget();
        changed();
    });
}

// The flag is cleared before Qt lays out, so that a span set from then on goes straight to Qt. The
// waiting spans follow the layout because Qt marks a span on a row it has already laid out.
void QBOutlineView::doItemsLayout()
{
    layoutMayBePending_ = false;
    QTreeView::doItemsLayout();
    applyPendingSpans();
}

// Qt's span is not needed for a row the delegate calls full width, since drawRow paints it
// separately, so such a request is dropped. Clearing a span is passed on for those rows too.
void QBOutlineView::setFirstColumnSpanned(int row, const QModelIndex& parent, bool span)
{
    const QModelIndex index = model() ? model()->index(row, 0, parent) : QModelIndex();
    if (!index.isValid() || (span && isFullWidthRow(index)))
        return;
    // Removed for both values of span: clearing a span must also cancel one that is still waiting,
    // or the next layout would bring it back.
    pendingSpans_.remove(QPersistentModelIndex(index));
    // Qt's setter runs a posted layout at once. Holding the spans back while one may be pending
    // lets many rows be spanned for the price of a single layout.
    if (span && layoutMayBePending_) {
        pendingSpans_.insert(QPersistentModelIndex(index));
        // Whatever interrupts the waiting layout, one comes before the rows are drawn or measured.
        scheduleDelayedItemsLayout();
        return;
    }
    QTreeView::setFirstColumnSpanned(row, parent, span);
}

// Counts full-width rows and waiting spans as spanned, so a caller that has just set a span reads
// true before the layout has applied it.
bool QBOutlineView::isFirstColumnSpanned(int row, const QModelIndex& parent) const
{
    const QModelIndex index = model() ? model()->index(row, 0, parent) : QModelIndex();
    return index.isValid()
        && (isFullWidthRow(index) || pendingSpans_.contains(QPersistentModelIndex(index))
            || QTreeView::isFirstColumnSpanned(row, parent));
}

// The delegate is asked about the cell in column 0, so each cell of a row gives the same answer.
// Without a delegate no row is full width.
bool QBOutlineView::isFullWidthRow(const QModelIndex& index) const
{
    return delegate_ && index.isValid() && delegate_->isFullWidthItem(this, index.siblingAtColumn(0));
}

// A negative tree position means the tree follows whichever column stands first on screen. With
// columns shown in the order 2, 0, 1 the result is 2.
int QBOutlineView::treeColumn() const
{
    return treePosition() < 0 ? header()->logicalIndex(0) : treePosition();
}

// Counts the parents below the root index, plus one level when the root is decorated. With an
// indentation of 20 and a decorated root, a top-level row gets 20 and its child 40; undecorated,
// they get 0 and 20.
int QBOutlineView::indentationOfIndex(const QModelIndex& index) const
{
    int depth = rootIsDecorated() ? 1 : 0;
    for (QModelIndex parent = index.parent(); parent.isValid() && parent != rootIndex(); parent = parent.parent())
        ++depth;
    return depth * indentation();
}

// Keeps Qt's top and height and replaces the horizontal extent for full-width rows. With a header
// 300 long and an indent of 20, the tree column's cell runs from 20 with width 280; right to left
// it starts at 0 with the same width, as the branches are then on the right.
QRect QBOutlineView::visualRect(const QModelIndex& index) const
{
    const QRect rect = QTreeView::visualRect(index);
    if (!rect.isValid() || !isFullWidthRow(index))
        return rect;
    // Qt's measure of a spanned row: the header's whole length from the viewport's left edge,
    // less the branches in the tree's column.
    int left = 0;
    int width = header()->length();
    if (index.column() == treeColumn()) {
        const int indent = indentationOfIndex(index);
        width -= indent;
        if (!isRightToLeft())
            left += indent;
    }
    return QRect(left, rect.top(), width, rect.height());
}

// Returns column 0 for a point anywhere on a full-width row, so clicks, hover and menus deal with
// one cell per title.
QModelIndex QBOutlineView::indexAt(const QPoint& point) const
{
    QModelIndex index = QTreeView::indexAt(point);
    if (!index.isValid()) {
        // Off every column Qt finds no cell, but a title covers the whole row: the row is asked
        // for again at a shown column.
        for (int visual = 0; visual < header()->count() && !index.isValid(); ++visual)
            if (const int column = header()->logicalIndex(visual); !header()->isSectionHidden(column) && columnWidth(column) > 0)
                index = QTreeView::indexAt(QPoint(columnViewportPosition(column), point.y()));
        // The second lookup serves titles alone. Empty space beside an ordinary row must stay
        // empty, or a click there would count as a click on the row.
        if (!index.isValid() || !isFullWidthRow(index))
            return {};
    }
    return isFullWidthRow(index) ? index.siblingAtColumn(0) : index;
}

void QBOutlineView::applyPendingSpans()
{
    // Top to bottom: Qt finds each row from the one it found last.
    std::vector<std::pair<std::vector<int>, QPersistentModelIndex>> spans;
    // The set is emptied before any span is applied, so a span that arrives meanwhile is kept for
    // the next round. Indexes whose rows have been removed are invalid by now and are skipped.
    for (const QPersistentModelIndex& index : std::exchange(pendingSpans_, {})) {
        if (!index.isValid())
            continue;
        std::vector<int> rows;
        // Builds the path of row numbers from the top down. Row 2 under top-level row 0 gives {0,
        // 2}, which sorts before {1}, so comparing paths gives the order on screen.
        for (QModelIndex at = index; at.isValid(); at = at.parent())
            rows.insert(rows.begin(), at.row());
        spans.emplace_back(std::move(rows), index);
    }
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Calls Qt's setter directly; this class's own version could put the span back among the
    // waiting ones.
    for (const auto& [rows, index] : spans)
        QTreeView::setFirstColumnSpanned(index.row(), index.parent(), true);
}

void QBOutlineView::paintEvent(QPaintEvent* event)
{
    // A layout Qt ran on its own (expandAll runs one without the waiting one) left spans waiting.
    if (!pendingSpans_.isEmpty()) {
        // If a layout is still waiting, running it applies the spans through doItemsLayout and the
        // next call finds none left. If Qt has already laid the rows out, nothing runs here and
        // the next call does the work.
        executeDelayedItemsLayout();
        applyPendingSpans();
    }
    QTreeView::paintEvent(event);
}

bool QBOutlineView::viewportEvent(QEvent* event)
{
    // Qt keeps its hovered item to itself; a full-width row drawn here follows the same one.
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        // Uses this class's indexAt, so hovering any part of a title records its column 0 cell.
        // The event still goes to Qt below, which keeps its own hover state for ordinary rows.
        hoveredIndex_ = indexAt(static_cast<QHoverEvent*>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        hoveredIndex_ = QPersistentModelIndex();
        break;
    default:
        break;
    }
    return QTreeView::viewportEvent(event);
}

// Each call makes a new cell, which the caller owns. An identifier with no registered factory
// gives null.
std::unique_ptr<QBTableCellView> QBOutlineView::makeViewWithIdentifier(const QString& identifier) const
{
    const auto factory = cellFactories_.constFind(identifier);
    return factory == cellFactories_.cend() ? nullptr : (*factory)();
}

QBTableCellView* QBOutlineView::cellViewForIndex(const QModelIndex& index)
{
    return delegate_ && index.isValid() ? delegate_->viewForItem(this, index.column(), index) : nullptr;
}

// Configuration ------------------------------------------------------------------

void QBOutlineView::setAllowsCustomization(bool allows)
{
    allowsCustomization_ = allows;
    // The menu and its connections are made once. Going on when the menu exists would connect the
    // header a second time and open the menu twice for one request.
    if (!allows || headerMenu_)
        return;
    headerMenu_ = new QMenu(this);
    // The entries are filled in each time the menu opens, so titles and check marks follow the
    // columns as they are then.
    connect(headerMenu_, &QMenu::aboutToShow, this, &QBOutlineView::updateHeaderMenu);
    header()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { headerMenu_->popup(header()->mapToGlobal(position)); });
}

// A colour set here shows only once the alternate colour is valid as well; backgroundColorForIndex
// needs both.
void QBOutlineView::setRowBackgroundColor(const QColor& color)
{
    rowBackgroundColor_ = color;
    viewport()->update();
}

void QBOutlineView::setAlternateRowBackgroundColor(const QColor& color)
{
    alternateRowBackgroundColor_ = color;
    viewport()->update();
}

void QBOutlineView::setShowsGrid(bool shows)
{
    showsGrid_ = shows;
    viewport()->update();
}

QString QBOutlineView::expandedItemsDefaultsKey() const
{
    // With the autosave name "Main" the key is "NSOutlineView Items Main". Lists already stored
    // are found by this exact text, so changing it would lose the saved expansion.
    return QStringLiteral("NSOutlineView Items %1").arg(autosaveName_);
}

bool QBOutlineView::hasSavedExpandedItems() const
{
    if (autosaveName_.isEmpty() || !autosaveExpandedItems_)
        return false;
    // The type of the value is tested, not its length: an empty list counts as saved, which tells
    // a fully collapsed tree apart from one that has no record.
    const QVariant saved = QBUserDefaults::standardUserDefaults()->objectForKey(expandedItemsDefaultsKey());
    return saved.metaType().id() == QMetaType::QStringList || saved.metaType().id() == QMetaType::QVariantList;
}

// Rows ---------------------------------------------------------------------------

int QBOutlineView::numberOfRows() const
{
    return rows_.count();
}

// Each condition guards the scroll bar's value: with pixel scrolling it is not a row number, and
// while a layout is pending it may still describe the old rows.
bool QBOutlineView::answersOnScreen() const
{
    // Before the first count (which looks at every row) a row on screen is found from the top
    // row shown, when the rows are laid out and scrolled by rows.
    return !rows_.isCounted() && !layoutMayBePending_ && verticalScrollMode() == QAbstractItemView::ScrollPerItem;
}

int QBOutlineView::rowForIndex(const QModelIndex& index) const
{
    // A negative answer from rowOnScreen means that the row couldn't be placed from the screen,
    // not that it has no number, so the full row list is asked next.
    if (index.isValid() && answersOnScreen())
        if (const int onScreen = rowOnScreen(index.siblingAtColumn(0)); onScreen >= 0)
            return onScreen;
    return rows_.rowOfIndex(index);
}

// Walks up from the row until it reaches the one at the viewport's top edge. With the bar at 40
// and rows 17 high, a row whose top is at 34 takes two steps and gets number 42. Returns -1 for a
// row that is off screen or when the walk meets a row without a rectangle.
int QBOutlineView::rowOnScreen(const QModelIndex& first) const
{
    // The top row shown is the scroll bar's number; the rows between it and this one are counted.
    QRect rect = visualRect(first);
    if (!rect.isValid() || rect.bottom() < 0 || rect.top() >= viewport()->height())
        return -1;
    int above = 0;
    for (QModelIndex row = first; rect.top() > 0; ++above) {
        row = indexAbove(row);
        rect = row.isValid() ? visualRect(row) : QRect();
        if (!rect.isValid())
            return -1;
    }
    return verticalScrollBar()->value() + above;
}

QModelIndex QBOutlineView::indexForRow(int row) const
{
    // A shown row is at least one pixel high, so a row further below the top than the viewport has
    // pixels can't be on screen. This also bounds the walk.
    if (const int top = verticalScrollBar()->value(); answersOnScreen() && row >= top && row - top <= viewport()->height()) {
        QModelIndex index = indexAt(QPoint(0, 0)).siblingAtColumn(0);
        for (int at = top; at < row && index.isValid(); ++at)
            index = indexBelow(index);
        // The walk can run past the bottom edge, or start from the wrong place when no row lies at
        // the top. Turning the index back into a number catches both, and the row list answers
        // instead.
        if (index.isValid() && rowOnScreen(index) == row)
            return index;
    }
    return rows_.indexOfRow(row);
}

// Selected items without a row number, such as those under a collapsed parent, are left out. The
// numbers are sorted because the selection model keeps the order in which things were selected.
QList<qint64> QBOutlineView::selectedRowIndexes() const
{
    QList<qint64> result;
    if (!selectionModel())
        return result;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (const int row = rowForIndex(index); row >= 0)
            result.append(row);
    std::sort(result.begin(), result.end());
    return result;
}

// Numbers that match no row are skipped. Without extend, an empty list therefore clears the
// selection; with it, an empty list changes nothing.
void QBOutlineView::selectRowIndexes(const QList<qint64>& rowIndexes, bool extend)
{
    if (!selectionModel())
        return;
    // The rows are gathered into one selection and applied in one call, so selectionChanged fires
    // at most once and the delegate isn't asked about half-built selections.
    QItemSelection selection;
    for (const qint64 row : rowIndexes)
        if (const QModelIndex index = indexForRow(int(row)); index.isValid())
            selection.select(index, index);
    selectionModel()->select(selection, (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect)
                                            | QItemSelectionModel::Rows);
}

QModelIndexList QBOutlineView::selectedItems() const
{
    QModelIndexList items;
    for (const qint64 row : selectedRowIndexes())
        items.append(indexForRow(int(row)));
    return items;
}

// Covers the viewport's whole width, whatever the columns take up. A number without a row gives a
// null rectangle, which adds nothing when united with others.
QRect QBOutlineView::rectOfRow(int row) const
{
    const QModelIndex index = indexForRow(row);
    if (!index.isValid())
        return {};
    const QRect rect = visualRect(index);
    return QRect(0, rect.top(), viewport()->width(), rect.height());
}

// Gives logical column numbers in the order they stand on screen, leaving out the hidden ones.
QList<int> QBOutlineView::visibleTableColumns() const
{
    QList<int> columns;
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(logical))
            columns.append(logical);
    }
    return columns;
}

void QBOutlineView::noteHeightOfRowsChanged()
{
    // A change of height moves every row below it, so a repaint isn't enough: Qt has to lay the
    // rows out again.
    rows_.forget();
    scheduleDelayedItemsLayout();
    updateAutomaticHeight();
}

void QBOutlineView::scrollRowIndexesToVisible(const QList<qint64>& rowIndexes)
{
    if (rowIndexes.isEmpty())
        return;
    // The visible range is read at the viewport's top and bottom pixels. When the rows end above
    // the bottom edge there is no row there, and the last row of all closes the range.
    const int first = rowForIndex(indexAt(QPoint(0, 0)));
    int last = rowForIndex(indexAt(QPoint(0, viewport()->height() - 1)));
    if (last < 0)
        last = numberOfRows() - 1;
    const qint64 start = std::max(first, 0);
    // One past the last visible row. With rows 10 to 20 on screen, start is 10 and end is 21: the
    // list {12, 15} scrolls nothing, {12, 25} scrolls to 25, and {5, 25} scrolls to both in turn,
    // so the view ends at 25.
    const qint64 end = last + 1;
    const qint64 lowest = *std::min_element(rowIndexes.begin(), rowIndexes.end());
    const qint64 highest = *std::max_element(rowIndexes.begin(), rowIndexes.end());
    if (lowest < start)
        scrollTo(indexForRow(int(lowest)));
    if (highest >= end)
        scrollTo(indexForRow(int(highest)));
}

// Expansion ----------------------------------------------------------------------

void QBOutlineView::itemExpansionDidChange(const QModelIndex& index, bool expanded)
{
    // A valid index reports one item, and both records are adjusted in place. An invalid index
    // stands for a change to the whole tree: the count is dropped and the set is marked unknown,
    // to be collected again when next needed.
    if (index.isValid()) {
        rows_.didChangeExpansion(index, expanded);
        if (expanded)
            expandedItems_.insert(QPersistentModelIndex(index.siblingAtColumn(0)));
        else
            expandedItems_.remove(QPersistentModelIndex(index.siblingAtColumn(0)));
    } else {
        rows_.forget();
        expandedItemsKnown_ = false;
    }
    updateAutomaticHeight();
    // restoreExpandedItems opens its items one at a time. Saving after each would replace the
    // stored list with a partial one.
    if (restoringExpansion_)
        return;
    // Inside a bracketed group of changes the save is only noted; endExpansionChanges writes once
    // at the end.
    if (expansionChangesDepth_ > 0)
        expansionSavePending_ = true;
    else
        saveExpandedItems();
}

// Must balance an earlier increase of the depth. The pending flag is read and reset only when the
// depth comes back to zero, because the first test short-circuits, so closing an inner group
// leaves the save to the outermost one.
void QBOutlineView::endExpansionChanges()
{
    if (--expansionChangesDepth_ > 0 || !std::exchange(expansionSavePending_, false))
        return;
    saveExpandedItems();
}

// Goes into collapsed items as well, since an item can stay expanded under a closed parent and
// shows its children again when that parent opens. Needs a model, and visits every row the model
// reports below the parent.
void QBOutlineView::collectExpandedItems(const QModelIndex& parent)
{
    const int count = model()->rowCount(parent);
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = model()->index(row, 0, parent);
        if (isExpanded(index))
            expandedItems_.insert(QPersistentModelIndex(index));
        if (model()->rowCount(index) > 0)
            collectExpandedItems(index);
    }
}

QModelIndexList QBOutlineView::shownExpandedItems()
{
    // Sets the flag and, if the record was unknown, rebuilds it. The walk over the whole tree is
    // thus put off until a list is really wanted.
    if (!std::exchange(expandedItemsKnown_, true)) {
        expandedItems_.clear();
        collectExpandedItems(rootIndex());
    }
    // The removed items go first, by themselves: a walk that erases from a QHash as it goes can
    // meet an item twice, when an erase shifts back one it met at the start of the table.
    expandedItems_.removeIf([](const QPersistentModelIndex& item) { return !item.isValid(); });
    // Each opened item whose parents are all open, top to bottom (by its rows from the root).
    std::vector<std::pair<std::vector<int>, QModelIndex>> found;
    for (const QPersistentModelIndex& item : std::as_const(expandedItems_)) {
        const QModelIndex index = item;
        std::vector<int> rows;
        bool shown = index.model() == model();
        QModelIndex at = index;
        // Climbs to the root index and stops at the first closed parent. The item itself isn't
        // tested, as being in the set already says it is open.
        for (; shown && at.isValid() && at != rootIndex(); at = at.parent()) {
            rows.push_back(at.row());
            shown = at == index || isExpanded(at);
        }
        // An item outside the shown root runs out of parents without meeting it and is left out.
        if (shown && at == rootIndex()) {
            std::reverse(rows.begin(), rows.end());
            found.emplace_back(std::move(rows), index);
        }
    }
    // A path sorts before the longer paths that begin with it, {1} before {1, 0}, so a parent
    // precedes its children and a restore opens them in that order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QModelIndexList items;
    items.reserve(qsizetype(found.size()));
    for (const auto& [rows, index] : found)
        items.append(index);
    return items;
}

void QBOutlineView::saveExpandedItems()
{
    if (autosaveName_.isEmpty() || !autosaveExpandedItems_ || !delegate_ || !model())
        return;
    QStringList texts;
    // Items for which the delegate gives anything but a text are left out, matching
    // restoreExpandedItems, which reads texts alone.
    for (const QModelIndex& index : shownExpandedItems())
        if (const QVariant object = delegate_->persistentObjectForItem(this, index); object.metaType().id() == QMetaType::QString)
            texts.append(object.toString());
    // Written even when the list is empty, so that collapsing the last item replaces the earlier
    // list.
    QBUserDefaults::standardUserDefaults()->setObject(texts, expandedItemsDefaultsKey());
}

void QBOutlineView::restoreExpandedItems()
{
    if (autosaveName_.isEmpty() || !autosaveExpandedItems_ || !delegate_ || !model())
        return;
    const QVariant saved = QBUserDefaults::standardUserDefaults()->objectForKey(expandedItemsDefaultsKey());
    // Only a list of texts: any other shape is ignored.
    if (saved.metaType().id() != QMetaType::QStringList && saved.metaType().id() != QMetaType::QVariantList)
        return;
    // Holds back saving while the items open; itemExpansionDidChange still updates the row count
    // and the height for each.
    restoringExpansion_ = true;
    for (const QVariant& entry : saved.toList()) {
        if (entry.metaType().id() != QMetaType::QString)
            continue;
        const QModelIndex index = delegate_->itemForPersistentObject(this, entry);
        // An entry whose item no longer exists, or whose index belongs to another model, is passed
        // over and the rest are still restored.
        if (index.isValid() && index.model() == model())
            expand(index);
    }
    restoringExpansion_ = false;
}

void QBOutlineView::expandOneLevel()
{
    if (!model())
        return;
    // The items are collected before any is opened. Opening during the loop would shift the row
    // numbers and also reach the newly revealed children, expanding more than one level.
    // Persistent indexes stay right if the model changes its rows meanwhile.
    QList<QPersistentModelIndex> collected;
    for (int row = 0; row < numberOfRows(); ++row) {
        const QModelIndex index = indexForRow(row);
        if (model()->hasChildren(index) && !isExpanded(index))
            collected.append(index);
    }
    for (const QPersistentModelIndex& index : std::as_const(collected))
        expand(index);
}

// Closes the open items that have no open child, the innermost level. With A open, B open inside
// it and only leaves in B, the first call closes B and the second closes A.
void QBOutlineView::collapseOneLevel()
{
    if (!model())
        return;
    QList<QPersistentModelIndex> collected;
    for (int row = 0; row < numberOfRows(); ++row) {
        const QModelIndex index = indexForRow(row);
        if (!model()->hasChildren(index) || !isExpanded(index))
            continue;
        bool hasOpenChild = false;
        for (int child = 0; child < model()->rowCount(index) && !hasOpenChild; ++child) {
            const QModelIndex childIndex = model()->index(child, 0, index);
            hasOpenChild = model()->hasChildren(childIndex) && isExpanded(childIndex);
        }
        if (!hasOpenChild)
            collected.append(index);
    }
    for (const QPersistentModelIndex& index : std::as_const(collected))
        collapse(index);
}

// Hiding a row changes nothing in the model, so no model signal reaches the row list and it has to
// be told here, after Qt has taken the change.
void QBOutlineView::setRowHidden(int row, const QModelIndex& parent, bool hide)
{
    QTreeView::setRowHidden(row, parent, hide);
    rows_.didChangeRowsUnder(parent);
}

// Qt opens the items here without a signal for each, so neither the count nor the set of open
// items can be adjusted step by step. The set is collected again when next asked for.
void QBOutlineView::expandAll()
{
    QTreeView::expandAll();
    rows_.forget();
    expandedItemsKnown_ = false;
    // Qt lays the rows out in place of the waiting layout.
    applyPendingSpans();
}

// Nothing is open afterwards, so the empty set is exact and needs no walk of the tree.
void QBOutlineView::collapseAll()
{
    QTreeView::collapseAll();
    rows_.forget();
    expandedItems_.clear();
    expandedItemsKnown_ = true;
}

// Which items end up open depends on the tree's shape, so the set is marked unknown rather than
// worked out here.
void QBOutlineView::expandToDepth(int depth)
{
    QTreeView::expandToDepth(depth);
    rows_.forget();
    expandedItemsKnown_ = false;
    // Qt lays the rows out in place of the waiting layout.
    applyPendingSpans();
}

void QBOutlineView::expandRecursively(const QModelIndex& index, int depth)
{
    QTreeView::expandRecursively(index, depth);
    rows_.forget();
    expandedItemsKnown_ = false;
    // Qt lays the rows out in place of the waiting layout.
    applyPendingSpans();
}

// Does what expandAll leaves out: it announces the change, then reports it without an index so
// that the height is fitted and the expansion saved. Listeners are told before the save.
void QBOutlineView::expandEverything()
{
    expandAll();
    emit allItemsExpansionDidChange(true);
    itemExpansionDidChange();
}

void QBOutlineView::collapseEverything()
{
    collapseAll();
    emit allItemsExpansionDidChange(false);
    itemExpansionDidChange();
}

// Height ---------------------------------------------------------------------------

void QBOutlineView::setAutomaticHeight(bool automatic)
{
    automaticHeight_ = automatic;
    updateAutomaticHeight();
}

// Adds both frame edges, the header when shown, and the height of each row. A frame of 1, a header
// of 24 and three rows of 17 make 2 + 24 + 51 = 77. The cost grows with the number of rows.
int QBOutlineView::fittingHeight() const
{
    int height = 2 * frameWidth();
    if (!isHeaderHidden())
        height += header()->sizeHint().height();
    for (int row = 0; row < numberOfRows(); ++row)
        height += rowHeight(indexForRow(row));
    return height;
}

void QBOutlineView::updateAutomaticHeight()
{
    if (!automaticHeight_)
        return;
    const int target = fittingHeight();
    // While an animation runs, the height it is heading for is compared, not the one it is passing
    // through; otherwise each step would look like a difference and start another animation.
    const int current = heightAnimation_ ? heightAnimation_->endValue().toInt() : height();
    // Nothing is done when the target is already met and the height is fixed. If minimum and
    // maximum still differ, the animation runs even for an equal height. Both heights are
    // integers, so the tolerance amounts to equality.
    if (std::abs(current - target) < 1e-6 && minimumHeight() == maximumHeight())
        return;
    if (heightAnimation_)
        heightAnimation_->stop();
    auto* animation = new QPropertyAnimation(this, "animatedHeight", this);
    animation->setDuration(250);
    animation->setStartValue(height());
    animation->setEndValue(target);
    heightAnimation_ = animation;
    // Each animation deletes itself when it ends or when a later change stops it.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QBOutlineView::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    updateAutomaticHeight();
}

// Selection --------------------------------------------------------------------------

void QBOutlineView::selectionDidChange()
{
    // Applying the delegate's answer changes the selection and comes straight back here; the flag
    // keeps the delegate from being asked about its own answer.
    if (applyingSelection_)
        return;
    const QList<qint64> proposed = selectedRowIndexes();
    if (delegate_) {
        const std::optional<QList<qint64>> answer = delegate_->selectionIndexesForProposedSelection(this, proposed);
        // No answer leaves the proposed selection alone, while an empty list is an answer and
        // clears it.
        if (answer && *answer != proposed) {
            applyingSelection_ = true;
            selectRowIndexes(*answer);
            applyingSelection_ = false;
        }
    }
    // Recorded after the delegate's correction. While the delegate is being asked,
    // acceptedSelectedRowIndexes thus still gives the previous selection. The indexes are
    // persistent, so they follow their rows through later changes.
    acceptedSelection_.clear();
    for (const QModelIndex& index : selectionModel()->selectedRows())
        acceptedSelection_.append(index);
}

// The numbers are worked out afresh at each call; accepted rows that have no number at that moment
// are left out.
QList<qint64> QBOutlineView::acceptedSelectedRowIndexes() const
{
    QList<qint64> result;
    for (const QPersistentModelIndex& index : acceptedSelection_)
        if (const int row = rowForIndex(index); row >= 0)
            result.append(row);
    std::sort(result.begin(), result.end());
    return result;
}

// Clicks -------------------------------------------------------------------------------

void QBOutlineView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Read before the base call, which changes the selection. Afterwards a row that was just
    // selected couldn't be told from one selected earlier.
    const bool wasSelected = index.isValid() && selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    bool allowed = true;
    if (index.isValid() && !wasSelected && delegate_) {
        const std::optional<bool> answer = delegate_->validateProposedFirstResponder(
            this, nullptr, nullptr, index.column(), index.siblingAtColumn(0));
        allowed = answer.value_or(true);
    }
    QTreeView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !index.isValid())
        return;
    // In this mode the first click edits at once unless the delegate said no. The delegate's
    // answer has no effect on the delayed path below.
    if (makeFirstResponderOnFirstClick_) {
        if (allowed)
            handleSingleClick(event->position().toPoint());
        return;
    }
    const bool stillSelected = selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent());
    // A click on a row that was selected before and still is may start editing, after a delay that
    // leaves time for a double click or a drag. A modifier click that deselects the row doesn't
    // qualify.
    if (wasSelected && stillSelected) {
        pendingClickPosition_ = event->position().toPoint();
        singleClickTimer_.start();
    }
}

void QBOutlineView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click never starts editing.
    singleClickTimer_.stop();
    QTreeView::mouseDoubleClickEvent(event);
}

// Moving with a button held is the start of a drag, so the waiting edit is dropped. Plain hovering
// leaves it running.
void QBOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton)
        singleClickTimer_.stop();
    QTreeView::mouseMoveEvent(event);
}

// Ends the wait early and handles the click now. With no click waiting it does nothing, and the
// timer is stopped first so that the click isn't handled twice.
void QBOutlineView::firePendingSingleClick()
{
    if (!singleClickTimer_.isActive())
        return;
    singleClickTimer_.stop();
    handleSingleClick(pendingClickPosition_);
}

void QBOutlineView::handleSingleClick(const QPoint& position)
{
    // The cell is looked up from the position when the wait is over, so it is the one under that
    // point now, even if rows have moved since the press.
    const QModelIndex index = indexAt(position);
    if (index.isValid() && (index.flags() & Qt::ItemIsEditable))
        edit(index);
}

// Keys ------------------------------------------------------------------------------------

void QBOutlineView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        // The delegate gets the items first; deleteSelection is the fallback when it reports that
        // it didn't handle them. The key is accepted in either case and doesn't travel on to a
        // parent widget.
        if (delegate_ && !delegate_->deleteItems(this, selectedItems()))
            delegate_->deleteSelection();
        event->accept();
        return;
    case Qt::Key_Space:
        // Space with a modifier goes on to Qt, which uses it for keyboard selection.
        if (event->modifiers() == Qt::NoModifier) {
            togglePreviewPopover();
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}

// Menus --------------------------------------------------------------------------------------

bool QBOutlineView::validatesAction(const QString& action)
{
    static const QStringList actions = {QStringLiteral("selectAll:"), QStringLiteral("expand:"),
                                        QStringLiteral("expandAll:"), QStringLiteral("collapse:"),
                                        QStringLiteral("collapseAll:")};
    // The name is the whole test: the answer doesn't depend on the selection or on whether any row
    // can still be expanded.
    return actions.contains(action);
}

void QBOutlineView::updateHeaderMenu()
{
    if (!headerMenu_)
        return;
    headerMenu_->clear();
    if (!model())
        return;
    QPointer<QBOutlineView> weak(this);
    for (int column = 0; column < model()->columnCount(); ++column) {
        QAction* item = headerMenu_->addAction(model()->headerData(column, Qt::Horizontal).toString());
        item->setIcon(model()->headerData(column, Qt::Horizontal, Qt::DecorationRole).value<QIcon>());
        item->setCheckable(true);
        item->setChecked(!header()->isSectionHidden(column));
        // The action keeps the column's logical number, so it toggles the right column even after
        // the user has reordered the header.
        connect(item, &QAction::triggered, this, [weak, column] {
            if (!weak)
                return;
            weak->header()->setSectionHidden(column, !weak->header()->isSectionHidden(column));
            QBNotificationCenter::defaultCenter().post(NSOutlineViewColumnDidResizeNotification, weak.data(),
                                                       {{QStringLiteral("NSTableColumn"), column}});
        });
    }
}

// The menu's actions are added to the view too, which lets their shortcuts work without opening
// the menu. The earlier menu's actions are removed first. Actions added to the menu after this
// call aren't picked up.
void QBOutlineView::setContextMenu(QMenu* menu)
{
    if (contextMenu_)
        for (QAction* action : contextMenu_->actions())
            removeAction(action);
    contextMenu_ = menu;
    if (menu)
        addActions(menu->actions());
}

QMenu* QBOutlineView::menuForPosition(const QPoint& position)
{
    if (!isActiveWindow())
        return nullptr;
    const QModelIndex index = indexAt(position);
    const int row = rowForIndex(index);
    // A click on an unselected row selects it first, so the menu's commands act on the row under
    // the pointer. A click on a selected row keeps a multiple selection, and one on empty space
    // leaves the selection as it is.
    if (row >= 0 && !selectionModel()->isRowSelected(index.row(), index.parent())) {
        QList<qint64> proposed{row};
        if (delegate_)
            proposed = delegate_->selectionIndexesForProposedSelection(this, proposed).value_or(proposed);
        selectRowIndexes(proposed);
    }
    setFocus(Qt::MouseFocusReason);
    // Emitted before the menu is returned, so listeners can bring its actions up to date for the
    // new selection before it shows.
    emit contextMenuWillOpen();
    return contextMenu_;
}

void QBOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    if (QMenu* menu = menuForPosition(event->pos()))
        menu->popup(event->globalPos());
    event->accept();
}

void QBOutlineView::togglePreviewPopover()
{
    if (previewPopover_) {
        // When the popover is open this call closes it. The pointer is cleared and the block taken
        // off before close, so the closing popover doesn't report back to the view.
        QBPopover* popover = previewPopover_;
        previewPopover_ = nullptr;
        popover->setBlock(nullptr);
        popover->close();
        return;
    }
    if (!delegate_ || !delegate_->implementsPreview())
        return;
    const QModelIndexList items = selectedItems();
    QRect anchor;
    // The union also covers rows lying between the selected ones, so the popover is placed against
    // the whole stretch.
    for (const QModelIndex& item : items)
        anchor = anchor.united(rectOfRow(rowForIndex(item)));
    std::unique_ptr<QBViewController> controller = delegate_->previewViewControllerForItems(this, items);
    if (!controller)
        return;
    QBPopover* popover = QBPopover::popoverWithContentViewController(std::move(controller));
    previewPopover_ = popover;
    QPointer<QBOutlineView> weak(this);
    // The popover can also close by itself; the block then clears the pointer, so the next toggle
    // opens a new one. The weak pointer covers a popover that outlives the view.
    popover->showRelativeToRect(anchor, viewport(), QBPopover::MinYEdge, [weak](QBPopover*) {
        if (weak)
            weak->previewPopover_ = nullptr;
    });
}

// Editing ---------------------------------------------------------------------------------------

void QBOutlineView::saveEditedItem()
{
    // Cleared before any test, so leaving early gives restoreEditedItem nothing to act on instead
    // of an older edit.
    editedItem_ = QVariant();
    editedViewTag_ = 0;
    if (!delegate_ || state() != QAbstractItemView::EditingState)
        return;
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !viewport()->isAncestorOf(focus))
        return;
    const QModelIndex index = currentIndex();
    if (rowForIndex(index) < 0)
        return;
    // The delegate's persistent form is kept rather than an index, because a model reset would
    // invalidate the index.
    editedItem_ = delegate_->persistentObjectForItem(this, index.siblingAtColumn(0));
    // A focused widget without the property gives 0, which restoreEditedItem takes to mean that no
    // particular child had the focus.
    editedViewTag_ = focus->property("qbTag").toLongLong();
}

// Counterpart of saveEditedItem, for use once the rows are back. An item that is gone, or has no
// row because a parent is closed, isn't edited again.
void QBOutlineView::restoreEditedItem()
{
    if (!editedItem_.isValid() || !delegate_)
        return;
    const QModelIndex item = delegate_->itemForPersistentObject(this, editedItem_);
    if (!item.isValid() || rowForIndex(item) < 0)
        return;
    const QModelIndex cell = item.siblingAtColumn(0);
    selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setCurrentIndex(cell);
    edit(cell);
    if (editedViewTag_ == 0)
        return;
    // If the cell has no index widget, the widget that took the focus when editing began is used,
    // provided it lies inside the viewport.
    QWidget* editor = indexWidget(cell) ? indexWidget(cell) : QApplication::focusWidget();
    if (!editor || !viewport()->isAncestorOf(editor))
        return;
    for (QWidget* child : editor->findChildren<QWidget*>())
        if (child->property("qbTag").toLongLong() == editedViewTag_) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// Scrolling ---------------------------------------------------------------------------------------

int QBOutlineView::verticalOffset() const
{
    // Rows of several heights scrolled by rows: Qt's offset measures every row above the screen,
    // the first time each. The item views only compare offsets (where a press started against
    // the moves after it), so the offset is carried from the last one over the rows scrolled
    // since, each measured; a jump of more than a screen's rows counts the top row's height.
    if (uniformRowHeights() || verticalScrollMode() != QAbstractItemView::ScrollPerItem)
        return QTreeView::verticalOffset();
    const int top = verticalScrollBar()->value();
    // Stores the new top row while reading the old one, so each scrolled distance is counted once,
    // even though the method is const.
    const int scrolled = top - std::exchange(offsetTopRow_, top);
    QModelIndex row = indexAt(QPoint(0, 0));
    if (!row.isValid() || scrolled == 0)
        return offsetPixels_;
    // Walking a long jump row by row would measure everything passed. The estimate is exact only
    // if all those rows are as high as the top one.
    if (std::abs(scrolled) > std::max(1, viewport()->height()))
        return offsetPixels_ += scrolled * rowHeight(row);
    // Down: the rows just above the top one went by; up: the top one and those below it.
    for (int step = 0; step < std::abs(scrolled) && row.isValid(); ++step) {
        // Going down from top row 10 to 12 adds the heights of rows 11 and 10; going back up
        // subtracts those of 10 and 11. Both ways cover the same rows, so the offset returns to
        // its earlier value.
        if (scrolled > 0)
            row = indexAbove(row);
        offsetPixels_ += (scrolled > 0 ? 1 : -1) * rowHeight(row);
        if (scrolled < 0)
            row = indexBelow(row);
    }
    return offsetPixels_;
}

// Drawing ----------------------------------------------------------------------------------------

int QBOutlineView::shownRowNumber(const QModelIndex& index) const
{
    // Rows of one height give their number by their place, without the row list.
    return uniformRowHeights() ? (visualRect(index).top() + verticalOffset()) / std::max(1, rowHeight(index))
                               : rowForIndex(index);
}

// Gives an invalid colour unless both row colours are set. Rows 0, 2 and 4 take the first colour,
// rows 1, 3 and 5 the alternate one.
QColor QBOutlineView::backgroundColorForIndex(const QModelIndex& index) const
{
    if (!rowBackgroundColor_.isValid() || !alternateRowBackgroundColor_.isValid())
        return {};
    return shownRowNumber(index) % 2 ? alternateRowBackgroundColor_ : rowBackgroundColor_;
}

bool QBOutlineView::rowEditorHasFocus(const QModelIndex& index) const
{
    // Qt's test: the current row's number, then each column's editor.
    const QWidget* focus = QApplication::focusWidget();
    // Only the row numbers are compared, so a row with the same number under another parent
    // passes. The editor lookup below uses this row's own parent and tells the two apart.
    if (!focus || currentIndex().row() != index.row())
        return false;
    for (int column = 0; column < header()->count(); ++column)
        if (const QWidget* editor = indexWidget(model()->index(index.row(), column, index.parent()));
            editor && (editor == focus || editor->isAncestorOf(focus)))
            return true;
    return false;
}

// With column 0 at 0 and a last column at 200 that is 100 wide, the span runs from 0 with width
// 300. Right to left, with the last column at 0 and column 0 at 200 and 100 wide, the width is 100
// + 200 - 0, again 300.
QRect QBOutlineView::fullWidthSpan(int top, int height) const
{
    // From the first column's place to the end of the last one (the other way right to left).
    const QHeaderView* columns = header();
    const int lastColumn = columns->logicalIndex(columns->count() - 1);
    const int first = columnViewportPosition(0);
    const int last = columnViewportPosition(lastColumn);
    if (isRightToLeft())
        return QRect(last, top, columns->sectionSize(0) + first - last, height);
    return QRect(first, top, last + columns->sectionSize(lastColumn) - first, height);
}

QStyleOptionViewItem QBOutlineView::fullWidthCellOption(const QStyleOptionViewItem& option, const QModelIndex& cell,
                                                        const QRect& branches) const
{
    QStyleOptionViewItem cellOption = option;
    cellOption.showDecorationSelected = selectionBehavior() == SelectRows || option.showDecorationSelected;
    cellOption.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    if (rowEditorHasFocus(cell))
        cellOption.state |= QStyle::State_Active;
    if (selectionModel()->isSelected(cell))
        cellOption.state |= QStyle::State_Selected;
    // When all columns show the focus, drawFullWidthRow draws one frame across the row instead, so
    // the cell must not draw its own.
    if (hasFocus() && currentIndex() == cell && !allColumnsShowFocus())
        cellOption.state |= QStyle::State_HasFocus;
    // Row and parent are compared instead of the index, because with row selection the pointer
    // over any cell lights the whole row.
    const bool hovered = hoveredIndex_.isValid() && hoveredIndex_.row() == cell.row() && hoveredIndex_.parent() == cell.parent()
        && (selectionBehavior() == SelectRows || hoveredIndex_ == cell);
    const bool overBranches = branches.contains(viewport()->mapFromGlobal(QCursor::pos()));
    // When the style doesn't extend the selection to the branches, the pointer over them doesn't
    // light the title either.
    cellOption.state.setFlag(QStyle::State_MouseOver, hovered && (option.showDecorationSelected || !overBranches));
    if (option.state & QStyle::State_Enabled) {
        // A disabled cell takes the disabled colours even in an active window; otherwise the
        // active state decides between active and inactive. A disabled view keeps the palette
        // group it came with.
        QPalette::ColorGroup group = QPalette::Inactive;
        if (!(model()->flags(cell) & Qt::ItemIsEnabled)) {
            cellOption.state &= ~QStyle::State_Enabled;
            group = QPalette::Disabled;
        } else if (cellOption.state & QStyle::State_Active) {
            group = QPalette::Active;
        }
        cellOption.palette.setCurrentColorGroup(group);
    }
    if (alternatingRowColors())
        cellOption.features.setFlag(QStyleOptionViewItem::Alternate, shownRowNumber(cell) & 1);
    return cellOption;
}

// The title is the content of column 0, so nothing is drawn when that column is hidden.
void QBOutlineView::drawFullWidthRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QModelIndex cell = index.siblingAtColumn(0);
    if (!cell.isValid() || header()->count() == 0 || header()->isSectionHidden(0))
        return;
    const QRect span = fullWidthSpan(option.rect.top(), option.rect.height());
    // The first column holds the branches when it is the tree's.
    const bool hasBranches = treeColumn() == 0;
    const int indent = hasBranches ? indentationOfIndex(cell) : 0;
    // With a span from 0 to 299 and an indent of 20, the branches take 0 to 19, or 280 to 299
    // right to left. Without branches the rectangle is empty.
    const QRect branches(isRightToLeft() ? span.right() + 1 - indent : span.left(), span.top(), indent, span.height());
    QStyleOptionViewItem cellOption = fullWidthCellOption(option, cell, branches);

    // The row's background under the branches (selected, alternate) and under the cell (alternate
    // only: the delegate paints the selection), then the branches and the cell.
    const auto drawPanel = [&](const QRect& rect, bool selectable) {
        QStyleOptionViewItem panel = cellOption;
        panel.rect = rect;
        if (selectable)
            panel.showDecorationSelected = style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, &panel, this);
        else
            panel.state &= ~QStyle::State_Selected;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &panel, painter, this);
    };
    cellOption.rect = span;
    if (hasBranches) {
        // A deeply nested row can have an indent wider than its columns; clipping keeps the
        // branches from painting past the span.
        const bool clips = branches.width() > span.width();
        if (clips) {
            painter->save();
            painter->setClipRect(span);
        }
        drawPanel(branches, true);
        // The cell gets what the branches leave: 20 to 299 in the example above, or 0 to 279 right
        // to left, where only the width changes.
        cellOption.rect.setWidth(span.width() - indent);
        if (!isRightToLeft())
            cellOption.rect.moveLeft(span.left() + indent);
        drawPanel(cellOption.rect, false);
        if (indentation() != 0)
            drawBranches(painter, branches, index);
        if (clips)
            painter->restore();
    } else {
        drawPanel(cellOption.rect, false);
    }
    // Painted last, so that the cell's selection and text lie over the row's background.
    itemDelegateForIndex(cell)->paint(painter, cellOption, cell);
    if (hasFocus() && allColumnsShowFocus() && currentIndex().isValid() && currentIndex().siblingAtColumn(0) == cell)
        drawFocusAcrossRow(painter, option, cell);
}

void QBOutlineView::drawFocusAcrossRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionFocusRect focus;
    // Assigns just the base part of the option, leaving the focus option's own type and version,
    // by which the style recognises it.
    focus.QStyleOption::operator=(option);
    // Some styles draw a focus frame only after keyboard use; this state asks for it however the
    // focus arrived.
    focus.state |= QStyle::State_KeyboardFocusChange;
    const QPalette::ColorGroup group = option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    focus.backgroundColor = option.palette.color(group, selectionModel()->isSelected(index) ? QPalette::Highlight : QPalette::Window);
    const int left = option.showDecorationSelected ? 0 : header()->sectionPosition(0) + indentationOfIndex(index);
    // Taking off the header's offset makes the frame scroll sideways with the columns. With an
    // offset of 50, a length of 300 and a left of 20, it starts at -30 and is 280 wide. The style
    // call below mirrors it for right to left.
    const QRect rect(left - header()->offset(), option.rect.top(), header()->length() - left, option.rect.height());
    focus.rect = style()->visualRect(layoutDirection(), viewport()->rect(), rect);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
    // A first column moved right leaves the part before it a rectangle of its own.
    if (option.showDecorationSelected || !header()->sectionsMoved() || header()->visualIndex(0) == 0)
        return;
    focus.rect = style()->visualRect(layoutDirection(), viewport()->rect(),
                                     QRect(0, option.rect.top(), header()->sectionPosition(0), option.rect.height()));
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter);
}

void QBOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect rowRect(0, option.rect.top(), viewport()->width(), option.rect.height());
    // One row view serves all rows in turn, so node, selection and colour are set anew for each.
    // The node is cleared after drawing, so no pointer to it outlasts the paint.
    rowView_.setNode(index.data(QBTreeNodeRole).value<QBTreeNode*>());
    rowView_.setSelected(selectionModel() && selectionModel()->isRowSelected(index.row(), index.parent()));
    rowView_.setCustomBackgroundColor(backgroundColorForIndex(index));
    // The background goes first and over the viewport's whole width, so the colour also fills the
    // space beyond the last column. Row and grid are painted on top.
    rowView_.drawBackgroundInRect(*painter, rowRect);
    rowView_.setNode(nullptr);
    if (isFullWidthRow(index))
        drawFullWidthRow(painter, option, index);
    else
        QTreeView::drawRow(painter, option, index);
    if (!showsGrid_)
        return;
    // Drawn row by row, the grid stops at the last row.
    painter->save();
    painter->setPen(gridColor_);
    painter->drawLine(rowRect.bottomLeft(), rowRect.bottomRight());
    for (const int column : visibleTableColumns()) {
        // The line lies on the column's last pixel: a column at 0 that is 100 wide gets it at 99.
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        painter->drawLine(QPoint(x, rowRect.top()), QPoint(x, rowRect.bottom()));
    }
    painter->restore();
}

// Drops ------------------------------------------------------------------------------------------------

template <class Event, class Base>
void QBOutlineView::handleDropEvent(Event* event, Base base)
{
    // Source and actions are held for the length of the base call, so that code Qt runs from there
    // can read them without having the event.
    currentDropSource_ = event->source();
    currentDropActions_ = event->possibleActions();
    base(event);
    // Cleared at once, as the source widget may be gone by the time of the next drag.
    currentDropSource_ = nullptr;
    currentDropActions_ = Qt::IgnoreAction;
}

void QBOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    handleDropEvent(event, [this](QDragEnterEvent* e) { QTreeView::dragEnterEvent(e); });
}

void QBOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    handleDropEvent(event, [this](QDragMoveEvent* e) { QTreeView::dragMoveEvent(e); });
}

void QBOutlineView::dropEvent(QDropEvent* event)
{
    handleDropEvent(event, [this](QDropEvent* e) { QTreeView::dropEvent(e); });
}

// Sorting ----------------------------------------------------------------------------------------------

void QBOutlineView::setSortDescriptors(const QList<QBSortDescriptor>& descriptors)
{
    // Setting an equal list is silent, so a listener that sets the same descriptors again doesn't
    // start a loop. The new list is stored before the signal, and listeners read it up to date.
    if (descriptors == sortDescriptors_)
        return;
    sortDescriptors_ = descriptors;
    emit sortDescriptorsDidChange();
}
