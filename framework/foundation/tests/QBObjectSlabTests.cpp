#include "foundation/QBObjectSlab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

// A slot handed out, with the stamp written into all of its bytes: a slot that
// overlapped another live one, or was handed out twice, shows another stamp.
struct Held {
    void* slot;
    unsigned char stamp;
};

void stamp(const Held& held, std::size_t bytes)
{
    std::memset(held.slot, held.stamp, bytes);
}

bool keepsStamp(const Held& held, std::size_t bytes)
{
    const auto* bytesOf = static_cast<const unsigned char*>(held.slot);
    return std::all_of(bytesOf, bytesOf + bytes, [&](unsigned char b) { return b == held.stamp; });
}

// The bound of the emptied regions kept, for one test (the program's settings may have
// set one for the tests that ran before).
class KeptRegionsBound {
public:
    explicit KeptRegionsBound(std::size_t bytes) : before_(QBObjectSlab::keepEmptyRegions(bytes)) {}
    ~KeptRegionsBound() { QBObjectSlab::keepEmptyRegions(before_); }
    KeptRegionsBound(const KeptRegionsBound&) = delete;
    KeptRegionsBound& operator=(const KeptRegionsBound&) = delete;

private:
    std::size_t before_;
};

// The slab counts exactly the live slots, each keeps its stamp and its own bytes, and
// exactly the blocks that hold one are kept; freeing them all leaves no block.
void expectExactlyLiveThenFree(QBObjectSlab& slab, const std::vector<Held>& live)
{
    const std::size_t bytes = slab.slotBytes();
    EXPECT_EQ(slab.liveSlots(), live.size());
    std::vector<std::uintptr_t> addresses;
    for (const Held& held : live) {
        EXPECT_TRUE(keepsStamp(held, bytes));
        addresses.push_back(reinterpret_cast<std::uintptr_t>(held.slot));
    }
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
    std::vector<std::uintptr_t> blocks;
    for (std::uintptr_t address : addresses)
        blocks.push_back(address & ~std::uintptr_t(QBObjectSlab::BlockBytes - 1));
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
    EXPECT_EQ(slab.blockCount(), blocks.size());
    for (const Held& held : live)
        slab.deallocate(held.slot);
    EXPECT_EQ(slab.liveSlots(), 0u);
    EXPECT_EQ(slab.blockCount(), 0u);
}

TEST(QBObjectSlab, SlotsFillBlocksOfTheirSizeAndEmptyBlocksGoBack)
{
    // Sizes of the hot classes and the edges: smaller than a pointer, not a multiple of 8.
    for (std::size_t asked : {std::size_t(1), std::size_t(13), std::size_t(176), std::size_t(304), std::size_t(5000)}) {
        SCOPED_TRACE(asked);
        QBObjectSlab slab(asked);
        const std::size_t bytes = slab.slotBytes();
        EXPECT_GE(bytes, std::max(asked, sizeof(void*)));
        EXPECT_EQ(bytes % 8, 0u);
        EXPECT_LT(bytes - asked, 8u);
        const std::size_t perBlock = slab.slotsPerBlock();
        ASSERT_GE(perBlock, 1u);
        EXPECT_LE(perBlock * bytes, QBObjectSlab::BlockBytes);
        EXPECT_GT((perBlock + 1) * bytes, QBObjectSlab::BlockBytes - 64);

        std::vector<Held> held;
        const std::size_t count = perBlock * 3 + 1;
        for (std::size_t i = 0; i < count; ++i) {
            held.push_back({slab.allocate(), static_cast<unsigned char>(i)});
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(held.back().slot) % 8, 0u);
            EXPECT_TRUE(QBObjectSlab::isSlot(held.back().slot));
            stamp(held.back(), bytes);
        }
        EXPECT_EQ(slab.blockCount(), 4u);
        EXPECT_EQ(slab.liveSlots(), count);
        // A freed slot is handed out again before a new block is made.
        slab.deallocate(held[5].slot);
        held[5].slot = slab.allocate();
        stamp(held[5], bytes);
        EXPECT_EQ(slab.blockCount(), 4u);

        std::mt19937 random{unsigned(asked)};
        std::shuffle(held.begin(), held.end(), random);
        for (std::size_t i = 0; i < held.size(); ++i) {
            ASSERT_TRUE(keepsStamp(held[i], bytes)) << i;
            slab.deallocate(held[i].slot);
            EXPECT_EQ(slab.liveSlots(), held.size() - i - 1);
        }
        EXPECT_EQ(slab.blockCount(), 0u);
        EXPECT_FALSE(QBObjectSlab::isSlot(held.front().slot));
    }
}

