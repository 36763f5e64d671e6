/*
 * Checks LoadPngImage by writing PNG files to a test path and comparing what it returns with
 * libpng's own decoding or with expected bytes. Files come from hand-built chunk lists, which can
 * carry bad CRCs, odd chunk orders or impossible headers, and from libpng's writer, driven through
 * options for filters, compression level and IDAT size. LoadBytes wraps each load into a Loaded
 * record and frees the pixel buffer, and ExpectSameAsLibpng adds the header checks. The cases
 * cover every filter type, alpha modes read through g_imageAlpha, palettes, image data split among
 * chunks, size limits and refusal of damaged or unsupported files.
 */
#include "engine/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/tests/image_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Deterministic bytes with some structure, so that filters and matches both matter.
Bytes PatternBytes(size_t count, uint32_t seed) {
    Bytes bytes(count);
    // The seed is scrambled so that nearby seeds differ, then each step advances a linear
    // congruential state.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        // A slow ramp of i × 7 / 5 plus the state's top five bits, 0 to 31, wrapping at 256, so
        // rows hold both trends for filters and repeats for matches.
        bytes[i] = static_cast<uint8_t>((i * 7 / 5) + ((state >> 24) & 0x1F));
    }
    return bytes;
}

size_t StoredBpp(int colourType) {
    // Bytes per pixel at 8-bit depth: 3 for RGB (type 2), 4 for RGBA (type 6) and 1 for grey and
    // palette.
    return colourType == 2 ? 3 : colourType == 6 ? 4 : 1;
}

// ---- Files made by hand, chunk by chunk ----

struct Chunk {
    std::string type;
    Bytes data;
    // When set, one bit of the stored CRC is flipped.
    bool badCrc = false;
};

void PutBe32(Bytes* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

Bytes PngBytes(const std::vector<Chunk>& chunks) {
    // The eight-byte PNG signature comes first; each chunk then holds its big-endian length, type,
    // data and a CRC-32 over type and data.
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& chunk : chunks) {
        PutBe32(&out, static_cast<uint32_t>(chunk.data.size()));
        size_t typeAt = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        uint32_t crc =
            static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt)));
        PutBe32(&out, chunk.badCrc ? crc ^ 0x00010000u : crc);
    }
    return out;
}

Chunk Ihdr(uint32_t width, uint32_t height, uint8_t colourType, uint8_t depth = 8, uint8_t interlace = 0) {
    Chunk chunk{"IHDR", {}};
    PutBe32(&chunk.data, width);
    PutBe32(&chunk.data, height);
    // Bit depth, colour type, compression 0, filter method 0 and the interlace flag follow width
    // and height, 13 bytes in all.
    chunk.data.insert(chunk.data.end(), {depth, colourType, 0, 0, interlace});
    return chunk;
}

Bytes Zlib(const Bytes& raw, int level = 6) {
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(length);
    // compress2 gives the zlib-wrapped stream that IDAT data needs.
    EXPECT_EQ(compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), level), Z_OK);
    out.resize(length);
    return out;
}

// The stream cut into `pieces` IDAT chunks of nearly equal size.
std::vector<Chunk> IdatChunks(const Bytes& stream, size_t pieces) {
    std::vector<Chunk> chunks;
    for (size_t i = 0; i < pieces; ++i) {
        // Split points round down: a 10-byte stream in 3 pieces gives bytes 0-3, 3-6 and 6-10;
        // with as many pieces as bytes each chunk holds one byte.
        size_t from = stream.size() * i / pieces, to = stream.size() * (i + 1) / pieces;
        chunks.push_back({"IDAT", Bytes(stream.begin() + from, stream.begin() + to)});
    }
    return chunks;
}

Bytes FullPalette() {
    // Entry i is (i, 255 - i, i × 5 modulo 256); tests that read palette files by hand expect this
    // formula.
    Bytes palette(768);
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<uint8_t>(i);
        palette[i * 3 + 1] = static_cast<uint8_t>(255 - i);
        palette[i * 3 + 2] = static_cast<uint8_t>(i * 5);
    }
    return palette;
}

