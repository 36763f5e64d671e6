/*
 * Draws the end-of-game panel and the yes/no question, reads the mouse over their buttons and acts
 * on a click in the same frame. The panel records the game's result in the two player profiles at
 * most once per game, guarded by g_gameState.resultRecorded. It keeps its own place across frames
 * through g_gameScreen.gameOverPlaced, which is cleared when it closes so that the next ended game
 * opens it centred again. A profile-write failure is remembered in g_profilesUnwritten until the
 * panel reopens.
 */
#include "game/game_over.h"

#include "chess/profile.h"
#include "game/chess_clock.h"
#include "game/font.h"
#include "game/game_dialog_table.h"
#include "game/game_screen.h"
#include "game/game_screen_state.h"
#include "game/run_game.h"
#include "game/sounds.h"
#include "game/widgets.h"
#include "renderer_interface.h"
#include "shared_state/dialog_panel.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

namespace {

constexpr float kPanelBrightness = 0.7f;
// Matches the three panels drawn below, 32 + 256 + 32 = 320 high and 300 wide, before scaling.
constexpr DialogSize kPanelSize = {300, 320};
constexpr float kTitleColour[3] = {0.1f, 0.9f, 1.0f};

void DrawCentred(const char* text, float x, float y, float s, float r, float g, float b) {
    g_font.DrawTextCentered(static_cast<int>(x), static_cast<int>(y), UiTextOr(text), s, r, g, b);
}

bool Inside(float x0, float y0, float x1, float y1) {
    return MouseInRect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1),
                       static_cast<int>(y1));
}

// A button's label, yellow while the mouse is inside its zone; true when it is.
bool Button(const char* text, float textX, float textY, float x0, float y0, float x1, float y1, float s) {
    const bool hovered = Inside(x0, y0, x1, y1);
    if (hovered)
        DrawCentred(text, textX, textY, s, 1, 1, 0);
    else
        DrawCentred(text, textX, textY, s, 1, 1, 1);
    return hovered;
}

// The disk refused a profile as this game's result was counted: the panel says so, since the player's
// rating will not be there at the next start.
bool g_profilesUnwritten = false;
constexpr const char* kProfilesUnwritten = "Profiles not written.";
constexpr float kNoticeScale = 0.8f;

void RecordOnce(int32_t result) {
    if (g_gameState.resultRecorded) return;
    if (!RecordGameResult(g_playerProfiles[0], g_playerProfiles[1], result)) g_profilesUnwritten = true;
}

}  // namespace

