#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

// Slots of one size carved from blocks of up to 16 KB, for the classes a document holds by
// the million: an object then costs its own size, without the allocator's header
// and rounding (a 312-byte object takes 320 bytes from malloc). Safe from any
// thread. A block goes back to its region as soon as its last slot is given back, and
// a region to the system with its last block, so a closed document leaves nothing behind
// beyond the emptied regions the program keeps for reuse (keepEmptyRegions).
//
// Blocks are cut side by side from regions of 2 MiB mapped apart from the heap: a pass
// over objects scattered among them touches as few pages as they fill, with no heap
// storage between blocks. A region's pages are the system's until touched, so a small
// document holds what it uses; once a slab holds HugeRegionsAfter bytes its further
// regions ask for huge pages (one TLB entry for 2 MiB), where the system grants them.
// While such a slab grows, its next region is mapped ahead and made resident by a helper
// thread: the thread that fills the slab then meets no fresh page (the system clears a
// huge one on first touch). A slab that gives a region back lets that spare go too.
// The program keeps emptied regions of huge pages resident, up to a bound, for the next
// slab that grows (a working copy, an import's copy, a list shown again): clearing pages
// is most of what a fresh region costs, and its helper clears them no faster than a
// copy fills them.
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
    static constexpr std::size_t RegionBytes = 2 * 1024 * 1024;
    static constexpr std::size_t HugeRegionsAfter = 4 * 1024 * 1024;

    // slotBytes: at least a pointer's size, a multiple of 8.
    explicit QBObjectSlab(std::size_t slotBytes);
    // Gives back every block; slots still handed out become invalid.
    ~QBObjectSlab();
    QBObjectSlab(const QBObjectSlab&) = delete;
    QBObjectSlab& operator=(const QBObjectSlab&) = delete;

    // Throws std::bad_alloc when no block can be had.
    void* allocate();
    void deallocate(void* slot);

    // While one lives, its thread takes the slab's untouched slots a block's worth per lock:
    // a list of a million rows made in one go would otherwise lock a million times. Slots
    // given back go first, one per lock as always. Other threads, and a second batch of the
    // same thread, go the usual way. The run not handed out counts as live until the batch
    // ends and gives it back. Ends on its own thread, before its slab.
    class Batch {
    public:
        explicit Batch(QBObjectSlab& slab);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        QBObjectSlab* slab_ = nullptr;
    };

    std::size_t slotBytes() const { return slotBytes_; }
    std::size_t slotsPerBlock() const { return slotsPerBlock_; }
    std::size_t liveSlots() const;
    std::size_t blockCount() const;
    // Every slab's bytes of its regions that hold or held a block: whole regions of huge pages,
    // a block's bytes in the others (whose untouched pages take no memory). A region mapped
    // ahead holds none yet and is not counted.
    static std::size_t regionBytesInUse();
    // At most bytes of emptied regions of huge pages, of any slab, are kept resident for the
    // next region a slab needs, the ones above it given back to the system now (0, as at
    // start: none is kept). Their bytes are not in regionBytesInUse. Returns the bound before.
    static std::size_t keepEmptyRegions(std::size_t bytes);
    static std::size_t keptRegionBytes();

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
    // A region's blocks: a bit set for each one free to take.
    struct Region {
        static constexpr std::size_t Blocks = RegionBytes / BlockBytes;
        static constexpr std::size_t Words = Blocks / 64;
        char* base;
        std::uint64_t freeBlocks[Words];
        std::uint32_t liveBlocks;
        // Blocks from the first up to the last one ever taken: the pages touched.
        std::uint32_t touchedBlocks;
        bool huge;
        // What the region holds of memory: all of it with huge pages, else the pages touched.
        std::size_t bytes() const { return huge ? RegionBytes : touchedBlocks * BlockBytes; }
    };
    Block* blockOf(const void* slot) const;
    static Block* slotsBlockOf(const void* storage);
    // A block's bytes: its header and slots, without the tail no slot fills.
    std::size_t blockBytes() const;
    Block* newBlock();
    // Called with mutex_ held: a slot of the block used last, or of a new one.
    void* takeSlot();
    // The batch's run is used up: its next slot, and the rest of its block's untouched
    // ones as the new run.
    void* takeRun();
    void* takeRegionBlock();
    Region* regionOf(const void* block);
    // Called with mutex_ held.
    void giveBackRegionBlock(void* block);
    void unmapRegions();
    // The spare region, made resident (null when none); then one mapped for the next.
    char* takeSpareRegion();
    void prepareSpareRegion();
    void dropSpareRegion();
    void link(Block* block);
    void unlink(Block* block);

    mutable std::mutex mutex_;
    const std::size_t slotBytes_;
    const std::size_t slotsPerBlock_;
    // Blocks with a slot to hand out, the one used last first.
    Block* available_ = nullptr;
    std::size_t liveSlots_ = 0;
    std::size_t blockCount_ = 0;
    std::vector<Region> regions_;
    // The thread of the batch open on the slab (none: no batch), and its run of slots
    // carved and not yet handed out, which only that thread reads.
    std::atomic<std::thread::id> batchThread_{};
    char* runNext_ = nullptr;
    char* runEnd_ = nullptr;
    // A huge region mapped ahead of need, and the thread making it resident.
    char* spareRegion_ = nullptr;
    std::thread spareFiller_;
};
