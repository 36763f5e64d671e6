/*
 * Turns test input into SDL events, so it reaches the game by the same path as real device input.
 * Each call finds the SDL window behind the HWND, fills a zeroed SDL_Event and queues it with
 * SDL_PushEvent. It returns false when the window is unknown or the event is not queued. The
 * pointer position is shared state: InjectMouseMove records it and InjectMouseButton presses
 * there. A click therefore needs a move first, and before any move it lands at (0, 0).
 */
#include "platform/win32/input_injection.h"

#include <SDL.h>

#include "platform/win32/window.h"

namespace {

// Where the last injected move left the pointer, in window pixels; buttons are pressed there.
int g_pointerX = 0;
int g_pointerY = 0;

bool Push(SDL_Event& event) {
    // SDL_PushEvent gives 1 when queued, 0 when an event filter dropped it and a negative value on
    // error; only 1 counts as success.
    return SDL_PushEvent(&event) == 1;
}

}  // namespace

bool InjectKey(HWND window, int sdlScancode, bool down, const char* text) {
    SDL_Window* sdl = SdlWindowOf(window);
    // Zero (SDL_SCANCODE_UNKNOWN), negative values and anything at or past SDL_NUM_SCANCODES are
    // refused before an event is built.
    if (!sdl || sdlScancode <= SDL_SCANCODE_UNKNOWN || sdlScancode >= SDL_NUM_SCANCODES) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = SDL_GetWindowID(sdl);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(sdlScancode);
    // The key code is derived from the scancode through the current keyboard layout, as a real key
    // event would carry both.
    event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
    if (!Push(event)) return false;
    // Text follows only a press. A release, or a press with no text, ends after the key event.
    if (!down || !text) return true;
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.windowID = event.key.windowID;
    // SDL_strlcpy cuts longer text to the event's fixed buffer and always ends it with a NUL.
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    return Push(typed);
}

bool InjectText(HWND window, const char* text) {
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl || !text) return false;
    SDL_Event typed{};
    typed.type = SDL_TEXTINPUT;
    typed.text.windowID = SDL_GetWindowID(sdl);
    SDL_strlcpy(typed.text.text, text, sizeof typed.text.text);
    return Push(typed);
}

bool InjectMouseMove(HWND window, int x, int y) {
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl) return false;
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.windowID = SDL_GetWindowID(sdl);
    event.motion.x = x;
    event.motion.y = y;
    g_pointerX = x;
    g_pointerY = y;
    return Push(event);
}

bool InjectMouseButton(HWND window, bool rightButton, bool down) {
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl) return false;
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = SDL_GetWindowID(sdl);
    event.button.button = rightButton ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // Each injected press is a single click.
    event.button.clicks = 1;
    // The button event takes its position from the last injected move, not from the caller.
    event.button.x = g_pointerX;
    event.button.y = g_pointerY;
    return Push(event);
}

bool InjectWheel(HWND window, int notches) {
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl) return false;
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = SDL_GetWindowID(sdl);
    event.wheel.y = notches;
    // Both the whole-notch and the float wheel fields are set, so readers of either see the same
    // turn.
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return Push(event);
}

namespace {

// Shared by the minimize, restore and focus calls, which differ only in the window event code.
bool PushWindowEvent(HWND window, Uint8 what) {
    SDL_Window* sdl = SdlWindowOf(window);
    if (!sdl) return false;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(sdl);
    event.window.event = what;
    return Push(event);
}

}  // namespace

bool InjectMinimize(HWND window) {
    return PushWindowEvent(window, SDL_WINDOWEVENT_MINIMIZED);
}
bool InjectRestore(HWND window) {
    return PushWindowEvent(window, SDL_WINDOWEVENT_RESTORED);
}
bool InjectFocus(HWND window, bool gained) {
    return PushWindowEvent(window, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}
