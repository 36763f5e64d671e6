#pragma once

#include <cstdint>

#include "chess/position.h"
#include "shared_state/dialog_panel.h"

// The game screen's own state, shared by its frame loop, its controls, the picking and promotion,
// the clock and the end-of-game dialogs. The frame loop's per-game values (the end flags, the
// selection and its legal moves) live here too, so that a test can run the screen one frame at a time.

struct HintMove {
    int32_t piece = -1;  // piece index of the side to move; -1 no hint shown
    int32_t x = 0;
    int32_t y = 0;
};

// The one dialog the game screen shows over the board (the rows of game_dialog_table.cpp).
enum class GameOverlay : uint8_t {
    kNone,
    kPromotion,
    kLoad,
    kSave,
    kSaveConfirm,  // the notice that the game was saved
    kConfirmLeave,
    kConfirmNewGame,
};

struct GameScreenState {
    HintMove hint;
    uint32_t promotionShown = 0;  // the type 2..5 a promoting pawn is turned into, 0 none
    int32_t promotionStep = 0;    // 0 before the two-stage animation, then 1, 2, 3
    int32_t promotionPiece = -1;
    int32_t promotionSide = -1;
    GameOverlay overlay = GameOverlay::kNone;
    int32_t optionsOpen = 0;
    int32_t leaveRequested = 0;
    int32_t animating = 0;
    float animationProgress = 0.0f;
    char chatInput[512] = {};
    int32_t chatInputLength = 0;
    uint8_t gameOverPlaced = 0;
    // The end-of-game panel's place while a load or save dialog, opened over it, holds the one dialog
    // place; the panel comes back there (game_dialog_table.cpp).
    DialogPanel coveredPanel;

    // The frame loop's values for the game under way.
    uint8_t quit = 0;   // the window's quit message came during the game
    uint8_t moved = 0;  // the side to move has moved and the turn has not passed yet
    uint8_t helpShown = 0;
    uint8_t checkmate = 0;
    uint8_t timeUp = 0;
    uint8_t stalemate = 0;
    int32_t selectedPiece = -1;
    MoveList legalMoves = {};  // of the selected piece
    int32_t blinkCounter = 0;
    uint8_t recordFull = 0;     // the record has no room for another move: the game ends as a draw
    uint8_t remoteRefused = 0;  // the opponent sent a move that is not a legal one: the game is over
};

inline GameScreenState g_gameScreen;

// The side to move is mated, stalemated (or the record is full) or out of time.
inline bool GameEnded(const GameScreenState& s) {
    return s.checkmate || s.timeUp || s.stalemate;
}

// A dialog of the game screen is open or a move is animated: Escape and the side menu wait.
inline bool DialogOrAnimation(const GameScreenState& s) {
    return s.overlay != GameOverlay::kNone || s.animating;
}

// Nothing is to be played now: a dialog, an animation or the options screen holds the turn.
inline bool GameScreenBusy(const GameScreenState& s) {
    return DialogOrAnimation(s) || s.optionsOpen;
}

// The longest chat line a message carries (its text field holds 64 bytes with the terminator).
inline constexpr int32_t kChatLineMaximum = 63;
