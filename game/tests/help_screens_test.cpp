// The help screens on the null device: the first frame creates the panel and opens the start page, a
// click follows a link, the right button or Escape closes, and the in-game help reports when it closes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/help_screens.h"
#include "game/options.h"
#include "game/run_game.h"
#include "game/widgets.h"
#include "helpviewer/panel.h"
#include "platform/d3d9/backend.h"
#include "platform/win32/files.h"
#include "platform/win32/virtual_keys.h"
#include "render_common/batch2d.h"
#include "render_shared/renderer.h"
#include "render_shared/texture_manager.h"
#include "render_shared/texture_object.h"
#include "shared_state/input_state.h"

namespace {

namespace fs = std::filesystem;

// One 2D quad as the draw hook records it. The corners come from vertices 0 and 2 of the fan, and
// the colour from vertex 0. The slot is the texture bound at stage 0, or -1 when none is found.
struct Quad {
    float x0, y0, x1, y1;
    uint32_t color;
    int slot;
    bool additive;  // SRCALPHA, ONE
};

// Each test runs inside one open frame on a 1024x768 null device, with two linked pages written to
// a temporary folder. The draw hook fills quads_, and TearDown restores every global that SetUp
// changed.
class HelpScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedFolder_ = fs::current_path();
        savedRuntime_ = RuntimeFolder();
        // The process id keeps the folders of test processes running side by side apart.
        folder_ = fs::temp_directory_path() / ("orbit-help-screen-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "html");
        Write("index.html", "<html><body><a href=\"two.html\">Second page</a><p>Text</p></body></html>");
        Write("two.html", "<html><body><a href=\"index.html\">Back</a></body></html>");
        // The pages are written first; then the working folder moves into the temporary folder, so
        // relative paths resolve there.
        fs::current_path(folder_);
        SetRuntimeFolder(ORBIT_RUNTIME_DIR);

        SetD3D9Backend(&backend_);
        ASSERT_EQ(g_renderer.InitDevice(1024, 768, 1), 1);
        g_renderer.SetFullViewport();
        // The frame begun here ends only in TearDown, so each Frame() call just flushes the 2D
        // batch inside it.
        ASSERT_TRUE(g_renderer.BeginFrame());
        g_input = InputState{};
        savedAspect_ = g_desktopAspect;
        // With an aspect of 0.8 a 256-pixel tile is 204.8 pixels high on screen, which the hover
        // test uses to map page rows to the screen.
        g_desktopAspect = 0.8f;
        g_helpFirstEntry = 1;
        g_screenState = kScreenHelp;
        // Only triangle fans drawn from user memory with the Vertex2D stride are kept, which is
        // the shape of the 2D batch's quads.
        backend_.onDraw = [this](IDirect3DDevice9& device, const DrawCall& call) {
            if (!call.userVertices || call.type != D3DPT_TRIANGLEFAN || call.userStride != sizeof(Vertex2D)) return;
            Vertex2D v[4];
            std::memcpy(v, call.userVertices, sizeof v);
            quads_.push_back(Quad{v[0].x, v[0].y, v[2].x, v[2].y, v[0].color, SlotOf(device.BoundTexture(0)),
                                  device.RenderState(D3DRS_SRCBLEND) == D3DBLEND_SRCALPHA &&
                                      device.RenderState(D3DRS_DESTBLEND) == D3DBLEND_ONE});
        };
    }
    void TearDown() override {
        // The hook captures this, so it is cleared before the device goes down.
        backend_.onDraw = nullptr;
        g_htmlPanel.Release();
        g_renderer.EndFrame();
        g_renderer.Shutdown();
        SetD3D9Backend(nullptr);
        g_input = InputState{};
        g_helpFirstEntry = 1;
        g_screenState = kScreenMainMenu;
        g_desktopAspect = savedAspect_;
        fs::current_path(savedFolder_);
        SetRuntimeFolder(savedRuntime_);
        // The error_code overload keeps a failed removal from throwing in TearDown.
        std::error_code error;
        fs::remove_all(folder_, error);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / "html" / name) << text;
    }
    // Searches every slot from 0 to 1023 for a texture object whose device texture matches. It
    // returns -1 when there is no texture or texture manager, or when no slot matches.
    int SlotOf(IDirect3DBaseTexture9* texture) {
        if (!texture || !g_renderer.textures) return -1;
        for (int slot = 0; slot < 1024; slot++) {
            TextureObject* object = g_renderer.textures->Get(slot);
            if (object && object->GetDeviceTexture() == texture) return slot;
        }
        return -1;
    }
    std::vector<Quad> Frame(bool inGame = false, int* result = nullptr) {
        quads_.clear();
        // HelpScreen's own result is not used, so the comma makes r 1 on that path.
        const int r = inGame ? InGameHelp() : (HelpScreen(), 1);
        if (result) *result = r;
        // Flushing hands the batched quads to the draw hook before quads_ is copied out.
        g_renderer.Flush2D();
        return quads_;
    }
    // Slots 600 and 719 are the first of the page tiles and the last of the lit tiles checked
    // below.
    bool HasTiles() { return g_renderer.GetTextureMaterial(600) && g_renderer.GetTextureMaterial(719); }

    NullBackend backend_;
    std::vector<Quad> quads_;
    fs::path folder_, savedFolder_;
    float savedAspect_ = 1.0f;
    std::string savedRuntime_;
};

