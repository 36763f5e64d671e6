#include "platform/win32/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>

namespace {
// 10 MHz keeps a difference times 1000 far from overflowing a 64-bit count.
constexpr LONGLONG kCounterFrequency = 10'000'000;

std::atomic<bool> g_virtualClockOn{false};
std::atomic<LONGLONG> g_virtualCounter{0};
std::atomic<long long> g_calendarOffset{0};

LONGLONG RealCounter() {
    using Ticks = std::chrono::duration<LONGLONG, std::ratio<1, kCounterFrequency>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    if (!frequency) return FALSE;
    frequency->QuadPart = kCounterFrequency;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    if (!counter) return FALSE;
    counter->QuadPart = g_virtualClockOn ? g_virtualCounter.load() : RealCounter();
    return TRUE;
}

std::time_t CalendarTime() {
    return std::time(nullptr) + static_cast<std::time_t>(g_calendarOffset.load());
}

void SetVirtualClock(bool on) {
    // The virtual counter takes over from the real one, so a running timer sees no jump.
    if (on && !g_virtualClockOn) g_virtualCounter = RealCounter();
    g_virtualClockOn = on;
}

void AdvanceVirtualClock(double milliseconds) {
    if (!(milliseconds > 0)) return;
    g_virtualCounter += std::llround(milliseconds * (kCounterFrequency / 1000));
}

void AdvanceCalendar(long long seconds) {
    g_calendarOffset += seconds;
}
