/*
 * Encodes small pictures losslessly with OpenJPEG into .j2k and .jp2 files, or writes hand-made
 * and damaged byte streams, then runs LoadJ2kImage on them and compares the result with what the
 * loader must produce. J2kPicture and J2kComponent hold the pictures, and ComponentWidth and
 * ComponentHeight derive each component's sample grid from the picture's extent. EncodeJ2k writes
 * the files, and ExpectedPixels with PixelBytes turn a picture and a loaded Image into byte
 * vectors that can be compared. A refused input is checked by a null pixels pointer, and each
 * loaded buffer is released with std::free. The alpha test changes the global g_j2kAlpha and puts
 * its old value back at its end.
 */
#include "engine/j2k.h"

#include <gtest/gtest.h>
#include <openjpeg.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/tests/image_files.h"

namespace {

// One component: its sub-sampling step on the reference grid, its bit depth and signedness as
// OpenJPEG takes them, and its samples.
struct J2kComponent {
    uint32_t dx = 1;
    uint32_t dy = 1;
    uint32_t prec = 8;
    bool sgnd = false;
    std::vector<int32_t> samples;  // raster order, ComponentWidth × ComponentHeight
};

// A picture as OpenJPEG's encoder takes it: its extent on the reference grid and its components.
struct J2kPicture {
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;
    uint32_t y1 = 0;
    std::vector<J2kComponent> comps;
};

// Rounds the quotient up, for a step b of at least 1. Example: CeilDivide(5, 2) = (5 + 1) / 2 = 3.
uint32_t CeilDivide(uint32_t a, uint32_t b) {
    return (a + b - 1) / b;
}
// Counts the sample columns a component of step dx has between x0 and x1: only grid positions that
// are multiples of dx hold a sample. Example: x0 1, x1 6, dx 2 gives 3 - 1 = 2 samples, as the
// grey_halved_offset_jp2 case expects.
uint32_t ComponentWidth(const J2kPicture& p, uint32_t dx) {
    return CeilDivide(p.x1, dx) - CeilDivide(p.x0, dx);
}
uint32_t ComponentHeight(const J2kPicture& p, uint32_t dy) {
    return CeilDivide(p.y1, dy) - CeilDivide(p.y0, dy);
}

// A picture of `count` components with samples that differ in every pixel and component.
J2kPicture PatternPicture(int count, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t d = 1) {
    J2kPicture picture{x0, y0, x1, y1, {}};
    for (int c = 0; c < count; ++c) {
        J2kComponent comp;
        comp.dx = comp.dy = d;
        // All components share the step d and so the same size; the pattern is masked to 0..255 to
        // fit the default 8-bit precision.
        uint32_t w = ComponentWidth(picture, d), h = ComponentHeight(picture, d);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) comp.samples.push_back((x * 37 + y * 91 + c * 53 + 11) & 255);
        }
        picture.comps.push_back(comp);
    }
    return picture;
}

