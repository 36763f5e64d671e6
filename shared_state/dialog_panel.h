#pragma once

#include <cstdint>

// The one dialog panel open at a time (the load, save and player dialogs, the end-of-game panel): its
// top-left corner in back-buffer pixels, and whether its title bar is being dragged. Each dialog places
// it when it opens.
struct DialogPanel {
    float x = 0.0f;
    float y = 0.0f;
    uint8_t dragging = 0;
};

extern DialogPanel g_dialogPanel;

// The top-left corner of the message box drawn last (a notice or a question, centred on the screen).
// Apart from the dialog's place, so that a notice shown over a dialog leaves the dialog where it was.
struct MessageBoxCorner {
    float x = 0.0f;
    float y = 0.0f;
};

extern MessageBoxCorner g_messageBoxCorner;
