/*
 * Drives an outline view with synthetic keys, mouse events and direct calls, then checks its
 * answers against fixed values, a plain walk of the model, or what Qt's own tree view reports for
 * the same rows. The shared fixture holds a small tree, a delegate that logs the view's questions,
 * and the view; tests flip delegate flags or view properties before acting. Tests with a local
 * model or item delegate detach it from the fixture's view before it goes out of scope. Delays are
 * not waited out: pending clicks are fired by hand, animations are jumped to their end, and
 * waiting layouts run through processEvents.
 */
#include "controls/QBPopover.h"
#include "platform/QBNotificationCenter.h"
#include "platform/QBUserDefaults.h"
#include "window/QBOutlineView.h"
#include "window/QBOutlineViewDelegate.h"
#include "window/QBViewController.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QStyledItemDelegate>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Records what the view asks; items are named by their text.
class RecordingDelegate : public QBOutlineViewDelegate {
public:
    bool deleteItems(QBOutlineView*, const QModelIndexList& items) override
    {
        // Refusing returns before anything is logged, so a log entry means the delegate took the
        // items. Selected rows 0 and 2 log "deleteItems[g0,g2]"; an empty selection logs
        // "deleteItems[]".
        if (!handlesDeleteItems)
            return false;
        QStringList names;
        for (const QModelIndex& item : items)
            names << item.data().toString();
        calls << "deleteItems[" + names.join(',') + "]";
        return true;
    }
    // Its own log entry lets a test see that the view turned to the general delete after
    // deleteItems had refused.
    bool deleteSelection() override
    {
        calls << "delete:";
        return true;
    }
    bool implementsPreview() const override { return true; }
    std::unique_ptr<QBViewController> previewViewControllerForItems(QBOutlineView*, const QModelIndexList& items) override
    {
        // Logged before the flag is looked at, so a refused preview still leaves its entry: with
        // nothing selected the log reads "preview 0" although no controller is returned.
        calls << QStringLiteral("preview %1").arg(items.size());
        if (!givesPreview)
            return nullptr;
        auto controller = std::make_unique<QBViewController>();
        controller->setView(new QLabel(QStringLiteral("preview")));
        return controller;
    }
    std::optional<QList<qint64>> selectionIndexesForProposedSelection(QBOutlineView*, const QList<qint64>& proposed) override
    {
        // No value means the delegate has no opinion and the proposed rows stand. This differs
        // from an empty list, which would be a correction to no rows.
        if (!onlyFirstRow)
            return std::nullopt;
        // With the flag on, {1, 2} becomes {1}. An empty proposal is handed back as it is, because
        // first() needs at least one element.
        return proposed.isEmpty() ? proposed : QList<qint64>{proposed.first()};
    }

    QVariant persistentObjectForItem(QBOutlineView*, const QModelIndex& item) override
    {
        // The item's text stands for the item in the saved expansions, so a test can compare the
        // saved list with a list of names. An invalid QVariant means there is nothing to save for
        // it.
        return persistsItems ? item.data() : QVariant();
    }

    // Entries stay in the order the view asked. Tests compare the whole list, so an extra or
    // repeated question fails them as surely as a missing one.
    QStringList calls;
    bool persistsItems = false;
    bool handlesDeleteItems = true;
    bool givesPreview = true;
    bool onlyFirstRow = false;
};

class OutlineViewTest : public ::testing::Test {
protected:
    // Builds three groups, each with two children that hold one leaf apiece: 3 + 6 + 6 = 15 rows
    // when fully open, 9 with the groups alone open, 3 when closed. The counts in the tests rest
    // on this shape.
    OutlineViewTest()
    {
        model.setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Amount")});
        for (int g = 0; g < 3; ++g) {
            auto* group = new QStandardItem(QStringLiteral("g%1").arg(g));
            for (int i = 0; i < 2; ++i) {
                auto* child = new QStandardItem(QStringLiteral("g%1.%2").arg(g).arg(i));
                // The leaf row has a first column and nothing under "Amount", unlike the rows of
                // the two levels above it.
                child->appendRow(new QStandardItem(QStringLiteral("g%1.%2.x").arg(g).arg(i)));
                group->appendRow({child, new QStandardItem(QStringLiteral("1"))});
            }
            model.appendRow({group, new QStandardItem(QStringLiteral("2"))});
        }
        view.setModel(&model);
        view.setOutlineDelegate(&delegate);
        view.resize(300, 400);
        view.show();
        view.activateWindow();
        // Key handling and the context menu depend on the active window: menuForPosition answers
        // null once another window is active, as the context menu test shows.
        QApplication::setActiveWindow(&view);
    }
    // Reads the names through the view's row numbers and not through the model, so comparing the
    // result checks numberOfRows and indexForRow together with the order of the rows.
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < view.numberOfRows(); ++row)
            names << view.indexForRow(row).data().toString();
        return names;
    }
    // The point is in viewport coordinates, which is why the mouse events in these tests go to
    // view.viewport() and not to the view. It is the centre of the first column's cell.
    QPoint centerOfRow(int row) const { return view.visualRect(view.indexForRow(row)).center(); }
    void press(int key) { QTest::keyClick(&view, Qt::Key(key)); }

    // Model and delegate are declared before the view, so they are destroyed after it and the view
    // does not outlive what it points to.
    QStandardItemModel model;
    RecordingDelegate delegate;
    QBOutlineView view;
};

TEST_F(OutlineViewTest, ExpandAndCollapseOneLevelAtATime)
{
    view.expandEverything();
    // Three groups, six children and six leaves.
    EXPECT_EQ(view.numberOfRows(), 15);
    view.collapseOneLevel(); // the deepest open level: the g*.* items
    // Closing the six children hides their leaves: 15 - 6 = 9. The groups stay open until the next
    // step.
    EXPECT_EQ(view.numberOfRows(), 9);
    view.collapseOneLevel();
    EXPECT_EQ(rowNames(), (QStringList{"g0", "g1", "g2"}));
    view.expandOneLevel();
    EXPECT_EQ(view.numberOfRows(), 9);
    // Row 1 is now g0.0. It has to be closed still, since one step opens the groups and leaves the
    // level below them shut.
    EXPECT_FALSE(view.isExpanded(view.indexForRow(1)));
    view.collapseEverything();
    EXPECT_EQ(view.numberOfRows(), 3);
}

TEST_F(OutlineViewTest, DeleteKeysGoToTheDelegate)
{
    press(Qt::Key_Delete); // nothing selected: an empty list still
    view.selectRowIndexes({0, 2});
    press(Qt::Key_Backspace);
    // From here the delegate turns the items down, and the same key has to end in deleteSelection.
    // The refusal itself logs nothing, so the third entry is "delete:" although deleteItems was
    // asked first.
    delegate.handlesDeleteItems = false;
    press(Qt::Key_Delete);
    EXPECT_EQ(delegate.calls, (QStringList{"deleteItems[]", "deleteItems[g0,g2]", "delete:"}));
}