int32_t GameOverDialog() {
    const float s = UiScale();
    // Shown once the game is over rather than opened: it opens at its first frame, its corner on whole
    // pixels, and keeps its place (dragged, or given back by a dialog opened over it) until it closes.
    if (!g_gameScreen.gameOverPlaced) {
        g_gameScreen.gameOverPlaced = 1;
        g_profilesUnwritten = false;
        OpenDialogPanel(kPanelSize, DialogCorner::kWholePixels);
    }
    const float x = g_dialogPanel.x, y = g_dialogPanel.y;
    // Title bar, body and button bar stacked downwards; the title bar is also the drag zone passed
    // to DragDialog below.
    DrawPanel(kPanelSlot, x, y, 300 * s, 32 * s, kPanelBrightness);
    DrawPanel(kPanelSlot, x, y + 32 * s, 300 * s, 256 * s, kPanelBrightness);
    DrawPanel(kPanelSlot, x, y + 288 * s, 300 * s, 32 * s, kPanelBrightness);
    DrawCentred(g_uiText.ENDGAME, x + 150 * s, y, s, kTitleColour[0], kTitleColour[1], kTitleColour[2]);

    const uint32_t side = g_gameState.sideToMove;
    if (g_gameScreen.checkmate) DrawCentred(g_uiText.MAT, x + 150 * s, y + 128 * s, s, 1, 1, 1);
    if (g_gameScreen.stalemate) {
        DrawCentred(g_uiText.PAT, x + 150 * s, y + 128 * s, s, 1, 1, 1);
        RecordOnce(0);
    }
    if (g_gameScreen.timeUp) DrawCentred(g_uiText.TIME, x + 150 * s, y + 128 * s, s, 1, 1, 1);
    // The side to move has lost unless it is stalemated: side 0 records -1, side 1 records 1, and
    // stalemate records 0 instead. The result line sits 35 unscaled pixels below the reason line.
    if (!g_gameScreen.stalemate) {
        if (side == 0) {
            DrawCentred(g_uiText.NOIRS, x + 150 * s, y + 128 * s + 35, s, 1, 1, 1);
            RecordOnce(-1);
        } else {
            DrawCentred(g_uiText.BLANCS, x + 150 * s, y + 128 * s + 35, s, 1, 1, 1);
            RecordOnce(1);
        }
    }
    // Set on every frame after the calls above, so a result is written only in the first frame
    // drawn while the flag was 0.
    g_gameState.resultRecorded = 1;
    if (g_profilesUnwritten)
        DrawCentred(kProfilesUnwritten, x + 150 * s, y + 128 * s + 70, kNoticeScale * s, 1, 1, 1);

    // A network game has only the back button, centred on the bar between x + 75s and x + 225s; a
    // local game splits the bar at x + 150s.
    const bool local = !IsNetworkGame(g_gameState);
    bool overNew = false, overBack = false;
    if (local) {
        overNew =
            Button(g_uiText.DEPART, x + 75 * s, y + 288 * s, x, y + 288 * s, x + 150 * s, y + 320 * s, s);
        overBack = Button(g_uiText.RETOUR, x + 225 * s, y + 288 * s, x + 150 * s, y + 288 * s, x + 300 * s,
                          y + 320 * s, s);
    } else {
        overBack = Button(g_uiText.RETOUR, x + 150 * s, y + 288 * s, x + 75 * s, y + 288 * s, x + 225 * s,
                          y + 320 * s, s);
    }

    // A drag or no click at all ends the frame with 0.
    if (DragDialog(Inside(x, y, x + 300 * s, y + 32 * s)) != DialogDrag::kClick) return 0;
    TakeSilentClick();
    // The click is consumed even when it lands off both buttons.
    if (!overNew && !overBack) return 0;
    g_gameScreen.gameOverPlaced = 0;
    PlayClickSound();
    g_gameState.gameStart = kNewGameToBegin;
    if (overNew) {
        GameScreenResetGame();
        StartTurnClock();
        // Cleared so that the new game's result is counted once in its turn.
        g_gameState.resultRecorded = 0;
        return 1;
    }
    StartTurnClock();
    GameScreenResetGame();
    g_gameScreen.leaveRequested = 1;
    ChangeScreen(kScreenMainMenu);
    return 1;
}

int32_t ConfirmDialog() {
    Renderer& r = UiRenderer();
    const float s = UiScale();
    // The 650-wide box is centred horizontally with its top at mid-height: at scale 1 on 1280x720
    // it spans x 315 to 965 from y 360.
    const float x = static_cast<float>(r.screenWidth) / 2.0f - 325.0f * s;
    const float y = static_cast<float>(r.screenHeight) / 2.0f;
    g_messageBoxCorner.x = x;
    g_messageBoxCorner.y = y;
    DrawPanel(kPanelSlot, x, y, 650 * s, 80 * s, kPanelBrightness);
    const bool leaving = g_gameScreen.overlay == GameOverlay::kConfirmLeave;
    DrawCentred(leaving ? g_uiText.CERTAIN : g_uiText.CERTAIN2, x + 325 * s, y + 16 * s, s, 1, 1, 1);
    const bool yes =
        Button(g_uiText.OUI, x + 162.5f * s, y + 48 * s, x, y + 32 * s, x + 325 * s, y + 64 * s, s);
    const bool no =
        Button(g_uiText.NON, x + 487.5f * s, y + 48 * s, x + 325 * s, y + 32 * s, x + 650 * s, y + 64 * s, s);
    // Any click is consumed; one off both buttons leaves the question open and returns 0.
    if (!TakeSilentClick()) return 0;
    if (yes) {
        PlayClickSound();
        CloseGameDialog(GameOverlay::kNone);
        ChangeScreen(kScreenMainMenu);
        return 1;
    }
    // "No" closes the question and stays on the game screen, still returning 0.
    if (no) {
        PlayClickSound();
        CloseGameDialog(GameOverlay::kNone);
    }
    return 0;
}
