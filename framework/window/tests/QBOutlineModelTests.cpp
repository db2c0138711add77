/*
 * Checks that an outline model tells Qt's views about each change of its node tree correctly and
 * with few signals. A list fixture holds the objects, an observer in the data source sorts and
 * filters them, and makeUpdates() passes the collected changes on to the model. A checker listens
 * to the model and compares each signal with what the model then answers. The setup order is
 * objects, data source, sorting, first update, model, checker, so that setting up is not counted.
 * Some tests attach a tree view to follow selection, expansion and the removal alert.
 */
#include "WindowTestSupport.h"

#include "platform/QBUserDefaults.h"
#include "window/QBOutlineModel.h"
#include "window/QBTreeNodesDataSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Checks every signal of a model against the model's answers, as Qt's own
// model tester does: begin/end pairs, row counts before and after, and the
// whole tree's index/parent round trips after each change.
class ModelChecker : public QObject {
public:
    // The connections are made before a test attaches a view, so the checker's slots run ahead of
    // the view's for these signals.
    explicit ModelChecker(QBOutlineModel* model) : model_(model)
    {
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex& parent, int first, int last) {
            begin(parent, first, last, +1);
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int, int) { end(parent); });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex& parent, int first, int last) {
            begin(parent, first, last, -1);
        });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex& parent, int, int) { end(parent); });
        connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { open("layout"); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { close("layout"); });
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { open("reset"); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { close("reset"); });
        // A data change has no begin and end, so it is only counted. It may span several columns
        // but must stay within one row of one parent.
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
            ++dataChanges;
            if (a.parent() != b.parent() || a.row() != b.row())
                fail("dataChanged across rows");
        });
    }

    // Slots collect failures as text, since a fatal assertion inside a slot could not stop the
    // test. The tests assert that this list is empty after each step they care about.
    QStringList failures;
    int dataChanges = 0;
    // Counts changes by kind under "insert", "remove", "layout" and "reset", each when it begins.
    QMap<QString, int> counts;

    void verifyTree() { verify(QModelIndex(), 0); }

private:
    struct Pending {
        QPersistentModelIndex parent;
        int count = 0;
        int expected = 0;
    };

    void fail(const QString& what) { failures << what; }
    // Only one change may be open at a time, so a second begin before the first end is reported as
    // nested.
    void open(const QString& what)
    {
        ++counts[what];
        if (!openChange_.isEmpty())
            fail("nested " + what + " in " + openChange_);
        openChange_ = what;
    }
    // The tree is walked only here, once the change is over: between the begin and end signals the
    // model is in transition and its answers need not fit together. The open name is cleared
    // first, so the checker is ready for the next change.
    void close(const QString& what)
    {
        if (openChange_ != what)
            fail("unpaired end of " + what);
        openChange_.clear();
        verifyTree();
    }
    void begin(const QModelIndex& parent, int first, int last, int sign)
    {
        open(sign > 0 ? "insert" : "remove");
        // Read during the "about to" signal, when the model still has to answer with the old
        // count.
        const int count = model_->rowCount(parent);
        // An insertion may begin right after the last row, a removal must end on an existing one.
        // With 10 rows, inserting at 10 is fine and removing row 10 is not.
        if (first < 0 || last < first || (sign > 0 ? first > count : last >= count))
            fail(QStringLiteral("bad range %1-%2 of %3").arg(first).arg(last).arg(count));
        // Works out the count the end signal must find: rows 3 to 5 inserted under a parent of 10
        // give 10 + 3 = 13, the same rows removed give 7.
        pending_ = {QPersistentModelIndex(parent), count, count + sign * (last - first + 1)};
    }
    void end(const QModelIndex& parent)
    {
        if (QPersistentModelIndex(parent) != pending_.parent)
            fail("end names another parent");
        if (model_->rowCount(parent) != pending_.expected)
            fail(QStringLiteral("row count %1, expected %2").arg(model_->rowCount(parent)).arg(pending_.expected));
        // Passes the open name itself, so the name test in close() has nothing to catch here; the
        // parent and row count checks above do the matching.
        close(openChange_);
    }
    // Walks the tree depth first and checks that each child index leads back to the parent it was
    // asked from. On a bad child it gives up the rest of that parent's rows, as further messages
    // would only repeat the cause.
    void verify(const QModelIndex& parent, int depth)
    {
        // The test trees have two levels at most. The limit ends the recursion should the model
        // ever answer with a cycle.
        if (depth > 64)
            return fail("too deep");
        const int rows = model_->rowCount(parent);
        if (model_->hasChildren(parent) != (rows > 0))
            fail("hasChildren disagrees with rowCount");
        for (int row = 0; row < rows; ++row) {
            const QModelIndex child = model_->index(row, 0, parent);
            if (!child.isValid() || child.row() != row || child.model() != model_)
                return fail("invalid child index");
            // A stale cached row or parent shows up here, because the index comparison covers row,
            // column, internal pointer and model.
            if (model_->parent(child) != parent)
                return fail(QStringLiteral("parent round trip at depth %1 row %2: %3 vs %4 (%5)")
                                .arg(depth).arg(row).arg(model_->parent(child).row()).arg(parent.row())
                                .arg(static_cast<ListItem*>(model_->nodeForIndex(child)->representedObject())->name()));
            // The node handed out through the role must be the very pointer stored in the index.
            if (child.data(QBTreeNodeRole).value<QBTreeNode*>() != child.internalPointer())
                return fail("node role");
            verify(child, depth + 1);
        }
    }

    QBOutlineModel* model_;
    QString openChange_;
    Pending pending_;
};

