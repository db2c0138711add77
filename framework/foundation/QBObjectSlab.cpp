#include "foundation/QBObjectSlab.h"

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/mman.h>

#include "foundation/QBObjectSlabRegistry.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QB_SLAB_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define QB_SLAB_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define QB_SLAB_POISON(address, bytes) ((void)(address), (void)(bytes))
#define QB_SLAB_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

// A block starts with this header, then its slots. Blocks are aligned to their size,
// so a slot's block is its address with the low bits cleared.
struct QBObjectSlab::Block {
    QBObjectSlab* slab;
    // Slots given back, each holding the next one's address.
    void* freeSlots;
    std::uint32_t liveSlots;
    // Slots handed out at least once; those past it were never touched.
    std::uint32_t carvedSlots;
    Block* previous;
    Block* next;
};

namespace {

// The header's bytes, rounded to the slots' 8-byte alignment.
constexpr std::size_t slotsOffset = 40;

// Every slab's blocks, to tell a slot from storage of the global allocator. Never
// destroyed: slots may be given back by static destructors.
struct BlockRegistry {
    std::mutex mutex;
    QBObjectSlabRegistry blocks;
};

BlockRegistry& registry()
{
    static BlockRegistry* const made = new BlockRegistry;
    return *made;
}

// What every slab's regions hold, as Region::bytes() counts it.
std::atomic<std::size_t> regionBytes{0};

// Emptied regions of huge pages, still resident, for the next slab that grows: a region is
// only memory, whichever slab had it. Never destroyed, as the blocks' registry.
struct KeptRegions {
    std::mutex mutex;
    std::vector<char*> bases;
    std::size_t most = 0;
};

KeptRegions& keptRegions()
{
    static KeptRegions* const made = new KeptRegions;
    return *made;
}

// True when the region is kept; else the caller gives it back to the system.
bool keepRegion(char* base)
{
    KeptRegions& kept = keptRegions();
    std::lock_guard lock(kept.mutex);
    if ((kept.bases.size() + 1) * QBObjectSlab::RegionBytes > kept.most)
        return false;
    kept.bases.push_back(base);
    return true;
}

// The region emptied last, its pages the likeliest still cached; null when none is kept.
char* takeKeptRegion()
{
    KeptRegions& kept = keptRegions();
    std::lock_guard lock(kept.mutex);
    if (kept.bases.empty())
        return nullptr;
    char* const base = kept.bases.back();
    kept.bases.pop_back();
    return base;
}

bool anyKeptRegion()
{
    KeptRegions& kept = keptRegions();
    std::lock_guard lock(kept.mutex);
    return !kept.bases.empty();
}

// RegionBytes aligned to their size, or null: twice as many mapped, the ends around the
// aligned span given back. Where huge pages are asked for but not offered the advice
// fails, and the region keeps small ones.
char* mapRegion(bool hugePages)
{
    const std::size_t span = 2 * QBObjectSlab::RegionBytes;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + QBObjectSlab::RegionBytes - 1) & ~std::uintptr_t(QBObjectSlab::RegionBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t end = aligned + QBObjectSlab::RegionBytes; end < start + span)
        munmap(reinterpret_cast<void*>(end), start + span - end);
    if (hugePages)
        madvise(reinterpret_cast<void*>(aligned), QBObjectSlab::RegionBytes, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}

std::uintptr_t blockAddressOf(const void* storage)
{
    return reinterpret_cast<std::uintptr_t>(storage) & ~std::uintptr_t(QBObjectSlab::BlockBytes - 1);
}

char* slotAt(void* block, std::size_t index, std::size_t slotBytes)
{
    return static_cast<char*>(block) + slotsOffset + index * slotBytes;
}

} // namespace

QBObjectSlab::QBObjectSlab(std::size_t slotBytes)
    : slotBytes_(slotBytes < sizeof(void*) ? sizeof(void*) : (slotBytes + 7) / 8 * 8)
    , slotsPerBlock_((BlockBytes - slotsOffset) / slotBytes_)
{
    static_assert(sizeof(Block) <= slotsOffset, "the header fits before the slots");
}

