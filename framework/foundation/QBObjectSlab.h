#pragma once

#include <cstddef>
#include <mutex>
#include <new>

// Slots of one size carved from blocks of up to 16 KB, for the classes a document holds by
// the million: an object then costs its own size, without the allocator's header
// and rounding (a 312-byte object takes 320 bytes from malloc). Safe from any
// thread. A block goes back to the system as soon as its last slot is given back,
// so a closed document leaves nothing behind.
//
// A class uses it through its own operator new and delete (usingSlabNew and
// usingSlabDelete below). Sizes other than the slab's (a subclass) and builds with
// AddressSanitizer take the global allocator, so that the sanitizer still sees
// every object; a slab made directly poisons its free slots under the sanitizer.
//
// Storage whose destructor ran without its delete (a manager ending its objects
// ahead of giving their memory back) returns through deallocateStorage, which
// tells slots from the global allocator's blocks.
class QBObjectSlab {
public:
    static constexpr std::size_t BlockBytes = 16 * 1024;

    // slotBytes: at least a pointer's size, a multiple of 8.
    explicit QBObjectSlab(std::size_t slotBytes);
    // Gives back every block; slots still handed out become invalid.
    ~QBObjectSlab();
    QBObjectSlab(const QBObjectSlab&) = delete;
    QBObjectSlab& operator=(const QBObjectSlab&) = delete;

    // Throws std::bad_alloc when no block can be had.
    void* allocate();
    void deallocate(void* slot);

    std::size_t slotBytes() const { return slotBytes_; }
    std::size_t slotsPerBlock() const { return slotsPerBlock_; }
    std::size_t liveSlots() const;
    std::size_t blockCount() const;

    // Storage from a slab's slot or from the global operator new, given back where it came from.
    static void deallocateStorage(void* storage);
    // Whether the storage is a slot of some slab.
    static bool isSlot(const void* storage);

    // The slab of T, made on first use and never destroyed (objects may outlive static destructors).
    template <class T>
    static QBObjectSlab& of()
    {
        static QBObjectSlab* const slab = new QBObjectSlab(sizeof(T));
        return *slab;
    }
    template <class T>
    static void* usingSlabNew(std::size_t bytes)
    {
        if (!usesSlabs || bytes != sizeof(T))
            return ::operator new(bytes);
        return of<T>().allocate();
    }
    template <class T>
    static void usingSlabDelete(void* storage, std::size_t bytes)
    {
        if (!usesSlabs || bytes != sizeof(T))
            ::operator delete(storage);
        else
            of<T>().deallocate(storage);
    }

#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool usesSlabs = false;
#else
    static constexpr bool usesSlabs = true;
#endif

private:
    struct Block;
    Block* blockOf(const void* slot) const;
    static Block* slotsBlockOf(const void* storage);
    // A block's bytes: its header and slots, without the tail no slot fills.
    std::size_t blockBytes() const;
    Block* newBlock();
    void link(Block* block);
    void unlink(Block* block);

    mutable std::mutex mutex_;
    const std::size_t slotBytes_;
    const std::size_t slotsPerBlock_;
    // Blocks with a slot to hand out, the one used last first.
    Block* available_ = nullptr;
    std::size_t liveSlots_ = 0;
    std::size_t blockCount_ = 0;
};
