/*
 * Shows a help page as a ring of kRingBands texture bands, each band kTileColumns square tiles,
 * with a second set of highlight textures filled from the same pixels. Create makes the textures
 * and the fixed-size canvas; Open renders a page into that canvas, softens its alpha, packs it and
 * uploads the first kRingBands bands. Each Draw draws the ring, lights up the link under the
 * mouse, scrolls and uploads the band entering the ring. Release deletes the textures and the
 * canvas.
 */
#include "helpviewer/panel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/trace.h"
#include "helpviewer/html_text.h"
#include "renderer_interface.h"

HtmlPanel g_htmlPanel;

namespace {

constexpr int kTileBytes = kTileSize * kTileSize * 4;
// Applied each frame a velocity is set; truncation to int brings it to rest, e.g. 1 becomes
// int(0.95) = 0.
constexpr float kVelocityDecay = 0.95f;
constexpr float kHighlightAlpha = 0.5f;

}  // namespace

void HtmlPanel::Create(const char* folder, int width, int height, float tileAspect, float quadAlpha) {
    screenWidth = width;
    screenHeight = height;
    aspect = tileAspect;
    alpha = quadAlpha;
    if (renderer) {
        renderer->SetTextureGroup(kHelpTextureGroup);
        renderer->SetState(kStateTextureCreation, kMipmapOff);
        renderer->SetState(kStateTextureCreation, kClampOn);
        // Every texture starts transparent black until Open uploads real pixels.
        const std::vector<uint8_t> zeros(kTileBytes, 0);
        for (int i = 0; i < kRingBands * kTileColumns; i++) {
            renderer->CreateTextureAt(kPageTextureBase + i, kTileSize, zeros.data(), kTileSize, 0);
            renderer->CreateTextureAt(kHighlightTextureBase + i, kTileSize, zeros.data(), kTileSize, 1);
        }
        renderer->SetState(kStateTextureCreation, kClampOff);
        renderer->SetTextureGroup(nullptr);
    }
    // The canvas has a fixed size whatever the screen size; Draw scales it to the screen width.
    canvas = std::make_unique<PageCanvas>(kCanvasWidth, kCanvasHeight);
    viewer.baseFolder = folder ? folder : "";
    viewer.SetCanvas(canvas.get());
}

void HtmlPanel::Open(const char* name) {
    // The name may be a link's target, which clearing the page frees: keep a copy.
    const std::string page = name ? name : "";
    // On a missing canvas, an unsafe name or a missing page, the current page and scroll stay as
    // they were.
    if (!canvas || !IsSafeRelativeName(page.c_str()) || !viewer.PageExists(page.c_str())) return;
    // On the first open there is no earlier page to clear.
    if (!firstOpen) {
        viewer.ClearNodes();
        viewer.Clear();
    } else {
        firstOpen = 0;
    }
    viewer.LoadPage(page.c_str());
    viewer.InitDefaultStyles();
    viewer.Render();
    BlurCanvasAlpha(*canvas, viewer.GetPageHeight());
    // Only read from now on, a band at a time as the page scrolls.
    canvas->Pack();

    // Band b goes into slot b, matching the band % kRingBands slot that Draw uses for highlights.
    scroll = velocity = ringStart = previousRingStart = 0;
    for (int band = 0; band < kRingBands; band++) UploadTileRow(band, band);
}

void HtmlPanel::UploadTile(int handle, int column, int band) {
    if (!renderer || !canvas) return;
    // Zeroed so that rows past the canvas bound and columns past its width upload as transparent.
    std::vector<uint8_t> tile(kTileBytes, 0);
    std::vector<uint32_t> pixels(kTileSize);
    const int x0 = column * kTileSize;
    // A tile column that reaches past the canvas width copies only Width() - x0 pixels of each
    // row; a column wholly past it copies none.
    const int columns = std::clamp(canvas->Width() - x0, 0, kTileSize);
    for (int r = 0; r < kTileSize; r++) {
        const int row = band * kTileSize + r;
        if (row < 0 || row >= canvas->Bound()) break;
        canvas->ReadRow(row, x0, columns, pixels.data());
        std::memcpy(&tile[size_t(r) * kTileSize * 4], pixels.data(), size_t(columns) * 4);
    }
    renderer->UpdateTextureRegion(handle, 0, 0, kTileSize, kTileSize, tile.data());
}

void HtmlPanel::UploadTileRow(int slot, int band) {
    for (int column = 0; column < kTileColumns; column++) {
        // slot picks the texture handles and band picks the canvas rows, so a slot can be refilled
        // with any band.
        UploadTile(kPageTextureBase + 4 * slot + column, column, band);
        UploadTile(kHighlightTextureBase + 4 * slot + column, column, band);
    }
}