QBObjectSlab::~QBObjectSlab()
{
    std::vector<void*> mine;
    {
        BlockRegistry& blocks = registry();
        std::lock_guard lock(blocks.mutex);
        for (std::uintptr_t address : blocks.blocks.addresses()) {
            if (reinterpret_cast<Block*>(address)->slab == this) {
                mine.push_back(reinterpret_cast<void*>(address));
                blocks.blocks.erase(address);
            }
        }
    }
    std::lock_guard lock(mutex_);
    for (void* block : mine) {
        QB_SLAB_UNPOISON(block, blockBytes());
        if (!regionOf(block))
            std::free(block);
    }
    unmapRegions();
}

char* QBObjectSlab::takeSpareRegion()
{
    if (spareFiller_.joinable())
        spareFiller_.join();
    return std::exchange(spareRegion_, nullptr);
}

void QBObjectSlab::prepareSpareRegion()
{
#if defined(MADV_POPULATE_WRITE)
    char* const base = mapRegion(true);
    if (!base)
        return;
    spareRegion_ = base;
    try {
        // A kernel without the advice (before Linux 5.14) leaves the pages to the first touch.
        spareFiller_ = std::thread([base] { madvise(base, RegionBytes, MADV_POPULATE_WRITE); });
    } catch (const std::system_error&) {
        // No thread to spare: the region is filled where it is used.
    }
#endif
}

void QBObjectSlab::dropSpareRegion()
{
    if (char* const base = takeSpareRegion(); base && !keepRegion(base))
        munmap(base, RegionBytes);
}

std::size_t QBObjectSlab::keepEmptyRegions(std::size_t bytes)
{
    std::vector<char*> released;
    std::size_t before = 0;
    {
        KeptRegions& kept = keptRegions();
        std::lock_guard lock(kept.mutex);
        before = std::exchange(kept.most, bytes);
        while (kept.bases.size() * RegionBytes > kept.most) {
            released.push_back(kept.bases.front());
            kept.bases.erase(kept.bases.begin());
        }
    }
    for (char* base : released)
        munmap(base, RegionBytes);
    return before;
}

std::size_t QBObjectSlab::keptRegionBytes()
{
    KeptRegions& kept = keptRegions();
    std::lock_guard lock(kept.mutex);
    return kept.bases.size() * RegionBytes;
}

void QBObjectSlab::unmapRegions()
{
    dropSpareRegion();
    for (const Region& region : regions_) {
        QB_SLAB_UNPOISON(region.base, RegionBytes);
        regionBytes -= region.bytes();
        munmap(region.base, RegionBytes);
    }
    regions_.clear();
}

std::size_t QBObjectSlab::regionBytesInUse()
{
    return regionBytes;
}

QBObjectSlab::Region* QBObjectSlab::regionOf(const void* block)
{
    char* const base = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(RegionBytes - 1));
    for (Region& region : regions_) {
        if (region.base == base)
            return &region;
    }
    return nullptr;
}

// A free block of a region, the lowest of the first region that has one; a new region
// when none has. Null when no region can be mapped.
void* QBObjectSlab::takeRegionBlock()
{
    Region* chosen = nullptr;
    for (Region& region : regions_) {
        if (region.liveBlocks < Region::Blocks) {
            chosen = &region;
            break;
        }
    }
    if (!chosen) {
        const bool huge = blockCount_ * BlockBytes >= HugeRegionsAfter;
        char* base = huge ? takeKeptRegion() : nullptr;
        if (!base && huge)
            base = takeSpareRegion();
        if (!base)
            base = mapRegion(huge);
        if (!base)
            return nullptr;
        Region region{base, {}, 0, 0, huge};
        std::fill(std::begin(region.freeBlocks), std::end(region.freeBlocks), ~std::uint64_t(0));
        try {
            regions_.push_back(region);
        } catch (...) {
            munmap(base, RegionBytes);
            throw;
        }
        chosen = &regions_.back();
        regionBytes += chosen->bytes();
        // A kept region, when there is one, comes before the next one mapped ahead.
        if (huge && !spareRegion_ && !anyKeptRegion())
            prepareSpareRegion();
    }
    std::size_t word = 0;
    while (chosen->freeBlocks[word] == 0)
        ++word;
    const std::size_t bit = std::size_t(std::countr_zero(chosen->freeBlocks[word]));
    chosen->freeBlocks[word] &= ~(std::uint64_t(1) << bit);
    ++chosen->liveBlocks;
    const std::size_t index = word * 64 + bit;
    if (index >= chosen->touchedBlocks) {
        regionBytes -= chosen->bytes();
        chosen->touchedBlocks = std::uint32_t(index + 1);
        regionBytes += chosen->bytes();
    }
    return chosen->base + index * BlockBytes;
}

