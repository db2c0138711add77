#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The set of the slabs' block addresses, which tells a slot from the global
// allocator's storage. One word per entry and no node per block (the probing of
// QBTaggedPointerTable, tags in the bits an address leaves clear), so it holds a
// document's thousands of blocks in a fraction of a hash set's bytes. It grows past
// three quarters full, halves below one eighth and lets its table go when empty.
// Not locked: its user holds a lock.
//
// Addresses are nonzero multiples of 8; a block's is never read.
class QBObjectSlabRegistry {
public:
    // The smallest table it keeps while it holds anything.
    static constexpr std::size_t MinimumCapacity = 16;

    QBObjectSlabRegistry();
    QBObjectSlabRegistry(const QBObjectSlabRegistry&) = delete;
    QBObjectSlabRegistry& operator=(const QBObjectSlabRegistry&) = delete;

    // False when it was there. Throws std::bad_alloc when the table cannot grow; the
    // set is then as it was.
    bool insert(std::uintptr_t block);
    // False when it was not there. Never throws: a table that cannot shrink stays.
    bool erase(std::uintptr_t block) noexcept;
    bool contains(std::uintptr_t block) const noexcept;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Every address held, in no particular order.
    std::vector<std::uintptr_t> addresses() const;

private:
    // The entry holding the address (found), or the empty one where it would go.
    std::size_t probe(std::uintptr_t block, bool& found) const noexcept;
    // Moves every entry into a table of that many entries (0 for none).
    void rehash(std::unique_ptr<quint64[]> table, std::size_t capacity) noexcept;

    std::unique_ptr<quint64[]> table_; // 0: an empty entry
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    quint64 tagMask_; // the bits of an entry that hold its tag
};