TEST_F(OutlineViewTest, SpaceTogglesThePreviewPopover)
{
    // A null controller must leave the view without a popover, and the next press must ask again
    // instead of trying to close something.
    delegate.givesPreview = false;
    press(Qt::Key_Space);
    EXPECT_EQ(view.previewPopover(), nullptr);
    delegate.givesPreview = true;
    view.selectRowIndexes({0, 2});
    press(Qt::Key_Space);
    ASSERT_NE(view.previewPopover(), nullptr);
    // The anchor joins the rectangles of the first and last selected rows, so it also covers row 1
    // between them, which is not selected.
    EXPECT_EQ(view.previewPopover()->anchorRect(), view.rectOfRow(0).united(view.rectOfRow(2)));
    EXPECT_EQ(view.previewPopover()->preferredEdge(), QBPopover::MinYEdge);
    press(Qt::Key_Space);
    EXPECT_EQ(view.previewPopover(), nullptr);
    // Two entries for three presses: the press that closes the popover asks the delegate for
    // nothing.
    EXPECT_EQ(delegate.calls, (QStringList{"preview 0", "preview 2"}));
    // Closed by itself (a click outside), the popover clears the property.
    press(Qt::Key_Space);
    QPointer<QBPopover> popover = view.previewPopover();
    // Closes the popover directly and not through the view, so the view has to learn of it from
    // the popover and forget its pointer.
    popover->close();
    EXPECT_EQ(view.previewPopover(), nullptr);
}

TEST_F(OutlineViewTest, ClickOnASelectedRowEditsAfterTheDelayButNeverOnADoubleClickOrDrag)
{
    // Qt's own edit triggers are switched off, so an editor that opens below was opened by the
    // view's handling of single clicks and not by Qt.
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (int row = 0; row < model.rowCount(); ++row)
        model.item(row)->setEditable(true);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centerOfRow(1));
    EXPECT_FALSE(view.hasPendingSingleClick()); // only selects
    // The second click lands on a row that is already selected, which is what arms the delayed
    // edit.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centerOfRow(1));
    ASSERT_TRUE(view.hasPendingSingleClick());
    EXPECT_FALSE(view.isEditing());
    // Stands in for the end of the delay, so the test does not depend on timing.
    view.firePendingSingleClick();
    EXPECT_TRUE(view.isEditing());
    // The editor has to be gone before the next part, which starts again from a selected row that
    // is not being edited.
    view.closePersistentEditor(view.indexForRow(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    // This click on the selected row comes first so that a single click is pending when the double
    // click arrives to cancel it.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centerOfRow(1));
    // Built by hand so that the double-click event arrives alone; QTest's double click would send
    // presses and releases along with it.
    QMouseEvent doubleClick(QEvent::MouseButtonDblClick, centerOfRow(1), view.viewport()->mapToGlobal(centerOfRow(1)),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &doubleClick);
    EXPECT_FALSE(view.hasPendingSingleClick());

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centerOfRow(1));
    // A move carries no button of its own, hence NoButton, while the held left button goes into
    // the buttons argument. That argument is what makes it a drag; three pixels are enough to drop
    // the pending edit.
    QMouseEvent drag(QEvent::MouseMove, centerOfRow(1) + QPoint(0, 3), view.viewport()->mapToGlobal(centerOfRow(1)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drag);
    EXPECT_FALSE(view.hasPendingSingleClick());

    // At once on the first click when asked to.
    view.setMakeFirstResponderOnFirstClick(true);
    // Row 2 was not selected before, so this is a first click. With the property set it both
    // selects and edits, without a pending step between.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centerOfRow(2));
    EXPECT_TRUE(view.isEditing());
}

TEST_F(OutlineViewTest, ContextMenuSelectsTheClickedRowThroughTheProposal)
{
    // The view is the menu's parent and deletes it with itself, so the test does not have to.
    auto* menu = new QMenu(&view);
    view.setContextMenu(menu);
    view.selectRowIndexes({0, 1});
    EXPECT_EQ(view.menuForPosition(centerOfRow(1)), menu); // selected: kept
    EXPECT_EQ(view.selectedRowIndexes(), (QList<qint64>{0, 1}));
    // Row 2 lies outside the selection {0, 1}, so it replaces that selection instead of joining
    // it.
    EXPECT_EQ(view.menuForPosition(centerOfRow(2)), menu);
    EXPECT_EQ(view.selectedRowIndexes(), (QList<qint64>{2}));
    view.menuForPosition(QPoint(5, 390)); // below the last row
    EXPECT_EQ(view.selectedRowIndexes(), (QList<qint64>{2}));

    // With another window active the view answers null and must leave the selection alone,
    // although row 0 would otherwise have been selected by the request.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    EXPECT_EQ(view.menuForPosition(centerOfRow(0)), nullptr);
    EXPECT_EQ(view.selectedRowIndexes(), (QList<qint64>{2}));
}

TEST_F(OutlineViewTest, TheProposalCorrectsEverySelection)
{
    delegate.onlyFirstRow = true;
    // Selecting from code goes through the same correction as the mouse: {1, 2} is cut to its
    // first row.
    view.selectRowIndexes({1, 2});
    EXPECT_EQ(view.selectedRowIndexes(), (QList<qint64>{1}));
    // The plain click sets the anchor at row 1, so the shift-click proposes rows 1 to 2, and the
    // delegate cuts that back to row 1.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, centerOfRow(1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, centerOfRow(2));
    EXPECT_EQ(view.selectedRowIndexes(), (QList<qint64>{1}));
}

TEST_F(OutlineViewTest, HeaderMenuHidesColumnsAndPostsOnce)
{
    view.setAllowsCustomization(true);
    int posts = 0;
    QVariant column;
    // The observer writes to posts and column by reference, so it must not be called once the test
    // has returned.
    QBNotificationToken token = QBNotificationCenter::defaultCenter().addObserver(
        NSOutlineViewColumnDidResizeNotification, &view, [&](const QBNotification& note) {
            ++posts;
            column = note.userInfo.value(QStringLiteral("NSTableColumn"));
        });
    // Fills the menu from the columns as they stand; the entry's place in the menu is the column's
    // number, so entry 1 is "Amount".
    view.updateHeaderMenu();
    const QList<QAction*> items = view.headerMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(1)->text(), QStringLiteral("Amount"));
    EXPECT_TRUE(items.at(0)->isChecked() && items.at(1)->isChecked());
    // Triggering a checked entry hides its column. One trigger must give exactly one notification,
    // and that notification carries the column's number.
    items.at(1)->trigger();
    EXPECT_TRUE(view.header()->isSectionHidden(1));
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(column.toInt(), 1);
    EXPECT_EQ(view.visibleTableColumns(), QList<int>{0});
    view.updateHeaderMenu();
    // The actions are fetched again, not taken from the earlier list, because the update may have
    // replaced them.
    EXPECT_FALSE(view.headerMenu()->actions().at(1)->isChecked());
}

