#pragma once
// Input for tests that drive the game frame by frame without a person: each call pushes the SDL event
// that the real device would give, so it travels the same road into window messages.

#include "platform/win32/base_types.h"

// sdlScancode: the physical key as an SDL_Scancode value; text (UTF-8), when given with a press, is what
// the layout types with it, as the window system's text event that follows the key.
bool InjectKey(HWND window, int sdlScancode, bool down, const char* text = nullptr);
// Text that comes without a key press, as an input method or a compose sequence gives it.
bool InjectText(HWND window, const char* text);
// Position in window pixels.
bool InjectMouseMove(HWND window, int x, int y);
bool InjectMouseButton(HWND window, bool rightButton, bool down);
// Notches > 0 turn the wheel away from the user.
bool InjectWheel(HWND window, int notches);
bool InjectMinimize(HWND window);
bool InjectRestore(HWND window);
// The window system's focus moving to another window (gained false) or back.
bool InjectFocus(HWND window, bool gained);
