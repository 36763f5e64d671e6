/*
 * Keeps one row per game-screen dialog, giving its overlay, script name, panel size and its open,
 * frame and close steps, and runs opening and closing through those rows. OpenGameDialog runs the
 * row's open step before it opens a panel and sets the overlay. CloseGameDialog sets the next
 * overlay before it runs the closing row's close step. The load and save rows keep the dialog
 * corner they opened over and put it back when they close.
 */
#include "game/game_dialog_table.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "game/board_scene.h"
#include "game/game_dialogs.h"
#include "game/game_over.h"
#include "game/game_screen.h"
#include "game/promotion.h"
#include "shared_state/dialog_panel.h"
#include "shared_state/game_state.h"

namespace {

// The one dialog place is the end-of-game panel's while the game is over: a load or save dialog opened
// over it keeps the panel's corner, and gives it back when it closes.
void KeepCoveredPanel() {
    GameScreenState& s = g_gameScreen;
    // The corner is only taken when nothing else is open; opened over another dialog, the corner
    // kept before stays.
    if (s.overlay == GameOverlay::kNone) s.coveredPanel = g_dialogPanel;
}

void GiveCoveredPanelBack() {
    PlaceDialogPanel(g_gameScreen.coveredPanel.x, g_gameScreen.coveredPanel.y);
}

void OpenLoadOverPanel() {
    KeepCoveredPanel();
    PrepareLoadGameDialog();
}

void OpenSaveOverPanel() {
    KeepCoveredPanel();
    PrepareSaveGameDialog();
}

void LoadFrame() {
    LoadGameDialog();
    if (g_loadDialogState == LoadDialogState::kClosed) CloseGameDialog(GameOverlay::kNone);
}

// A save is followed by its notice.
void SaveFrame() {
    SaveGameDialog();
    if (g_saveDialogState == SaveDialogState::kClosed) CloseGameDialog(GameOverlay::kNone);
    // A finished save closes to the saved notice, and that close still runs the save row's step
    // that gives the corner back.
    if (g_saveDialogState == SaveDialogState::kSaved) CloseGameDialog(GameOverlay::kSaveConfirm);
}

void ConfirmLeaveFrame() {
    g_gameScreen.leaveRequested = ConfirmDialog();
}

void ConfirmNewGameFrame() {
    // Any answer but 1, including a frame with no answer yet, leaves the game as it is.
    if (ConfirmDialog() != 1) return;
    g_gameState.gameStart = kNewGameToBegin;
    GameScreenResetGame();
    g_boardScene.shadowsBuilt = 0;
    g_gameState.resultRecorded = 0;
}

constexpr DialogSize kNoPanel = {};

constexpr auto kGameDialogs = std::to_array<GameDialog>({
    {GameOverlay::kNone, "none", kNoPanel, nullptr, nullptr, nullptr},
    {GameOverlay::kPromotion, "promotion", kNoPanel, nullptr, PromotionDialog, nullptr},
    {GameOverlay::kLoad, "load", kLoadDialogSize, OpenLoadOverPanel, LoadFrame, GiveCoveredPanelBack},
    {GameOverlay::kSave, "save", kSaveDialogSize, OpenSaveOverPanel, SaveFrame, GiveCoveredPanelBack},
    {GameOverlay::kSaveConfirm, "saved", kNoPanel, nullptr, nullptr, nullptr},
    {GameOverlay::kConfirmLeave, "confirm-leave", kNoPanel, nullptr, ConfirmLeaveFrame, nullptr},
    {GameOverlay::kConfirmNewGame, "confirm-new-game", kNoPanel, nullptr, ConfirmNewGameFrame, nullptr},
});

}  // namespace

const GameDialog& GameDialogOf(GameOverlay overlay) {
    for (const GameDialog& dialog : kGameDialogs)
        if (dialog.overlay == overlay) return dialog;
    // An overlay with no row falls back to kNone's row, whose steps are all null, so opening or
    // closing it runs nothing.
    return kGameDialogs[0];
}

void OpenGameDialog(GameOverlay overlay) {
    const GameDialog& dialog = GameDialogOf(overlay);
    // The opening step sees what the dialog opens over: the overlay and the place are still the old ones.
    if (dialog.open) dialog.open();
    // Rows of size 0 x 0 open no panel, so the dialog place keeps its corner.
    if (dialog.size.width > 0) OpenDialogPanel(dialog.size);
    g_gameScreen.overlay = overlay;
}

void CloseGameDialog(GameOverlay next) {
    const GameDialog& closing = GameDialogOf(g_gameScreen.overlay);
    // The overlay changes first, so a close step already sees the overlay that follows.
    g_gameScreen.overlay = next;
    if (closing.close) closing.close();
}

bool EndPanelShown(const GameScreenState& s) {
    const GameOverlay o = s.overlay;
    return GameEnded(s) && (o == GameOverlay::kNone || o == GameOverlay::kConfirmLeave ||
                            o == GameOverlay::kConfirmNewGame);
}

const char* GameOverlayName(GameOverlay overlay) {
    for (const GameDialog& dialog : kGameDialogs)
        if (dialog.overlay == overlay) return dialog.name;
    return "unknown";
}

bool GameOverlayFromText(std::string_view text, GameOverlay* overlay) {
    int32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    const bool isNumber = error == std::errc() && end == text.data() + text.size();
    for (const GameDialog& dialog : kGameDialogs) {
        // Text that parses wholly as an integer is matched by value, so "3" finds the row with
        // overlay value 3. "3x" and "" are not numbers, so they are matched as names and find no
        // row.
        if (isNumber ? static_cast<int32_t>(dialog.overlay) == number : text == dialog.name) {
            *overlay = dialog.overlay;
            return true;
        }
    }
    return false;
}
