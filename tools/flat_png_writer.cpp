#include "tools/flat_png_writer.h"

#include <immintrin.h>
#include <sys/platform/x86.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr uint32_t kAdlerBase = 65521;
constexpr int kShortestMatch = 3;
constexpr int kLongestMatch = 258;
// Distances 1 to 4 (a repeated byte, an RGB or an RGBA pixel) have the fixed codes 0 to 3 and no extra bits.
constexpr int kNearDistances = 4;
constexpr int kDistanceBits = 5;
constexpr int kEndOfBlock = 256;
constexpr size_t kChunkBytes = size_t(1) << 16;  // the data of one IDAT chunk
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;
constexpr uint8_t kColourRgb = 2;
constexpr uint8_t kColourRgba = 6;

constexpr int kLengthBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                               31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int kLengthCodes = int(std::size(kLengthBase));

// Bits as deflate sends them: the first in the lowest place.
struct Code {
    uint32_t bits = 0;
    int length = 0;
};

constexpr uint32_t Reversed(uint32_t code, int length) {
    uint32_t out = 0;
    for (int i = 0; i < length; i++) out |= ((code >> i) & 1u) << (length - 1 - i);
    return out;
}

// A literal/length symbol in the fixed Huffman code.
constexpr Code FixedSymbol(int symbol) {
    if (symbol < 144) return {Reversed(uint32_t(0x30 + symbol), 8), 8};
    if (symbol < 256) return {Reversed(uint32_t(0x190 + symbol - 144), 9), 9};
    if (symbol < 280) return {Reversed(uint32_t(symbol - 256), 7), 7};
    return {Reversed(uint32_t(0xC0 + symbol - 280), 8), 8};
}

// Every literal, and every match at distances 1 to 4 as one code of length, extra bits and distance; made
// as the program is compiled.
struct FixedCodes {
    std::array<Code, 256> literal;
    Code end;
    std::array<std::array<Code, kLongestMatch + 1>, kNearDistances + 1> match;  // [distance][length]

    constexpr FixedCodes() {
        for (int i = 0; i < 256; i++) literal[size_t(i)] = FixedSymbol(i);
        end = FixedSymbol(kEndOfBlock);
        for (int distance = 1; distance <= kNearDistances; distance++) {
            int i = 0;
            for (int length = kShortestMatch; length <= kLongestMatch; length++) {
                while (i + 1 < kLengthCodes && kLengthBase[i + 1] <= length) i++;
                const Code symbol = FixedSymbol(kEndOfBlock + 1 + i);
                Code& code = match[size_t(distance)][size_t(length)];
                code.bits = symbol.bits | uint32_t(length - kLengthBase[i]) << symbol.length;
                code.length = symbol.length + kLengthExtra[i];
                code.bits |= Reversed(uint32_t(distance - 1), kDistanceBits) << code.length;
                code.length += kDistanceBits;
            }
        }
    }
};

// The reflected CRC-32 folded 64 and then 16 bytes at a step: each fold multiplies the bits so far by x to
// the power of the step (mod the polynomial) and adds the next bytes; the 128 bits left are reduced to 32.
// The constants are those powers of x, bit-reflected: x^(4*128+32) and x^(4*128-32) for the 64-byte step,
// x^(128+32) and x^(128-32) for the 16-byte one, x^64 for the last 64 to 32 bits, then the polynomial and
// its Barrett quotient. crc is the register as it stands (not inverted); size is at least 64, a multiple
// of 16.
[[gnu::target("pclmul,sse4.1")]] inline __m128i Fold(__m128i bits, __m128i by, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(bits, by, 0x00), _mm_clmulepi64_si128(bits, by, 0x11)),
                         next);
}

