/*
 * Tests tree nodes and the data source that mirrors an observed object tree as nodes, a registry
 * by ID and a flat list of visible rows. The usual path is to edit the objects, call the
 * observer's makeUpdates(), then read nodes, registry and rows, since object edits reach the nodes
 * only with that burst. A RecordingController logs the calls made to the view, and take() hands
 * over the log and empties it, so a later check sees only what came after. The sorting tests
 * derive a data source that limits the sortable keys and builds its own filter, and they share the
 * process-wide user defaults.
 */
#include "WindowTestSupport.h"

#include "platform/QBUserDefaults.h"
#include "window/QBColumn.h"
#include "window/QBFiltersBar.h"
#include "window/QBTreeNode.h"
#include "window/QBTreeNodesDataSource.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Nodes ------------------------------------------------------------------------

class TreeNodeTest : public ::testing::Test {
protected:
    // The caller owns the node, so nothing but the unique_ptr keeps it alive while raw pointers to
    // it sit in other nodes' lists. The third argument is the ID and the fourth the view
    // identifier.
    std::unique_ptr<QBTreeNode> make(const QString& ID, bool leaf = false)
    {
        return std::make_unique<QBTreeNode>(leaf, nullptr, ID, QStringLiteral("Items"));
    }
    static QStringList IDs(const QList<QBTreeNode*>& nodes)
    {
        QStringList list;
        for (QBTreeNode* node : nodes)
            list << node->ID();
        return list;
    }
};

TEST_F(TreeNodeTest, VisibleDescendantsFollowExpansionAndLeaves)
{
    // Children first, so that parents go first (a node unlinks its living children).
    auto d = make("D", true), c = make("C", true), b = make("B"), a = make("A");
    // Nodes and indexes are parallel lists: the call on the next line puts B at 0 and C at 1 of A.
    b->insertNodes({d.get()}, {0});
    a->insertNodes({b.get(), c.get()}, {0, 1});
    // A is still collapsed, so its children exist but none counts as visible.
    EXPECT_TRUE(a->visibleDescendantNodes().isEmpty());
    a->setExpanded(true);
    // B is collapsed at this point, which keeps D out although A is open.
    EXPECT_EQ(IDs(a->visibleDescendantNodes()), (QStringList{"B", "C"}));
    b->setExpanded(true);
    // The order is depth first, a parent before its children: D follows B directly and comes ahead
    // of B's sibling C.
    EXPECT_EQ(IDs(a->visibleDescendantNodes()), (QStringList{"B", "D", "C"}));
    EXPECT_EQ(IDs(a->descendantNodes()), (QStringList{"B", "D", "C"}));
    // Ancestors are listed from the nearest outwards, so the top of the tree comes last.
    EXPECT_EQ(IDs(d->allParentNodes()), (QStringList{"B", "A"}));
    // A leaf reports no descendants even with a child list.
    auto e = make("E");
    c->insertNodes({e.get()}, {0});
    EXPECT_TRUE(c->descendantNodes().isEmpty());
    // E is declared last and therefore destroyed first, against the children-first order used
    // above. Taking it out of C's list beforehand means C never holds a pointer to a node that is
    // gone.
    c->removeNodesAtIndexes({0});
}

TEST_F(TreeNodeTest, RemovedNodesLoseTheirParentButKeepTheirChildren)
{
    auto d = make("D"), b = make("B"), a = make("A");
    b->insertNodes({d.get()}, {0});
    a->insertNodes({b.get()}, {0});
    // Removal only unlinks. B is still owned by its unique_ptr, so it can be examined afterwards,
    // and the link between B and D below it must survive untouched.
    a->removeNodesAtIndexes({0});
    EXPECT_EQ(b->parentNode(), nullptr);
    EXPECT_EQ(d->parentNode(), b.get());
    EXPECT_EQ(a->numberOfNodes(), 0);
}

TEST_F(TreeNodeTest, FullIDsSplitAtTheFirstFullStop)
{
    QBTreeNodesDataSource dataSource(QStringLiteral("Checkbooks"));
    // adoptNode takes over ownership and returns a plain pointer; registration is a separate step,
    // done on the next line.
    QBTreeNode* node = dataSource.adoptNode(make(QStringLiteral("a.b.c")));
    dataSource.registerNodes({node});
    EXPECT_EQ(node->fullID(), QStringLiteral("Checkbooks.a.b.c"));
    // Splitting at the first full stop lets an ID contain stops itself: "Checkbooks.a.b.c" gives
    // "Checkbooks" and "a.b.c". A data source name with a stop in it would not come back whole.
    const auto [name, ID] = QBTreeNode::splitFullID(node->fullID());
    EXPECT_EQ(name, QStringLiteral("Checkbooks"));
    EXPECT_EQ(ID, QStringLiteral("a.b.c"));
    // Text without a full stop has no data source part, so the first half is empty.
    EXPECT_EQ(QBTreeNode::splitFullID(QStringLiteral("none")).first, QString());
}

