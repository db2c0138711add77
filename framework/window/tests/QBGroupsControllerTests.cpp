/*
 * Checks how a flat, ordered list of objects is split into groups and shown as titled sections in
 * an outline view. A master data source observes the list, cuts it into runs of equal group values
 * and gives a child data source to each run; the controller turns these into sections and maps
 * between items, model indexes and master indexes. Edits to the fixture's objects reach the groups
 * when the tests call makeUpdates() on the observer, and one such call is a burst. Collapsed
 * titles and font sizes live in the process-wide user defaults, so tests clear the keys they use.
 */
#include "WindowTestSupport.h"

#include "platform/QBNotificationCenter.h"
#include "platform/QBUserDefaults.h"
#include "window/QBGroupsController.h"
#include "window/QBMasterTreeNodesDataSource.h"
#include "window/QBOutlineModel.h"
#include "window/QBOutlineView.h"
#include "window/QBStandardTableCellView.h"
#include "window/QBStandardTreeNodesDataSource.h"
#include "window/QBTreeNode.h"
#include "window/QBViewController.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QScrollBar>
#include <QHeaderView>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

// Rows grouped by their rank as a month number ("M<rank>"); rank 0 has no month.
QBGrouper monthGrouper()
{
    return QBGrouper(
        [](QBRuntimeObject* object) {
            const int rank = static_cast<ListItem*>(object)->rank();
            return rank == 0 ? QVariant() : QVariant(rank);
        },
        [](QBRuntimeObject*, const QVariant& value) {
            return value.isNull() ? QString() : QStringLiteral("M%1").arg(value.toInt());
        });
}

// The same groups told apart by number, as the month lists tell theirs.
QBGrouper monthNumberGrouper()
{
    // Here absence is expressed by the noNumber marker, yet the title function still receives a
    // null value for it, so both groupers give the same titles.
    return QBGrouper::byNumber(
        [](QBRuntimeObject* object) {
            const int rank = static_cast<ListItem*>(object)->rank();
            return rank == 0 ? QBGrouper::noNumber : qint64(rank);
        },
        [](QBRuntimeObject*, const QVariant& value) {
            return value.isNull() ? QString() : QStringLiteral("M%1").arg(value.toLongLong());
        });
}

// Grouped by month whatever the sort order, as the application's month lists are.
class MonthMaster : public QBMasterTreeNodesDataSource {
public:
    MonthMaster(const QString& name, bool byNumber) : QBMasterTreeNodesDataSource(name), byNumber_(byNumber) {}
    // Installs the same grouper on every call, so a change of sort order cannot replace it with
    // another one.
    void updateGrouper() override { setGrouper(byNumber_ ? monthNumberGrouper() : monthGrouper()); }

private:
    bool byNumber_;
};

// Builds a master wired to the fixture's list. The master uses the fixture's manager and root by
// plain pointer, so the fixture must outlive it. The tests call makeUpdates() on the observer
// before they look at the groups.
std::unique_ptr<QBMasterTreeNodesDataSource> makeMaster(ListFixture& fixture, bool byNumber = false)
{
    auto master = std::make_unique<MonthMaster>(QStringLiteral("Items"), byNumber);
    master->setObserver(std::make_unique<QBObserver>(QStringLiteral("items"), QStringLiteral("items"),
                                                     QStringLiteral("leaf")));
    // Both properties that the tests edit are listed, so that a new rank or a new name counts as a
    // change.
    master->observer()->setUpdateKeyPaths({QStringLiteral("rank"), QStringLiteral("name")});
    master->setDatabaseManager(fixture.manager.get());
    master->setObjectsClass(&ListItem::staticClass());
    master->setCanEdit(true);
    master->updateGrouper();
    // The observed object comes last, once the class, the key paths and the grouper are in place.
    master->observer()->setObservedObject(fixture.root);
    return master;
}

QStringList groupTitles(const QBMasterTreeNodesDataSource& master)
{
    QStringList titles;
    for (const QBSection* group : master.groups())
        titles << group->title();
    return titles;
}

