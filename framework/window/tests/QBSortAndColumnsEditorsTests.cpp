/*
 * Drives two drag-and-drop list editors, one for sort keys and one for column sets, without a real
 * mouse: helpers build mime data from model rows and hand it straight to the validate and accept
 * methods. The fixtures own an editor, attach a model tester to its model and keep the editor's
 * view, which is passed as the drag source because the editors take drops only from their own
 * view. Tests then compare the order of keys or columns left by each drop, so later steps in a
 * test depend on the rows produced by earlier ones. Two further tests cover the popover that
 * writes edited sort keys back to a list's observer, and the rule that keeps a row selection
 * inside one group.
 */
#include "WindowTestSupport.h"

#include "controls/QBImageExtensions.h"
#include "controls/QBPopover.h"
#include "window/QBColumnsSetsController.h"
#include "window/QBDirectionButtonTransformer.h"
#include "window/QBGroupRowsSelection.h"
#include "window/QBOutlineView.h"
#include "window/QBSortDescriptorsController.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPushButton>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Flattens descriptors into key plus direction sign, in list order, so one comparison covers both
// order and direction: descending B becomes "B-".
QStringList keysOf(const QList<QBSortDescriptor>& descriptors)
{
    QStringList keys;
    for (const QBSortDescriptor& descriptor : descriptors)
        keys << descriptor.key() + (descriptor.ascending() ? "+" : "-");
    return keys;
}

// Each test starts from a fresh editor holding one sort key, B descending, with C and D unused.
// Rows are addressed as a group plus a position inside it, and positions shift after every
// accepted drop.
class SortEditorTest : public ::testing::Test {
protected:
    SortEditorTest()
        : editor({QBSortDescriptor("A"), QBSortDescriptor("B", false)}, {"B", "C", "D"}),
          tester(editor.model(), QAbstractItemModelTester::FailureReportingMode::Warning)
    {
        view = editor.outlineView();
    }

    // The group's own index is the parent, so the position counts only the rows under that group
    // heading.
    QModelIndex row(QBSortDescriptorsController::Group group, int at) const
    {
        return editor.model()->index(at, 0, editor.indexOfGroup(group));
    }
    // The caller owns the returned mime data and must keep it alive through validation and drop,
    // which get a raw pointer.
    std::unique_ptr<QMimeData> drag(QBSortDescriptorsController::Group group, const QList<int>& rows) const
    {
        QModelIndexList indexes;
        for (int at : rows)
            indexes << row(group, at);
        return editor.mimeDataForIndexes(indexes);
    }
    // Names the editor's own view as the source, so a false result comes from the payload or the
    // target and not from a foreign source.
    bool drop(const QMimeData* data, QBSortDescriptorsController::Group group, int index)
    {
        return editor.acceptDrop(data, view, editor.indexOfGroup(group), index);
    }

    // The editor is declared before the tester because members are built in declaration order and
    // destroyed in reverse: the tester needs the editor's model when built and is gone before it.
    QBSortDescriptorsController editor;
    // In Warning mode a model inconsistency is logged and does not by itself fail the test.
    QAbstractItemModelTester tester;
    QBOutlineView* view = nullptr;
};

TEST_F(SortEditorTest, CreationDropsUnavailableKeysAndListsTheRestUnused)
{
    // A is dropped because it is not among the available keys B, C and D, while B keeps its
    // descending direction.
    EXPECT_EQ(keysOf(editor.sortDescriptors()), QStringList{"B-"});
    EXPECT_EQ(editor.unusedKeyPaths(), (QStringList{"C", "D"}));
    // The top level holds just the two group rows; the keys are their children.
    EXPECT_EQ(editor.model()->rowCount(), 2);
    EXPECT_EQ(editor.model()->rowCount(editor.indexOfGroup(QBSortDescriptorsController::SortGroup)), 1);
    EXPECT_TRUE(view->isExpanded(editor.indexOfGroup(QBSortDescriptorsController::UnusedGroup)));
    EXPECT_EQ(editor.indexOfGroup(QBSortDescriptorsController::SortGroup).data().toString(), "Sort by");
}

