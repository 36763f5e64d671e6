#include "engine/png.h"

// The row filters' byte loops (above all the Up filter, which most rows of a drawn picture use) are worth
// the vectorizer, which the build's -O2 keeps to loops of a known length.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include <emmintrin.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/inflate.h"

namespace {

const char kReader[] = "LoadPngImage";

// A work buffer kept from one picture to the next: fresh memory for every picture costs more than
// decoding it. Buffers above the limit are given back after each picture.
struct WorkBuffer {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> bytes;
    size_t capacity = 0;

    // Null when the memory cannot be had.
    uint8_t* Reserve(size_t size) {
        if (size > capacity) {
            bytes.reset();
            capacity = 0;
            bytes.reset(static_cast<uint8_t*>(std::malloc(size)));
            if (bytes != nullptr) capacity = size;
        }
        return bytes.get();
    }
    void Trim() {
        const size_t kKeptBytes = 32u << 20;
        if (capacity > kKeptBytes) *this = WorkBuffer{};
    }
};

struct PngReader {
    uint32_t crcTables[8][256];
    bool crcTablesBuilt = false;
    WorkBuffer joined;    // the image data chunks, joined
    WorkBuffer filtered;  // the inflated rows, each behind its filter-type byte
};
PngReader g_pngReader;

uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// CRC-32 eight bytes at a time: table k gives the CRC of a byte followed by k zero bytes.
uint32_t Crc32Update(uint32_t crc, const uint8_t* data, size_t length) {
    auto& table = g_pngReader.crcTables;
    if (!g_pngReader.crcTablesBuilt) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[0][n] = c;
        }
        for (size_t k = 1; k < 8; ++k) {
            for (uint32_t n = 0; n < 256; ++n) {
                table[k][n] = table[0][table[k - 1][n] & 0xFF] ^ (table[k - 1][n] >> 8);
            }
        }
        g_pngReader.crcTablesBuilt = true;
    }
    crc ^= 0xFFFFFFFFu;
    for (; length >= 8; length -= 8, data += 8) {
        const uint32_t low = crc ^ (uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 |
                                    uint32_t{data[3]} << 24);
        crc = table[7][low & 0xFF] ^ table[6][(low >> 8) & 0xFF] ^ table[5][(low >> 16) & 0xFF] ^
              table[4][low >> 24] ^ table[3][data[4]] ^ table[2][data[5]] ^ table[1][data[6]] ^
              table[0][data[7]];
    }
    for (; length > 0; --length, ++data) crc = table[0][(crc ^ *data) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

uint32_t Crc32(const uint8_t* data, size_t length) {
    return Crc32Update(0, data, length);
}

// The Paeth filter undone a four-byte pixel at a time, its bytes side by side in 16-bit lanes: the same
// choice as the byte loop below, left a where it is nearest to a + b - c, then upper b, then upper-left c.
void UnfilterPaethPixels(const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t length) {
    const __m128i zero = _mm_setzero_si128(), low = _mm_set1_epi16(0xFF);
    const auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    const auto pixel = [&](const uint8_t* p) {
        int32_t word;
        std::memcpy(&word, p, 4);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero);
    };
    __m128i a = zero, c = zero;
    for (size_t i = 0; i + 4 <= length; i += 4) {
        const __m128i b = pixel(prior + i);
        const __m128i towardsB = _mm_sub_epi16(b, c), towardsA = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(towardsB), pb = abs16(towardsA), pc = abs16(_mm_add_epi16(towardsB, towardsA));
        const __m128i smallest = _mm_min_epi16(pa, _mm_min_epi16(pb, pc));
        const __m128i takeA = _mm_cmpeq_epi16(pa, smallest);
        const __m128i takeB = _mm_andnot_si128(takeA, _mm_cmpeq_epi16(pb, smallest));
        __m128i nearest = _mm_or_si128(_mm_and_si128(takeA, a), _mm_and_si128(takeB, b));
        nearest = _mm_or_si128(nearest, _mm_andnot_si128(_mm_or_si128(takeA, takeB), c));
        a = _mm_and_si128(_mm_add_epi16(pixel(in + i), nearest), low);
        c = b;
        const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
        std::memcpy(out + i, &word, 4);
    }
}

