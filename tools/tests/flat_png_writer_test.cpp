// The flat PNG writer's files decoded by the engine's own reader and by libpng: the same pixels back, for
// pictures of runs, repeated rows, noise, and runs cut across deflate's longest match, handed over as a
// page canvas packs them.

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/png.h"
#include "helpviewer/page_canvas.h"
#include "tools/flat_png_writer.h"

namespace {

struct Picture {
    const char* name;
    int width, height, channels;
    std::vector<uint32_t> pixels;
};

// Rows of runs of a few colours, copied rows, and a sprinkle of single pixels; A varies as a canvas's
// does (clear background, opaque drawing), which an RGB file leaves out.
Picture Flat(const char* name, int width, int height, int channels, uint32_t seed) {
    Picture picture{name, width, height, channels, std::vector<uint32_t>(size_t(width) * height)};
    std::mt19937 random(seed);
    const uint32_t colours[] = {0x00F0E0D0u, 0xFF102030u, 0x00FFFFFFu, 0xFF000000u, 0x80A0A0A0u};
    for (int y = 0; y < height; y++) {
        uint32_t* row = &picture.pixels[size_t(y) * width];
        if (y > 0 && random() % 3 == 0) {
            std::copy_n(row - width, width, row);
            continue;
        }
        for (int x = 0; x < width;) {
            const int run = 1 + int(random() % (random() % 4 == 0 ? 700 : 6));
            const uint32_t colour = random() % 5 == 0 ? uint32_t(random()) : colours[random() % 5];
            for (int k = 0; k < run && x < width; k++) row[x++] = colour;
        }
    }
    return picture;
}

// Every pixel its own literal: a row of 8192 RGBA ones is the most a row's codes can take, and its second
// row runs on past the end of a chunk.
Picture Noise(const char* name, int width, int height, int channels) {
    Picture picture{name, width, height, channels, std::vector<uint32_t>(size_t(width) * height)};
    std::mt19937 random(7);
    for (uint32_t& pixel : picture.pixels) pixel = uint32_t(random());
    return picture;
}

// One colour throughout: the first row is one run, the others repeat it (an Up-filtered row of zeros).
// Widths 66 (RGBA) and 87 (RGB) make runs one or two bytes longer than deflate's longest match.
Picture Plain(const char* name, int width, int height, int channels) {
    return {name, width, height, channels, std::vector<uint32_t>(size_t(width) * height, 0x7F3C2B1Au)};
}

std::vector<uint8_t> Expected(const Picture& picture) {
    std::vector<uint8_t> out;
    for (uint32_t pixel : picture.pixels) {
        for (int k = 0; k < 3; k++) out.push_back(uint8_t(pixel >> (8 * k)));
        out.push_back(picture.channels == 4 ? uint8_t(pixel >> 24) : 255);
    }
    return out;
}

std::vector<uint8_t> DecodedByLibpng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
    return out;
}

class FlatPngTest : public ::testing::TestWithParam<Picture> {};

TEST_P(FlatPngTest, DecodesToTheSamePixels) {
    const Picture& picture = GetParam();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("flat_png_" + std::string(picture.name) + ".png")).string();
    // The rows as a page canvas packs them, its upper half packed and the rest not; a repeated row on
    // an odd line is told as one, the writer finds the others itself.
    PageCanvas canvas(picture.width, picture.height);
    for (int y = 0; y < picture.height; y++)
        std::copy_n(&picture.pixels[size_t(y) * picture.width], picture.width, canvas.Row(y));
    canvas.PackAbove(picture.height / 2);
    ASSERT_TRUE(WriteFlatPng(path, picture.width, picture.height, picture.channels,
                             [&](int y, std::vector<uint32_t>* scratch) -> const uint32_t* {
                                 if (y % 2 == 1 && canvas.RepeatsAbove(y)) return nullptr;
                                 return canvas.PackedRow(y, scratch);
                             }));
    const std::vector<uint8_t> expected = Expected(picture);

    Image image;
    LoadPngImage(path.c_str(), &image, 0);
    ASSERT_NE(image.pixels, nullptr);
    EXPECT_EQ(image.width, uint32_t(picture.width));
    EXPECT_EQ(image.height, uint32_t(picture.height));
    const std::vector<uint8_t> ours(image.pixels, image.pixels + expected.size());
    std::free(image.pixels);
    EXPECT_TRUE(ours == expected) << "the engine's reader";

    EXPECT_TRUE(DecodedByLibpng(path) == expected) << "libpng";
    std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Pictures, FlatPngTest,
                         ::testing::Values(Flat("page_rgb", 1024, 300, 3, 1), Flat("page_rgba", 1024, 300, 4, 2),
                                           Flat("narrow_rgb", 5, 40, 3, 3), Noise("noise_rgb", 97, 31, 3), Noise("noise_rgba", 64, 20, 4),
                                           Noise("wide_noise_rgba", 8192, 3, 4),
                                           Plain("one_pixel", 1, 3, 3), Plain("runs_rgb", 87, 3, 3),
                                           Plain("runs_rgba", 66, 3, 4), Plain("long_rgba", 8192, 3, 4)),
                         [](const ::testing::TestParamInfo<Picture>& info) { return std::string(info.param.name); });

