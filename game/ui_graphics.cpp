/*
 * Loads the interface pictures from data files into fixed renderer texture slots and frees them
 * again. UploadUiPicture handles one slot: it decodes the file, widens grey to RGBA, checks the
 * shape, uploads, and frees the decoded pixels whichever way it went. LoadUiGraphics first deletes
 * the renderer's texture group, then builds the font, uploads each picture and finally fills the
 * white slot from a memory buffer that the flat widgets draw with.
 */
#include "game/ui_graphics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/image.h"
#include "engine/trace.h"
#include "game/font.h"
#include "game/image_file.h"
#include "game/widgets.h"
#include "renderer_interface.h"
#include "shared_state/input_state.h"

namespace {
constexpr int kAvatarCount = 6;
constexpr int kWhiteSize = 16;
}  // namespace

bool UploadUiPicture(int slot, const char* name, int alphaMode, int size, int flags) {
    Image picture;
    // The alpha mode is narrowed to a byte for the loader.
    LoadImageFile(name, &picture, static_cast<uint8_t>(alphaMode));
    ConvertGreyToRgba(&picture);
    // The texture is made from width x width pixels: anything else would be read past its end.
    const bool fits = picture.pixels && picture.width == picture.height &&
                      (size == 0 || picture.width == static_cast<uint32_t>(size));
    if (fits) {
        const int side = static_cast<int>(picture.width);
        UiRenderer().CreateTextureAt(slot, side, picture.pixels, side, flags);
    } else {
        char line[600];
        std::snprintf(line, sizeof line, "interface picture left out: %s", name);
        Trace(line);
    }
    // Runs on both paths, including when loading left the pixels null, since freeing null does
    // nothing.
    std::free(picture.pixels);
    return fits;
}

void LoadUiGraphics() {
    // The font keeps a renderer it was already given; only an unset one is pointed at the global
    // renderer, so UiRenderer below gives the same renderer either way.
    if (!g_font.renderer) g_font.renderer = &g_renderer;
    Renderer& r = UiRenderer();
    r.DeleteTextureGroup();
    r.SetState(kStateTextureCreation, kMipmapOff);
    g_font.Build("data/gfx/font.png", nullptr, 0);
    g_font.aspect = g_desktopAspect;
    g_imageAlpha = 255;
    UploadUiPicture(kCursorSlot, "data/gfx/mouse0.png", 1, 32, 1);
    r.SetState(kStateTextureCreation, kMipmapOff);
    g_imageAlpha = 255;
    UploadUiPicture(kPanelSlot, "data/gfx/panel.png", 0, 256, 0);
    UploadUiPicture(kClockSlot, "data/gfx/clock.png", 0, 128, 0);
    UploadUiPicture(kCursorAltSlot, "data/gfx/mouse1.png", 1, 32, 1);
    UploadUiPicture(kArrowIconSlot, "data/gfx/arrow.png", 1, 32, 1);
    UploadUiPicture(kArrowButtonSlot, "data/gfx/arrow_h.png", 1, 32, 1);
    for (int i = 1; i <= kAvatarCount; i++) {
        char name[64];
        // i = 1 gives data/perso/perso01.png into slot kAvatarSlot - 1 + 1, that is 500.
        std::snprintf(name, sizeof name, "data/perso/perso0%d.png", i);
        UploadUiPicture(kAvatarSlot - 1 + i, name, 1, 0, 1);
    }
    // 16 x 16 pixels of 4 bytes, 1024 in all, every byte 0xFF: an opaque white texture.
    uint8_t white[kWhiteSize * kWhiteSize * 4];
    std::memset(white, 0xFF, sizeof white);
    r.CreateTextureAt(kWhiteSlot, kWhiteSize, white, kWhiteSize, 1);
}

void FreeUiGraphics() {
    g_font.Release();
    UiRenderer().DeleteTextureGroup();
}
