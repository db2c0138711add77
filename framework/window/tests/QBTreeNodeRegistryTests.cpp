#include "window/QBTreeNode.h"
#include "window/QBTreeNodeRegistry.h"
#include "window/QBTreeNodesDataSource.h"

#include "WindowTestSupport.h"

#include <QHash>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

// Random registrations, replacements under a taken ID and removals (of the registered node,
// of a replaced one, of one never registered) answer what a hash of IDs answers, through
// growth and the long probe runs that removals must close up.
TEST(TreeNodeRegistry, MatchesAHashOfIDsThroughRandomChanges)
{
    std::mt19937 random(7);
    std::vector<std::unique_ptr<QBTreeNode>> made;
    QBTreeNodeRegistry registry;
    QHash<QString, QBTreeNode*> expected;
    const auto someID = [&] { return QStringLiteral("ID%1").arg(random() % 3000); };
    for (int step = 0; step < 20000; ++step) {
        const unsigned what = random() % 10;
        if (what < 5) {
            made.push_back(std::make_unique<QBTreeNode>(true, nullptr, someID(), QString()));
            registry.insert(made.back().get());
            expected.insert(made.back()->ID(), made.back().get());
        } else if (what < 9 && !made.empty()) {
            QBTreeNode* node = made[random() % made.size()].get();
            registry.remove(node);
            if (expected.value(node->ID()) == node)
                expected.remove(node->ID());
        } else {
            const QString ID = someID();
            ASSERT_EQ(registry.find(ID), expected.value(ID, nullptr)) << "step " << step;
        }
        ASSERT_EQ(registry.size(), expected.size()) << "step " << step;
    }
    for (auto found = expected.cbegin(); found != expected.cend(); ++found)
        ASSERT_EQ(registry.find(found.key()), found.value());
    QList<QBTreeNode*> values = registry.values();
    QList<QBTreeNode*> wanted = expected.values();
    std::sort(values.begin(), values.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(values, wanted);
    registry.clear();
    EXPECT_EQ(registry.find(QStringLiteral("ID1")), nullptr);
    EXPECT_EQ(registry.size(), 0);
}

// Batches (repeated IDs inside one and against registered nodes, through growth from empty
// and from a registry already holding nodes, with removals between them) leave what
// registering the same nodes one by one leaves.
TEST(TreeNodeRegistry, ABatchRegistersAsItsNodesOneByOne)
{
    std::mt19937 random(11);
    std::vector<std::unique_ptr<QBTreeNode>> made;
    QBTreeNodeRegistry batched;
    QBTreeNodeRegistry single;
    const auto someID = [&] { return QStringLiteral("ID%1").arg(random() % 5000); };
    for (int round = 0; round < 60; ++round) {
        std::vector<QBTreeNode*> batch(random() % 400);
        for (QBTreeNode*& node : batch) {
            made.push_back(std::make_unique<QBTreeNode>(true, nullptr, someID(), QString()));
            node = made.back().get();
        }
        if (!batch.empty() && round % 3 == 0)
            batch.push_back(batch.front()); // the same node twice
        batched.insert(batch);
        for (QBTreeNode* node : batch)
            single.insert(node);
        ASSERT_EQ(batched.size(), single.size()) << "round " << round;
        for (int removal = 0; removal < 50 && !made.empty(); ++removal) {
            QBTreeNode* node = made[random() % made.size()].get();
            batched.remove(node);
            single.remove(node);
        }
        if (round == 30) {
            batched.clear();
            single.clear();
        }
    }
    for (int i = 0; i < 5000; ++i) {
        const QString ID = QStringLiteral("ID%1").arg(i);
        ASSERT_EQ(batched.find(ID), single.find(ID)) << qPrintable(ID);
    }
    EXPECT_EQ(batched.size(), single.size());
    EXPECT_GT(single.size(), 0);
}

// Nodes waiting for their objects' IDs over stored objects, plain runtime objects (a node
// answers "ID" too), no object, and nodes that hold an ID already, in random order and
// runs longer than the read looks ahead: each takes what IDOfObject answers, the others
// keep theirs.
TEST(TreeNodeIDs, EachWaitingNodeReadsWhatIDOfObjectAnswers)
{
    ListFixture fixture;
    std::mt19937 random(11);
    std::vector<std::unique_ptr<QBTreeNode>> plainObjects;
    for (int length : {1, 7, 8, 9, 16, 17, 40, 200}) {
        SCOPED_TRACE(length);
        std::vector<std::unique_ptr<QBTreeNode>> nodes;
        std::vector<QString> expected;
        for (int i = 0; i < length; ++i) {
            const unsigned kind = random() % 4;
            if (kind == 0) {
                ListItem* item = fixture.add(QStringLiteral("item%1").arg(i));
                nodes.push_back(std::make_unique<QBTreeNode>(true, item, QString()));
                expected.push_back(item->ID());
            } else if (kind == 1) {
                plainObjects.push_back(
                    std::make_unique<QBTreeNode>(true, nullptr, QStringLiteral("plain%1").arg(plainObjects.size()), QString()));
                nodes.push_back(std::make_unique<QBTreeNode>(true, plainObjects.back().get(), QString()));
                expected.push_back(plainObjects.back()->ID());
            } else if (kind == 2) {
                nodes.push_back(std::make_unique<QBTreeNode>(true, nullptr, QString()));
                expected.push_back(QString());
            } else {
                nodes.push_back(std::make_unique<QBTreeNode>(true, fixture.root, QStringLiteral("kept%1").arg(i), QString()));
                expected.push_back(nodes.back()->ID());
            }
        }
        QBTreeNode::readIDsOfObjects(nodes);
        for (size_t i = 0; i < nodes.size(); ++i)
            ASSERT_EQ(nodes[i]->ID(), expected[i]) << "node " << i;
    }
}
