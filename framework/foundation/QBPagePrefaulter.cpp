#include "foundation/QBPagePrefaulter.h"

#include "foundation/QBProcessMemory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <unistd.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// Small enough that a stop waits at most a millisecond or two.
constexpr std::uintptr_t Step = std::uintptr_t(1) << 20;

std::uintptr_t pageSize()
{
    static const std::uintptr_t size = [] {
        const long reported = sysconf(_SC_PAGESIZE);
        return reported > 0 ? std::uintptr_t(reported) : std::uintptr_t(4096);
    }();
    return size;
}

// The whole pages inside a block: its first and last pages hold the
// allocator's own headers, which are resident already.
QBPagePrefaulter::Range wholePagesOf(const char* block, size_t size)
{
    const std::uintptr_t page = pageSize();
    const std::uintptr_t begin = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(block) + size) & ~(page - 1);
    return begin < end ? QBPagePrefaulter::Range {begin, end} : QBPagePrefaulter::Range {};
}

} // namespace

QBPagePrefaulter::QBPagePrefaulter(std::vector<Range> ranges)
    : ranges_(std::move(ranges))
{
    try {
        helper_ = std::thread([this] { populate(); });
    } catch (const std::system_error&) {
        // No thread to spare: the loading thread faults its pages itself.
    }
}

QBPagePrefaulter::~QBPagePrefaulter()
{
    stop_.store(true, std::memory_order_relaxed);
    if (helper_.joinable())
        helper_.join();
}

void QBPagePrefaulter::waitUntilDone()
{
    if (helper_.joinable())
        helper_.join();
}

void QBPagePrefaulter::populate()
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    for (const Range& range : ranges_) {
        for (std::uintptr_t at = range.begin; at < range.end; at += Step) {
            if (stop_.load(std::memory_order_relaxed))
                return;
            const size_t length = size_t(std::min(Step, range.end - at));
            if (madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE) == 0)
                continue;
            if (errno == EINVAL) // a kernel without it (before Linux 5.14)
                return;
            // ENOMEM: no longer mapped; EFAULT: not writable; EINTR: a signal.
            // The loading thread faults whatever was left.
        }
    }
#endif
}

std::unique_ptr<QBPagePrefaulter> QBPagePrefaulter::forHeapGrowth(size_t bytes)
{
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    // glibc's heap keeps the blocks freed below only under the program's
    // settings; beyond the free memory it keeps, it would trim them away.
    const size_t kept = QBProcessMemory::keptFreeMemory();
    bytes = std::min(bytes, kept / 2);
    if (bytes < LeastHeapGrowth)
        return nullptr;
    // Blocks well below the size glibc maps on its own come from the top of its
    // heap; freed in reverse order they merge back into that top, from which
    // the load's small blocks are then cut.
    constexpr size_t Block = QBProcessMemory::HeapBlockLimit / 2;
    std::vector<std::pair<char*, size_t>> blocks;
    for (size_t left = bytes; left > 0;) {
        const size_t size = std::min(left, Block);
        char* block = static_cast<char*>(std::malloc(size));
        if (!block)
            break;
        blocks.emplace_back(block, size);
        left -= size;
    }
    // A block above the program break was mapped apart and goes back to the
    // system when freed: only blocks inside the heap are populated.
    const std::uintptr_t programBreak = std::uintptr_t(sbrk(0));
    std::vector<Range> ranges;
    for (const auto& [block, size] : blocks) {
        if (std::uintptr_t(block) + size <= programBreak)
            if (const Range pages = wholePagesOf(block, size); pages.begin < pages.end)
                ranges.push_back(pages);
    }
    for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
        std::free(block->first);
    if (ranges.empty())
        return nullptr;
    return std::make_unique<QBPagePrefaulter>(std::move(ranges));
#else
    (void)bytes;
    return nullptr;
#endif
}