// A whole file around already filtered rows (each a filter byte and the row's bytes).
Bytes HandMadePng(uint32_t width, uint32_t height, uint8_t colourType, const Bytes& filtered,
                  size_t pieces = 1) {
    std::vector<Chunk> chunks = {Ihdr(width, height, colourType)};
    // Palette files always get all 256 entries; the filtered rows are compressed once and the
    // stream is then split.
    if (colourType == 3) chunks.push_back({"PLTE", FullPalette()});
    for (Chunk& idat : IdatChunks(Zlib(filtered), pieces)) chunks.push_back(idat);
    chunks.push_back({"IEND", {}});
    return PngBytes(chunks);
}

// Rows stored without filtering: the filter byte 0 before each row of samples.
Bytes UnfilteredRows(const Bytes& samples, size_t rowLength) {
    Bytes rows;
    // samples must hold a whole number of rows.
    for (size_t at = 0; at < samples.size(); at += rowLength) {
        rows.push_back(0);
        rows.insert(rows.end(), samples.begin() + at, samples.begin() + at + rowLength);
    }
    return rows;
}

// ---- libpng as the writer of fixtures and as the reference decoder ----

struct LibpngOptions {
    // A libpng filter mask; PNG_ALL_FILTERS lets libpng pick per row.
    int filters = PNG_FILTER_NONE;
    int level = 6;
    size_t idatSize = 8192;  // libpng's compression buffer: the largest IDAT chunk
    bool interlace = false;
    bool ancillary = false;  // a background colour and a text chunk before the image data
};

