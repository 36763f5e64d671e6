// The game screen's controls: the orbit camera, the keys, the side menu and its actions, the chat
// line and entry, and the reports of an internet party to the lobby.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chess/engine.h"
#include "chess/record.h"
#include "game/camera.h"
#include "game/font.h"
#include "game/game_dialog_table.h"
#include "game/game_screen.h"
#include "game/game_screen_state.h"
#include "game/sounds.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "net/lobby_client.h"
#include "net/net_link.h"
#include "renderer_interface.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kPitchHighest = -1.5079645f;
constexpr float kPitchLowest = -0.1f;
constexpr float kNearest = 1.0f;
constexpr float kFarthest = 10.0f;
constexpr float kDistanceStep = 0.1f;
constexpr float kEyeLift = 1.0f;
constexpr int kKeyEscape = 27;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int32_t kHintDepth = 5;
constexpr int32_t kOpponentGone = -100;
constexpr int kBlinkPeriod = 10;
constexpr int kBlinkOn = 5;
constexpr float kReceivedLineX = 10.0f;    // left edge of the opponent's chat line, in pixels
constexpr float kReceivedLineRow = 0.94f;  // its top in screen heights, the highest of the chat's rows

enum SideMenuCode : int32_t {
    kNewGame = 0,
    kLeave = 2,
    kLoad = 3,
    kSave = 4,
    kOptions = 5,
    kUndo = 6,
    kRedo = 7,
    kView = 8,
    kHint = 9,
};

struct SideMenuEntry {
    float y;
    int32_t code;
};

// The box SideMenuItem tests, for the items drawn as labels that still act.
bool SideMenuHovered(const char* text, float virtualY) {
    const float s = UiScale(), fy = UiScaleY();
    const float half = static_cast<float>(g_font.TextWidth(text)) * s * 0.5f;
    const float y = virtualY * fy, glyph = static_cast<float>(g_font.glyphHeight) * fy * 0.5f;
    const float mx = static_cast<float>(g_input.mouseX), my = static_cast<float>(g_input.mouseY);
    return mx > 100.0f * s - half && mx < 100.0f * s + half && my > y - glyph && my < y + glyph;
}

// The view item's text follows the view mode.
const char* ViewText() {
    return UiTextOr(g_camera.viewMode == 0 ? g_uiText.VIEW3D : g_uiText.VIEW2D);
}

void RunHint() {
    g_chessEngine.depth = kHintDepth;
    // The hint is the side's own best move: no move left excluded by the computer's last search.
    g_chessEngine.ClearExcludedMove();
    const ChessMove* best = g_chessEngine.Think(g_chessEngine.gamePosition, g_gameState.sideToMove);
    if (!best || best->piece >= kPiecesPerSide) return;
    g_gameScreen.hint = HintMove{best->piece, best->x, best->y};
}

void Rebuild() {
    RebuildPosition(static_cast<i32>(g_moveHistory.currentPly));
    g_gameState.turnPrepared = 0;
}

}  // namespace

void UpdateGameCamera() {
    int32_t* keys = g_input.keyDown;
    if (keys[kKeyPageUp]) g_camera.distance -= kDistanceStep;
    if (keys[kKeyPageDown]) g_camera.distance += kDistanceStep;
    g_camera.distance = std::clamp(g_camera.distance, kNearest, kFarthest);
    if (keys[kKeyEscape]) {
        // The end-of-game panel offers its own way back; a question drawn over it would also take
        // the panel's place, as both are placed through the one dialog position.
        if (!DialogOrAnimation(g_gameScreen) && !GameEnded(g_gameScreen))
            OpenGameDialog(GameOverlay::kConfirmLeave);
        g_gameScreen.optionsOpen = 0;
        keys[kKeyEscape] = 0;
    }
    if (g_gameState.gameStart != kGameUnderWay) {
        // A loaded game keeps the side to move its record left.
        if (g_gameState.gameStart == kNewGameToBegin) g_gameState.sideToMove = 0;
        if (IsHuman(g_gameState.playerKind[1])) {
            g_camera.yaw = kPi;
            g_camera.side = 1;
        }
        if (IsHuman(g_gameState.playerKind[0])) {
            g_camera.yaw = 0;
            g_camera.side = 0;
        }
    }
    g_camera.target = {0, 0, 0};
    g_camera.eye = {std::sin(g_camera.yaw) * g_camera.distance * std::cos(g_camera.pitch),
                    std::sin(g_camera.pitch) * g_camera.distance - kEyeLift,
                    std::cos(g_camera.yaw) * g_camera.distance * std::cos(g_camera.pitch)};
    if (g_input.rightButton) {
        const Renderer& r = UiRenderer();
        g_camera.yaw += 2.0f * static_cast<float>(g_input.mouseX - g_input.previousMouseX) * kPi /
                        static_cast<float>(std::max(r.screenWidth, 1));
        g_camera.pitch += 2.0f * static_cast<float>(g_input.mouseY - g_input.previousMouseY) * kPi /
                          static_cast<float>(std::max(r.screenHeight, 1));
    }
    g_camera.pitch = std::clamp(g_camera.pitch, kPitchHighest, kPitchLowest);
    SetUpVector(0, -1, 0);
}

