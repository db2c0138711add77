/*
 * Keeps a set of block addresses as tagged words in one open table, where a zero word is an empty
 * entry. Lookup, insertion and erasure all start from the same probe, which hashes the address and
 * walks the table. Insertion and erasure then resize through a shared rehash. The tag mask is
 * shared state: every stored word must be read with the mask it was written under.
 */
#include "foundation/QBObjectSlabRegistry.h"

#include <new>
#include <span>

#include "foundation/QBTaggedPointerTable.h"

namespace {

// The first byte of a registered block: only its address counts.
struct BlockStart {};

quint64 hashOfAddress(std::uintptr_t address)
{
    // SplitMix64's finalizer: the home (low bits) and the tag (high bits) both depend on every bit.
    quint64 z = address;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uintptr_t addressOf(const BlockStart& block)
{
    return reinterpret_cast<std::uintptr_t>(&block);
}

struct RegisteredBlocks {
    using Entry = BlockStart;
    static quint64 hashOf(const BlockStart& block) { return hashOfAddress(addressOf(block)); }
};

using Table = QBTaggedPointerTable<RegisteredBlocks>;

// The pointer only carries the address in the form the table takes; nothing is loaded through it.
const BlockStart* blockAt(std::uintptr_t address)
{
    return reinterpret_cast<const BlockStart*>(address);
}

} // namespace

QBObjectSlabRegistry::QBObjectSlabRegistry() : tagMask_(Table::WideTags) {}

std::size_t QBObjectSlabRegistry::probe(std::uintptr_t block, bool& found) const noexcept
{
    // Different addresses can share a tag, so the callback compares the whole address.
    const qsizetype at = Table::walk(std::span<const quint64>(table_.get(), capacity_), hashOfAddress(block),
                                     tagMask_, [block](const BlockStart& held) { return addressOf(held) == block; }, found);
    return std::size_t(at);
}

bool QBObjectSlabRegistry::contains(std::uintptr_t block) const noexcept
{
    bool found = false;
    probe(block, found);
    return found;
}

bool QBObjectSlabRegistry::insert(std::uintptr_t block)
{
    // Counts the entry about to join: at capacity 16 the twelfth fits (48 > 48 fails) and the
    // thirteenth (52 > 48) doubles the table to 32.
    if (capacity_ == 0 || (size_ + 1) * 4 > capacity_ * 3) {
        // Looked up before growing, so a duplicate never allocates.
        if (contains(block))
            return false;
        const std::size_t grown = capacity_ ? capacity_ * 2 : MinimumCapacity;
        // The allocation comes before any member changes, so a throw leaves the set intact.
        rehash(std::unique_ptr<quint64[]>(new quint64[grown]()), grown);
    }
    bool found = false;
    // Probed after the rehash, which moves entries and would make an earlier position stale.
    const std::size_t at = probe(block, found);
    if (found)
        return false;
    // An address in the top bits (a wider address space) leaves the tags the alignment bits alone.
    tagMask_ = Table::admitting(std::span<quint64>(table_.get(), capacity_), blockAt(block), tagMask_);
    // Built with the mask just updated, so that it matches the words already stored.
    table_[at] = Table::slotOf(blockAt(block), hashOfAddress(block), tagMask_);
    ++size_;
    return true;
}

bool QBObjectSlabRegistry::erase(std::uintptr_t block) noexcept
{
    bool found = false;
    const std::size_t at = probe(block, found);
    if (!found)
        return false;
    Table::eraseAt(std::span<quint64>(table_.get(), capacity_), at, tagMask_);
    --size_;
    if (size_ == 0) {
        rehash(nullptr, 0);
    } else if (capacity_ > MinimumCapacity && size_ * 8 < capacity_) {
        // Half the table is still under a quarter full, far from the growth limit: 3 entries in 32
        // move to 16.
        const std::size_t halved = capacity_ / 2;
        if (std::unique_ptr<quint64[]> table(new (std::nothrow) quint64[halved]()); table)
            rehash(std::move(table), halved);
    }
    return true;
}

void QBObjectSlabRegistry::rehash(std::unique_ptr<quint64[]> table, std::size_t capacity) noexcept
{
    const std::unique_ptr<quint64[]> old = std::move(table_);
    const std::size_t oldCapacity = capacity_;
    table_ = std::move(table);
    capacity_ = capacity;
    const std::span<quint64> slots(table_.get(), capacity_);
    // Words move unchanged, as the mask stays the same; only the home depends on the capacity.
    // With capacity 0 the set is already empty, so nothing is placed.
    for (std::size_t i = 0; i < oldCapacity; ++i)
        if (const quint64 slot = old[i])
            Table::place(slots, slot, Table::homeIn(RegisteredBlocks::hashOf(*Table::entryIn(slot, tagMask_)), capacity_));
}

std::vector<std::uintptr_t> QBObjectSlabRegistry::addresses() const
{
    std::vector<std::uintptr_t> held;
    held.reserve(size_);
    for (std::size_t i = 0; i < capacity_; ++i)
        if (const quint64 slot = table_[i])
            held.push_back(addressOf(*Table::entryIn(slot, tagMask_)));
    return held;
}
