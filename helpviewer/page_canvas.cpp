#include "helpviewer/page_canvas.h"

// The blur's row loops and the fills of rows are worth the vectorizer, which the build's -O2 leaves out
// (or, for loops of any length, keeps to its cheapest model).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include <immintrin.h>
#if !defined(__clang__)
#include <sys/platform/x86.h>
#endif

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

void FillPixels(uint32_t* out, size_t count, uint32_t colour) {
    // Sixteen pixels a step: a new band is 32 rows of them, and the loop's own count and test would
    // otherwise cost as much as its stores.
    const __m128i four = _mm_set1_epi32(int(colour));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        auto* at = reinterpret_cast<__m128i*>(out + i);
        _mm_storeu_si128(at, four);
        _mm_storeu_si128(at + 1, four);
        _mm_storeu_si128(at + 2, four);
        _mm_storeu_si128(at + 3, four);
    }
    for (; i < count; i++) out[i] = colour;
}

void PageCanvas::Resize(int width, int bound) {
    width_ = std::clamp(width, 0, kCanvasMostWidth);
    bound_ = std::max(bound, 0);
    bands_.clear();
    chunks_.clear();
    current_ = -1;
    spares_.clear();
    scratch_.reset();
}

void PageCanvas::Clear(uint32_t colour) {
    fill_ = colour;
    for (Band& band : bands_) Recycle(band.pixels);
    bands_.clear();
    for (Chunk& chunk : chunks_) FreeChunk(chunk);
    chunks_.clear();
    current_ = -1;
}

std::unique_ptr<uint32_t[]> PageCanvas::BandPixels() {
    if (spares_.empty()) return std::unique_ptr<uint32_t[]>(new uint32_t[size_t(width_) * kCanvasBandRows]);
    std::unique_ptr<uint32_t[]> pixels = std::move(spares_.back());
    spares_.pop_back();
    return pixels;
}

void PageCanvas::Recycle(std::unique_ptr<uint32_t[]>& pixels) {
    if (pixels) spares_.push_back(std::move(pixels));
}

uint32_t* PageCanvas::StorePacked(Band& band, size_t count) {
    const size_t bandWords = size_t(width_) * kCanvasBandRows;
    if (current_ < 0 || chunks_[size_t(current_)].capacity - chunks_[size_t(current_)].used < count) {
        if (current_ >= 0 && chunks_[size_t(current_)].bands == 0) FreeChunk(chunks_[size_t(current_)]);
        const auto free = std::find_if(chunks_.begin(), chunks_.end(), [](const Chunk& c) { return !c.words; });
        current_ = int(free - chunks_.begin());
        if (free == chunks_.end()) chunks_.emplace_back();
        Chunk& chunk = chunks_[size_t(current_)];
        // A band of rows that hardly pack can take a little more than a band's pixels: a chunk of its own.
        chunk.capacity = std::max(count, bandWords);
        chunk.words = count <= bandWords ? BandPixels() : std::make_unique_for_overwrite<uint32_t[]>(count);
    }
    Chunk& chunk = chunks_[size_t(current_)];
    uint32_t* at = chunk.words.get() + chunk.used;
    chunk.used += count;
    chunk.bands++;
    band.chunk = current_;
    band.packed = at;
    band.packedWords = uint32_t(count);
    return at;
}

void PageCanvas::ReleasePacked(Band& band) {
    if (band.chunk < 0) return;
    Chunk& chunk = chunks_[size_t(band.chunk)];
    if (--chunk.bands == 0) {
        if (band.chunk == current_)
            chunk.used = 0;  // filled again from its start
        else
            FreeChunk(chunk);
    }
    band.chunk = -1;
    band.packed = nullptr;
    band.packedWords = 0;
}

void PageCanvas::FreeChunk(Chunk& chunk) {
    if (chunk.capacity == size_t(width_) * kCanvasBandRows)
        Recycle(chunk.words);
    else
        chunk.words.reset();
    chunk = Chunk{};
}

