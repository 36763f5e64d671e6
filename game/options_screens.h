#pragma once
// The two screens that change the persisted options: the one the main menu leads to and the one the
// game screen shows over a game.

#include <cstdint>

struct ScreenResolution {
    const char* name;
    float width;
    float height;
};

inline constexpr ScreenResolution kResolutions[4] = {
    {"640x480", 640.0f, 480.0f},
    {"800x600", 800.0f, 600.0f},
    {"1024x768", 1024.0f, 768.0f},
    {"1280x1024", 1280.0f, 1024.0f},
};

// One frame of the options screen (screen state 3).
void OptionsMenu();
// Leaving the options screen: the device at the chosen resolution, when it differs from the running one.
void LeaveOptionsScreen();
// One frame of the in-game options; false once RETOUR has been clicked.
bool InGameOptionsMenu();

// The resolution option after one step: the next entry, back to 640 x 480 after the last one or when
// the next one is wider than the desktop.
int32_t NextResolution(int32_t resolution, int32_t desktopWidth);
// The next theme after `theme` that can be loaded, wrapping at the theme count; `theme` itself when
// there is no other.
int32_t NextTheme(int32_t theme);

// Opens the device at the given resolution option's size; when it cannot be opened, at 800 x 600.
// False when neither works.
bool OpenDevice(int32_t resolution);
