#include "window/QBTreeNode.h"
#include "window/QBTreeNodeRegistry.h"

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
