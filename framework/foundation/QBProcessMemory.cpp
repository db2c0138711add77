#include "foundation/QBProcessMemory.h"

#include <algorithm>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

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
    mallopt(M_MMAP_THRESHOLD, int(HeapBlockLimit));
    mallopt(M_TRIM_THRESHOLD, int(std::min<size_t>(keptFreeMemoryFor(physical), size_t(1) << 30)));
#endif
}