void WriteToVector(png_structp png, png_bytep data, png_size_t length) {
    // libpng hands each piece of output here; the io pointer is the Bytes vector given to
    // png_set_write_fn.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Output already sits in memory, so flushing has nothing to do.
void FlushNothing(png_structp) {}

// What libpng is asked to write. The function that sets libpng's jump point holds no C++ objects.
struct LibpngJob {
    uint32_t width, height;
    int colourType, depth;
    // One pointer per row into the caller's samples; libpng only reads through them.
    png_bytep* rows;
    png_colorp palette;  // 256 entries
    const LibpngOptions* options;
    Bytes* out;
};

bool RunLibpngWriter(const LibpngJob& job) {
    png_color_16 background = {0, 1, 2, 3, 4};
    png_text text = {};
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = const_cast<char*>("Comment");
    text.text = const_cast<char*>("made by the image reader tests");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here with a nonzero value; the structs are then
    // destroyed and the writer reports failure.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const LibpngOptions& options = *job.options;
    png_set_write_fn(png, job.out, WriteToVector, FlushNothing);
    png_set_compression_level(png, options.level);
    // The buffer size bounds each IDAT chunk, so 24 bytes spreads even small pictures over many
    // chunks.
    png_set_compression_buffer_size(png, options.idatSize);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
    png_set_IHDR(png, info, job.width, job.height, job.depth, job.colourType,
                 options.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (job.colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, job.palette, 256);
    if (options.ancillary) {
        png_set_bKGD(png, info, &background);
        png_set_text(png, info, &text, 1);
    }
    // png_write_info writes the header, palette and any ancillary chunks, so all of these settings
    // must come first.
    png_write_info(png, info);
    png_write_image(png, job.rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

Bytes WriteWithLibpng(uint32_t width, uint32_t height, int colourType, int depth, const Bytes& samples,
                      const LibpngOptions& options) {
    Bytes out;
    std::vector<png_bytep> rows(height);
    // Row size rounded up from bits: 8-bit RGB of width 5 gives (5 × 3 × 8 + 7) / 8 = 15 bytes.
    const size_t rowBytes = (size_t{width} * StoredBpp(colourType) * depth + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) rows[y] = const_cast<png_bytep>(samples.data() + rowBytes * y);
    Bytes entries = FullPalette();
    png_color palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {entries[i * 3], entries[i * 3 + 1], entries[i * 3 + 2]};
    LibpngJob job = {width, height, colourType, depth, rows.data(), palette, &options, &out};
    if (!RunLibpngWriter(job)) {
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    return out;
}

// libpng's decoding: one byte per pixel for grey, else RGBA with alpha 255 where the file has none.
Bytes ReadWithLibpng(const Bytes& file, bool grey) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        ADD_FAILURE() << "libpng: " << image.message;
        return {};
    }
    // The output format is set after the header is read, grey or RGBA, to match the layout
    // LoadPngImage returns.
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks libpng for tightly packed rows; no background or colour map is given.
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << "libpng: " << image.message;
        return {};
    }
    return pixels;
}

// ---- Looking inside a file ----

std::vector<std::string> ChunkTypes(const Bytes& file) {
    std::vector<std::string> types;
    // Chunks start after the 8-byte signature and each takes 12 bytes beyond its data; the walk
    // stops once fewer than 12 bytes remain.
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                          uint32_t{file[at + 2]} << 8 | file[at + 3];
        types.emplace_back(file.begin() + at + 4, file.begin() + at + 8);
        at += size_t{length} + 12;
    }
    return types;
}

// The filter types that the rows of a non-interlaced file use.
std::set<int> FilterTypes(const Bytes& file, uint32_t width, uint32_t height, int colourType) {
    Bytes stream;
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                          uint32_t{file[at + 2]} << 8 | file[at + 3];
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
            // IDAT data from all chunks is joined into one zlib stream.
            stream.insert(stream.end(), file.begin() + at + 8, file.begin() + at + 8 + length);
        }
        at += size_t{length} + 12;
    }
    // Each row is its filter byte plus width × bytes per pixel, so the filter types sit at
    // multiples of stride.
    const size_t stride = size_t{width} * StoredBpp(colourType) + 1;
    uLongf length = stride * height;
    Bytes raw(length);
    EXPECT_EQ(uncompress(raw.data(), &length, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
    std::set<int> types;
    for (uint32_t y = 0; y < height; ++y) types.insert(raw[stride * y]);
    return types;
}

// ---- Loading ----

struct Loaded {
    // ok tells whether the loader left a pixel buffer; width and height are kept even when it did
    // not.
    bool ok = false;
    uint32_t width = 0, height = 0, hasAlpha = 0, isGrey = 0;
    Bytes pixels;
};

Loaded LoadBytes(const Bytes& file, uint8_t alphaMode = 0, const char* name = "picture.png") {
    std::string path = TestFilePath(name);
    WriteBytes(path, file);
    Image image;
    image.pixels = reinterpret_cast<uint8_t*>(&image);  // whatever the record held must not survive
    LoadPngImage(path.c_str(), &image, alphaMode);
    Loaded loaded;
    loaded.ok = image.pixels != nullptr;
    loaded.width = image.width;
    loaded.height = image.height;
    loaded.hasAlpha = image.hasAlpha;
    loaded.isGrey = image.isGrey;
    if (loaded.ok) {
        // Grey pictures come back with one byte per pixel, all others as RGBA with four.
        size_t size = size_t{image.width} * image.height * (image.isGrey ? 1 : 4);
        loaded.pixels.assign(image.pixels, image.pixels + size);
        // The loader's buffer is released here with std::free.
        std::free(image.pixels);
    }
    return loaded;
}

// Loads the file with alpha mode 0 and compares it with libpng's decoding, pixel for pixel.
void ExpectSameAsLibpng(const Bytes& file, uint32_t width, uint32_t height, int colourType) {
    Loaded loaded = LoadBytes(file);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.width, width);
    EXPECT_EQ(loaded.height, height);
    // Only type 0 loads as grey and only type 6 reports alpha; palette and RGB files expand to
    // opaque RGBA.
    EXPECT_EQ(loaded.isGrey, colourType == 0 ? 1u : 0u);
    EXPECT_EQ(loaded.hasAlpha, colourType == 6 ? 1u : 0u);
    EXPECT_EQ(loaded.pixels, ReadWithLibpng(file, colourType == 0));
}