// Encodes the picture losslessly with OpenJPEG into a .j2k codestream or a .jp2 file, in one tile or in
// square tiles of tileSize.
void EncodeJ2k(const std::string& path, OPJ_CODEC_FORMAT format, const J2kPicture& picture,
               int tileSize = 0) {
    // Builds OpenJPEG's per-component parameters from the picture; each component must hold
    // exactly its derived width × height samples, or the assertion stops the helper before any
    // samples are copied.
    std::vector<opj_image_cmptparm_t> params(picture.comps.size());
    for (size_t c = 0; c < params.size(); ++c) {
        const J2kComponent& comp = picture.comps[c];
        // Zeroed first so every field not set below is zero.
        std::memset(&params[c], 0, sizeof params[c]);
        params[c].dx = comp.dx;
        params[c].dy = comp.dy;
        params[c].w = ComponentWidth(picture, comp.dx);
        params[c].h = ComponentHeight(picture, comp.dy);
        params[c].x0 = picture.x0;
        params[c].y0 = picture.y0;
        params[c].prec = comp.prec;
        params[c].sgnd = comp.sgnd ? 1 : 0;
        ASSERT_EQ(comp.samples.size(), size_t{params[c].w} * params[c].h);
    }
    // One component is encoded as grey, three or more as sRGB, and two as unspecified.
    OPJ_COLOR_SPACE space = params.size() == 1   ? OPJ_CLRSPC_GRAY
                            : params.size() >= 3 ? OPJ_CLRSPC_SRGB
                                                 : OPJ_CLRSPC_UNSPECIFIED;
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(params.size()), params.data(), space);
    ASSERT_NE(image, nullptr);
    // The extent is written to the image explicitly, so the codestream carries the picture's own
    // x0, y0, x1 and y1, offsets included.
    image->x0 = picture.x0;
    image->y0 = picture.y0;
    image->x1 = picture.x1;
    image->y1 = picture.y1;
    for (size_t c = 0; c < params.size(); ++c) {
        // Copies the samples unchanged into the buffers opj_image_create allocated, whose width ×
        // height was checked above.
        std::memcpy(image->comps[c].data, picture.comps[c].samples.data(),
                    picture.comps[c].samples.size() * sizeof(int32_t));
    }
    // A fourth component is marked as alpha, which the RGBA cases and
    // FourthComponentIsTheAlphaInEveryMode rely on.
    if (params.size() == 4) image->comps[3].alpha = 1;

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // One quality layer at rate 0, one resolution level and no multi-component transform keep
    // every sample as given, so the decoded bytes can be compared exactly with the input.
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;  // lossless
    parameters.cp_disto_alloc = 1;
    parameters.numresolution = 1;
    parameters.tcp_mct = 0;
    // With tileSize set, the picture is cut into tileSize × tileSize tiles;
    // RefusesPicturesCutIntoTooManyTiles passes 1 to get one tile per pixel.
    if (tileSize > 0) {
        parameters.tile_size_on = OPJ_TRUE;
        parameters.cp_tdx = parameters.cp_tdy = tileSize;
    }
    opj_codec_t* codec = opj_create_compress(format);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // The && chain stops at the first step that fails; the stream, codec and image are destroyed
    // whatever the outcome, before the assertion reports it.
    bool ok = codec != nullptr && stream != nullptr && opj_setup_encoder(codec, &parameters, image) &&
              opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
              opj_end_compress(codec, stream);
    if (stream != nullptr) opj_stream_destroy(stream);
    if (codec != nullptr) opj_destroy_codec(codec);
    opj_image_destroy(image);
    ASSERT_TRUE(ok) << "OpenJPEG could not encode " << path;
}

// The pixels the loader must produce from an 8-bit picture with equal components, alpha 255 for three.
std::vector<uint8_t> ExpectedPixels(const J2kPicture& picture) {
    // Grey pictures give one byte per pixel, others four in RGBA order; the buffer starts at 255,
    // so a three-component picture keeps alpha 255 and a fourth component overwrites it. Example:
    // three components of two pixels give 8 bytes, bytes 3 and 7 being 255.
    size_t count = picture.comps[0].samples.size();
    size_t step = picture.comps.size() == 1 ? 1 : 4;
    std::vector<uint8_t> pixels(count * step, 255);
    for (size_t c = 0; c < picture.comps.size(); ++c) {
        for (size_t i = 0; i < count; ++i)
            pixels[i * step + c] = static_cast<uint8_t>(picture.comps[c].samples[i]);
    }
    return pixels;
}

std::vector<uint8_t> PixelBytes(const Image& image) {
    // Reads the buffer as the loader lays it out, 1 byte per pixel for grey and 4 otherwise; a
    // null buffer gives an empty vector, so the comparison fails without dereferencing it.
    size_t size = size_t{image.width} * image.height * (image.isGrey ? 1 : 4);
    return image.pixels == nullptr ? std::vector<uint8_t>()
                                   : std::vector<uint8_t>(image.pixels, image.pixels + size);
}

// A picture to encode in a given format, with the width and height the loader must report for it.
struct DecodeCase {
    const char* name;
    OPJ_CODEC_FORMAT format;
    J2kPicture picture;
    uint32_t width;  // as the picture decodes
    uint32_t height;
};

