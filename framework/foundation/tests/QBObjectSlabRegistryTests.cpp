#include "foundation/QBObjectSlabRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr int blockBits = 14; // 16 KB blocks

// Random inserts and erases, held to a std::set after every step: membership of
// every address that may come up, the size, and a table between one eighth and
// three quarters full. The addresses come from a pool small enough that each
// comes back often (present and absent), in runs of neighbouring blocks as an
// allocator hands them out, or spread over a 64-bit address space (addresses in the
// top bits leave the tags the alignment bits alone).
TEST(QBObjectSlabRegistry, InsertsAndErasesAgreeWithAPlainSetAtEveryStep)
{
    struct Case {
        const char* name;
        bool neighbouring;
        std::size_t pool;
    };
    for (const Case& c : {Case{"neighbouring", true, 300}, Case{"spread", false, 300}, Case{"few", true, 12}}) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(c.pool + (c.neighbouring ? 1 : 0));
        std::vector<std::uintptr_t> pool;
        for (std::size_t i = 0; i < c.pool; ++i) {
            const std::uintptr_t number = c.neighbouring ? (0x7f0000000000ull >> blockBits) + i : (random() >> 20) | 1;
            pool.push_back(number << blockBits);
        }
        QBObjectSlabRegistry registry;
        std::set<std::uintptr_t> model;
        for (int step = 0; step < 20000; ++step) {
            // Phases that fill and drain the table, so that it grows, shrinks and empties.
            const bool filling = (step / 2500) % 2 == 0;
            const std::uintptr_t address = pool[random() % pool.size()];
            if (random() % 100 < (filling ? 70u : 30u))
                ASSERT_EQ(registry.insert(address), model.insert(address).second) << step;
            else
                ASSERT_EQ(registry.erase(address), model.erase(address) == 1) << step;
            ASSERT_EQ(registry.size(), model.size()) << step;
            if (model.empty())
                ASSERT_EQ(registry.capacity(), 0u) << step;
            else
                ASSERT_TRUE(registry.size() * 4 <= registry.capacity() * 3
                            && (registry.capacity() == QBObjectSlabRegistry::MinimumCapacity || registry.size() * 8 >= registry.capacity()))
                    << step << ": " << registry.size() << " in " << registry.capacity();
            if (step % 97 == 0) {
                for (std::uintptr_t probe : pool)
                    ASSERT_EQ(registry.contains(probe), model.count(probe) == 1) << step;
                std::vector<std::uintptr_t> held = registry.addresses();
                std::sort(held.begin(), held.end());
                ASSERT_TRUE(std::equal(held.begin(), held.end(), model.begin(), model.end())) << step;
            }
        }
    }
}

} // namespace