class OutlineModelTest : public ::testing::Test {
protected:
    // groups groups of perGroup leaves, sorted by rank.
    void build(int groups, int perGroup)
    {
        // Groups get their number as rank and so keep their order, while the leaves get random
        // ranks, so the first sort already has work to do.
        for (int g = 0; g < groups; ++g) {
            ListItem* group = fixture.add(QStringLiteral("g%1").arg(g), nullptr, g);
            for (int i = 0; i < perGroup; ++i)
                fixture.add(QStringLiteral("g%1.%2").arg(g).arg(i), group, random.bounded(1000))->setLeaf(true);
        }
        dataSource = fixture.makeDataSource();
        dataSource->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
        // Run before the model exists, so the model starts from a sorted tree and the checker's
        // counts start at zero.
        dataSource->observer()->makeUpdates();
        model = std::make_unique<QBOutlineModel>(dataSource.get());
        checker = std::make_unique<ModelChecker>(model.get());
    }
    // Lists every group followed by its leaves, in the order of the objects themselves, not in the
    // sorted order of the nodes.
    QList<ListItem*> allItems() const
    {
        QList<ListItem*> items;
        for (ListItem* group : fixture.root->items()) {
            items << group;
            items += group->items();
        }
        return items;
    }

    // These members are destroyed in reverse: checker, model and data source each go before the
    // object they point to.
    ListFixture fixture;
    // A fixed seed gives the same sequence on every run, so a failure in a given round can be
    // repeated.
    QRandomGenerator random{7};
    std::unique_ptr<QBTreeNodesDataSource> dataSource;
    std::unique_ptr<QBOutlineModel> model;
    std::unique_ptr<ModelChecker> checker;
};