TEST(J2kLoad, DecodesEncodedPictures) {
    // The offset and sub-sampled cases check that the size comes from the component grid, not from
    // x1 - x0 alone. Example: rgb_offset_jp2 spans 3..11 by 2..7, giving 8 × 5.
    const DecodeCase cases[] = {
        {"grey_j2k", OPJ_CODEC_J2K, PatternPicture(1, 0, 0, 7, 5), 7, 5},
        {"grey_jp2", OPJ_CODEC_JP2, PatternPicture(1, 0, 0, 3, 8), 3, 8},
        {"rgb_j2k", OPJ_CODEC_J2K, PatternPicture(3, 0, 0, 70, 41), 70, 41},
        {"rgb_jp2", OPJ_CODEC_JP2, PatternPicture(3, 0, 0, 6, 4), 6, 4},
        {"rgba_j2k", OPJ_CODEC_J2K, PatternPicture(4, 0, 0, 5, 3), 5, 3},
        {"rgba_jp2", OPJ_CODEC_JP2, PatternPicture(4, 0, 0, 9, 2), 9, 2},
        {"rgb_offset_jp2", OPJ_CODEC_JP2, PatternPicture(3, 3, 2, 11, 7), 8, 5},
        {"grey_offset_j2k", OPJ_CODEC_J2K, PatternPicture(1, 40, 17, 45, 20), 5, 3},
        // Sub-sampled by 2: an extent of 5 from the origin gives 3 samples.
        {"rgb_halved_j2k", OPJ_CODEC_J2K, PatternPicture(3, 0, 0, 5, 5, 2), 3, 3},
        // An extent of 5 from offset 1 covers samples 1 and 2 only: the size must come from the decoder,
        // not from rounding the extent up (which would give 3 and read past the samples).
        {"grey_halved_offset_jp2", OPJ_CODEC_JP2, PatternPicture(1, 1, 1, 6, 6, 2), 2, 2},
        {"rgba_halved_offset_j2k", OPJ_CODEC_J2K, PatternPicture(4, 3, 1, 10, 8, 2), 3, 3},
    };
    // Each case writes its own file and loads it in mode 0; its pixel buffer is freed with
    // std::free before the next case.
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TestFilePath(std::string(c.name) + (c.format == OPJ_CODEC_JP2 ? ".jp2" : ".j2k"));
        EncodeJ2k(path, c.format, c.picture);
        Image image;
        LoadJ2kImage(path.c_str(), &image, 0);
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        size_t components = c.picture.comps.size();
        // One component must come back as grey and four as having alpha; three give neither.
        EXPECT_EQ(image.isGrey, components == 1 ? 1u : 0u);
        EXPECT_EQ(image.hasAlpha, components == 4 ? 1u : 0u);
        EXPECT_EQ(PixelBytes(image), ExpectedPixels(c.picture));
        std::free(image.pixels);
    }
}

// One row of five RGB pixels around the thresholds of the alpha modes.
J2kPicture AlphaTestPicture() {
    // Three 8-bit components of step 1, one sample per pixel; the first two pixels differ only in
    // blue, by one, and so do the third and fourth.
    J2kPicture picture{0, 0, 5, 1, {}};
    const int32_t colours[5][3] = {{20, 20, 9}, {20, 20, 10}, {0, 0, 0}, {0, 0, 1}, {200, 100, 50}};
    for (int c = 0; c < 3; ++c) {
        J2kComponent comp;
        for (const auto& colour : colours) comp.samples.push_back(colour[c]);
        picture.comps.push_back(comp);
    }
    return picture;
}