TEST_F(TreeNodeTest, DataSourceWithNodeRegistersItAtTheTopLevel)
{
    // The data source takes its name from the node's ID, "Accounts", and not from the view
    // identifier "Items" that make() sets.
    auto dataSource = QBTreeNodesDataSource::dataSourceWithNode(make(QStringLiteral("Accounts")));
    EXPECT_EQ(dataSource->name(), QStringLiteral("Accounts"));
    ASSERT_EQ(dataSource->nodes().size(), 1);
    EXPECT_EQ(dataSource->nodeWithID(QStringLiteral("Accounts")), dataSource->nodes().first());
    EXPECT_EQ(dataSource->nodes().first()->parentDataSource(), dataSource.get());
}

// Bursts --------------------------------------------------------------------------

class DataSourceTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so objects added in one test do not
    // show up in the next.
    ListFixture fixture;
};

TEST_F(DataSourceTest, ObserverTreeBecomesNodesRegistryAndRows)
{
    ListItem* a = fixture.add("a");
    fixture.add("b");
    ListItem* c = fixture.add("c");
    fixture.add("c1", c)->setLeaf(true);
    auto dataSource = fixture.makeDataSource();
    EXPECT_EQ(namesOf(dataSource->nodes()), (QStringList{"a", "b", "c"}));
    // Four nodes against three rows: c1 is registered and can be found by ID although its parent
    // is collapsed.
    EXPECT_EQ(dataSource->registeredNodes().size(), 4);
    EXPECT_EQ(namesOf(dataSource->rows()), (QStringList{"a", "b", "c"}));
    QBTreeNode* nodeA = dataSource->nodeWithID(a->ID());
    // A fatal check, because the lines below dereference the pointer.
    ASSERT_TRUE(nodeA);
    EXPECT_EQ(nodeA->viewIdentifier(), QStringLiteral("Items"));
    EXPECT_EQ(nodeA->previousNode(), nullptr);
    EXPECT_EQ(namesOf(QList<QBTreeNode*>{nodeA->nextNode()}), (QStringList{"b"}));

    // Children of a collapsed node change its list, not the rows.
    fixture.add("c2", c)->setLeaf(true);
    dataSource->observer()->makeUpdates();
    QBTreeNode* nodeC = dataSource->nodeWithID(c->ID());
    EXPECT_EQ(nodeC->numberOfNodes(), 2);
    EXPECT_EQ(namesOf(dataSource->rows()), (QStringList{"a", "b", "c"}));
    // Expanding only marks the rows as out of date; the next call of rows() works them out again,
    // now with c1 and c2 after c.
    nodeC->setExpanded(true);
    EXPECT_FALSE(dataSource->hasValidRows());
    EXPECT_EQ(namesOf(dataSource->rows()), (QStringList{"a", "b", "c", "c1", "c2"}));
}

TEST_F(DataSourceTest, CollapsingRelinksTheRowsAroundTheHiddenOnes)
{
    ListItem* a = fixture.add("a");
    ListItem* b = fixture.add("b", a);
    b->setLeaf(true);
    ListItem* c = fixture.add("c");
    auto dataSource = fixture.makeDataSource();
    QBTreeNode* nodeA = dataSource->nodeWithID(a->ID());
    nodeA->setExpanded(true);
    EXPECT_EQ(namesOf(dataSource->rows()), (QStringList{"a", "b", "c"}));
    nodeA->setExpanded(false);
    // The previous and next links belong to the computed rows, so the rows are brought up to date
    // before the links are read.
    dataSource->computeRows();
    QBTreeNode* nodeB = dataSource->nodeWithID(b->ID());
    QBTreeNode* nodeC = dataSource->nodeWithID(c->ID());
    EXPECT_EQ(nodeA->nextNode(), nodeC);
    EXPECT_EQ(nodeC->previousNode(), nodeA);
    // A hidden node must lose both links, or walking from it would lead back into rows it is no
    // longer part of.
    EXPECT_EQ(nodeB->previousNode(), nullptr);
    EXPECT_EQ(nodeB->nextNode(), nullptr);
    // The same list again changes nothing; an unchanged expansion neither.
    const QList<QBTreeNode*> rows = dataSource->rows();
    dataSource->setRows(rows);
    EXPECT_TRUE(dataSource->hasValidRows());
    nodeA->setExpanded(false);
    EXPECT_TRUE(dataSource->hasValidRows());
    // The second call runs only if the first returned true, so this passes as long as two
    // invalidations in a row do not both report a change: rows that are already invalid cannot
    // become so again.
    EXPECT_FALSE(dataSource->invalidateRows() && dataSource->invalidateRows());
}