// Undoes one row's filter from `in` into `out` (which may be the same row). `prior` is the unfiltered
// row above, all zero for the first row. The neighbours left of the row count as 0, so the first pixel
// needs no case of its own; kBpp, the distance to the left neighbour, is a constant so that the left
// pixel stays in registers.
template <size_t kBpp>
void UnfilterRow(uint8_t filter, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t length) {
    int left[kBpp] = {};
    int upperLeft[kBpp] = {};
    switch (filter) {
        case 0:
            if (out != in) std::memcpy(out, in, length);
            break;
        case 1:
            for (size_t i = 0; i < length; i += kBpp) {
                for (size_t c = 0; c < kBpp; ++c) out[i + c] = static_cast<uint8_t>(left[c] += in[i + c]);
            }
            break;
        case 2:
            for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(in[i] + prior[i]);
            break;
        case 3:
            for (size_t i = 0; i < length; i += kBpp) {
                for (size_t c = 0; c < kBpp; ++c) {
                    left[c] = (in[i + c] + ((left[c] + prior[i + c]) >> 1)) & 0xFF;
                    out[i + c] = static_cast<uint8_t>(left[c]);
                }
            }
            break;
        default:  // 4, and the undefined types above it, are undone as Paeth
            if constexpr (kBpp == 4) {
                UnfilterPaethPixels(in, prior, out, length);
                break;
            }
            for (size_t i = 0; i < length; i += kBpp) {
                for (size_t c = 0; c < kBpp; ++c) {
                    // Of left a, upper b and upper-left c, the one nearest a + b - c, preferring a, then b.
                    const int a = left[c], b = prior[i + c], ul = upperLeft[c];
                    const int pa = std::abs(b - ul), pb = std::abs(a - ul), pc = std::abs(a + b - 2 * ul);
                    const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc) ? b : ul;
                    left[c] = (in[i + c] + predicted) & 0xFF;
                    upperLeft[c] = b;
                    out[i + c] = static_cast<uint8_t>(left[c]);
                }
            }
            break;
    }
}

void UnfilterRow(uint8_t filter, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t length,
                 size_t bpp) {
    if (bpp == 1) UnfilterRow<1>(filter, in, prior, out, length);
    if (bpp == 3) UnfilterRow<3>(filter, in, prior, out, length);
    if (bpp == 4) UnfilterRow<4>(filter, in, prior, out, length);
}

void ExpandRgbRow(const uint8_t* in, uint8_t* out, size_t width, uint8_t alphaMode) {
    const uint8_t defaultAlpha = static_cast<uint8_t>(g_imageAlpha);
    uint8_t constant = 255;
    if (alphaMode == 3) constant = 128;
    if (alphaMode == 4) constant = 70;
    if (alphaMode == 5) constant = 150;
    if (alphaMode == 6) constant = defaultAlpha;
    for (size_t x = 0; x < width; ++x, in += 3, out += 4) {
        const uint8_t r = in[0], g = in[1], b = in[2];
        uint8_t alpha = constant;
        if (alphaMode == 1) {
            alpha = r + g + b < 10 ? 0 : defaultAlpha;
        } else if (alphaMode == 2) {
            float l = 0.2f * r / 255.0f + 0.7f * g / 255.0f + 0.1f * b / 255.0f;
            alpha = l > 0.7f ? 255 : l < 0.2f ? 0 : static_cast<uint8_t>((l - 0.2f) * 510.0f);
        } else if (alphaMode == 7) {
            if (std::abs(r - 255) < 3 && g < 3 && std::abs(b - 255) < 3) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            alpha = defaultAlpha;
        }
        out[0] = r;
        out[1] = g;
        out[2] = b;
        out[3] = alpha;
    }
}

void ExpandPaletteRow(const uint8_t* in, uint8_t* out, size_t width, const uint8_t* palette) {
    for (size_t x = 0; x < width; ++x, out += 4) {
        const uint8_t* entry = palette + in[x] * 3;
        out[0] = entry[0];
        out[1] = entry[1];
        out[2] = entry[2];
        out[3] = 255;
    }
}

struct Header {
    uint32_t width;
    uint32_t height;
    uint8_t colourType;
    size_t storedBpp;  // bytes per pixel in the stored rows
    size_t imageBpp;   // bytes per pixel in the Image
};

// The image data rows, each a filter-type byte and the row's bytes, unfiltered and converted into pixels.
// Grey and RGBA rows are unfiltered straight into the pixels; RGB and palette rows in place first.
void ConvertRows(const Header& header, uint8_t* filtered, const uint8_t* palette, uint8_t alphaMode,
                 uint8_t* pixels) {
    const size_t rowLength = header.storedBpp * header.width;
    const size_t stride = rowLength + 1;
    const size_t pixelRow = header.imageBpp * header.width;
    const bool direct = header.storedBpp == header.imageBpp;
    const std::vector<uint8_t> zeroRow(rowLength, 0);
    const uint8_t* prior = zeroRow.data();
    for (size_t y = 0; y < header.height; ++y) {
        uint8_t* row = filtered + stride * y;
        uint8_t* out = direct ? pixels + pixelRow * y : row + 1;
        UnfilterRow(row[0], row + 1, prior, out, rowLength, header.storedBpp);
        prior = out;
        if (header.colourType == 2) ExpandRgbRow(out, pixels + pixelRow * y, header.width, alphaMode);
        if (header.colourType == 3) ExpandPaletteRow(out, pixels + pixelRow * y, header.width, palette);
    }
}