// Blocks past the first regions (and past the size where regions take huge pages) are
// distinct, keep their slots apart, and each region goes back with its last block, also
// when the slab ends with slots out.
TEST(QBObjectSlab, BlocksOfManyRegionsStayApartAndRegionsGoBackWithTheirLastBlock)
{
    const KeptRegionsBound noneKept(0);
    const std::size_t regionBefore = QBObjectSlab::regionBytesInUse();
    const std::size_t blocksNeeded = 3 * QBObjectSlab::RegionBytes / QBObjectSlab::BlockBytes + 7;
    {
        QBObjectSlab slab(5000);
        const std::size_t bytes = slab.slotBytes();
        std::vector<Held> held;
        for (std::size_t i = 0; i < blocksNeeded * slab.slotsPerBlock(); ++i) {
            held.push_back({slab.allocate(), static_cast<unsigned char>(i * 7)});
            stamp(held.back(), bytes);
        }
        EXPECT_EQ(slab.blockCount(), blocksNeeded);
        EXPECT_GE(QBObjectSlab::regionBytesInUse() - regionBefore, blocksNeeded * QBObjectSlab::BlockBytes);
        std::mt19937 random{7};
        std::shuffle(held.begin(), held.end(), random);
        // Half given back at random, then taken again: emptied blocks of live regions are reused.
        for (std::size_t i = 0; i < held.size() / 2; ++i) {
            ASSERT_TRUE(keepsStamp(held[i], bytes)) << i;
            slab.deallocate(held[i].slot);
        }
        for (std::size_t i = 0; i < held.size() / 2; ++i) {
            held[i].slot = slab.allocate();
            stamp(held[i], bytes);
        }
        EXPECT_EQ(slab.blockCount(), blocksNeeded);
        for (const Held& one : held)
            ASSERT_TRUE(keepsStamp(one, bytes));
        for (std::size_t i = 1; i < held.size(); ++i)
            slab.deallocate(held[i].slot);
        EXPECT_EQ(slab.blockCount(), 1u);
        // One region is left: the pages its block touched, or all of it with huge pages.
        const std::size_t left = QBObjectSlab::regionBytesInUse() - regionBefore;
        EXPECT_TRUE(left == QBObjectSlab::RegionBytes || left % QBObjectSlab::BlockBytes == 0) << left;
        EXPECT_LE(left, QBObjectSlab::RegionBytes);
        slab.deallocate(held[0].slot);
        EXPECT_EQ(QBObjectSlab::regionBytesInUse(), regionBefore);
        for (std::size_t i = 0; i < blocksNeeded * slab.slotsPerBlock(); ++i)
            slab.allocate();
    }
    EXPECT_EQ(QBObjectSlab::regionBytesInUse(), regionBefore);
}

// The bytes of every mapping of the process.
std::size_t mappedBytes()
{
    std::size_t total = 0;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return 0;
    unsigned long from = 0;
    unsigned long to = 0;
    char rest[512];
    while (std::fscanf(maps, "%lx-%lx", &from, &to) == 2) {
        total += to - from;
        if (!std::fgets(rest, sizeof rest, maps))
            break;
    }
    std::fclose(maps);
    return total;
}