TEST_F(SortEditorTest, KeysAreAddedAboveReorderedAndRemovedByDrags)
{
    auto keys = drag(QBSortDescriptorsController::UnusedGroup, {0, 1});
    // Taking an unused key into the sort group is offered as a copy, whereas dragging a sort key
    // back to the unused group is a move.
    EXPECT_EQ(editor.validateDrop(keys.get(), view, editor.indexOfGroup(QBSortDescriptorsController::SortGroup), 0),
              Qt::CopyAction);
    ASSERT_TRUE(drop(keys.get(), QBSortDescriptorsController::SortGroup, 0));
    // Dragged keys go in at index 0 in payload order and start ascending; B moves down untouched.
    EXPECT_EQ(keysOf(editor.sortDescriptors()), (QStringList{"C+", "D+", "B-"}));
    EXPECT_TRUE(editor.unusedKeyPaths().isEmpty());

    // B after D (index 3): C, D, B.
    auto b = drag(QBSortDescriptorsController::SortGroup, {2});
    ASSERT_TRUE(drop(b.get(), QBSortDescriptorsController::SortGroup, 0));
    EXPECT_EQ(keysOf(editor.sortDescriptors()), (QStringList{"B-", "C+", "D+"}));
    auto again = drag(QBSortDescriptorsController::SortGroup, {0});
    // The target index is counted before the dragged row is taken out, so 3 means past the end of
    // three rows although the moved key ends up at position 2.
    ASSERT_TRUE(drop(again.get(), QBSortDescriptorsController::SortGroup, 3));
    EXPECT_EQ(keysOf(editor.sortDescriptors()), (QStringList{"C+", "D+", "B-"}));

    // Removing C rebuilds the unused keys in the available order.
    auto c = drag(QBSortDescriptorsController::SortGroup, {0});
    // The flag reports that the view should show a different drop position from the proposed one,
    // as happens here for index 0 in the unused group.
    bool retargeted = false;
    EXPECT_EQ(editor.validateDrop(c.get(), view, editor.indexOfGroup(QBSortDescriptorsController::UnusedGroup), 0,
                                  &retargeted),
              Qt::MoveAction);
    EXPECT_TRUE(retargeted);
    ASSERT_TRUE(drop(c.get(), QBSortDescriptorsController::UnusedGroup, 0));
    EXPECT_EQ(keysOf(editor.sortDescriptors()), (QStringList{"D+", "B-"}));
    EXPECT_EQ(editor.unusedKeyPaths(), QStringList{"C"});
}

