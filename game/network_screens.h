#pragma once

#include <cstdint>
#include <cstdio>

// What the LAN set-up screen and the lobby screen share.

// A message shown at the bottom of a network screen for a number of frames.
struct ScreenMessage {
    char text[512] = {};
    int32_t frames = 0;
};
inline ScreenMessage g_screenMessage;

inline void ShowScreenMessage(const char* text, int32_t frames) {
    std::snprintf(g_screenMessage.text, sizeof g_screenMessage.text, "%s", text ? text : "");
    g_screenMessage.frames = frames;
}

// The colour the hosting player takes, 0 White and 1 Black; both screens show and change the same one.
inline uint8_t g_hostColour = 0;
