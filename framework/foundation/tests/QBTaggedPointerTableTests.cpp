#include "foundation/QBTaggedPointerTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// An entry whose hash is chosen, so that a case can put its home anywhere.
struct alignas(8) Entry {
    int ID = 0;
    quint64 hash = 0;
};

struct ChosenHashes {
    using Entry = ::Entry;
    static quint64 hashOf(const Entry& entry) { return entry.hash; }
};
using Table = QBTaggedPointerTable<ChosenHashes>;

// A hash whose home is the slot in a table of that size. Every hash has the same
// high bits, so every tag matches and each probe compares IDs.
quint64 hashWithHome(size_t home, size_t size)
{
    const quint64 low = ((quint64(home) << 32) + size - 1) / size;
    return 0xABCD000000000000ULL | low;
}

qsizetype indexOf(const std::vector<Table::Slot>& table, const Entry& entry)
{
    bool found = false;
    const qsizetype index = Table::walk(
        std::span<const Table::Slot>(table), entry.hash, Table::WideTags,
        [&entry](const Entry& held) { return held.ID == entry.ID; }, found);
    return found ? index : -1;
}

struct Case {
    size_t size;
    std::vector<size_t> homes;
};

} // namespace

// Runs that wrap past the last slot, runs that meet other runs, and a table with one
// empty slot left: after every removal, in every order, each entry left is found from
// its home, the removed one is not, and no slot is lost or doubled.
TEST(TaggedPointerTable, RemovalsInAnyOrderKeepEveryOtherEntryReachable)
{
    const std::vector<Case> cases = {
        {8, {6, 6, 6, 6}},
        {8, {7, 0, 7, 1, 0}},
        {8, {2, 2, 3, 3, 4}},
        {6, {5, 5, 5, 5, 5}},
        {7, {0, 6, 6, 0, 5, 1}},
        {9, {3, 8, 4, 8, 3}},
    };
    for (const Case& c : cases) {
        std::vector<Entry> entries(c.homes.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i] = {int(i) + 1, hashWithHome(c.homes[i], c.size)};
            ASSERT_EQ(Table::homeIn(entries[i].hash, c.size), c.homes[i]);
        }
        std::vector<size_t> order(entries.size());
        std::iota(order.begin(), order.end(), 0);
        do {
            std::vector<Table::Slot> table(c.size, 0);
            for (const Entry& entry : entries) {
                ASSERT_EQ(indexOf(table, entry), -1);
                bool found = true;
                const qsizetype empty = Table::walk(
                    std::span<const Table::Slot>(table), entry.hash, Table::WideTags, [](const Entry&) { return false; },
                    found);
                table[size_t(empty)] = Table::slotOf(&entry, entry.hash, Table::WideTags);
            }
            std::vector<bool> removed(entries.size(), false);
            for (size_t step = 0; step < order.size(); ++step) {
                const qsizetype index = indexOf(table, entries[order[step]]);
                ASSERT_GE(index, 0);
                Table::eraseAt(table, size_t(index), Table::WideTags);
                removed[order[step]] = true;
                for (size_t i = 0; i < entries.size(); ++i) {
                    const qsizetype at = indexOf(table, entries[i]);
                    ASSERT_EQ(at >= 0, !removed[i]) << "table of " << c.size << ", entry " << i << ", step " << step;
                    if (at >= 0) {
                        ASSERT_EQ(Table::entryIn(table[size_t(at)], Table::WideTags), &entries[i]);
                    }
                }
                ASSERT_EQ(size_t(std::count_if(table.begin(), table.end(), [](Table::Slot slot) { return slot != 0; })),
                          entries.size() - step - 1);
            }
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// Growth places each slot from its home, so a table of another size finds every entry;
// narrowing keeps the addresses and the entries found.
TEST(TaggedPointerTable, PlacedAndNarrowedEntriesAreFound)
{
    std::vector<Entry> entries(40);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i] = {int(i) + 1, 0x9E3779B97F4A7C15ULL * (i + 1)};
    for (const size_t size : {41, 50, 64, 97}) {
        std::vector<Table::Slot> table(size, 0);
        for (const Entry& entry : entries)
            Table::place(table, Table::slotOf(&entry, entry.hash, Table::WideTags), Table::homeIn(entry.hash, size));
        for (const Entry& entry : entries)
            ASSERT_GE(indexOf(table, entry), 0) << "table of " << size;
        const Table::Slot narrow = Table::narrowed(table, Table::WideTags);
        EXPECT_EQ(narrow, Table::AlignmentBits);
        for (const Entry& entry : entries) {
            bool found = false;
            const qsizetype index = Table::walk(
                std::span<const Table::Slot>(table), entry.hash, narrow,
                [&entry](const Entry& held) { return held.ID == entry.ID; }, found);
            ASSERT_TRUE(found);
            EXPECT_EQ(Table::entryIn(table[size_t(index)], narrow), &entry);
            EXPECT_EQ(table[size_t(index)] & Table::TopBits, 0u);
        }
    }
}
