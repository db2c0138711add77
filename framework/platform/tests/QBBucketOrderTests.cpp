/*
 * Checks sorting of pointers by address and bulk insertion of pointers into a QSet. The pointers
 * come shuffled out of a vector, whose elements lie at rising addresses, so the right order is the
 * vector's own.
 */
#include "platform/QBBucketOrder.h"
#include "platform/QBStableRadixSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

struct Item {
    int value = 0;
    char padding[40] = {};
};

std::vector<Item*> shuffledPointers(std::vector<Item>& items, unsigned seed)
{
    std::vector<Item*> pointers;
    // The pointers stay valid only while the caller's vector is not resized.
    for (Item& item : items)
        pointers.push_back(&item);
    std::shuffle(pointers.begin(), pointers.end(), std::mt19937(seed));
    return pointers;
}

} // namespace

TEST(QBBucketOrder, SortsPointersByAddressKeepingEveryOne)
{
    // Sizes on both sides of a single element, and a run large enough for several radix passes.
    for (const size_t size : {size_t(0), size_t(1), size_t(2), size_t(37), size_t(50000)}) {
        std::vector<Item> items(size);
        std::vector<Item*> pointers = shuffledPointers(items, unsigned(size));
        QB::sortByAddress(pointers);
        ASSERT_EQ(pointers.size(), size);
        for (size_t at = 0; at < size; ++at)
            EXPECT_EQ(pointers[at], &items[at]) << "size " << size << ", at " << at;
    }
}

TEST(QBBucketOrder, AddsEveryPointerOnceBesideWhatTheSetHeld)
{
    std::vector<Item> items(20000);
    std::vector<Item*> pointers = shuffledPointers(items, 7);
    QSet<Item*> set;
    for (size_t at = 0; at < 5000; ++at)
        set.insert(pointers[at]);
    const QSet<Item*> before = set; // shares the table until the set changes
    // Some of those held already, and some twice over.
    std::vector<Item*> added(pointers.begin() + 4000, pointers.end());
    // Of the 16000 pointers 1000 are in the set already, and 100 come twice, which makes 16100
    // entries for 15000 new members.
    added.insert(added.end(), pointers.begin() + 10000, pointers.begin() + 10100);

    QB::insertInBucketOrder(set, added);

    EXPECT_EQ(set.size(), qsizetype(items.size()));
    for (Item& item : items)
        EXPECT_TRUE(set.contains(&item));
    // QSet shares its table between copies, so the insertion has to detach first: the earlier copy
    // still has its 5000.
    EXPECT_EQ(before.size(), 5000);
    EXPECT_FALSE(before.contains(pointers[6000]));
    EXPECT_EQ(added.size(), size_t(16100));

    std::vector<Item*> none;
    QB::insertInBucketOrder(set, none);
    EXPECT_EQ(set.size(), qsizetype(items.size()));
}
