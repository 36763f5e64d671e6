/*
 * Turns a picture file into a screen-sized RGB copy, then shows it as a grid of 256 x 256 textures
 * under a fade that runs from 0 to 3. Setup resets a page's fade and rebuilds its pixels through
 * Build. Draw is then called once a frame: it uploads the tiles on its first call, draws them and
 * advances the fade, and once the fade reaches 3 it deletes the tiles and returns 1. FreePage
 * releases the pixels.
 */
#include "game/backdrop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/trace.h"
#include "game/font.h"
#include "game/image_file.h"
#include "platform/win32/threads.h"
#include "renderer_interface.h"
#include "shared_state/input_state.h"

Backdrop g_backdrop;
BackdropPage g_backdropPages[kStartupPageCount];

namespace {
constexpr int kTile = 256;
constexpr int kTilesPerRow = 5;
constexpr DWORD kPaceMilliseconds = 5;
}  // namespace

// Each entry is the grid that covers the screen in whole 256-pixel tiles: 800 x 600 and 1024 x 768
// both take 4 x 3 (1024 x 768), and 640 x 480 takes 3 x 2. Any other width draws no tiles, though
// the page still fades and finishes.
void BackdropTiles(int width, int* columns, int* rows) {
    switch (width) {
        case 640:
            *columns = 3, *rows = 2;
            return;
        case 800:
        case 1024:
            *columns = 4, *rows = 3;
            return;
        case 1280:
            *columns = 5, *rows = 4;
            return;
        default:
            *columns = 0, *rows = 0;
    }
}

void Backdrop::Setup(BackdropPage* page, float fadeSpeed, const char* imageName) {
    page->fade = 0.0f;
    page->tilesUploaded = 0;
    page->fadeSpeed = fadeSpeed;
    Build(page, imageName);
}

void Backdrop::Build(BackdropPage* page, const char* imageName) {
    // With no renderer or a zero screen size, the page ends with no pixels and width and height 0.
    const int w = renderer ? renderer->screenWidth : 0;
    const int h = renderer ? renderer->screenHeight : 0;
    std::free(page->pixels);
    page->pixels = nullptr;
    page->width = page->height = 0;
    if (w <= 0 || h <= 0) return;
    // calloc leaves the page black, and that is what is shown if the picture cannot be read.
    page->pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(w) * h * 3, 1));
    if (!page->pixels) return;
    page->width = w;
    page->height = h;

    Image picture;
    LoadImageFile(imageName, &picture, 0);
    // The sampling below reads four bytes a pixel, so a grey picture is widened first.
    ConvertGreyToRgba(&picture);
    if (!picture.pixels || picture.width == 0 || picture.height == 0) {
        Trace("backdrop picture missing: black");
        std::free(picture.pixels);
        return;
    }
    // Sampled from the picture's own size: a picture of another size than 1280 x 1024 is never read
    // past its end.
    const int sw = static_cast<int>(picture.width), sh = static_cast<int>(picture.height);
    auto src = [&](int x, int y, int c) { return static_cast<int>(picture.pixels[(static_cast<size_t>(y) * sw + x) * 4 + c]); };
    // Source coordinates scale linearly. For a 1280-wide picture on a 640-wide screen stepX is 2,
    // so screen column 3 reads source column 6 with tx 0.
    const float stepX = static_cast<float>(sw) / static_cast<float>(w);
    for (int y = 0; y < h; y++) {
        const float sy = static_cast<float>(y) * static_cast<float>(sh) / static_cast<float>(h);
        const int iy = std::min(static_cast<int>(sy), sh - 1);
        const float ty = sy - static_cast<float>(static_cast<int>(sy));
        // The last source row has no row below it, so only the horizontal blend is used there.
        const bool lastRow = iy + 1 >= sh;
        float sx = 0.0f;
        uint8_t* out = page->pixels + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; x++, sx += stepX) {
            const int ix = std::min(static_cast<int>(sx), sw - 1);
            const float tx = sx - static_cast<float>(static_cast<int>(sx));
            // At the screen's right edge or the picture's last column, the right neighbour is
            // replaced by the pixel itself.
            const bool lastColumn = x == w - 1 || ix + 1 >= sw;
            for (int c = 0; c < 3; c++) {
                const int a = src(ix, iy, c);
                const int b = lastColumn ? a : src(ix + 1, iy, c);
                // Linear blend across x on this row. The next row is blended the same way, and the
                // two are then mixed by ty. With a = 10, b = 30 and tx = 0.25, top is 15.
                const int top = a + static_cast<int>(static_cast<float>(b - a) * tx);
                int value = top;
                if (!lastRow) {
                    const int cc = src(ix, iy + 1, c);
                    const int d = lastColumn ? cc : src(ix + 1, iy + 1, c);
                    const int bottom = cc + static_cast<int>(static_cast<float>(d - cc) * tx);
                    value = top + static_cast<int>(static_cast<float>(bottom - top) * ty);
                }
                out[x * 3 + c] = static_cast<uint8_t>(value & 255);
            }
        }
    }
    std::free(picture.pixels);
}

