#include "foundation/QBHugePageMemory.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

void* zeroedFromHeap(size_t bytes)
{
    void* memory = std::calloc(bytes, 1);
    if (!memory && bytes > 0)
        throw std::bad_alloc();
    return memory;
}

#if defined(Q_OS_LINUX)
constexpr size_t hugePage = size_t(2) << 20;

// Whether the kernel has at least count huge pages' worth of free blocks of a huge page
// or more (/proc/buddyinfo lists each zone's free blocks by order).
bool freeHugePagesAtHand(size_t count)
{
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || hugePage % size_t(pageSize) != 0)
        return false;
    int hugeOrder = 0;
    while ((size_t(pageSize) << hugeOrder) < hugePage)
        ++hugeOrder;
    std::FILE* file = std::fopen("/proc/buddyinfo", "r");
    if (!file)
        return false;
    size_t free = 0;
    char line[512];
    while (free < count && std::fgets(line, sizeof(line), file)) {
        // "Node 0, zone   Normal  <free blocks of order 0> <order 1> ..."
        const char* zone = std::strstr(line, "zone");
        if (!zone)
            continue;
        const char* at = zone + 4;
        while (*at == ' ')
            ++at;
        while (*at && *at != ' ')
            ++at; // the zone's name
        char* end = nullptr;
        for (int order = 0;; ++order) {
            const unsigned long long blocks = std::strtoull(at, &end, 10);
            if (end == at)
                break;
            at = end;
            if (order >= hugeOrder && order - hugeOrder < 32)
                free += size_t(blocks) << (order - hugeOrder);
        }
    }
    std::fclose(file);
    return free >= count;
}
#endif

} // namespace

#if defined(Q_OS_LINUX)
QBHugePageMemory::QBHugePageMemory(size_t bytes) : bytes_(bytes)
{
    if (bytes < hugePage) {
        data_ = zeroedFromHeap(bytes);
        return;
    }
    // Whole small pages from a huge-page boundary, over-mapped by a huge page and trimmed.
    const long pageSize = sysconf(_SC_PAGESIZE);
    const size_t page = pageSize > 0 ? size_t(pageSize) : 4096;
    const size_t rounded = (bytes + page - 1) / page * page;
    void* mapping = mmap(nullptr, rounded + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        throw std::bad_alloc();
    char* const start = static_cast<char*>(mapping);
    char* const aligned = start + (hugePage - reinterpret_cast<uintptr_t>(start) % hugePage) % hugePage;
    if (aligned != start)
        munmap(start, size_t(aligned - start));
    if (aligned + rounded != start + rounded + hugePage)
        munmap(aligned + rounded, size_t(start + rounded + hugePage - (aligned + rounded)));
    data_ = aligned;
    bytes_ = rounded;
    mapped_ = rounded;
#if defined(MADV_HUGEPAGE)
    // Advised before the first write, the pages come as huge pages straight away (merged
    // in the background later, they come tens of seconds too late).
    if (freeHugePagesAtHand(2 * rounded / hugePage)) {
        madvise(aligned, rounded, MADV_HUGEPAGE);
        return;
    }
    std::memset(aligned, 0, rounded);
    madvise(aligned, rounded, MADV_HUGEPAGE);
#endif
}

QBHugePageMemory::~QBHugePageMemory()
{
    if (mapped_)
        munmap(data_, mapped_);
    else
        std::free(data_);
}
#else
QBHugePageMemory::QBHugePageMemory(size_t bytes) : data_(zeroedFromHeap(bytes)), bytes_(bytes) {}

QBHugePageMemory::~QBHugePageMemory()
{
    std::free(data_);
}
#endif
