#include "game/game_screen.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "audio/module_player.h"
#include "chess/book.h"
#include "chess/engine.h"
#include "chess/record.h"
#include "engine/trace.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/chess_clock.h"
#include "game/game_dialog_table.h"
#include "game/game_dialogs.h"
#include "game/game_over.h"
#include "game/game_screen_state.h"
#include "game/help_screens.h"
#include "game/options.h"
#include "game/options_screens.h"
#include "game/picking.h"
#include "game/run_game.h"
#include "game/shell.h"
#include "game/sounds.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "net/net_link.h"
#include "renderer_interface.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kStartPitch = -1.0471976f;
constexpr int kKeyF1 = 112;
constexpr float kAnimationRate = 0.05f;  // progress per 17 ms tick
constexpr uint32_t kBookPlies = 15;
constexpr int32_t kDepthByStrength[4] = {3, 5, 6, 7};
constexpr int kMusicFull = 4;
constexpr int kMusicSilent = 3;
constexpr uint8_t kRemoved = 255;

void ClearEndFlags() {
    g_gameScreen.checkmate = 0;
    g_gameScreen.timeUp = 0;
    g_gameScreen.stalemate = 0;
}

// The in-game options screen: 1 while it stays open.
int32_t InGameOptions() {
    return InGameOptionsMenu() ? 1 : 0;
}

void MarkRemoved(ChessPosition& position, int32_t side, int32_t piece) {
    if (side < 0 || side > 1 || piece < 0 || piece >= kPiecesPerSide) return;
    PieceEntry& entry = position.pieces[side][piece];
    entry.x = kRemoved;
    entry.y = kRemoved;
    entry.square = kRemoved;
}

void StartMoveAnimation() {
    g_gameScreen.animating = 1;
    g_gameScreen.animationProgress = 0.0f;
    g_boardScene.animationStart = g_boardScene.displayedPosition;
}

void EndMoveAnimationAt() {
    g_boardScene.animationEnd = g_chessEngine.gamePosition;
    g_boardScene.displayedPosition = g_chessEngine.gamePosition;
}

// Appends a move to the record; a full record ends the game as a draw.
void RecordMove(const MoveRecord& record) {
    if (!AppendMoveRecord(record)) {
        Trace("the game record is full: the game ends as a draw");
        g_gameScreen.recordFull = 1;
    }
}

void ReadySides() {
    std::lock_guard lock(g_gameMessageLock);
    for (int side = 0; side < 2; side++) {
        if (IsComputer(g_gameState.playerKind[side])) g_gameState.ready[side] = 1;
    }
}

void VersusLine(char* out, size_t size) {
    std::lock_guard lock(g_gameMessageLock);
    std::snprintf(out, size, "%s vs %s", g_gameState.playerName[0], g_gameState.playerName[1]);
}

// The hint of the game before names a piece and square of another position.
void ForgetHint() {
    g_gameScreen.hint.piece = -1;
}

void NewGamePanel() {
    ClearEndFlags();
    ForgetHint();
    g_moveHistory.historyLength = 0;
    g_moveHistory.currentPly = std::min(g_moveHistory.currentPly, g_moveHistory.historyLength);
    g_gameState.sideToMove = 0;
    char line[1100];
    VersusLine(line, sizeof line);
    if (ShowVersusBox(g_uiText.MSGBEGIN, line)) {
        g_gameState.gameStart = kGameUnderWay;
        g_gameState.turnPrepared = 0;
        for (int side = 0; side < 2; side++) {
            if (!IsHuman(g_gameState.playerKind[side])) continue;
            if (IsNetworkGame(g_gameState)) SendReady(side);
            std::lock_guard lock(g_gameMessageLock);
            g_gameState.ready[side] = 1;
        }
    }
    StartTurnClock();
}

