/*
 * Checks TextureObject creation, format choice, point resampling, the 2 x 2 dither, the mip chain
 * and region updates, along with MipLevelCount, DownsampleMipLevel and TextureMaterial. The
 * fixture opens a facade device, and Fresh hands out heap objects on it that live until TearDown.
 * Picture and Uniform build RGBA bytes row by row. In these tests the sixth, eighth and ninth
 * arguments of Create16 and Create32 act as the alpha, mipmap and dither flags, and Texel reads
 * one texel back from a level.
 */
#include "renderer_interface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "render_shared/tests/device_fixture.h"

namespace {

struct Rgba {
    std::uint8_t r, g, b, a;
};

std::vector<std::uint8_t> Picture(int width, int height, const std::function<Rgba(int, int)>& texel) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const Rgba c = texel(x, y);
            // Four bytes per texel in r, g, b, a order, rows from the top.
            pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
        }
    }
    return pixels;
}

std::vector<std::uint8_t> Uniform(int width, int height, Rgba colour) {
    return Picture(width, height, [&](int, int) { return colour; });
}

constexpr std::uint32_t Red565(std::uint32_t value) {
    // Red is bits 11 to 15 of an R5G6B5 texel.
    return value >> 11;
}
constexpr std::uint32_t Green565(std::uint32_t value) {
    // Green is bits 5 to 10.
    return (value >> 5) & 0x3F;
}

class TextureObjectTest : public FacadeDeviceTest {
protected:
    void SetUp() override { Open(); }

    // A new object on the device, as its manager would hand it over.
    TextureObject& Fresh() {
        // Objects are held by unique_ptr, so references from Fresh stay valid when the vector
        // grows.
        objects.emplace_back(std::make_unique<TextureObject>());
        objects.back()->device = device;
        return *objects.back();
    }
    void TearDown() override {
        // Objects are destroyed before the base teardown closes their device.
        objects.clear();
        FacadeDeviceTest::TearDown();
    }

    std::vector<std::unique_ptr<TextureObject>> objects;
};

TEST(MipLevelCount, FollowsTheLowestSetBitOfTheSmallerSide) {
    struct Case {
        int width, height, levels;
    };
    // The count is the exponent of the smaller side's lowest set bit, plus one. For example, 12
    // has lowest set bit 4 = 2^2, giving 3 levels; 6 has 2, giving 2 levels; and 256 x 128 gives
    // 128, 8 levels.
    for (const Case& c : {Case{256, 256, 9}, Case{256, 128, 8}, Case{128, 256, 8}, Case{16, 16, 5},
                          Case{12, 12, 3}, Case{6, 40, 2}, Case{1, 256, 1}, Case{2, 2, 2}}) {
        EXPECT_EQ(MipLevelCount(c.width, c.height), c.levels) << c.width << " x " << c.height;
    }
}

TEST_F(TextureObjectTest, DeviceTextureHasTheChainOfTheSmallerSide) {
    const auto source = Uniform(8, 8, {10, 20, 30, 255});
    TextureObject& square = Fresh();
    // The 8 x 8 source is resampled up to 256 x 256. A mipmap argument of 1 gives the full chain
    // and 0 gives one level.
    square.Create16(256, 256, source.data(), 8, 8, 0, 0, 1, 0);
    TextureObject& wide = Fresh();
    wide.Create16(256, 128, source.data(), 8, 8, 0, 0, 1, 0);
    TextureObject& single = Fresh();
    single.Create16(256, 256, source.data(), 8, 8, 0, 0, 0, 0);
    ASSERT_NE(square.GetDeviceTexture(), nullptr);
    EXPECT_EQ(square.GetDeviceTexture()->GetLevelCount(), 9u);
    EXPECT_EQ(wide.GetDeviceTexture()->GetLevelCount(), 8u);
    EXPECT_EQ(single.GetDeviceTexture()->GetLevelCount(), 1u);
    // largestSide takes the larger of the two sides.
    EXPECT_EQ(wide.largestSide, 256);
    EXPECT_EQ(wide.width, 256);
    EXPECT_EQ(wide.height, 128);
    EXPECT_EQ(square.mipmapped, 1);
    EXPECT_EQ(single.mipmapped, 0);
}