// Past the size where its regions take huge pages a growing slab maps its next region
// ahead; a slab that gives a region back lets that one go too, and so does a slab that
// ends with slots out: nothing of either stays mapped (the process may map a few pages
// of its own meanwhile, never a region's worth).
TEST(QBObjectSlab, TheRegionMappedAheadGoesWhenTheSlabShrinksOrEnds)
{
    const KeptRegionsBound noneKept(0);
    const std::size_t blocksNeeded = 4 * QBObjectSlab::RegionBytes / QBObjectSlab::BlockBytes;
    const auto fill = [&](QBObjectSlab& slab) {
        std::vector<void*> taken;
        for (std::size_t i = 0; i < blocksNeeded * slab.slotsPerBlock(); ++i)
            taken.push_back(slab.allocate());
        return taken;
    };
    // Once first, so that what the process keeps for the helper threads is counted below.
    {
        QBObjectSlab slab(5000);
        fill(slab);
    }
    for (const bool endsWithSlotsOut : {false, true}) {
        SCOPED_TRACE(endsWithSlotsOut);
        const std::size_t before = mappedBytes();
        {
            QBObjectSlab slab(5000);
            std::vector<void*> taken = fill(slab);
            const std::size_t regions = (QBObjectSlab::regionBytesInUse() + QBObjectSlab::RegionBytes - 1) / QBObjectSlab::RegionBytes;
            EXPECT_GE(mappedBytes() - before, (regions + 1) * QBObjectSlab::RegionBytes);
            if (!endsWithSlotsOut) {
                for (void* slot : taken)
                    slab.deallocate(slot);
                EXPECT_LT(mappedBytes(), before + QBObjectSlab::RegionBytes);
            }
        }
        EXPECT_LT(mappedBytes(), before + QBObjectSlab::RegionBytes);
    }
}

// Emptied regions of huge pages are kept up to the bound, the mapped-ahead one with them,
// and the next slab that grows takes them as they were (the first slab's stamps still in
// them), before it maps any; a lower bound gives the ones above it back to the system.
TEST(QBObjectSlab, EmptiedRegionsAreKeptWithinTheBoundForTheNextSlabThatGrows)
{
    constexpr std::size_t kept = 3;
    const KeptRegionsBound bound(kept * QBObjectSlab::RegionBytes);
    ASSERT_EQ(QBObjectSlab::keptRegionBytes(), 0u);
    // Past the size where regions take huge pages, by more regions than are kept.
    const std::size_t blocksNeeded = (QBObjectSlab::HugeRegionsAfter + (kept + 2) * QBObjectSlab::RegionBytes)
        / QBObjectSlab::BlockBytes;
    constexpr unsigned char firstStamp = 0xA5;
    {
        QBObjectSlab first(5000);
        std::vector<void*> taken;
        for (std::size_t i = 0; i < blocksNeeded * first.slotsPerBlock(); ++i) {
            taken.push_back(first.allocate());
            std::memset(taken.back(), firstStamp, first.slotBytes());
        }
        for (void* slot : taken)
            first.deallocate(slot);
        EXPECT_EQ(first.blockCount(), 0u);
        EXPECT_EQ(QBObjectSlab::keptRegionBytes(), kept * QBObjectSlab::RegionBytes);
    }
    const std::size_t mappedWithKept = mappedBytes();
    {
        QBObjectSlab second(3000);
        std::size_t stamped = 0;
        std::vector<void*> taken;
        while (QBObjectSlab::keptRegionBytes() > 0) {
            taken.push_back(second.allocate());
            const auto* bytes = static_cast<const unsigned char*>(taken.back());
            stamped += std::all_of(bytes, bytes + second.slotBytes(), [](unsigned char b) { return b == firstStamp; });
            std::memset(taken.back(), 0x5A, second.slotBytes());
        }
        // The second slab's regions of small pages are fresh; each kept region holds stamped slots.
        EXPECT_GE(stamped, kept * (QBObjectSlab::RegionBytes / QBObjectSlab::BlockBytes - 1));
        for (void* slot : taken)
            second.deallocate(slot);
    }
    EXPECT_EQ(QBObjectSlab::keptRegionBytes(), kept * QBObjectSlab::RegionBytes);
    const std::size_t mappedBefore = mappedBytes();
    QBObjectSlab::keepEmptyRegions(QBObjectSlab::RegionBytes);
    EXPECT_EQ(QBObjectSlab::keptRegionBytes(), QBObjectSlab::RegionBytes);
    EXPECT_LE(mappedBytes() + (kept - 1) * QBObjectSlab::RegionBytes, mappedBefore + QBObjectSlab::RegionBytes / 4);
    EXPECT_LE(mappedBefore, mappedWithKept + QBObjectSlab::RegionBytes);
}