void LoadedGamePanel() {
    ClearEndFlags();
    ForgetHint();
    if (IsHuman(g_gameState.playerKind[1]) && g_camera.side != 1) {
        g_camera.yaw = kPi;
        g_camera.side = 1;
    }
    if (IsHuman(g_gameState.playerKind[0]) && g_camera.side != 0) {
        g_camera.yaw = 0;
        g_camera.side = 0;
    }
    char line[1100];
    VersusLine(line, sizeof line);
    if (ShowVersusBox(g_uiText.MSGLOAD, line)) {
        g_gameState.gameStart = kGameUnderWay;
        g_gameState.turnPrepared = 0;
        std::lock_guard lock(g_gameMessageLock);
        for (int side = 0; side < 2; side++) {
            if (!IsRemote(g_gameState.playerKind[side])) g_gameState.ready[side] = 1;
        }
    }
    StartTurnClock();
}

// The piece under the mouse is hovered; a click on one of the side's pieces lists its moves and
// selects it when it has any. `anywhere` consumes a click wherever it lands.
void HoverAndSelect(uint32_t side, bool anywhere) {
    const int32_t piece = PickPiece(side);
    g_boardScene.hoveredSide = static_cast<int32_t>(side);
    g_boardScene.hoveredIndex = piece;
    if (!ClickWaiting() || (!anywhere && piece < 0)) return;
    TakeSilentClick();
    if (piece < 0) return;
    PlayClickSound();
    MoveList& list = g_gameScreen.legalMoves;
    list.count = 0;
    g_chessEngine.LegalMovesOfPiece(g_chessEngine.gamePosition, side, static_cast<u32>(piece), list);
    if (list.count > 0) {
        g_gameScreen.selectedPiece = piece;
        g_boardScene.selectedSide = static_cast<int32_t>(side);
        g_boardScene.selectedIndex = piece;
    }
}

void MakeLocalMove(uint32_t side, const ChessMove& move) {
    const int32_t piece = g_gameScreen.selectedPiece;
    const u8 promotes = g_chessEngine.gamePosition.ApplyMove(side, static_cast<u32>(piece), move.x, move.y);
    const MoveRecord record{static_cast<i32>(side), piece, 0, move.x, move.y};
    // The seconds thought over a promoting move are counted now: the clock stands still while the
    // piece is chosen, and would forget them.
    g_gameState.clockUsed[side] += MoveCost();
    if (!promotes) {
        RecordMove(record);
        if (IsRemote(g_gameState.playerKind[side ^ 1u])) {
            ClearReceivedMove();
            SendMove(static_cast<int>(side), piece, 0, move.x, move.y);
        }
    } else if (g_moveHistory.currentPly < kMaxHistoryLength) {
        OpenGameDialog(GameOverlay::kPromotion);
        g_moveHistory[g_moveHistory.currentPly] = record;
    } else {
        Trace("the game record is full: the game ends as a draw");
        g_gameScreen.recordFull = 1;
    }
    StartMoveAnimation();
    EndMoveAnimationAt();
    g_gameScreen.moved = 1;
    g_gameState.turnPrepared = 0;
    g_boardScene.selectedSide = -1;
    g_boardScene.selectedIndex = -1;
}

void LocalTurn(uint32_t side) {
    GameScreenState& s = g_gameScreen;
    if (!g_gameState.turnPrepared) {
        g_gameState.turnPrepared = 1;
        g_boardScene.highlightKind = 0;
        s.selectedPiece = -1;
        s.hint.piece = -1;
    }
    if (s.selectedPiece < 0) {
        HoverAndSelect(side, true);
        return;
    }
    DrawTargetSquares(s.legalMoves);
    HoverAndSelect(side, false);
    const int32_t target = PickTargetMove(s.legalMoves);
    if (target < 0 || !TakeSilentClick()) return;
    MakeLocalMove(side, s.legalMoves.moves[target]);
}