// Gives the data source behind each group, in group order. The cast is unchecked: it relies on a
// master's group holding a child data source as its first entry.
QList<QBChildTreeNodesDataSource*> childrenOf(const QBMasterTreeNodesDataSource& master)
{
    QList<QBChildTreeNodesDataSource*> children;
    for (const QBSection* group : master.groups())
        children << static_cast<QBChildTreeNodesDataSource*>(group->dataSources().first());
    return children;
}

// Equal values that are not adjacent stay apart: the ranks 1, 1, 2, 1 give three groups, two of
// them titled M1. The child of a group keeps the positions of its rows in the master's list, here
// 0 and 1 for the first and 3 for the last.
TEST(MasterDataSource, GroupsAreRunsOfEqualValuesLinkedWithinThemselves)
{
    ListFixture fixture;
    fixture.add("jan5", nullptr, 1);
    fixture.add("jan20", nullptr, 1);
    fixture.add("feb2", nullptr, 2);
    fixture.add("jan30", nullptr, 1);
    auto master = makeMaster(fixture);
    master->observer()->makeUpdates();
    EXPECT_EQ(groupTitles(*master), (QStringList{"M1", "M2", "M1"}));
    const auto children = childrenOf(*master);
    ASSERT_EQ(children.size(), 3);
    EXPECT_EQ(children.at(0)->masterDataSourceIndexes(), (QList<quint64>{0, 1}));
    EXPECT_EQ(children.at(2)->masterDataSourceIndexes(), (QList<quint64>{3}));
    EXPECT_EQ(namesOf(children.at(0)->rows()), (QStringList{"jan5", "jan20"}));
    QBTreeNode* jan5 = children.at(0)->rows().first();
    QBTreeNode* jan20 = children.at(0)->rows().last();
    EXPECT_EQ(jan5->previousNode(), nullptr);
    EXPECT_EQ(jan5->nextNode(), jan20);
    EXPECT_EQ(jan20->nextNode(), nullptr) << "rows of adjacent groups are not linked";
    EXPECT_EQ(jan5->parentDataSource(), master.get()) << "the master answers for its rows";
    EXPECT_EQ(master->groups().first()->name(), "M1");

    // A burst regroups from new nodes.
    static_cast<ListItem*>(fixture.root->items().at(2))->setRank(1);
    master->observer()->makeUpdates();
    EXPECT_EQ(groupTitles(*master), QStringList{"M1"});
    EXPECT_EQ(childrenOf(*master).first()->rows().size(), 4);
}

TEST(MasterDataSource, AbsentValuesShareOneGroupAndNoGrouperMeansNoGroups)
{
    // Both ways of grouping must treat absence alike: a and b have no month and share one untitled
    // group, and c forms M3.
    for (const bool byNumber : {false, true}) {
        SCOPED_TRACE(byNumber ? "by number" : "by value");
        ListFixture fixture;
        fixture.add("a");
        fixture.add("b");
        fixture.add("c", nullptr, 3);
        auto master = makeMaster(fixture, byNumber);
        master->observer()->makeUpdates();
        EXPECT_EQ(groupTitles(*master), (QStringList{"", "M3"}));
        EXPECT_EQ(childrenOf(*master).first()->rows().size(), 2);
        // The qualified call skips the MonthMaster override and runs the base version, which
        // leaves this master without a grouper. createGroups() then rebuilds at once, with no
        // burst needed.
        master->QBMasterTreeNodesDataSource::updateGrouper();
        master->createGroups();
        EXPECT_TRUE(master->groups().isEmpty());
        EXPECT_EQ(master->childForMasterIndex(0), nullptr);
    }
}

// A drop position inside a group is turned into a position in the master's whole list. Within the
// group it is a lookup, so 2 gives 9. At or past the end it is the last index plus one, so both 3
// and 5 give 10. A drop on the group itself, -1, passes through, and so does any position when the
// group has no indexes to look up.
TEST(GroupsController, DropIndexesTranslateToTheMastersIndexes)
{
    const QList<quint64> group{7, 8, 9};
    EXPECT_EQ(QBGroupsController::masterIndexForGroupIndex(group, 2), 9);
    EXPECT_EQ(QBGroupsController::masterIndexForGroupIndex(group, 0), 7);
    EXPECT_EQ(QBGroupsController::masterIndexForGroupIndex(group, 3), 10) << "after the last row";
    EXPECT_EQ(QBGroupsController::masterIndexForGroupIndex(group, 5), 10);
    EXPECT_EQ(QBGroupsController::masterIndexForGroupIndex(group, -1), -1);
    EXPECT_EQ(QBGroupsController::masterIndexForGroupIndex({}, 4), 4) << "an empty group leaves it";
}

