/*
 * Keeps lightmaps in atlas pages: each page is a texture in the lightmap texture manager plus a
 * byte map of its cells, on which free 4×4-cell blocks are found and reserved. AllocLightmap
 * returns an index into the lightmaps list whose record names a page and block, UpdateLightmap
 * writes a record's pixels into that region, and ResetLightmaps or FreeLightmaps drop every page
 * and record together.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "renderer_interface.h"

int Renderer::LightmapMapSide() const {
    // With a divisor of 4 the cell map is 256 cells a side; the divisor is read from
    // g_lightmapGridDivisor only when page 0 is opened.
    return 1024 / lightmapDivisor;
}

void Renderer::NewLightmapPage(int page) {
    std::vector<std::uint8_t> black(kLightmapPageSize * kLightmapPageSize * 4, 0);
    lightmapTextures->CreateFromPixelsAt(page, kLightmapPageSize, kLightmapPageSize, black.data(),
                                         kLightmapPageSize, kLightmapPageSize, 0);
    // The page's cell map starts empty, replacing any map the slot held.
    std::free(lightmapPages[page]);
    const int side = LightmapMapSide();
    lightmapPages[page] = std::calloc(static_cast<size_t>(side) * side, 1);
}

void Renderer::FreeLightmapPageMaps() {
    for (void*& map : lightmapPages) {
        std::free(map);
        map = nullptr;
    }
}

// Every record and page of the previous layout goes, so old records cannot name cells that a new
// allocation hands out again.
void Renderer::ResetLightmaps() {
    FreeLightmaps();
    lightmapDivisor = g_lightmapGridDivisor;
    NewLightmapPage(0);
    // Record 0 and the top-left block of page 0 are taken here, so no allocation after a reset
    // returns index 0.
    lightmaps.AddLast();
    ReserveLightmapCells(static_cast<std::uint8_t*>(lightmapPages[0]), LightmapMapSide(), 0, 0, 4);
}

int Renderer::AllocLightmap() {
    // Without a reset there is no page yet: the first allocation opens page 0.
    if (!lightmapPages[0]) {
        lightmapDivisor = g_lightmapGridDivisor;
        NewLightmapPage(0);
    }
    int page = 0;
    while (page + 1 < kLightmapPages && lightmapPages[page + 1]) page++;
    const int side = LightmapMapSide();
    int cell = FindFreeLightmapCell(static_cast<std::uint8_t*>(lightmapPages[page]), side, 4, 4);
    if (cell < 0) {
        if (page + 1 >= kLightmapPages) return -1;
        page++;
        NewLightmapPage(page);
        cell = FindFreeLightmapCell(static_cast<std::uint8_t*>(lightmapPages[page]), side, 4, 4);
        if (cell < 0) return -1;
    }
    // The free cell comes packed as the row in the high 16 bits and the column in the low 16.
    const int row = cell >> 16;
    const int column = cell & 0xFFFF;
    ReserveLightmapCells(static_cast<std::uint8_t*>(lightmapPages[page]), side, column, row, 4);
    LightmapRecord& record = lightmaps.AddLast()->data;
    record.page = page;
    record.blockX = column / 4;
    record.blockY = row / 4;
    return lightmaps.count - 1;
}

const LightmapRecord* Renderer::FindLightmap(int index) {
    if (index < 0 || index >= lightmaps.count) return nullptr;
    return &lightmaps.At(index)->data;
}

void Renderer::UpdateLightmap(int index, const std::uint8_t* pixels) {
    // At clamps a bad index to the last record, which would overwrite another lightmap.
    if (index < 0 || index >= lightmaps.count || !pixels) return;
    LightmapRecord& record = lightmaps.At(index)->data;
    const int d = lightmapDivisor;
    // Record sizes and offsets are in units scaled by divisor/4: a record 32 wide with divisor 2
    // writes 16 pixels.
    const int w = record.width * d / 4;
    const int h = record.height * d / 4;
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    if (*OptionValueRef(kOptionLightmapBackup)) {
        if (!record.pixelCopy) record.pixelCopy = static_cast<std::uint8_t*>(std::malloc(bytes));
        if (record.pixelCopy) std::memcpy(record.pixelCopy, pixels, bytes);
    }
    std::vector<std::uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    // The page texture takes three bytes per pixel, so the fourth byte of each source pixel is
    // dropped.
    for (size_t i = 0; i < static_cast<size_t>(w) * h; i++) std::memcpy(&rgb[3 * i], &pixels[4 * i], 3);
    const int x = record.blockX * d + record.cellOffsetX * d / 4;
    const int y = record.blockY * d + record.cellOffsetY * d / 4;
    lightmapTextures->UpdateRegionRgb(record.page, x, y, w, h, rgb.data());
}

void Renderer::FreeLightmaps() {
    for (auto* node = lightmaps.first; node; node = node->next) std::free(node->data.pixelCopy);
    lightmaps.Clear();
    lightmapTextures->DeleteAll();
    FreeLightmapPageMaps();
}