TEST_F(OutlineViewTest, AlternateBackgroundsNeedBothColoursAndTheGridStopsAtTheLastRow)
{
    view.setHeaderHidden(true);
    view.setRowBackgroundColor(QColor(255, 0, 0));
    QImage image = view.grab().toImage();
    // Four pixels in from the right edge, so the sampled pixel is background and not part of a
    // cell's text.
    const int x = view.viewport()->width() - 4;
    // The image is of the whole view with its frame, so viewport points are mapped to the view
    // before they serve as pixel positions. This takes one image pixel per point.
    const QPoint inRow0 = view.viewport()->mapTo(&view, QPoint(x, centerOfRow(0).y()));
    EXPECT_NE(image.pixelColor(inRow0), QColor(255, 0, 0)); // one colour alone: none

    view.setAlternateRowBackgroundColor(QColor(0, 0, 255));
    view.setShowsGrid(true);
    view.setGridColor(QColor(0, 255, 0));
    image = view.grab().toImage();
    const QPoint inRow1 = view.viewport()->mapTo(&view, QPoint(x, centerOfRow(1).y()));
    // With both colours set, row 0 takes the row colour and row 1 the alternate one.
    EXPECT_EQ(image.pixelColor(inRow0), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(inRow1), QColor(0, 0, 255));
    const QRect last = view.rectOfRow(view.numberOfRows() - 1);
    // The grid line is the last pixel line inside the column: a column at 0 that is 100 wide has
    // it at 99.
    const int gridX = view.columnViewportPosition(0) + view.columnWidth(0) - 1;
    EXPECT_EQ(image.pixelColor(view.viewport()->mapTo(&view, QPoint(gridX, last.center().y()))), QColor(0, 255, 0));
    // Same horizontal place, 20 pixels below the last row, where the grid must have ended although
    // the viewport goes on.
    EXPECT_NE(image.pixelColor(view.viewport()->mapTo(&view, QPoint(gridX, last.bottom() + 20))), QColor(0, 255, 0));
}

TEST_F(OutlineViewTest, ScrollingShowsTheEndsOfTheRowsOnlyWhenOutside)
{
    view.expandEverything();
    // Far too low for the 15 open rows, so there are rows outside the viewport to scroll to.
    view.resize(300, 120);
    QApplication::processEvents();
    const int start = view.verticalScrollBar()->value();
    view.scrollRowIndexesToVisible({0, 1});
    EXPECT_EQ(view.verticalScrollBar()->value(), start);
    // The row at the viewport's bottom line may be cut off but still shows, so the one after it is
    // the first that is wholly outside.
    const int firstHidden = view.rowForIndex(view.indexAt(QPoint(0, view.viewport()->height() - 1))) + 1;
    view.scrollRowIndexesToVisible({qint64(firstHidden)});
    EXPECT_GT(view.verticalScrollBar()->value(), start);
    EXPECT_TRUE(view.viewport()->rect().intersects(view.rectOfRow(firstHidden)));
}

// Records the rows whose height the view measures.
class MeasuringDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The number is the row's place under its parent, which tells rows apart in a flat list
        // but not in a tree; the tests use this delegate on flat lists.
        measured.insert(index.row());
        return QStyledItemDelegate::sizeHint(option, index);
    }
    // Mutable because sizeHint is const in Qt's interface and still has to record.
    mutable QSet<int> measured;
};