[[gnu::target("pclmul,sse4.1")]] uint32_t FoldCrc32(uint32_t crc, const uint8_t* data, size_t size) {
    const __m128i by64 = _mm_set_epi64x(0x1C6E41596, 0x154442BD4);
    const __m128i by16 = _mm_set_epi64x(0x0CCAA009E, 0x1751997D0);
    const __m128i last64 = _mm_set_epi64x(0, 0x163CD6124);
    const __m128i polynomial = _mm_set_epi64x(0x1F7011641, 0x1DB710641);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const auto load = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    __m128i x1 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(data + 16), x3 = load(data + 32), x4 = load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x1 = Fold(x1, by64, load(data));
        x2 = Fold(x2, by64, load(data + 16));
        x3 = Fold(x3, by64, load(data + 32));
        x4 = Fold(x4, by64, load(data + 48));
    }
    x1 = Fold(Fold(Fold(x1, by16, x2), by16, x3), by16, x4);
    for (; size >= 16; data += 16, size -= 16) x1 = Fold(x1, by16, load(data));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, by16, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), last64, 0x00));
    const __m128i quotient = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), polynomial, 0x10), low32);
    x1 = _mm_xor_si128(x1, _mm_clmulepi64_si128(quotient, polynomial, 0x00));
    return uint32_t(_mm_extract_epi32(x1, 1));
}