// Threads allocate, write, check and free at random, handing some slots to other
// threads to free, held to a plain record of which slots each holds.
TEST(QBObjectSlab, ThreadsAllocatingAndFreeingEachOthersSlotsKeepEverySlotApart)
{
    constexpr int threads = 4;
    constexpr int steps = 20000;
    QBObjectSlab slab(184);
    const std::size_t bytes = slab.slotBytes();
    std::mutex handedMutex;
    std::vector<Held> handed; // slots any thread may free
    std::vector<std::vector<Held>> kept(threads);
    std::vector<int> faults(threads, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(1000u + unsigned(t));
            std::vector<Held>& mine = kept[size_t(t)];
            for (int step = 0; step < steps; ++step) {
                const unsigned roll = random() % 100;
                if (roll < 50 || mine.empty()) {
                    Held held{slab.allocate(), static_cast<unsigned char>(random())};
                    stamp(held, bytes);
                    mine.push_back(held);
                } else if (roll < 80) {
                    const size_t at = random() % mine.size();
                    if (!keepsStamp(mine[at], bytes))
                        ++faults[size_t(t)];
                    slab.deallocate(mine[at].slot);
                    mine[at] = mine.back();
                    mine.pop_back();
                } else if (roll < 90) {
                    std::lock_guard lock(handedMutex);
                    handed.push_back(mine.back());
                    mine.pop_back();
                } else {
                    Held taken{};
                    {
                        std::lock_guard lock(handedMutex);
                        if (handed.empty())
                            continue;
                        taken = handed.back();
                        handed.pop_back();
                    }
                    if (!keepsStamp(taken, bytes))
                        ++faults[size_t(t)];
                    QBObjectSlab::deallocateStorage(taken.slot);
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    std::vector<Held> live = handed;
    for (const std::vector<Held>& mine : kept)
        live.insert(live.end(), mine.begin(), mine.end());
    EXPECT_EQ(std::count(faults.begin(), faults.end(), 0), threads);
    expectExactlyLiveThenFree(slab, live);
}

// A batch hands out a slot given back first, then untouched ones a block at a time; a
// nested batch changes nothing, another thread meanwhile goes the usual way, and what the
// batch did not hand out goes back when it ends: the slab then counts exactly the slots
// out and keeps exactly their blocks.
TEST(QBObjectSlab, ABatchKeepsEverySlotApartAndGivesBackTheRunItDidNotHandOut)
{
    QBObjectSlab slab(184);
    const std::size_t bytes = slab.slotBytes();
    std::vector<Held> live;
    for (int i = 0; i < 3; ++i) {
        live.push_back({slab.allocate(), static_cast<unsigned char>(i)});
        stamp(live.back(), bytes);
    }
    void* const givenBack = live[1].slot;
    slab.deallocate(givenBack);
    live.erase(live.begin() + 1);
    std::vector<Held> others;
    {
        QBObjectSlab::Batch batch(slab);
        const std::size_t count = slab.slotsPerBlock() * 2 + 5;
        for (std::size_t i = 0; i < count; ++i) {
            live.push_back({slab.allocate(), static_cast<unsigned char>(10 + i)});
            stamp(live.back(), bytes);
            if (i == 0) {
                EXPECT_EQ(live.back().slot, givenBack);
            }
            if (i == count / 2) {
                QBObjectSlab::Batch nested(slab);
                std::thread([&] {
                    for (int k = 0; k < 50; ++k) {
                        others.push_back({slab.allocate(), static_cast<unsigned char>(200 + k)});
                        stamp(others.back(), bytes);
                    }
                }).join();
            }
        }
        EXPECT_GE(slab.liveSlots(), live.size() + others.size());
    }
    live.insert(live.end(), others.begin(), others.end());
    expectExactlyLiveThenFree(slab, live);
}

TEST(QBObjectSlab, StorageGoesBackWhereItCameFromAndASlabGivesBackItsBlocksWhenDestroyed)
{
    void* plain = ::operator new(184);
    int onStack = 0;
    void* slot = nullptr;
    {
        QBObjectSlab slab(184);
        slot = slab.allocate();
        void* other = slab.allocate();
        EXPECT_TRUE(QBObjectSlab::isSlot(slot));
        EXPECT_FALSE(QBObjectSlab::isSlot(plain));
        EXPECT_FALSE(QBObjectSlab::isSlot(&onStack));
        EXPECT_FALSE(QBObjectSlab::isSlot(nullptr));
        // The span a block is aligned to reaches past its slots: what the allocator puts there,
        // or an address inside a slot, is no slot of it.
        const auto block = reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t(QBObjectSlab::BlockBytes - 1);
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(slot) < reinterpret_cast<std::uintptr_t>(other)
                                         ? reinterpret_cast<std::uintptr_t>(slot)
                                         : reinterpret_cast<std::uintptr_t>(other);
        const std::uintptr_t past = first + slab.slotsPerBlock() * slab.slotBytes();
        for (std::uintptr_t beyond : {past, past + 16, block + QBObjectSlab::BlockBytes - 32, first + 8, block})
            EXPECT_FALSE(QBObjectSlab::isSlot(reinterpret_cast<void*>(beyond))) << beyond - block;
        QBObjectSlab::deallocateStorage(other);
        EXPECT_EQ(slab.liveSlots(), 1u);
        // The slab ends with a slot still out: its block goes back (the leak check would tell).
    }
    EXPECT_FALSE(QBObjectSlab::isSlot(slot));
    QBObjectSlab::deallocateStorage(plain);
    QBObjectSlab::deallocateStorage(nullptr);
}

// The class-level operators: the exact size from the class's slab, any other
// (a subclass) and sanitizer builds from the global allocator.
struct Pooled {
    virtual ~Pooled() = default;
    static void* operator new(std::size_t bytes) { return QBObjectSlab::usingSlabNew<Pooled>(bytes); }
    static void operator delete(void* storage, std::size_t bytes) { QBObjectSlab::usingSlabDelete<Pooled>(storage, bytes); }
    char payload[200] = {};
};
struct LargerPooled : Pooled {
    char more[64] = {};
};

TEST(QBObjectSlab, AClassTakesItsSlabForItsOwnSizeOnly)
{
    QBObjectSlab& slab = QBObjectSlab::of<Pooled>();
    const std::size_t before = slab.liveSlots();
    std::vector<Pooled*> objects;
    for (int i = 0; i < 500; ++i)
        objects.push_back(i % 3 ? new Pooled : new LargerPooled);
    for (Pooled* object : objects) {
        const bool larger = dynamic_cast<LargerPooled*>(object) != nullptr;
        EXPECT_EQ(QBObjectSlab::isSlot(object), QBObjectSlab::usesSlabs && !larger);
    }
    EXPECT_EQ(slab.liveSlots(), before + (QBObjectSlab::usesSlabs ? 333u : 0u));
    for (Pooled* object : objects)
        delete object;
    EXPECT_EQ(slab.liveSlots(), before);
}

} // namespace