// The four colour types the loader reads at 8 bits.
const int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_PALETTE,
                            PNG_COLOR_TYPE_RGB_ALPHA};

TEST(PngLoad, MatchesLibpngOnFilesLibpngWrote) {
    const struct {
        const char* name;
        int mask;
        int type;  // the filter type the rows must show, -1 for any
    } filters[] = {
        {"none", PNG_FILTER_NONE, 0},   {"sub", PNG_FILTER_SUB, 1},     {"up", PNG_FILTER_UP, 2},
        {"average", PNG_FILTER_AVG, 3}, {"paeth", PNG_FILTER_PAETH, 4}, {"all", PNG_ALL_FILTERS, -1},
    };
    const uint32_t widths[] = {1, 5, 33};
    const uint32_t height = 9;
    // files numbers each fixture and varies its seed, level and ancillary chunks; withSeveralIdat
    // counts files that libpng spread over more than one IDAT chunk.
    int files = 0, withSeveralIdat = 0;
    for (int colourType : kColourTypes) {
        for (const auto& filter : filters) {
            for (uint32_t width : widths) {
                SCOPED_TRACE(testing::Message() << "colour type " << colourType << ", " << filter.name
                                                << " filter, width " << width);
                Bytes samples = PatternBytes(width * height * StoredBpp(colourType), files);
                LibpngOptions options;
                options.filters = filter.mask;
                // Levels cycle 0, 3, 6, 9; level 0 writes stored blocks.
                options.level = files % 4 == 0 ? 0 : files % 4 * 3;  // stored blocks too
                options.idatSize = 24;
                options.ancillary = files % 2 == 1;
                Bytes file = WriteWithLibpng(width, height, colourType, 8, samples, options);
                // A file written with one filter must show that filter on its rows; the
                // all-filters mask and single-pixel widths are not checked.
                if (filter.type >= 0 && width > 1) {
                    EXPECT_TRUE(FilterTypes(file, width, height, colourType).count(filter.type));
                }
                std::vector<std::string> types = ChunkTypes(file);
                withSeveralIdat += std::count(types.begin(), types.end(), "IDAT") > 1;
                ++files;
                ExpectSameAsLibpng(file, width, height, colourType);
            }
        }
    }
    // Of the 72 files, at least 55 must hold several IDAT chunks, so joining chunks is really
    // exercised.
    EXPECT_GT(withSeveralIdat, files * 3 / 4);
}

// Pictures the size of real textures, with smooth shading and grain, give the long dynamic codes that
// small fixtures never reach.
TEST(PngLoad, MatchesLibpngOnTextureSizedPictures) {
    const struct {
        uint32_t width, height;
        int colourType;
    } cases[] = {{512, 384, PNG_COLOR_TYPE_RGB},
                 {256, 256, PNG_COLOR_TYPE_RGB_ALPHA},
                 {512, 512, PNG_COLOR_TYPE_GRAY}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", colour type " << c.colourType);
        const size_t channels = StoredBpp(c.colourType);
        Bytes samples(c.width * c.height * channels);
        uint32_t noise = 1;
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                for (size_t k = 0; k < channels; ++k) {
                    noise = noise * 1664525u + 1013904223u;
                    const double shade =
                        100 + 80 * std::sin(x * 9.0 / c.width + k) * std::cos(y * 7.0 / c.height);
                    samples[(y * c.width + x) * channels + k] = static_cast<uint8_t>(shade + (noise >> 29));
                }
            }
        }
        LibpngOptions options;
        options.filters = PNG_ALL_FILTERS;
        ExpectSameAsLibpng(WriteWithLibpng(c.width, c.height, c.colourType, 8, samples, options), c.width,
                           c.height, c.colourType);
    }
}

