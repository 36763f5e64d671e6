#include "helpviewer/page_canvas.h"

// The blur's row loops are worth the vectorizer, which the build's -O2 leaves out.
#pragma GCC optimize("tree-vectorize")

#include <algorithm>
#include <cassert>
#include <cstring>

void PageCanvas::Resize(int width, int bound) {
    width_ = std::max(width, 0);
    bound_ = std::max(bound, 0);
    bands_.clear();
}

void PageCanvas::Clear(uint32_t colour) {
    fill_ = colour;
    bands_.clear();
}

uint32_t* PageCanvas::Row(int y) {
    assert(y >= 0 && y < bound_);
    const size_t band = size_t(y) / kCanvasBandRows;
    const size_t bandPixels = size_t(width_) * kCanvasBandRows;
    while (bands_.size() <= band) {
        bands_.emplace_back(new uint32_t[bandPixels]);
        std::fill_n(bands_.back().get(), bandPixels, fill_);
    }
    return bands_[band].get() + size_t(y % kCanvasBandRows) * size_t(width_);
}

const uint32_t* PageCanvas::StoredRow(int y) const {
    if (y < 0 || y >= StoredRows()) return nullptr;
    return bands_[size_t(y) / kCanvasBandRows].get() + size_t(y % kCanvasBandRows) * size_t(width_);
}

uint32_t PageCanvas::At(int x, int y) const {
    const uint32_t* row = StoredRow(y);
    return row ? row[x] : fill_;
}

namespace {

// Alpha bytes of one row into out[1..width]; out[0] and out[width + 1] stay 0 for the missing neighbours.
// True when any of them is not 0.
bool TakeAlphas(const uint32_t* __restrict row, int width, uint8_t* __restrict out) {
    uint32_t any = 0;
    for (int x = 0; x < width; x++) {
        out[x + 1] = uint8_t(row[x] >> 24);
        any |= row[x];
    }
    return (any >> 24) != 0;
}

// Weighted sums across a padded row: an outer row weighs its pixels 2 3 2, the middle row 3 4 3. The
// largest sum, 24 x 255, fits 16 bits.
template <int Side, int Middle>
void AddRow(const uint8_t* __restrict a, int width, uint16_t* __restrict sums) {
    for (int x = 0; x < width; x++) sums[x] += uint16_t(Side * (a[x] + a[x + 2]) + Middle * a[x + 1]);
}

}  // namespace

void BlurCanvasAlpha(PageCanvas& canvas, int height) {
    const int width = canvas.Width();
    height = std::min(height, canvas.Bound());
    if (width <= 0 || height <= 0) return;
    // The alphas as they were of the rows above, at and below the one being written, padded by one.
    const size_t n = size_t(width) + 2;
    std::vector<uint8_t> above(n, 0), here(n, 0), below(n, 0);
    std::vector<uint16_t> sums(n - 2);
    // Most of a page's rows are clear, and a row clear with both its neighbours stays clear.
    bool aboveSet = false, hereSet = TakeAlphas(canvas.Row(0), width, here.data()), belowSet = false;
    for (int y = 0; y < height; y++) {
        const bool last = y + 1 >= height;
        belowSet = !last && TakeAlphas(canvas.Row(y + 1), width, below.data());
        const bool clear = !aboveSet && !hereSet && !belowSet;
        aboveSet = hereSet;
        hereSet = belowSet;
        if (clear) {
            std::swap(above, here);
            std::swap(here, below);
            continue;
        }
        std::fill(sums.begin(), sums.end(), uint16_t(0));
        if (y > 0) AddRow<2, 3>(above.data(), width, sums.data());
        AddRow<3, 4>(here.data(), width, sums.data());
        if (!last) AddRow<2, 3>(below.data(), width, sums.data());
        uint32_t* __restrict row = canvas.Row(y);
        const uint16_t* __restrict sum = sums.data();
        for (int x = 0; x < width; x++) row[x] = (row[x] & 0xFFFFFFu) | uint32_t(sum[x] / 24) << 24;
        std::swap(above, here);
        std::swap(here, below);
    }
}