// Applies one random kind of change per round, then a single makeUpdates(), and checks the model
// after each round. Filters and earlier changes stay in force, so later rounds work on an ever
// more mixed tree.
TEST_F(OutlineModelTest, RandomBurstsKeepTheModelConsistent)
{
    build(6, 8);
    for (int round = 0; round < 150; ++round) {
        const QList<ListItem*> groups = fixture.root->items();
        ListItem* group = groups.value(int(random.bounded(int(groups.size()))));
        const int op = random.bounded(6);
        // Adds the number of the operation to the failure message.
        SCOPED_TRACE(op);
        switch (op) {
        case 0:
            fixture.add(QStringLiteral("n%1").arg(round), group, random.bounded(1000))->setLeaf(true);
            break;
        case 1:
            if (!group->items().isEmpty())
                group->removeItemAt(random.bounded(int(group->items().size())));
            break;
        case 2: { // a row changes group
            // This can be the group the row came from; the row then leaves and rejoins the same
            // group in one burst.
            ListItem* to = groups.value(int(random.bounded(int(groups.size()))));
            if (!group->items().isEmpty()) {
                ListItem* item = group->items().at(random.bounded(int(group->items().size())));
                group->removeItemAt(group->items().indexOf(item));
                to->append(item);
            }
            break;
        }
        case 3:
            // The five picks come from groups and leaves alike, so both levels can be re-sorted at
            // once, and one item may be hit twice.
            for (int i = 0; i < 5; ++i) {
                const QList<ListItem*> items = allItems();
                items.at(random.bounded(int(items.size())))->setRank(random.bounded(1000));
            }
            break;
        case 4:
            // A group is removed only while more than two are left. At least two therefore remain,
            // and the random picks above always have a range to draw from.
            if (groups.size() > 2 && random.bounded(3) == 0)
                fixture.root->removeItemAt(random.bounded(int(groups.size())));
            else
                fixture.add(QStringLiteral("G%1").arg(round), nullptr, random.bounded(1000));
            break;
        case 5: {
            // Even rounds set a filter on rank and odd rounds clear it. Whichever is set holds
            // until this case comes up again, so the other operations run filtered as well.
            const int below = random.bounded(1000);
            dataSource->observer()->setFilterPredicate(
                round % 2 ? QBObserverFilter() : QBObserverFilter(*QBPredicate::comparisonPredicate("rank", "<", below)));
            break;
        }
        }
        dataSource->observer()->makeUpdates();
        // A round that sends no signal never reaches the check in close(), so the tree is also
        // walked here.
        checker->verifyTree();
        ASSERT_TRUE(checker->failures.isEmpty()) << checker->failures.join("; ").toStdString() << " round " << round;
    }
    // Makes sure the random run really produced each of these three kinds of change; without them
    // the checks above would prove little.
    EXPECT_GT(checker->counts.value("layout"), 0);
    EXPECT_GT(checker->counts.value("insert"), 0);
    EXPECT_GT(checker->counts.value("remove"), 0);
}

TEST_F(OutlineModelTest, OneResortedRowAmongFiftyThousandIsOneLayoutChange)
{
    // All rows are top-level and the rank equals the row number, which makes the expected place
    // easy to work out.
    for (int i = 0; i < 50000; ++i)
        fixture.add(QStringLiteral("r%1").arg(i), nullptr, i)->setLeaf(true);
    dataSource = fixture.makeDataSource();
    dataSource->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
    dataSource->observer()->makeUpdates();
    model = std::make_unique<QBOutlineModel>(dataSource.get());
    checker = std::make_unique<ModelChecker>(model.get());
    QBTreeNode* moved = dataSource->nodes().at(100);
    // Taken before the change: a persistent index must be carried to the node's new row by the
    // layout change.
    const QPersistentModelIndex persistent = model->index(100, 0);

    fixture.root->items().at(100)->setRank(46000);
    dataSource->observer()->makeUpdates();
    // The whole map is compared, so an extra insertion, removal or reset would fail as well.
    EXPECT_EQ(checker->counts, (QMap<QString, int>{{"layout", 1}}));
    EXPECT_EQ(checker->dataChanges, 0);
    EXPECT_TRUE(checker->failures.isEmpty()) << checker->failures.join("; ").toStdString();
    EXPECT_EQ(persistent.internalPointer(), moved);
    // With row 100 taken out, the rows after it move up by one, and the one with rank 46000 would
    // stand at 45999. The moved row, now of equal rank, goes in front of it and takes 45999.
    EXPECT_EQ(persistent.row(), 45999);
}