TEST_F(OutlineViewTest, ARowsNumberIsItsPlaceAndOneOnScreenMeasuresNoRowAboveTheScreen)
{
    QStandardItemModel rows;
    for (int row = 0; row < 600; ++row)
        rows.appendRow({new QStandardItem(QStringLiteral("r%1").arg(row)), new QStandardItem(QStringLiteral("1"))});
    rows.item(3)->setSizeHint(QSize(10, 45)); // rows of two heights
    view.setModel(&rows);
    // A hidden row makes model rows and shown rows differ: 600 rows in the model, 599 shown, and
    // from row 6 on the shown number is one less than the model's.
    view.setRowHidden(5, QModelIndex(), true);
    MeasuringDelegate measuring;
    view.setItemDelegate(&measuring);
    struct Case {
        bool uniform;
        QAbstractItemView::ScrollMode mode;
    };
    // With uniform heights Qt uses one height for the whole list, so the taller row 3 comes into
    // play in the other two cases, once for each scroll mode.
    for (const Case& c : {Case{true, QAbstractItemView::ScrollPerItem}, Case{false, QAbstractItemView::ScrollPerItem},
                          Case{false, QAbstractItemView::ScrollPerPixel}}) {
        SCOPED_TRACE(testing::Message() << "uniform " << c.uniform << ", per pixel " << (c.mode == QAbstractItemView::ScrollPerPixel));
        view.setUniformRowHeights(c.uniform);
        view.setVerticalScrollMode(c.mode);
        view.scrollToTop();
        view.noteHeightOfRowsChanged();
        QApplication::processEvents();
        ASSERT_EQ(view.numberOfRows(), 599);
        EXPECT_EQ(view.rowForIndex(rows.index(5, 0)), -1) << "a hidden row";
        EXPECT_EQ(view.rowForIndex(QModelIndex()), -1);
        // The top, the middle, and the last shown row: 599 rows are numbered 0 to 598.
        for (const int scroll : {0, 300, 598}) {
            view.scrollTo(view.indexForRow(scroll));
            // Asked with and without the list of rows built.
            for (const bool listed : {false, true}) {
                if (!listed)
                    view.noteHeightOfRowsChanged();
                QList<int> asked; // the rows around the screen first, before any other builds the list
                // Thirty rows either side, held to the model's range: scrolled to 0 this asks for
                // rows 0 to 29, scrolled to 598 for 568 to 599.
                for (int row = std::max(0, scroll - 30); row < std::min(600, scroll + 30); ++row)
                    asked << row;
                // A sparse sample of the whole list, 0, 37, 74 and so on to 592, adds rows far
                // from the screen.
                for (int row = 0; row < 600; row += 37)
                    asked << row;
                for (const int row : std::as_const(asked)) {
                    // Rows before the hidden one keep their number, row 5 has none, and later ones
                    // move up: 4 gives 4, 5 gives -1, 6 gives 5.
                    const int shown = row < 5 ? row : row == 5 ? -1 : row - 1;
                    ASSERT_EQ(view.rowForIndex(rows.index(row, 0)), shown) << row << " scrolled to " << scroll;
                    // Asked through the second column, the answer must be the same, as the number
                    // belongs to the row and not to the cell.
                    ASSERT_EQ(view.rowForIndex(rows.index(row, 1)), shown);
                    if (!listed && shown >= 0)
                        ASSERT_EQ(view.indexForRow(shown), rows.index(row, 0)) << row << " scrolled to " << scroll;
                }
            }
        }
    }
    // At the end of rows of several heights, rows far above the screen are never measured.
    view.setUniformRowHeights(false);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    view.scrollToBottom();
    view.noteHeightOfRowsChanged();
    QApplication::processEvents();
    // Forgets what the layout and the first scroll measured, so the set then holds what scrolling
    // to the end and the questions after it needed.
    measuring.measured.clear();
    view.scrollToBottom();
    QApplication::processEvents();
    const QModelIndex shown = view.indexAt(QPoint(1, 1));
    ASSERT_TRUE(shown.isValid());
    // The row at the top of the viewport lies past hidden row 5, hence the one less. The selection
    // below must report the same number.
    EXPECT_EQ(view.rowForIndex(shown), shown.row() - 1);
    view.selectionModel()->select(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    EXPECT_EQ(view.selectedRowIndexes(), QList<qint64>{shown.row() - 1});
    const auto lowest = std::min_element(measuring.measured.cbegin(), measuring.measured.cend());
    // An empty set passes too, since measuring nothing is within the rule. Otherwise the lowest
    // measured row must lie among the last hundred of the 600.
    EXPECT_TRUE(lowest == measuring.measured.cend() || *lowest > 500) << "measured far above the screen";
    // The measuring delegate and the row model are locals, and the fixture's view lives on after
    // them, so both are replaced before they go.
    view.setItemDelegate(nullptr);
    view.setModel(&model);
}

// A tree whose rows also move, as the lists' models move them (Qt's item models move none).
class MovingTree : public QAbstractItemModel {
public:
    // Children are owned through unique_ptr, so a node keeps its address when its siblings shift
    // or it moves to another parent. Model indexes carry that address, which is why this matters.
    // The parent pointer is a plain link back and owns nothing.
    struct Node {
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        int id = 0;
    };

    // Finds the row by searching the siblings, so it is right at any moment without stored row
    // numbers. The node must be in the tree; the root has no index and gives an invalid one.
    QModelIndex indexOf(const Node* node) const
    {
        if (node == &root)
            return {};
        const auto& siblings = node->parent->children;
        const auto at = std::find_if(siblings.begin(), siblings.end(), [node](const auto& n) { return n.get() == node; });
        return createIndex(int(at - siblings.begin()), 0, const_cast<Node*>(node));
    }
    // The counterpart of indexOf: an index's internal pointer is the node itself, not its parent,
    // and an invalid index stands for the root.
    Node* nodeOf(const QModelIndex& index) const
    {
        return index.isValid() ? static_cast<Node*>(index.internalPointer()) : const_cast<Node*>(&root);
    }
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        const Node* node = nodeOf(parent);
        return row >= 0 && column == 0 && row < int(node->children.size()) ? createIndex(row, 0, node->children[size_t(row)].get())
                                                                           : QModelIndex();
    }
    // A top-level row's parent is the root, for which indexOf gives the invalid index that Qt
    // expects there.
    QModelIndex parent(const QModelIndex& child) const override
    {
        return child.isValid() ? indexOf(nodeOf(child)->parent) : QModelIndex();
    }
    int rowCount(const QModelIndex& parent) const override { return parent.column() > 0 ? 0 : int(nodeOf(parent)->children.size()); }
    int columnCount(const QModelIndex&) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int id = nodeOf(index)->id;
        // Ids divisible by five are 31 high and the rest take the delegate's height: id 10 gives
        // 31, id 11 gives no hint.
        if (role == Qt::DisplayRole)
            return QString::number(id);
        // Rows of several heights.
        return role == Qt::SizeHintRole && id % 5 == 0 ? QVariant(QSize(10, 31)) : QVariant();
    }

    void insert(Node* parent, int row, int count)
    {
        // The announcement comes before the children change, because Qt and the views may still
        // read the old rows while it runs; the end call follows once the tree is consistent again.
        beginInsertRows(indexOf(parent), row, row + count - 1);
        for (int i = 0; i < count; ++i) {
            auto node = std::make_unique<Node>();
            node->parent = parent;
            // Ids count up from 1 and are not reused after a removal, so an id in a failure
            // message names one node for the whole test.
            node->id = ++lastId;
            parent->children.insert(parent->children.begin() + row + i, std::move(node));
        }
        endInsertRows();
    }
    void remove(Node* parent, int row, int count)
    {
        beginRemoveRows(indexOf(parent), row, row + count - 1);
        // Erasing the unique_ptrs destroys the rows with their whole subtrees, so node pointers
        // into them must not be used afterwards.
        parent->children.erase(parent->children.begin() + row, parent->children.begin() + row + count);
        endRemoveRows();
    }
    // Qt's numbering: the destination counts the rows before any left.
    bool move(Node* from, int row, int count, Node* to, int destination)
    {
        // Walks from the destination up to the root. Meeting one of the moved nodes on the way
        // means the rows would land inside themselves, so the move is refused before anything is
        // touched.
        for (const Node* step = to; step; step = step->parent)
            for (int i = row; i < row + count; ++i)
                if (step == from->children[size_t(i)].get())
                    return false;
        // Qt refuses a move that would leave the rows in place, such as row 2 to destination 2 or
        // 3 under the same parent. The tree is still unchanged at this point, so returning is
        // enough.
        if (!beginMoveRows(indexOf(from), row, row + count - 1, indexOf(to), destination))
            return false;
        // The nodes are taken out first and the emptied slots erased after, so the nodes survive
        // and keep their addresses.
        std::vector<std::unique_ptr<Node>> taken;
        for (int i = row; i < row + count; ++i)
            taken.push_back(std::move(from->children[size_t(i)]));
        from->children.erase(from->children.begin() + row, from->children.begin() + row + count);
        // Once the rows have left, later places under the same parent shift down by count. Moving
        // a from a, b, c, d to destination 3 inserts it at 3 - 1 = 2 and gives b, c, a, d.
        const int at = from == to && destination > row ? destination - count : destination;
        // The links must be right before endMoveRows, as the views then ask for parents and
        // indexOf follows these pointers.
        for (auto& node : taken)
            node->parent = to;
        to->children.insert(to->children.begin() + at, std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
        endMoveRows();
        return true;
    }
    // Lists a node before its children, so when called on the root, entry 0 is the root and the
    // real rows start at 1. Callers rely on that.
    void nodes(Node* node, std::vector<Node*>& out)
    {
        out.push_back(node);
        for (const auto& child : node->children)
            nodes(child.get(), out);
    }

    Node root;
    int lastId = 0;
};

// The opened items whose parents are open, as a plain walk of the model finds them.
void appendShownExpandedItems(const QTreeView& view, const QModelIndex& parent, QStringList& out)
{
    for (int row = 0; row < view.model()->rowCount(parent); ++row) {
        const QModelIndex index = view.model()->index(row, 0, parent);
        // A closed item ends the walk there, so an open item below it is left out. Hidden rows are
        // not looked at, so an open item in a hidden row is still listed, unlike in the walk of
        // shown rows.
        if (!view.isExpanded(index))
            continue;
        out << index.data().toString();
        appendShownExpandedItems(view, index, out);
    }
}

// The rows as a plain walk of the model shows them.
void appendShownRows(const QTreeView& view, const QModelIndex& parent, std::vector<QModelIndex>& out)
{
    for (int row = 0; row < view.model()->rowCount(parent); ++row) {
        // Skipping a hidden row also skips its subtree, even where the row is open.
        if (view.isRowHidden(row, parent))
            continue;
        const QModelIndex index = view.model()->index(row, 0, parent);
        out.push_back(index);
        if (view.isExpanded(index))
            appendShownRows(view, index, out);
    }
}