// Keeps the computer out of a cycle: its move of four (or six) plies back is excluded.
void ExcludeRepetition(uint32_t side) {
    const uint32_t n = g_moveHistory.historyLength;
    int32_t back = 0;
    if (IsRepetition8())
        back = 4;
    else if (IsRepetition12())
        back = 6;
    if (back == 0 || n < static_cast<uint32_t>(back)) {
        g_chessEngine.ClearExcludedMove();
        return;
    }
    const MoveRecord& r = g_moveHistory[n - static_cast<uint32_t>(back)];
    g_chessEngine.SetExcludedMove(r.piece, r.x + 8 * r.y, side);
}

// The book's move while the game is young and the book has one, else the search's.
ChessMove ChooseComputerMove(uint32_t side) {
    if (g_moveHistory.historyLength < kBookPlies && PickBookMove(side)) return g_bookMove;
    return *g_chessEngine.Think(g_chessEngine.gamePosition, side);
}

void ComputerTurn(uint32_t side) {
    g_boardScene.animationStart = g_chessEngine.gamePosition;
    g_gameScreen.animating = 1;
    g_gameScreen.animationProgress = 0.0f;
    g_chessEngine.depth = ComputerDepth(g_gameState.playerKind[side]);
    ExcludeRepetition(side);
    ChessMove move = ChooseComputerMove(side);
    // The repeating move is only avoided: when the side has no other, it is played.
    if (move.piece >= kPiecesPerSide && g_chessEngine.excludedMove.side >= 0) {
        g_chessEngine.ClearExcludedMove();
        move = ChooseComputerMove(side);
    }
    // The exclusion steers this choice alone: the side's mate and stalemate tests, and a player who
    // plays the side later, see every legal move.
    g_chessEngine.ClearExcludedMove();
    if (move.piece >= kPiecesPerSide) {
        // No legal move: the end of the game is found before a turn begins, so this is only a guard.
        g_gameScreen.animating = 0;
        return;
    }
    int32_t promotion = 0;
    if (g_chessEngine.gamePosition.ApplyMove(side, move.piece, move.x, move.y)) {
        promotion = move.type >= kKnight && move.type <= kQueen ? static_cast<int32_t>(move.type)
                                                                : static_cast<int32_t>(kQueen);
        g_gameScreen.promotionShown = static_cast<uint32_t>(promotion);
        g_gameScreen.promotionPiece = move.piece;
        g_gameScreen.promotionSide = static_cast<int32_t>(side);
        g_gameScreen.promotionStep = 0;
    }
    RecordMove(MoveRecord{static_cast<i32>(side), move.piece, promotion, move.x, move.y});
    EndMoveAnimationAt();
    // The search's own duration must not count as animation time.
    StartTimer();
    g_gameState.clockUsed[side] += MoveCost();
    g_gameScreen.moved = 1;
}

// A remote move that is not a legal one ends the network game as if the opponent had left.
void RefuseRemoteMove(const ReceivedMove& move) {
    char text[128];
    std::snprintf(text, sizeof text, "remote move refused: side %d piece %d promotion %d to %d,%d", move.side,
                  move.piece, move.promotion, move.toX, move.toY);
    Trace(text);
    g_gameScreen.remoteRefused = 1;
}

void RemoteTurn(uint32_t side) {
    if (g_gameScreen.remoteRefused) return;
    ReceivedMove move;
    if (!TakeReceivedMove(&move)) return;
    if (!IsAcceptableRemoteMove(move.side, move.piece, move.promotion, move.toX, move.toY)) {
        RefuseRemoteMove(move);
        return;
    }
    StartMoveAnimation();
    g_gameScreen.promotionShown = 0;
    if (g_chessEngine.gamePosition.ApplyMove(side, static_cast<u32>(move.piece), move.toX, move.toY)) {
        g_gameScreen.promotionPiece = move.piece;
        g_gameScreen.promotionShown = static_cast<uint32_t>(move.promotion);
        g_gameScreen.promotionSide = static_cast<int32_t>(side);
        g_gameScreen.promotionStep = 0;
    }
    RecordMove(MoveRecord{static_cast<i32>(side), move.piece, move.promotion, move.toX, move.toY});
    EndMoveAnimationAt();
    g_gameScreen.moved = 1;
}

