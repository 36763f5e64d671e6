#pragma once

#include <cstdint>
#include <string>

#include "chess/dialogs.h"
#include "game/widgets.h"
#include "shared_state/dialog_panel.h"

// The load-game, save and player dialogs: each call draws one frame of the open dialog, reacts to
// the mouse and keys and, when the user has chosen, does the file work and sets its state.

// The dialogs' states, with the values the scenario scripts read.
enum class LoadDialogState : int32_t { kClosed = 0, kOpen = 1 };
// Saved: closed by a save, the game screen then shows its notice.
enum class SaveDialogState : int32_t { kSaved = -1, kClosed = 0, kOpen = 1 };
// Closed in the frame it closes: a profile was chosen (g_playerDialogFile).
enum class PlayerDialogState : int32_t { kBackedOut = -1, kClosed = 0, kOpen = 1 };

extern LoadDialogState g_loadDialogState;
extern SaveDialogState g_saveDialogState;
extern PlayerDialogState g_playerDialogState;
// Whose profile the player dialog chooses; the values are those the scenario scripts read.
enum class PlayerDialogTarget : int32_t { kWhite = 1, kBlack = 2 };
extern PlayerDialogTarget g_playerDialogTarget;
// That side's index in g_playerProfiles.
inline int PlayerDialogSide() {
    return g_playerDialogTarget == PlayerDialogTarget::kBlack ? 1 : 0;
}
extern int32_t g_playerDialogAvatar;
extern int32_t g_playerDialogStarted;
extern int32_t g_caretCounter;
// 1 once the load-game dialog has loaded a game since it was opened; a game of no moves counts too.
extern int32_t g_gameLoaded;

inline constexpr int32_t kTypedNameSize = 512;
extern char g_typedName[kTypedNameSize];
extern int32_t g_typedNameLength;

inline constexpr int32_t kSaveNameLimit = 10;
inline constexpr int32_t kPlayerNameLimit = 16;
inline constexpr int32_t kListRows = 9;

// The dialogs' drawn sizes.
inline constexpr DialogSize kLoadDialogSize = {300, 320};
inline constexpr DialogSize kSaveDialogSize = {300, 352};
inline constexpr DialogSize kPlayerDialogSize = {512, 482};

void LoadGameDialog();
void SaveGameDialog();
void PlayerDialog();

// Opening a dialog: its panel centred on the back buffer at its drawn size, its list read and shown
// from the first row, its state set, the file notice and (but for loading) the typed name emptied.
void OpenLoadGameDialog();
void OpenSaveGameDialog();
void OpenPlayerDialog(PlayerDialogTarget target);
// The same without the panel's place, for the game screen's dialog table, which places them.
void PrepareLoadGameDialog();
void PrepareSaveGameDialog();
// The load and player dialogs of a menu screen closed without a choice, for Escape leaving that screen:
// coming back shows the screen, not a dialog left with its old name and list.
void CloseMenuDialogs();

// What the open dialog says on the message panel about a listed file it could not read (a click
// closes it); empty when it says nothing.
const std::string& DialogFileNotice();
