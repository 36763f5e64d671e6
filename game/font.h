#pragma once
// The interface font: one bitmap font cut from a strip picture, each glyph drawn as one textured,
// alpha-blended 2D quad.

#include <cstdint>
#include <string>

#include "game/glyph_strip.h"
#include "game/image_file.h"

struct Renderer;

struct GlyphStripFont {
    Renderer* renderer = nullptr;
    uint8_t* stripPixels = nullptr;  // only while Build runs
    int32_t stripWidth = 0;
    int32_t glyphHeight = 0;
    int32_t firstSlot = 0;
    int32_t pageCount = 0;
    int32_t letterSpacing = 1;
    int32_t spaceWidth = 4;
    std::string characters;  // the strip's characters in order
    GlyphPlace glyphs[kMaxGlyphs] = {};
    int32_t keyColour[4] = {0, 0, 0, 0};
    float opacity = 1.0f;
    float aspect = 1.0f;  // glyph widths are divided by it
    int32_t characterMap[256] = {};

    // Loads the strip and uploads its pages from firstSlot on; a null list means the 223 characters
    // 33 to 255. False, with a Trace, when the strip cannot be read or does not match the list.
    bool Build(const char* path, const char* list, int slot);
    int32_t GlyphIndex(int character) const { return characterMap[static_cast<uint8_t>(character)]; }
    float DrawGlyph(float x, float y, int character, float scale, float r, float g, float b);
    int32_t TextWidth(const char* text) const;
    void DrawText(int x, int y, const char* text, float scale, float r, float g, float b);
    void DrawTextCentered(int x, int y, const char* text, float scale, float r, float g, float b);
    void SetOpacity(float value) { opacity = value; }
    void Release();
};

extern GlyphStripFont g_font;

inline void SetRenderer(GlyphStripFont* object, Renderer* renderer) {
    object->renderer = renderer;
}