// A smaller picture written over a larger file leaves the new file alone, cut to its length.
TEST(FlatPngTest, WritesOverALargerFile) {
    const std::string path = (std::filesystem::temp_directory_path() / "flat_png_over.png").string();
    const Picture large = Noise("large", 97, 31, 3), small = Plain("small", 87, 3, 3);
    for (const Picture* picture : {&large, &small}) {
        ASSERT_TRUE(WriteFlatPng(path, picture->width, picture->height, picture->channels,
                                 [&](int y, std::vector<uint32_t>* scratch) -> const uint32_t* {
                                     scratch->assign(1, uint32_t(picture->width));
                                     const uint32_t* row = &picture->pixels[size_t(y) * size_t(picture->width)];
                                     scratch->insert(scratch->end(), row, row + picture->width);
                                     return scratch->data();
                                 }));
    }
    EXPECT_TRUE(DecodedByLibpng(path) == Expected(small));
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes(1 << 16);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    // The first IEND chunk, not the old file's, is the end of the file.
    const uint8_t end[] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    const auto first = std::search(bytes.begin(), bytes.end(), std::begin(end), std::end(end));
    EXPECT_EQ(first - bytes.begin(), std::ptrdiff_t(bytes.size() - sizeof end));
    std::filesystem::remove(path);
}

TEST(FlatPngTest, RefusesWhatItCannotWrite) {
    const uint32_t plain[] = {kFlatPngRun | 4, 0x123456};
    const auto row = [&](int, std::vector<uint32_t>*) -> const uint32_t* { return plain; };
    const std::string path = (std::filesystem::temp_directory_path() / "flat_png_refused.png").string();
    EXPECT_TRUE(WriteFlatPng(path, 4, 4, 3, row));
    EXPECT_FALSE(WriteFlatPng("/proc/flat_png/y.png", 4, 4, 3, row));
    EXPECT_FALSE(WriteFlatPng(path, 0, 4, 3, row));
    EXPECT_FALSE(WriteFlatPng(path, 4, 4, 2, row));
    // Runs that do not add up to the width, and a first row said to repeat the one above it.
    for (const std::vector<uint32_t>& runs : {std::vector<uint32_t>{kFlatPngRun | 5, 1}, {kFlatPngRun | 0, 1},
                                              {2, 1, 2, 0, 1, 2}, {1, 7, 4, 1, 2, 3, 4}}) {
        EXPECT_FALSE(WriteFlatPng(path, 4, 2, 3, [&](int, std::vector<uint32_t>*) { return runs.data(); }));
    }
    EXPECT_FALSE(WriteFlatPng(path, 4, 2, 3, [](int, std::vector<uint32_t>*) -> const uint32_t* { return nullptr; }));
    std::filesystem::remove(path);
}

}  // namespace

// Against zlib's at every length up to past a few 64-byte steps, from every start within 16 bytes, and
// carried on from a CRC so far.
TEST(FlatPngTest, CrcIsZlibs) {
    std::vector<uint8_t> bytes(4096 + 16);
    std::mt19937 random(7);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    for (size_t start = 0; start < 16; start++) {
        for (size_t size = 0; size <= 300; size++) {
            const uint8_t* data = bytes.data() + start;
            ASSERT_EQ(FlatPngCrc32(0, data, size), uint32_t(crc32(0, data, uInt(size)))) << start << " " << size;
            const uint32_t before = uint32_t(crc32(0, bytes.data(), 16));
            ASSERT_EQ(FlatPngCrc32(before, data, size), uint32_t(crc32(before, data, uInt(size)))) << start << " " << size;
        }
    }
    EXPECT_EQ(FlatPngCrc32(0, bytes.data(), 4096), uint32_t(crc32(0, bytes.data(), 4096)));
    EXPECT_EQ(FlatPngCrc32(0, reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
}
