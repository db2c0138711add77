#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

// Expects the check to answer true in a process of its own, as the program starts: the
// threads of this one may have left the allocator's arenas behind, which a new thread would
// take up again.
inline void expectInAFreshProcess(const std::function<bool()>& check)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(check() ? 0 : 1), testing::ExitedWithCode(0), "");
}
