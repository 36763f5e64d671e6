/*
 * Checks WriteScreenshot and NextScreenshotName on a facade device, and the Renderer's
 * SaveScreenshot on back buffers made by InitDevice. ScreenshotTest gives each test its own
 * temporary folder and fills a back buffer row by row in a chosen format. Each expected file is
 * the 18-byte header from Header followed by 24-bit pixels in blue, green, red order, bottom row
 * first. Numbers run as four-digit suffixes from 0000, and a call takes the first one with no
 * file.
 */
#include "renderer_interface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "render_shared/tests/device_fixture.h"
#include "render_shared/tests/renderer_fixture.h"

namespace {

namespace fs = std::filesystem;

class ScreenshotTest : public FacadeDeviceTest {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests out of each
        // other's files.
        folder =
            fs::temp_directory_path() / ("orbit_screenshots_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything an earlier run left under the same name.
        fs::remove_all(folder);
        fs::create_directories(folder);
        prefix = (folder / "screenshot").string();
    }
    void TearDown() override {
        // The surface is released before the base teardown closes the device, and the folder is
        // only removed after that.
        if (backBuffer) backBuffer->Release();
        backBuffer = nullptr;
        FacadeDeviceTest::TearDown();
        fs::remove_all(folder);
    }

    // A back buffer of the given format whose rows the test writes itself.
    void Fill(UINT width, UINT height, D3DFORMAT format,
              const std::vector<std::vector<std::uint32_t>>& rows) {
        Open(width, height, format);
        ASSERT_EQ(GetTestBackBuffer(device, &backBuffer), D3D_OK);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(backBuffer->LockRect(&locked, nullptr, 0), D3D_OK);
        // Four bytes per texel for X8R8G8B8, otherwise two for the 16-bit formats. Texels beyond
        // the given rows keep whatever the buffer held.
        const int bytes = format == D3DFMT_X8R8G8B8 ? 4 : 2;
        for (size_t y = 0; y < rows.size(); y++) {
            for (size_t x = 0; x < rows[y].size(); x++) {
                // Copies the first `bytes` bytes of each value, which on a little-endian host are
                // its low bits.
                std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch + x * bytes,
                            &rows[y][x], bytes);
            }
        }
        backBuffer->UnlockRect();
    }