TEST_F(OutlineModelTest, FullReSortsOfLongListsFollowTheNewOrder)
{
    build(3, 400);
    QTreeView view;
    model->setView(&view);
    // A leaf in the middle of the second group; its node must stay the same object and stay
    // selected through all twelve re-sorts.
    QBTreeNode* watched = dataSource->nodes().at(1)->nodes().at(200);
    dataSource->setSelectedObjects({watched->representedObject()});
    for (int round = 0; round < 12; ++round) {
        for (ListItem* item : allItems())
            item->setRank(random.bounded(100000));
        // In rounds 1, 4, 7 and 10 a row is added in the same burst as the re-sort, so an
        // insertion and a new order have to be worked out together.
        if (round % 3 == 1)
            fixture.add(QStringLiteral("x%1").arg(round), fixture.root->items().at(0), random.bounded(100000))->setLeaf(true);
        // From round 2 on the sorting is descending, which reverses the groups as well as their
        // rows.
        if (round % 4 == 2)
            dataSource->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"), false)});
        dataSource->observer()->makeUpdates();
        ASSERT_TRUE(checker->failures.isEmpty()) << checker->failures.join("; ").toStdString() << " round " << round;
        // The observer's flat list has each group followed by its rows, so walking the nodes
        // top-down must give the same sequence.
        const QList<QBRuntimeObject*> expected = dataSource->observer()->objects();
        QList<QBRuntimeObject*> shown;
        for (QBTreeNode* top : dataSource->nodes()) {
            shown << top->representedObject();
            for (QBTreeNode* child : top->nodes())
                shown << child->representedObject();
        }
        ASSERT_EQ(shown, expected) << round;
    }
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model->nodeForIndex(selected.first()), watched);
}

TEST_F(OutlineModelTest, AMassFilterIsOneReloadKeepingSelectionAndExpansion)
{
    build(2, 3000);
    QTreeView view;
    model->setView(&view);
    ListItem* group = fixture.root->items().at(1);
    // This object is named "g1.17", which ends in 7, so the selected row passes the filter below.
    ListItem* kept = group->items().at(17);
    dataSource->setSelectedObjects({kept});
    // Read after the view is attached, so only the filter's own reset is counted.
    const int before = checker->counts.value("reset");
    // Every tenth row, spread over the sorted list: hundreds of blocks.
    dataSource->observer()->setFilterPredicate(*QBPredicate::comparisonPredicate("name", "ENDSWITH", QStringLiteral("7")));
    dataSource->observer()->makeUpdates();
    // Hundreds of separate removals are replaced by one reset.
    EXPECT_EQ(checker->counts.value("reset"), before + 1);
    EXPECT_TRUE(checker->failures.isEmpty()) << checker->failures.join("; ").toStdString();
    QList<QBRuntimeObject*> shown;
    for (QBTreeNode* top : dataSource->nodes()) {
        shown << top->representedObject();
        for (QBTreeNode* child : top->nodes())
            shown << child->representedObject();
    }
    EXPECT_EQ(shown, dataSource->observer()->objects());
    QBTreeNode* groupNode = dataSource->nodeWithID(group->ID());
    // A QTreeView forgets its expanded rows and its selection on a reset, so both must have been
    // put back afterwards.
    EXPECT_TRUE(view.isExpanded(model->indexForNode(groupNode)));
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model->nodeForIndex(selected.first())->representedObject(), kept);

    // And back: the rows return in order.
    dataSource->observer()->setFilterPredicate(QBObserverFilter());
    dataSource->observer()->makeUpdates();
    EXPECT_TRUE(checker->failures.isEmpty()) << checker->failures.join("; ").toStdString();
    // The group's node from before is still in use, and all 3000 rows are back under it.
    EXPECT_EQ(model->rowCount(model->indexForNode(groupNode)), 3000);
    shown.clear();
    for (QBTreeNode* top : dataSource->nodes()) {
        shown << top->representedObject();
        for (QBTreeNode* child : top->nodes())
            shown << child->representedObject();
    }
    EXPECT_EQ(shown, dataSource->observer()->objects());
}

