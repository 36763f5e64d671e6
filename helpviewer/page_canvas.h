#pragma once
// The pixels a help page is drawn into: `width` across and at most `bound` rows down, stored in bands of
// kCanvasBandRows rows only as far down as drawing has reached. Rows below the stored bands hold the
// colour the canvas was last cleared to, so a short page costs only its own rows. A finished page can be
// packed: its rows' runs of one colour (the background between words and lines) are stored once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int kCanvasBandRows = 32;  // a bit a row in Band::written
constexpr int kCanvasMostWidth = 65535;  // a row's written span is kept in 16 bits
// In a packed row, the mark of a run's count (see PageCanvas::Band::packed).
constexpr uint32_t kCanvasRun = 0x80000000u;

class PageCanvas {
public:
    PageCanvas() = default;
    PageCanvas(int width, int bound) { Resize(width, bound); }

    // Drops every stored row.
    void Resize(int width, int bound);
    // Every row becomes `colour`; the stored bands are given back.
    void Clear(uint32_t colour);
    // Row y (0 <= y < bound), stored from here on; a packed band is unpacked first. All of it may be
    // written.
    uint32_t* Row(int y) { return Row(y, 0, width_); }
    // The same for a caller that reads and writes only pixels x0 to x1 - 1 of the row (clipped to it):
    // only those of a fresh row are set to the fill colour, and only the part of a row ever handed out is
    // compared and packed (the rest is the fill).
    uint32_t* Row(int y, int x0, int x1);
    // Pixels x to x + count - 1 of row y (all inside the canvas) into out.
    void ReadRow(int y, int x, int count, uint32_t* out) const;
    uint32_t At(int x, int y) const;
    // True when row y (0 < y < bound) is known at a glance to hold the pixels of row y - 1: a packed row
    // stored once for both, or two rows below the stored bands. False says nothing.
    bool RepeatsAbove(int y) const;
    // Row y in the packed form (see Band::packed): the band's own when it is packed, else packed into
    // scratch. Valid until the canvas or scratch changes.
    const uint32_t* PackedRow(int y, std::vector<uint32_t>* scratch) const;
    // Every stored band in its packed form; for a canvas that is only read from now on (the bands and
    // the packing space kept for reuse are given back too).
    void Pack();
    // The same for the bands wholly above row y, which drawing has left behind.
    void PackAbove(int y);
    // Bytes the stored bands take.
    size_t StoredBytes() const;

    int Width() const { return width_; }
    int Bound() const { return bound_; }
    // Rows stored so far: a whole number of bands, at most the bound rounded up to a band.
    int StoredRows() const { return int(bands_.size()) * kCanvasBandRows; }
    uint32_t Fill() const { return fill_; }

private:
    int width_ = 0;
    int bound_ = 0;
    uint32_t fill_ = 0;
    struct Band {
        std::unique_ptr<uint32_t[]> pixels;  // null once packed
        // The rows of pixels that hold the band's own: a row not yet handed out is the fill colour, never
        // written, and packs without being read.
        uint32_t written = 0;
        // A written row's pixels from[r] to to[r] - 1 are its own; the rest are the fill colour, unset.
        // Each end is the row's own or as far from it as packing's shortest run (see Row).
        uint16_t from[kCanvasBandRows] = {};
        uint16_t to[kCanvasBandRows] = {};
        // Packed rows, held in the store's chunk `chunk` (-1 while unpacked): a word n < 2^31 followed by n
        // pixels, or 2^31 + n followed by one pixel n times.
        const uint32_t* packed = nullptr;
        uint32_t packedWords = 0;
        int chunk = -1;
        // kCanvasBandRows + 1 offsets into packed; a row that repeats the one above has its offset.
        uint32_t rowStart[kCanvasBandRows + 1] = {};
    };
    // The store of packed bands: chunks of a band's size, filled one band after another. A new chunk is a
    // band's pixels that packing gave up when there is one, so that packed rows go into memory already
    // touched rather than fresh pages; a chunk no band is left in goes back among the spares.
    struct Chunk {
        std::unique_ptr<uint32_t[]> words;  // null for a slot free for reuse
        size_t capacity = 0;
        size_t used = 0;
        int bands = 0;
    };
    // Room for count words in the store, counted to the band, which records where.
    uint32_t* StorePacked(Band& band, size_t count);
    void ReleasePacked(Band& band);
    void FreeChunk(Chunk& chunk);
    void Unpack(Band& band);
    // A band's pixels, unfilled: one that packing gave up when there is one, so that drawing down a long
    // page keeps reusing the same few bands' memory rather than touching fresh pages.
    std::unique_ptr<uint32_t[]> BandPixels();
    void Recycle(std::unique_ptr<uint32_t[]>& pixels);
    std::vector<Band> bands_;
    std::vector<Chunk> chunks_;
    int current_ = -1;  // the chunk being filled
    std::vector<std::unique_ptr<uint32_t[]>> spares_;
    // Packing space for one band at its largest, kept for the next band.
    std::unique_ptr<uint32_t[]> scratch_;
};

// count pixels of one colour from out on, sixteen at a step.
void FillPixels(uint32_t* out, size_t count, uint32_t colour);

// The help panel's softening of the alpha channel over rows 0 to height - 1: each alpha becomes its
// 3 x 3 neighbourhood weighted 2 3 2 / 3 4 3 / 2 3 2 over 24, neighbours outside those rows adding nothing.
// Bands are unpacked as it reaches them and packed again behind it.
void BlurCanvasAlpha(PageCanvas& canvas, int height);