// Runs a controller, its view and a model tester over five rows, a to e, with the ranks 1, 1, 2,
// 3, 3, which makes the groups M1, M2 and M3. Tests may add rows before calling load().
class GroupsControllerTest : public ::testing::Test {
protected:
    GroupsControllerTest()
    {
        // Keys left by an earlier run would start the view with collapsed groups or another order,
        // so they are cleared before the test as well as after it.
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(key());
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(sortKey());
        for (const auto& [name, month] : std::initializer_list<std::pair<const char*, int>>{
                 {"a", 1}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 3}})
            fixture.add(QString::fromLatin1(name), nullptr, month);
    }
    ~GroupsControllerTest() override
    {
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(key());
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(sortKey());
    }
    // Contains the autosave name given to the view in load(); the two must be changed together, or
    // the tests read and clear the wrong entry.
    static QString key() { return QStringLiteral("QBGroupsControllerCollapsedGroups Ledger"); }
    static QString sortKey() { return QStringLiteral("QBTreeNodesDataSource Ledger Items"); }

    // Builds the whole chain and shows the first grouping. It can be called again after controller
    // and tester are reset, which is how a relaunch is imitated: the fixture's rows and the stored
    // defaults stay, everything else is new.
    void load()
    {
        controller = std::make_unique<QBGroupsController>(makeMaster(fixture));
        // The controller now owns the master; this pointer is borrowed and is good only while that
        // controller lives.
        master = controller->masterDataSource();
        view = new QBOutlineView;
        // The name is set before the view is handed over, so it is already there when the
        // controller starts using the view.
        view->setAutosaveName(QStringLiteral("Ledger"));
        controller->setTreeView(view);
        // The tester checks the model's signals and indexes through every change. In Warning mode
        // it logs a problem and does not stop the test.
        tester = std::make_unique<QAbstractItemModelTester>(controller->model(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        controller->loadSections();
        master->observer()->makeUpdates();
    }

    // Reads the display text of the rows the view shows, from top to bottom. Rows inside a
    // collapsed group are missing, which is how the tests see the collapsed state.
    QStringList shownRows() const
    {
        QStringList rows;
        for (int row = 0; row < view->numberOfRows(); ++row)
            rows << view->indexForRow(row).data().toString();
        return rows;
    }

    // Looks the group up afresh by title, because a burst may replace the groups. The first match
    // wins, and an unknown title gives an invalid index.
    QModelIndex groupIndex(const QString& title) const
    {
        for (QBSection* group : master->groups())
            if (group->title() == title)
                return controller->indexForItem(group);
        return {};
    }

    // Members are destroyed in reverse order: the tester goes before the controller that owns its
    // model, and the fixture goes last because the master refers to it.
    ListFixture fixture;
    std::unique_ptr<QBGroupsController> controller;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QBMasterTreeNodesDataSource* master = nullptr;
    QBOutlineView* view = nullptr;
};

TEST_F(GroupsControllerTest, GroupsBecomeExpandedSectionsOfTheMastersRows)
{
    load();
    EXPECT_EQ(controller->model()->rowCount(), 3);
    EXPECT_EQ(shownRows(), (QStringList{"M1", "a", "b", "M2", "c", "M3", "d", "e"}));
    // The master finds a node by its object's ID alone, while the controller needs the full ID. A
    // string without a dot is no full ID and gives null.
    QBTreeNode* d = master->nodeWithID(QBTreeNodesDataSource::IDOfObject(fixture.root->items().at(3)));
    ASSERT_TRUE(d);
    EXPECT_EQ(controller->nodeWithID(d->fullID()), d);
    EXPECT_EQ(controller->nodeWithID(QStringLiteral("nodot")), nullptr);
    EXPECT_EQ(controller->indexForItem(d).parent(), groupIndex("M3"));
    EXPECT_EQ(controller->indexForItem(d).row(), 0);
}

TEST_F(GroupsControllerTest, CollapsedTitlesSurviveRebuildsAndRelaunches)
{
    load();
    // Collapsing a group stores its title at once, not when the view closes.
    view->collapse(groupIndex("M2"));
    EXPECT_EQ(QBUserDefaults::standardUserDefaults()->objectForKey(key()).toStringList(), QStringList{"M2"});
    // Adding f changes M3 only, yet it regroups the list. M2 must stay closed through that, so c
    // remains hidden.
    fixture.add("f", nullptr, 3);
    master->observer()->makeUpdates();
    EXPECT_EQ(shownRows(), (QStringList{"M1", "a", "b", "M2", "M3", "d", "e", "f"}));

    // A new controller reads the stored titles.
    controller.reset();
    tester.reset();
    load();
    EXPECT_EQ(shownRows(), (QStringList{"M1", "a", "b", "M2", "M3", "d", "e", "f"}));
    view->expand(groupIndex("M2"));
    EXPECT_EQ(QBUserDefaults::standardUserDefaults()->objectForKey(key()).toStringList(), QStringList());
}

// The selection belongs to the objects, not to rows or nodes. When c goes from rank 2 to 3 it
// joins the run of d and e, so M2 disappears and c gets a new parent, but it must still be the one
// selected row. The rename of a arrives in the same burst.
TEST_F(GroupsControllerTest, SelectionFollowsTheObjectsAcrossABurst)
{
    load();
    ListItem* c = fixture.root->items().at(2);
    master->setSelectedObjects({c});
    ASSERT_EQ(namesOf(master->selectedObjects()), QStringList{"c"});
    c->setRank(3);
    fixture.root->items().at(0)->setName(QStringLiteral("a2"));
    master->observer()->makeUpdates();
    EXPECT_EQ(shownRows(), (QStringList{"M1", "a2", "b", "M3", "c", "d", "e"}));
    EXPECT_EQ(namesOf(master->selectedObjects()), QStringList{"c"});
    ASSERT_EQ(view->selectedRowIndexes().size(), 1);
    EXPECT_EQ(view->indexForRow(int(view->selectedRowIndexes().first())).data().toString(), "c");
    EXPECT_EQ(controller->selectedDataSource(), master);
}

TEST_F(GroupsControllerTest, ABurstKeepsTheScrollPosition)
{
    // The ranks run from 4 to 13, which makes ten groups of twenty rows. With M1 to M3 that is the
    // 13 groups expected at the end.
    for (int i = 0; i < 200; ++i)
        fixture.add(QStringLiteral("r%1").arg(i), nullptr, 4 + i / 20);
    load();
    view->resize(300, 200);
    view->show();
    // Pending events are handled so that the view is laid out and its scroll bar has a range. The
    // next check makes sure that 120 lies within it, since a larger value would be clamped.
    QApplication::processEvents();
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 120);
    bar->setValue(120);
    const QString top = view->indexAt(QPoint(2, 2)).data().toString();
    ASSERT_FALSE(top.isEmpty());
    // The edited row moves and the groups above the screen change: the rows shown stay.
    fixture.root->items().at(100)->setName(QStringLiteral("edited"));
    master->observer()->makeUpdates();
    // Work the view has put off until the event loop runs must be finished before the top row is
    // compared.
    QApplication::processEvents();
    EXPECT_EQ(view->indexAt(QPoint(2, 2)).data().toString(), top);
    EXPECT_EQ(master->groups().size(), 13);
}

