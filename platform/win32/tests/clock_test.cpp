#include "platform/win32/clock.h"

#include <gtest/gtest.h>

#include "platform/win32/threads.h"

namespace {

TEST(Clock, CounterAdvancesInTheUnitsOfItsFrequency) {
    LARGE_INTEGER frequency{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_GT(frequency.QuadPart, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Only a lower bound: a loaded machine may sleep much longer.
    EXPECT_GE((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 20);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

}  // namespace