TEST(J2kLoad, AlphaModesOfThreeComponentPictures) {
    J2kPicture picture = AlphaTestPicture();
    std::string path = TestFilePath("alpha.j2k");
    EncodeJ2k(path, OPJ_CODEC_J2K, picture);
    // g_j2kAlpha is global, so its value is saved here and restored after the cases, leaving later
    // tests an unchanged value.
    const uint32_t savedAlpha = g_j2kAlpha;
    g_j2kAlpha = 0x1234;  // only the low byte counts
    // Per mode, the alpha each of the five pixels must get. In these cases mode 1 gives 0 to the
    // first, third and fourth pixels, mode 6 takes 0x34 from g_j2kAlpha, and mode 7 gives 0 only
    // to pure black.
    const struct {
        uint32_t mode;
        uint8_t alpha[5];
    } cases[] = {
        {0, {255, 255, 255, 255, 255}}, {1, {0, 255, 0, 0, 255}},       {3, {128, 128, 128, 128, 128}},
        {4, {70, 70, 70, 70, 70}},      {5, {150, 150, 150, 150, 150}}, {6, {0x34, 0x34, 0x34, 0x34, 0x34}},
        {7, {255, 255, 0, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Image image;
        LoadJ2kImage(path.c_str(), &image, c.mode);
        ASSERT_NE(image.pixels, nullptr);
        // An alpha worked out from the colours leaves hasAlpha at 0, unlike the fourth component
        // in the next test.
        EXPECT_EQ(image.hasAlpha, 0u);
        std::vector<uint8_t> expected = ExpectedPixels(picture);
        // Only the fourth byte of each pixel changes with the mode; the colour bytes are the
        // encoded samples.
        for (int i = 0; i < 5; ++i) expected[i * 4 + 3] = c.alpha[i];
        EXPECT_EQ(PixelBytes(image), expected);  // the colours stay in every mode
        std::free(image.pixels);
    }
    g_j2kAlpha = savedAlpha;
}

TEST(J2kLoad, FourthComponentIsTheAlphaInEveryMode) {
    // Four components of 4 × 3 pixels: in each mode from 0 to 7 the decoded alpha must equal the
    // fourth component and hasAlpha must be 1.
    J2kPicture picture = PatternPicture(4, 0, 0, 4, 3);
    std::string path = TestFilePath("rgba.jp2");
    EncodeJ2k(path, OPJ_CODEC_JP2, picture);
    for (uint32_t mode = 0; mode <= 7; ++mode) {
        SCOPED_TRACE(mode);
        Image image;
        LoadJ2kImage(path.c_str(), &image, mode);
        EXPECT_EQ(image.hasAlpha, 1u);
        EXPECT_EQ(PixelBytes(image), ExpectedPixels(picture));
        std::free(image.pixels);
    }
}

TEST(J2kLoad, DeepAndSignedSamplesBecomeBytes) {
    // Each case is one row of five samples of the given depth and sign, with the bytes the loader
    // must give. The expected bytes match adding half the range to signed samples and then keeping
    // the top 8 bits: 12-bit 17 >> 4 = 1, 16-bit 511 >> 8 = 1, signed 12-bit -16 + 2048 = 2032 >>
    // 4 = 127; 4-bit samples keep their values.
    const struct {
        const char* name;
        uint32_t prec;
        bool sgnd;
        std::vector<int32_t> samples;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"12 bits", 12, false, {0, 4095, 2048, 17, 4080}, {0, 255, 128, 1, 255}},
        {"16 bits", 16, false, {0, 65535, 256, 32768, 511}, {0, 255, 1, 128, 1}},
        {"signed 8 bits", 8, true, {-128, 127, 0, -1, 5}, {0, 255, 128, 127, 133}},
        {"signed 12 bits", 12, true, {-2048, 2047, 0, -16, 100}, {0, 255, 128, 127, 134}},
        {"4 bits", 4, false, {0, 15, 7, 8, 1}, {0, 15, 7, 8, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        J2kPicture picture{0, 0, 5, 1, {}};
        J2kComponent comp;
        comp.prec = c.prec;
        comp.sgnd = c.sgnd;
        comp.samples = c.samples;
        picture.comps.push_back(comp);
        // Every case reuses deep.j2k, overwriting the previous case's file.
        std::string path = TestFilePath("deep.j2k");
        EncodeJ2k(path, OPJ_CODEC_J2K, picture);
        Image image;
        LoadJ2kImage(path.c_str(), &image, 0);
        EXPECT_EQ(PixelBytes(image), c.bytes);
        std::free(image.pixels);
    }
}

TEST(J2kLoad, RefusesFilesItCannotRead) {
    std::string j2kPath = TestFilePath("good.j2k");
    EncodeJ2k(j2kPath, OPJ_CODEC_J2K, PatternPicture(3, 0, 0, 16, 16));
    std::vector<uint8_t> codestream = ReadBytes(j2kPath);
    std::string jp2Path = TestFilePath("good.jp2");
    EncodeJ2k(jp2Path, OPJ_CODEC_JP2, PatternPicture(3, 0, 0, 16, 16));
    std::vector<uint8_t> jp2 = ReadBytes(jp2Path);
    // The 30-byte cut and the overwritten offsets below, which reach byte 31, need a codestream
    // longer than 40 bytes.
    ASSERT_GT(codestream.size(), 40u);

    std::vector<uint8_t> unmarked = jp2;  // the codestream's size marker gone
    // Every run of the four bytes FF 4F FF 51 in the .jp2 has its last byte changed to 52.
    for (size_t i = 0; i + 3 < unmarked.size(); ++i) {
        if (unmarked[i] == 0xFF && unmarked[i + 1] == 0x4F && unmarked[i + 2] == 0xFF &&
            unmarked[i + 3] == 0x51) {
            unmarked[i + 3] = 0x52;
        }
    }
    std::vector<uint8_t> huge = codestream;  // the size marker claims 60000 x 60000 in one tile
    // Overwrites four big-endian 32-bit fields at fixed offsets with 60000.
    for (size_t at : {8, 12, 24, 28}) {
        huge[at] = 0;
        huge[at + 1] = 0;
        huge[at + 2] = 60000 >> 8;
        huge[at + 3] = 60000 & 0xFF;
    }
    std::string twoPath = TestFilePath("two.j2k");
    EncodeJ2k(twoPath, OPJ_CODEC_J2K, PatternPicture(2, 0, 0, 4, 4));
    std::string fivePath = TestFilePath("five.j2k");
    EncodeJ2k(fivePath, OPJ_CODEC_J2K, PatternPicture(5, 0, 0, 4, 4));
    J2kPicture unequal = PatternPicture(3, 0, 0, 8, 8);  // chroma at half resolution
    // The two chroma components get step 2, so each holds 4 × 4 = 16 samples; the resize keeps the
    // first 16 of the full-size pattern to match that count.
    for (int c = 1; c < 3; ++c) {
        unequal.comps[c].dx = unequal.comps[c].dy = 2;
        unequal.comps[c].samples.resize(16);
    }
    std::string unequalPath = TestFilePath("unequal.j2k");
    EncodeJ2k(unequalPath, OPJ_CODEC_J2K, unequal);

    // Each case gives either bytes, written to bad.jp2, or a prepared path; all of them must load
    // with a null pixels pointer.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string path;  // a prepared file instead of bytes
    } cases[] = {
        {"empty file", {}, ""},
        {"no codestream marker", unmarked, ""},
        {"text", std::vector<uint8_t>({'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}), ""},
        {"marker cut at the end", {'j', 'P', ' ', ' ', 0xFF, 0x4F, 0xFF}, ""},
        {"marker as the last bytes", {'j', 'P', ' ', ' ', 0xFF, 0x4F, 0xFF, 0x51}, ""},
        {"main header cut short", std::vector<uint8_t>(codestream.begin(), codestream.begin() + 30), ""},
        {"picture too large", huge, ""},
        {"two components", {}, twoPath},
        {"five components", {}, fivePath},
        {"components of different sizes", {}, unequalPath},
        {"missing file", {}, TestFilePath("missing.j2k")},
        {"a folder", {}, TestFilePath("")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = c.path;
        // An empty path selects the bytes, so the empty-file case writes a zero-length file.
        if (path.empty()) {
            path = TestFilePath("bad.jp2");
            WriteBytes(path, c.bytes);
        }
        Image image;
        image.width = 99;
        LoadJ2kImage(path.c_str(), &image, 0);
        EXPECT_EQ(image.pixels, nullptr);
        std::free(image.pixels);
    }
}

// A size marker that claims many tiles would have OpenJPEG set up every one of them (seconds and hundreds
// of megabytes for the codestream below, 155 bytes in 10 x 4992 tiles); more than 1024 are refused first.
TEST(J2kLoad, RefusesPicturesCutIntoTooManyTiles) {
    const std::vector<uint8_t> manyTiles = {
        0xff, 0x4f, 0xff, 0x51, 0x00, 0x2f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1e, 0x00, 0x00, 0x27, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x07, 0x01, 0x01, 0x07, 0x01, 0x01,
        0x07, 0x01, 0x01, 0xff, 0x52, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xff,
        0x5c, 0x00, 0x04, 0x40, 0x40, 0xff, 0x64, 0x00, 0x25, 0x00, 0x01, 0x43, 0x72, 0x65, 0x61, 0x74,
        0x65, 0x64, 0x20, 0x62, 0x79, 0x20, 0x4f, 0x70, 0x65, 0x6e, 0x4a, 0x50, 0x45, 0x47, 0x20, 0x76,
        0x65, 0x72, 0x73, 0x69, 0x6f, 0x6e, 0x20, 0x32, 0x2e, 0x35, 0x2e, 0x30, 0xff, 0x90, 0x00, 0x0a,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x2d, 0x00, 0x01, 0xff, 0x93, 0xcf, 0xb4, 0x20, 0x06, 0x54, 0xd3,
        0xbb, 0xba, 0xd0, 0xcf, 0x9f, 0xcf, 0xb4, 0x1c, 0x06, 0xba, 0x78, 0xb1, 0x84, 0xf1, 0x8a, 0xcf,
        0xb4, 0x1c, 0x0b, 0x30, 0x31, 0x7a, 0x03, 0x09, 0x12, 0xff, 0xd9};
    std::string path = TestFilePath("tiles.j2k");
    WriteBytes(path, manyTiles);
    Image image;
    LoadJ2kImage(path.c_str(), &image, 0);
    EXPECT_EQ(image.pixels, nullptr);

    // Tiles of one pixel: 32 x 32 of them are read, 33 x 32 are not.
    const struct {
        uint32_t width;
        bool read;
    } cases[] = {{32, true}, {33, false}};
    // With tiles of one pixel the tile count is width × 32: 32 gives 1024, which is read, and 33
    // gives 1056, which is refused. Each case re-encodes tiles.j2k and reuses the same Image.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        J2kPicture picture = PatternPicture(1, 0, 0, c.width, 32);
        EncodeJ2k(path, OPJ_CODEC_J2K, picture, 1);
        LoadJ2kImage(path.c_str(), &image, 0);
        EXPECT_EQ(image.pixels != nullptr, c.read);
        if (c.read) {
            EXPECT_EQ(PixelBytes(image), ExpectedPixels(picture));
        }
        std::free(image.pixels);
    }
}

// A codestream of one tile whose only packet is empty (a few bytes whatever the picture's size):
// OpenJPEG would still fill every sample, gigabytes for a large enough size marker, so pictures above
// 4096 x 4096 pixels are refused before decoding.
std::vector<uint8_t> EmptyCodestream(uint32_t width, uint32_t height) {
    // The first eight bytes open the codestream and its size marker; put32 then appends each value
    // big-endian, most significant byte first.
    std::vector<uint8_t> out = {0xff, 0x4f, 0xff, 0x51, 0x00, 0x29, 0x00, 0x00};
    const auto put32 = [&](uint32_t v) {
        for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<uint8_t>(v >> shift));
    };
    // The values give the picture's extent from the origin and a tile as large as the picture, so
    // the whole picture is one tile.
    for (uint32_t v : {width, height, 0u, 0u, width, height, 0u, 0u}) put32(v);
    const std::vector<uint8_t> rest = {
        0x00, 0x01, 0x07, 0x01, 0x01,                                                  // one 8-bit component
        0xff, 0x52, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x04, 0x04, 0x00, 0x01,  // no levels
        0xff, 0x5c, 0x00, 0x04, 0x40, 0x40,                                            // quantization
        0xff, 0x90, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0f, 0x00, 0x01,        // one tile part
        0xff, 0x93, 0x00,                                                              // an empty packet
        0xff, 0xd9};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(J2kLoad, RefusesPicturesLargerThanTheGameShows) {
    const struct {
        uint32_t width, height;
        bool read;
    } cases[] = {{4, 3, true}, {4096, 4096, true}, {4097, 4096, false}};
    // 4096 × 4096 is the largest size read, and 4097 wide is refused; the width is checked only
    // for pictures that load.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = TestFilePath("empty.j2k");
        WriteBytes(path, EmptyCodestream(c.width, c.height));
        Image image;
        LoadJ2kImage(path.c_str(), &image, 0);
        EXPECT_EQ(image.pixels != nullptr, c.read);
        if (c.read) EXPECT_EQ(image.width, c.width);
        std::free(image.pixels);
    }
}

// Cut anywhere, a codestream is refused or decoded to its full size; nothing is read past the file.
TEST(J2kLoad, TruncatedCodestreamsStayInBounds) {
    std::string path = TestFilePath("whole.j2k");
    EncodeJ2k(path, OPJ_CODEC_J2K, PatternPicture(3, 0, 0, 24, 20));
    std::vector<uint8_t> whole = ReadBytes(path);
    // Lengths step by 1 + length / 8: each length up to 8, then gaps that widen, as in 8, 10, 12,
    // 14, 16, 19. The whole length is never reached, so each file is cut.
    for (size_t length = 0; length < whole.size(); length += 1 + length / 8) {
        SCOPED_TRACE(length);
        std::string cutPath = TestFilePath("cut.j2k");
        WriteBytes(cutPath, std::vector<uint8_t>(whole.begin(), whole.begin() + length));
        Image image;
        LoadJ2kImage(cutPath.c_str(), &image, 0);
        // A cut file may still decode, but then only at the full 24 × 20 size.
        if (image.pixels != nullptr) {
            EXPECT_EQ(image.width, 24u);
            EXPECT_EQ(image.height, 20u);
        }
        std::free(image.pixels);
    }
}

}  // namespace