TEST_F(DataSourceTest, IncrementalBurstsAnnounceEachRunInsideOneGroupedUpdate)
{
    ListItem* a = fixture.add("a", nullptr, 1);
    fixture.add("b", nullptr, 2);
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    // The order by rank has to be in force before the recorded steps begin; the burst that applies
    // it is drained from the log so that it does not mix with them.
    dataSource->observer()->setSortDescriptors({QBSortDescriptor(QStringLiteral("rank"))});
    dataSource->observer()->makeUpdates();
    controller.take();

    fixture.add("c", nullptr, 3);
    dataSource->observer()->makeUpdates();
    // Indexes are positions in the sorted list, and a run names its first and last index, both
    // included. Rank 3 sorts behind 1 and 2, hence 2-2.
    EXPECT_EQ(controller.take(), (QStringList{"begin", "insert root/2-2", "inserted", "end"}));
    fixture.add("a1", a)->setLeaf(true);
    dataSource->observer()->makeUpdates();
    EXPECT_EQ(controller.take(), (QStringList{"begin", "insert a/0-0", "inserted", "end"}));

    // The ranks become a 5, b 2, c 3, so a goes from index 0 to index 2.
    a->setRank(5);
    dataSource->observer()->makeUpdates();
    // Its neighbours passing it one by one sum to one announced move of its own.
    EXPECT_EQ(controller.take(), (QStringList{"begin", "move root/0 -> root/2", "end"}));
    EXPECT_EQ(namesOf(dataSource->nodes()), (QStringList{"b", "c", "a"}));
    // The moved node keeps its subtree and registration.
    EXPECT_EQ(dataSource->nodeWithID(a->ID())->numberOfNodes(), 1);

    // indexOf gives a's place in the object's own list, while the announcement below gives its
    // place among the sorted nodes, which is 2 since the move.
    fixture.root->removeItemAt(fixture.root->items().indexOf(a));
    dataSource->observer()->makeUpdates();
    EXPECT_EQ(controller.take(), (QStringList{"begin", "remove root/2-2", "removed", "end"}));
    EXPECT_EQ(dataSource->nodeWithID(a->ID()), nullptr);
    // Before the removal a, a1, b and c were registered. Removing a takes its child a1 out as
    // well, which leaves b and c.
    EXPECT_EQ(dataSource->registeredNodes().size(), 2);
}

TEST_F(DataSourceTest, ConsecutiveAdditionsAreAnnouncedAsOneRun)
{
    ListItem* a = fixture.add("a");
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    // With a open, its new children also have to appear among the rows, so the burst must patch
    // rows at two levels.
    dataSource->nodeWithID(a->ID())->setExpanded(true);
    fixture.add("b");
    fixture.add("c");
    fixture.add("a1", a)->setLeaf(true);
    fixture.add("a2", a)->setLeaf(true);
    dataSource->observer()->makeUpdates();
    // Runs are formed per parent, so four additions give two announcements, both within a single
    // begin and end. The indexes count within the parent: a1 and a2 are 0-1 of a, b and c are 1-2
    // of the root.
    EXPECT_EQ(controller.take(), (QStringList{"begin", "insert a/0-1", "inserted", "insert root/1-2", "inserted", "end"}));
    EXPECT_EQ(namesOf(dataSource->rows()), (QStringList{"a", "a1", "a2", "b", "c"}));
}

TEST_F(DataSourceTest, ABlockOfRemovalsIsOneRun)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        fixture.add(name);
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    // Only a and e pass, so b, c and d, at indexes 1 to 3, leave together. The objects stay in the
    // observed tree; it is the filter that removes their nodes.
    dataSource->observer()->setFilterPredicate(*QBPredicate::comparisonPredicate("name", "IN", QStringList{"a", "e"}));
    dataSource->observer()->makeUpdates();
    EXPECT_EQ(controller.take(), (QStringList{"begin", "remove root/1-3", "removed", "end"}));
    EXPECT_EQ(namesOf(dataSource->rows()), (QStringList{"a", "e"}));
    // Nodes that are filtered out leave the registry too, not just the rows.
    EXPECT_EQ(dataSource->registeredNodes().size(), 2);
}

// Rows patched one insertion or removal at a time must be the rows computed afresh,
// linked the same way, whether the list is flat or shows a parent's children.
TEST_F(DataSourceTest, PatchedRowsMatchRecomputedRowsOnRandomEdits)
{
    for (const bool withExpandedParent : {false, true}) {
        SCOPED_TRACE(withExpandedParent);
        ListFixture edited;
        QStringList names;
        // Numbers are padded to two digits, n00 to n39, so that the names have one length.
        for (int i = 0; i < 40; ++i)
            names << QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
        for (const QString& name : std::as_const(names))
            edited.add(name);
        ListItem* parent = edited.add(QStringLiteral("p"));
        edited.add(QStringLiteral("p1"), parent)->setLeaf(true);
        // The parent and its child are subject to the random filter like the flat names, so the
        // expanded block itself can vanish or change between rounds.
        names << QStringLiteral("p") << QStringLiteral("p1");
        auto dataSource = edited.makeDataSource();
        if (withExpandedParent)
            dataSource->nodeWithID(parent->ID())->setExpanded(true);
        // The seed is fixed and the generator's sequence is defined by the C++ standard, so a
        // failing round fails again on the next run.
        std::mt19937 random(7);
        for (int round = 0; round < 30; ++round) {
            QStringList shown;
            // A name stays with odds of three in four, so about ten of the 42 are hidden in a
            // round. As the choice differs from round to round, one burst usually has both
            // insertions and removals, scattered over the list.
            for (const QString& name : std::as_const(names))
                if (random() % 4 != 0)
                    shown << name;
            dataSource->observer()->setFilterPredicate(*QBPredicate::comparisonPredicate("name", "IN", shown));
            dataSource->observer()->makeUpdates();
            // This copy is taken before the rows are invalidated below, so it keeps the patched
            // result for comparison.
            const QList<QBTreeNode*> patched = dataSource->rows();
            // The links are checked while the patched rows are still current; after the
            // invalidation it would be the recomputed rows that are tested. The two ends must link
            // to null.
            for (qsizetype k = 0; k < patched.size(); ++k) {
                ASSERT_EQ(patched[k]->previousNode(), k > 0 ? patched[k - 1] : nullptr);
                ASSERT_EQ(patched[k]->nextNode(), k + 1 < patched.size() ? patched[k + 1] : nullptr);
            }
            // Forces the next rows() to compute the list from the nodes instead of returning the
            // patched one.
            dataSource->invalidateRows();
            ASSERT_EQ(namesOf(dataSource->rows()), namesOf(patched)) << "round " << round;
        }
    }
}