TEST_F(SortEditorTest, TheWholeListNeverLeavesAndForeignDragsAreRefused)
{
    // B is the sole sort key, so this drag carries the whole list; neither a drop on the unused
    // group nor a release far outside the view may empty it.
    auto only = drag(QBSortDescriptorsController::SortGroup, {0});
    EXPECT_FALSE(drop(only.get(), QBSortDescriptorsController::UnusedGroup, 0));
    editor.draggingSessionEnded(only.get(), QPoint(-5000, -5000));
    EXPECT_EQ(keysOf(editor.sortDescriptors()), QStringList{"B-"});

    auto keys = drag(QBSortDescriptorsController::UnusedGroup, {0});
    // The payload stays valid in the next checks, so each refusal is down to the source view or
    // the target alone.
    QBOutlineView elsewhere;
    EXPECT_EQ(editor.validateDrop(keys.get(), &elsewhere, editor.indexOfGroup(QBSortDescriptorsController::SortGroup), 0),
              Qt::IgnoreAction);
    EXPECT_EQ(editor.validateDrop(keys.get(), nullptr, editor.indexOfGroup(QBSortDescriptorsController::SortGroup), 0),
              Qt::IgnoreAction);
    EXPECT_EQ(editor.validateDrop(keys.get(), view, row(QBSortDescriptorsController::SortGroup, 0), 0),
              Qt::IgnoreAction)
        << "onto a row";
    EXPECT_EQ(editor.validateDrop(keys.get(), view, editor.indexOfGroup(QBSortDescriptorsController::UnusedGroup), 0),
              Qt::IgnoreAction);
    // Key paths that are not unused (or not texts) name nothing.
    QMimeData forged;
    // B is already a sort key, Z is not available and 3 is not a string, so no usable key remains.
    forged.setData(QBSortDescriptorsController::keyPathPasteboardType(), R"(["B", "Z", 3])");
    EXPECT_EQ(editor.validateDrop(&forged, view, editor.indexOfGroup(QBSortDescriptorsController::SortGroup), 0),
              Qt::IgnoreAction);
    QMimeData garbage;
    garbage.setData(QBSortDescriptorsController::sortDescriptorPasteboardType(), "\x01\x02");
    // The source is the right view here, so the unreadable payload itself causes the refusal.
    EXPECT_FALSE(drop(&garbage, QBSortDescriptorsController::SortGroup, 0));

    // A real drop event from no drag of this process is refused by the view.
    const QPoint at = view->visualRect(editor.indexOfGroup(QBSortDescriptorsController::SortGroup)).center();
    QDropEvent event(at, Qt::CopyAction | Qt::MoveAction, keys.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_EQ(keysOf(editor.sortDescriptors()), QStringList{"B-"});
}

TEST_F(SortEditorTest, AKeyDraggedOutOfTheViewLeaves)
{
    auto keys = drag(QBSortDescriptorsController::UnusedGroup, {0});
    // Index -1 means the drop landed on the group row itself, and the key is appended: B, then C.
    ASSERT_TRUE(drop(keys.get(), QBSortDescriptorsController::SortGroup, -1));
    EXPECT_EQ(keysOf(editor.sortDescriptors()), (QStringList{"B-", "C+"}));
    auto c = drag(QBSortDescriptorsController::SortGroup, {1});
    // Ending a session removes a key only when the release point, in global coordinates, lies
    // outside the view.
    editor.draggingSessionEnded(c.get(), view->mapToGlobal(QPoint(1, 1)));
    EXPECT_EQ(editor.sortDescriptors().size(), 2) << "released inside: nothing removed";
    editor.draggingSessionEnded(c.get(), view->mapToGlobal(QPoint(-40, -40)));
    EXPECT_EQ(keysOf(editor.sortDescriptors()), QStringList{"B-"});
    EXPECT_EQ(editor.unusedKeyPaths(), (QStringList{"C", "D"}));
}

TEST_F(SortEditorTest, TogglingFlipsTheDirectionInPlace)
{
    // Row 1 of the unused group is D, so the sort list becomes D ascending, B descending, and the
    // toggles below act on B.
    auto keys = drag(QBSortDescriptorsController::UnusedGroup, {1});
    ASSERT_TRUE(drop(keys.get(), QBSortDescriptorsController::SortGroup, 0));
    editor.toggleSortDescriptor(1);
    EXPECT_EQ(keysOf(editor.sortDescriptors()), (QStringList{"D+", "B+"}));
    editor.toggleSortDescriptor(1);
    EXPECT_EQ(keysOf(editor.sortDescriptors()), (QStringList{"D+", "B-"}));
    const QBDirectionButtonTransformer transformer;
    EXPECT_EQ(transformer.transformedValue(true).value<QImage>(), QB::libraryImageNamed("Ascending"));
    EXPECT_EQ(transformer.transformedValue(false).value<QImage>(), QB::libraryImageNamed("Descending"));
    // Two null images compare equal, so without this check the comparisons above would also pass
    // if the images failed to load.
    EXPECT_FALSE(QB::libraryImageNamed("Ascending").isNull());
    EXPECT_FALSE(transformer.allowsReverseTransformation());
    EXPECT_EQ(row(QBSortDescriptorsController::SortGroup, 0).data(Qt::DecorationRole).value<QImage>(),
              QB::libraryImageNamed("Ascending"));
}

// A list that lets the user sort on rank and name.
class SortableDataSource : public QBTreeNodesDataSource {
public:
    using QBTreeNodesDataSource::QBTreeNodesDataSource;
    // Only these keys may be sorted on, which is why the info descriptor set below does not reach
    // the editor.
    std::optional<QStringList> sortKeyPaths() const override { return QStringList{"rank", "name"}; }
};

TEST(SortEditorPopover, ClosingAppliesTheEditedOrder)
{
    ListFixture fixture;
    SortableDataSource list(QStringLiteral("Items"));
    list.setObserver(std::make_unique<QBObserver>(QStringLiteral("items"), QStringLiteral("items"), QStringLiteral("leaf")));
    list.observer()->setSortDescriptors({QBSortDescriptor("name", false), QBSortDescriptor("info")});
    QPushButton sender;
    sender.show();
    list.editSortDescriptors(&sender);
    QBPopover* popover = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<QBPopover*>(widget); candidate && candidate->isVisible())
            popover = candidate;
    // Must stop the test on failure, since the next line dereferences the pointer.
    ASSERT_TRUE(popover);
    // The cast is unchecked and relies on the popover's content controller being the sort editor.
    auto* editor = static_cast<QBSortDescriptorsController*>(popover->contentViewController());
    EXPECT_EQ(keysOf(editor->sortDescriptors()), QStringList{"name-"}) << "info is no sort key";
    editor->toggleSortDescriptor(0);
    // The edited order is read from the observer only after this close, which is the step that
    // applies it.
    popover->close();
    EXPECT_EQ(keysOf(list.observer()->sortDescriptors()), QStringList{"name+"});
}

