#pragma once

#include "foundation/QBHugePageMemory.h"

#include <QtGlobal>

#include <cstddef>
#include <utility>

// The zeroed words of a long hash table, which a pass over a list reads and writes at a
// random place per row: on huge pages from a huge page's size on (QBHugePageMemory).
class QBHugePageSlots {
public:
    using Slot = quint64;

    QBHugePageSlots() = default;
    // Throws std::bad_alloc when no memory can be had.
    explicit QBHugePageSlots(size_t size) : memory_(size * sizeof(Slot)), size_(size) {}
    QBHugePageSlots(QBHugePageSlots&& other) noexcept { swap(other); }
    QBHugePageSlots& operator=(QBHugePageSlots&& other) noexcept
    {
        QBHugePageSlots(std::move(other)).swap(*this);
        return *this;
    }
    void swap(QBHugePageSlots& other) noexcept
    {
        memory_.swap(other.memory_);
        std::swap(size_, other.size_);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Bytes mapped apart from the heap; 0 for a table from the heap.
    size_t mappedBytes() const { return memory_.mappedBytes(); }
    Slot* data() { return static_cast<Slot*>(memory_.data()); }
    const Slot* data() const { return static_cast<const Slot*>(memory_.data()); }
    Slot* begin() { return data(); }
    Slot* end() { return data() + size_; }
    const Slot* begin() const { return data(); }
    const Slot* end() const { return data() + size_; }
    Slot& operator[](size_t index) { return data()[index]; }
    const Slot& operator[](size_t index) const { return data()[index]; }

private:
    QBHugePageMemory memory_;
    size_t size_ = 0;
};
