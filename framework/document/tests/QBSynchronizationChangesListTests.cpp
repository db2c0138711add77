/*
 * Covers the list in which the local or the other value is chosen for each synchronization change:
 * the order of groups, a single cell, and the whole outline in a shown window. The choice is kept
 * in the change object itself. Buttons, mouse clicks and direct calls to setKeepOther therefore
 * act on the same state, and the tests check that the cell and the outline rows follow it.
 */
#include "document/QBSynchronizationChangeCell.h"
#include "document/QBSynchronizationChangesController.h"
#include "document/QBSynchronizationChangesDataSource.h"
#include "window/QBOutlineView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Side = QBSynchronizationChangeCell::Side;

// Builds a group of equal changes. The value carries markup so that a test can tell whether a
// label interprets it.
QBSynchronizationChangesGroupPtr group(const QString& title, int changes = 1)
{
    QBSynchronizationChangeList list;
    for (int i = 0; i < changes; ++i) {
        QBSynchronizationChangePtr change = QBSynchronizationChange::create(QStringLiteral("Amount"));
        change->setValue(QStringLiteral("<b>12.00</b>"));
        change->setOtherValue(QStringLiteral("15.00"));
        list << change;
    }
    return std::make_shared<QBSynchronizationChangesGroup>(title, list);
}

QStringList titles(const QList<QBSynchronizationChangesGroupPtr>& groups)
{
    QStringList out;
    for (const auto& g : groups)
        out << g->title();
    return out;
}

TEST(QBSynchronizationChangesListTest, GroupsAreOrderedAsFileNames)
{
    // Digits compare as numbers and letter case is ignored. A plain string comparison would put
    // "Account 10" before "Account 9", and "Account 2" before "account 1".
    const struct {
        QStringList given;
        QStringList expected;
    } cases[] = {
        {{"Account 10", "Account 9"}, {"Account 9", "Account 10"}},
        {{"budget", "Account 2", "account 1"}, {"account 1", "Account 2", "budget"}},
        {{"Item 100", "Item 20", "Item 3"}, {"Item 3", "Item 20", "Item 100"}},
    };
    for (const auto& c : cases) {
        QList<QBSynchronizationChangesGroupPtr> groups;
        for (const QString& title : c.given)
            groups << group(title);
        EXPECT_EQ(titles(QBSynchronizationChangesController::sortedGroups(groups)), c.expected) << c.given.join(',').toStdString();
    }
}

TEST(QBSynchronizationChangesListTest, TheCellDimsTheSideNotChosenWhoeverChooses)
{
    QBSynchronizationChangeCell cell;
    cell.resize(600, 24);
    // The group is a temporary; the copied pointer keeps its change usable after the group is
    // gone.
    QBSynchronizationChangePtr change = group(QStringLiteral("A"))->changes().first();
    cell.setChange(change);
    EXPECT_EQ(cell.valueLabel()->text(), QStringLiteral("<b>12.00</b>")); // shown as text, never as markup
    EXPECT_EQ(cell.valueLabel()->textFormat(), Qt::PlainText);

    const struct {
        bool initial;
        // A pointer to a member function lets each row of the table name the button to click on
        // the cell.
        QToolButton* (QBSynchronizationChangeCell::*button)() const;
        bool keepOther;
    } cases[] = {
        {false, &QBSynchronizationChangeCell::choiceButton, false},
        {false, &QBSynchronizationChangeCell::otherChoiceButton, true},
        {true, &QBSynchronizationChangeCell::otherChoiceButton, true},
        {true, &QBSynchronizationChangeCell::choiceButton, false},
    };
    // The first and third cases click the side that is already chosen, so a button has to select
    // its side and not toggle the choice.
    for (const auto& c : cases) {
        change->setKeepOther(c.initial);
        // The dimmed side is the one not kept: with keepOther true the local side stands at 0.3,
        // and with false the other side does.
        EXPECT_DOUBLE_EQ(cell.opacityOfSide(c.initial ? Side::Local : Side::Other), 0.3); // set in code, shown at once
        (cell.*c.button)()->click();
        EXPECT_EQ(change->keepOther(), c.keepOther);
        EXPECT_DOUBLE_EQ(cell.opacityOfSide(Side::Local), c.keepOther ? 0.3 : 1.0);
        EXPECT_DOUBLE_EQ(cell.opacityOfSide(Side::Other), c.keepOther ? 1.0 : 0.3);
    }

    // A replaced change is no longer followed.
    QBSynchronizationChangePtr next = group(QStringLiteral("B"))->changes().first();
    cell.setChange(next);
    change->setKeepOther(true);
    // The new change still keeps the local value, so its other side is dimmed. A cell still
    // following the old change would show 1.0 here.
    EXPECT_DOUBLE_EQ(cell.opacityOfSide(Side::Other), 0.3);
}

