#include <gtest/gtest.h>

#include "foundation/QBProcessMemory.h"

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

} // namespace