namespace {

constexpr uint32_t kRunFlag = kCanvasRun;
// Shorter runs stay among the literal pixels around them.
constexpr int kShortestRun = 3;

// Packing compares eight pixels at a step where the processor has AVX2, else four (the fill colour's runs
// at a span's edges are followed four at a step); a mask has a bit a pixel, the first pixel's lowest.
struct FourLanes {
    static constexpr int kLanes = 4;
    static constexpr unsigned kAll = 0xF;
    static __m128i Load(const uint32_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
    static void Copy(const uint32_t* from, uint32_t* to) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), Load(from)); }
    // Each pixel that is the same as the one after it.
    static unsigned SameAsNext(const uint32_t* at) {
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(Load(at), Load(at + 1)))));
    }
    static unsigned Equal(const uint32_t* at, uint32_t colour) {
        return unsigned(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(Load(at), _mm_set1_epi32(int(colour))))));
    }
};

struct EightLanes {
    static constexpr int kLanes = 8;
    [[gnu::target("avx2")]] static __m256i Load(const uint32_t* at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    [[gnu::target("avx2")]] static void Copy(const uint32_t* from, uint32_t* to) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), Load(from));
    }
    [[gnu::target("avx2")]] static unsigned SameAsNext(const uint32_t* at) {
        return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(Load(at), Load(at + 1)))));
    }
};

// The end of the run of pixels equal to colour from x on.
template <class Lanes>
int RunEnd(const uint32_t* row, int x, int width, uint32_t colour) {
    for (; x + Lanes::kLanes <= width; x += Lanes::kLanes) {
        const unsigned equal = Lanes::Equal(row + x, colour);
        if (equal != Lanes::kAll) return x + std::countr_one(equal);
    }
    while (x < width && row[x] == colour) x++;
    return x;
}

// A packed row never takes more words than this: a run of literals takes one more than its pixels, but
// every run of literals but the last is followed by a run of one colour, which takes fewer.
size_t MostPackedWords(int width) { return size_t(width) + 1; }

// Bit i of the mask, at word i / 64: pixel i is the same as pixel i + 1. Eight pixels (or four) at a
// compare; the last pixel has no bit.
template <class Lanes>
void SameAsNextMask(const uint32_t* row, int width, uint64_t* mask) {
    static_assert(64 % Lanes::kLanes == 0, "a compare's bits stay within one word");
    std::fill_n(mask, size_t(width + 63) / 64, uint64_t(0));
    int x = 0;
    for (; x + Lanes::kLanes + 1 <= width; x += Lanes::kLanes)
        mask[x / 64] |= uint64_t(Lanes::SameAsNext(row + x)) << (x % 64);
    for (; x + 1 < width; x++) mask[x / 64] |= uint64_t(row[x] == row[x + 1]) << (x % 64);
}

// The first set bit of the words at or after bit `from`, or `end` when there is none before it.
int NextSetBit(const uint64_t* words, int from, int end) {
    if (from >= end) return end;
    size_t word = size_t(from) / 64;
    uint64_t bits = words[word] & (~uint64_t(0) << (from % 64));
    while (bits == 0) {
        if (++word * 64 >= size_t(end)) return end;
        bits = words[word];
    }
    return std::min(int(word * 64) + std::countr_zero(bits), end);
}

int NextClearBit(const uint64_t* words, int from, int end) {
    if (from >= end) return end;
    size_t word = size_t(from) / 64;
    uint64_t bits = ~words[word] & (~uint64_t(0) << (from % 64));
    while (bits == 0) {
        if (++word * 64 >= size_t(end)) return end;
        bits = ~words[word];
    }
    return std::min(int(word * 64) + std::countr_zero(bits), end);
}