TEST_F(DataSourceTest, RebuildModeReloadsOnceKeepingTheVisibleRectangle)
{
    fixture.add("a");
    fixture.add("b");
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    // Without incremental updates the burst announces no runs and no begin or end: whatever
    // changed, the view gets one reload that keeps its visible rectangle.
    dataSource->observer()->setProvidesIncrementalUpdates(false);
    fixture.add("c");
    dataSource->observer()->makeUpdates();
    EXPECT_EQ(controller.take(), (QStringList{"willReload", "reloadKeepingRect"}));
    EXPECT_EQ(namesOf(dataSource->rows()), (QStringList{"a", "b", "c"}));

    // Emptying the list is its own edge case: the rebuild has no node to make, yet it must still
    // clear nodes, registry and rows.
    while (!fixture.root->items().isEmpty())
        fixture.root->removeItemAt(0);
    dataSource->observer()->makeUpdates();
    EXPECT_TRUE(dataSource->nodes().isEmpty());
    EXPECT_TRUE(dataSource->registeredNodes().isEmpty());
    EXPECT_TRUE(dataSource->rows().isEmpty());
}

// A rebuild's nodes read their objects' IDs together, yet each keeps the ID its object
// had when the burst that made it ended, as a node made with its ID would.
TEST_F(DataSourceTest, NodesKeepTheIDsTheirObjectsHadAtTheEndOfTheirBurst)
{
    for (const bool rebuild : {true, false}) {
        SCOPED_TRACE(rebuild ? "rebuild" : "incremental");
        ListFixture list;
        for (int i = 0; i < 40; ++i)
            list.add(QStringLiteral("n%1").arg(i));
        auto dataSource = list.makeDataSource();
        // The first 40 nodes are already loaded at this point, so the mode applies to the burst
        // that brings in the added object.
        dataSource->observer()->setProvidesIncrementalUpdates(!rebuild);
        ListItem* added = list.add(QStringLiteral("added"));
        dataSource->observer()->makeUpdates();
        // One object from the first load and one from the latest burst, since both kinds of node
        // must keep their ID.
        for (ListItem* item : {list.root->items().first(), added}) {
            const QString before = item->ID();
            // No makeUpdates() follows the renaming, so the node and the registry must still
            // answer to the old ID, and the new one must find nothing.
            item->setID(before + QStringLiteral("-renamed"));
            QBTreeNode* node = dataSource->nodeWithID(before);
            ASSERT_NE(node, nullptr) << qPrintable(item->name());
            EXPECT_EQ(node->representedObject(), item);
            EXPECT_EQ(node->ID(), before);
            EXPECT_EQ(dataSource->nodeWithID(item->ID()), nullptr);
        }
        EXPECT_EQ(dataSource->registeredNodes().size(), 41);
    }
}

// Rows made in one burst join the registry when it is next read: removals in a later burst,
// one by one or most of the list at once, leave exactly the rows that stay findable.
TEST_F(DataSourceTest, RowsOfEarlierBurstsStayFoundByIDAcrossRemovals)
{
    // The list holds 41 objects, 40 plus the late one: the cases remove a single row, most of the
    // list, and all of it.
    for (const int removed : {1, 30, 41}) {
        SCOPED_TRACE(removed);
        ListFixture list;
        for (int i = 0; i < 40; ++i)
            list.add(QStringLiteral("n%1").arg(i));
        auto dataSource = list.makeDataSource();
        // The late object arrives in a burst of its own, so the removals meet rows from two
        // earlier bursts.
        ListItem* late = list.add(QStringLiteral("late"));
        dataSource->observer()->makeUpdates();
        QStringList goneIDs;
        for (int i = 0; i < removed; ++i) {
            // The ID is noted before the object is taken out of the list, for the lookups further
            // down.
            goneIDs.append(list.root->items().first()->ID());
            list.root->removeItemAt(0);
        }
        dataSource->observer()->makeUpdates();
        // This is the first line of the test that reads the registry, after the removals have
        // already been processed, so rows that joined late and rows that left are settled
        // together.
        EXPECT_EQ(dataSource->registeredNodes().size(), 41 - removed);
        for (const QString& ID : goneIDs)
            EXPECT_EQ(dataSource->nodeWithID(ID), nullptr) << qPrintable(ID);
        for (ListItem* item : list.root->items()) {
            QBTreeNode* node = dataSource->nodeWithID(item->ID());
            ASSERT_NE(node, nullptr) << qPrintable(item->name());
            EXPECT_EQ(node->representedObject(), item);
        }
        // Removal is from the front and the late object is the last, so it survives unless all 41
        // go.
        if (removed < 41)
            EXPECT_NE(dataSource->nodeWithID(late->ID()), nullptr);
    }
}

