#pragma once

#include <string_view>

#include "game/game_screen_state.h"
#include "game/widgets.h"

// What the game screen knows of a dialog over the board. Each opens through OpenGameDialog and closes
// through CloseGameDialog, so that what opening a dialog takes (the one dialog place) closing gives back.
// The end-of-game panel is none of them: it is not opened but shown while the game is over
// (EndPanelShown), and places itself at its first frame.
struct GameDialog {
    GameOverlay overlay;
    const char* name;  // as scenario scripts write it
    // Its panel, opened centred at this size; none (0 x 0) for the dialogs that do not stand in the one
    // dialog place (the promotion's strips, the message boxes).
    DialogSize size;
    // What opening it prepares besides its place (a file list, a typed name); null when nothing.
    void (*open)();
    // One frame of the open dialog, run by RunGameDialogs; null for the saved notice, which the side
    // menu shows in its own turn of the frame, before the hint and the other dialogs are drawn.
    void (*frame)();
    // What closing it gives back; null when nothing.
    void (*close)();
};

// The row of an overlay; the row of kNone for a value that names no dialog.
const GameDialog& GameDialogOf(GameOverlay overlay);

// The dialog shown over the board from now on: its opening step, then its panel centred at its size.
// Opened over nothing but the board or the end-of-game panel, a load or save dialog keeps the panel's
// place for its closing.
void OpenGameDialog(GameOverlay overlay);
// The open dialog closed, its closing step run, and `next` (a notice that follows it, or kNone) shown.
void CloseGameDialog(GameOverlay next);

// The end-of-game panel stands over the board once the game is over: with nothing else open, or in place
// of a question, which gives way to it. A dialog or the saved notice hides it until it closes.
bool EndPanelShown(const GameScreenState& s);

// An overlay's name, as scenario scripts write it ("none", "save", "confirm-leave"); "unknown" for a
// value that names no dialog.
const char* GameOverlayName(GameOverlay overlay);
// The overlay a name or a number names; false, leaving *overlay alone, for any other text.
bool GameOverlayFromText(std::string_view text, GameOverlay* overlay);