// Row's packed form into out, which has room for MostPackedWords; returns the words written. A run is
// a stretch of kShortestRun or more equal pixels, found from the row's mask of pixels equal to the next:
// where two bits in a row are set, three pixels are equal, and the run ends at the next clear bit. The
// pixels between runs are copied as literals a step at a time.
template <class Lanes>
size_t PackRowWith(const uint32_t* row, int width, uint32_t* out) {
    static_assert(kShortestRun == 3, "a run is found as two pairs of equal pixels in a row");
    constexpr int kMostWords = (kCanvasMostWidth + 63) / 64;
    uint64_t same[kMostWords], runStart[kMostWords];
    const int words = (width + 63) / 64;
    SameAsNextMask<Lanes>(row, width, same);
    for (int w = 0; w < words; w++)
        runStart[w] = same[w] & (same[w] >> 1 | (w + 1 < words ? same[w + 1] << 63 : 0));
    uint32_t* const start = out;
    const auto literals = [&](int from, int end) {
        if (end <= from) return;
        *out++ = uint32_t(end - from);
        int x = from;
        for (; x + Lanes::kLanes <= end; x += Lanes::kLanes, out += Lanes::kLanes) Lanes::Copy(row + x, out);
        for (; x < end; x++) *out++ = row[x];
    };
    int literalStart = 0;
    for (int x = NextSetBit(runStart, 0, width); x < width; x = NextSetBit(runStart, x, width)) {
        // A run found this way begins where its colour does: the pixel before it, if it were the same,
        // would have been found first (or ended the run before it).
        const int end = NextClearBit(same, x, width) + 1;
        literals(literalStart, x);
        *out++ = kRunFlag | uint32_t(end - x);
        *out++ = row[x];
        literalStart = x = end;
    }
    literals(literalStart, width);
    return size_t(out - start);
}

// Each is one function with its scans inlined, the wide one compiled for AVX2.
[[gnu::flatten]] size_t PackRowNarrow(const uint32_t* row, int width, uint32_t* out) {
    return PackRowWith<FourLanes>(row, width, out);
}
[[gnu::target("avx2"), gnu::flatten]] size_t PackRowWide(const uint32_t* row, int width, uint32_t* out) {
    return PackRowWith<EightLanes>(row, width, out);
}

// The C library's reading of the processor, where the compiler takes its header (clang's C++ does not):
// asking the processor afresh costs a start-up check of its own.
bool HasAvx2() {
#if defined(__clang__)
    return __builtin_cpu_supports("avx2");
#else
    return CPU_FEATURE_ACTIVE(AVX2);
#endif
}

size_t PackRow(const uint32_t* row, int width, uint32_t* out) {
    static const auto pack = HasAvx2() ? PackRowWide : PackRowNarrow;
    return pack(row, width, out);
}

// A written row whose own pixels are [from, to), the rest being the fill colour, packed as PackRow packs
// the whole row. Each end of the span is the row's own or at least kShortestRun pixels from it.
size_t PackRowSpan(const uint32_t* row, int from, int to, int width, uint32_t fill, uint32_t* out) {
    if (from == 0 && to == width) return PackRow(row, width, out);
    // The fill's run on the left goes on over the span's first pixels of the fill colour, and the one on
    // the right back over its last: between them the span is packed as it stands.
    const int head = from > 0 ? RunEnd<FourLanes>(row, from, to, fill) : 0;
    int tail = to;
    if (to < width)
        while (tail > std::max(head, from) && row[tail - 1] == fill) tail--;
    uint32_t* const start = out;
    if (head >= tail) {
        // Nothing but the fill.
        *out++ = kRunFlag | uint32_t(width);
        *out++ = fill;
        return size_t(out - start);
    }
    if (head > 0) {
        *out++ = kRunFlag | uint32_t(head);
        *out++ = fill;
    }
    out += PackRow(row + head, tail - head, out);
    if (tail < width) {
        *out++ = kRunFlag | uint32_t(width - tail);
        *out++ = fill;
    }
    return size_t(out - start);
}

// Pixels [x, x + count) of a packed row into out.
void ReadPackedRow(const uint32_t* token, int x, int count, uint32_t* out) {
    const int end = x + count;
    for (int at = 0; at < end;) {
        const bool run = (*token & kRunFlag) != 0;
        const int n = int(*token & ~kRunFlag);
        const int from = std::max(at, x), to = std::min(at + n, end);
        if (from < to) {
            if (run) {
                FillPixels(out + (from - x), size_t(to - from), token[1]);
            } else {
                std::copy(token + 1 + (from - at), token + 1 + (to - at), out + (from - x));
            }
        }
        token += run ? 2 : 1 + n;
        at += n;
    }
}