// Many groups (more than a few compared in place): every row the view shows answers as
// a title or as a row, with its flags, its parent and its own index, before and after a
// burst that opens a group before the others and moves a row between two groups.
TEST_F(GroupsControllerTest, EveryRowIsATitleOrARowOfItsGroupAmongManyGroups)
{
    // Three rows to a group: the ranks run from 4 to 17, fourteen groups, and the fixture's own
    // three make 17.
    for (int i = 0; i < 40; ++i)
        fixture.add(QStringLiteral("r%1").arg(i), nullptr, 4 + i / 3);
    load();
    ASSERT_GT(master->groups().size(), 12);
    // Goes through every row the view shows. An ASSERT in here leaves only this lambda, and the
    // trace tells which of the two passes failed.
    const auto checkRows = [&](const char* when) {
        SCOPED_TRACE(when);
        QBSectionsController::Model* model = controller->model();
        int titles = 0;
        for (int row = 0; row < view->numberOfRows(); ++row) {
            const QModelIndex index = view->indexForRow(row);
            QBSection* section = controller->sectionForIndex(index);
            QBTreeNode* node = controller->nodeForIndex(index);
            // Exactly one of the two must be null, so a row is never both a title and a node, nor
            // neither.
            ASSERT_NE(section == nullptr, node == nullptr) << "row " << row;
            EXPECT_EQ(controller->itemForIndex(index), section ? static_cast<void*>(section) : node);
            // Index to item and back must give the same index, and so must rebuilding it from its
            // row and parent on the next line.
            EXPECT_EQ(controller->indexForItem(controller->itemForIndex(index)), index);
            EXPECT_EQ(model->index(index.row(), 0, model->parent(index)), index);
            EXPECT_EQ(controller->isFullWidthItem(view, index), section != nullptr);
            const Qt::ItemFlags flags = model->flags(index);
            if (section) {
                ++titles;
                EXPECT_TRUE(master->isGroup(section));
                EXPECT_FALSE(index.parent().isValid());
                // The flags are compared as a whole: a title accepts drops but can be neither
                // selected nor edited.
                EXPECT_EQ(flags, Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
                EXPECT_TRUE(model->hasChildren(index));
                EXPECT_EQ(model->rowCount(index), section->numberOfNodes());
                EXPECT_EQ(index.data().toString(), section->title());
            } else {
                // The row number within the section must also be the node's position in the
                // group's data source.
                EXPECT_EQ(controller->sectionForIndex(index.parent())->dataSources().first()->nodes().at(index.row()), node);
                EXPECT_TRUE(flags & Qt::ItemIsSelectable);
                EXPECT_TRUE(flags & Qt::ItemIsEditable);
                // The flag follows the node's own nature, but the model gives no children below a
                // row in either case, so the groups stay one level deep.
                EXPECT_EQ(bool(flags & Qt::ItemNeverHasChildren), node->isLeaf());
                EXPECT_EQ(model->rowCount(index), 0);
                EXPECT_FALSE(model->hasChildren(index));
            }
        }
        EXPECT_EQ(titles, master->groups().size());
        EXPECT_EQ(model->rowCount(), master->groups().size());
        EXPECT_EQ(controller->sectionForIndex(QModelIndex()), nullptr);
        EXPECT_EQ(controller->nodeForIndex(QModelIndex()), nullptr);
    };
    checkRows("built");
    fixture.add("early", nullptr, 3);
    fixture.root->items().at(20)->setRank(15);
    master->observer()->makeUpdates();
    checkRows("after the burst");
}

TEST_F(GroupsControllerTest, DropsIntoAGroupReachTheMasterAtItsIndex)
{
    load();
    master->setCanBeOrdered(true);
    QList<QBTreeNode*> dragged{master->nodes().at(0)};
    // The drag info keeps a plain pointer to this data, so data has to live until the drop is
    // done.
    auto data = master->mimeDataForItems(dragged);
    QBDraggingInfo info;
    info.data = data.get();
    info.sourceOperationMask = Qt::MoveAction;
    info.sourceView = view;
    info.destinationView = view;
    // The drag is resolved through the controller, which turns full IDs back into the nodes being
    // moved.
    info.resolveFullID = [this](const QString& fullID) { return controller->nodeWithID(fullID); };
    QBSection* m3 = master->groups().at(2);
    ASSERT_EQ(controller->validateDrop(info, m3, 2), Qt::MoveAction);
    // M3 holds the master indexes 3 and 4, so position 2 is past its end and becomes 4 + 1 = 5.
    // Row a leaves index 0 and lands behind e, giving b, c, d, e, a.
    ASSERT_TRUE(controller->acceptDrop(info, m3, 2)) << "after e: master index 5";
    master->observer()->makeUpdates();
    QStringList names;
    for (ListItem* item : fixture.root->items())
        names << item->name();
    EXPECT_EQ(names, (QStringList{"b", "c", "d", "e", "a"}));
    // Without drag data or a target group the drop is refused.
    EXPECT_EQ(controller->validateDrop(QBDraggingInfo(), nullptr, 0), Qt::IgnoreAction);
}

// Clicking the column that already leads flips its direction. Clicking another one moves its key
// to the front, and the older keys remain behind it as secondary order. A key not yet in the list
// is added in front, so amount comes before name and date.
TEST(SortOrderClicks, AClickPromotesOrFlipsTheColumnsKey)
{
    const auto keys = [](const QList<QBSortDescriptor>& descriptors) {
        QStringList list;
        for (const QBSortDescriptor& descriptor : descriptors)
            list << descriptor.key() + (descriptor.ascending() ? "+" : "-");
        return list;
    };
    QList<QBSortDescriptor> order{QBSortDescriptor("date"), QBSortDescriptor("name")};
    order = QBSectionsController::sortDescriptorsForClick(order, QBSortDescriptor("date"));
    EXPECT_EQ(keys(order), (QStringList{"date-", "name+"}));
    order = QBSectionsController::sortDescriptorsForClick(order, QBSortDescriptor("name"));
    EXPECT_EQ(keys(order), (QStringList{"name+", "date-"}));
    order = QBSectionsController::sortDescriptorsForClick(order, QBSortDescriptor("amount"));
    EXPECT_EQ(keys(order), (QStringList{"amount+", "name+", "date-"}));
}

TEST_F(GroupsControllerTest, HeaderClicksSortTheMasterAndItsOrderShowsInTheHeader)
{
    load();
    auto rank = std::make_shared<QBTableColumn>(QStringLiteral("rank"), QStringLiteral("Rank"));
    rank->setSortDescriptorPrototype(QBSortDescriptor(QStringLiteral("rank"), false));
    auto name = std::make_shared<QBTableColumn>(QStringLiteral("name"), QStringLiteral("Name"));
    controller->setTableColumns({rank, name});
    // The signal is emitted directly in place of a mouse click on the header.
    emit view->columnHeaderClicked(0);
    ASSERT_EQ(master->observer()->sortDescriptors().size(), 1);
    EXPECT_FALSE(master->observer()->sortDescriptors().first().ascending()) << "the prototype's direction";
    EXPECT_EQ(view->header()->sortIndicatorSection(), 0);
    emit view->columnHeaderClicked(1);
    EXPECT_EQ(master->observer()->sortDescriptors().size(), 1) << "no prototype: no sorting";
    // An order set on the master shows in the view.
    master->updateSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
    // The order also travels the other way, from the master to the view, and replaces the
    // descending order left by the click.
    ASSERT_EQ(view->sortDescriptors().size(), 1);
    EXPECT_TRUE(view->sortDescriptors().first().ascending());
    EXPECT_EQ(view->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST(StandardDataSource, RowHeightFollowsTheInterfaceSize)
{
    auto* defaults = QBUserDefaults::standardUserDefaults();
    // The size is stored before the data source and the model exist, so that the first height is
    // the one for 11.
    defaults->setInteger(11, QBStandardTableCellView::FontSizeKey);
    QBStandardTreeNodesDataSource dataSource(QStringLiteral("Plain"));
    QBOutlineModel model(&dataSource);
    const double small = model.rowHeight();
    EXPECT_EQ(small, QBStandardTableCellView::standardRowHeight());
    defaults->setInteger(16, QBStandardTableCellView::FontSizeKey);
    // The notification tells the model that the size has changed; the height is then expected to
    // grow and to match the standard for 16.
    QBNotificationCenter::defaultCenter().post(QBUserInterfaceSizeDidChangeNotification);
    EXPECT_GT(model.rowHeight(), small);
    EXPECT_EQ(model.rowHeight(), QBStandardTableCellView::standardRowHeight());
    defaults->removeObjectForKey(QBStandardTableCellView::FontSizeKey);
    // Locals are destroyed in reverse order, the model before the data source, so the data
    // source's controller is cleared while both still exist.
    dataSource.setController(nullptr);
}

} // namespace
