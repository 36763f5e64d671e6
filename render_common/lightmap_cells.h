#pragma once

#include <cstdint>

// Where one lightmap lies: its page, its block in lightmap sides, and its cells inside the block.
struct LightmapRecord {
    std::int32_t page = 0;
    std::int32_t blockX = 0;
    std::int32_t blockY = 0;
    std::uint8_t* pixelCopy = nullptr;  // the last uploaded RGBA pixels, with "Lightmaps : Backup"
    std::int32_t cellOffsetX = 0;
    std::int32_t cellOffsetY = 0;
    std::int32_t width = 4;
    std::int32_t height = 4;
};

constexpr int kLightmapPageSize = 256;

// The lightmap side in texels; it fixes the whole layout of the pages.
extern int g_lightmapGridDivisor;

// Only divisors of 256 from 4 up lay out whole pages; any other value is refused and the divisor kept.
void SetLightmapGridDivisor(int divisor);
// Sets the cells of a size x size square (size 1, 2 or 4) of a map of side cells per row.
void ReserveLightmapCells(std::uint8_t* map, int side, int column, int row, int size);
// The first free cell on a grid of the steps, as (row << 16) | column; -1 when none.
int FindFreeLightmapCell(const std::uint8_t* map, int side, int stepX, int stepY);
