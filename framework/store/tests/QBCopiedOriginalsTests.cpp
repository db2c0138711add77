#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "store/QBCopiedOriginals.h"

namespace {

// Addresses as a slab hands them out: one object size apart, in runs, so that probes
// collide and wrap around the table's end.
const QBDatabaseObject* addressAt(std::uintptr_t base, qsizetype index, std::uintptr_t stride)
{
    return reinterpret_cast<const QBDatabaseObject*>(base + std::uintptr_t(index) * stride);
}

TEST(CopiedOriginalsTest, AnswersExactlyWhatWasInsertedAcrossGrowthAndClear)
{
    struct Case {
        const char* name;
        qsizetype reserved;
        qsizetype inserted;
        std::uintptr_t stride;
    };
    const Case cases[] = {
        {"never reserved", 0, 1000, 16},
        {"reserved for all", 5000, 5000, 128},
        {"grows past its reserve", 10, 20000, 256},
        {"large strides", 100, 3000, 1 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QBCopiedOriginals set;
        EXPECT_FALSE(set.contains(addressAt(0x10000, 0, c.stride)));
        set.reserve(c.reserved);
        for (qsizetype i = 0; i < c.inserted; ++i) {
            // Every other address: the ones left out lie between those put in.
            set.insert(addressAt(0x10000, 2 * i, c.stride));
            set.insert(addressAt(0x10000, 2 * i, c.stride));
        }
        EXPECT_EQ(set.count(), c.inserted);
        qsizetype present = 0;
        qsizetype absent = 0;
        for (qsizetype i = 0; i < 2 * c.inserted; ++i)
            (set.contains(addressAt(0x10000, i, c.stride)) ? present : absent) += 1;
        EXPECT_EQ(present, c.inserted);
        EXPECT_EQ(absent, c.inserted);
        set.clear();
        EXPECT_EQ(set.count(), 0);
        EXPECT_FALSE(set.contains(addressAt(0x10000, 0, c.stride)));
    }
}

} // namespace