// Filtered rows may hold any bytes, so random ones with every filter type in turn test the unfiltering
// of every type against every neighbour, for each pixel size.
TEST(PngLoad, UndoesEveryFilterTypeLikeLibpng) {
    const uint32_t widths[] = {1, 2, 3, 13};
    const uint32_t height = 12;
    for (int colourType : kColourTypes) {
        for (uint32_t width : widths) {
            SCOPED_TRACE(testing::Message() << "colour type " << colourType << ", width " << width);
            const size_t stride = width * StoredBpp(colourType) + 1;
            // The filtered bytes are random; only the filter bytes are set, to (y + width) mod 5,
            // so successive rows cycle through types 0 to 4 above rows of every other type.
            Bytes filtered = PatternBytes(stride * height, width * 10 + colourType);
            for (uint32_t y = 0; y < height; ++y)
                filtered[stride * y] = static_cast<uint8_t>((y + width) % 5);
            // Each file spreads its stream over three IDAT chunks.
            ExpectSameAsLibpng(HandMadePng(width, height, static_cast<uint8_t>(colourType), filtered, 3),
                               width, height, colourType);
        }
    }
}

TEST(PngLoad, UndefinedFilterTypeIsUndoneAsPaeth) {
    const uint32_t width = 6, height = 4;
    const size_t stride = width * 3 + 1;
    Bytes paeth = PatternBytes(stride * height, 5);
    // Every row of the reference file uses Paeth.
    for (uint32_t y = 0; y < height; ++y) paeth[stride * y] = 4;
    Bytes undefined = paeth;
    // Filter types 5 and 200 lie outside PNG's range; the loader undoes them as Paeth, giving the
    // same pixels as the reference.
    undefined[stride * 2] = 5;
    undefined[stride * 3] = 200;
    Loaded expected = LoadBytes(HandMadePng(width, height, 2, paeth));
    Loaded loaded = LoadBytes(HandMadePng(width, height, 2, undefined));
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.pixels, expected.pixels);
}

TEST(PngLoad, AlphaModesOfRgbPictures) {
    // The global is saved here and restored at the end so that later tests see its old value.
    const uint32_t savedAlpha = g_imageAlpha;
    g_imageAlpha = 0x155;  // only the low byte counts
    const uint8_t d = 0x55;
    // Neighbouring cases sit on each side of a boundary: in mode 7, (253, 2, 255) becomes fully
    // clear while (252, 0, 255) and (255, 3, 255) keep their colour with alpha d; in mode 1, (3,
    // 3, 3) gets alpha 0 and (4, 3, 3) gets d.
    const struct {
        uint8_t mode;
        uint8_t rgb[3];
        uint8_t rgba[4];
    } cases[] = {
        {0, {253, 2, 255}, {253, 2, 255, 255}},
        {0, {0, 0, 0}, {0, 0, 0, 255}},
        {1, {3, 3, 3}, {3, 3, 3, 0}},
        {1, {4, 3, 3}, {4, 3, 3, d}},
        {1, {0, 0, 9}, {0, 0, 9, 0}},
        {1, {200, 100, 50}, {200, 100, 50, d}},
        {2, {255, 255, 255}, {255, 255, 255, 255}},
        {2, {0, 0, 0}, {0, 0, 0, 0}},
        {2, {255, 128, 0}, {255, 128, 0, 179}},
        {2, {252, 0, 255}, {252, 0, 255, 49}},
        {2, {254, 3, 255}, {254, 3, 255, 54}},
        {2, {200, 180, 160}, {200, 180, 160, 255}},
        {3, {10, 20, 30}, {10, 20, 30, 128}},
        {4, {10, 20, 30}, {10, 20, 30, 70}},
        {5, {10, 20, 30}, {10, 20, 30, 150}},
        {6, {10, 20, 30}, {10, 20, 30, d}},
        {6, {0, 0, 0}, {0, 0, 0, d}},
        {7, {253, 2, 255}, {0, 0, 0, 0}},
        {7, {255, 0, 253}, {0, 0, 0, 0}},
        {7, {255, 0, 255}, {0, 0, 0, 0}},
        {7, {252, 0, 255}, {252, 0, 255, d}},
        {7, {255, 3, 255}, {255, 3, 255, d}},
        {7, {255, 0, 252}, {255, 0, 252, d}},
        {7, {0, 0, 0}, {0, 0, 0, d}},
    };
    // Each mode loads one unfiltered row holding all of its cases side by side.
    for (uint8_t mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE(static_cast<int>(mode));
        Bytes samples, expected;
        for (const auto& c : cases) {
            if (c.mode != mode) continue;
            samples.insert(samples.end(), c.rgb, c.rgb + 3);
            expected.insert(expected.end(), c.rgba, c.rgba + 4);
        }
        const uint32_t width = static_cast<uint32_t>(samples.size() / 3);
        Loaded loaded = LoadBytes(HandMadePng(width, 1, 2, UnfilteredRows(samples, samples.size())), mode);
        // An RGB file never reports alpha, whatever the mode writes into the fourth byte.
        EXPECT_EQ(loaded.hasAlpha, 0u);
        EXPECT_EQ(loaded.pixels, expected);
    }
    g_imageAlpha = savedAlpha;
}

