#include "foundation/QBProcessMemory.h"

#include "foundation/QBObjectSlab.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
std::atomic<size_t> keptFree {0};
}

size_t QBProcessMemory::keptFreeMemory()
{
    return keptFree.load(std::memory_order_relaxed);
}

size_t QBProcessMemory::keptFreeMemoryFor(size_t physicalMemory)
{
    constexpr size_t least = size_t(64) << 20;
    constexpr size_t most = size_t(1) << 30;
    return std::clamp(physicalMemory / 8, least, most);
}

void QBProcessMemory::applyProgramDefaults()
{
#if defined(__GLIBC__)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t physical = pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) : 0;
    // Fixing one threshold turns glibc's adaptive ones off: both are set.
    const size_t kept = std::min<size_t>(keptFreeMemoryFor(physical), size_t(1) << 30);
    const bool blocksSet = mallopt(M_MMAP_THRESHOLD, int(HeapBlockLimit)) == 1;
    const bool trimSet = mallopt(M_TRIM_THRESHOLD, int(kept)) == 1;
    mallopt(M_ARENA_MAX, 1);
    if (blocksSet && trimSet) { // a sanitizer's allocator takes neither
        keptFree.store(kept, std::memory_order_relaxed);
        // The slabs' emptied regions are kept beside the heap's free memory, within half as much.
        QBObjectSlab::keepEmptyRegions(kept / 2);
    }
#endif
}
