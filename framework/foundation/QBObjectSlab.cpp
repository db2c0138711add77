#include "foundation/QBObjectSlab.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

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
    for (void* block : mine) {
        QB_SLAB_UNPOISON(block, blockBytes());
        std::free(block);
    }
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
    // Aligned to BlockBytes but only as long as its slots: the rest of the span stays the allocator's.
    void* memory = nullptr;
    if (posix_memalign(&memory, BlockBytes, blockBytes()) != 0)
        throw std::bad_alloc();
    auto* block = new (memory) Block{this, nullptr, 0, 0, nullptr, nullptr};
    QB_SLAB_POISON(slotAt(block, 0, slotBytes_), slotsPerBlock_ * slotBytes_);
    try {
        BlockRegistry& blocks = registry();
        std::lock_guard lock(blocks.mutex);
        blocks.blocks.insert(reinterpret_cast<std::uintptr_t>(block));
    } catch (...) {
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
    std::lock_guard lock(mutex_);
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