// Point resampling: which source texel each texture texel takes.
TEST_F(TextureObjectTest, ResamplesByPointSampling) {
    struct Case {
        int sourceWidth, sourceHeight, width, height;
        std::vector<int> columns, rows;  // source column of each texture column, row of each row
    };
    // The step is source size times 256 over texture size, and texel x takes source column (x *
    // step) >> 8. For 5 to 3, step 426 and x = 2 gives 852 >> 8 = 3. For 7 to 2 rows, step 896 and
    // y = 1 gives row 3. For 2 to 4, step 128 gives 0, 0, 1, 1.
    const Case cases[] = {
        {3, 3, 3, 3, {0, 1, 2}, {0, 1, 2}},        // same size: texel for texel
        {4, 4, 2, 2, {0, 2}, {0, 2}},              // twice the size: every second, from 0
        {3, 3, 2, 2, {0, 1}, {0, 1}},              // column step 384
        {2, 2, 4, 4, {0, 0, 1, 1}, {0, 0, 1, 1}},  // enlarged
        {8, 2, 4, 4, {0, 2, 4, 6}, {0, 0, 1, 1}},  // each axis on its own
        {5, 7, 3, 2, {0, 1, 3}, {0, 3}},           // step (5 * 256) / 3 = 426
    };
    for (const Case& c : cases) {
        // Each source texel holds its own column in red and its row in green, so a texel read back
        // shows where it was sampled.
        const auto source = Picture(c.sourceWidth, c.sourceHeight, [](int x, int y) {
            return Rgba{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0x55, 0xFF};
        });
        TextureObject& texture = Fresh();
        // Alpha 1 on the 32-bit creator gives A8R8G8B8, so each texel reads as 0xFF, column, row,
        // 0x55.
        texture.Create32(c.width, c.height, source.data(), c.sourceWidth, c.sourceHeight, 1, 0, 0, 0);
        ASSERT_EQ(texture.formatCode, kFormatA8R8G8B8);
        for (int y = 0; y < c.height; y++) {
            for (int x = 0; x < c.width; x++) {
                const std::uint32_t expected = 0xFF000055u | static_cast<std::uint32_t>(c.columns[x]) << 16 |
                                               static_cast<std::uint32_t>(c.rows[y]) << 8;
                EXPECT_EQ(Texel(texture.GetDeviceTexture(), 0, x, y), expected)
                    << c.sourceWidth << "x" << c.sourceHeight << " -> " << c.width << "x" << c.height
                    << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(TextureObjectTest, PacksEachFormat) {
    struct Case {
        bool wide;
        int alpha;
        std::vector<D3DFORMAT> offered;
        int code;
        std::uint32_t value;  // of the texel (0xFF, 0x80, 0x08, 0x90)
    };
    const Case cases[] = {
        {false, 0, {}, kFormatR5G6B5, 0xFC01},      {false, 0, {D3DFMT_X1R5G5B5}, kFormatX1R5G5B5, 0x7E01},
        {false, 1, {}, kFormatA4R4G4B4, 0x9F80},    {true, 0, {}, kFormatX8R8G8B8, 0x90FF8008},
        {true, 1, {}, kFormatA8R8G8B8, 0x90FF8008},
    };
    for (const Case& c : cases) {
        Open(64, 64, D3DFMT_R5G6B5, c.offered);
        const auto source = Uniform(1, 1, {0xFF, 0x80, 0x08, 0x90});
        TextureObject texture;
        texture.device = device;
        if (c.wide) {
            texture.Create32(1, 1, source.data(), 1, 1, c.alpha, 0, 0, 0);
        } else {
            texture.Create16(1, 1, source.data(), 1, 1, c.alpha, 0, 0, 0);
        }
        ASSERT_EQ(texture.formatCode, c.code);
        EXPECT_EQ(Texel(texture.GetDeviceTexture(), 0, 0, 0), c.value) << "format code " << c.code;
    }
}

TEST_F(TextureObjectTest, TriesTheCandidateFormatsInOrder) {
    struct Case {
        bool wide;
        int alpha;
        std::vector<D3DFORMAT> offered;
        int code;
        D3DFORMAT format;  // UNKNOWN: no device texture
    };
    const Case cases[] = {
        {false, 0, {D3DFMT_A4R4G4B4, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5}, kFormatR5G6B5, D3DFMT_R5G6B5},
        {false, 0, {D3DFMT_A4R4G4B4, D3DFMT_X1R5G5B5}, kFormatX1R5G5B5, D3DFMT_X1R5G5B5},
        {false, 0, {D3DFMT_A4R4G4B4}, kFormatA4R4G4B4, D3DFMT_A4R4G4B4},
        {false, 1, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4}, kFormatA4R4G4B4, D3DFMT_A4R4G4B4},
        {false, 1, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, kFormatNone16, D3DFMT_UNKNOWN},
        {false, 0, {D3DFMT_A8R8G8B8}, kFormatNone16, D3DFMT_UNKNOWN},
        {true, 0, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, kFormatX8R8G8B8, D3DFMT_X8R8G8B8},
        {true, 0, {D3DFMT_A8R8G8B8}, kFormatA8R8G8B8, D3DFMT_A8R8G8B8},
        {true, 1, {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}, kFormatA8R8G8B8, D3DFMT_A8R8G8B8},
        {true, 1, {D3DFMT_X8R8G8B8}, kFormatNone32, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases) {
        Open(64, 64, D3DFMT_R5G6B5, c.offered);
        const auto source = Uniform(4, 4, {1, 2, 3, 4});
        TextureObject texture;
        texture.device = device;
        if (c.wide) {
            texture.Create32(4, 4, source.data(), 4, 4, c.alpha, 0, 1, 0);
        } else {
            texture.Create16(4, 4, source.data(), 4, 4, c.alpha, 0, 1, 0);
        }
        EXPECT_EQ(texture.formatCode, c.code);
        if (c.format == D3DFMT_UNKNOWN) {
            EXPECT_EQ(texture.GetDeviceTexture(), nullptr);
        } else {
            ASSERT_NE(texture.GetDeviceTexture(), nullptr);
            EXPECT_EQ(texture.GetDeviceTexture()->Format(), c.format);
        }
    }
}

TEST_F(TextureObjectTest, PictureWithoutTexelsMakesNoTexture) {
    const auto source = Uniform(2, 2, {1, 2, 3, 4});
    TextureObject& noWidth = Fresh();
    // A zero texture width, a zero source width and null pixels each leave the none code of their
    // creator and no texture.
    noWidth.Create16(0, 4, source.data(), 2, 2, 0, 0, 0, 0);
    TextureObject& noSource = Fresh();
    noSource.Create32(4, 4, source.data(), 0, 2, 0, 0, 0, 0);
    TextureObject& noPixels = Fresh();
    noPixels.Create16(4, 4, nullptr, 2, 2, 0, 0, 0, 0);
    EXPECT_EQ(noWidth.formatCode, kFormatNone16);
    EXPECT_EQ(noSource.formatCode, kFormatNone32);
    EXPECT_EQ(noPixels.formatCode, kFormatNone16);
    EXPECT_EQ(noWidth.GetDeviceTexture(), nullptr);
    EXPECT_EQ(noSource.GetDeviceTexture(), nullptr);
    EXPECT_EQ(noPixels.GetDeviceTexture(), nullptr);
}

// The 2 x 2 dither on a same-size R5G6B5 texture, where cell (x, y) samples source parities (x, y).
TEST_F(TextureObjectTest, DithersRedBlueByEighthsAndGreenByQuarters) {
    struct Case {
        Rgba colour;
        std::uint32_t red[2][2];    // 5-bit red at [y][x]
        std::uint32_t green[2][2];  // 6-bit green at [y][x]
    };
    // f is the low three bits of red or blue, capped at 4, or the low two bits of green. A cell is
    // raised one step when f exceeds its rank: 0 at (0, 0), 1 at (1, 1), 2 at (0, 1), 3 at (1, 0).
    // For example, red 0x23 has f = 3 and base 0x23 >> 3 = 4, so every cell but (1, 0) becomes 5.
    // Raising 0xFF does not wrap.
    const Case cases[] = {
        {{0x24, 0x40, 0, 255}, {{5, 5}, {5, 5}}, {{16, 16}, {16, 16}}},      // f = 4: every cell
        {{0x22, 0x42, 0, 255}, {{5, 4}, {4, 5}}, {{17, 16}, {16, 17}}},      // f = 2: one diagonal
        {{0x21, 0x41, 0, 255}, {{5, 4}, {4, 4}}, {{17, 16}, {16, 16}}},      // f = 1: cell (0, 0)
        {{0x23, 0x43, 0, 255}, {{5, 4}, {5, 5}}, {{17, 16}, {17, 17}}},      // f = 3: all but (1, 0)
        {{0x27, 0x40, 0, 255}, {{5, 5}, {5, 5}}, {{16, 16}, {16, 16}}},      // f capped at 4
        {{0x20, 0x40, 0, 255}, {{4, 4}, {4, 4}}, {{16, 16}, {16, 16}}},      // f = 0: nothing
        {{0xFF, 0xFF, 0, 255}, {{31, 31}, {31, 31}}, {{63, 63}, {63, 63}}},  // stays at most 255
    };
    for (const Case& c : cases) {
        const auto source = Uniform(2, 2, c.colour);
        TextureObject& texture = Fresh();
        // The last argument turns on the dither, and an opaque same-size source keeps R5G6B5.
        texture.Create16(2, 2, source.data(), 2, 2, 0, 0, 0, 1);
        ASSERT_EQ(texture.formatCode, kFormatR5G6B5);
        for (int y = 0; y < 2; y++) {
            for (int x = 0; x < 2; x++) {
                const std::uint32_t texel = Texel(texture.GetDeviceTexture(), 0, x, y);
                EXPECT_EQ(Red565(texel), c.red[y][x]) << "red " << int(c.colour.r) << " at " << x << "," << y;
                EXPECT_EQ(Green565(texel), c.green[y][x])
                    << "green " << int(c.colour.g) << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(TextureObjectTest, DitherCellComesFromTheSourceTexel) {
    // Halving samples only even source columns and rows, so every texel is cell (0, 0).
    const auto source = Uniform(4, 4, {0x22, 0x40, 0x22, 255});
    TextureObject& texture = Fresh();
    // Red and blue 0x22 have f = 2, and cell (0, 0) has rank 0, so every texel rises from 4 to 5.
    // Green 0x40 has f = 0 and stays.
    texture.Create16(2, 2, source.data(), 4, 4, 0, 0, 0, 1);
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 2; x++) {
            const std::uint32_t texel = Texel(texture.GetDeviceTexture(), 0, x, y);
            EXPECT_EQ(Red565(texel), 5u);
            EXPECT_EQ(texel & 0x1F, 5u);  // blue like red
        }
    }
}

TEST_F(TextureObjectTest, DitherLeavesAlphaAndNeedsItsFlag) {
    const auto source = Uniform(2, 2, {0x24, 0x40, 0x24, 0x24});
    TextureObject& plain = Fresh();
    plain.Create16(2, 2, source.data(), 2, 2, 0, 0, 0, 0);
    TextureObject& withAlpha = Fresh();
    withAlpha.Create16(2, 2, source.data(), 2, 2, 1, 0, 0, 1);
    // Without the dither flag, red 0x24 keeps 0x24 >> 3 = 4.
    EXPECT_EQ(Red565(Texel(plain.GetDeviceTexture(), 0, 0, 0)), 4u);
    ASSERT_EQ(withAlpha.formatCode, kFormatA4R4G4B4);
    // Red and blue 0x28 give nibble 2, green 4; alpha 0x24 keeps nibble 2.
    EXPECT_EQ(Texel(withAlpha.GetDeviceTexture(), 0, 1, 0), 0x2242u);
}

// Output texel (i, j) centres on source (2i, 2j) and sums four times the centre with its left,
// right, upper and lower neighbours, then shifts right by 3. A neighbour that falls off the edge
// is replaced by the centre. Only the left and upper neighbours of an even coordinate can fall
// off.
TEST(DownsampleMipLevel, FiveTapFilterWithEdgesFolded) {
    // Channel c of S(x, y) is 10x + 40y + c.
    std::vector<std::uint8_t> source;
    for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 4; x++) {
            for (int c = 0; c < 4; c++) source.push_back(static_cast<std::uint8_t>(10 * x + 40 * y + c));
        }
    }
    std::uint8_t* half = DownsampleMipLevel(source.data(), 4, 4, 4);
    ASSERT_NE(half, nullptr);
    // (0, 0): (6 S(0,0) + S(1,0) + S(0,1)) >> 3; (1, 0) folds only the row above; (0, 1) only the
    // column to the left; (1, 1) takes all five taps.
    const int expected[4] = {50 / 8, 200 / 8, 650 / 8, 800 / 8};
    for (int i = 0; i < 4; i++) {
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(half[i * 4 + c], expected[i] + c) << "texel " << i << " channel " << c;
    }
    // The returned buffer belongs to the caller, who frees it with std::free.
    std::free(half);
}

TEST(DownsampleMipLevel, UniformPictureStaysUniformAtIntegerHalves) {
    for (int bytes : {3, 4}) {
        const std::vector<std::uint8_t> source(5 * 3 * bytes, 77);
        // 5 x 3 halves to 2 x 1. Because the weights sum to 8, a uniform 77 stays 77.
        std::uint8_t* half = DownsampleMipLevel(source.data(), 5, 3, bytes);
        ASSERT_NE(half, nullptr);
        for (int i = 0; i < 2 * 1 * bytes; i++) EXPECT_EQ(half[i], 77) << bytes << " bytes, byte " << i;
        std::free(half);
    }
}

TEST(DownsampleMipLevel, ThreeBytePixelsKeepTheirStride) {
    // 4 x 2 RGB: the second output texel starts at byte 3 and reads source column 2.
    std::vector<std::uint8_t> source;
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++)
            source.insert(source.end(), {std::uint8_t(8 * x), std::uint8_t(16 * y), 100});
    }
    std::uint8_t* half = DownsampleMipLevel(source.data(), 4, 2, 3);
    ASSERT_NE(half, nullptr);
    // Red of (1, 0): (4 * 16 + 8 + 24 + 16 + 16) >> 3 = 16; green: (0 * 6 + 16) >> 3 = 2.
    EXPECT_EQ(half[3], 16);
    EXPECT_EQ(half[4], 2);
    EXPECT_EQ(half[5], 100);
    std::free(half);
}

TEST_F(TextureObjectTest, MipLevelsAreReducedFromTheLevelAbove) {
    const auto source = Picture(4, 4, [](int x, int y) {
        return Rgba{static_cast<std::uint8_t>(10 * x + 40 * y), 0, 0, 255};
    });
    TextureObject& texture = Fresh();
    texture.Create32(4, 4, source.data(), 4, 4, 1, 0, 1, 0);
    // Alpha 1 and mipmap 1 on a 4 x 4 picture give A8R8G8B8 with levels 4, 2 and 1.
    RenderTexture* device = texture.GetDeviceTexture();
    ASSERT_EQ(device->GetLevelCount(), 3u);
    // Red is channel 0 of the five-tap example above, so level 1 repeats its results: 6, 25, 81,
    // 100.
    const std::uint32_t level1[4] = {6, 25, 81, 100};
    for (int i = 0; i < 4; i++) EXPECT_EQ(Texel(device, 1, i % 2, i / 2), 0xFF000000u | level1[i] << 16);
    // From level 1, not the source: (6 * 6 + 25 + 81) >> 3.
    EXPECT_EQ(Texel(device, 2, 0, 0), 0xFF000000u | 17u << 16);
}

TEST_F(TextureObjectTest, RegionUpdateFromRgbIsOpaqueAndLeftForTheEndOfFrame) {
    const auto source = Uniform(4, 4, {0, 0, 0, 0});
    TextureObject& texture = Fresh();
    // Alpha 1 gives A4R4G4B4. The source is all zero, so untouched texels read 0.
    texture.Create16(4, 4, source.data(), 4, 4, 1, 0, 0, 0);
    ASSERT_EQ(texture.formatCode, kFormatA4R4G4B4);
    RenderTexture* device = texture.GetDeviceTexture();
    // Clears the dirty region left by creation, so only the update's effect would show.
    device->ClearDirtyRegion(0);

    const std::vector<std::uint8_t> rgb = {0xF0, 0x80, 0x10, 0x00, 0x00, 0xFF,  // row 0
                                           0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    // RGB texels become opaque: (0xF0, 0x80, 0x10) at (1, 2) packs as alpha F, red F, green 8,
    // blue 1 = 0xFF81. Texels outside the 2 x 2 region stay 0.
    texture.UpdateRegionRgb(1, 2, 2, 2, rgb.data());
    EXPECT_EQ(Texel(device, 0, 1, 2), 0xFF81u);
    EXPECT_EQ(Texel(device, 0, 2, 2), 0xF00Fu);
    EXPECT_EQ(Texel(device, 0, 1, 3), 0xF123u);
    EXPECT_EQ(Texel(device, 0, 2, 3), 0xF456u);
    EXPECT_EQ(Texel(device, 0, 0, 2), 0x0000u);
    EXPECT_EQ(Texel(device, 0, 3, 3), 0x0000u);
    EXPECT_EQ(Texel(device, 0, 1, 1), 0x0000u);
    // The device learns of it only from the end of frame.
    EXPECT_FALSE(device->DirtyRegion(0).has_value());
    ASSERT_EQ(texture.dirtyRects.count, 1);
    const DirtyRect& rect = texture.dirtyRects.first->data;
    // The rectangle's right and bottom are exclusive: x + width = 3 and y + height = 4.
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.top, 2);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(rect.bottom, 4);
}

TEST_F(TextureObjectTest, RegionUpdateWritesOnlyLevelZero) {
    const auto source = Uniform(4, 4, {0, 0, 0, 255});
    TextureObject& texture = Fresh();
    // Opaque with mipmap gives R5G6B5 with 3 levels of black.
    texture.Create16(4, 4, source.data(), 4, 4, 0, 0, 1, 0);
    const auto white = Uniform(4, 4, {255, 255, 255, 255});
    texture.UpdateRegionRgba(0, 0, 4, 4, white.data());
    RenderTexture* device = texture.GetDeviceTexture();
    EXPECT_EQ(Texel(device, 0, 3, 3), 0xFFFFu);
    // Lower levels keep their black from creation.
    EXPECT_EQ(Texel(device, 1, 0, 0), 0u);
    EXPECT_EQ(Texel(device, 2, 0, 0), 0u);
}

TEST_F(TextureObjectTest, RegionUpdateOfA32BitTextureWritesItsTexels) {
    const auto source = Uniform(2, 2, {0, 0, 0, 0});
    TextureObject& argb = Fresh();
    argb.Create32(2, 2, source.data(), 2, 2, 1, 0, 0, 0);
    TextureObject& xrgb = Fresh();
    xrgb.Create32(2, 2, source.data(), 2, 2, 0, 0, 0, 0);
    const std::vector<std::uint8_t> rgba = {0x11, 0x22, 0x33, 0x44};
    const std::vector<std::uint8_t> rgb = {0x55, 0x66, 0x77};
    argb.UpdateRegionRgba(1, 1, 1, 1, rgba.data());
    xrgb.UpdateRegionRgb(0, 1, 1, 1, rgb.data());
    // RGBA keeps its alpha as 0x44 in ARGB order, while RGB into X8R8G8B8 gets a top byte of 0xFF.
    EXPECT_EQ(Texel(argb.GetDeviceTexture(), 0, 1, 1), 0x44112233u);
    EXPECT_EQ(Texel(xrgb.GetDeviceTexture(), 0, 0, 1), 0xFF556677u);
    EXPECT_EQ(Texel(argb.GetDeviceTexture(), 0, 0, 0), 0u);
    EXPECT_EQ(argb.dirtyRects.count, 1);
}

TEST_F(TextureObjectTest, RegionUpdateWithoutATextureOrOutsideItRecordsOnly) {
    // Only X8R8G8B8 is offered, so Create16 finds no format and makes no texture.
    Open(64, 64, D3DFMT_R5G6B5, {D3DFMT_X8R8G8B8});
    const auto source = Uniform(4, 4, {9, 9, 9, 9});
    TextureObject& failed = Fresh();
    failed.Create16(4, 4, source.data(), 4, 4, 0, 0, 0, 0);
    ASSERT_EQ(failed.formatCode, kFormatNone16);
    failed.UpdateRegionRgba(0, 0, 2, 2, source.data());
    // Even without a texture, the update is still recorded as a dirty rectangle.
    EXPECT_EQ(failed.dirtyRects.count, 1);

    TextureObject& texture = Fresh();
    texture.Create32(4, 4, source.data(), 4, 4, 0, 0, 0, 0);
    const auto big = Uniform(8, 8, {255, 255, 255, 255});
    // A region reaching past the edge, or starting left of it, writes nothing, not even its inside
    // part, but is still recorded.
    texture.UpdateRegionRgba(2, 2, 8, 8, big.data());
    texture.UpdateRegionRgb(-1, 0, 2, 2, big.data());
    EXPECT_EQ(texture.dirtyRects.count, 2);
    for (int y = 0; y < 4; y++) {
        // Create32 with alpha 0 gives X8R8G8B8, which keeps the source alpha, so every texel is
        // still 0x09090909.
        for (int x = 0; x < 4; x++) EXPECT_EQ(Texel(texture.GetDeviceTexture(), 0, x, y), 0x09090909u);
    }
}

TEST_F(TextureObjectTest, ReleaseDropsTextureAndMaterialButNotTheDirtyList) {
    const auto source = Uniform(2, 2, {1, 1, 1, 1});
    TextureObject& texture = Fresh();
    texture.Create16(2, 2, source.data(), 2, 2, 0, 0, 0, 0);
    texture.material = new TextureMaterial;
    texture.UpdateRegionRgba(0, 0, 1, 1, source.data());
    RenderTexture* device = texture.GetDeviceTexture();
    // The extra reference keeps the texture alive after Release, so the returned count can be
    // checked.
    device->AddRef();
    texture.Release();
    EXPECT_EQ(device->Release(), 0u);  // the object's own reference is gone
    EXPECT_EQ(texture.GetDeviceTexture(), nullptr);
    EXPECT_EQ(texture.material, nullptr);
    // The dirty rectangle from the earlier update survives Release.
    EXPECT_EQ(texture.dirtyRects.count, 1);
}

TEST(TextureMaterial, DefaultsAndSettersIgnoringNull) {
    TextureMaterial material;
    for (int i = 0; i < 4; i++) {
        // A new material starts at 1.0 in every ambient, diffuse and specular component, with
        // power 20.
        EXPECT_EQ(material.ambient[i], 1.0f);
        EXPECT_EQ(material.diffuse[i], 1.0f);
        EXPECT_EQ(material.specular[i], 1.0f);
    }
    EXPECT_EQ(material.power, 20);
    // SetColor1, SetColor2 and SetColor3 set the ambient, diffuse and specular colours, in that
    // order.
    TextureMaterial::SetColor1(&material, 0.1f, 0.2f, 0.3f, 0.4f);
    TextureMaterial::SetColor2(&material, 0.5f, 0.6f, 0.7f, 0.8f);
    TextureMaterial::SetColor3(&material, 0.9f, 1.0f, 0.0f, 1.0f);
    TextureMaterial::SetPower(&material, 50);
    EXPECT_EQ(material.ambient[2], 0.3f);
    EXPECT_EQ(material.diffuse[3], 0.8f);
    EXPECT_EQ(material.specular[0], 0.9f);
    EXPECT_EQ(material.power, 50);
    // Each setter does nothing when given a null material.
    TextureMaterial::SetColor1(nullptr, 0, 0, 0, 0);
    TextureMaterial::SetColor2(nullptr, 0, 0, 0, 0);
    TextureMaterial::SetColor3(nullptr, 0, 0, 0, 0);
    TextureMaterial::SetPower(nullptr, 1);
}

}  // namespace