TEST(PngLoad, AlphaModeLeavesOtherColourTypesAlone) {
    const uint32_t width = 4, height = 3;
    Bytes indices = {0, 1, 2, 255, 3, 0, 9, 8, 7, 6, 5, 4};  // entry 0 is black, entry 255 magenta-like
    Bytes rgba = PatternBytes(width * height * 4, 3);
    // A clear first pixel shows that the file's own alpha passes through untouched.
    rgba[3] = 0;
    Bytes grey = PatternBytes(width * height, 4);
    for (uint8_t mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE(static_cast<int>(mode));
        Loaded palette = LoadBytes(HandMadePng(width, height, 3, UnfilteredRows(indices, width)), mode);
        ASSERT_TRUE(palette.ok);
        EXPECT_EQ(palette.hasAlpha, 0u);
        for (size_t i = 0; i < indices.size(); ++i) {
            // Palette pixels follow the FullPalette formula and stay opaque under every mode.
            const uint8_t expected[4] = {indices[i], static_cast<uint8_t>(255 - indices[i]),
                                         static_cast<uint8_t>(indices[i] * 5), 255};
            EXPECT_EQ(Bytes(palette.pixels.begin() + i * 4, palette.pixels.begin() + i * 4 + 4),
                      Bytes(expected, expected + 4));
        }
        Loaded withAlpha = LoadBytes(HandMadePng(width, height, 6, UnfilteredRows(rgba, width * 4)), mode);
        EXPECT_EQ(withAlpha.hasAlpha, 1u);
        EXPECT_EQ(withAlpha.pixels, rgba);
        Loaded grey8 = LoadBytes(HandMadePng(width, height, 0, UnfilteredRows(grey, width)), mode);
        EXPECT_EQ(grey8.isGrey, 1u);
        EXPECT_EQ(grey8.hasAlpha, 0u);
        EXPECT_EQ(grey8.pixels, grey);
    }
}

