#pragma once

#include <cstdint>

// The chess clock of the game screen: the running turn in whole seconds of calendar time, the used
// seconds of each side in g_gameState.clockUsed, and the two dials at the bottom right.

struct ClockTime {
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
};

// The time last split, read by DrawClock and the clock texts.
extern ClockTime g_clockTime;

// The running turn starts now.
void StartTurnClock();
// Seconds since the turn started; never negative, so a calendar clock set back costs nothing.
int32_t TurnClockElapsed();
// The seconds a move of the running turn costs: at least one.
uint32_t MoveCost();
// True when the side's used time plus the running turn passes its limit (never without a limit).
bool IsTimeUp(uint32_t side);
// Splits t seconds into g_clockTime, capped at the time control's limit. A full hour stays in the
// minutes (60:00), so the 60-minute control shows its limit.
void SplitClockTime(int32_t t);
// The text of the time last split: minutes, then the seconds on two digits ("3:07").
void ClockText(char* out, int32_t size);
// One dial with its top-left corner at (x, y), showing the time last split.
void DrawClock(float x, float y);
// Both sides' texts and dials, when the time control has a limit.
void DrawClocks();