static_assert(kCanvasBandRows == 32, "a band's written rows are the bits of 32");
uint32_t RowBit(int r) { return uint32_t(1) << r; }

}  // namespace

uint32_t* PageCanvas::Row(int y, int x0, int x1) {
    assert(y >= 0 && y < bound_);
    const size_t band = size_t(y) / kCanvasBandRows;
    while (bands_.size() <= band) {
        bands_.emplace_back();
        bands_.back().pixels = BandPixels();
    }
    Band& stored = bands_[band];
    if (!stored.pixels) Unpack(stored);
    const int r = y % kCanvasBandRows;
    uint32_t* row = stored.pixels.get() + size_t(r) * size_t(width_);
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_);
    if (x0 >= x1) return row;
    // A span ending fewer pixels from the row's end than a run would take reaches the end: packing then
    // never has to read the fill colour beside it from pixels that were never set.
    if (x0 < kShortestRun) x0 = 0;
    if (width_ - x1 < kShortestRun) x1 = width_;
    uint16_t& from = stored.from[r];
    uint16_t& to = stored.to[r];
    if (!(stored.written & RowBit(r))) {
        FillPixels(row + x0, size_t(x1 - x0), fill_);
        from = uint16_t(x0);
        to = uint16_t(x1);
        stored.written |= RowBit(r);
        return row;
    }
    if (x0 < from) {
        FillPixels(row + x0, size_t(from - x0), fill_);
        from = uint16_t(x0);
    }
    if (x1 > to) {
        FillPixels(row + to, size_t(x1 - to), fill_);
        to = uint16_t(x1);
    }
    return row;
}

void PageCanvas::ReadRow(int y, int x, int count, uint32_t* out) const {
    assert(y >= 0 && y < bound_ && x >= 0 && count >= 0 && x + count <= width_);
    const size_t band = size_t(y) / kCanvasBandRows;
    if (band >= bands_.size()) {
        FillPixels(out, size_t(count), fill_);
        return;
    }
    const Band& stored = bands_[band];
    const int r = y % kCanvasBandRows;
    if (stored.pixels && !(stored.written & RowBit(r))) {
        FillPixels(out, size_t(count), fill_);
    } else if (stored.pixels) {
        // The row's own span within [x, x + count), and the fill either side of it.
        const int end = x + count;
        const int from = std::clamp(int(stored.from[r]), x, end), to = std::clamp(int(stored.to[r]), from, end);
        FillPixels(out, size_t(from - x), fill_);
        std::copy(stored.pixels.get() + size_t(r) * size_t(width_) + size_t(from),
                  stored.pixels.get() + size_t(r) * size_t(width_) + size_t(to), out + (from - x));
        FillPixels(out + (to - x), size_t(end - to), fill_);
    } else {
        ReadPackedRow(stored.packed + stored.rowStart[size_t(r)], x, count, out);
    }
}

bool PageCanvas::RepeatsAbove(int y) const {
    assert(y >= 0 && y < bound_);
    if (y == 0) return false;
    const size_t band = size_t(y) / kCanvasBandRows;
    if (band >= bands_.size()) return size_t(y - 1) / kCanvasBandRows >= bands_.size();
    const Band& stored = bands_[band];
    const int r = y % kCanvasBandRows;
    return !stored.pixels && r > 0 && stored.rowStart[size_t(r)] == stored.rowStart[size_t(r - 1)];
}