// The page appears as 20 tiles from slots 600 to 619, each 256 wide, so four fit across 1024
// pixels. The glow is one full-screen quad whose alpha is 0x3F or 0x40, about a quarter.
TEST_F(HelpScreenTest, FirstFrameOpensTheStartPageOverTheScene) {
    const auto quads = Frame();
    EXPECT_EQ(g_helpFirstEntry, 0);
    EXPECT_TRUE(HasTiles());
    EXPECT_NE(g_htmlPanel.viewer.path.find("index.html"), std::string::npos);
    int tiles = 0, glow = 0;
    for (const Quad& q : quads) {
        if (q.slot >= 600 && q.slot < 620) {
            tiles++;
            EXPECT_FLOAT_EQ(q.x1 - q.x0, 256.0f);
        }
        if (q.x0 == 0 && q.y0 == 0 && q.x1 == 1024 && q.y1 == 768 && (q.color >> 24) >= 0x3F && (q.color >> 24) <= 0x40) glow++;
    }
    EXPECT_EQ(tiles, 20);
    EXPECT_EQ(glow, 1);
    EXPECT_EQ(g_screenState, kScreenHelp);
}

// The lit copy of the link is one additive quad from slots 700 to 719. It has half alpha, about
// 127.5, and lines up with the link's x and width.
TEST_F(HelpScreenTest, HoveredLinkLightsUpAndAClickFollowsIt) {
    Frame();
    const HtmlLink* link = g_htmlPanel.viewer.links[0];
    g_input.mouseX = link->x + 3;
    const float tileHeight = 256.0f * g_desktopAspect;
    // Page y is scaled by 204.8/256. For example, a link at y 10 gives (10 + 4) * 0.8 = 11.2, so
    // int 11, plus 1 is 12.
    g_input.mouseY = int(float(link->y + 4) * tileHeight / 256.0f) + 1;
    const auto quads = Frame();
    int lit = 0;
    for (const Quad& q : quads) {
        if (q.slot < 700 || q.slot >= 720) continue;
        lit++;
        EXPECT_TRUE(q.additive);
        EXPECT_NEAR(double(q.color >> 24), 127.5, 1.0);
        EXPECT_NEAR(q.x0, float(link->x), 1.0f);
        EXPECT_NEAR(q.x1 - q.x0, float(link->width), 1.0f);
    }
    EXPECT_EQ(lit, 1);
    g_input.PressLeftButton();
    Frame();
    // The click is consumed by the frame that follows the link.
    EXPECT_FALSE(ClickWaiting());
    EXPECT_NE(g_htmlPanel.viewer.path.find("two.html"), std::string::npos);
}

TEST_F(HelpScreenTest, RightButtonReleasesThePanelAndReturnsToTheMenu) {
    Frame();
    g_input.rightButton = 1;
    Frame();
    // Closing clears the right button and resets the first-entry flag, so the next visit reopens
    // the start page. It also drops the tiles and the panel's canvas.
    EXPECT_EQ(g_input.rightButton, 0);
    EXPECT_EQ(g_screenState, kScreenMainMenu);
    EXPECT_EQ(g_helpFirstEntry, 1);
    EXPECT_FALSE(HasTiles());
    EXPECT_EQ(g_htmlPanel.canvas, nullptr);
}

TEST_F(HelpScreenTest, PageAndScrollSurviveALeaveThatSkipsTheHelpFrame) {
    std::string tall = "<html><body>";
    for (int i = 0; i < 200; i++) tall += "<p>line</p>";
    Write("index.html", tall + "</body></html>");
    Frame();
    // The step input is held for one frame only, then 30 frames run so that the page moves.
    g_input.step = 1;
    Frame();
    g_input.step = 0;
    for (int i = 0; i < 30; i++) Frame();
    const int scroll = g_htmlPanel.scroll;
    EXPECT_GT(scroll, 0);
    // Escape in the main loop leaves state 666 without a help frame; coming back shows the same place.
    g_screenState = kScreenMainMenu;
    g_screenState = kScreenHelp;
    Frame();
    // The scroll is unchanged because the first-entry flag is still 0.
    EXPECT_EQ(g_htmlPanel.scroll, scroll);
    EXPECT_EQ(g_helpFirstEntry, 0);
}

// InGameHelp returns 1 while it is open and 0 on the frame Escape closes it. The screen state and
// the glow option stay as the game set them.
TEST_F(HelpScreenTest, InGameHelpStaysOpenUntilClosedAndKeepsTheGlowOption) {
    g_screenState = kScreenStartGame;
    g_options.glow = 0;
    int open = -1;
    Frame(true, &open);
    EXPECT_EQ(open, 1);
    EXPECT_EQ(g_options.glow, 0);
    g_input.keyDown[VK_ESCAPE] = 1;
    Frame(true, &open);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(g_input.keyDown[VK_ESCAPE], 0);
    EXPECT_EQ(g_screenState, kScreenStartGame);
    EXPECT_FALSE(HasTiles());
}

}  // namespace