HtmlLink* HtmlPanel::Draw(int mouseX, int mouseY, int wheelStep) {
    if (!renderer) return nullptr;
    // tw is a tile's width on screen, scaled so the canvas width fills the screen width; th
    // follows from the tile aspect.
    const int tw = screenWidth * kTileSize / kCanvasWidth;
    const float th = float(tw) * aspect;
    if (tw <= 0 || th <= 0.0f) return nullptr;
    // Canvas rows the screen height covers, plus five rows of margin.
    const float visibleRows = float(renderer->screenHeight) / th * float(kTileSize) + 5.0f;
    if (scroll < 0) scroll = 0;

    renderer->SetState(kStateDepthBuffer, kStateOff);
    renderer->SetState(kStateBlending, kBlendAlpha);
    // The part of the scroll inside the top band, in screen units, shifts every quad up so that
    // scrolling is smooth between band boundaries.
    const float offset = float(scroll % kTileSize) * th / float(kTileSize);
    for (int r = 0; r < kRingBands; r++) {
        for (int c = 0; c < kTileColumns; c++) {
            // Screen row r shows slot (ringStart + r) % kRingBands, so moving down a band reuses
            // slots without uploading them again.
            renderer->BindTexture(kPageTextureBase + 4 * ((ringStart + r) % kRingBands) + c);
            renderer->DrawQuad2DAlpha(float(c * tw), float(r) * th + 1.0f - offset, float(tw), th, 0, 0, 1, 1, 1, 1, 1,
                                      alpha);
        }
    }

    // The inverse of the drawing scale, plus the scroll, maps the mouse into canvas coordinates
    // for LinkAt.
    const int canvasX = int(float(mouseX) * kTileSize / float(tw));
    const int canvasY = int(float(mouseY) * kTileSize / th) + scroll;
    HtmlLink* link = viewer.LinkAt(canvasX, canvasY);
    if (link) {
        const int lx = link->x, ly = link->y, lw = link->width, lh = link->height;
        // Only the band holding the link's top and the band below it are checked.
        for (int band = ly / kTileSize; band <= ly / kTileSize + 1; band++) {
            // Only bands held in the ring have their tiles; another slot would show another band.
            if (band < ringStart || band >= ringStart + kRingBands) continue;
            const int top = std::max(ly, band * kTileSize), bottom = std::min(ly + lh, (band + 1) * kTileSize);
            if (bottom <= top) continue;
            for (int c = 0; c < kTileColumns; c++) {
                const int tileX = c * kTileSize;
                // A cheap rejection of tiles far from the link; the exact clip follows.
                if (tileX < lx - kTileSize || tileX > lx + lw) continue;
                const int left = std::max(lx, tileX), right = std::min(lx + lw, tileX + kTileSize);
                if (right <= left) continue;
                renderer->BindTexture(kHighlightTextureBase + 4 * (band % kRingBands) + c);
                renderer->SetState(kStateBlending, kBlendAdditive);
                const float scale = float(tw) / kTileSize, scaleY = th / kTileSize;
                // Texture coordinates are the clipped rectangle measured within its tile, so only
                // the link's own pixels are added.
                renderer->DrawQuad2DAlpha(float(left) * scale, float(top - scroll) * scaleY + 1.0f,
                                          float(right - left) * scale, float(bottom - top) * scaleY,
                                          float(left - tileX) / kTileSize, float(top - band * kTileSize) / kTileSize,
                                          float(right - tileX) / kTileSize, float(bottom - band * kTileSize) / kTileSize,
                                          1, 1, 1, kHighlightAlpha);
            }
        }
    }

    // A wheel step replaces the current velocity instead of adding to it.
    if (wheelStep != 0) velocity = wheelStep * kWheelRows;
    if (velocity != 0) {
        scroll += velocity;
        // The scroll stops where the page's last rows reach the screen bottom; the clamp to 0 that
        // follows keeps a page shorter than the screen at the top.
        const float lowest = float(viewer.GetPageHeight()) - visibleRows - 1.0f;
        if (float(scroll) > lowest) scroll = int(lowest);
        if (scroll < 0) scroll = 0;
        previousRingStart = ringStart;
        ringStart = scroll / kTileSize;
        if (ringStart != previousRingStart) {
            // Only when the top band changes is one band uploaded: on the way down band ringStart
            // + 4, on the way up band ringStart, each into its own slot.
            if (velocity > 0) UploadTileRow((ringStart + 4) % kRingBands, ringStart + 4);
            if (velocity < 0) UploadTileRow(ringStart % kRingBands, ringStart);
        }
        velocity = int(float(velocity) * kVelocityDecay);
    }
    return link;
}

void HtmlPanel::Release() {
    if (renderer) {
        renderer->SetTextureGroup(kHelpTextureGroup);
        renderer->DeleteTextureGroup();
        renderer->SetTextureGroup(nullptr);
    }
    // The canvas is dropped and the viewer detached from it before its nodes are cleared.
    canvas.reset();
    viewer.SetCanvas(nullptr);
    viewer.ClearNodes();
    viewer.Clear();
}
