#include "foundation/QBHugePageSlots.h"

#include "foundation/QBTaggedPointerTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

namespace {

struct alignas(8) Entry {
    quint64 hash = 0;
};

struct OwnHashes {
    using Entry = ::Entry;
    static quint64 hashOf(const Entry& entry) { return entry.hash; }
};
using Table = QBTaggedPointerTable<OwnHashes>;

// Sizes from the heap and mapped ones: just below and above a huge page, and one of an odd
// byte count that no page size divides.
constexpr size_t slotsPerHugePage = (size_t(2) << 20) / sizeof(QBHugePageSlots::Slot);
const size_t sizes[] = {0, 1, 1000, slotsPerHugePage - 1, slotsPerHugePage, 3 * slotsPerHugePage + 5};

} // namespace

// Every slot starts zeroed and holds what is written to it, to the last one; a move hands the
// slots over and leaves the source empty.
TEST(HugePageSlots, SlotsStartZeroedHoldTheirWordsAndMove)
{
    for (const size_t size : sizes) {
        QBHugePageSlots held(size);
        ASSERT_EQ(held.size(), size);
#if defined(Q_OS_LINUX)
        EXPECT_EQ(held.mappedBytes() > 0, size >= slotsPerHugePage) << size;
#endif
        EXPECT_TRUE(std::all_of(held.begin(), held.end(), [](quint64 slot) { return slot == 0; })) << size;
        for (size_t i = 0; i < size; ++i)
            held[i] = i * 0x9E3779B97F4A7C15ULL;
        QBHugePageSlots moved(std::move(held));
        EXPECT_TRUE(held.empty());
        EXPECT_EQ(held.mappedBytes(), 0u);
        ASSERT_EQ(moved.size(), size);
        for (size_t i = 0; i < size; ++i)
            ASSERT_EQ(moved[i], i * 0x9E3779B97F4A7C15ULL) << "slot " << i << " of " << size;
        QBHugePageSlots assigned;
        assigned = std::move(moved);
        EXPECT_EQ(assigned.size(), size);
        EXPECT_TRUE(moved.empty());
    }
}

// A table grown from a small one into mapped slots still finds every entry from its home.
TEST(HugePageSlots, RehashedTableFindsEveryEntry)
{
    std::vector<Entry> entries(1000);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].hash = 0x9E3779B97F4A7C15ULL * (i + 1);
    QBHugePageSlots table(Table::slotsToHold(qsizetype(entries.size())));
    for (const Entry& entry : entries)
        Table::place(std::span<Table::Slot>(table), Table::slotOf(&entry, entry.hash, Table::WideTags),
                     Table::homeIn(entry.hash, table.size()));
    for (const size_t grown : {slotsPerHugePage + 7, size_t(1500)}) {
        Table::rehash(table, grown, Table::WideTags);
        ASSERT_EQ(table.size(), grown);
        for (const Entry& entry : entries) {
            bool found = false;
            const qsizetype index = Table::walk(
                std::span<const Table::Slot>(table), entry.hash, Table::WideTags,
                [&entry](const Entry& held) { return &held == &entry; }, found);
            ASSERT_TRUE(found) << "table of " << grown;
            EXPECT_EQ(Table::entryIn(table[size_t(index)], Table::WideTags), &entry);
        }
        EXPECT_EQ(qsizetype(std::count_if(table.begin(), table.end(), [](quint64 slot) { return slot != 0; })),
                  qsizetype(entries.size()));
    }
}
