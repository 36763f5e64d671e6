#pragma once
// The pixels a help page is drawn into: `width` across and at most `bound` rows down, stored in bands of
// kCanvasBandRows rows only as far down as drawing has reached. Rows below the stored bands hold the
// colour the canvas was last cleared to, so a short page costs only its own rows.

#include <cstdint>
#include <memory>
#include <vector>

constexpr int kCanvasBandRows = 256;

class PageCanvas {
public:
    PageCanvas() = default;
    PageCanvas(int width, int bound) { Resize(width, bound); }

    // Drops every stored row.
    void Resize(int width, int bound);
    // Every row becomes `colour`; the stored bands are given back.
    void Clear(uint32_t colour);
    // Row y (0 <= y < bound), stored from here on.
    uint32_t* Row(int y);
    // Row y when it is stored, else null (its pixels are all Fill()).
    const uint32_t* StoredRow(int y) const;
    uint32_t At(int x, int y) const;

    int Width() const { return width_; }
    int Bound() const { return bound_; }
    // Rows stored so far: a whole number of bands, at most the bound rounded up to a band.
    int StoredRows() const { return int(bands_.size()) * kCanvasBandRows; }
    uint32_t Fill() const { return fill_; }

private:
    int width_ = 0;
    int bound_ = 0;
    uint32_t fill_ = 0;
    std::vector<std::unique_ptr<uint32_t[]>> bands_;
};

// The help panel's softening of the alpha channel over rows 0 to height - 1: each alpha becomes its
// 3 x 3 neighbourhood weighted 2 3 2 / 3 4 3 / 2 3 2 over 24, neighbours outside those rows adding nothing.
void BlurCanvasAlpha(PageCanvas& canvas, int height);