void PutBigEndian(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

bool WriteChunk(std::FILE* file, const char* type, const uint8_t* data, size_t size) {
    uint8_t head[8], tail[4];
    PutBigEndian(head, uint32_t(size));
    std::memcpy(head + 4, type, 4);
    uint32_t crc = FlatPngCrc32(0, head + 4, 4);
    if (size) crc = FlatPngCrc32(crc, data, size);
    PutBigEndian(tail, uint32_t(crc));
    return std::fwrite(head, 1, 8, file) == 8 && (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(tail, 1, 4, file) == 4;
}

// The compressed stream, written out in IDAT chunks as it fills them. Each code is stored with the bits
// still pending as one 8-byte word at the first byte not yet whole, and the whole bytes are passed: no test
// of how full the word is, which in a page's text would go either way at random.
static_assert(std::endian::native == std::endian::little);

// Where the next code goes. A loop over many codes takes a copy of its own (Take, then Give back), which
// the compiler keeps in registers: as far as it knows, the stores of the bytes could change the stream's
// own copy, which would then go to memory and back at every code.
struct BitCursor {
    uint8_t* at = nullptr;
    uint64_t pending = 0;  // fewer than 8 bits between codes
    uint64_t count = 0;

    // At most 57 bits at a time: the fewer than 8 pending and these fill at most the word.
    void Put(uint64_t bits, int length) {
        pending |= bits << count;
        count += uint64_t(length);
        std::memcpy(at, &pending, sizeof pending);
        const uint64_t whole = count / 8;
        at += whole;
        pending >>= whole * 8;
        count %= 8;
    }
};

class ChunkedBits {
public:
    // rowBytes: the most bytes one row's codes can take.
    ChunkedBits(std::FILE* file, size_t rowBytes)
        : file_(file), bytes_(kChunkBytes + rowBytes + kEndBytes + kWordBytes) {
        cursor_.at = bytes_.data();
    }

    // Before each row: a full chunk is written out, so that the row has room.
    void StartRow() {
        if (Size() >= kChunkBytes) Flush();
    }
    void Put(uint64_t bits, int length) { cursor_.Put(bits, length); }
    void Put(const Code& code) { Put(code.bits, code.length); }
    // Within a row only (see BitCursor).
    BitCursor Take() const { return cursor_; }
    void Give(const BitCursor& cursor) { cursor_ = cursor; }
    // Pads the bits to a whole byte, adds the bytes and writes the rest as the last chunk.
    bool Finish(const uint8_t* bytes, size_t n) {
        cursor_.count = (cursor_.count + 7) & ~uint64_t(7);
        for (size_t i = 0; i < n; i++) Put(bytes[i], 8);
        Flush();
        return ok_;
    }

private:
    static constexpr size_t kWordBytes = sizeof(uint64_t);
    // After the last row: the end-of-block code, the padding and the checksum.
    static constexpr size_t kEndBytes = 8;
    size_t Size() const { return size_t(cursor_.at - bytes_.data()); }
    void Flush() {
        if (Size()) ok_ = ok_ && WriteChunk(file_, "IDAT", bytes_.data(), Size());
        cursor_.at = bytes_.data();
    }
    std::FILE* file_;
    std::vector<uint8_t> bytes_;
    BitCursor cursor_;
    bool ok_ = true;
};

// The zlib stream's checksum of the uncompressed bytes, taken a run at a time. The sums are reduced once a
// row: a row of at most 8192 RGBA pixels keeps them far inside 64 bits.
struct Adler {
    uint64_t a = 1, b = 0;

    void Byte(uint32_t value) {
        a += value;
        b += a;
    }
    // `count` bytes of 0.
    void Zeros(uint64_t count) { b += count * a; }
    // m times over the bytes of a pixel whose sum is s and whose sum weighted from the last byte up
    // (channels x the first ... 1 x the last) is t.
    void Repeat(uint64_t m, uint64_t channels, uint64_t s, uint64_t t) {
        b += m * channels * a + channels * s * (m * (m - 1) / 2) + m * t;
        a += m * s;
    }
    void Reduce() {
        a %= kAdlerBase;
        b %= kAdlerBase;
    }
    uint32_t Value() const { return uint32_t(b << 16 | a); }
};

class RowCoder {
public:
    RowCoder(ChunkedBits* bits, int width, int channels) : bits_(*bits), width_(width), channels_(channels) {}

    void Repeated() {
        Literal(kFilterUp);
        Zeros(size_t(width_) * size_t(channels_));
        adler_.Reduce();
    }
    // The runs of a row (see WriteFlatPng); false when they do not add up to the width. words is how many
    // words they took.
    bool Runs(const uint32_t* runs, size_t* words) {
        Literal(kFilterNone);
        const uint32_t* token = runs;
        for (int x = 0; x < width_;) {
            const uint32_t n = *token & ~kFlatPngRun;
            if (n == 0 || n > uint32_t(width_ - x)) return false;
            if (*token & kFlatPngRun) {
                Pixel(token[1]);
                if (n > 1) Repeat(token[1], n - 1);
                token += 2;
            } else if (channels_ == 3) {
                LiteralsRgb(token + 1, n);
                token += 1 + n;
            } else {
                // A literal pixel the same as the one before it is still a match.
                const uint32_t mask = 0xFFFFFFFFu;
                Pixel(token[1]);
                for (uint32_t i = 1; i < n; i++) {
                    if (((token[i + 1] ^ token[i]) & mask) == 0)
                        Repeat(token[i + 1], 1);
                    else
                        Pixel(token[i + 1]);
                }
                token += 1 + n;
            }
            x += int(n);
        }
        adler_.Reduce();
        *words = size_t(token - runs);
        return true;
    }
    void End() { bits_.Put(codes_.end); }
    uint32_t Checksum() const { return adler_.Value(); }

private:
    void Literal(uint8_t value) {
        bits_.Put(codes_.literal[value]);
        adler_.Byte(value);
    }
    // count bytes of the distance's repeat, split into matches of deflate's lengths.
    void Match(int distance, size_t count) {
        const auto& codes = codes_.match[size_t(distance)];
        while (count > size_t(kLongestMatch)) {
            const size_t part = count - kLongestMatch < size_t(kShortestMatch) ? count - kShortestMatch : kLongestMatch;
            bits_.Put(codes[part]);
            count -= part;
        }
        bits_.Put(codes[count]);
    }
    void Zeros(size_t count) {
        const size_t literals = count - 1 < size_t(kShortestMatch) ? count : 1;
        for (size_t i = 0; i < literals; i++) bits_.Put(codes_.literal[0]);
        if (count > literals) Match(1, count - literals);
        adler_.Zeros(count);
    }
    // The pixel's bytes' sum s and their sum weighted from the last byte up (see Adler::Repeat).
    void Sums(uint32_t pixel, uint64_t* s, uint64_t* t) const {
        const uint32_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
        *s = r + g + b;
        *t = *s + r + g + r;
        if (channels_ == 4) {
            *t += *s + (pixel >> 24);
            *s += pixel >> 24;
        }
    }
    // An RGB pixel's three literals as one code, and its sums, kept by its colour.
    struct KnownColour {
        uint32_t colour = kNoColour;
        uint32_t bits = 0;
        int length = 0;
        uint16_t s = 0, t = 0;
    };
    static constexpr uint32_t kNoColour = 0xFFFFFFFFu;  // no RGB colour has its top byte
    // A page's drawing repeats a few hundred colours (text edges in each text colour on each background):
    // the table keeps most of them at hand.
    static constexpr int kKnownColourBits = 11;
    [[gnu::noinline]] void Learn(uint32_t colour, KnownColour* known) const {
        const Code& r = codes_.literal[colour & 0xFF];
        const Code& g = codes_.literal[(colour >> 8) & 0xFF];
        const Code& b = codes_.literal[colour >> 16];
        uint64_t s, t;
        Sums(colour, &s, &t);
        *known = {colour, r.bits | g.bits << r.length | b.bits << (r.length + g.length),
                  r.length + g.length + b.length, uint16_t(s), uint16_t(t)};
    }
    KnownColour& Known(uint32_t colour) { return Known(known_.data(), colour); }
    KnownColour& Known(KnownColour* table, uint32_t colour) const {
        KnownColour& known = table[(colour * 0x9E3779B1u) >> (32 - kKnownColourBits)];
        if (known.colour != colour) Learn(colour, &known);
        return known;
    }
    // n literal RGB pixels. One the same as the one before it in R, G and B is a match one pixel back,
    // with the one before's sums. Most of a page's coding is here: two pixels' codes go out at a time
    // (27 bits each at most), and the stream and the sums are kept in locals (see BitCursor).
    void LiteralsRgb(const uint32_t* pixels, uint32_t n) {
        const Code again = codes_.match[3][3];
        BitCursor bits = bits_.Take();
        uint64_t a = adler_.a, b = adler_.b;
        KnownColour* const table = known_.data();
        uint32_t previous = kNoColour;
        const auto code = [&](uint32_t pixel, uint64_t* out, int* length) {
            const uint32_t colour = pixel & 0xFFFFFFu;
            const KnownColour& known = Known(table, colour);
            // Chosen, not branched on: in text either is as likely.
            const bool same = colour == previous;
            *out = same ? again.bits : known.bits;
            *length = same ? again.length : known.length;
            // Adler::Repeat over the pixel's three bytes once.
            b += 3 * a + known.t;
            a += known.s;
            previous = colour;
        };
        uint64_t first, second;
        int firstLength, secondLength;
        uint32_t i = 0;
        for (; i + 2 <= n; i += 2) {
            code(pixels[i], &first, &firstLength);
            code(pixels[i + 1], &second, &secondLength);
            bits.Put(first | second << firstLength, firstLength + secondLength);
        }
        if (i < n) {
            code(pixels[i], &first, &firstLength);
            bits.Put(first, firstLength);
        }
        bits_.Give(bits);
        adler_.a = a;
        adler_.b = b;
    }
    [[gnu::always_inline]] void Pixel(uint32_t pixel) {
        if (channels_ == 3) {
            const KnownColour& known = Known(pixel & 0xFFFFFFu);
            bits_.Put(known.bits, known.length);
            adler_.Repeat(1, 3, known.s, known.t);
            return;
        }
        const Code& r = codes_.literal[pixel & 0xFF];
        const Code& g = codes_.literal[(pixel >> 8) & 0xFF];
        const Code& b = codes_.literal[(pixel >> 16) & 0xFF];
        bits_.Put(r.bits | g.bits << r.length | b.bits << (r.length + g.length), r.length + g.length + b.length);
        if (channels_ == 4) bits_.Put(codes_.literal[pixel >> 24]);
        uint64_t s, t;
        Sums(pixel, &s, &t);
        adler_.Repeat(1, uint64_t(channels_), s, t);
    }
    // The pixel again count more times, as a match one pixel back.
    void Repeat(uint32_t pixel, uint32_t count) {
        Match(channels_, size_t(count) * size_t(channels_));
        uint64_t s, t;
        Sums(pixel, &s, &t);
        adler_.Repeat(count, uint64_t(channels_), s, t);
    }

    static constexpr FixedCodes codes_{};
    std::vector<KnownColour> known_ = std::vector<KnownColour>(size_t(1) << kKnownColourBits);
    ChunkedBits& bits_;
    Adler adler_;
    int width_;
    int channels_;
};


// Word by word up to the first difference: runs may end before above does, but not before a difference.
bool SameRuns(const std::vector<uint32_t>& above, const uint32_t* runs) {
    for (size_t i = 0; i < above.size(); i++)
        if (runs[i] != above[i]) return false;
    return true;
}

constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Deflate with a 32 KB window, no dictionary, the check bits making the pair a multiple of 31.
constexpr uint8_t kZlibHeader[] = {0x78, 0x01};
constexpr int kFinalFixedBlock = 1 | 1 << 1;

}  // namespace

uint32_t FlatPngCrc32(uint32_t crc, const uint8_t* data, size_t size) {
    // The C library's own reading of the processor: asking it afresh costs a start-up check of its own.
    static const bool folds = CPU_FEATURE_ACTIVE(PCLMULQDQ) && CPU_FEATURE_ACTIVE(SSE4_1);
    constexpr size_t kFoldUnit = 16, kShortestFold = 64;
    if (folds && size >= kShortestFold) {
        const size_t folded = size & ~(kFoldUnit - 1);
        crc = ~FoldCrc32(~crc, data, folded);
        data += folded;
        size -= folded;
    }
    return size ? uint32_t(crc32(crc, data, uInt(size))) : crc;
}

bool WriteFlatPng(const std::string& path, int width, int height, int channels,
                  const std::function<const uint32_t*(int y, std::vector<uint32_t>* scratch)>& readRow) {
    if (width <= 0 || height <= 0 || width > 8192 || (channels != 3 && channels != 4)) return false;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code error;
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    // A file already there is written over in place and then cut to the new length, not emptied first:
    // its cached pages are reused, and the file system does not start writing an emptied file out at its
    // close.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (!file) file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    uint8_t header[13] = {};
    PutBigEndian(header, uint32_t(width));
    PutBigEndian(header + 4, uint32_t(height));
    header[8] = 8;
    header[9] = channels == 3 ? kColourRgb : kColourRgba;
    bool ok = std::fwrite(kSignature, 1, sizeof kSignature, file) == sizeof kSignature &&
              WriteChunk(file, "IHDR", header, sizeof header);
    // A byte of the row costs at most a 9-bit literal; a match stands for at least 3 bytes in fewer bits.
    ChunkedBits bits(file, (size_t(width) * size_t(channels) + 1) * 9 / 8 + 1);
    bits.Put(uint32_t(kZlibHeader[0]) | uint32_t(kZlibHeader[1]) << 8, 16);
    bits.Put(kFinalFixedBlock, 3);
    RowCoder coder(&bits, width, channels);
    // The runs of the last row coded in full: a row whose runs are the same is a repeat.
    std::vector<uint32_t> scratch, above;
    for (int y = 0; y < height && ok; y++) {
        bits.StartRow();
        const uint32_t* runs = readRow(y, &scratch);
        if (!runs) {
            ok = y > 0;
            coder.Repeated();
            continue;
        }
        if (y > 0 && SameRuns(above, runs)) {
            coder.Repeated();
            continue;
        }
        size_t words = 0;
        ok = coder.Runs(runs, &words);
        above.assign(runs, runs + words);
    }
    coder.End();
    uint8_t checksum[4];
    PutBigEndian(checksum, coder.Checksum());
    ok = bits.Finish(checksum, sizeof checksum) && ok && WriteChunk(file, "IEND", nullptr, 0) &&
         std::fflush(file) == 0 && ftruncate(fileno(file), ftello(file)) == 0;
    return std::fclose(file) == 0 && ok;
}
