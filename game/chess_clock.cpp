#include "game/chess_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "game/font.h"
#include "game/widgets.h"
#include "platform/win32/clock.h"
#include "renderer_interface.h"
#include "shared_state/game_state.h"

ClockTime g_clockTime;

namespace {

constexpr uint32_t kNoLimit = 6;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDialSize = 50.0f;
constexpr float kDialCentre = 25.0f;
constexpr float kTickOuter = 18.0f;
constexpr float kTickInner = 15.0f;
constexpr float kSecondsHand = 13.0f;
constexpr float kMinutesHand = 16.0f;
// The two clock texts are centred 60 units apart; each keeps to 54 of them, so that a gap stays between.
constexpr float kClockTextRoom = 54.0f;

std::time_t g_turnStart = 0;

uint32_t LimitSeconds() {
    return static_cast<uint32_t>(timeControlMinutes[g_gameState.timeControl]) * 60u;
}

// The width at scale 1 of the widest text the time control can show: its limit's digits, each as wide
// as the font's widest digit.
float WidestClockText() {
    char widest = '0';
    for (char digit = '1'; digit <= '9'; digit++) {
        const char one[2] = {digit, 0}, best[2] = {widest, 0};
        if (g_font.TextWidth(one) > g_font.TextWidth(best)) widest = digit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%d:00", timeControlMinutes[g_gameState.timeControl]);
    for (char* c = text; *c; c++)
        if (*c >= '0' && *c <= '9') *c = widest;
    return static_cast<float>(g_font.TextWidth(text));
}

// The interface scale sx, lowered for the whole game where two-digit minutes would be wider than the
// room under a dial and run into the other clock's text.
float ClockTextScale(float sx) {
    const float width = WidestClockText();
    return width > kClockTextRoom ? sx * kClockTextRoom / width : sx;
}

}  // namespace

void StartTurnClock() {
    g_turnStart = CalendarTime();
}

int32_t TurnClockElapsed() {
    const std::time_t elapsed = CalendarTime() - g_turnStart;
    return static_cast<int32_t>(std::clamp<std::time_t>(elapsed, 0, INT32_MAX));
}

uint32_t MoveCost() {
    return static_cast<uint32_t>(std::max(1, TurnClockElapsed()));
}

bool IsTimeUp(uint32_t side) {
    if (g_gameState.timeControl >= kNoLimit || side > 1) return false;
    // Summed wide: a remote clock near the top of its range must not wrap round to a fresh one.
    return static_cast<uint64_t>(TurnClockElapsed()) + g_gameState.clockUsed[side] > LimitSeconds();
}

void SplitClockTime(int32_t t) {
    t = std::max(t, 0);
    if (g_gameState.timeControl < kNoLimit) t = std::min(t, static_cast<int32_t>(LimitSeconds()));
    g_clockTime.hours = t / 3600;
    g_clockTime.minutes = t / 60;
    g_clockTime.seconds = t % 60;
}

void ClockText(char* out, int32_t size) {
    if (g_clockTime.seconds < 10)
        std::snprintf(out, static_cast<size_t>(size), "%d:0%d", g_clockTime.minutes, g_clockTime.seconds);
    else
        std::snprintf(out, static_cast<size_t>(size), "%d:%d", g_clockTime.minutes, g_clockTime.seconds);
}

void DrawClock(float x, float y) {
    Renderer& r = UiRenderer();
    const float sx = static_cast<float>(r.screenWidth) / 1280.0f;
    const float sy = static_cast<float>(r.screenHeight) / 1024.0f;
    const float cx = x + kDialCentre * sx, cy = y + kDialCentre * sy;
    r.BindTexture(kClockSlot);
    r.DrawQuad2D(x, y, kDialSize * sx, kDialSize * sy, 0, 0, 1, 1, 1, 1, 1);
    // The face waits in the 2D batch while lines are drawn at once, and it is nearer in depth: it is
    // drawn first and the lines without the depth test, so that the ticks and hands show on it.
    r.Flush2D();
    r.SetState(kStateDepthBuffer, kStateOff);
    for (int i = 0; i < 12; i++) {
        const float a = static_cast<float>(i) * kTwoPi / 12.0f;
        r.DrawLine2D(cx + kTickOuter * sx * std::sin(a), cy + kTickOuter * sy * std::cos(a),
                     cx + kTickInner * sx * std::sin(a), cy + kTickInner * sy * std::cos(a), 0.5f, 0.5f,
                     0.5f);
    }
    const float seconds = static_cast<float>(g_clockTime.seconds) * kTwoPi / 60.0f;
    r.DrawLine2D(cx, cy, cx + kSecondsHand * sx * std::sin(seconds),
                 cy - kSecondsHand * sy * std::cos(seconds), 0, 0, 0);
    const float minutes = static_cast<float>(g_clockTime.minutes) * kTwoPi / 60.0f;
    r.DrawLine2D(cx, cy, cx + kMinutesHand * sx * std::sin(minutes),
                 cy - kMinutesHand * sy * std::cos(minutes), 0, 0, 0);
    r.SetState(kStateDepthBuffer, kStateOn);
}

void DrawClocks() {
    if (g_gameState.timeControl >= kNoLimit) return;
    Renderer& r = UiRenderer();
    const float w = static_cast<float>(r.screenWidth), h = static_cast<float>(r.screenHeight);
    const float sx = w / 1280.0f, sy = h / 1024.0f;
    const int32_t elapsed = TurnClockElapsed();
    const float textScale = ClockTextScale(sx);
    const float textX[2] = {w - 95.0f * sx, w - 35.0f * sx};
    const float dialX[2] = {w - 120.0f * sx, w - 60.0f * sx};
    for (uint32_t side = 0; side < 2; side++) {
        int64_t used = g_gameState.clockUsed[side];
        if (side == g_gameState.sideToMove) used += elapsed;
        SplitClockTime(static_cast<int32_t>(std::min<int64_t>(used, INT32_MAX)));
        char text[32];
        ClockText(text, sizeof text);
        g_font.DrawTextCentered(static_cast<int>(textX[side]), static_cast<int>(h - 65.0f * sy), text,
                                textScale, 1, 1, 1);
        DrawClock(dialX[side], h - 115.0f * sy);
    }
}