void CopyGamePositionToScene() {
    g_boardScene.displayedPosition = g_chessEngine.gamePosition;
    g_boardScene.animationStart = g_chessEngine.gamePosition;
    g_boardScene.animationEnd = g_chessEngine.gamePosition;
}

void RunPromotionStages() {
    GameScreenState& s = g_gameScreen;
    if (s.promotionShown == 0) {
        PlayMoveSound();
        return;
    }
    const bool valid = s.promotionSide >= 0 && s.promotionSide <= 1 && s.promotionPiece >= 0 &&
                       s.promotionPiece < kPiecesPerSide;
    s.promotionStep++;
    if (s.promotionStep == 1) {
        s.animating = 1;
        s.animationProgress = 0.0f;
        CopyGamePositionToScene();
        MarkRemoved(g_boardScene.animationEnd, s.promotionSide, s.promotionPiece);
    } else if (s.promotionStep == 2) {
        if (valid)
            g_chessEngine.gamePosition.pieces[s.promotionSide][s.promotionPiece].type =
                static_cast<u8>(s.promotionShown);
        s.animating = 1;
        s.animationProgress = 0.0f;
        CopyGamePositionToScene();
        MarkRemoved(g_boardScene.animationStart, s.promotionSide, s.promotionPiece);
    } else {
        s.promotionShown = 0;
    }
}

void DrawCursor() {
    const bool humanToMove = IsHuman(g_gameState.playerKind[g_gameState.sideToMove & 1u]);
    const bool waiting =
        !g_gameScreen.checkmate && !g_gameScreen.stalemate && !GameScreenBusy(g_gameScreen) && !humanToMove;
    if (waiting)
        DrawMouseCursorAlt();
    else
        DrawMouseCursor();
}

// The in-game help alone, while it is shown.
void HelpFrame() {
    Renderer& r = UiRenderer();
    if (!r.BeginFrame()) return;
    r.Clear();
    g_gameScreen.helpShown = InGameHelp() ? 1 : 0;
    DrawMouseCursor();
    TakeScreenshotOnF9();
    r.EndFrame();
    r.Present();
}

}  // namespace

int32_t ComputerDepth(int32_t kind) {
    return kDepthByStrength[std::clamp(kind - kComputerWeakest, 0, 3)];
}

bool IsAcceptableRemoteMove(int32_t side, int32_t piece, int32_t promotion, int32_t toX, int32_t toY) {
    if (side != static_cast<int32_t>(g_gameState.sideToMove) || side < 0 || side > 1) return false;
    if (!IsRemote(g_gameState.playerKind[side])) return false;
    if (piece < 0 || piece >= kPiecesPerSide || toX < 0 || toX > 7 || toY < 0 || toY > 7) return false;
    ChessPosition position = g_chessEngine.gamePosition;
    const PieceEntry& entry = position.pieces[side][piece];
    if (entry.square == kRemoved || entry.type == kNoPiece) return false;
    const bool promotes = entry.type == kPawn && toY == PromotionRow(static_cast<u32>(side));
    if (promotes != (promotion >= kKnight && promotion <= kQueen)) return false;
    if (!promotes && promotion != 0) return false;
    // A move excluded for the computer is still a legal move of the opponent.
    const ExcludedMove excluded = g_chessEngine.excludedMove;
    g_chessEngine.ClearExcludedMove();
    MoveList list;
    list.count = 0;
    g_chessEngine.LegalMovesOfPiece(position, static_cast<u32>(side), static_cast<u32>(piece), list);
    g_chessEngine.excludedMove = excluded;
    for (int32_t i = 0; i < list.count; i++) {
        if (list.moves[i].x == toX && list.moves[i].y == toY) return true;
    }
    return false;
}

