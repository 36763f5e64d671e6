#include "engine/png.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/inflate.h"

namespace {

const char kReader[] = "LoadPngImage";

struct PngReader {
    std::array<uint32_t, 256> crcTable;
    bool crcTableBuilt = false;
};
PngReader g_pngReader;

uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

uint32_t Crc32(const uint8_t* data, size_t length) {
    if (!g_pngReader.crcTableBuilt) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            g_pngReader.crcTable[n] = c;
        }
        g_pngReader.crcTableBuilt = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) crc = g_pngReader.crcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// A chunk's CRC covers its type and data; the stored value follows the data.
bool ChunkCrcMatches(const uint8_t* type, uint32_t length) {
    return Crc32(type, size_t{length} + 4) == ReadBe32(type + 4 + length);
}

int PaethPredictor(int a, int b, int c) {
    int pa = std::abs(b - c);
    int pb = std::abs(a - c);
    int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return a;
    if (pb <= pc) return b;
    return c;
}

// Undoes one row's filter from `in` into `out` (which may be the same row). `prior` is the unfiltered
// row above, all zero for the first row; bpp is the distance to the left neighbour.
void UnfilterRow(uint8_t filter, const uint8_t* in, const uint8_t* prior, uint8_t* out, size_t length,
                 size_t bpp) {
    switch (filter) {
        case 0:
            if (out != in) std::memcpy(out, in, length);
            break;
        case 1:
            for (size_t i = 0; i < bpp; ++i) out[i] = in[i];
            for (size_t i = bpp; i < length; ++i) out[i] = static_cast<uint8_t>(in[i] + out[i - bpp]);
            break;
        case 2:
            for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(in[i] + prior[i]);
            break;
        case 3:
            for (size_t i = 0; i < bpp; ++i) out[i] = static_cast<uint8_t>(in[i] + (prior[i] >> 1));
            for (size_t i = bpp; i < length; ++i) {
                out[i] = static_cast<uint8_t>(in[i] + ((out[i - bpp] + prior[i]) >> 1));
            }
            break;
        default:  // 4, and the undefined types above it, are undone as Paeth
            for (size_t i = 0; i < bpp; ++i) out[i] = static_cast<uint8_t>(in[i] + prior[i]);
            for (size_t i = bpp; i < length; ++i) {
                out[i] = static_cast<uint8_t>(in[i] + PaethPredictor(out[i - bpp], prior[i], prior[i - bpp]));
            }
            break;
    }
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

}  // namespace

void LoadPngImage(const char* path, Image* image, uint8_t alphaMode) {
    *image = Image{};
    std::vector<uint8_t> file;
    if (!ReadImageFile(kReader, path, &file)) return;
    const uint8_t* bytes = file.data();
    const size_t size = file.size();

    // Signature (not compared), then the header chunk, taken to be IHDR of 13 bytes.
    const size_t kHeaderEnd = 8 + 8 + 13 + 4;
    if (size < kHeaderEnd) {
        TraceImageFault(kReader, path, "file too short for a header");
        return;
    }
    const uint8_t* ihdr = bytes + 16;
    Header header = {ReadBe32(ihdr), ReadBe32(ihdr + 4), ihdr[9], 0, 4};
    const uint8_t bitDepth = ihdr[8];
    const uint8_t interlace = ihdr[12];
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
            TraceImageFault(kReader, path, "unsupported colour type");
            return;
    }
    if (bitDepth != 8 || interlace != 0) {
        TraceImageFault(kReader, path, "only 8-bit samples without interlacing are read");
        return;
    }
    image->width = header.width;
    image->height = header.height;
    image->isGrey = header.colourType == 0 ? 1 : 0;
    image->hasAlpha = header.colourType == 6 ? 1 : 0;
    if (!ChunkCrcMatches(bytes + 12, 13)) {
        TraceImageFault(kReader, path, "damaged header");
        return;
    }
    // The inflated size must fit the decoder's 32-bit output positions (the top value marks an error).
    const uint64_t filteredSize = (uint64_t{header.width} * header.storedBpp + 1) * header.height;
    if (header.width == 0 || header.height == 0 || filteredSize >= kInflateError) {
        TraceImageFault(kReader, path, "unsupported picture size");
        return;
    }

    // The chunks up to IEND: image data with a matching CRC is kept, the palette taken, the rest skipped.
    std::array<uint8_t, 768> palette = {};
    std::vector<std::pair<size_t, uint32_t>> imageData;  // offset and length of each kept IDAT chunk
    size_t imageDataLength = 0;
    bool ended = false;
    for (size_t at = kHeaderEnd; !ended && size - at >= 12;) {
        const uint32_t length = ReadBe32(bytes + at);
        const uint8_t* type = bytes + at + 4;
        if (length > size - at - 12) break;
        if (std::memcmp(type, "IDAT", 4) == 0) {
            if (ChunkCrcMatches(type, length)) {
                imageData.emplace_back(at + 8, length);
                imageDataLength += length;
            } else {
                TraceImageFault(kReader, path, "image data chunk with a bad CRC left out");
            }
        } else if (std::memcmp(type, "PLTE", 4) == 0) {
            if (length > palette.size()) {
                TraceImageFault(kReader, path, "palette of more than 256 entries");
                return;
            }
            std::memcpy(palette.data(), type + 4, length);
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            ended = true;
        }
        at += size_t{length} + 12;
    }
    if (!ended) {
        TraceImageFault(kReader, path, "file ends before its last chunk");
        return;
    }
    // DEFLATE expands at most 1032 to 1: a larger claim cannot be met, and is refused before allocating.
    if (imageDataLength == 0 || filteredSize > uint64_t{imageDataLength} * 1032 + 1024) {
        TraceImageFault(kReader, path, "not enough image data for the picture");
        return;
    }

    // The joined data keep 16 zero bytes behind them for the decoder's look-ahead.
    std::vector<uint8_t> joined(imageDataLength + 16, 0);
    size_t joinedAt = 0;
    for (const auto& [offset, length] : imageData) {
        std::memcpy(joined.data() + joinedAt, bytes + offset, length);
        joinedAt += length;
    }
    file = std::vector<uint8_t>();

    auto* filtered = static_cast<uint8_t*>(std::malloc(filteredSize));
    const size_t pixelsSize = size_t{header.width} * header.height * header.imageBpp;
    auto* pixels = static_cast<uint8_t*>(std::malloc(pixelsSize));
    if (filtered == nullptr || pixels == nullptr) {
        TraceImageFault(kReader, path, "out of memory");
        std::free(filtered);
        std::free(pixels);
        return;
    }
    g_inflate.outputLimit = static_cast<uint32_t>(filteredSize);
    const uint32_t reached = InflateZlib(joined.data(), imageDataLength, filtered, 0);
    if (reached != filteredSize) {
        TraceImageFault(
            kReader, path,
            reached == kInflateError ? "damaged image data" : "image data end before the picture");
        std::free(filtered);
        std::free(pixels);
        return;
    }
    ConvertRows(header, filtered, palette.data(), alphaMode, pixels);
    std::free(filtered);
    image->pixels = pixels;
}
