// The game screen's own pictures drawn by the GL backend and read back: the two clocks and the
// end-of-game panel.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "chess/engine.h"
#include "chess/record.h"
#include "game/chess_clock.h"
#include "game/font.h"
#include "game/game_over.h"
#include "game/game_screen.h"
#include "game/game_screen_state.h"
#include "game/tests/gl_ui_fixture.h"
#include "game/ui_graphics.h"
#include "platform/gl/backend.h"
#include "render_shared/renderer.h"
#include "shared_state/dialog_panel.h"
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

}  // namespace