// Shows the controller's view before each test, since the click positions and row heights come
// from a laid out window.
class QBSynchronizationChangesListViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller.view()->resize(700, 500);
        controller.view()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.view()));
    }
    QBOutlineView* outline() { return controller.outlineView(); }
    QModelIndex groupIndex(int row) { return controller.dataSource()->index(row, 0); }

    QBSynchronizationChangesController controller;
};

TEST_F(QBSynchronizationChangesListViewTest, ClickingASideChoosesItAndARepeatedListChangesNothing)
{
    const QList<QBSynchronizationChangesGroupPtr> groups{group(QStringLiteral("Account 10"), 2), group(QStringLiteral("Account 9"))};
    QSignalSpy resets(controller.dataSource(), &QAbstractItemModel::modelReset);
    controller.setChanges(groups);
    // The groups are given as 10, 9 and held as 9, 10, yet the second call still counts as the
    // same list and causes no second reset.
    controller.setChanges(groups);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(controller.changes().first()->title(), QStringLiteral("Account 9"));
    EXPECT_GE(controller.view()->minimumHeight(), QBSynchronizationChangesController::MinimumHeight);
    // Every group open: 2 groups and 3 changes.
    EXPECT_EQ(outline()->numberOfRows(), 5);

    // Pending events and the layout are run first, so that visualRect below reports the rows as
    // they now stand.
    QCoreApplication::processEvents();
    outline()->doItemsLayout();
    // After sorting, group row 1 is "Account 10" with its two changes, and child row 1 is the
    // second of them.
    const QModelIndex changeIndex = controller.dataSource()->index(1, 0, groupIndex(1));
    const QBSynchronizationChangePtr change = controller.dataSource()->changeForIndex(changeIndex);
    const QRect rect = outline()->visualRect(changeIndex);
    QBSynchronizationChangeCell* cell = controller.changeCell();
    // The cell is laid out at the size of the row, so its container positions plus the row's
    // origin give points in the viewport.
    cell->layoutForSize(rect.size());
    const QPoint other = rect.topLeft() + cell->otherChoiceContainer()->geometry().center();
    const QPoint local = rect.topLeft() + cell->choiceContainer()->geometry().center();

    QSignalSpy repaints(controller.dataSource(), &QAbstractItemModel::dataChanged);
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, other);
    EXPECT_TRUE(change->keepOther());
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, other);
    EXPECT_TRUE(change->keepOther());
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, local);
    EXPECT_FALSE(change->keepOther());
    change->setKeepOther(true); // in code: the row repaints too
    // The first click on the other side, the click on the local side and the call in code make
    // three; the repeated click changed nothing and adds none.
    EXPECT_EQ(repaints.count(), 3);
    EXPECT_EQ(repaints.last().first().value<QModelIndex>(), changeIndex);
    // A click on the title flips nothing.
    QTest::mouseClick(outline()->viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(5, rect.height() / 2));
    EXPECT_TRUE(change->keepOther());

    controller.setChanges({});
    EXPECT_EQ(outline()->numberOfRows(), 0);
}

TEST_F(QBSynchronizationChangesListViewTest, ALongGroupTitleWrapsAndTheRowFollowsTheColumnWidth)
{
    const QString longTitle = QStringLiteral("Transaction of a very long description ").repeated(6);
    controller.setChanges({group(longTitle), group(QStringLiteral("Short"))});
    // Resizing takes effect through events and a new layout, so both are run before a height is
    // read.
    const auto heightOf = [&](int row) {
        QCoreApplication::processEvents();
        outline()->doItemsLayout();
        return outline()->visualRect(groupIndex(row)).height();
    };
    // "Short" sorts first.
    const int single = heightOf(0);
    controller.view()->resize(250, 500);
    const int narrow = heightOf(1);
    // The long title has to take about two rows or more: with a single row of 24, the narrow one
    // must be higher than 42.
    EXPECT_GT(narrow, 2 * single - 6);
    controller.view()->resize(1200, 500);
    const int wide = heightOf(1);
    // Widening has to shrink the row again, which fails if the height from the narrow layout is
    // kept.
    EXPECT_LT(wide, narrow);
    EXPECT_EQ(heightOf(0), single);
}

} // namespace
