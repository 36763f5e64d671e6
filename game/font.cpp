/*
 * Builds a bitmap font from a strip image and draws text with it. Build loads the PNG, cuts it
 * into glyphs packed onto square texture pages starting at a given slot, and maps each character
 * to its glyph. The width and draw methods then read that table: glyph widths are divided by
 * aspect, letterSpacing is added after each glyph, and a space only moves the pen by spaceWidth.
 * Release deletes the pages that the last Build created.
 */
#include "game/font.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/png.h"
#include "engine/trace.h"
#include "renderer_interface.h"

GlyphStripFont g_font;

namespace {
constexpr int kFirstDefaultCharacter = 33;
constexpr int kLastDefaultCharacter = 255;
constexpr float kPage = static_cast<float>(kFontPageSize);
}  // namespace

bool GlyphStripFont::Build(const char* path, const char* list, int slot) {
    firstSlot = slot;
    pageCount = 0;
    if (list) {
        // The glyph table has room for 256.
        characters.assign(list, std::min<size_t>(std::strlen(list), kMaxGlyphs));
    } else {
        characters.clear();
        // The default set is characters 33 to 255, 223 glyphs; the space is left out because text
        // functions handle it as a gap.
        for (int c = kFirstDefaultCharacter; c <= kLastDefaultCharacter; c++) characters += static_cast<char>(c);
    }
    // Cleared before the image is read, so a failed build leaves no glyphs from an earlier font.
    std::memset(characterMap, 0, sizeof characterMap);
    std::fill(std::begin(glyphs), std::end(glyphs), GlyphPlace{});

    Image strip;
    LoadPngImage(path, &strip, 0);
    ConvertGreyToRgba(&strip);
    stripPixels = strip.pixels;
    stripWidth = static_cast<int32_t>(strip.width);
    glyphHeight = static_cast<int32_t>(strip.height);
    GlyphStripLayout layout;
    std::string fault = "font strip cannot be read";
    // When the PNG cannot be read, CutGlyphStrip is not called and the default fault text is
    // traced.
    const bool cut = strip.pixels && CutGlyphStrip(strip, static_cast<int>(characters.size()), slot, &layout, &fault);
    std::free(strip.pixels);
    // The pixels are freed on both paths, so this pointer is reset and never points at freed
    // memory.
    stripPixels = nullptr;
    if (!cut) {
        Trace(fault.c_str());
        return false;
    }
    // Page p goes to slot + p. Without a renderer no textures are made, but glyphs are still laid
    // out, so widths still work.
    for (size_t p = 0; p < layout.pages.size(); p++)
        if (renderer) renderer->CreateTextureAt(slot + static_cast<int>(p), kFontPageSize, layout.pages[p].data(), kFontPageSize, 1);
    pageCount = static_cast<int32_t>(layout.pages.size());
    // Slot 2 onwards belongs to the cursors and icons.
    if (slot == 0 && pageCount > 2) Trace("font strip needs more than two pages");
    for (size_t i = 0; i < layout.glyphs.size(); i++) {
        glyphs[i] = layout.glyphs[i];
        // The cast keeps characters above 127 at indices 128 to 255 instead of negative ones.
        characterMap[static_cast<uint8_t>(characters[i])] = static_cast<int32_t>(i);
    }
    return true;
}

float GlyphStripFont::DrawGlyph(float x, float y, int character, float scale, float r, float g, float b) {
    const GlyphPlace& glyph = glyphs[GlyphIndex(character)];
    // For example, a 20-unit glyph at scale 1.5 with aspect 1 is 30 wide.
    const float width = static_cast<float>(glyph.width) * scale / aspect;
    if (!renderer) return width;
    renderer->BindTexture(glyph.slot);
    renderer->SetState(kStateBlending, kBlendAlpha);
    // Dividing page pixels by kFontPageSize gives 0-to-1 texture coordinates.
    renderer->DrawQuad2DAlpha(x, y, width, static_cast<float>(glyphHeight) * scale, glyph.pageX / kPage,
                              glyph.pageY / kPage, (glyph.pageX + glyph.width) / kPage,
                              (glyph.pageY + glyphHeight) / kPage, r, g, b, opacity);
    renderer->SetState(kStateBlending, kBlendOff);
    return width;
}

int32_t GlyphStripFont::TextWidth(const char* text) const {
    if (!text) return 0;
    float width = 0.0f;
    for (const char* c = text; *c; c++) {
        if (*c == ' ')
            width += static_cast<float>(spaceWidth);
        else
            width += static_cast<float>(glyphs[GlyphIndex(*c)].width) / aspect + static_cast<float>(letterSpacing);
    }
    // Unscaled and truncated once at the end; callers multiply by their scale.
    return static_cast<int32_t>(width);
}

void GlyphStripFont::DrawText(int x, int y, const char* text, float scale, float r, float g, float b) {
    if (!text) return;
    float pen = static_cast<float>(x);
    for (const char* c = text; *c; c++) {
        if (*c == ' ') {
            pen += static_cast<float>(spaceWidth) * scale;
            continue;
        }
        pen += DrawGlyph(pen, static_cast<float>(y), *c, scale, r, g, b) + static_cast<float>(letterSpacing) * scale;
    }
}

void GlyphStripFont::DrawTextCentered(int x, int y, const char* text, float scale, float r, float g, float b) {
    // For example, x 640 with width 100 at scale 2 starts the text at 540.
    DrawText(static_cast<int>(static_cast<float>(x) - static_cast<float>(TextWidth(text)) * scale * 0.5f), y, text,
             scale, r, g, b);
}

void GlyphStripFont::Release() {
    if (renderer)
        for (int p = 0; p < pageCount; p++) renderer->DeleteTexture(firstSlot + p);
    // With pageCount at zero, a second call deletes nothing.
    pageCount = 0;
}
