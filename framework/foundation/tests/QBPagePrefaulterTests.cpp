#include <gtest/gtest.h>

#include "foundation/QBPagePrefaulter.h"
#include "foundation/QBProcessMemory.h"
#include "FreshProcessCheck.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MB = size_t(1) << 20;

size_t pageSize()
{
    return size_t(sysconf(_SC_PAGESIZE));
}

// Pages of [begin, begin + length) that are resident now.
size_t residentPages(const char* begin, size_t length)
{
    std::vector<unsigned char> states((length + pageSize() - 1) / pageSize());
    if (mincore(const_cast<char*>(begin), length, states.data()) != 0)
        return 0;
    size_t resident = 0;
    for (unsigned char state : states)
        resident += state & 1;
    return resident;
}

// Fresh anonymous memory, unmapped when the test ends.
struct Mapping {
    explicit Mapping(size_t size)
        : size(size)
    {
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        bytes = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
    }
    ~Mapping()
    {
        if (bytes)
            munmap(bytes, size);
    }
    QBPagePrefaulter::Range range(size_t from, size_t to) const
    {
        return {std::uintptr_t(bytes + from), std::uintptr_t(bytes + to)};
    }
    char* bytes = nullptr;
    size_t size = 0;
};

long faultsSoFar()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The faults of a load on this thread after its heap grew for it (-1 when it did not):
// some 20 MB in small blocks, which would otherwise fault about 5,000 fresh pages.
long faultsOfALoadAfterHeapGrowth()
{
    std::unique_ptr<QBPagePrefaulter> prefaulter = QBPagePrefaulter::forHeapGrowth(32 * MB);
    if (!prefaulter)
        return -1;
    prefaulter->waitUntilDone();
    std::vector<void*> blocks;
    blocks.reserve(100000);
    const long faultsBefore = faultsSoFar();
    for (int i = 0; i < 100000; ++i) {
        blocks.push_back(std::malloc(200));
        std::memset(blocks.back(), 'x', 200);
    }
    const long faults = faultsSoFar() - faultsBefore;
    for (void* block : blocks)
        std::free(block);
    return faults;
}

bool kernelPopulatesPages()
{
#if defined(MADV_POPULATE_WRITE)
    Mapping probe(pageSize());
    return probe.bytes && madvise(probe.bytes, probe.size, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

TEST(PagePrefaulterTest, PopulatesItsRangesSkippingHolesAndKeepsWhatThePagesHold)
{
    if (!kernelPopulatesPages())
        GTEST_SKIP() << "this kernel cannot populate pages ahead of use";
    const size_t page = pageSize();
    Mapping memory(8 * MB);
    ASSERT_TRUE(memory.bytes);
    // Written before and while the helper runs: it must never change a byte.
    std::memset(memory.bytes + 3 * page, 'a', page);
    std::memset(memory.bytes + 5 * MB, 'b', 100);
    // A hole in the middle of the first range: unmapped, it is skipped and the
    // pages after it are still populated.
    ASSERT_EQ(munmap(memory.bytes + 2 * MB, MB), 0);
    {
        QBPagePrefaulter prefaulter({memory.range(0, 4 * MB), memory.range(4 * MB, 8 * MB)});
        std::memset(memory.bytes + 6 * MB, 'c', page);
        prefaulter.waitUntilDone();
    }
    EXPECT_EQ(residentPages(memory.bytes, 2 * MB), 2 * MB / page);
    EXPECT_EQ(residentPages(memory.bytes + 3 * MB, 5 * MB), 5 * MB / page);
    EXPECT_EQ(memory.bytes[3 * page], 'a');
    EXPECT_EQ(memory.bytes[4 * page - 1], 'a');
    EXPECT_EQ(memory.bytes[5 * MB + 99], 'b');
    EXPECT_EQ(memory.bytes[5 * MB + 100], 0);
    EXPECT_EQ(memory.bytes[6 * MB + page - 1], 'c');
    EXPECT_EQ(memory.bytes[7 * MB], 0);
}

TEST(PagePrefaulterTest, StopsSoonAfterItIsDestroyed)
{
    if (!kernelPopulatesPages())
        GTEST_SKIP() << "this kernel cannot populate pages ahead of use";
    // Far more than the helper populates before the destructor asks it to
    // stop: a load that ends early must not wait for the rest.
    Mapping memory(1024 * MB);
    ASSERT_TRUE(memory.bytes);
    { QBPagePrefaulter prefaulter({memory.range(0, memory.size)}); }
    EXPECT_LT(residentPages(memory.bytes, memory.size), memory.size / pageSize() / 2);
}

TEST(PagePrefaulterTest, HeapGrowthOnlyUnderTheProgramsAllocatorSettingsAndForLargeLoads)
{
    if (QBProcessMemory::keptFreeMemory() == 0) {
        EXPECT_EQ(QBPagePrefaulter::forHeapGrowth(64 * MB), nullptr) << "the heap would hand the memory back";
    }
    QBProcessMemory::applyProgramDefaults();
    if (QBProcessMemory::keptFreeMemory() == 0)
        GTEST_SKIP() << "the allocator is not glibc's (a sanitizer's, say)";
    EXPECT_EQ(QBPagePrefaulter::forHeapGrowth(QBPagePrefaulter::LeastHeapGrowth - 1), nullptr);
    if (!kernelPopulatesPages())
        GTEST_SKIP() << "this kernel cannot populate pages ahead of use";

    // Of the some 5,000 pages the load would fault on fresh heap.
    constexpr long MostFaults = 500;
    const long faults = faultsOfALoadAfterHeapGrowth();
    EXPECT_GE(faults, 0) << "the heap did not grow";
    EXPECT_LT(faults, MostFaults);
    // A worker's load too, which takes from the same heap.
    expectInAFreshProcess([] {
        QBProcessMemory::applyProgramDefaults();
        long workerFaults = -1;
        std::thread([&workerFaults] { workerFaults = faultsOfALoadAfterHeapGrowth(); }).join();
        return workerFaults >= 0 && workerFaults < MostFaults;
    });
}

} // namespace