// The observer gets its object only after the model and the checker are in place, so the fill
// itself arrives as signals. A thousand new rows under one parent must come as a single insertion.
TEST_F(OutlineModelTest, AFillIsOneInsertionPerParent)
{
    for (int i = 0; i < 1000; ++i)
        fixture.add(QStringLiteral("r%1").arg(i), nullptr, i)->setLeaf(true);
    dataSource = std::make_unique<QBTreeNodesDataSource>(QStringLiteral("Items"));
    // Built by hand instead of by the fixture, so that the data source starts out empty.
    dataSource->setObserver(std::make_unique<QBObserver>("items", "items", "leaf"));
    model = std::make_unique<QBOutlineModel>(dataSource.get());
    checker = std::make_unique<ModelChecker>(model.get());
    dataSource->observer()->setObservedObject(fixture.root);
    EXPECT_EQ(checker->counts, (QMap<QString, int>{{"insert", 1}}));
    EXPECT_EQ(model->rowCount(), 1000);
    EXPECT_TRUE(checker->failures.isEmpty());
}

TEST_F(OutlineModelTest, SelectionAndExpansionSurviveAResort)
{
    build(4, 5);
    QTreeView view;
    model->setView(&view);
    ListItem* group = fixture.root->items().at(1);
    ListItem* item = group->items().at(2);
    dataSource->setSelectedObjects({item});
    QBTreeNode* groupNode = dataSource->nodeWithID(group->ID());
    QBTreeNode* itemNode = dataSource->nodeWithID(item->ID());
    // The selected row's group is expanded without the test asking for it.
    EXPECT_TRUE(view.isExpanded(model->indexForNode(groupNode)));
    ASSERT_EQ(view.selectionModel()->selectedRows().size(), 1);

    // The other groups have ranks 0, 2 and 3, so rank 100 moves this one to the end.
    group->setRank(100);
    // Subtracting from 1000 turns the order of the rows around, so the group and the rows in it
    // move in the same update.
    for (ListItem* other : group->items())
        other->setRank(1000 - other->rank());
    dataSource->observer()->makeUpdates();
    EXPECT_TRUE(checker->failures.isEmpty()) << checker->failures.join("; ").toStdString();
    EXPECT_EQ(dataSource->nodes().last(), groupNode);
    EXPECT_TRUE(view.isExpanded(model->indexForNode(groupNode)));
    const QModelIndexList selected = view.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model->nodeForIndex(selected.first()), itemNode);
    // The data source has its own record of the selection, which must agree with what the view
    // shows.
    EXPECT_EQ(dataSource->selectedNodes(), (QList<QBTreeNode*>{itemNode}));
}

TEST_F(OutlineModelTest, RebuildsSuspensionAndHidingResetTheModel)
{
    build(3, 2);
    // Without incremental updates the added row arrives as a reset, not as an insertion.
    dataSource->observer()->setProvidesIncrementalUpdates(false);
    fixture.add("late", nullptr, 50);
    dataSource->observer()->makeUpdates();
    EXPECT_EQ(checker->counts.value("reset"), 1);
    EXPECT_EQ(model->rowCount(), 4);

    dataSource->observer()->setProvidesIncrementalUpdates(true);
    // While updates are disabled the removal is not signalled. Enabling them again gives one reset
    // for whatever happened in between, hence two resets and no "remove" in total.
    dataSource->disableTreeViewUpdates();
    fixture.root->removeItemAt(0);
    dataSource->observer()->makeUpdates();
    dataSource->enableTreeViewUpdates();
    EXPECT_EQ(checker->counts.value("reset"), 2);
    EXPECT_EQ(checker->counts.value("remove"), 0);
    EXPECT_EQ(model->rowCount(), 3);

    // A hidden data source shows no rows but goes on taking changes: the object added meanwhile is
    // there when it is shown again, 3 + 1 = 4.
    dataSource->setHidden(true);
    EXPECT_EQ(model->rowCount(), 0);
    fixture.add("hiddenly", nullptr, 60);
    dataSource->observer()->makeUpdates();
    EXPECT_EQ(model->rowCount(), 0);
    dataSource->setHidden(false);
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_TRUE(checker->failures.isEmpty()) << checker->failures.join("; ").toStdString();
}

