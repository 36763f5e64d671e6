#pragma once
// The high-resolution counter that game time is measured with.

#include "platform/win32/base_types.h"

// Counts of a monotonic 10 MHz clock; both calls always succeed.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