int Backdrop::Draw(BackdropPage* page) {
    // With no renderer the page counts as finished at once.
    if (!renderer) return 1;
    int columns = 0, rows = 0;
    BackdropTiles(renderer->screenWidth, &columns, &rows);
    // Tiles are uploaded once per showing. tilesUploaded is cleared when the fade ends, so a later
    // showing uploads again.
    if (!page->tilesUploaded) {
        std::vector<uint8_t> tile(static_cast<size_t>(kTile) * kTile * 4);
        for (int r = 0; r < rows; r++) {
            for (int c = 0; c < columns; c++) {
                // Each tile is cleared first. The part beyond the page, such as the right and
                // bottom strips on an 800 x 600 screen, stays black, and every alpha byte stays 0.
                // A page without pixels gives all-black tiles.
                std::fill(tile.begin(), tile.end(), 0);
                for (int y = 0; y < kTile && page->pixels && r * kTile + y < page->height; y++) {
                    for (int x = 0; x < kTile && c * kTile + x < page->width; x++) {
                        const uint8_t* from = page->pixels + (static_cast<size_t>(r * kTile + y) * page->width + c * kTile + x) * 3;
                        uint8_t* to = tile.data() + (static_cast<size_t>(y) * kTile + x) * 4;
                        to[0] = from[0];
                        to[1] = from[1];
                        to[2] = from[2];
                    }
                }
                // Clamping goes on and mipmaps off only while a tile is created; afterwards they
                // are set to clamp off and mipmaps on.
                renderer->SetState(kStateTextureCreation, kClampOn);
                renderer->SetState(kStateTextureCreation, kMipmapOff);
                // Slots are spaced five to a row, which is the largest column count, so no two
                // tiles of a grid share a slot.
                renderer->CreateTextureAt(firstSlot + kTilesPerRow * r + c, kTile, tile.data(), kTile, 0);
                renderer->SetState(kStateTextureCreation, kClampOff);
                renderer->SetState(kStateTextureCreation, kMipmapOn);
            }
        }
        page->tilesUploaded = 1;
    }
    Sleep(kPaceMilliseconds);

    const float fade = page->fade;
    // Brightness rises from 0 to 1 over fade 0..1, holds at 1 until 2, then falls to 0 at 3. Alpha
    // reaches alphaFactor at fade 1.5; fade 0.75 gives 0.5 times alphaFactor.
    const float brightness = fade <= 1.0f ? fade : (fade <= 2.0f ? 1.0f : 3.0f - fade);
    const float alpha = fade < 1.5f ? fade * 0.6666667f * alphaFactor : alphaFactor;
    renderer->SetState(kStateBlending, kBlendAlpha);
    renderer->SetState(kStateDithering, kStateOn);
    for (int c = 0; c < columns; c++) {
        for (int r = 0; r < rows; r++) {
            renderer->BindTexture(firstSlot + kTilesPerRow * r + c);
            renderer->DrawQuad2DAlpha(static_cast<float>(kTile * c), static_cast<float>(kTile * r), kTile, kTile, 0, 0, 1, 1,
                                      brightness, brightness, brightness, alpha);
        }
    }
    renderer->SetState(kStateDithering, kStateOff);
    renderer->SetState(kStateBlending, kBlendOff);

    page->fade += page->fadeSpeed;
    // Escape (key 27) is consumed and jumps to the fade-out at equal brightness: fade 0.4 becomes
    // 2.6, which is still brightness 0.4. Any fade of 1 or more, including one already fading out,
    // becomes 2.
    if (g_input.keyDown[27]) {
        g_input.keyDown[27] = 0;
        page->fade = 3.0f - std::min(page->fade, 1.0f);
    }
    // During the hold, each frame sleeps twice as long.
    if (page->fade >= 1.0f && page->fade < 2.0f) Sleep(kPaceMilliseconds);
    if (page->fade < 3.0f) return 0;
    // Clamped to 3, so a further Draw without Setup uploads, draws at brightness 0 and finishes
    // again.
    page->fade = 3.0f;
    page->tilesUploaded = 0;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < columns; c++) renderer->DeleteTexture(firstSlot + kTilesPerRow * r + c);
    return 1;
}

void Backdrop::FreePage(BackdropPage* page) {
    std::free(page->pixels);
    page->pixels = nullptr;
}
