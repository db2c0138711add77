/*
 * Exercises QBTreeParent through a small node class that is both holder and child, so nodes can be
 * nested to make cycles. The node reports its rules through treeUpkeep() and counts the change
 * notices it gets. One test offers a node its own ancestor and itself through each operation; the
 * other runs edits as separate undo groups and steps back and forth through them. After an edit,
 * list order, parent and index must agree, since the holder keeps all three.
 */
#include "LibraryTestSupport.h"

#include "platform/QBLogging.h"
#include "platform/QBUndoManager.h"
#include "store/QBTreeParentDefinitions.h"

#include <gtest/gtest.h>

// A node that holds nodes of its own class. Like the real tree nodes, its
// parent and index have no undo of their own: the holder's operations carry it.
class TestTreeNode : public QBDatabaseObject, public QBTreeParent<TestTreeNode> {
    QB_RUNTIME_CLASS(TestTreeNode)
public:
    using QBTreeParent::insertTreeChildren;
    using QBTreeParent::addTreeChildren;
    using QBTreeParent::removeTreeChildrenAtIndexes;
    using QBTreeParent::setTreeChildren;
    using QBTreeParent::treeChildren;

    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    QBDatabaseObject* parent() const { return parent_; }
    void setParent(QBDatabaseObject* parent) { parent_ = parent; }
    qint64 index() const { return index_; }
    void setIndex(qint64 index) { index_ = index; }

    // Read each time treeUpkeep() is called, so a test can switch a node's rule after building its
    // tree.
    CycleInList cycleInList = CycleInList::RefuseList;
    // Counts the notices since the node was made or the test last reset it.
    int changes = 0;

private:
    QBDatabaseObject* treeHolderObject() override { return this; }
    // The result is a reference, so both variants are static and outlive the call. They are shared
    // by all nodes and differ only in the text of the message and in what happens to a list that
    // contains a cycle.
    const Upkeep& treeUpkeep() const override
    {
        static const Upkeep refusing{QStringLiteral("nodes"), lcQBStore, "Refusing a node under itself:", nullptr,
                                     CycleInList::RefuseList};
        static const Upkeep dropping{QStringLiteral("nodes"), lcQBStore, "Dropping a node under itself:", nullptr,
                                     CycleInList::DropNode};
        return cycleInList == CycleInList::RefuseList ? refusing : dropping;
    }
    void treeChildrenDidChange() override { ++changes; }

    QString name_;
    QBDatabaseObject* parent_ = nullptr;
    // -1 stands for a node that is in no list; removal and the undo of an insertion bring it back.
    qint64 index_ = -1;
};

// Instantiates the template's members for this node class here, where their definitions are
// included.
template class QBTreeParent<TestTreeNode>;

QB_DEFINE_RUNTIME_CLASS_AS(QBStoredClass, (QStringLiteral("TestTreeNode"), QList<QBStoredColumn>{}, 30),
                           TestTreeNode, QBDatabaseObject, [](QBClassBuilder<TestTreeNode>& c) { c.creatable(); })

namespace {

class QBTreeParentTest : public ::testing::Test {
protected:
    // Groups are opened and closed by step() instead, so the tests decide what a single undo()
    // takes back.
    void SetUp() override { document.manager->undoManager()->setGroupsByEvent(false); }

    TestTreeNode* node(const QString& name)
    {
        auto* made = document.create<TestTreeNode>();
        made->setName(name);
        return made;
    }
    // An unknown name gives nullptr, so a node must be entered in nodes before it is asked for;
    // node() does not do that.
    TestTreeNode* named(const QString& name) const { return nodes.value(name); }
    QList<TestTreeNode*> named(const QStringList& names) const
    {
        QList<TestTreeNode*> list;
        for (const QString& name : names)
            list.append(named(name));
        return list;
    }
    static QStringList namesOf(const QList<TestTreeNode*>& list)
    {
        QStringList names;
        for (const TestTreeNode* item : list)
            names.append(item->name());
        return names;
    }
    // Every member has the holder as parent and its position as index.
    static void expectLinked(TestTreeNode* holder)
    {
        for (qsizetype i = 0; i < holder->treeChildren().size(); ++i) {
            EXPECT_EQ(holder->treeChildren()[i]->parent(), holder) << i;
            EXPECT_EQ(holder->treeChildren()[i]->index(), i) << i;
        }
    }
    // Runs the block as one undo group: however many changes it records, one undo() reverts them
    // together.
    void step(const std::function<void()>& block)
    {
        document.manager->undoManager()->beginUndoGrouping();
        block();
        document.manager->undoManager()->endUndoGrouping();
    }

