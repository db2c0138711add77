#include <QList>
#include <gtest/gtest.h>
#include <memory>
#include <numeric>
#include <vector>

#include "store/QBListBlocks.h"

namespace {

std::vector<int> numbers(int first, qsizetype count)
{
    std::vector<int> values(static_cast<size_t>(count));
    std::iota(values.begin(), values.end(), first);
    return values;
}

// Every list holds its values, outlives the blocks' maker, and those of many
// blocks stay apart; an empty list and one too long for a block are plain lists.
TEST(ListBlocks, ListsHoldTheirValuesAndOutliveTheirMaker)
{
    const std::vector<qsizetype> counts {0, 1, 2, 3, QBListBlocks<int>::MaximumLength,
                                         QBListBlocks<int>::MaximumLength + 1, QBListBlocks<int>::BlockLength - 1};
    std::vector<QList<int>> made;
    {
        QBListBlocks<int> blocks;
        for (int round = 0; round < 40; ++round) // many blocks' worth
            for (qsizetype count : counts) {
                const std::vector<int> values = numbers(round * 1000, count);
                made.push_back(blocks.listOf(values.data(), count));
            }
    }
    for (size_t i = 0; i < made.size(); ++i) {
        const std::vector<int> values = numbers(int(i / counts.size()) * 1000, counts[i % counts.size()]);
        ASSERT_EQ(made[i], QList<int>(values.begin(), values.end())) << i;
    }
}

// Lists that share a block stay apart whatever is done to one of them, and the
// last one left in a block may grow.
TEST(ListBlocks, ChangingAListLeavesItsNeighboursAlone)
{
    using Change = void (*)(QList<int>&);
    const std::vector<Change> changes {
        [](QList<int>& list) { list.append(99); },
        [](QList<int>& list) { list.append(QList<int>(100, 7)); },
        [](QList<int>& list) { list[0] = -1; },
        [](QList<int>& list) { list.data()[1] = -2; },
        [](QList<int>& list) { list.prepend(-3); },
        [](QList<int>& list) { list.insert(1, -4); },
        [](QList<int>& list) { list.removeAt(0); },
        [](QList<int>& list) { list.resize(list.size() + 40); },
        [](QList<int>& list) { list.reserve(500); },
        [](QList<int>& list) { list.clear(); },
        [](QList<int>& list) { list.squeeze(); },
    };
    for (size_t which = 0; which < changes.size(); ++which) {
        auto blocks = std::make_unique<QBListBlocks<int>>();
        std::vector<QList<int>> lists;
        std::vector<QList<int>> expected;
        for (int i = 0; i < 5; ++i) {
            const std::vector<int> values = numbers(i * 10, 2);
            lists.push_back(blocks->listOf(values.data(), 2));
            expected.emplace_back(values.begin(), values.end());
        }
        changes[which](lists[2]);
        changes[which](expected[2]);
        for (size_t i = 0; i < lists.size(); ++i)
            ASSERT_EQ(lists[i], expected[i]) << which << " " << i;
        // The second list, alone in its block once the others and the maker are gone.
        QList<int> survivor = lists[1];
        lists.clear();
        blocks.reset();
        changes[which](survivor);
        changes[which](expected[1]);
        ASSERT_EQ(survivor, expected[1]) << which;
        changes[which](survivor);
        changes[which](expected[1]);
        ASSERT_EQ(survivor, expected[1]) << which;
    }
}

} // namespace