TEST_F(OutlineViewTest, RowNumbersFollowEveryChangeOfTheTreeAsAPlainListOfItsRows)
{
    MovingTree tree;
    // The fixed seed gives the same numbers on each run, so a failing step can be reached again by
    // running the test again.
    std::mt19937 random(96);
    // Gives a number from 0 to end - 1. The lower bound of 1 keeps the remainder away from a
    // division by zero, so below(0) is 0.
    const auto below = [&random](int end) { return int(random() % unsigned(std::max(1, end))); };
    for (int group = 0; group < 12; ++group) {
        tree.insert(&tree.root, group, 1);
        tree.insert(tree.root.children.back().get(), 0, below(7));
        for (const auto& child : tree.root.children.back()->children)
            tree.insert(child.get(), 0, below(3));
    }
    // A slot connected before the view asks for rows while the model changes, before the view hears of it.
    bool askDuringChanges = false;
    // The last top-level row is asked for because its number depends on the counts of the rows
    // before it, so a stale count above it would come into play.
    const auto ask = [&] {
        if (askDuringChanges)
            view.rowForIndex(tree.index(tree.rowCount(QModelIndex()) - 1, 0, QModelIndex()));
    };
    QObject::connect(&tree, &QAbstractItemModel::rowsInserted, &view, ask);
    QObject::connect(&tree, &QAbstractItemModel::rowsRemoved, &view, ask);
    QObject::connect(&tree, &QAbstractItemModel::rowsMoved, &view, ask);
    // Must come after the three connections: Qt calls slots in the order they were connected,
    // which is what puts the question ahead of the view's own handling.
    view.setModel(&tree);
    view.resize(300, 200);
    view.expandAll();
    // Saved expansions too: the opened items in order.
    view.setAutosaveName(QStringLiteral("RowNumbersTest"));
    delegate.persistsItems = true;
    // Without the root the pick starts at entry 1, which needs at least one real row. The steps
    // below keep one: removal leaves the root rows, and a move just hangs nodes elsewhere.
    const auto randomNode = [&](bool withRoot) {
        std::vector<MovingTree::Node*> all;
        tree.nodes(&tree.root, all);
        return withRoot ? all[size_t(below(int(all.size())))] : all[1 + size_t(below(int(all.size()) - 1))];
    };
    // Mostly a parent: most changes then meet counted rows.
    const auto randomParent = [&] {
        std::vector<MovingTree::Node*> all;
        tree.nodes(&tree.root, all);
        std::erase_if(all, [](const MovingTree::Node* node) { return node->children.empty(); });
        // One time in five the pick falls on an arbitrary node, the root or a leaf included, which
        // is how rows come to be inserted under items that had no children.
        return below(5) == 0 ? randomNode(true) : all[size_t(below(int(all.size())))];
    };
    // A name's share of the list is its chance of being drawn: "move" has 5 of the 19 places,
    // "insert" and "remove" 2 each.
    const QStringList steps = {"insert", "insert", "remove", "remove", "move", "move", "move", "move", "move", "expand",
                               "expand", "collapse", "hide", "expand all", "collapse all", "expand to depth", "scroll",
                               "heights", "ask"};
    for (int step = 0; step < 700; ++step) {
        const QString what = steps.at(below(int(steps.size())));
        askDuringChanges = below(3) == 0;
        // Rows left to count again before a change: a question during the change counts them as they then stand.
        if (const QModelIndex toggled = tree.indexOf(randomParent()); below(3) == 0)
            view.setExpanded(toggled, !view.isExpanded(toggled));
        if (what == "insert") {
            MovingTree::Node* parent = randomParent();
            // The place may equal the number of children, which appends. One to three rows go in.
            tree.insert(parent, below(int(parent->children.size()) + 1), 1 + below(3));
        } else if (what == "remove") {
            MovingTree::Node* parent = randomParent();
            const int count = int(parent->children.size());
            // The root loses rows only while it has more than four; as at most two go at once, at
            // least three remain after such a step.
            if (count > 0 && (parent != &tree.root || count > 4)) {
                const int row = below(count);
                // The count is held to the rows that are there: with 5 children, row 4 gives 1
                // row, while row 3 gives 1 or 2.
                tree.remove(parent, row, 1 + below(std::min(2, count - row)));
            }
        } else if (what == "move") {
            MovingTree::Node* from = randomParent();
            // Half of the moves stay under one parent, where the destination has to be corrected
            // for the rows that leave; the others pick a parent anew.
            MovingTree::Node* to = below(2) ? from : randomParent();
            const int count = int(from->children.size());
            if (count > 0) {
                const int row = below(count);
                // The result is ignored: a refused move changes nothing, and the checks below must
                // hold for an unchanged tree as well.
                tree.move(from, row, 1 + below(std::min(2, count - row)), to, below(int(to->children.size()) + 1));
            }
        } else if (what == "expand" || what == "collapse") {
            view.setExpanded(tree.indexOf(randomNode(false)), what == "expand");
        } else if (what == "hide") {
            const QModelIndex index = tree.indexOf(randomNode(false));
            view.setRowHidden(index.row(), index.parent(), !view.isRowHidden(index.row(), index.parent()));
        } else if (what == "expand all") {
            // Held to one draw in three, since opening everything wipes out the mix of open and
            // closed items that earlier steps built up. The same goes for closing everything.
            if (below(3) == 0)
                view.expandAll();
        } else if (what == "collapse all") {
            if (below(3) == 0)
                view.collapseAll();
        } else if (what == "expand to depth") {
            view.expandToDepth(below(2));
        } else if (what == "scroll") {
            view.verticalScrollBar()->setValue(below(view.verticalScrollBar()->maximum() + 1));
            QApplication::processEvents();
        } else if (what == "heights") {
            // Flips between one height for the list and measured heights, and may change the
            // scroll mode with it; row numbers must not depend on either.
            view.setUniformRowHeights(!view.uniformRowHeights());
            view.setVerticalScrollMode(below(2) ? QAbstractItemView::ScrollPerItem : QAbstractItemView::ScrollPerPixel);
        } else {
            view.rowForIndex(tree.indexOf(randomNode(false)));
        }
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << what.toStdString());
        // The walk is made afresh after each step and keeps no state, so it is the reference. It
        // needs the view's expanded and hidden flags but none of its counts.
        std::vector<QModelIndex> shown;
        appendShownRows(view, QModelIndex(), shown);
        ASSERT_EQ(view.numberOfRows(), int(shown.size()));
        QHash<QModelIndex, int> rowOf;
        for (int row = 0; row < int(shown.size()); ++row) {
            rowOf.insert(shown[size_t(row)], row);
            ASSERT_EQ(view.indexForRow(row), shown[size_t(row)]) << "row " << row;
        }
        EXPECT_FALSE(view.indexForRow(int(shown.size())).isValid());
        std::vector<MovingTree::Node*> all;
        tree.nodes(&tree.root, all);
        for (size_t node = 1; node < all.size(); ++node) {
            const QModelIndex index = tree.indexOf(all[node]);
            // Items that are hidden, or lie under a closed or hidden parent, are not in the walk,
            // and the view must answer -1 for them.
            ASSERT_EQ(view.rowForIndex(index), rowOf.value(index, -1)) << "item " << all[node]->id;
        }
        QStringList expanded;
        appendShownExpandedItems(view, QModelIndex(), expanded);
        view.saveExpandedItems();
        // The delegate gives an item's text as its persistent object, so the saved list and the
        // walk's names can be compared directly, order included.
        ASSERT_EQ(QBUserDefaults::standardUserDefaults()->objectForKey(view.expandedItemsDefaultsKey()).toStringList(), expanded);
    }
    // User defaults outlast the test, so the entry is removed, and this happens while the view
    // still bears the name it was saved under.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(view.expandedItemsDefaultsKey());
    view.setAutosaveName(QString());
    view.setModel(&model);
}