int32_t DrawSideMenu() {
    int32_t code = -1;
    auto item = [&](const char* text, float y, int32_t itemCode) {
        if (SideMenuItem(UiTextOr(text), y)) code = itemCode;
    };
    if (IsNetworkGame(g_gameState)) {
        item(g_uiText.SAUVER, 10, kSave);
        item(g_uiText.OPTIONS, 40, kOptions);
        item(g_uiText.AIDE, 70, kHint);
        item(ViewText(), 100, kView);
        item(g_uiText.RETOUR, 130, kLeave);
        return code;
    }
    item(g_uiText.DEPART, 10, kNewGame);
    if (g_gameState.resultRecorded) {
        const char* prev = UiTextOr(g_uiText.PREV);
        const char* next = UiTextOr(g_uiText.NEXT);
        SideMenuLabel(prev, 40);
        if (SideMenuHovered(prev, 40)) code = kUndo;
        SideMenuLabel(next, 70);
        if (SideMenuHovered(next, 70)) code = kRedo;
    } else {
        item(g_uiText.PREV, 40, kUndo);
        item(g_uiText.NEXT, 70, kRedo);
    }
    item(g_uiText.OPTIONS, 100, kOptions);
    item(g_uiText.AIDE, 130, kHint);
    item(ViewText(), 160, kView);
    item(g_uiText.RETOUR, 190, kLeave);
    item(g_uiText.CHARGER, 220, kLoad);
    item(g_uiText.SAUVER, 250, kSave);
    return code;
}

void RunSideMenuAction(int32_t code) {
    MoveHistory& h = g_moveHistory;
    switch (code) {
        case kHint:
            RunHint();
            break;
        case kLeave:
            OpenGameDialog(GameOverlay::kConfirmLeave);
            g_gameScreen.optionsOpen = 0;
            break;
        case kNewGame:
            OpenGameDialog(GameOverlay::kConfirmNewGame);
            break;
        case kRedo:
            // Written without a subtraction: at a record of 0 or 1 moves it would wrap round.
            if (h.currentPly + 2 <= h.historyLength) h.currentPly += 2;
            Rebuild();
            break;
        case kUndo:
            if (h.currentPly >= 2) h.currentPly -= 2;
            Rebuild();
            break;
        case kView:
            g_camera.viewMode = g_camera.viewMode == 0 ? 1 : 0;
            break;
        case kLoad:
            if (g_gameScreen.overlay != GameOverlay::kSave && g_gameScreen.overlay != GameOverlay::kSaveConfirm)
                OpenGameDialog(GameOverlay::kLoad);
            break;
        case kSave:
            if (g_gameScreen.overlay != GameOverlay::kLoad) OpenGameDialog(GameOverlay::kSave);
            break;
        case kOptions:
            g_gameScreen.optionsOpen = 1;
            break;
        default:
            break;
    }
}

void GameSideMenu() {
    if (g_gameScreen.overlay == GameOverlay::kSaveConfirm) {
        UiRenderer().SetState(kStateBlending, kBlendOff);
        if (ShowMessageBox(g_uiText.SAVEOK, "")) CloseGameDialog(GameOverlay::kNone);
    }
    if (GameScreenBusy(g_gameScreen)) return;
    int32_t code = DrawSideMenu();
    if (GameEnded(g_gameScreen) && (code == kNewGame || code == kLeave || code == kOptions || code == kHint))
        code = -1;
    if (code < 0 || !TakeClick()) return;
    RunSideMenuAction(code);
}

