#pragma once
// Full-screen pictures: each picture file made screen-sized once, cut into 256 x 256 textures on its
// first draw, and drawn fading in from black, holding and fading out.

#include <cstdint>

#include "game/script.h"

struct Renderer;

struct BackdropPage {
    uint8_t* pixels = nullptr;  // RGB, screen width x height x 3, rows top to bottom
    float fade = 0.0f;          // 0..1 fade in, 1..2 hold, 2..3 fade out
    float fadeSpeed = 0.01f;
    uint32_t tilesUploaded = 0;
    int32_t width = 0;  // the screen size the pixels were made for
    int32_t height = 0;
};

struct Backdrop {
    Renderer* renderer = nullptr;
    int32_t firstSlot = 450;  // tile (column c, row r) uses firstSlot + 5 r + c
    float alphaFactor = 1.0f;
    int32_t pageCount = 0;

    void SetFirstSlot(int slot) { firstSlot = slot; }
    void Setup(BackdropPage* page, float fadeSpeed, const char* imageName);
    // Rescales the picture (any size, PNG or JPEG 2000) to the screen; a missing picture is black.
    void Build(BackdropPage* page, const char* imageName);
    // Draws the page once and advances its fade; 1 when it has finished and its textures are gone.
    int Draw(BackdropPage* page);
    void FreePage(BackdropPage* page);
};

extern Backdrop g_backdrop;
extern BackdropPage g_backdropPages[kStartupPageCount];

// The tile columns and rows for a screen width; 0 x 0 for a width without a table entry.
void BackdropTiles(int width, int* columns, int* rows);

inline void SetRenderer(Backdrop* object, Renderer* renderer) {
    object->renderer = renderer;
}
