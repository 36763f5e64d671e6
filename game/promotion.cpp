/*
 * Draws the promotion choice over the game screen and turns a click into the completed move.
 * PromotionDialog reads the hovered strip once per frame, prints that choice's name and the title,
 * and draws the four candidate pieces in 3D with the hovered one highlighted. A click with a strip
 * under the mouse hands that piece type to CompleteMove, which writes it into the current ply's
 * record, sends it to a remote opponent and advances the history.
 */
#include "game/promotion.h"

#include <algorithm>

#include "chess/record.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/font.h"
#include "game/game_dialog_table.h"
#include "game/game_screen_state.h"
#include "game/sounds.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "renderer_interface.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

namespace {

constexpr float kTitleColour[3] = {0.1f, 0.9f, 1.0f};
// Scene node of choice i, in the order of kPromotionChoices; kChoiceX gives each its x, one unit
// apart and centred on 0.
constexpr const char* kChoiceNodes[4] = {"reine", "tour", "fou", "cavalier"};
constexpr float kChoiceX[4] = {-1.5f, -0.5f, 0.5f, 1.5f};
constexpr int32_t kCandidateMode = 2;

// Choice 0 has type 5 and so PIECE5; any type other than 5, 4 or 3 (here only choice 3, type 2)
// falls to PIECE2.
const char* ChoiceName(int32_t choice) {
    switch (kPromotionChoices[choice]) {
        case 5:
            return g_uiText.PIECE5;
        case 4:
            return g_uiText.PIECE4;
        case 3:
            return g_uiText.PIECE3;
        default:
            return g_uiText.PIECE2;
    }
}

// Moves the shared camera's eye to (3, 0, -5) before drawing; the hovered index gets highlight
// kind 1 and the others 0, so -1 highlights none.
void DrawCandidates(int32_t hovered) {
    Renderer& r = UiRenderer();
    r.SetState(kStateDrawTarget, kDrawBackBuffer);
    g_camera.eye = {3.0f, 0.0f, -5.0f};
    r.SetFullViewport();
    r.SetProjection();
    r.ClearZ();
    for (int32_t i = 0; i < 4; i++) {
        g_boardScene.highlightKind = i == hovered ? 1 : 0;
        g_boardScene.DrawHighlightedPiece(Matrix4{}, kChoiceNodes[i], Vector3{kChoiceX[i], 1.0f, 2.0f},
                                          static_cast<int32_t>(g_gameState.sideToMove), kCandidateMode);
    }
}

void CompleteMove(uint32_t type) {
    GameScreenState& screen = g_gameScreen;
    PlayClickSound();
    const uint32_t side = g_gameState.sideToMove;
    screen.promotionShown = type;
    screen.promotionSide = static_cast<int32_t>(side);
    screen.promotionStep = 0;
    CloseGameDialog(GameOverlay::kNone);
    screen.animationProgress = 1.0f;
    screen.animating = 1;
    MoveRecord& record = g_moveHistory[g_moveHistory.currentPly];
    record.promotion = static_cast<int32_t>(type);
    screen.promotionPiece = record.piece;
    // The opponent is the other side, side ^ 1; only a remote one is sent the move, and the
    // received move is cleared before the send.
    if (IsRemote(g_gameState.playerKind[side ^ 1u])) {
        ClearReceivedMove();
        SendMove(static_cast<int>(side), record.piece, static_cast<int>(type), record.x, record.y);
    }
    // The history is cut just after the promoted ply and the current ply moves past it: with
    // currentPly 10, historyLength and currentPly both become 11, dropping any later plies.
    g_moveHistory.historyLength = g_moveHistory.currentPly + 1;
    g_moveHistory.currentPly = g_moveHistory.historyLength;
}

}  // namespace

int32_t PromotionChoiceUnderMouse() {
    const Renderer& r = UiRenderer();
    // Strip i spans screenWidth*i/4 to screenWidth*(i+1)/4; at a width of 1024 the strips start at
    // 0, 256, 512 and 768.
    for (int32_t i = 0; i < 4; i++) {
        if (MouseInRect(r.screenWidth * i / 4, 0, r.screenWidth * (i + 1) / 4, r.screenHeight)) return i;
    }
    return -1;
}

void PromotionDialog() {
    Renderer& r = UiRenderer();
    const float s = UiScale();
    const float width = static_cast<float>(r.screenWidth), height = static_cast<float>(r.screenHeight);
    const int32_t hovered = PromotionChoiceUnderMouse();
    if (hovered >= 0)
        g_font.DrawTextCentered(static_cast<int>(width / 2), static_cast<int>(height - 64 * s),
                                UiTextOr(ChoiceName(hovered)), s, 1, 1, 1);
    g_font.DrawTextCentered(static_cast<int>(width / 2), static_cast<int>(height - 128 * s),
                            UiTextOr(g_uiText.TRANSFO), s, kTitleColour[0], kTitleColour[1], kTitleColour[2]);
    DrawCandidates(hovered);

    // The choice has no title bar: no press starts a drag here.
    if (DragDialog(false) != DialogDrag::kClick) return;
    TakeSilentClick();
    // A click with no strip under the mouse is still taken by TakeSilentClick, but it completes no
    // move.
    if (hovered < 0) return;
    CompleteMove(kPromotionChoices[hovered]);
}