void QBObjectSlab::giveBackRegionBlock(void* block)
{
    Region* region = regionOf(block);
    const std::size_t index = std::size_t(static_cast<char*>(block) - region->base) / BlockBytes;
    region->freeBlocks[index / 64] |= std::uint64_t(1) << (index % 64);
    if (--region->liveBlocks > 0)
        return;
    regionBytes -= region->bytes();
    if (!region->huge || !keepRegion(region->base))
        munmap(region->base, RegionBytes);
    regions_.erase(regions_.begin() + (region - regions_.data()));
    // Shrinking, the slab needs no region ahead.
    dropSpareRegion();
}

std::size_t QBObjectSlab::blockBytes() const
{
    return slotsOffset + slotsPerBlock_ * slotBytes_;
}

std::size_t QBObjectSlab::liveSlots() const
{
    std::lock_guard lock(mutex_);
    return liveSlots_;
}

std::size_t QBObjectSlab::blockCount() const
{
    std::lock_guard lock(mutex_);
    return blockCount_;
}

QBObjectSlab::Block* QBObjectSlab::blockOf(const void* slot) const
{
    return reinterpret_cast<Block*>(blockAddressOf(slot));
}

QBObjectSlab::Block* QBObjectSlab::newBlock()
{
    void* memory = takeRegionBlock();
    // Where no region can be mapped, from the allocator: aligned to BlockBytes but only as long
    // as its slots, the rest of the span staying the allocator's.
    const bool fromRegion = memory != nullptr;
    if (!fromRegion && posix_memalign(&memory, BlockBytes, blockBytes()) != 0)
        throw std::bad_alloc();
    auto* block = new (memory) Block{this, nullptr, 0, 0, nullptr, nullptr};
    QB_SLAB_POISON(slotAt(block, 0, slotBytes_), slotsPerBlock_ * slotBytes_);
    try {
        BlockRegistry& blocks = registry();
        std::lock_guard lock(blocks.mutex);
        blocks.blocks.insert(reinterpret_cast<std::uintptr_t>(block));
    } catch (...) {
        if (fromRegion)
            giveBackRegionBlock(memory);
        else
            std::free(memory);
        throw;
    }
    ++blockCount_;
    return block;
}

void QBObjectSlab::link(Block* block)
{
    block->previous = nullptr;
    block->next = available_;
    if (available_)
        available_->previous = block;
    available_ = block;
}

void QBObjectSlab::unlink(Block* block)
{
    if (block->previous)
        block->previous->next = block->next;
    else
        available_ = block->next;
    if (block->next)
        block->next->previous = block->previous;
    block->previous = block->next = nullptr;
}

void* QBObjectSlab::allocate()
{
    if (batchThread_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
        if (runNext_ == runEnd_)
            return takeRun();
        void* slot = std::exchange(runNext_, runNext_ + slotBytes_);
        QB_SLAB_UNPOISON(slot, slotBytes_);
        return slot;
    }
    std::lock_guard lock(mutex_);
    return takeSlot();
}

void* QBObjectSlab::takeSlot()
{
    if (!available_)
        link(newBlock());
    Block* block = available_;
    void* slot;
    if (block->freeSlots) {
        slot = block->freeSlots;
        QB_SLAB_UNPOISON(slot, slotBytes_);
        block->freeSlots = *static_cast<void**>(slot);
    } else {
        slot = slotAt(block, block->carvedSlots++, slotBytes_);
        QB_SLAB_UNPOISON(slot, slotBytes_);
    }
    ++block->liveSlots;
    ++liveSlots_;
    if (!block->freeSlots && block->carvedSlots == slotsPerBlock_)
        unlink(block);
    return slot;
}