    TestDocument document;
    QHash<QString, TestTreeNode*> nodes;
};

// "outer" holds "inner", which holds "kept"; each operation offers inner
// "a", its ancestor "outer", itself and "b".
TEST_F(QBTreeParentTest, ANodeIsNeverPlacedUnderItself)
{
    using Cycle = TestTreeNode::CycleInList;
    // expected lists inner's children afterwards, and changes is the number of notices inner may
    // receive for the operation.
    struct Case {
        const char* operation;
        Cycle cycleInList;
        QStringList expected;
        int changes;
    };
    // The cycle rule matters only to "set": refusing keeps "kept" and sends no notice, dropping
    // leaves "a" and "b". Inserting and adding leave out the offending nodes and take the rest
    // even when the rule is to refuse.
    const QList<Case> cases{
        {"set", Cycle::RefuseList, {"kept"}, 0},
        {"set", Cycle::DropNode, {"a", "b"}, 1},
        {"insert", Cycle::RefuseList, {"a", "kept", "b"}, 1},
        {"insert", Cycle::DropNode, {"a", "kept", "b"}, 1},
        {"add", Cycle::RefuseList, {"kept", "a", "b"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + (c.cycleInList == Cycle::DropNode ? " dropping" : " refusing"));
        // New nodes replace the old entries for every case, so no parent, index or count carries
        // over.
        for (const char* name : {"outer", "inner", "kept", "a", "b"})
            nodes[name] = node(name);
        named("outer")->addTreeChildren({named("inner")});
        TestTreeNode* inner = named("inner");
        inner->addTreeChildren({named("kept")});
        inner->cycleInList = c.cycleInList;
        // Adding "kept" already raised the count, so it starts again from zero for the operation
        // under test.
        inner->changes = 0;
        const QList<TestTreeNode*> offered = named({"a", "outer", "inner", "b"});
        // For "insert" the indexes 0 to 3 belong to the four offered nodes. With "outer" and
        // "inner" left out, "a" takes 0 and "b", offered 3, ends at 2 because only three nodes
        // remain.
        if (QByteArray(c.operation) == "set")
            inner->setTreeChildren(offered);
        else if (QByteArray(c.operation) == "insert")
            inner->insertTreeChildren(offered, {0, 1, 2, 3});
        else
            inner->addTreeChildren(offered);
        EXPECT_EQ(namesOf(inner->treeChildren()), c.expected);
        EXPECT_EQ(inner->changes, c.changes);
        expectLinked(inner);
        // The nodes left out must be untouched: "outer" gained no parent, and "inner" still hangs
        // under it.
        EXPECT_EQ(named("outer")->parent(), nullptr);
        EXPECT_EQ(inner->parent(), named("outer"));
    }
}

TEST_F(QBTreeParentTest, UndoPutsBackOrderParentsAndIndexes)
{
    for (const char* name : {"holder", "a", "b", "c", "d", "e", "f"})
        nodes[name] = node(name);
    TestTreeNode* holder = named("holder");
    step([&] { holder->addTreeChildren(named({"a", "b", "c", "d"})); });

    // The indexes are unsorted, name 3 twice and include 9, which is past the end. "b" and "d" go
    // once each and 9 has no effect.
    step([&] { holder->removeTreeChildrenAtIndexes({3, 1, 3, 9}); });
    EXPECT_EQ(namesOf(holder->treeChildren()), QStringList({"a", "c"}));
    EXPECT_EQ(named("b")->parent(), nullptr);
    EXPECT_EQ(named("d")->index(), -1);
    // Given out of order: each lands at its index of the result.
    step([&] { holder->insertTreeChildren(named({"f", "e"}), {2, 0}); });
    // "e" goes to 0 first and "f" then to 2, giving e, a, f, c. Working in the given order would
    // put "f" behind "c" and end with e, a, c, f.
    EXPECT_EQ(namesOf(holder->treeChildren()), QStringList({"e", "a", "f", "c"}));
    expectLinked(holder);

    document.manager->undoManager()->undo();
    EXPECT_EQ(namesOf(holder->treeChildren()), QStringList({"a", "c"}));
    EXPECT_EQ(named("e")->parent(), nullptr);
    EXPECT_EQ(named("f")->index(), -1);
    expectLinked(holder);
    // Takes back the removal, so "b" and "d" return to 1 and 3 and not to the end of the list.
    document.manager->undoManager()->undo();
    EXPECT_EQ(namesOf(holder->treeChildren()), QStringList({"a", "b", "c", "d"}));
    expectLinked(holder);
    // Redoes the removal alone; the insertion undone before it stays undone.
    document.manager->undoManager()->redo();
    EXPECT_EQ(namesOf(holder->treeChildren()), QStringList({"a", "c"}));
    expectLinked(holder);
}

} // namespace
