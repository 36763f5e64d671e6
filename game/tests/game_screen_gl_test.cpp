// The game screen's own pictures drawn by the GL backend and read back: the two clocks, the
// end-of-game panel, and the panels and dialogs drawn over what the board scene leaves on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "chess/engine.h"
#include "chess/record.h"
#include "game/chess_clock.h"
#include "game/font.h"
#include "game/game_dialogs.h"
#include "game/game_over.h"
#include "game/game_screen.h"
#include "game/game_screen_state.h"
#include "game/tests/gl_ui_fixture.h"
#include "game/tests/test_files.h"
#include "game/ui_graphics.h"
#include "game/widgets.h"
#include "platform/gl/backend.h"
#include "render_common/render_state_names.h"
#include "render_shared/renderer.h"
#include "shared_state/dialog_panel.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

namespace fs = std::filesystem;

namespace {

class GameScreenGlTest : public GlUiFixture {
protected:
    void SetUp() override {
        GlUiFixture::SetUp();
        g_gameState = GameState{};
        g_gameScreen = GameScreenState{};
        g_dialogPanel = DialogPanel{};
    }
    void TearDown() override {
        GlUiFixture::TearDown();
        g_gameState = GameState{};
        g_gameScreen = GameScreenState{};
        g_uiText = UiText{};
    }
    double MeanGreen(int x0, int y0, int x1, int y1) {
        int sum = 0, n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++, n++) sum += Pixel(x, y).g;
        return static_cast<double>(sum) / n;
    }
};

auto kWhite = [](Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; };
auto kBlack = [](Rgb p) { return p.r + p.g + p.b < 60; };

TEST_F(GameScreenGlTest, ClocksAtTheBottomRight) {
    g_gameState.timeControl = 0;
    g_gameState.clockUsed[0] = 187;
    g_gameState.clockUsed[1] = 300;
    g_gameState.sideToMove = 1;
    StartTurnClock();
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    DrawClocks();
    renderer->EndFrame();
    if (getenv("ORBIT_SHOT")) renderer->SaveScreenshot(getenv("ORBIT_SHOT"));
    // 800 x 600: sx 0.625, sy 0.586. White's dial spans x 725..756, y 533..562; Black's x 762..794.
    for (const int left : {725, 762}) {
        // The dial is light, with the black hands crossing its centre.
        EXPECT_GT(Count(left + 2, 535, left + 29, 560, kWhite), 150) << left;
        EXPECT_GT(Count(left + 12, 543, left + 20, 551, kBlack), 4) << left;
    }
    // The texts above the dials, white on the black background; nothing left of the clocks.
    EXPECT_GT(Count(720, 550 - 45, 760, 550 - 15, kWhite), 10);
    EXPECT_EQ(Count(600, 500, 700, 600, [](Rgb p) { return !kBlack(p); }), 0);
    renderer->Present();
}

TEST_F(GameScreenGlTest, EndOfGamePanel) {
    g_uiText.ENDGAME = "Game over";
    g_uiText.MAT = "Checkmate";
    g_uiText.NOIRS = "Black wins";
    g_uiText.DEPART = "New game";
    g_uiText.RETOUR = "Back";
    g_gameState.playerKind[0] = 0;
    g_gameState.playerKind[1] = 0;
    g_gameState.resultRecorded = 1;  // nothing is written to the profiles here
    g_gameScreen.checkmate = 1;
    g_input.mouseX = 0;
    g_input.mouseY = 0;
    ASSERT_TRUE(renderer->BeginFrame());
    renderer->Clear();
    EXPECT_EQ(GameOverDialog(), 0);
    renderer->EndFrame();
    if (getenv("ORBIT_SHOT")) renderer->SaveScreenshot(getenv("ORBIT_SHOT"));
    // s = 0.625: the panel is 187.5 x 200 centred: (306, 200) to (493, 400).
    ASSERT_EQ(g_dialogPanel.x, 306.0f);
    ASSERT_EQ(g_dialogPanel.y, 200.0f);
    // Its body is the panel picture at brightness 0.7, its outside stays black.
    const double body = MeanGreen(320, 300, 480, 330);
    EXPECT_GT(body, 60);
    EXPECT_LT(body, 120);
    EXPECT_EQ(Count(250, 200, 300, 400, [](Rgb p) { return !kBlack(p); }), 0);
    // The title in its cyan, the result lines in white.
    auto cyan = [](Rgb p) { return p.r < 80 && p.g > 180 && p.b > 200; };
    EXPECT_GT(Count(330, 200, 470, 220, cyan), 20);
    EXPECT_GT(Count(330, 280, 470, 330, kWhite), 30);
    // The two buttons' labels in the bottom bar.
    EXPECT_GT(Count(310, 380, 400, 400, kWhite), 10);
    EXPECT_GT(Count(400, 380, 490, 400, kWhite), 10);
    renderer->Present();
}

// The light flares are the scene's last drawing and leave additive blending on: a panel drawn over
// a light square must still be its own picture, not the square showing through.
TEST_F(GameScreenGlTest, PanelsAndDialogsAreOpaqueWhateverBlendingTheSceneLeft) {
    g_uiText.CERTAIN = "Leave the game?";
    g_uiText.OUI = "Yes";
    g_uiText.NON = "No";
    g_uiText.CHARGER = "Load";
    g_uiText.SAUVER = "Save";
    g_uiText.RETOUR = "Back";
    const fs::path folder = TestFolder();
    g_folders.saves = folder.string() + "/";
    g_input.mouseX = 0;
    g_input.mouseY = 0;
    struct Case {
        const char* name;
        void (*draw)();
        int x0, y0, x1, y1;  // a stretch of panel without text
    };
    // 800 x 600, s = 0.625: the confirmation and message panels span (196, 300) to (603, 350); the load
    // dialog's title bar (306, 200) to (493, 220), the save dialog's (306, 190) to (493, 210).
    const Case cases[] = {
        {"confirmation", [] { g_gameScreen.overlay = GameOverlay::kConfirmLeave; ConfirmDialog(); }, 205, 303, 255, 345},
        {"message", [] { ShowMessageBox("Saved", ""); }, 205, 325, 255, 345},
        {"load dialog's title bar", [] { OpenLoadGameDialog(); LoadGameDialog(); }, 310, 203, 350, 217},
        {"save dialog's title bar", [] { OpenSaveGameDialog(); SaveGameDialog(); }, 310, 193, 350, 207},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->Clear();
        renderer->SetState(kStateBlending, kBlendOff);
        renderer->BindTexture(kWhiteSlot);
        renderer->DrawQuad2D(0, 0, 800, 600, 0, 0, 1, 1, 1, 1, 1);
        renderer->Flush2D();
        renderer->SetState(kStateBlending, kBlendAdditive);
        c.draw();
        renderer->EndFrame();
        if (getenv("ORBIT_SHOT"))
            renderer->SaveScreenshot((std::string(getenv("ORBIT_SHOT")) + "-" + c.name).c_str());
        // The panel picture at brightness 0.7, as over black; the white around it stays white.
        const double body = MeanGreen(c.x0, c.y0, c.x1, c.y1);
        EXPECT_GT(body, 60);
        EXPECT_LT(body, 120);
        EXPECT_EQ(Count(20, 20, 60, 60, kWhite), 40 * 40);
        renderer->Present();
    }
    g_folders = GameFolders{};
    g_loadDialogState = LoadDialogState::kClosed;
    g_saveDialogState = SaveDialogState::kClosed;
}

}  // namespace
