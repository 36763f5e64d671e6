/*
 * Runs the LAN set-up screen, which is called once per frame: it draws a menu for hosting or
 * joining a game on the local network and acts on clicks. The first frame after entry resets
 * LanSetupState. Hosting opens the game link, announces it through discovery unless a typed
 * address is used, and sets waiting. Later frames then show a waiting box until the opponent
 * connects or the box is dismissed. Joining runs to completion inside one frame, blocking on a
 * chain of bounded polls. A failure shows an error line in the footer for kLanMessageFrames
 * frames.
 */
#include "game/lan_setup_screen.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>

#include "chess/dialogs.h"
#include "engine/trace.h"
#include "game/font.h"
#include "game/game_dialogs.h"
#include "game/network_screens.h"
#include "game/run_game.h"
#include "game/sounds.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "net/lan_discovery.h"
#include "platform/win32/threads.h"
#include "renderer_interface.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

LanSetupState g_lanSetup;

namespace {

constexpr const char* kLinkName = "KORVA2";
constexpr const char* kJoinerMode = "...";
constexpr const char* kHostMode = "INIT";
constexpr int kPollMs = 1;
constexpr float kMessageRise = 30.0f;
constexpr float kHostLineRise = 65.0f;

// The menu items, in the order they are drawn from top to bottom.
enum LanItem { kCreate, kJoin, kName, kColour, kTime, kAddress, kBack };

const char* Text(const char* entry) {
    return UiTextOr(entry);
}

// Polls the condition every millisecond until it holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int32_t limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Sleep(kPollMs);
    }
    return true;
}

void ShowError() {
    ShowScreenMessage(Text(g_uiText.ERR1), kLanMessageFrames);
}

void EnterScreen() {
    LanSetupState& s = g_lanSetup;
    s.directAddress = 0;
    g_hostColour = 0;
    s.waiting = 0;
    s.entered = 1;
    // The player's name starts as the NOM0 text on each entry, and a loaded profile replaces it.
    std::snprintf(s.lanProfile.name, sizeof s.lanProfile.name, "%s", Text(g_uiText.NOM0));
    g_screenMessage.frames = 0;
    s.address[0] = '\0';
    s.addressLength = 0;
    char line[1600];
    // Built once here: resolving the host name and address blocks, so it is not done every frame.
    std::snprintf(line, sizeof line, "%s%s/%s", Text(g_uiText.YOURIPNAME), NetHostName(), NetLocalAddress());
    s.hostLine = line;
}

void PrepareLink() {
    {
        std::lock_guard lock(g_gameMessageLock);
        // Marks the peer's side as unknown until player information arrives. The lock is needed
        // because this field is shared with the message handling.
        g_peerInfo.side = -1;
    }
    g_gamePort = g_lanGamePort;
    g_netLink.playerCount = 0;
    NetStartup();
}

// The game link listens before anyone is told where to find it.
void CreateGame() {
    LanSetupState& s = g_lanSetup;
    PrepareLink();
    if (!NetStart(nullptr)) {
        Trace("the game link cannot listen");
        NetStop();
        ShowError();
        return;
    }
    // With a typed address the joiner connects directly, so nothing is announced.
    if (!s.directAddress) DiscoveryStart(kHostMode);
    // A failure here stops discovery as well as the link, because the game has already been
    // announced.
    if (!WaitFor([] { return NetSetName(kLinkName); }, g_lanJoinWaitMs)) {
        DiscoveryStop();
        NetStop();
        ShowError();
        return;
    }
    // From the next frame on, LanSetupScreen shows the waiting box instead of the menu.
    s.waiting = 1;
}

void JoinFailed(const char* why) {
    Trace(why);
    NetStop();
    ShowError();
}

void JoinGame() {
    LanSetupState& s = g_lanSetup;
    Trace("begin");
    PrepareLink();
    std::string host;
    if (s.directAddress) {
        host = s.address;
    } else {
        Trace("udp");
        DiscoveryStart(kJoinerMode);
        // Waits at most g_lanDiscoveryWaitMs for a host to announce itself. The address is read
        // before discovery stops, even when nothing was found.
        const bool found = WaitFor([] { return g_lanDiscovery.found != 0; }, g_lanDiscoveryWaitMs);
        host = g_lanDiscovery.HostAddress();
        DiscoveryStop();
        if (!found) {
            Trace("no host announced itself");
            ShowError();
            return;
        }
    }
    Trace("getservername");
    // Each step must succeed before the next starts, and each wait is bounded by g_lanJoinWaitMs.
    // Any failure closes the link and shows the error line.
    if (!NetStart(host.c_str())) return JoinFailed("the host cannot be reached");
    Trace("setname");
    if (!WaitFor([] { return NetSetName(kLinkName); }, g_lanJoinWaitMs)) return JoinFailed("the host gave no id");
    Trace("acc");
    if (!WaitFor([] { return NetAllConnected(); }, g_lanJoinWaitMs)) return JoinFailed("the host never said all are here");
    // %.511s copies at most 511 characters of the profile name.
    std::snprintf(g_netPlayerName, sizeof g_netPlayerName, "%.511s", s.lanProfile.name);
    Trace("getstart");
    if (!WaitForPeerInfo(1)) return JoinFailed("the host sent no player information");
    ClearReceivedMove();
    ChangeScreen(kScreenStartGame);
    // Clearing this makes the next visit to the screen start afresh.
    s.entered = 0;
}