// Indices past the entries of a short palette, or with no palette at all, read as opaque black.
TEST(PngLoad, IndicesPastThePaletteAreBlack) {
    const Bytes indices = {0, 1, 2, 200, 255};
    const Bytes rows = UnfilteredRows(indices, indices.size());
    // Only two entries, so indices 2, 200 and 255 lie past them.
    const Bytes twoEntries = {10, 20, 30, 40, 50, 60};
    const Bytes withPalette =
        PngBytes({Ihdr(5, 1, 3), {"PLTE", twoEntries}, {"IDAT", Zlib(rows)}, {"IEND", {}}});
    const Bytes withoutPalette = PngBytes({Ihdr(5, 1, 3), {"IDAT", Zlib(rows)}, {"IEND", {}}});
    EXPECT_EQ(LoadBytes(withPalette).pixels,
              Bytes({10, 20, 30, 255, 40, 50, 60, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
    EXPECT_EQ(LoadBytes(withoutPalette).pixels,
              Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(PngLoad, ReadsImageDataSplitAroundOtherChunks) {
    const uint32_t width = 7, height = 5;
    Bytes samples = PatternBytes(width * height * 4, 8);
    Bytes stream = Zlib(UnfilteredRows(samples, width * 4));
    // As many pieces as stream bytes gives one byte per IDAT chunk.
    std::vector<Chunk> pieces = IdatChunks(stream, stream.size());  // one byte per chunk
    const struct {
        const char* name;
        std::vector<Chunk> chunks;
    } cases[] = {
        {"one-byte chunks",
         [&] {
             std::vector<Chunk> chunks = {Ihdr(width, height, 6), {"bKGD", {0, 1, 0, 2, 0, 3}}};
             chunks.insert(chunks.end(), pieces.begin(), pieces.end());
             chunks.push_back({"IEND", {}});
             return chunks;
         }()},
        {"a damaged chunk left out",
         [&] {
             std::vector<Chunk> chunks = {Ihdr(width, height, 6)};
             std::vector<Chunk> halves = IdatChunks(stream, 2);
             chunks.push_back(halves[0]);
             // A chunk whose CRC fails is skipped, so its bytes never enter the stream between the
             // two halves.
             chunks.push_back({"IDAT", PatternBytes(40, 1), true});
             chunks.push_back(halves[1]);
             chunks.push_back({"IEND", {}});
             return chunks;
         }()},
        {"empty chunks and a large ancillary chunk",
         [&] {
             std::vector<Chunk> chunks = {
                 Ihdr(width, height, 6), {"tEXt", Bytes(3 << 19, 'x')}, {"IDAT", {}}};
             chunks.push_back({"IDAT", stream});
             chunks.push_back({"IDAT", {}});
             chunks.push_back({"tIME", {7, 230, 1, 1, 0, 0, 0}});
             chunks.push_back({"IEND", {}});
             return chunks;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadBytes(PngBytes(c.chunks));
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.pixels, samples);
    }
}

TEST(PngLoad, ReadsPicturesTallerThanOldRowLimit) {
    const uint32_t width = 3, height = 6000;
    Bytes samples = PatternBytes(width * height, 9);
    Bytes filtered = UnfilteredRows(samples, width);
    // Filter types cycle y mod 5 over 6000 grey rows.
    for (uint32_t y = 0; y < height; ++y) filtered[(width + 1) * y] = static_cast<uint8_t>(y % 5);
    ExpectSameAsLibpng(HandMadePng(width, height, 0, filtered), width, height, 0);
}

TEST(PngLoad, DamagedHeaderGivesSizeWithoutPixels) {
    // The signature's 8 bytes and IHDR's length, type and 13 data bytes put its CRC at byte 29;
    // the loader still reports the size it read but gives no pixels.
    Bytes file = HandMadePng(5, 4, 2, UnfilteredRows(PatternBytes(60, 1), 15));
    file[29] ^= 1;  // the header's CRC
    Loaded loaded = LoadBytes(file);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.width, 5u);
    EXPECT_EQ(loaded.height, 4u);
}

TEST(PngLoad, RefusesFilesItCannotRead) {
    const uint32_t width = 6, height = 4;
    Bytes samples = PatternBytes(width * height * 3, 2);
    Bytes rows = UnfilteredRows(samples, width * 3);
    Bytes stream = Zlib(rows);
    auto picture = [&](Chunk header, std::vector<Chunk> data) {
        std::vector<Chunk> chunks = {header};
        chunks.insert(chunks.end(), data.begin(), data.end());
        chunks.push_back({"IEND", {}});
        return PngBytes(chunks);
    };
    // Half of the zlib stream.
    Bytes cutStream(stream.begin(), stream.begin() + stream.size() / 2);
    // Five bytes fewer than the picture's rows need.
    Bytes shortRows(rows.begin(), rows.end() - 5);
    // Two rows of 4-bit grey: a filter byte, then two bytes holding four pixels.
    Bytes grey4 = {0, 0x12, 0x34, 0, 0x56, 0x78};
    LibpngOptions interlaced;
    interlaced.interlace = true;
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"empty file", {}},
        {"signature only", Bytes(PngBytes({}))},
        {"image data chunk damaged", picture(Ihdr(width, height, 2), {{"IDAT", stream, true}})},
        {"no image data", picture(Ihdr(width, height, 2), {})},
        {"stream cut short", picture(Ihdr(width, height, 2), {{"IDAT", cutStream}})},
        {"stream of a reserved block type", picture(Ihdr(width, height, 2), {{"IDAT", {0x78, 0x9C, 0x07}}})},
        {"stream shorter than the picture", picture(Ihdr(width, height, 2), {{"IDAT", Zlib(shortRows)}})},
        {"16-bit samples", picture(Ihdr(width, height, 2, 16), {{"IDAT", stream}})},
        {"4-bit samples", picture(Ihdr(4, 3, 0, 4), {{"IDAT", Zlib(grey4)}})},
        {"1-bit samples", picture(Ihdr(8, 3, 0, 1), {{"IDAT", Zlib(Bytes(6, 0))}})},
        {"interlaced", WriteWithLibpng(width, height, 2, 8, samples, interlaced)},
        {"grey with alpha", WriteWithLibpng(3, 2, 4, 8, PatternBytes(12, 1), {})},
        {"unknown colour type", picture(Ihdr(width, height, 7), {{"IDAT", stream}})},
        {"palette of 257 entries",
         picture(Ihdr(width, height, 3), {{"PLTE", Bytes(771, 9)}, {"IDAT", Zlib(Bytes(28, 0))}})},
        {"zero width", picture(Ihdr(0, height, 2), {{"IDAT", stream}})},
        {"zero height", picture(Ihdr(width, 0, 2), {{"IDAT", stream}})},
        // (4 × width + 1) × height wraps to 4 in 32 bits.
        {"row buffer size past 32 bits", picture(Ihdr(0x40000000, 4, 6), {{"IDAT", stream}})},
        {"huge picture", picture(Ihdr(0x7FFFFFFF, 0x7FFFFFFF, 2), {{"IDAT", stream}})},
        {"picture far larger than its data", picture(Ihdr(60000, 60000, 0), {{"IDAT", stream}})},
        {"chunk length past the end",
         [&] {
             // The signature and the 25-byte IHDR chunk end at byte 33, where the IDAT length
             // begins; 0xFF in its top byte claims data far past the end of the file.
             Bytes file = picture(Ihdr(width, height, 2), {{"IDAT", stream}});
             file[33] = 0xFF;  // the image data chunk's length
             return file;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must load without pixels.
        EXPECT_FALSE(LoadBytes(c.file).ok);
    }
    Image image;
    // A file that does not exist leaves the pixel pointer null.
    LoadPngImage(TestFilePath("missing.png").c_str(), &image, 0);
    EXPECT_EQ(image.pixels, nullptr);
}

// A few kilobytes of image data that repeat one byte inflate to any size: pictures above 4096 x 4096
// pixels are refused whole, however wide or tall.
TEST(PngLoad, RefusesPicturesLargerThanTheGameShows) {
    const struct {
        uint32_t width, height;
        bool read;
    } cases[] = {{4096, 4096, true}, {4097, 4096, false}, {4096 * 4096 + 1, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Grey rows of filter byte 0 and zeros, width + 1 bytes each.
        const Bytes filtered((size_t{c.width} + 1) * c.height, 0);
        // The last case has just one pixel more than 4096 × 4096, all in a single row.
        EXPECT_EQ(LoadBytes(HandMadePng(c.width, c.height, 0, filtered)).ok, c.read);
    }
}

// Every cut of a valid file is refused: the chunk loop must stop at the end of the data.
TEST(PngLoad, RefusesEveryTruncation) {
    const uint32_t width = 9, height = 6;
    // Four IDAT chunks put cuts inside chunk headers, data and CRCs alike.
    Bytes file =
        HandMadePng(width, height, 6, UnfilteredRows(PatternBytes(width * height * 4, 6), width * 4), 4);
    ASSERT_TRUE(LoadBytes(file).ok);
    for (size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        // Even a cut inside the closing IEND chunk, after all the image data, must fail.
        EXPECT_FALSE(LoadBytes(Bytes(file.begin(), file.begin() + length)).ok);
    }
}

}  // namespace