TEST_F(DataSourceTest, SuspendedUpdatesWrapABurstInOneReload)
{
    fixture.add("a");
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    // While view updates are off, a burst reports no single runs but one reload around all of its
    // changes, here a plain one without the visible rectangle. Nodes and rows still follow the
    // objects.
    dataSource->disableTreeViewUpdates();
    fixture.add("b");
    fixture.add("c");
    dataSource->observer()->makeUpdates();
    EXPECT_EQ(controller.take(), (QStringList{"willReload", "reload"}));
    EXPECT_EQ(namesOf(dataSource->rows()), (QStringList{"a", "b", "c"}));
    dataSource->enableTreeViewUpdates();
    EXPECT_TRUE(dataSource->shouldUpdateTreeView());
}

TEST_F(DataSourceTest, CallsFromAnotherObserverAreIgnored)
{
    fixture.add("a");
    auto dataSource = fixture.makeDataSource();
    QBObserver stranger(QStringLiteral("items"), QString(), QString());
    dataSource->observerWillBeginUpdates(&stranger);
    // A call from an observer that is not the data source's own yields an invalid index and
    // inserts nothing.
    EXPECT_FALSE(dataSource->observerDidAddChild(&stranger, nullptr, {}, fixture.root, 0).isValid());
    // Index 0 is where a sits, so if this call were obeyed the list would be empty at the end.
    dataSource->observerDidRemoveChildren(&stranger, nullptr, {}, {0});
    dataSource->observerDidEndUpdates(&stranger);
    EXPECT_EQ(namesOf(dataSource->nodes()), (QStringList{"a"}));
}

TEST_F(DataSourceTest, ALaterNodeWithTheSameIDReplacesTheEarlierInTheRegistry)
{
    QBTreeNodesDataSource dataSource(QStringLiteral("Items"));
    QBTreeNode* first = dataSource.adoptNode(std::make_unique<QBTreeNode>(true, nullptr, "x", QString()));
    QBTreeNode* second = dataSource.adoptNode(std::make_unique<QBTreeNode>(true, nullptr, "x", QString()));
    // Two separate calls, because the order of registration decides which node the ID finds.
    dataSource.registerNodes({first});
    dataSource.registerNodes({second});
    EXPECT_EQ(dataSource.nodeWithID("x"), second);
    // Unregistering the replaced node leaves its successor registered.
    dataSource.unregisterNodes({first});
    EXPECT_EQ(dataSource.nodeWithID("x"), second);
    // An empty list is accepted and leaves the one entry for "x" in place.
    dataSource.registerNodes({});
    EXPECT_EQ(dataSource.registeredNodes().size(), 1);
}

TEST_F(DataSourceTest, HidingRemovesTheTopLevelRowsAndShowingReloads)
{
    fixture.add("a");
    fixture.add("b");
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    // The data source is already shown, so nothing changes and nothing is sent.
    dataSource->setHidden(false);
    EXPECT_TRUE(controller.take().isEmpty());
    // Hiding sends the top-level rows away as one run; unlike in a burst, no begin and end
    // surround it.
    dataSource->setHidden(true);
    EXPECT_EQ(controller.take(), (QStringList{"remove root/0-1", "removed"}));
    fixture.add("c");
    dataSource->observer()->makeUpdates();
    // The nodes keep following the objects while hidden, so showing again has c to offer without
    // another burst.
    EXPECT_EQ(dataSource->nodes().size(), 3);
    controller.take();
    dataSource->setHidden(false);
    // The reload comes first and the expanded state is restored after it.
    EXPECT_EQ(controller.take(), (QStringList{"willReload", "reload", "restoreExpanded"}));
}

