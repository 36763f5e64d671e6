// Golden pictures of three fixture pages (text and fonts, lists and tables, boxes and pictures), made by
// helpviewer/tests/golden/regenerate.sh with htmlrender and reviewed by eye. A render may differ in at
// most 0.5 % of its pixels by more than 8 in a channel. Goldens made with other fonts or another
// FreeType fail and ask to be regenerated.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/png.h"
#include "helpviewer/page_render.h"
#include "platform/win32/files.h"

namespace {

const std::string kGoldenFolder = std::string(ORBIT_SOURCE_DIR) + "/helpviewer/tests/golden/";

std::string Manifest() {
    const std::string fonts = std::string(ORBIT_RUNTIME_DIR) + "/fonts/";
    std::ostringstream out;
    out << "freetype " << FREETYPE_MAJOR << "." << FREETYPE_MINOR << "." << FREETYPE_PATCH << "\n";
    out << "tahoma.ttf " << std::filesystem::file_size(fonts + "tahoma.ttf") << "\n";
    out << "arial.ttf " << std::filesystem::file_size(fonts + "arial.ttf") << "\n";
    return out.str();
}

class GoldenTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        saved_ = RuntimeFolder();
        SetRuntimeFolder(ORBIT_RUNTIME_DIR);
    }
    void TearDown() override { SetRuntimeFolder(saved_); }
    std::string saved_;
};

TEST_P(GoldenTest, RenderMatchesTheGolden) {
    std::ifstream file(kGoldenFolder + "manifest.txt");
    std::stringstream recorded;
    recorded << file.rdbuf();
    ASSERT_EQ(recorded.str(), Manifest()) << "fonts or FreeType differ from the goldens': regenerate with "
                                             "helpviewer/tests/golden/regenerate.sh and review the pictures";
    Image golden;
    LoadPngImage((kGoldenFolder + GetParam() + ".png").c_str(), &golden, 0);
    ASSERT_NE(golden.pixels, nullptr);
    ASSERT_EQ(golden.width, 1024u);

    HtmlViewer viewer;
    const RenderedPage page = RenderPage(viewer, kGoldenFolder, std::string(GetParam()) + ".html", 1024, 10000, false);
    ASSERT_TRUE(page.opened);
    EXPECT_EQ(uint32_t(page.pageHeight), golden.height);
    const uint32_t rows = std::min(golden.height, uint32_t(page.pageHeight));
    size_t differing = 0;
    for (size_t i = 0; i < size_t(rows) * 1024; i++) {
        for (int k = 0; k < 3; k++) {
            if (std::abs(int((page.canvas.At(int(i % 1024), int(i / 1024)) >> (8 * k)) & 0xFF) - int(golden.pixels[i * 4 + k])) > 8) {
                differing++;
                break;
            }
        }
    }
    std::free(golden.pixels);
    EXPECT_LE(differing, size_t(rows) * 1024 / 200) << differing << " pixels differ";
}

INSTANTIATE_TEST_SUITE_P(Pages, GoldenTest, ::testing::Values("text", "lists", "boxes"));

}  // namespace