void* QBObjectSlab::takeRun()
{
    std::lock_guard lock(mutex_);
    if (!available_)
        link(newBlock());
    Block* block = available_;
    if (block->freeSlots)
        return takeSlot();
    // Every untouched slot of the block is live from now on: the block is full.
    const std::size_t run = slotsPerBlock_ - block->carvedSlots;
    char* const first = slotAt(block, block->carvedSlots, slotBytes_);
    block->carvedSlots = std::uint32_t(slotsPerBlock_);
    block->liveSlots += std::uint32_t(run);
    liveSlots_ += run;
    unlink(block);
    runNext_ = first + slotBytes_;
    runEnd_ = first + run * slotBytes_;
    QB_SLAB_UNPOISON(first, slotBytes_);
    return first;
}

QBObjectSlab::Batch::Batch(QBObjectSlab& slab)
{
    std::thread::id none;
    if (slab.batchThread_.compare_exchange_strong(none, std::this_thread::get_id(), std::memory_order_acquire))
        slab_ = &slab;
}

QBObjectSlab::Batch::~Batch()
{
    if (!slab_)
        return;
    char* next = std::exchange(slab_->runNext_, nullptr);
    char* const end = std::exchange(slab_->runEnd_, nullptr);
    slab_->batchThread_.store(std::thread::id(), std::memory_order_release);
    for (; next != end; next += slab_->slotBytes_) {
        QB_SLAB_UNPOISON(next, slab_->slotBytes_);
        slab_->deallocate(next);
    }
}

void QBObjectSlab::deallocate(void* slot)
{
    if (!slot)
        return;
    Block* block = blockOf(slot);
    bool emptied = false;
    {
        std::lock_guard lock(mutex_);
        const bool wasFull = !block->freeSlots && block->carvedSlots == slotsPerBlock_;
        *static_cast<void**>(slot) = block->freeSlots;
        block->freeSlots = slot;
        QB_SLAB_POISON(slot, slotBytes_);
        --liveSlots_;
        if (--block->liveSlots == 0) {
            if (!wasFull)
                unlink(block);
            --blockCount_;
            emptied = true;
        } else if (wasFull) {
            link(block);
        }
    }
    if (!emptied)
        return;
    {
        BlockRegistry& blocks = registry();
        std::lock_guard lock(blocks.mutex);
        blocks.blocks.erase(reinterpret_cast<std::uintptr_t>(block));
    }
    QB_SLAB_UNPOISON(block, blockBytes());
    // Back to its region only now that no lookup finds it: a block taken again is registered anew.
    std::lock_guard lock(mutex_);
    if (regionOf(block))
        giveBackRegionBlock(block);
    else
        std::free(block);
}

// The registered block whose slots hold storage, or null. A block is shorter than its
// alignment: the allocator may hand the rest of that span to anyone, so storage past the
// slots (or between them) is not the block's even though its address rounds down to it.
// Called with the registry locked.
QBObjectSlab::Block* QBObjectSlab::slotsBlockOf(const void* storage)
{
    const std::uintptr_t address = blockAddressOf(storage);
    if (!registry().blocks.contains(address))
        return nullptr;
    auto* block = reinterpret_cast<Block*>(address);
    const std::size_t offset = reinterpret_cast<std::uintptr_t>(storage) - address;
    const std::size_t slotBytes = block->slab->slotBytes();
    if (offset < slotsOffset || (offset - slotsOffset) % slotBytes != 0
        || (offset - slotsOffset) / slotBytes >= block->slab->slotsPerBlock())
        return nullptr;
    return block;
}

bool QBObjectSlab::isSlot(const void* storage)
{
    if (!storage)
        return false;
    BlockRegistry& blocks = registry();
    std::lock_guard lock(blocks.mutex);
    return slotsBlockOf(storage) != nullptr;
}

void QBObjectSlab::deallocateStorage(void* storage)
{
    if (!storage)
        return;
    Block* block = nullptr;
    {
        BlockRegistry& blocks = registry();
        std::lock_guard lock(blocks.mutex);
        block = slotsBlockOf(storage);
    }
    // A live slot keeps its block registered: the lookup above stays true until this returns it.
    if (block)
        block->slab->deallocate(storage);
    else
        ::operator delete(storage);
}
