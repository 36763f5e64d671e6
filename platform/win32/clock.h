#pragma once
// The high-resolution counter that game time is measured with, and the calendar time of the game's
// clocks.

#include <ctime>

#include "platform/win32/base_types.h"

// Counts of a monotonic 10 MHz clock; both calls always succeed.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);

// The calendar time, as time() gives it, plus whatever a test has added.
std::time_t CalendarTime();

// For tests that drive the game frame by frame. While the virtual clock is on the counter stands still
// and moves only by what AdvanceVirtualClock adds, so each frame lasts exactly what the test says.
void SetVirtualClock(bool on);
void AdvanceVirtualClock(double milliseconds);
// Moves CalendarTime on (or back, for a negative count).
void AdvanceCalendar(long long seconds);
