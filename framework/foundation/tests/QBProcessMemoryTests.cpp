#include <gtest/gtest.h>

#include "foundation/QBProcessMemory.h"
#include "FreshProcessCheck.h"

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

constexpr size_t MB = size_t(1) << 20;

TEST(ProcessMemoryTest, FreeMemoryKeptIsAnEighthOfTheMachineWithinItsBounds)
{
    const struct {
        size_t physical;
        size_t kept;
    } cases[] = {
        {0, 64 * MB},              // unknown size: the least
        {256 * MB, 64 * MB},       // small machine: the least
        {1024 * MB, 128 * MB},
        {4096 * MB, 512 * MB},
        {8192 * MB, 1024 * MB},
        {65536 * MB, 1024 * MB},   // large machine: the most
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBProcessMemory::keptFreeMemoryFor(c.physical), c.kept) << c.physical / MB << " MB";
}

// Whether a block a new thread allocates lies in the main heap, below the program break.
bool workerAllocatesFromTheMainHeap()
{
    bool inMainHeap = false;
    std::thread worker([&inMainHeap] {
        void* block = std::malloc(4096);
        inMainHeap = std::uintptr_t(block) < std::uintptr_t(sbrk(0));
        std::free(block);
    });
    worker.join();
    return inMainHeap;
}

// Expects the check to answer true in a process of its own under the program's allocator
// settings; skipped where the allocator takes none.
void expectUnderTheProgramDefaults(bool (*check)())
{
    QBProcessMemory::applyProgramDefaults();
    if (QBProcessMemory::keptFreeMemory() == 0)
        GTEST_SKIP() << "the allocator is not glibc's (a sanitizer's, say)";
    expectInAFreshProcess([check] {
        QBProcessMemory::applyProgramDefaults();
        return check();
    });
}

TEST(ProcessMemoryTest, WorkersAllocateFromTheMainHeap)
{
    expectUnderTheProgramDefaults(&workerAllocatesFromTheMainHeap);
}

// Whether a block of the size a view's row items reach for a million rows lies in the
// main heap, below the program break, rather than in a mapping of its own.
bool blockOfAMillionRowsComesFromTheHeap()
{
    void* block = std::malloc(64 * MB);
    const bool inHeap = block && std::uintptr_t(block) < std::uintptr_t(sbrk(0));
    std::free(block);
    return inHeap;
}

TEST(ProcessMemoryTest, ListsOfAMillionRowsComeFromTheHeap)
{
    expectUnderTheProgramDefaults(&blockOfAMillionRowsComesFromTheHeap);
}

} // namespace