// A row moving between a parent and one of its own descendants shifts that descendant's
// place among its siblings: the counts above it must be read in the numbering of the moment.
TEST_F(OutlineViewTest, RowNumbersFollowAMoveBetweenAParentAndItsDescendant)
{
    struct Case {
        const char* what;
        bool intoAncestor; // a grandchild up among its parent's siblings, or a child down into a later sibling
        int destination;
    };
    for (const Case& c : {Case{"up before its parent", true, 0}, Case{"up right before its parent", true, 1},
                          Case{"up after its parent", true, 3}, Case{"down into a later sibling", false, 0},
                          Case{"down to a later sibling's end", false, 2}}) {
        SCOPED_TRACE(c.what);
        MovingTree tree;
        // Three items with two children each, 3 + 6 = 9 rows when open.
        tree.insert(&tree.root, 0, 3);
        for (const auto& child : tree.root.children)
            tree.insert(child.get(), 0, 2);
        view.setModel(&tree);
        view.expandAll();
        ASSERT_EQ(view.numberOfRows(), 9); // counted before the move
        // The middle item, at row 1. Moving its first child to root destination 0 or 1 pushes the
        // item itself to row 2; destination 3 is past the last item and leaves it at 1. In the
        // other direction the first item leaves the root, so the last one drops from row 2 to 1
        // while it takes the new child.
        MovingTree::Node* parent = tree.root.children[1].get();
        if (c.intoAncestor)
            ASSERT_TRUE(tree.move(parent, 0, 1, &tree.root, c.destination));
        else
            ASSERT_TRUE(tree.move(&tree.root, 0, 1, tree.root.children[2].get(), c.destination));
        std::vector<QModelIndex> shown;
        appendShownRows(view, QModelIndex(), shown);
        ASSERT_EQ(view.numberOfRows(), int(shown.size()));
        for (int row = 0; row < int(shown.size()); ++row) {
            EXPECT_EQ(view.indexForRow(row), shown[size_t(row)]) << "row " << row;
            EXPECT_EQ(view.rowForIndex(shown[size_t(row)]), row) << "row " << row;
        }
    }
    view.setModel(&model);
}

TEST_F(OutlineViewTest, ASpanGivenWhileTheRowsWaitForALayoutSpansFromThatLayoutOn)
{
    // Clears layouts left from the set-up, so a layout waiting later in the test was caused by the
    // test's own changes.
    QApplication::processEvents();
    view.doItemsLayout();
    // The qualified call reads the set Qt keeps itself, bypassing the view's own answer, which may
    // count spans that still wait.
    const auto spannedByQt = [this](const QModelIndex& index) { return view.QTreeView::isFirstColumnSpanned(index.row(), index.parent()); };
    // Asked for while a change waits for its layout, then the title moves down a row before it.
    model.insertRow(1, new QStandardItem(QStringLiteral("title")));
    view.setFirstColumnSpanned(1, QModelIndex(), true);
    // This row pushes the title from 1 to 2 and gets a span request of its own. Its removal takes
    // the title back to 1 and must drop the request; the row inserted at 0 then puts the title at
    // 2.
    model.insertRow(1, new QStandardItem(QStringLiteral("dropped")));
    view.setFirstColumnSpanned(1, QModelIndex(), true);
    model.removeRow(1);
    model.insertRow(0, new QStandardItem(QStringLiteral("first")));
    const QModelIndex title = model.index(2, 0);
    ASSERT_EQ(title.data().toString(), QStringLiteral("title"));
    EXPECT_TRUE(view.isFirstColumnSpanned(2, QModelIndex()));
    // Measured, it spans the whole row; the rows that moved under the removed one's place do not.
    EXPECT_GT(view.visualRect(title).width(), view.columnWidth(0));
    // Qt runs a waiting layout when asked for a visual rectangle, so by now the span must have
    // reached Qt's own set.
    EXPECT_TRUE(spannedByQt(title));
    for (const int row : {0, 1, 3})
        EXPECT_FALSE(view.isFirstColumnSpanned(row, QModelIndex())) << row;
    // A layout Qt runs in place of the waiting one (expandAll) hands it over too, and so does a paint.
    model.insertRow(0, new QStandardItem(QStringLiteral("second title")));
    view.setFirstColumnSpanned(0, QModelIndex(), true);
    view.expandAll();
    EXPECT_TRUE(spannedByQt(model.index(0, 0)));
    model.insertRow(0, new QStandardItem(QStringLiteral("third title")));
    view.setFirstColumnSpanned(0, QModelIndex(), true);
    view.viewport()->grab();
    EXPECT_TRUE(spannedByQt(model.index(0, 0)));
    // Unspanned at once.
    view.setFirstColumnSpanned(0, QModelIndex(), false);
    EXPECT_FALSE(view.isFirstColumnSpanned(0, QModelIndex()));
}

// Answers both offsets: the view's, and Qt's own that measures every row above the screen.
class OffsetsView : public QBOutlineView {
public:
    int offset() const { return verticalOffset(); }
    // Naming the base class skips the virtual call and so reaches Qt's own calculation.
    int measuredOffset() const { return QTreeView::verticalOffset(); }
};