TEST_F(DataSourceTest, SelectingObjectsExpandsAncestorsTopDownAndKeepsTheirOrder)
{
    ListItem* a = fixture.add("a");
    ListItem* b = fixture.add("b", a);
    ListItem* c = fixture.add("c", b);
    c->setLeaf(true);
    ListItem* d = fixture.add("d");
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    ListItem stranger;
    // The stranger has no node in this data source and is skipped. The rest keeps the order given,
    // d before c, although c is shown above d.
    dataSource->setSelectedObjects({d, &stranger, c}, false);
    // c becomes a row only once a and then b are open, so the expansions run from the top down and
    // the selection comes last.
    EXPECT_EQ(controller.take(), (QStringList{"expand a", "expand b", "select"}));
    EXPECT_EQ(namesOf(dataSource->selectedObjects()), (QStringList{"d", "c"}));
    // With everything open the rows are a, b, c, d at 0 to 3; the view receives c and d in
    // ascending order, 2 and 3, whatever order was asked for.
    EXPECT_EQ(controller.selected, (QList<qint64>{2, 3}));
    // Selecting the same rows again sends nothing.
    dataSource->setSelectedObjects({c, d}, false);
    // Rows 2 and 3 are already selected, so the view is not told again, yet the data source takes
    // over the new order of the objects.
    EXPECT_FALSE(controller.take().contains(QStringLiteral("select")));
    EXPECT_EQ(namesOf(dataSource->selectedObjects()), (QStringList{"c", "d"}));
    dataSource->selectAllNodes();
    EXPECT_EQ(controller.selected, (QList<qint64>{0, 1, 2, 3}));
}

TEST_F(DataSourceTest, RowHeightIsTheOutlinesUnlessANodeColumnExists)
{
    fixture.add("a");
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    QBTreeNode* node = dataSource->nodes().first();
    EXPECT_EQ(dataSource->heightOfRowByItem(node), 21);
    controller.nodeColumn = true;
    // The same node answers differently once the controller reports a node column, so the height
    // depends on the columns at the moment of the call.
    EXPECT_EQ(dataSource->heightOfRowByItem(node), 40);
    EXPECT_EQ(dataSource->objectForItem(node), fixture.root->items().first());
    EXPECT_TRUE(dataSource->shouldShowOutlineCellForItem(node));
}

TEST_F(DataSourceTest, RemovedSelectedNodesLeaveTheSelection)
{
    ListItem* a = fixture.add("a");
    fixture.add("b");
    auto dataSource = fixture.makeDataSource();
    dataSource->setSelectedObjects({a});
    ASSERT_EQ(dataSource->selectedNodes().size(), 1);
    // The selection holds nodes, so it must let go of a when the burst removes its node.
    fixture.root->removeItemAt(0);
    dataSource->observer()->makeUpdates();
    EXPECT_TRUE(dataSource->selectedNodes().isEmpty());
}

// Sorting and filtering -------------------------------------------------------------

class SortingDataSource : public QBTreeNodesDataSource {
public:
    using QBTreeNodesDataSource::QBTreeNodesDataSource;
    // The keys that may be sorted by. An empty optional, unlike a list, switches sorting by column
    // clicks off altogether.
    std::optional<QStringList> allowed = QStringList{"date", "name", "amount"};
    std::optional<QStringList> sortKeyPaths() const override { return allowed; }
    // Combines the search text with the bar's predicate, as a constant.
    void updateFilterPredicate() override
    {
        QList<QBPredicate> parts;
        // Both checks are needed: there may be no bar at all, and a bar may have no predicate.
        if (filtersBar() && filtersBar()->predicate())
            parts << *filtersBar()->predicate();
        // The search text enters as a value and is not parsed, so quotes or words like OR in it
        // are matched as plain characters.
        if (!searchString().isEmpty())
            parts << QBPredicate::comparisonPredicate(QBExpression::expressionForKeyPath("name"),
                                                      QBExpression::expressionForConstantValue(searchString()),
                                                      QBPredicate::DirectPredicateModifier,
                                                      QBPredicate::ContainsPredicateOperatorType,
                                                      QBPredicate::CaseInsensitivePredicateOption);
        // With no parts the filter is null, which lets everything through; otherwise an object
        // must satisfy all parts at once.
        observer()->setFilterPredicate(parts.isEmpty() ? QBObserverFilter() : QBObserverFilter(QBPredicate::andPredicate(parts)));
    }
};

// Writes an order compactly for comparison: date descending becomes "date-", name ascending
// "name+".
QStringList describe(const QList<QBSortDescriptor>& descriptors)
{
    QStringList list;
    for (const QBSortDescriptor& d : descriptors)
        list << d.key() + (d.ascending() ? "+" : "-");
    return list;
}

class SortingTest : public ::testing::Test {
protected:
    SortingTest()
    {
        dataSource.setObserver(std::make_unique<QBObserver>("items", QString(), QString()));
        controller.autosave = QStringLiteral("Main");
    }
    // The defaults outlive the test, so a saved order would leak into the next one. The members
    // still exist while this body runs, so the key is built from the same autosave name as when
    // saving; a test that changes that name has to set it back first.
    ~SortingTest() override
    {
        QBUserDefaults::standardUserDefaults()->removeObjectForKey(dataSource.sortDescriptorsDefaultsKey());
    }
    QBColumn column(const QString& name) { return QBColumn(name, 0, 0, 0, 10, 100, true, false); }

