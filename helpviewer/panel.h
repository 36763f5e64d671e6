#pragma once
// The help panel: the viewer's canvas cut into 256 x 256 tiles held in renderer textures, four across
// the screen and five rows down, scrolled by the mouse wheel with tile rows loaded as they come into
// view, and the link under the mouse lit up. The canvas holds only the open page's own rows.

#include <cstdint>
#include <memory>
#include <string>

#include "helpviewer/viewer.h"

struct Renderer;

constexpr int kCanvasWidth = 1024;
constexpr int kCanvasHeight = 10000;
constexpr int kTileSize = 256;
constexpr int kTileColumns = kCanvasWidth / kTileSize;
constexpr int kRingBands = 5;
constexpr int kPageTextureBase = 600;
constexpr int kHighlightTextureBase = 700;
constexpr int kWheelRows = 25;
constexpr const char* kHelpTextureGroup = "HTMLVIEWER";

struct HtmlPanel {
    Renderer* renderer = nullptr;
    HtmlViewer viewer;
    std::unique_ptr<PageCanvas> canvas;
    int32_t scroll = 0;
    int32_t velocity = 0;
    int32_t ringStart = 0;
    int32_t previousRingStart = 0;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    float aspect = 1.0f;
    float alpha = 1.0f;
    uint8_t firstOpen = 1;

    void Create(const char* folder, int width, int height, float tileAspect, float quadAlpha);
    void Open(const char* name);
    // The link under the mouse, or null.
    HtmlLink* Draw(int mouseX, int mouseY, int wheelStep);
    void Release();
    // Both copies of one band's four tiles into ring slot `slot`.
    void UploadTileRow(int slot, int band);
    // The 256 x 256 block of column `column` of band `band`; rows outside the canvas are zeros.
    void UploadTile(int handle, int column, int band);
};

extern HtmlPanel g_htmlPanel;

inline void SetRenderer(HtmlPanel* object, Renderer* renderer) {
    object->renderer = renderer;
}