TEST_F(OutlineViewTest, OverRowsOfSeveralHeightsTheOffsetMovesByTheRowsScrolledAndADragKeepsItsStart)
{
    QStandardItemModel rows;
    for (int row = 0; row < 400; ++row) {
        rows.appendRow(new QStandardItem(QStringLiteral("r%1").arg(row)));
        // Each seventh row gets a height from 20 to 49, so heights vary along the list: row 7 is
        // 27 high, row 35 is 25.
        if (row % 7 == 0)
            rows.item(row)->setSizeHint(QSize(10, 20 + row % 30));
    }
    OffsetsView tall;
    tall.setModel(&rows);
    tall.setUniformRowHeights(false);
    tall.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    tall.resize(300, 200);
    tall.show();
    QApplication::processEvents();
    QScrollBar* bar = tall.verticalScrollBar();
    // Steps of a few rows either way move it exactly as Qt's measured offset moves.
    int offset = tall.offset();
    int measured = tall.measuredOffset();
    // Starting at the top, the running position is 1, 4, 12, 10, 15, 6, 18, 19, 18. It does not go
    // below zero, so no step is cut short at the start of the scroll bar.
    for (const int step : {1, 3, 8, -2, 5, -9, 12, 1, -1}) {
        bar->setValue(bar->value() + step);
        // Differences are compared, not the offsets themselves: the view's offset has to move as
        // Qt's does, but may count from another origin.
        EXPECT_EQ(tall.offset() - offset, tall.measuredOffset() - measured) << "after " << step;
        offset = tall.offset();
        measured = tall.measuredOffset();
    }
    // A jump to the end measures no row far above the screen.
    MeasuringDelegate measuring;
    tall.setItemDelegate(&measuring);
    tall.doItemsLayout();
    // The layout may measure rows too, so the set is emptied after it and counts just the jump and
    // the offset.
    measuring.measured.clear();
    tall.scrollToBottom();
    tall.offset();
    EXPECT_LT(measuring.measured.size(), 30) << "rows measured for the offset";
    // A drag from a row, the list scrolled under it by a few rows, selects from that row on.
    bar->setValue(bar->maximum() - 20);
    QApplication::processEvents();
    // Taken before the scroll, because afterwards the same point shows another row.
    const QModelIndex start = tall.indexAt(QPoint(5, 5));
    QTest::mousePress(tall.viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    // Four rows further, the pressed row has left the top of the viewport, so the drag must
    // remember where it began as a place in the content and not as a point on the screen.
    bar->setValue(bar->value() + 4);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 60), tall.viewport()->mapToGlobal(QPointF(5, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tall.viewport(), &move);
    QTest::mouseRelease(tall.viewport(), Qt::LeftButton, {}, QPoint(5, 60));
    const QModelIndexList selected = tall.selectionModel()->selectedRows();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(std::min_element(selected.cbegin(), selected.cend())->row(), start.row());
    // The other end of the selection is the row now under the release point.
    EXPECT_EQ(std::max_element(selected.cbegin(), selected.cend())->row(), tall.indexAt(QPoint(5, 60)).row());
    // The measuring delegate is declared after the view and so destroyed before it; the view must
    // let go of it first.
    tall.setItemDelegate(nullptr);
}

TEST_F(OutlineViewTest, AutomaticHeightAnimatesOnlyWhenItDiffers)
{
    view.setAutomaticHeight(true);
    ASSERT_NE(view.heightAnimation(), nullptr);
    // Jumps to the final frame, so the height can be checked without waiting for the animation to
    // run.
    view.heightAnimation()->setCurrentTime(view.heightAnimation()->duration());
    EXPECT_EQ(view.height(), view.fittingHeight());
    view.setAutomaticHeight(true); // already at the fitting height: nothing runs
    // Either no animation is left or it has stopped; both mean that nothing is moving.
    EXPECT_TRUE(!view.heightAnimation() || view.heightAnimation()->state() == QAbstractAnimation::Stopped);
    view.expand(view.indexForRow(0));
    ASSERT_NE(view.heightAnimation(), nullptr);
    // Checks the target and not the current height, since this animation has only just begun.
    EXPECT_EQ(view.heightAnimation()->endValue().toInt(), view.fittingHeight());
}

TEST_F(OutlineViewTest, SavedExpansionIgnoresOtherShapes)
{
    // Without a persistent-object answer from the delegate nothing is saved or expanded.
    view.setAutosaveName(QStringLiteral("ShapeTest"));
    // A number where a list is expected: the view must treat it as nothing saved, and restoring
    // must leave the three top rows closed.
    QBUserDefaults::standardUserDefaults()->setObject(42, view.expandedItemsDefaultsKey());
    EXPECT_FALSE(view.hasSavedExpandedItems());
    view.restoreExpandedItems();
    EXPECT_EQ(view.numberOfRows(), 3);
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(view.expandedItemsDefaultsKey());
}

TEST_F(OutlineViewTest, InterfaceUpdatesRecomputeRowHeights)
{
    view.expandEverything();
    // Lays the rows out at their old heights first, so the notification meets heights that are
    // already known and have to be worked out again.
    QApplication::processEvents();
    model.item(0)->setSizeHint(QSize(10, 60));
    QBNotificationCenter::defaultCenter().post(QBUpdateUserInterfaceNotification);
    QApplication::processEvents();
    EXPECT_EQ(view.rectOfRow(0).height(), 60);
}

TEST_F(OutlineViewTest, TheFirstRowIsTheFirstShownTopRowEvenBeforeTheRowsAreCounted)
{
    view.expandEverything();
    view.resize(300, 60);
    struct Case {
        QList<int> hidden;
        int first; // -1: no row
    };
    // The hidden top rows and the model row expected first: with 0 and 1 hidden it is 2, with all
    // three hidden there is none, and hiding row 1 leaves row 0 first.
    const Case cases[] = {{{}, 0}, {{0}, 1}, {{0, 1}, 2}, {{0, 1, 2}, -1}, {{1}, 0}};
    for (const Case& c : cases) {
        // Sets the flag both ways for each top row, so a case does not inherit hidden rows from
        // the one before.
        for (int row = 0; row < model.rowCount(); ++row)
            view.setRowHidden(row, QModelIndex(), c.hidden.contains(row));
        QApplication::processEvents();
        view.scrollToBottom(); // the first row off the screen: asked of the counts
        EXPECT_EQ(view.indexForRow(0), c.first < 0 ? QModelIndex() : model.index(c.first, 0)) << c.first;
        // Comes after the direct question, because rowNames asks for the number of rows and would
        // have them counted already.
        const QStringList names = rowNames();
        // value(0) gives an empty string on an empty list, which suits the case without rows.
        EXPECT_EQ(names.value(0), c.first < 0 ? QString() : model.item(c.first)->text()) << c.first;
    }
}

// Top-level rows are titles, drawn by the view; the same rows spanned through Qt's own set
// in a second view are the reference, side by side in one window.
class TitlesDelegate : public QBOutlineViewDelegate {
public:
    // An item without a parent is a title, and the view learns this by asking, without a span
    // being set for the row.
    bool isFullWidthItem(const QBOutlineView*, const QModelIndex& item) override { return !item.parent().isValid(); }
};

class TitleRowsTest : public OutlineViewTest {
protected:
    TitleRowsTest()
    {
        // The text overruns the first column, so a title that failed to span would show in the
        // pixels and not just in the rectangles.
        for (int row = 0; row < model.rowCount(); ++row)
            model.item(row)->setText(QStringLiteral("A long title, far wider than its column %1").arg(row));
        for (QBOutlineView* each : {&titled, &spanned}) {
            each->setParent(&window);
            each->setModel(&model);
            // Equal sizes with a gap of ten pixels, so the two images can be compared pixel by
            // pixel.
            each->setGeometry(each == &titled ? QRect(0, 0, 300, 260) : QRect(310, 0, 300, 260));
            each->expandAll();
        }
        titled.setOutlineDelegate(&titles);
        // Goes straight to Qt's function, so the reference view uses Qt's spanning and nothing of
        // the view's own.
        for (int row = 0; row < model.rowCount(); ++row)
            spanned.QTreeView::setFirstColumnSpanned(row, QModelIndex(), true);
        // Holds the focus so that neither view is painted with it; a focus mark in one of them
        // would make the images differ.
        focusHolder.setParent(&window);
        focusHolder.setGeometry(0, 270, 100, 20);
        window.resize(620, 300);
        window.show();
        QApplication::setActiveWindow(&window);
        focusHolder.setFocus();
        QApplication::processEvents();
    }
    // Every shown index of both views, each column.
    QModelIndexList shownCells() const
    {
        QModelIndexList cells;
        for (QModelIndex row = model.index(0, 0); row.isValid(); row = titled.indexBelow(row))
            for (int column = 0; column < model.columnCount(); ++column)
                cells << row.siblingAtColumn(column);
        return cells;
    }
    static QImage pixels(QBOutlineView& each) { return each.viewport()->grab().toImage(); }
    // Empty when both views show the same pixels; else where they first differ.
    std::string differences()
    {
        // Both images are taken before comparing, and sizes are checked first, as the scan reads
        // both at the positions of the first.
        const QImage a = pixels(titled), b = pixels(spanned);
        if (a.size() != b.size())
            return "sizes differ: " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and "
                + std::to_string(b.width()) + "x" + std::to_string(b.height());
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    // Setting the variable keeps both images of a failure to look at. QImage::save
                    // creates no folders, so the target folder has to exist.
                    if (qEnvironmentVariableIsSet("ZV_DUMP_TITLES")) {
                        a.save(QStringLiteral("/tmp/spans/titled.png"));
                        b.save(QStringLiteral("/tmp/spans/spanned.png"));
                    }
                    return "first at " + std::to_string(x) + "," + std::to_string(y);
                }
        return {};
    }
    void click(QBOutlineView& each, const QPoint& point) { QTest::mouseClick(each.viewport(), Qt::LeftButton, {}, point); }

    // Declared first and so destroyed last. The views and the line edit are its children but also
    // members here; they must be gone before it, since a widget's destructor deletes the children
    // it still has.
    QWidget window;
    QLineEdit focusHolder;
    TitlesDelegate titles;
    QBOutlineView titled;
    QBOutlineView spanned;
};