// Reads the open file in one pass; returns what is wrong with it, or null once image->pixels is set.
const char* ReadPng(FILE* file, size_t fileSize, Image* image, uint8_t alphaMode) {
    // Signature (not compared), then the header chunk, taken to be IHDR of 13 bytes.
    uint8_t start[33];
    if (std::fread(start, 1, sizeof start, file) != sizeof start) return "file too short for a header";
    const uint8_t* ihdr = start + 16;
    Header header = {ReadBe32(ihdr), ReadBe32(ihdr + 4), ihdr[9], 0, 4};
    switch (header.colourType) {
        case 0:
            header.storedBpp = 1;
            header.imageBpp = 1;
            break;
        case 2:
            header.storedBpp = 3;
            break;
        case 3:
            header.storedBpp = 1;
            break;
        case 6:
            header.storedBpp = 4;
            break;
        default:
            return "unsupported colour type";
    }
    if (ihdr[8] != 8 || ihdr[12] != 0) return "only 8-bit samples without interlacing are read";
    image->width = header.width;
    image->height = header.height;
    image->isGrey = header.colourType == 0 ? 1 : 0;
    image->hasAlpha = header.colourType == 6 ? 1 : 0;
    if (Crc32(start + 12, 17) != ReadBe32(start + 29)) return "damaged header";
    // The inflated size must fit the decoder's 32-bit output positions (the top value marks an error).
    const uint64_t filteredSize = (uint64_t{header.width} * header.storedBpp + 1) * header.height;
    if (header.width == 0 || header.height == 0 || filteredSize >= kInflateError) {
        return "unsupported picture size";
    }
    if (uint64_t{header.width} * header.height > kMostImagePixels) return "picture too large";

    // The chunks up to IEND: image data with a matching CRC is joined, the palette taken, the rest skipped.
    // The joined data keep 16 zero bytes behind them for the decoder's look-ahead.
    std::array<uint8_t, 768> palette = {};
    uint8_t* joined = g_pngReader.joined.Reserve(fileSize + 16);
    if (joined == nullptr) return "out of memory";
    size_t joinedLength = 0;
    bool ended = false;
    for (size_t at = sizeof start; !ended;) {
        uint8_t chunk[8];  // length and type
        if (fileSize - at < 12 || std::fread(chunk, 1, 8, file) != 8) break;
        const uint32_t length = ReadBe32(chunk);
        if (length > fileSize - at - 12) break;
        uint8_t crc[4];
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0) {
            uint8_t* data = joined + joinedLength;
            if (std::fread(data, 1, length, file) != length || std::fread(crc, 1, 4, file) != 4) break;
            // A damaged chunk is left out, and the picture decoded from the others.
            if (Crc32Update(Crc32(chunk + 4, 4), data, length) == ReadBe32(crc)) joinedLength += length;
        } else if (std::memcmp(chunk + 4, "PLTE", 4) == 0) {
            if (length > palette.size()) return "palette of more than 256 entries";
            const bool read = std::fread(palette.data(), 1, length, file) == length;
            if (!read || std::fread(crc, 1, 4, file) != 4) break;
        } else {
            if (std::fseek(file, long{length} + 4, SEEK_CUR) != 0) break;
            ended = std::memcmp(chunk + 4, "IEND", 4) == 0;
        }
        at += size_t{length} + 12;
    }
    if (!ended) return "file ends before its last chunk";
    // DEFLATE expands at most 1032 to 1: a larger claim cannot be met, and is refused before allocating.
    if (joinedLength == 0 || filteredSize > uint64_t{joinedLength} * 1032 + 1024) {
        return "not enough image data for the picture";
    }
    std::memset(joined + joinedLength, 0, 16);

    uint8_t* filtered = g_pngReader.filtered.Reserve(filteredSize);
    if (filtered == nullptr) return "out of memory";
    g_inflate.outputLimit = static_cast<uint32_t>(filteredSize);
    const uint32_t reached = InflateZlib(joined, joinedLength, filtered, 0);
    if (reached == kInflateError) return "damaged image data";
    if (reached != filteredSize) return "image data end before the picture";

    const size_t pixelsSize = size_t{header.width} * header.height * header.imageBpp;
    auto* pixels = static_cast<uint8_t*>(std::malloc(pixelsSize));
    if (pixels == nullptr) return "out of memory";
    ConvertRows(header, filtered, palette.data(), alphaMode, pixels);
    image->pixels = pixels;
    return nullptr;
}

}  // namespace

void LoadPngImage(const char* path, Image* image, uint8_t alphaMode) {
    *image = Image{};
    size_t fileSize = 0;
    FILE* file = OpenImageFile(kReader, path, &fileSize);
    if (file == nullptr) return;
    const char* fault = ReadPng(file, fileSize, image, alphaMode);
    std::fclose(file);
    g_pngReader.joined.Trim();
    g_pngReader.filtered.Trim();
    if (fault != nullptr) TraceImageFault(kReader, path, fault);
}
