#pragma once

#include <cstdint>

// The one dialog panel shown at a time: its top-left corner in back-buffer pixels, and whether its
// title bar is being dragged. Message boxes and dialogs place it when they open.
struct DialogPanel {
    float x = 0.0f;
    float y = 0.0f;
    uint8_t dragging = 0;
};

extern DialogPanel g_dialogPanel;