TEST_F(TitleRowsTest, ATitleMeasuresHitsAndPaintsAsQtsSpannedRowWithNothingSpannedPerTitle)
{
    const QModelIndex title = model.index(1, 0);
    // An ordinary row's second cell, selected in some cases so that normal rows are compared along
    // with titles.
    const QModelIndex child = model.index(0, 1, title);
    struct Case {
        const char* name;
        bool stretchLast;
        int firstWidth;
        int scrolled;
        QModelIndexList selected;
        Qt::LayoutDirection direction = Qt::LeftToRight;
    };
    // Widths are chosen against a view 300 wide: 40 + 120 = 160 leaves empty space on the right,
    // while 250 + 120 = 370 overflows by at least 70, so scrolling by 60 is possible.
    const Case cases[] = {
        {"stretched", true, 60, 0, {title}},
        {"narrow columns", false, 40, 0, {child}},
        {"wider than the view, scrolled", false, 250, 60, {title, child}},
        {"right to left", false, 40, 0, {title}, Qt::RightToLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (QBOutlineView* each : {&titled, &spanned}) {
            each->setLayoutDirection(c.direction);
            each->header()->setStretchLastSection(c.stretchLast);
            each->setColumnWidth(0, c.firstWidth);
            each->setColumnWidth(1, 120);
            each->clearSelection();
            for (const QModelIndex& index : c.selected)
                each->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            each->setCurrentIndex(QModelIndex());
        }
        // The scroll bars get their range from the layout; setting the value before it could cut
        // the 60 short. The check on the scroll position confirms that it was reached.
        QApplication::processEvents();
        for (QBOutlineView* each : {&titled, &spanned})
            each->horizontalScrollBar()->setValue(c.scrolled);
        ASSERT_EQ(titled.horizontalScrollBar()->value(), c.scrolled);
        for (const QModelIndex& cell : shownCells())
            EXPECT_EQ(titled.visualRect(cell), spanned.visualRect(cell)) << cell.row() << "," << cell.column();
        EXPECT_GT(titled.visualRect(title).width(), titled.columnWidth(0));
        for (const QModelIndex& cell : shownCells())
            for (const int x : {2, 25, 39, 45, 59, 70, 150, 280, 298}) {
                // The horizontal points fall on both sides of the first column's edge, such as 39
                // and 45 for a width of 40 or 59 and 70 for 60, where a title and an ordinary row
                // must answer differently.
                const QPoint point(x, titled.visualRect(cell.siblingAtColumn(0)).center().y());
                EXPECT_EQ(titled.indexAt(point), spanned.indexAt(point)) << x << "," << point.y();
            }
        EXPECT_EQ(differences(), "");
    }
    // Nothing reached Qt's set, and the span questions answer yes for the titles alone.
    for (int row = 0; row < model.rowCount(); ++row) {
        // Even an explicit request for a title must stay out of Qt's set, as the delegate already
        // makes the row a title.
        titled.setFirstColumnSpanned(row, QModelIndex(), true);
        EXPECT_FALSE(titled.QTreeView::isFirstColumnSpanned(row, QModelIndex())) << row;
        EXPECT_TRUE(titled.isFirstColumnSpanned(row, QModelIndex())) << row;
    }
    EXPECT_FALSE(titled.isFirstColumnSpanned(0, title));
}

TEST_F(TitleRowsTest, ClicksKeysAndEditingOnTitlesActAsOnQtsSpannedRows)
{
    const QModelIndex title = model.index(1, 0);
    // Each view painted while it holds the focus, as only one can.
    const auto focusedPixels = [](QBOutlineView& each) {
        // Giving one view the focus takes it from the other, so the two images are taken one after
        // the other, each in the focused state.
        each.setFocus();
        return pixels(each);
    };
    // Run after each pair of identical inputs; it compares selection, current item, expansion and
    // picture, so a difference is reported with the step that caused it.
    const auto same = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(titled.selectedRowIndexes(), spanned.selectedRowIndexes());
        EXPECT_EQ(titled.currentIndex(), spanned.currentIndex());
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(titled.isExpanded(model.index(row, 0)), spanned.isExpanded(model.index(row, 0))) << row;
        EXPECT_TRUE(focusedPixels(titled) == focusedPixels(spanned));
    };
    const QPoint inTitle(200, titled.visualRect(title).center().y());
    for (QBOutlineView* each : {&titled, &spanned})
        click(*each, inTitle);
    EXPECT_EQ(titled.currentIndex(), title); // the title's first column, from its last
    EXPECT_EQ(titled.selectedRowIndexes(), (QList<qint64>{titled.rowForIndex(title)}));
    same("a click right of the title's column selects it");
    // Up, down, down, up ends where it began, so the current item must be the title again after
    // passing it in the middle.
    for (QBOutlineView* each : {&titled, &spanned})
        for (const int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up})
            QTest::keyClick(each, Qt::Key(key));
    EXPECT_EQ(titled.currentIndex(), title);
    same("the arrows walk through the title");
    for (QBOutlineView* each : {&titled, &spanned})
        QTest::keyClick(each, Qt::Key_Left);
    EXPECT_FALSE(titled.isExpanded(title));
    same("left closes the current title");
    // Half an indentation from the left edge, inside the area where the branch of a top-level row
    // is drawn.
    const QPoint branches(titled.indentation() / 2, titled.visualRect(title).center().y());
    for (QBOutlineView* each : {&titled, &spanned})
        click(*each, branches);
    EXPECT_TRUE(titled.isExpanded(title));
    same("a click on a title's branches opens it");
    for (QBOutlineView* each : {&titled, &spanned})
        click(*each, QPoint(150, titled.visualRect(model.index(1, 0, title)).center().y()));
    // The same point right of the first column that selects a title's first column gives the
    // second column here, since an ordinary row does not span.
    EXPECT_EQ(titled.currentIndex(), model.index(1, 1, title));
    same("a click on an ordinary row hits its cell");

    // A title edits across the row; an ordinary row's cell in its own column.
    const QModelIndex amount = model.index(1, 1, title);
    for (const QModelIndex& edited : {title, amount}) {
        // A persistent editor can be fetched through indexWidget, which allows its geometry to be
        // compared with the cell's rectangle.
        titled.openPersistentEditor(edited);
        QWidget* editor = titled.indexWidget(edited);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->geometry(), titled.visualRect(edited));
        titled.closePersistentEditor(edited);
    }
    EXPECT_GT(titled.visualRect(title).width(), titled.columnWidth(0));
    EXPECT_EQ(titled.visualRect(amount).left(), titled.columnViewportPosition(1));
}

} // namespace