TEST(GroupRowsSelection, ASelectionStaysInTheGroupOfItsAnchor)
{
    // Rows: 0 group, 1-2 its children, 3 group, 4-5 its children.
    const auto isGroup = [](qint64 row) { return row == 0 || row == 3; };
    const auto parentOf = [](qint64 row) { return row < 3 ? qint64(0) : qint64(3); };
    // The anchor picks the group, and the result keeps the proposed child rows of that group. In
    // the first case row 1 is already selected, so group 0 wins: row 2 stays, while group row 3
    // and its child 4 are dropped.
    const struct {
        QList<qint64> proposed;
        QList<qint64> selected;
        QList<qint64> expected;
    } cases[] = {
        {{1, 2, 3, 4}, {1}, {1, 2}},     // extended down from a sort key into the other group
        {{2, 3, 4, 5}, {5}, {4, 5}},     // extended up from the other group
        {{0}, {1}, {}},                  // a click on a group row clears
        {{1, 2, 4}, {}, {4}},            // no selection: the last row anchors
        {{1, 4, 5}, {5, 4}, {4, 5}},     // the first already selected row anchors
        {{1, 2}, {4}, {1, 2}},           // above the selection: the first row anchors
    };
    for (const auto& c : cases)
        EXPECT_EQ(QB::selectionWithinOneGroup(c.proposed, c.selected, isGroup, parentOf), c.expected);
}

