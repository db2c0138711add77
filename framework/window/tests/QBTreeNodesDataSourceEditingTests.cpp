/*
 * Checks how a tree data source edits the model behind it: adding, inserting, duplicating and
 * removing objects, and saying which of these are allowed. ListFixture provides a root object and
 * a manager, and the data source observes a key path on that root. Edits are judged by the model's
 * children, by call counters on the items, by the selection and by deletion. Where removal needs
 * consent, a RecordingController stands in for the view: it logs the request and keeps a callback
 * that the test answers later. Filters take effect through the observer's makeUpdates, so it runs
 * before an edit that depends on them.
 */
#include "WindowTestSupport.h"

#include "platform/QBUserDefaults.h"
#include "window/QBTreeNodesDataSource.h"

#include <gtest/gtest.h>

namespace {

// The choice to skip the removal alert lives in the shared user defaults. It is cleared before and
// after each test, so neither an earlier run nor an earlier test can silence the alert.
class EditingTest : public ::testing::Test {
protected:
    EditingTest() { QBUserDefaults::standardUserDefaults()->removeObjectForKey(suppressKey()); }
    ~EditingTest() override { QBUserDefaults::standardUserDefaults()->removeObjectForKey(suppressKey()); }
    static QString suppressKey() { return QBTreeNodesDataSource::SuppressRemoveConfirmationKey; }

    // Names come in the model's own order, hidden children included, which is what the index tests
    // need.
    QStringList childNames(const ListItem* parent) const
    {
        QStringList names;
        for (ListItem* item : parent->items())
            names << item->name();
        return names;
    }