    // Declared before the controller, which takes its address: the data source is built first and
    // destroyed last.
    SortingDataSource dataSource{QStringLiteral("Transactions")};
    RecordingController controller{&dataSource};
};

TEST_F(SortingTest, ColumnClicksPromoteAndFlip)
{
    dataSource.observer()->setSortDescriptors({QBSortDescriptor("date"), QBSortDescriptor("name")});
    // The clicks build on each other. Date is already first, so it flips to "date-"; Name is not
    // first, so it moves to the front and keeps its direction; Amount is new and enters at the
    // front, ascending.
    const struct {
        const char* column;
        QStringList expected;
    } clicks[] = {
        {"Date", {"date-", "name+"}},
        {"Name", {"name+", "date-"}},
        {"Amount", {"amount+", "name+", "date-"}},
        {"Payee", {"amount+", "name+", "date-"}}, // not sortable: ignored
    };
    for (const auto& click : clicks) {
        QBColumn clicked = column(click.column);
        dataSource.columnsSetColumnWasClicked(nullptr, &clicked);
        EXPECT_EQ(describe(dataSource.observer()->sortDescriptors()), click.expected) << click.column;
    }
    // With no sortable keys at all, even a click on a column that is part of the order leaves it
    // as it is.
    dataSource.allowed.reset();
    QBColumn name = column("Name");
    dataSource.columnsSetColumnWasClicked(nullptr, &name);
    EXPECT_EQ(describe(dataSource.observer()->sortDescriptors()), (QStringList{"amount+", "name+", "date-"}));
}

TEST_F(SortingTest, KeyPathsLowerTheFirstLetterOfEachComponent)
{
    const QBColumn amount = column("Amount"), url = column("URL"), category = column("Category.Name");
    EXPECT_EQ(dataSource.keyPathForColumn(&amount), QStringLiteral("amount"));
    // Only the first letter changes, so a name in capitals keeps the others: "URL" becomes "uRL".
    EXPECT_EQ(dataSource.keyPathForColumn(&url), QStringLiteral("uRL"));
    EXPECT_EQ(dataSource.keyPathForColumn(&category), QStringLiteral("category.name"));
}

TEST_F(SortingTest, SavedOrdersRoundTripFilteredByTheSortableKeys)
{
    dataSource.updateSortDescriptors({QBSortDescriptor("name"), QBSortDescriptor("amount", false)});
    // The key joins a fixed class name, the autosave name and the data source's name. The derived
    // class does not appear in it.
    EXPECT_EQ(dataSource.sortDescriptorsDefaultsKey(), QStringLiteral("QBTreeNodesDataSource Main Transactions"));
    dataSource.allowed = QStringList{"date", "amount"};
    // Clearing the live order proves that what appears next was read from the defaults. Of the
    // saved name+ and amount-, name is dropped because it is no longer sortable.
    dataSource.observer()->setSortDescriptors({});
    dataSource.restoreSortDescriptors();
    EXPECT_EQ(describe(dataSource.observer()->sortDescriptors()), (QStringList{"amount-"}));

    // Another data source under the same autosave name keeps its own order.
    SortingDataSource other(QStringLiteral("Splits"));
    other.setObserver(std::make_unique<QBObserver>("items", QString(), QString()));
    RecordingController otherController(&other);
    otherController.autosave = QStringLiteral("Main");
    // Nothing is stored for "Splits", so restoring must leave this order alone and must not pick
    // up the one saved for "Transactions".
    other.observer()->setSortDescriptors({QBSortDescriptor("date")});
    other.restoreSortDescriptors();
    EXPECT_EQ(describe(other.observer()->sortDescriptors()), (QStringList{"date+"}));
}

TEST_F(SortingTest, StoredValuesOfAnotherShapeAreIgnored)
{
    QBUserDefaults* defaults = QBUserDefaults::standardUserDefaults();
    const QString key = dataSource.sortDescriptorsDefaultsKey();
    dataSource.observer()->setSortDescriptors({QBSortDescriptor("date")});
    // A stored value that is not a list at all leaves the current order as it is.
    defaults->setObject(QByteArray("bplist00\x01garbage"), key);
    dataSource.restoreSortDescriptors();
    EXPECT_EQ(describe(dataSource.observer()->sortDescriptors()), (QStringList{"date+"}));
    // Entries are judged one by one: a bare string, a numeric key and a direction that is not a
    // boolean are skipped, and the well-formed last entry still counts.
    defaults->setObject(QVariantList{QStringLiteral("name"), QVariantMap{{"key", 5}, {"ascending", true}},
                                     QVariantMap{{"key", "name"}, {"ascending", "sideways"}},
                                     QVariantMap{{"key", "amount"}, {"ascending", false}}},
                        key);
    dataSource.restoreSortDescriptors();
    EXPECT_EQ(describe(dataSource.observer()->sortDescriptors()), (QStringList{"amount-"}));
    // Without an autosave name nothing is read or written.
    controller.autosave.clear();
    dataSource.updateSortDescriptors({QBSortDescriptor("name")});
    controller.autosave = QStringLiteral("Main");
    // The name+ order set while there was no autosave name applied only to the live order; the
    // stored amount- is still there and comes back.
    dataSource.restoreSortDescriptors();
    EXPECT_EQ(describe(dataSource.observer()->sortDescriptors()), (QStringList{"amount-"}));
}