const uint32_t* PageCanvas::PackedRow(int y, std::vector<uint32_t>* scratch) const {
    assert(y >= 0 && y < bound_ && width_ > 0);
    const size_t band = size_t(y) / kCanvasBandRows;
    // Never made smaller, so that it is not cleared again at every row.
    if (scratch->size() < MostPackedWords(width_)) scratch->resize(MostPackedWords(width_));
    const int r = y % kCanvasBandRows;
    if (band >= bands_.size() || (bands_[band].pixels && !(bands_[band].written & RowBit(r)))) {
        (*scratch)[0] = kRunFlag | uint32_t(width_);
        (*scratch)[1] = fill_;
        return scratch->data();
    }
    const Band& stored = bands_[band];
    if (!stored.pixels) return stored.packed + stored.rowStart[size_t(r)];
    PackRowSpan(stored.pixels.get() + size_t(r) * size_t(width_), stored.from[r], stored.to[r], width_, fill_,
                scratch->data());
    return scratch->data();
}

uint32_t PageCanvas::At(int x, int y) const {
    uint32_t pixel = 0;
    ReadRow(y, x, 1, &pixel);
    return pixel;
}

void PageCanvas::Pack() {
    PackAbove(StoredRows());
    spares_.clear();
    scratch_.reset();
}

void PageCanvas::PackAbove(int y) {
    const size_t whole = size_t(std::clamp(y, 0, StoredRows()) / kCanvasBandRows);
    for (size_t b = 0; b < whole; b++) {
        Band& band = bands_[b];
        if (!band.pixels) continue;
        // Packed into the canvas's own scratch, with room for the worst a band can take, and then copied
        // into the store at its size.
        if (!scratch_) scratch_ = std::make_unique_for_overwrite<uint32_t[]>(kCanvasBandRows * MostPackedWords(width_));
        size_t size = 0;
        for (int r = 0; r < kCanvasBandRows; r++) {
            const uint32_t* row = band.pixels.get() + size_t(r) * size_t(width_);
            const bool written = band.written & RowBit(r), aboveWritten = r > 0 && (band.written & RowBit(r - 1));
            // A row the same as the one above shares its packed form; two rows never written are the same.
            // Written rows are compared when they were handed out over the same span (a row the same as
            // the one above over another span is only packed again).
            const bool sameSpans = aboveWritten && band.from[r] == band.from[r - 1] && band.to[r] == band.to[r - 1];
            const size_t spanBytes = size_t(band.to[r] - band.from[r]) * sizeof(uint32_t);
            if (r > 0 && (written ? sameSpans && std::memcmp(row + band.from[r], row - width_ + band.from[r],
                                                             spanBytes) == 0
                                  : !aboveWritten)) {
                band.rowStart[size_t(r)] = band.rowStart[size_t(r - 1)];
                continue;
            }
            band.rowStart[size_t(r)] = uint32_t(size);
            if (written) {
                size += PackRowSpan(row, band.from[r], band.to[r], width_, fill_, scratch_.get() + size);
            } else {
                scratch_[size++] = kRunFlag | uint32_t(width_);
                scratch_[size++] = fill_;
            }
        }
        band.rowStart[kCanvasBandRows] = uint32_t(size);
        // The band's pixels first go among the spares, so that the store can take them as its next chunk.
        band.written = 0;
        Recycle(band.pixels);
        std::copy_n(scratch_.get(), size, StorePacked(band, size));
    }
}

void PageCanvas::Unpack(Band& band) {
    band.pixels = BandPixels();
    band.written = ~uint32_t(0);
    std::fill(std::begin(band.from), std::end(band.from), uint16_t(0));
    std::fill(std::begin(band.to), std::end(band.to), uint16_t(width_));
    for (int r = 0; r < kCanvasBandRows; r++)
        ReadPackedRow(band.packed + band.rowStart[size_t(r)], 0, width_, band.pixels.get() + size_t(r) * size_t(width_));
    ReleasePacked(band);
}

size_t PageCanvas::StoredBytes() const {
    size_t bytes = 0;
    for (const Band& band : bands_)
        if (band.pixels) bytes += size_t(width_) * kCanvasBandRows * 4;
    for (const Chunk& chunk : chunks_) bytes += chunk.capacity * 4;
    return bytes;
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
            if ((y + 1) % kCanvasBandRows == 0) canvas.PackAbove(y + 1);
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
        // A band whose last row is written is done.
        if ((y + 1) % kCanvasBandRows == 0) canvas.PackAbove(y + 1);
    }
}