TEST_F(OutlineModelTest, RowsShowTheirObjectsByColumnKeyPath)
{
    build(2, 1);
    model->setTableColumns({std::make_shared<QBTableColumn>("name", "Name"), std::make_shared<QBTableColumn>("rank", "Rank")});
    // Asked for after the columns are set, because column 1 exists only then.
    const QModelIndex first = model->index(0, 1);
    EXPECT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("g1"));
    EXPECT_EQ(first.data().toString(), QStringLiteral("0"));
    // The object role answers for any column of the row, here the rank column, and nodeForIndex
    // below takes the same index.
    EXPECT_EQ(qbUnwrap(first.data(QBRepresentedObjectRole)), fixture.root->items().first());
    model->reloadItem(model->nodeForIndex(first));
    EXPECT_EQ(checker->dataChanges, 1);
    EXPECT_TRUE(checker->failures.isEmpty());
}

// A box titled with the program's name alone was cut to "Z…o" by the window manager.
TEST_F(OutlineModelTest, TheRemovalAlertIsTitledWithItsDocument)
{
    // The test below shows this key being set from the alert's check box; it is cleared here so
    // that the question is asked.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(QBTreeNodesDataSource::SuppressRemoveConfirmationKey);
    build(2, 0);
    QWidget window;
    // "[*]" is Qt's placeholder for the mark of a changed document; the alert's title must come
    // without it.
    window.setWindowTitle(QStringLiteral("Household[*]"));
    auto* view = new QTreeView(&window);
    model->setView(view);
    window.show();
    dataSource->setCanEdit(true);
    dataSource->setSelectedObjects({fixture.root->items().first()});
    // Returns while the alert is still open, so the test can look it up among the window's
    // children by object name.
    dataSource->remove();
    auto* alert = window.findChild<QMessageBox*>(QStringLiteral("QBRemoveConfirmation"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Household"));
    // Closes the alert and lets queued work run before the window on the stack goes away.
    alert->reject();
    QApplication::processEvents();
}

TEST_F(OutlineModelTest, RemovalAsksInAWindowModalAlert)
{
    const QString suppress = QBTreeNodesDataSource::SuppressRemoveConfirmationKey;
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(suppress);
    build(2, 0);
    QWidget window;
    auto* view = new QTreeView(&window);
    model->setView(view);
    window.show();
    dataSource->setCanEdit(true);
    ListItem* first = fixture.root->items().first();
    dataSource->setSelectedObjects({first});
    dataSource->remove();
    auto* alert = window.findChild<QMessageBox*>(QStringLiteral("QBRemoveConfirmation"));
    ASSERT_TRUE(alert);
    // Window-modal, so the alert blocks its own window and not the program's other ones.
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(alert->text().contains(QStringLiteral("\n\n")));
    ASSERT_TRUE(alert->checkBox());
    alert->checkBox()->setChecked(true);
    // Found by role and not by caption, so the test does not depend on the wording or language of
    // the button.
    QPushButton* ok = nullptr;
    for (QAbstractButton* button : alert->buttons())
        if (alert->buttonRole(button) == QMessageBox::AcceptRole)
            ok = qobject_cast<QPushButton*>(button);
    ASSERT_TRUE(ok);
    ok->click();
    // Lets work queued by the click run before the result is read.
    QApplication::processEvents();
    // Of two groups one is left, and it is not the one that was selected.
    EXPECT_EQ(fixture.root->items().size(), 1);
    EXPECT_NE(fixture.root->items().first(), first);
    EXPECT_TRUE(QBUserDefaults::standardUserDefaults()->boolForKey(suppress));
    // The key lives in the shared defaults; left set, it would affect later tests that expect the
    // alert.
    QBUserDefaults::standardUserDefaults()->removeObjectForKey(suppress);
}

} // namespace