TEST_F(SortingTest, SearchTextAndTheBarsPredicateBecomeTheFilter)
{
    ListFixture fixture;
    fixture.add("Rent");
    fixture.add("Groceries \" OR 1");
    fixture.add("Salary");
    SortingDataSource list(QStringLiteral("Items"));
    list.setObserver(std::make_unique<QBObserver>("items", QString(), QString()));
    list.observer()->setObservedObject(fixture.root);
    // Matches "Groceries \" OR 1" regardless of case. Read as part of an expression, the quote
    // would end the text and the rest would become a condition.
    list.setSearchString(QStringLiteral("\" or 1"));
    list.observer()->makeUpdates();
    EXPECT_EQ(namesOf(list.nodes()), (QStringList{"Groceries \" OR 1"}));

    QBFiltersBar bar;
    bar.setDataSource(&list);
    // The links go both ways: the list reads the bar's predicate, and the bar tells the list when
    // that predicate changes.
    list.setFiltersBar(&bar);
    // An empty search text adds no part, so from here on only the bar's predicate filters, and
    // Salary alone begins with S.
    list.setSearchString(QString());
    bar.setCustomPredicate(*QBPredicate::comparisonPredicate("name", "BEGINSWITH", QStringLiteral("S")));
    list.observer()->makeUpdates();
    EXPECT_EQ(namesOf(list.nodes()), (QStringList{"Salary"}));
    // The same string again leaves the filter alone.
    const QBObserverFilter before = list.observer()->filterPredicate();
    list.setSearchString(QString());
    EXPECT_EQ(list.observer()->filterPredicate(), before);
    bar.setDataSource(nullptr);
}

TEST_F(SortingTest, TheDefaultFilterIsTheBarsPredicate)
{
    QBTreeNodesDataSource plain(QStringLiteral("Plain"));
    plain.setObserver(std::make_unique<QBObserver>("items", QString(), QString()));
    QBFiltersBar bar;
    plain.setFiltersBar(&bar);
    bar.setDataSource(&plain);
    const QBPredicate predicate = *QBPredicate::comparisonPredicate("rank", ">", 2);
    bar.setCustomPredicate(predicate);
    EXPECT_EQ(plain.observer()->filterPredicate(), QBObserverFilter(predicate));
    plain.setFiltersBar(nullptr);
    // The filter is built again without a bar, which must give a null filter and not keep the
    // former predicate.
    plain.updateFilterPredicate();
    EXPECT_TRUE(plain.observer()->filterPredicate().isNull());
    bar.setDataSource(nullptr);
}

} // namespace

// Nodes named in turn by more cell kinds than are remembered as recent, and renamed, each
// answer their own identifier; nodes of one identifier share one text.
TEST(TreeNode, ViewIdentifiersStayApartAndShared)
{
    // Six different identifiers, then repeats of Cell1 and Cell0 with an empty one between them,
    // so a repeat comes after several other names were used.
    const QStringList kinds{"Cell0", "Cell1", "Cell2", "Cell3", "Cell4", "Cell5", "Cell1", QString(), "Cell0"};
    std::vector<std::unique_ptr<QBTreeNode>> nodes;
    for (int round = 0; round < 3; ++round)
        for (const QString& kind : kinds)
            nodes.push_back(std::make_unique<QBTreeNode>(true, nullptr, QStringLiteral("n"), kind));
    for (size_t i = 0; i < nodes.size(); ++i) {
        // The kinds repeat every nine nodes: node 15 has index 15 % 9 = 6, which is Cell1.
        const QString& expected = kinds.at(qsizetype(i % size_t(kinds.size())));
        ASSERT_EQ(nodes[i]->viewIdentifier(), expected) << i;
        // Compares addresses, not text: viewIdentifier() returns a reference, and equal addresses
        // mean that both nodes use the same stored string.
        EXPECT_EQ(&nodes[i]->viewIdentifier(), &nodes[i % size_t(kinds.size())]->viewIdentifier()) << i;
    }
    // Both are Cell1 but come from different places in the list, so sharing must go by the text
    // and not by the position.
    EXPECT_EQ(&nodes[6]->viewIdentifier(), &nodes[1]->viewIdentifier());
    EXPECT_EQ(&nodes[8]->viewIdentifier(), &nodes[0]->viewIdentifier());
    // Renaming must lead to the string that Cell5 nodes already share, without altering the Cell0
    // text other nodes still use. It comes last because the checks above rely on node 0 being
    // Cell0.
    nodes[0]->setViewIdentifier(QStringLiteral("Cell5"));
    EXPECT_EQ(&nodes[0]->viewIdentifier(), &nodes[5]->viewIdentifier());
    nodes[0]->setViewIdentifier(QString());
    EXPECT_TRUE(nodes[0]->viewIdentifier().isEmpty());
}
