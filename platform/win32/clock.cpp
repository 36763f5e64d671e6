#include "platform/win32/clock.h"

#include <chrono>

namespace {
// 10 MHz keeps a difference times 1000 far from overflowing a 64-bit count.
constexpr LONGLONG kCounterFrequency = 10'000'000;
}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    using Ticks = std::chrono::duration<LONGLONG, std::ratio<1, kCounterFrequency>>;
    counter->QuadPart =
        std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return TRUE;
}
