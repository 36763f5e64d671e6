/*
 * Loads pictures by name, trying the PNG and JPEG 2000 files that share a base name. The helpers
 * write one-row pictures in a single colour, and each file gets its own width, so width and first
 * byte show which file was read. The fixture works inside the test folder and frees the record's
 * pixels at the end. Also checks that a failed load empties the record, and how ImageBaseName
 * strips extensions.
 */
#include "game/image_file.h"

#include <gtest/gtest.h>
#include <openjpeg.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "game/tests/test_files.h"

namespace fs = std::filesystem;

namespace {

// A width x 1 picture of one colour; colour type 0 (grey) or 2 (RGB).
void WritePng(const fs::path& path, int width, int colourType, uint8_t value) {
    // Creates the parent folders so nested names such as pics/v1.2/board.png can be written.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, 1, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One byte per pixel for grey and three for RGB; for example, width 2 in RGB is 6 bytes, all
    // set to value.
    std::vector<uint8_t> row(width * (colourType == PNG_COLOR_TYPE_GRAY ? 1 : 3), value);
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// A width x 1 RGB picture in a JP2 file.
void WriteJp2(const fs::path& path, int width, uint8_t value) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // Three 8-bit components of width x 1, with no subsampling.
    opj_image_cmptparm_t params[3] = {};
    for (auto& p : params) {
        p.dx = p.dy = 1;
        p.w = width;
        p.h = 1;
        p.prec = 8;
    }
    opj_image_t* image = opj_image_create(3, params, OPJ_CLRSPC_SRGB);
    image->x1 = width;
    image->y1 = 1;
    for (int c = 0; c < 3; c++)
        for (int x = 0; x < width; x++) image->comps[c].data[x] = value;
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    // With a single resolution level there is no wavelet decomposition, which suits a picture one
    // pixel high.
    parameters.numresolution = 1;
    opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
    opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
    // The chain stops at the first failing step; all objects are destroyed before the assert
    // either way.
    const bool ok = opj_setup_encoder(codec, &parameters, image) && opj_start_compress(codec, image, stream) &&
                    opj_encode(codec, stream) && opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    ASSERT_TRUE(ok);
}

class LoadImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = TestFolder();
        saved = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override {
        // std::free of a null pointer does nothing, so a test that ends on a miss is fine.
        std::free(image.pixels);
        fs::current_path(saved);
    }
    fs::path folder, saved;
    Image image;
};

TEST_F(LoadImageFileTest, NameRules) {
    WritePng("pics/a.png", 2, PNG_COLOR_TYPE_RGB, 10);
    WriteJp2("pics/a.jp2", 3, 20);
    WriteJp2("pics/b.jp2", 4, 30);
    WriteJp2("pics/c.j2k", 5, 40);
    WritePng("pics/.hidden.png", 6, PNG_COLOR_TYPE_RGB, 50);
    WritePng("pics/v1.2/board.png", 7, PNG_COLOR_TYPE_RGB, 60);
    WritePng("pics/grey.png", 8, PNG_COLOR_TYPE_GRAY, 70);
    // Width 0 marks a miss. a.jp2 and a.tga still load the PNG, while b.png finds b.jp2 and c.png
    // finds c.j2k. A leading dot, or a dot in a folder name, is not taken as an extension.
    const struct {
        const char* name;
        uint32_t width;  // 0: nothing loaded
        uint8_t red;
    } rows[] = {
        {"pics/a", 2, 10},          {"pics/a.png", 2, 10},      {"pics/a.jp2", 2, 10},  // the PNG comes first
        {"pics/a.tga", 2, 10},      {"pics/b.png", 4, 30},      {"pics/b", 4, 30},
        {"pics/c.png", 5, 40},      {"pics/.hidden", 6, 50},    {"pics/v1.2/board", 7, 60},
        {"pics/v1.2/board.jpg", 7, 60}, {"pics/grey.png", 8, 70}, {"pics/none", 0, 0},
        {"pics/.hidden.png", 6, 50},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoadImageFile(row.name, &image, 0);
        EXPECT_EQ(image.width, row.width);
        if (row.width == 0) {
            EXPECT_EQ(image.pixels, nullptr);
            continue;
        }
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.pixels[0], row.red);
    }
    // Grey pictures stay grey for the callers that want height maps.
    LoadImageFile("pics/grey", &image, 0);
    EXPECT_EQ(image.isGrey, 1u);
}

// Each failing load clears the pixels and width left from the last success: a missing file, an
// unreadable file and an overlong name.
TEST_F(LoadImageFileTest, ARecordIsEmptiedBeforeLoading) {
    WritePng("a.png", 2, PNG_COLOR_TYPE_RGB, 10);
    LoadImageFile("a", &image, 0);
    ASSERT_NE(image.pixels, nullptr);
    // A later miss leaves nothing behind that a caller could upload or free twice.
    LoadImageFile("missing", &image, 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0u);
    WriteFileText("broken.png", "not a picture");
    LoadImageFile("broken", &image, 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.width, 0u);
    LoadImageFile(std::string(600, 'x').c_str(), &image, 0);
    EXPECT_EQ(image.pixels, nullptr);
}

// Only the text after the last dot of the last component is cut, and a backslash also separates
// components. d.x/e.y.z becomes d.x/e.y, while .hidden and . are kept whole.
TEST(ImageBaseName, CutsOnlyTheLastComponentsExtension) {
    const struct {
        const char* name;
        const char* base;
    } rows[] = {{"a.png", "a"},       {"a", "a"},         {".hidden", ".hidden"}, {"d/.hidden", "d/.hidden"},
                {"d.x/e", "d.x/e"},   {"d.x/e.y.z", "d.x/e.y"}, {"d\\e.png", "d\\e"}, {".", "."}};
    for (const auto& row : rows) {
        char base[512];
        ASSERT_TRUE(ImageBaseName(row.name, base));
        EXPECT_STREQ(base, row.base) << row.name;
    }
}

}  // namespace