// Three sets are built but only two are listed, so section 1 is Second although it comes third in
// the list given to the editor. Rows count enabled columns only, which makes them differ from
// positions in the set once a disabled column precedes them.
class ColumnsEditorTest : public ::testing::Test {
protected:
    static std::shared_ptr<QBColumn> column(const QString& name, bool enabled = true)
    {
        return std::make_shared<QBColumn>(name, 0, 0, 0, 20, 400, enabled, false);
    }
    ColumnsEditorTest()
    {
        first = std::make_unique<QBColumnsSet>(
            "First", QList<QBColumnsSet::ColumnPtr>{column("A"), column("B"), column("X", false), column("C"),
                                                    column("D"), column("E")},
            0, 0, 4, true, nullptr);
        second = std::make_unique<QBColumnsSet>(
            "Second", QList<QBColumnsSet::ColumnPtr>{column("P"), column("Q"), column("R")}, 0, 0, 4, true, nullptr);
        fixed = std::make_unique<QBColumnsSet>("Fixed", QList<QBColumnsSet::ColumnPtr>{column("Z")}, 0, 0, 4, false,
                                               nullptr);
        // The editor receives plain pointers; the fixture keeps ownership of the sets.
        editor = std::make_unique<QBColumnsSetsController>(QList<QBColumnsSet*>{first.get(), fixed.get(), second.get()});
        tester = std::make_unique<QAbstractItemModelTester>(editor->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        view = editor->outlineView();
    }

    // Lists disabled columns too, unlike the editor's rows, so tests can see where X ends up.
    static QStringList names(const QBColumnsSet& set)
    {
        QStringList list;
        for (const auto& c : set.columns())
            list << c->name();
        return list;
    }
    std::unique_ptr<QMimeData> drag(int section, const QList<int>& rows) const
    {
        QModelIndexList indexes;
        for (int at : rows)
            indexes << editor->model()->index(at, 0, editor->model()->index(section, 0));
        return editor->mimeDataForIndexes(indexes);
    }
    bool drop(const QMimeData* data, int section, int index)
    {
        return editor->acceptDrop(data, view, editor->model()->index(section, 0), index);
    }

    // Declared ahead of the editor so that the sets are destroyed after it.
    std::unique_ptr<QBColumnsSet> first, second, fixed;
    std::unique_ptr<QBColumnsSetsController> editor;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QBOutlineView* view = nullptr;
};

TEST_F(ColumnsEditorTest, CustomisableSetsShowTheirEnabledColumnsExpanded)
{
    ASSERT_EQ(editor->model()->rowCount(), 2);
    EXPECT_EQ(editor->model()->rowCount(editor->model()->index(0, 0)), 5);
    EXPECT_EQ(editor->model()->rowCount(editor->model()->index(1, 0)), 3);
    // Two section rows plus five and three columns, which also shows that both sections start
    // expanded.
    EXPECT_EQ(view->numberOfRows(), 10);
    EXPECT_EQ(editor->model()->index(1, 0, editor->model()->index(0, 0)).data().toString(), "B");
}

TEST_F(ColumnsEditorTest, DropsReorderTheSetKeepingDisabledColumnsBeforeTheirFollower)
{
    auto b = drag(0, {1});
    // The visible rows are A, B, C, D, E, so index 3 lies before D. B lands there, and the
    // disabled X stays directly in front of C.
    ASSERT_TRUE(drop(b.get(), 0, 3)) << "index 1 to child index 3";
    EXPECT_EQ(names(*first), (QStringList{"A", "X", "C", "B", "D", "E"}));
    auto last = drag(0, {4});
    ASSERT_TRUE(drop(last.get(), 0, 0));
    EXPECT_EQ(names(*first), (QStringList{"E", "A", "X", "C", "B", "D"}));
    // The visible rows are now E, A, C, B, D, so rows 4 and 1 are D and A. They are inserted in
    // that dragged order, not in their order on screen.
    auto two = drag(0, {4, 1});
    ASSERT_TRUE(drop(two.get(), 0, 0)) << "pasteboard order kept";
    EXPECT_EQ(names(*first), (QStringList{"D", "A", "E", "X", "C", "B"}));
}

TEST_F(ColumnsEditorTest, OnlyMovesWithinTheOwnSetFromThisViewAreTaken)
{
    auto p = drag(1, {0});
    EXPECT_EQ(editor->validateDrop(p.get(), view, editor->model()->index(0, 0), 1), Qt::IgnoreAction)
        << "another set's section";
    // Unlike the sort editor, which appends on -1, this one refuses a drop on the section row
    // itself.
    EXPECT_EQ(editor->validateDrop(p.get(), view, editor->model()->index(1, 0), -1), Qt::IgnoreAction) << "onto the row";
    EXPECT_EQ(editor->validateDrop(p.get(), nullptr, editor->model()->index(1, 0), 1), Qt::IgnoreAction);
    EXPECT_EQ(editor->validateDrop(p.get(), view, editor->model()->index(1, 0), 2), Qt::MoveAction);
    QMimeData forged;
    forged.setData(QBColumnsSetsController::columnPasteboardType(),
                   QJsonDocument(QJsonArray{QJsonObject{{"columnsSetName", "First"}, {"name", "X"}},
                                            QJsonObject{{"columnsSetName", "First"}, {"name", "nothing"}}})
                       .toJson());
    // Both entries name the set that owns the target section, so the refusal rests on the columns:
    // X is disabled and the other name does not exist.
    EXPECT_FALSE(drop(&forged, 0, 0)) << "disabled or unknown columns move nowhere";
    EXPECT_EQ(names(*second), (QStringList{"P", "Q", "R"}));
}

TEST_F(ColumnsEditorTest, TheCheckBoxShowsAndHidesAColumn)
{
    // Row 1 of section 1 is Q. The same index is used again after unchecking, because hiding a
    // column leaves its row in the editor.
    const QModelIndex q = editor->model()->index(1, 0, editor->model()->index(1, 0));
    EXPECT_EQ(q.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    ASSERT_TRUE(editor->model()->setData(q, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_TRUE(second->columnNamed("Q")->isHidden());
    ASSERT_TRUE(editor->model()->setData(q, Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(second->columnNamed("Q")->isHidden());
}

} // namespace
