/*
 * Holds the lightmap side and works on a byte map of cells, one per entry, where 1 marks a
 * reserved cell and 0 a free one.
 */
#include "render_common/lightmap_cells.h"

int g_lightmapGridDivisor = 16;

void SetLightmapGridDivisor(int divisor) {
    // With 16, a page holds 16 sides across; 12 is refused, since 256 % 12 is 4.
    if (divisor >= 4 && divisor <= kLightmapPageSize && kLightmapPageSize % divisor == 0) {
        g_lightmapGridDivisor = divisor;
    }
}

void ReserveLightmapCells(std::uint8_t* map, int side, int column, int row, int size) {
    if (!map || (size != 1 && size != 2 && size != 4)) return;
    // The square is clipped at the map's right and bottom edges instead of writing past them.
    for (int r = row; r < row + size && r < side; r++) {
        for (int c = column; c < column + size && c < side; c++) map[r * side + c] = 1;
    }
}

int FindFreeLightmapCell(const std::uint8_t* map, int side, int stepX, int stepY) {
    if (!map || side < 1 || stepX < 1 || stepY < 1) return -1;
    for (int r = 0; r < side; r += stepY) {
        for (int c = 0; c < side; c += stepX) {
            // The scan goes row by row, so the lowest free row wins; row 3, column 8 returns
            // 0x30008.
            if (map[r * side + c] == 0) return r << 16 | c;
        }
    }
    return -1;
}
