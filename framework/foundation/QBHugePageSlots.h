#pragma once

#include <QtGlobal>

#include <cstddef>
#include <utility>

// The zeroed words of a long hash table, which a pass over a list reads and writes at a
// random place per row: from a huge page's size on, mapped apart from the heap at a
// huge-page boundary and advised to take huge pages, since on small pages nearly every
// probe waits for the processor to walk the page tables (a million rows' 16 MB span
// 4096 small pages, more than its translation cache holds). Where no free huge pages are
// at hand, each first write would wait for memory compaction: the pages are then made
// small at once, and merged later. A small table, or one elsewhere than on Linux, is
// zeroed memory from the heap. The mapping goes back to the system with the table.
class QBHugePageSlots {
public:
    using Slot = quint64;

    QBHugePageSlots() = default;
    // Throws std::bad_alloc when no memory can be had.
    explicit QBHugePageSlots(size_t size);
    ~QBHugePageSlots();
    QBHugePageSlots(const QBHugePageSlots&) = delete;
    QBHugePageSlots& operator=(const QBHugePageSlots&) = delete;
    QBHugePageSlots(QBHugePageSlots&& other) noexcept { swap(other); }
    QBHugePageSlots& operator=(QBHugePageSlots&& other) noexcept
    {
        QBHugePageSlots(std::move(other)).swap(*this);
        return *this;
    }
    void swap(QBHugePageSlots& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(mapped_, other.mapped_);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Bytes mapped apart from the heap; 0 for a table from the heap.
    size_t mappedBytes() const { return mapped_; }
    Slot* data() { return data_; }
    const Slot* data() const { return data_; }
    Slot* begin() { return data_; }
    Slot* end() { return data_ + size_; }
    const Slot* begin() const { return data_; }
    const Slot* end() const { return data_ + size_; }
    Slot& operator[](size_t index) { return data_[index]; }
    const Slot& operator[](size_t index) const { return data_[index]; }

private:
    Slot* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
};