void GameScreenResetGame() {
    ResetGame();
    g_gameScreen.recordFull = 0;
}

void EnterGameScreen() {
    GameScreenState& s = g_gameScreen;
    s.leaveRequested = 0;
    s.quit = 0;
    g_inMenus = 0;
    s.chatInput[0] = '\0';
    s.chatInputLength = 0;
    g_typedName[0] = '\0';
    g_typedNameLength = 0;
    g_camera.pitch = kStartPitch;
    // A loaded game comes with its own: one that had already ended when saved is not counted again.
    if (g_gameState.gameStart != kLoadedGameToResume) g_gameState.resultRecorded = 0;
    {
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.chatDisplay = 0;
    }
    StartTurnClock();
    s.moved = 0;
    s.helpShown = 0;
    ClearEndFlags();
    s.selectedPiece = -1;
    s.legalMoves.count = 0;
    s.remoteRefused = 0;
}

void LeaveGameScreen() {
    StartTimer();
    GameScreenResetGame();
    g_boardScene.shadowsBuilt = 0;
    if (IsNetworkGame(g_gameState)) {
        NetDisconnect();
        NetStop();
        if (EitherSideIs(g_gameState, kLanPlayer)) {
            NetCleanup();
            ChangeScreen(kScreenLanSetup);
        } else {
            ChangeScreen(kScreenLobby);
        }
    }
    g_netLink.playerCount = 0;
    g_camera.viewMode = 0;
    g_boardScene.hoveredSide = -1;
    g_boardScene.hoveredIndex = -1;
    g_boardScene.selectedSide = -1;
    g_boardScene.selectedIndex = -1;
    g_gameState.partyResultSent = 0;
    g_gameState.resultRecorded = 0;
}

void DetectGameEnd() {
    GameScreenState& s = g_gameScreen;
    if (s.moved) {
        ClearEndFlags();
        return;
    }
    // A network game once over stays over: a late move's clock, lower than the time counted here,
    // would otherwise bring it back after its result went to the lobby.
    if (IsNetworkGame(g_gameState) && GameEnded(s)) return;
    const uint32_t side = g_gameState.sideToMove & 1u;
    s.checkmate = g_chessEngine.IsCheckmate(side) ? 1 : 0;
    s.stalemate = g_chessEngine.IsStalemate(side) || s.recordFull || RecordIsFull() ? 1 : 0;
    std::lock_guard lock(g_gameMessageLock);
    s.timeUp = IsTimeUp(side) ? 1 : 0;
    // The seconds that ran out become the side's used time, so that the game is still lost on time
    // once saved and loaded again, when no turn is running.
    if (s.timeUp) {
        g_gameState.clockUsed[side] += static_cast<uint32_t>(TurnClockElapsed());
        StartTurnClock();
    }
    // A game that goes on again (taken back, or another one loaded) has its next end shown afresh:
    // centred, and without what the panel said of the last one.
    if (!GameEnded(s)) s.gameOverPlaced = 0;
}

void AdvanceAnimation(double ticks) {
    GameScreenState& s = g_gameScreen;
    if (!s.animating) return;
    s.animationProgress += static_cast<float>(ticks) * kAnimationRate;
    if (s.animationProgress > 1.0f) {
        s.animationProgress = 1.0f;
        s.animating = 0;
        RunPromotionStages();
    }
}

void RunTurnLogic() {
    if (g_gameState.gameStart == kNewGameToBegin) {
        NewGamePanel();
        return;
    }
    if (g_gameState.gameStart == kLoadedGameToResume) {
        LoadedGamePanel();
        return;
    }
    if (g_gameScreen.moved) return;
    const uint32_t side = g_gameState.sideToMove & 1u;
    const int32_t kind = g_gameState.playerKind[side];
    if (IsHuman(kind))
        LocalTurn(side);
    else if (IsComputer(kind))
        ComputerTurn(side);
    else
        RemoteTurn(side);
}