    std::vector<std::uint8_t> Read(const std::string& name) const {
        std::ifstream file(folder / name, std::ios::binary);
        // A missing file reads as an empty vector.
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    // One byte is enough to make a number taken.
    void Touch(const std::string& name) const { std::ofstream(folder / name) << "x"; }

    fs::path folder;
    std::string prefix;
    RenderSurface* backBuffer = nullptr;
};

// An uncompressed true-colour TGA header (image type 2). Width and height are little-endian at
// bytes 12 to 15, 24 bits per pixel sit at byte 16, and descriptor 0 puts the origin at the bottom
// left. For example, width 800 gives bytes 0x20, 0x03.
std::vector<std::uint8_t> Header(int width, int height) {
    return {0,
            0,
            2,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            0,
            std::uint8_t(width),
            std::uint8_t(width >> 8),
            std::uint8_t(height),
            std::uint8_t(height >> 8),
            24,
            0};
}

// A 3 x 2 back buffer in each format: the file holds the bottom row first, each pixel blue, green, red.
TEST_F(ScreenshotTest, WritesEachFormatBottomRowFirst) {
    struct Case {
        D3DFORMAT format;
        std::vector<std::vector<std::uint32_t>> rows;
        std::vector<std::uint8_t> pixels;  // in file order
    };
    // The 16-bit channels are shifted left with zero low bits. In R5G6B5, 0x8410 has red 16, green
    // 32 and blue 16, which give 0x80 each; 0xF800 gives red 248 and 0x07E0 gives green 252.
    // X8R8G8B8 drops the top byte, so 0xAA112233 becomes 0x33, 0x22, 0x11. In X1R5G5B5 the top bit
    // is ignored, so 0x801F is blue 248.
    const Case cases[] = {
        {D3DFMT_X8R8G8B8,
         {{0xAA112233, 0x00445566, 0x12778899}, {0x00FFFFFF, 0x00000000, 0x00010203}},
         {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x03, 0x02, 0x01,  // bottom row
          0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77}},
        {D3DFMT_R5G6B5,
         {{0xFFFF, 0xF800, 0x07E0}, {0x001F, 0x0000, 0x8410}},
         {248, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80,  //
          248, 252, 248, 0, 0, 248, 0, 252, 0}},
        {D3DFMT_X1R5G5B5,
         {{0x7FFF, 0x7C00, 0x03E0}, {0x801F, 0x0000, 0x4210}},
         {248, 0, 0, 0, 0, 0, 0x80, 0x80, 0x80,  //
          248, 248, 248, 0, 0, 248, 0, 248, 0}},
    };
    for (const Case& c : cases) {
        Fill(3, 2, c.format, c.rows);
        ASSERT_TRUE(WriteScreenshot(backBuffer, c.format, 3, 2, prefix.c_str())) << c.format;
        std::vector<std::uint8_t> expected = Header(3, 2);
        expected.insert(expected.end(), c.pixels.begin(), c.pixels.end());
        EXPECT_EQ(Read("screenshot0000.tga"), expected) << "format " << c.format;
        // Removing the file and the surface lets the next case take number 0000 again, on a back
        // buffer that Fill makes fresh.
        fs::remove(folder / "screenshot0000.tga");
        backBuffer->Release();
        backBuffer = nullptr;
    }
}

TEST_F(ScreenshotTest, FileSizeAndTopLeftPixel) {
    Fill(800, 600, D3DFMT_R5G6B5, {{0xF800}});
    ASSERT_TRUE(WriteScreenshot(backBuffer, D3DFMT_R5G6B5, 800, 600, prefix.c_str()));
    const std::vector<std::uint8_t> file = Read("screenshot0000.tga");
    // 18 + 800 * 600 * 3 = 1440018.
    ASSERT_EQ(file.size(), 1440018u);
    // Rows are written bottom first, so the top row starts at 18 + 599 * 2400. Its first pixel,
    // red 0xF800, reads as blue 0, green 0, red 248.
    const size_t lastRow = 18 + 599 * 800 * 3;
    EXPECT_EQ(file[lastRow], 0);
    EXPECT_EQ(file[lastRow + 1], 0);
    EXPECT_EQ(file[lastRow + 2], 248);
    // The bottom-left pixel was never written and reads with zero red.
    EXPECT_EQ(file[18 + 2], 0);
}

TEST_F(ScreenshotTest, TakesTheFirstFreeNumber) {
    // No rows are given, so the back buffer keeps its initial contents.
    Fill(2, 2, D3DFMT_X8R8G8B8, {});
    ASSERT_TRUE(WriteScreenshot(backBuffer, D3DFMT_X8R8G8B8, 2, 2, prefix.c_str()));
    ASSERT_TRUE(WriteScreenshot(backBuffer, D3DFMT_X8R8G8B8, 2, 2, prefix.c_str()));
    EXPECT_TRUE(fs::exists(folder / "screenshot0000.tga"));
    EXPECT_TRUE(fs::exists(folder / "screenshot0001.tga"));

    fs::remove(folder / "screenshot0000.tga");
    std::string name;
    ASSERT_TRUE(NextScreenshotName(prefix.c_str(), &name));
    // Number 0000 is free again and is taken even though 0001 still exists.
    EXPECT_EQ(name, prefix + "0000.tga");

    Touch("screenshot0000.tga");
    Touch("screenshot0002.tga");
    Touch("screenshot0099.tga");
    ASSERT_TRUE(NextScreenshotName(prefix.c_str(), &name));
    // With 0000 to 0002 and 0099 taken, the search stops at the first gap, 0003, rather than going
    // past the highest number.
    EXPECT_EQ(name, prefix + "0003.tga");
}

// F9 names the game's capture folder ("c:\\ZUM Games\\Captures\\"), which lives under the user's data home.
TEST_F(ScreenshotTest, WritesIntoTheGameCaptureFolder) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // The variable is saved so it can be put back, or unset if it was absent, once the test ends.
    const std::string savedXdg = xdg ? xdg : "";
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    // The drive letter of the game's prefix becomes a folder named c under the game's directory in
    // the data home.
    const fs::path captures = folder / "data" / "orbitchess3d" / "c" / "ZUM Games" / "Captures";
    fs::create_directories(captures);
    Fill(2, 2, D3DFMT_X8R8G8B8, {});
    const char* gamePrefix = "c:/ZUM Games/Captures/screenshot";
    EXPECT_TRUE(WriteScreenshot(backBuffer, D3DFMT_X8R8G8B8, 2, 2, gamePrefix));
    EXPECT_TRUE(WriteScreenshot(backBuffer, D3DFMT_X8R8G8B8, 2, 2, gamePrefix));
    // 18 + 2 * 2 * 3 = 30 bytes.
    EXPECT_EQ(fs::file_size(captures / "screenshot0000.tga"), 18u + 2 * 2 * 3);
    EXPECT_TRUE(fs::exists(captures / "screenshot0001.tga"));
    if (xdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST_F(ScreenshotTest, FullSeriesFailsWithoutWriting) {
    // Takes every number from 0000 to kScreenshotSeriesLength minus one with a one-byte file.
    for (int n = 0; n < kScreenshotSeriesLength; n++) {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot%04d.tga", n);
        std::ofstream(folder / name).put('x');
    }
    std::string name = "unchanged";
    EXPECT_FALSE(NextScreenshotName(prefix.c_str(), &name));
    // On failure the name is cleared rather than left as it was.
    EXPECT_TRUE(name.empty());

    Fill(2, 2, D3DFMT_X8R8G8B8, {});
    EXPECT_FALSE(WriteScreenshot(backBuffer, D3DFMT_X8R8G8B8, 2, 2, prefix.c_str()));
    // No five-digit name is made, and the one-byte file at 9999 is not overwritten.
    EXPECT_FALSE(fs::exists(folder / "screenshot10000.tga"));
    EXPECT_EQ(fs::file_size(folder / "screenshot9999.tga"), 1u);
}

TEST_F(ScreenshotTest, FailuresLeaveNoFile) {
    Fill(4, 4, D3DFMT_R5G6B5, {});
    // A screen larger than the back buffer, a format it cannot hold, a missing folder, a lost device.
    EXPECT_FALSE(WriteScreenshot(backBuffer, D3DFMT_R5G6B5, 8, 4, prefix.c_str()));
    // A8R8G8B8 is not a format the 16-bit buffer can hold.
    EXPECT_FALSE(WriteScreenshot(backBuffer, D3DFMT_A8R8G8B8, 4, 4, prefix.c_str()));
    // A null surface.
    EXPECT_FALSE(WriteScreenshot(nullptr, D3DFMT_R5G6B5, 4, 4, prefix.c_str()));
    EXPECT_FALSE(WriteScreenshot(backBuffer, D3DFMT_R5G6B5, 4, 4, (folder / "missing" / "shot").c_str()));
    device->LoseDevice();
    EXPECT_FALSE(WriteScreenshot(backBuffer, D3DFMT_R5G6B5, 4, 4, prefix.c_str()));
    // None of the failing calls leaves a file behind, partial or whole.
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// The renderer's own call, on back buffers that InitDevice made in each of its formats.
class RendererScreenshotTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // Only the process id names the folder; the mode in each prefix keeps the cases apart.
        folder = fs::temp_directory_path() / ("orbit_renderer_screenshots_" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The renderer and device are torn down first, then the folder goes.
        RendererTest::TearDown();
        fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(RendererScreenshotTest, SavesTheBackBufferInEachFormat) {
    struct Case {
        int mode;
        bool offers565;
        D3DFORMAT format;
        std::uint32_t topLeft;
        std::uint8_t blue, green, red;
    };
    // Mode 1 gives R5G6B5 when the adapter offers it and X1R5G5B5 when it does not; mode 2 gives
    // X8R8G8B8. 0xF81F in R5G6B5 and 0x7C1F in X1R5G5B5 are both full red and blue with no green,
    // so both read 248, 0, 248.
    const Case cases[] = {
        {1, true, D3DFMT_R5G6B5, 0xF81F, 248, 0, 248},
        {1, false, D3DFMT_X1R5G5B5, 0x7C1F, 248, 0, 248},
        {2, true, D3DFMT_X8R8G8B8, 0x00123456, 0x56, 0x34, 0x12},
    };
    for (const Case& c : cases) {
        // Each case starts from a new renderer, with the previous one shut down if it had a
        // device.
        if (renderer->device) renderer->Shutdown();
        renderer = std::make_unique<Renderer>();
        AdapterProfile profile = DefaultAdapterProfile();
        // Taking R5G6B5 out of the offered display formats forces the fallback format.
        if (!c.offers565) std::erase(profile.displayFormats, D3DFMT_R5G6B5);
        UseAdapter(profile);
        Open(640, 480, 0, false, c.mode);
        ASSERT_EQ(renderer->backBufferFormat, c.format);

        D3DLOCKED_RECT locked{};
        ASSERT_EQ(renderer->backBuffer->LockRect(&locked, nullptr, 0), D3D_OK);
        // Writes only the top-left texel.
        std::memcpy(locked.pBits, &c.topLeft, c.format == D3DFMT_X8R8G8B8 ? 4 : 2);
        renderer->backBuffer->UnlockRect();

        const std::string prefix = (folder / ("shot" + std::to_string(c.mode) + "_")).string();
        // The shots are taken inside a frame. The second call finds 0000 taken and writes 0001.
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->SaveScreenshot(prefix.c_str());
        renderer->SaveScreenshot(prefix.c_str());
        renderer->EndFrame();

        const fs::path first = prefix + "0000.tga";
        ASSERT_TRUE(fs::exists(first)) << c.format;
        EXPECT_TRUE(fs::exists(prefix + "0001.tga"));
        std::ifstream in(first, std::ios::binary);
        const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in),
                                             std::istreambuf_iterator<char>()};
        ASSERT_EQ(file.size(), 18u + 640 * 480 * 3);
        // Width and height are read back from the little-endian header fields.
        EXPECT_EQ(file[12] | file[13] << 8, 640);
        EXPECT_EQ(file[14] | file[15] << 8, 480);
        // The top-left pixel opens the last row of the file: 18 + 479 * 640 * 3.
        const size_t topLeft = 18 + 479 * 640 * 3;
        EXPECT_EQ(file[topLeft], c.blue) << c.format;
        EXPECT_EQ(file[topLeft + 1], c.green) << c.format;
        EXPECT_EQ(file[topLeft + 2], c.red) << c.format;
        EXPECT_EQ(file[18], 0);
    }
}

TEST_F(RendererScreenshotTest, LostDeviceWritesNothing) {
    Open(640, 480);
    Device()->LoseDevice();
    // A lost device makes SaveScreenshot write nothing at all, which the empty folder shows.
    renderer->SaveScreenshot((folder / "shot").c_str());
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
