#pragma once

#include <cstdint>

// What the window procedure leaves for the screens of the main thread: plain values, written while a
// message is dispatched and read between pump steps of the same thread.
struct InputState {
    int32_t mouseX = 0;  // screen pixels (back-buffer pixels while the game runs full screen)
    int32_t mouseY = 0;
    int32_t previousMouseX = 0;  // copied by the main loop and the screens at the end of a frame
    int32_t previousMouseY = 0;
    int32_t leftButton = 0;  // 1 while held, as the window reports it
    // Set when the widgets take the press of the left button (game/widgets.h); each new press clears it.
    uint8_t leftPressTaken = 0;
    int32_t rightButton = 0;
    int32_t step = 0;  // -1 wheel away or Up arrow, +1 wheel towards or Down arrow; lives one pump step
    // The last key press as a character: Windows-1252 accented letters as signed bytes (e acute -23),
    // other keys their virtual-key code.
    int32_t character = 0;
    // A screen that takes the character sets it back to 0; the next frame's pump drops an untaken one.
    uint8_t characterReady = 0;
    int32_t keyDown[256] = {};   // by virtual-key code; a screen that acts on a key clears its entry
    uint8_t shifted = 0;         // caps lock on or a shift key down

    // What the window does with the left button: a press waits, untaken, until a widget takes it.
    void PressLeftButton() {
        leftButton = 1;
        leftPressTaken = 0;
    }
    void ReleaseLeftButton() { leftButton = 0; }
};

extern InputState g_input;

// The desktop the window covers: its width, at least 800, and width / height x 0.8.
extern int32_t g_desktopWidth;
extern float g_desktopAspect;