    ListFixture fixture;
};

TEST_F(EditingTest, ShownIndexesSkipPastHiddenChildren)
{
    // A new object goes right before the child shown at the given index. With b hidden, a and c
    // are shown: index 1 means c, giving a, b, x, c. Index 2 is past the last shown child, so x
    // goes to the end. With a hidden, index 0 means b, giving a, x, b.
    const struct {
        QStringList children;
        QString hidden;
        qint64 shownIndex;
        QStringList expected;
    } cases[] = {
        {{"a", "b", "c"}, "b", 2, {"a", "b", "c", "x"}},
        {{"a", "b", "c"}, "b", 1, {"a", "b", "x", "c"}},
        {{"a", "b"}, "a", 0, {"a", "x", "b"}},
    };
    for (const auto& c : cases) {
        ListFixture local;
        for (const QString& name : c.children)
            local.add(name);
        auto dataSource = local.makeDataSource();
        dataSource->observer()->setFilterPredicate(*QBPredicate::comparisonPredicate("name", "!=", c.hidden));
        // The filter must be applied before the insertion, otherwise b would still count as shown.
        dataSource->observer()->makeUpdates();
        ListItem* x = ListItem::make(local.manager.get(), "x");
        // A null parent stands for the top level, so the object lands among the root's children.
        dataSource->insertObjects({x}, nullptr, QList<qint64>{c.shownIndex});
        EXPECT_EQ(childNames(local.root), c.expected) << c.shownIndex;
    }
}

TEST_F(EditingTest, DottedKeyPathsInsertThroughTheLastOwnersMutator)
{
    ListItem* info = ListItem::make(fixture.manager.get(), "info");
    fixture.root->setInfo(info);
    auto dataSource = fixture.makeDataSource("Checkbooks", "info.items");
    dataSource->setCanEdit(true);
    ASSERT_TRUE(dataSource->canAdd());
    dataSource->add();
    ASSERT_EQ(info->items().size(), 1);
    // The list belongs to info, the object before the last key, so its insert method is used and
    // the root's own list stays empty.
    EXPECT_EQ(info->insertCalls, 1);
    EXPECT_TRUE(fixture.root->items().isEmpty());
    // The new row exists at once and is selected.
    EXPECT_EQ(dataSource->selectedObjects(), (QList<QBRuntimeObject*>{info->items().first()}));
}

TEST_F(EditingTest, SetsAreAddedToAndValuesOfOtherKindsAreLeftAlone)
{
    auto tags = fixture.makeDataSource("Tags", "tags");
    ListItem* tag = ListItem::make(fixture.manager.get(), "tag");
    tags->addObjects({tag});
    EXPECT_TRUE(fixture.root->tags().contains(tag));
    tags->observer()->makeUpdates();
    // The second argument tells whether the removal is part of a move; here it is not.
    tags->removeObjects({tag}, false);
    EXPECT_FALSE(fixture.root->tags().contains(tag));

    // This key path holds a text rather than a collection, so adding must leave the value as it
    // is.
    auto misc = fixture.makeDataSource("Misc", "misc");
    misc->setDeleteObjectsOnRemove(true);
    ListItem* other = ListItem::make(fixture.manager.get(), "other");
    misc->addObjects({other});
    EXPECT_EQ(fixture.root->misc(), QStringLiteral("text"));
    // Nothing to detach from, but deletion still applies.
    misc->removeObjects({other}, false);
    EXPECT_TRUE(other->isDeleted());
}

TEST_F(EditingTest, RemovalIsGroupedPerOwner)
{
    ListItem* p = fixture.add("P");
    ListItem* q = fixture.add("Q");
    ListItem* p1 = fixture.add("p1", p);
    ListItem* q1 = fixture.add("q1", q);
    ListItem* p2 = fixture.add("p2", p);
    for (ListItem* leaf : {p1, q1, p2})
        leaf->setLeaf(true);
    auto dataSource = fixture.makeDataSource();
    // Zeroed just before the removal, so that only its calls are counted.
    p->removeCalls = q->removeCalls = 0;
    // Deletion is switched on to show that the move flag of the next call overrides it.
    dataSource->setDeleteObjectsOnRemove(true);
    dataSource->removeObjects({p1, q1, p2}, true);
    EXPECT_EQ(childNames(p), QStringList());
    EXPECT_EQ(childNames(q), QStringList());
    // P loses p1 and p2, Q loses q1, though the leaves are passed in mixed order.
    EXPECT_EQ(p->removeCalls, 2);
    EXPECT_EQ(q->removeCalls, 1);
    // Part of a move: never deleted.
    EXPECT_FALSE(p1->isDeleted());
}

TEST_F(EditingTest, CancellingWithTheSuppressionBoxRemovesNothingAndAsksNoMore)
{
    ListItem* a = fixture.add("a");
    fixture.add("b");
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    dataSource->setCanEdit(true);
    dataSource->setSelectedObjects({a});
    // Drops what was logged while setting up, so the next take holds only what remove() caused.
    controller.take();
    dataSource->remove();
    ASSERT_EQ(controller.take(), QStringList{"confirm"});
    // The first argument is the answer, the second the suppression box: the box is remembered even
    // when the removal is cancelled.
    controller.pendingConfirmation(false, true);
    EXPECT_EQ(childNames(fixture.root), (QStringList{"a", "b"}));
    EXPECT_TRUE(QBUserDefaults::standardUserDefaults()->boolForKey(suppressKey()));
    // The object a is still selected, and with the alert suppressed it is now removed at once.
    dataSource->remove();
    EXPECT_FALSE(controller.take().contains(QStringLiteral("confirm")));
    EXPECT_EQ(childNames(fixture.root), (QStringList{"b"}));
}

TEST_F(EditingTest, ConfirmedRemovalTakesTheObjectsSelectedWhenTheAlertOpened)
{
    ListItem* a = fixture.add("a");
    ListItem* b = fixture.add("b");
    ListItem* c = fixture.add("c");
    auto dataSource = fixture.makeDataSource();
    RecordingController controller(dataSource.get());
    dataSource->setCanEdit(true);
    dataSource->setDeleteObjectsOnRemove(true);
    dataSource->setSelectedObjects({a, b});
    dataSource->remove();
    // While the alert is open, an import changes the selection.
    dataSource->setSelectedObjects({c});
    // The answer applies to a and b, captured when the alert opened, and not to c, which is
    // selected by now.
    controller.pendingConfirmation(true, false);
    EXPECT_EQ(childNames(fixture.root), (QStringList{"c"}));
    EXPECT_TRUE(a->isDeleted());
    EXPECT_FALSE(c->isDeleted());
    EXPECT_FALSE(QBUserDefaults::standardUserDefaults()->boolForKey(suppressKey()));
}

TEST_F(EditingTest, NewObjectsAreSelectedAndHandedToTheDoubleClickHandler)
{
    auto dataSource = fixture.makeDataSource();
    dataSource->setCanEdit(true);
    QList<QBRuntimeObject*> handled;
    dataSource->setDoubleClickHandler([&](QBTreeNodesDataSource*, QBTreeNode* node, QBRuntimeObject* object) {
        EXPECT_TRUE(node);
        handled << object;
    });
    dataSource->add();
    ASSERT_EQ(handled.size(), 1);
    EXPECT_EQ(handled.first(), fixture.root->items().first());
    // The handler is no longer called, but the new object must still be added and selected.
    dataSource->setCallDoubleClickHandlerOnAddNewObject(false);
    dataSource->add();
    EXPECT_EQ(handled.size(), 1);
    EXPECT_EQ(fixture.root->items().size(), 2);
    EXPECT_EQ(dataSource->selectedObjects(), (QList<QBRuntimeObject*>{fixture.root->items().last()}));
    // Without a groups class there is no group to add.
    EXPECT_FALSE(dataSource->canAddGroup());
    // Must do nothing, leaving the two objects added above.
    dataSource->addGroup();
    EXPECT_EQ(fixture.root->items().size(), 2);
}

// The copy carries over name and rank but gets its own ID, since both objects live under the same
// manager.
TEST_F(EditingTest, DuplicationCopiesThroughTheManagersArchive)
{
    ListItem* a = fixture.add("a", nullptr, 7);
    auto dataSource = fixture.makeDataSource();
    dataSource->setSelectedObjects({a});
    dataSource->duplicateSelectedObjects();
    ASSERT_EQ(fixture.root->items().size(), 2);
    ListItem* copy = fixture.root->items().last();
    EXPECT_NE(copy, a);
    EXPECT_NE(copy->ID(), a->ID());
    EXPECT_EQ(copy->name(), QStringLiteral("a"));
    EXPECT_EQ(copy->rank(), 7);
    EXPECT_EQ(dataSource->selectedObjects(), (QList<QBRuntimeObject*>{copy}));
}

TEST_F(EditingTest, MenuValidationFollowsTheEditingState)
{
    ListItem* a = fixture.add("a");
    auto dataSource = fixture.makeDataSource();
    EXPECT_FALSE(dataSource->validateMenuItem("add:"));
    dataSource->setCanEdit(true);
    EXPECT_TRUE(dataSource->validateMenuItem("add:"));
    // Editing alone is not enough for removal; it also needs a selection, which the next lines
    // supply.
    EXPECT_FALSE(dataSource->validateMenuItem("remove:"));
    dataSource->setSelectedObjects({a});
    EXPECT_TRUE(dataSource->validateMenuItem("remove:"));
    EXPECT_FALSE(dataSource->validateMenuItem("print:"));
    // An action name the data source does not know is refused, not accepted by default.
    EXPECT_FALSE(dataSource->validateMenuItem("frobnicate:"));
    // Two observed objects: nowhere to add.
    dataSource->observer()->setObservedObjects({fixture.root, a});
    EXPECT_FALSE(dataSource->canAdd());
    EXPECT_FALSE(dataSource->canOrder());
}

TEST_F(EditingTest, CanAddIsAnnouncedWhenTheObservedObjectsChange)
{
    auto dataSource = fixture.makeDataSource();
    dataSource->setCanEdit(true);
    int announcements = 0;
    QBObservation token = dataSource->observe("canAdd", [&](QBRuntimeObject*, const QString&, const QBKeyValueChange&) {
        ++announcements;
    });
    dataSource->observer()->setObservedObjects({});
    // At least one, because the change may be announced more than once on the way to the new
    // state.
    EXPECT_GE(announcements, 1);
    EXPECT_FALSE(dataSource->canAdd());
}

} // namespace
