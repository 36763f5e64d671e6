#pragma once

#include <cstdint>

// One game, run in its own frame loop until it is left: non-zero when the window's quit message
// arrived during the game, 0 when the game was left.
int32_t GameScreen();

// The loop's pieces, one phase each, so that a test can run the screen a frame at a time.

// The entry steps: flags, chat entry, camera pitch, clocks.
void EnterGameScreen();
// The steps of a pass before the window message is pumped: help key, ready flags, blink, music.
void GameScreenPrelude();
// The rest of a pass, after the window message was pumped: drawing, turn, dialogs, clocks.
void GameScreenFrame();
// The steps on leaving: the reset, the network link, the scene's selection.
void LeaveGameScreen();

// The end flags of the side to move (nothing ends while a move is pending).
void DetectGameEnd();
// Keys, the camera for a starting game, the eye and the mouse drag.
void UpdateGameCamera();
// The save confirmation and the side menu with its actions.
void GameSideMenu();
// The side to move acts: the start panels, the local human, the computer or the remote player.
void RunTurnLogic();
// The in-game options, the end-of-game panel while it is shown, and the open dialog's frame from the
// dialog table.
void RunGameDialogs();
// The turn passes once the move's animation and dialog are over.
void PassTurn();
// The animation step and the promotion stages at its end.
void AdvanceAnimation(double ticks);
// Chat line, chat entry and the notice that the opponent has left.
void DrawChat();
// Where the tip's panel ends: above the chat's rows in a network game, so that a line received, the
// notice and the line being typed stay seen while it shows; at the screen's foot otherwise.
float TipBottom();
void AdvanceBlink();
// The result of a finished internet game, told to the lobby once.
void ReportPartyResult();
// The action code of the side-menu item under the mouse, -1 none (drawing the menu).
int32_t DrawSideMenu();
// Runs an action code of the side menu.
void RunSideMenuAction(int32_t code);

// The game reset of a new game: clocks, book, record, start position and the scene's copies.
void GameScreenResetGame();
// The search depth of a computer side's kind 1..4.
int32_t ComputerDepth(int32_t kind);
// A remote move checked against the game: its side is the side to move and remote, and it is a legal
// move of that piece whose promotion is present exactly when a pawn reaches its last row.
bool IsAcceptableRemoteMove(int32_t side, int32_t piece, int32_t promotion, int32_t toX, int32_t toY);