void RunGameDialogs() {
    GameScreenState& s = g_gameScreen;
    // Options still open when the clock ran out give way to the end-of-game panel, which would be
    // drawn over them, as the side menu no longer opens them once the game is over.
    if (GameEnded(s)) s.optionsOpen = 0;
    // A finished game's clocks stand still whatever is open over the board, so that a game saved then
    // keeps the time they showed at the end (a side out of time has its seconds counted already).
    if (GameEnded(s) && !s.timeUp) StartTurnClock();
    if (s.optionsOpen) s.optionsOpen = InGameOptions();
    if (EndPanelShown(s)) {
        // A question still open when the game ended (the clock ran out meanwhile) gives way: the panel
        // takes every click, and the panel's way back must not be undone by the question's answer. The
        // saved notice, like the save dialog before it, stays until it is clicked, so that the player
        // learns the game was saved; the panel follows.
        if (s.overlay != GameOverlay::kNone) CloseGameDialog(GameOverlay::kNone);
        if (GameOverDialog()) ClearEndFlags();
        ReportPartyResult();
    }
    const GameDialog& open = GameDialogOf(s.overlay);
    if (open.frame) open.frame();
}

void PassTurn() {
    GameScreenState& s = g_gameScreen;
    if (s.moved) {
        if (!s.animating && s.overlay != GameOverlay::kPromotion) {
            s.moved = 0;
            s.hint.piece = -1;
            g_gameState.sideToMove ^= 1u;
            StartTurnClock();
            if (IsHuman(g_gameState.playerKind[0]) && IsHuman(g_gameState.playerKind[1])) {
                const bool black = g_gameState.sideToMove == 1;
                g_camera.yaw = black ? kPi : 0.0f;
                g_camera.side = black ? 1 : 0;
            }
        } else {
            StartTurnClock();
        }
    }
    std::lock_guard lock(g_gameMessageLock);
    if (!g_gameState.ready[g_gameState.sideToMove & 1u]) StartTurnClock();
}

void GameScreenPrelude() {
    if (g_input.keyDown[kKeyF1]) {
        g_gameScreen.helpShown = 1;
        g_input.keyDown[kKeyF1] = 0;
    }
    ReadySides();
    AdvanceBlink();
    if (g_options.soundSystem) SetMusicFade(g_options.music ? kMusicFull : kMusicSilent);
}

void GameScreenFrame() {
    Renderer& r = UiRenderer();
    if (g_gameScreen.helpShown) {
        HelpFrame();
        return;
    }
    DetectGameEnd();
    if (!r.BeginFrame()) return;
    r.Clear();
    UpdateGameCamera();

    const bool animated = g_gameScreen.animating != 0;
    const double ticks = ElapsedTicks();
    if (animated) {
        AdvanceAnimation(ticks);
        DrawSceneAnimated(g_gameScreen.animationProgress);
    } else {
        DrawScene();
    }

    GameSideMenu();
    if (!GameEnded(g_gameScreen) && !GameScreenBusy(g_gameScreen)) RunTurnLogic();
    DrawHintSquares();
    RunGameDialogs();
    PassTurn();
    {
        std::lock_guard lock(g_gameMessageLock);
        DrawClocks();
    }
    DrawChat();
    DrawCursor();
    TakeScreenshotOnF9();
    DrawPopupMessage(TipBottom());
    r.EndFrame();
    r.Present();
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
}

int32_t GameScreen() {
    EnterGameScreen();
    for (;;) {
        if (g_gameScreen.leaveRequested || g_gameScreen.quit) {
            LeaveGameScreen();
            return g_gameScreen.quit;
        }
        GameScreenPrelude();
        if (!PumpMessage()) {
            g_gameScreen.quit = 1;
            continue;
        }
        GameScreenFrame();
    }
}
