/*
 * Tests the clock layer. They check that the performance counter advances at its stated frequency,
 * that the virtual counter moves only when advanced and never backwards, and that calendar time
 * shifts by what tests add. Each test that changes shared clock state undoes it before ending.
 */
#include "platform/win32/clock.h"

#include <gtest/gtest.h>

#include "platform/win32/threads.h"

namespace {

TEST(Clock, CounterAdvancesInTheUnitsOfItsFrequency) {
    LARGE_INTEGER frequency{}, before{}, after{};
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // A positive frequency is needed before it is used as a divisor below.
    ASSERT_GT(frequency.QuadPart, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&before));
    Sleep(20);
    ASSERT_TRUE(QueryPerformanceCounter(&after));
    // Only a lower bound: a loaded machine may sleep much longer.
    EXPECT_GE((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart, 20);
    // A null out-parameter is reported as failure.
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Clock, VirtualCounterMovesOnlyWhenAdvanced) {
    LARGE_INTEGER frequency{}, start{}, later{};
    QueryPerformanceFrequency(&frequency);
    SetVirtualClock(true);
    QueryPerformanceCounter(&start);
    Sleep(15);
    QueryPerformanceCounter(&later);
    EXPECT_EQ(later.QuadPart, start.QuadPart);
    AdvanceVirtualClock(170.0);
    QueryPerformanceCounter(&later);
    // 170 ms advanced must convert back to exactly 170 ms of counts.
    EXPECT_EQ((later.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart, 170);
    AdvanceVirtualClock(-5.0);  // never backwards
    LARGE_INTEGER again{};
    QueryPerformanceCounter(&again);
    EXPECT_EQ(again.QuadPart, later.QuadPart);
    // The real counter is restored so later tests see real time.
    SetVirtualClock(false);
}

TEST(Clock, CalendarTimeMovesByWhatTestsAdd) {
    const std::time_t before = CalendarTime();
    AdvanceCalendar(301);
    const std::time_t after = CalendarTime();
    // The shift is undone at once so other tests see the real calendar.
    AdvanceCalendar(-301);
    // The real clock may tick once in between.
    EXPECT_GE(after - before, 301);
    EXPECT_LE(after - before, 302);
    EXPECT_LE(CalendarTime() - before, 1);
}

}  // namespace
