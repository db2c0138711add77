#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// Makes pages resident in a helper thread while the caller goes on: the work of
// a load that fills fresh memory is split, the helper taking the page faults
// (a zeroed page each, several microseconds apiece on a virtual machine) and
// the loading thread the filling.
//
// The helper only asks the kernel to populate page tables (MADV_POPULATE_WRITE
// on Linux); it never reads or writes the memory, so the pages it works on may
// be in use by anyone meanwhile, and an address that is no longer mapped is
// skipped. It stops at the end of the range it is working on when the object
// is destroyed. Elsewhere than on Linux it does nothing.
class QBPagePrefaulter {
public:
    struct Range {
        std::uintptr_t begin = 0;
        std::uintptr_t end = 0;
    };

    explicit QBPagePrefaulter(std::vector<Range> ranges);
    ~QBPagePrefaulter();
    QBPagePrefaulter(const QBPagePrefaulter&) = delete;
    QBPagePrefaulter& operator=(const QBPagePrefaulter&) = delete;

    // Before a load that will allocate about `bytes` in small blocks: the heap
    // grows by that much (at most half the free memory it keeps, see
    // QBProcessMemory) and its new pages are populated while the load fills
    // them. Null where that would do nothing: a load too small to be worth a
    // thread, or an allocator other than glibc's under the program's settings,
    // which would hand the memory straight back.
    static std::unique_ptr<QBPagePrefaulter> forHeapGrowth(size_t bytes);
    static constexpr size_t LeastHeapGrowth = size_t(8) << 20;

    // Blocks until every range has been worked through (for tests).
    void waitUntilDone();

private:
    void populate();

    std::vector<Range> ranges_;
    std::atomic<bool> stop_ {false};
    std::thread helper_;
};