// A network game whose opponent has gone (or sent a move that is not legal) holds the notice. Another
// machine still on the link does not keep the game waiting for an opponent who left.
static void ReportOpponentGone() {
    if (!IsNetworkGame(g_gameState)) return;
    const bool gone = g_netLink.playerCount == 1 || (g_netLink.started && g_netLink.OpponentId() < 0);
    if (!gone && !g_gameScreen.remoteRefused) return;
    {
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.chatDisplay = kOpponentGone;
    }
    if (EitherSideIs(g_gameState, kInternetPlayer) && !g_gameState.partyResultSent) {
        g_gameState.partyResultSent = 1;
        LobbyPartyEnd(g_gameState.partyCreator ? 4 : 3);
    }
}

void ReportPartyResult() {
    if (g_gameState.partyResultSent || !EitherSideIs(g_gameState, kInternetPlayer)) return;
    g_gameState.partyResultSent = 1;
    if (!g_gameScreen.checkmate && !g_gameScreen.timeUp) {
        LobbyPartyEnd(2);
        return;
    }
    const bool localLost = !IsRemote(g_gameState.playerKind[g_gameState.sideToMove & 1u]);
    const bool creatorWon = g_gameState.partyCreator ? !localLost : localLost;
    LobbyPartyEnd(creatorWon ? 0 : 1);
}

void DrawChat() {
    Renderer& r = UiRenderer();
    const float s = UiScale();
    const float width = static_cast<float>(r.screenWidth), height = static_cast<float>(r.screenHeight);
    char line[1100];
    bool show = false;
    {
        std::lock_guard lock(g_gameMessageLock);
        if (g_gameState.chatDisplay < 0) {
            g_gameState.chatDisplay++;
            std::snprintf(line, sizeof line, "%s", UiTextOr(g_uiText.LEAVE));
            show = true;
        } else if (g_gameState.chatDisplay > 0) {
            g_gameState.chatDisplay--;
            std::snprintf(line, sizeof line, "%s> %s", g_gameState.remoteName, g_gameState.chatText);
            show = true;
        }
    }
    if (show) {
        // An opponent's longest line under a long name is drawn narrower, so that all of it shows.
        const float room = width - 2.0f * kReceivedLineX;
        const float wide = static_cast<float>(g_font.TextWidth(line)) * s;
        const float scale = wide > room ? s * room / wide : s;
        g_font.DrawText(static_cast<int>(kReceivedLineX), static_cast<int>(kReceivedLineRow * height), line,
                        scale, 1, 1, 1);
    }

    if (IsNetworkGame(g_gameState)) {
        const bool active = TextButton(0, 0.97f * height, width, height, 0.5f, "");
        const bool blinkOn = g_gameScreen.blinkCounter <= kBlinkOn;
        std::snprintf(line, sizeof line, active && blinkOn ? "> %s_" : "> %s", g_gameScreen.chatInput);
        g_font.DrawText(0, static_cast<int>(0.975f * height), line, s, 1, 1, 1);
        if (active && g_input.characterReady) {
            const int before = g_gameScreen.chatInputLength;
            if (TextEntryKey(g_input.character, &g_gameScreen.chatInputLength, g_gameScreen.chatInput,
                             kChatLineMaximum)) {
                SendChat(static_cast<int>(g_gameState.sideToMove), g_gameScreen.chatInput);
                g_gameScreen.chatInput[0] = '\0';
                g_gameScreen.chatInputLength = 0;
            } else if (g_gameScreen.chatInputLength > before) {
                // A character that would push the line, with its cursor, past the window's edge is
                // refused: what is sent is what the player sees.
                std::snprintf(line, sizeof line, "> %s_", g_gameScreen.chatInput);
                if (!WrapTextShowsAll(line, width, 1))
                    g_gameScreen.chatInput[--g_gameScreen.chatInputLength] = '\0';
            }
            g_input.characterReady = 0;
        }
    }
    ReportOpponentGone();
}

float TipBottom() {
    const float height = static_cast<float>(UiRenderer().screenHeight);
    return IsNetworkGame(g_gameState) ? kReceivedLineRow * height : height;
}

void AdvanceBlink() {
    if (++g_gameScreen.blinkCounter > kBlinkPeriod) g_gameScreen.blinkCounter = 0;
}
