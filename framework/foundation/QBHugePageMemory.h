#pragma once

#include <cstddef>
#include <utility>

// Zeroed bytes for a long table that is read and written at random places: from a huge
// page's size on, mapped apart from the heap at a huge-page boundary and advised to take
// huge pages, since on small pages nearly every probe waits for the processor to walk the
// page tables (a million entries' 16 MB span 4096 small pages, more than its translation
// cache holds). Where no free huge pages are at hand, each first write would wait for
// memory compaction: the pages are then made small at once, and merged later. Fewer bytes,
// or a system other than Linux, take zeroed memory from the heap. The memory goes back to
// the system with its holder.
class QBHugePageMemory {
public:
    QBHugePageMemory() = default;
    // Throws std::bad_alloc when no memory can be had.
    explicit QBHugePageMemory(size_t bytes);
    ~QBHugePageMemory();
    QBHugePageMemory(const QBHugePageMemory&) = delete;
    QBHugePageMemory& operator=(const QBHugePageMemory&) = delete;
    QBHugePageMemory(QBHugePageMemory&& other) noexcept { swap(other); }
    QBHugePageMemory& operator=(QBHugePageMemory&& other) noexcept
    {
        QBHugePageMemory(std::move(other)).swap(*this);
        return *this;
    }
    void swap(QBHugePageMemory& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(bytes_, other.bytes_);
        std::swap(mapped_, other.mapped_);
    }

    void* data() const { return data_; }
    // The bytes at hand, at least those asked for: a mapping's whole small pages.
    size_t bytes() const { return bytes_; }
    // Bytes mapped apart from the heap; 0 for memory from the heap.
    size_t mappedBytes() const { return mapped_; }

private:
    void* data_ = nullptr;
    size_t bytes_ = 0;
    size_t mapped_ = 0;
};