void StartHostedGame() {
    LanSetupState& s = g_lanSetup;
    if (!s.directAddress) DiscoveryStop();
    // A nonzero g_hostColour puts the host in slot 1 and the opponent in the other slot.
    const int host = g_hostColour ? 1 : 0;
    {
        std::lock_guard lock(g_gameMessageLock);
        std::snprintf(g_gameState.playerName[host], sizeof g_gameState.playerName[host], "%.511s", s.lanProfile.name);
        g_gameState.playerKind[host] = kHumanPlayer;
        g_gameState.playerKind[1 - host] = kLanPlayer;
    }
    SendPlayerInfo(host, s.lanProfile.name);
    ClearReceivedMove();
    ChangeScreen(kScreenStartGame);
    s.entered = 0;
}

void StopHosting() {
    DiscoveryStop();
    NetStop();
    NetCleanup();
    g_lanSetup.waiting = 0;
}

void WaitForOpponent() {
    // Shown each frame while hosting. The box's button ends hosting; otherwise the game starts
    // once everyone is connected and the opponent has an id.
    if (ShowConfirmBox(g_uiText.MSGCREATE, g_uiText.MSGWAIT, g_uiText.DEL)) {
        StopHosting();
    } else if (NetAllConnected() && g_netLink.OpponentId() >= 0) {
        StartHostedGame();
    }
}

// The items, drawn in order; the last one under the pointer is returned, -1 for none.
int DrawItems() {
    LanSetupState& s = g_lanSetup;
    // Every item is tested, so when several report the pointer over them, the one drawn last wins.
    int item = -1;
    auto test = [&item](int id, bool hovered) {
        if (hovered) item = id;
    };
    char line[1200];
    test(kCreate, MenuItem(Text(g_uiText.CREATE), 512));
    test(kJoin, MenuItem(Text(g_uiText.JOIN), 542));
    std::snprintf(line, sizeof line, "%s %s", Text(g_uiText.NAMEPLAYER), s.lanProfile.name);
    test(kName, MenuItem(line, 572));
    test(kColour, MenuItem(Text(g_hostColour == 0 ? g_uiText.PC0 : g_uiText.PC1), 602));
    const char* times[kTimeControlCount] = {g_uiText.TIME1, g_uiText.TIME2, g_uiText.TIME3, g_uiText.TIME4,
                                            g_uiText.TIME5, g_uiText.TIME6, g_uiText.TIME7};
    // An out-of-range time control shows the first entry instead of reading past the array.
    const uint32_t control = g_gameState.timeControl < kTimeControlCount ? g_gameState.timeControl : 0;
    test(kTime, MenuItem(Text(times[control]), 632));
    const bool overField = DrawTextField(g_uiText.SERVEUR, s.address, 662, s.directAddress == 1);
    test(kAddress, overField);
    // Typed characters reach the address only while the pointer is over the field, and each
    // character is consumed so it is not used twice.
    if (overField && g_input.characterReady) {
        TextEntryKey(g_input.character, &s.addressLength, s.address, kLanAddressMaximum);
        g_input.characterReady = 0;
    }
    test(kBack, MenuItem(Text(g_uiText.RETOUR), 692));
    return item;
}

void Act(int item) {
    LanSetupState& s = g_lanSetup;
    switch (item) {
        case kCreate: CreateGame(); break;
        case kJoin: JoinGame(); break;
        case kName: OpenPlayerDialog(PlayerDialogTarget::kWhite); break;
        // Colour, time control and address mode each cycle on a click: colour and address mode
        // flip between 0 and 1, and the time control wraps after the seventh entry.
        case kColour: g_hostColour = static_cast<uint8_t>(1 - g_hostColour); break;
        case kTime: g_gameState.timeControl = (g_gameState.timeControl + 1) % kTimeControlCount; break;
        case kAddress: s.directAddress = 1 - s.directAddress; break;
        case kBack: ChangeScreen(kScreenMainMenu); break;
    }
}

void RunPlayerDialog() {
    PlayerDialog();
    // The profile is loaded only in the frame the dialog closes normally. Backing out is turned
    // into closed afterwards, without loading.
    if (g_playerDialogState == PlayerDialogState::kClosed) LoadProfile(g_lanSetup.lanProfile, g_playerDialogFile);
    if (g_playerDialogState == PlayerDialogState::kBackedOut) g_playerDialogState = PlayerDialogState::kClosed;
}

void DrawFooter() {
    Renderer& r = UiRenderer();
    const float s = UiScale();
    const int centre = r.screenWidth / 2;
    // The error line is drawn 30 scaled pixels above the bottom edge and counts down one frame per
    // draw.
    if (g_screenMessage.frames > 0) {
        g_font.DrawTextCentered(centre, static_cast<int>(static_cast<float>(r.screenHeight) - kMessageRise * s),
                                g_screenMessage.text, s, 1, 0, 0);
        g_screenMessage.frames--;
    }
    g_font.DrawTextCentered(centre, static_cast<int>(static_cast<float>(r.screenHeight) - kHostLineRise * s),
                            g_lanSetup.hostLine.c_str(), s, 0, 1, 1);
}

}  // namespace

void LeaveLanSetupScreen() {
    if (g_lanSetup.waiting) StopHosting();
    CloseMenuDialogs();
    g_lanSetup.entered = 0;
}

void LanSetupScreen() {
    LanSetupState& s = g_lanSetup;
    if (!s.entered) EnterScreen();
    // Read before anything runs this frame, so the menu stays hidden in the frame the dialog
    // closes.
    const bool dialogOpen = g_playerDialogState == PlayerDialogState::kOpen;
    if (s.waiting) WaitForOpponent();
    // The menu is drawn and clicked only while nothing else holds the screen: no hosting wait, no
    // open dialog, and the screen state still this one.
    if (!s.waiting && !dialogOpen && g_screenState == kScreenLanSetup) {
        const int item = DrawItems();
        if (item >= 0 && TakeClick()) Act(item);
    }
    if (dialogOpen) RunPlayerDialog();
    DrawFooter();
}
