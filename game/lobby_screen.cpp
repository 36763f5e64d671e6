/*
 * Runs the internet lobby screen one frame at a time. LobbyScreen enters the screen once per visit
 * and drops a lost connection. It copies the client's rooms, members and chat into a LobbyView
 * under the client's lock, then draws the page from that copy. Next it takes a typed character,
 * starts a hosted game once its opponent is on the link, runs the member popup and acts on the
 * click the page found. Login, party creation, joining and deletion go through the lobby client
 * and the game link, and each path undoes what it began when a later step fails. All state lives
 * in g_lobbySetup, and the nick list file decides whether a login is tried before an account is
 * created.
 */
#include "game/lobby_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/trace.h"
#include "game/board_scene.h"
#include "game/font.h"
#include "game/network_screens.h"
#include "game/run_game.h"
#include "game/sounds.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "net/lobby_client.h"
#include "net/net_link.h"
#include "platform/win32/files.h"
#include "platform/win32/threads.h"
#include "renderer_interface.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

// The screen's whole state, kept between frames; when its entered flag is zero, the next
// LobbyScreen call runs Enter again.
LobbySetupState g_lobbySetup;
// WaitUntil reads this when each wait begins, so a change applies from the next wait on.
int g_lobbyLinkWaitMs = kLobbyLinkWaitMs;

namespace {

// The blink counter runs from 0 to 10 and the cursor shows while it is at most 5, so the cursor is
// drawn on 6 frames out of every 11.
constexpr int kBlinkPeriod = 10;
constexpr int kBlinkShown = 5;
// Room buttons shown at once along the room list; roomScroll picks which room sits on the first
// button.
constexpr int kRoomButtons = 5;
// Member rows drawn, and also the row from which DrawChat measures its rows upward.
constexpr int kMemberRows = 21;
constexpr int kChatRows = 20;
// A chat line wraps into at most this many rows.
constexpr int kChatRowsPerLine = 5;
// The chat entry wraps into at most this many rows; TypeIntoChatEntry refuses characters beyond
// them.
constexpr int kEntryRows = 3;
constexpr float kEntryWidth = 0.6f;  // of the screen width, for each row of the chat entry
constexpr float kBrightness = 0.5f;
constexpr float kShade = 0.3f;
constexpr float kPopupBrightness = 0.7f;
constexpr const char* kGameName = "echecs";
constexpr const char* kFriendsRoom = "friends";
constexpr const char* kLinkName = "KORVA2";
constexpr int kDrawResult = 2;  // "N" of the party results
constexpr int kRemoteKind = 2;  // an internet opponent, as WaitForPeerInfo takes it
// Words of the nick list longer than this are skipped without being compared.
constexpr std::size_t kMaxNickListWord = 4096;

// Resolves one member of g_uiText through UiTextOr; the pointer-to-member lets callers name the
// entry, which is read when the call is made.
const char* Text(const char* UiText::*entry) {
    return UiTextOr(g_uiText.*entry);
}

// Shows the entry for kLobbyMessageFrames frames; LobbyScreen counts them down and clears the text
// when they run out.
void Message(const char* UiText::*entry) {
    ShowScreenMessage(Text(entry), kLobbyMessageFrames);
}

struct Rect {
    float x0, y0, x1, y1;
};

// A rectangle given as fractions of the screen.
Rect Place(float x0, float y0, float x1, float y1) {
    const Renderer& r = UiRenderer();
    const float w = static_cast<float>(r.screenWidth), h = static_cast<float>(r.screenHeight);
    return {x0 * w, y0 * h, x1 * w, y1 * h};
}

// The comparisons are strict, so a pointer exactly on an edge counts as outside.
bool Over(const Rect& rect) {
    const float mx = static_cast<float>(g_input.mouseX), my = static_cast<float>(g_input.mouseY);
    return mx > rect.x0 && mx < rect.x1 && my > rect.y0 && my < rect.y1;
}

// DrawPage treats the result as the pointer being over the button; the click itself is taken
// separately, by TakeClick.
bool Button(const Rect& rect, const char* text) {
    return TextButton(rect.x0, rect.y0, rect.x1, rect.y1, kBrightness, text);
}

// Passing the same point as both corners makes Place convert just that point to pixels; the text
// is drawn white at the current UI scale.
void Label(float x, float y, const char* text) {
    const Rect at = Place(x, y, x, y);
    g_font.DrawText(static_cast<int>(at.x0), static_cast<int>(at.y0), text, UiScale(), 1, 0, 0);
}

void Line(float x, float y, const char* text, float r, float g, float b) {
    const Rect at = Place(x, y, x, y);
    g_font.DrawText(static_cast<int>(at.x0), static_cast<int>(at.y0), text, UiScale(), r, g, b);
}

const Rect kNickFrame{0.02f, 0.76f, 0.3f, 0.81f};
const Rect kPasswordFrame{0.02f, 0.86f, 0.3f, 0.91f};
constexpr float kEntryInset = 0.02f;  // from a frame's left edge to its text

// Converts a rectangle kept in screen fractions to pixels at the current screen size.
Rect Fraction(const Rect& f) {
    return Place(f.x0, f.y0, f.x1, f.y1);
}

// What the screen draws of the client's lobby, copied under the client's lock.
struct LobbyView {
    // Names for the buttons, starting at roomScroll; an empty name leaves its button blank, and
    // Act ignores a click on it.
    std::string roomNames[kRoomButtons];
    // The total number of rooms, which DrawPage uses to clamp roomScroll.
    std::int32_t roomCount = 0;
    // False when the selected room is not in the client's list; ListFriends then refuses with
    // ERR6.
    bool roomKnown = false;
    std::vector<std::string> members;
    std::vector<LobbyChatLine> chat;  // newest last, only as many as can be shown
};

// Copies everything under stateLock, so the rest of the frame draws and acts on the copy without
// holding the lock.
LobbyView TakeView(const LobbySetupState& s) {
    LobbyView view;
    std::lock_guard lock(g_lobbyClient.stateLock);
    const auto& rooms = g_lobbyClient.rooms;
    view.roomCount = static_cast<std::int32_t>(rooms.size());
    for (int i = 0; i < kRoomButtons; i++) {
        const std::size_t at = static_cast<std::size_t>(s.roomScroll) + static_cast<std::size_t>(i);
        // roomScroll is checked for being non-negative because its cast to size_t would otherwise
        // wrap. For example, roomScroll 3 with 6 rooms puts rooms 3 to 5 on buttons 0 to 2 and
        // leaves buttons 3 and 4 empty.
        if (s.roomScroll >= 0 && at < rooms.size()) view.roomNames[i] = rooms[at].name;
    }
    const LobbyRoom* room = g_lobbyClient.FindRoom(s.lobbyRoom);
    if (!room) return view;
    view.roomKnown = true;
    // Only the first kMemberRows members are copied; the rest are not shown.
    const std::size_t shown = std::min<std::size_t>(room->members.size(), kMemberRows);
    view.members.assign(room->members.begin(), room->members.begin() + static_cast<std::ptrdiff_t>(shown));
    // Chat buffers exist only for ids 0 to kLobbyChatRooms-1; a room outside that range shows its
    // members but no chat.
    if (room->id >= 0 && room->id < kLobbyChatRooms) {
        const auto& lines = g_lobbyClient.chats[room->id];
        const std::size_t keep = std::min<std::size_t>(lines.size(), kChatRows);
        view.chat.assign(lines.end() - static_cast<std::ptrdiff_t>(keep), lines.end());
    }
    return view;
}

// Adds a local white line under the SYS sender to the named room's chat; the lock is held because
// this writes the client's buffers.
void AddSystemLine(const char* room, const char* text) {
    std::lock_guard lock(g_lobbyClient.stateLock);
    g_lobbyClient.AddChatLine(g_lobbyClient.FindRoom(room), Text(&UiText::SYS), 255, 255, 255, text);
}

// ---- Waits on the game link, each bounded ----

template <typename Condition>
bool WaitUntil(Condition condition) {
    // The deadline is fixed once. The condition is polled about every millisecond until it holds
    // (true) or the deadline passes (false); a condition already true returns at once without
    // sleeping.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_lobbyLinkWaitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        Sleep(1);
    }
    return true;
}

// Retries NetSetName with kLinkName until it succeeds or the wait runs out.
bool NameOnLink() {
    return WaitUntil([] { return NetSetName(kLinkName); });
}

// ---- Entering ----

void Enter(LobbySetupState& s) {
    // On entry, no party is open or being joined and no host address is known.
    g_gameState.partyResultSent = 0;
    g_gameState.partyCreator = 0;
    g_partyHostAddress[0] = 0;
    ShowScreenMessage("", 0);
    // Copies the UI texts in force now into g_lobbyTexts, so each entry picks up the current
    // language.
    std::snprintf(g_lobbyTexts.partyBegins, sizeof g_lobbyTexts.partyBegins, "%s", Text(&UiText::MSG4));
    std::snprintf(g_lobbyTexts.systemName, sizeof g_lobbyTexts.systemName, "%s", Text(&UiText::SYS));
    std::snprintf(g_lobbyTexts.partyDeleted, sizeof g_lobbyTexts.partyDeleted, "%s", Text(&UiText::DELGAME));
    std::snprintf(g_lobbyTexts.ratingLabel, sizeof g_lobbyTexts.ratingLabel, "%s", Text(&UiText::ELO));
    std::snprintf(g_lobbyTexts.partyOpened, sizeof g_lobbyTexts.partyOpened, "%s", Text(&UiText::NEWGAME));
    LobbyClearRooms();
    s.chatEntry[0] = 0;
    s.chatLength = 0;
    g_netPlayerName[0] = 0;
    s.nickLength = 0;
    // The whole password buffer is zeroed, not just its first byte, so no earlier characters stay
    // behind it.
    std::memset(s.password, 0, sizeof s.password);
    s.passwordLength = 0;
    s.hosting = 0;
    s.loggedIn = 0;
    s.entered = 1;
    s.popupOpen = false;
    // The port returns to the first of its range on each entry.
    g_lobbyGamePort = kLobbyFirstGamePort;
    s.roomScroll = 0;
    // Looking the address up takes a while: once per entry, not once per frame.
    std::snprintf(s.hostName, sizeof s.hostName, "%s", NetHostName());
    std::snprintf(s.localAddress, sizeof s.localAddress, "%s", NetLocalAddress());
}

// ---- Login ----

void LoggedIn(LobbySetupState& s) {
    LobbyPartyEnd(kDrawResult);
    std::snprintf(s.lobbyRoom, sizeof s.lobbyRoom, "%s", kGameName);
    s.loggedIn = 1;
}

// Starts networking and connects. On failure it shows ERR1 and cleans networking up itself; after
// success, a later path must call NetCleanup.
bool ConnectToLobby() {
    NetStartup();
    if (LobbyConnect()) return true;
    Message(&UiText::ERR1);
    NetCleanup();
    return false;
}

// A server that did not answer one step answers no later one: the login ends there, with the lobby error
// rather than a refusal the server never sent.
void EndUnansweredLogin() {
    LobbyLogout();
    NetCleanup();
    Message(&UiText::ERR1);
}

// Tries a plain login first for a remembered nick. Otherwise, or when that login is refused with
// an answer, it reconnects, asks for an account, records the nick and logs in. For example, a new
// nick gets no first login attempt: an account request, the nick appended to the list, then a
// login.
void Login(LobbySetupState& s) {
    const char* nick = g_netPlayerName;
    // Both fields must be filled; otherwise nothing is sent.
    if (!nick[0] || !s.password[0]) {
        Message(&UiText::ERR8);
        return;
    }
    const bool remembered = IsRememberedLogin(nick);
    if (remembered) {
        if (!ConnectToLobby()) return;
        if (LobbyLogin(nick, s.password, kGameName, static_cast<int>(g_lobbyGamePort)) == 0) {
            LoggedIn(s);
            return;
        }
        if (LobbyNoAnswer()) return EndUnansweredLogin();
        // A refused login that was answered closes this connection before the account step opens a
        // new one.
        LobbyLogout();
        NetCleanup();
    }
    if (!ConnectToLobby()) return;
    // A refused account request that the server did answer does not stop the login that follows.
    if (LobbyCreateAccount("", "", "", "", "", "", "", nick, s.password) != 0 && LobbyNoAnswer())
        return EndUnansweredLogin();
    // A nick whose login failed is already in the list: it is not written twice.
    if (!remembered) RememberLogin(nick);
    if (LobbyLogin(nick, s.password, kGameName, static_cast<int>(g_lobbyGamePort)) == 0) {
        LoggedIn(s);
        return;
    }
    if (LobbyNoAnswer()) return EndUnansweredLogin();
    // An answered refusal of the second login leaves the player logged out, with ERR9.
    LobbyLogout();
    Message(&UiText::ERR9);
    NetCleanup();
}

// Closes the lobby session and networking, then empties the room list so the page shows no stale
// rooms.
void Logout(LobbySetupState& s) {
    LobbyLogout();
    NetCleanup();
    s.loggedIn = 0;
    LobbyClearRooms();
}

// The server has gone or was dropped: the player is told and is back at the login, with no party open.
void LobbyLost(LobbySetupState& s) {
    Trace("lobby: the connection to the server is lost");
    // The link runs on this screen only while hosting, so it is stopped only then.
    if (s.hosting) NetStop();
    s.hosting = 0;
    s.popupOpen = false;
    Logout(s);
    Message(&UiText::ERR1);
}

// ---- Parties ----

void CreateParty(LobbySetupState& s) {
    if (!s.loggedIn) return Message(&UiText::ERR1);
    if (s.hosting) return Message(&UiText::ERR3);
    {
        std::lock_guard lock(g_gameMessageLock);
        // Reset under g_gameMessageLock, as in JoinParty, before the link starts and can deliver
        // the peer's details.
        g_peerInfo.side = -1;
    }
    // No party at the lobby means no game to host.
    if (LobbyPartyNew(g_hostColour == 0) != 0) {
        Trace("lobby: the party was not opened");
        return Message(&UiText::ERR1);
    }
    g_gameState.partyCreator = 1;
    // Zeroed so that the new link counts the players who arrive from scratch.
    g_netLink.playerCount = 0;
    g_gamePort = g_lobbyGamePort;
    // A null address starts the link without a host to reach, unlike JoinParty, which passes
    // g_partyHostAddress.
    if (!NetStart(nullptr) || !NameOnLink()) {
        Trace("lobby: the game link did not start");
        NetStop();
        LobbyPartyDelete();
        return Message(&UiText::ERR1);
    }
    // With hosting set, LobbyScreen checks on each frame whether the opponent has arrived.
    s.hosting = 1;
}

// After the lobby join, the link starts toward g_partyHostAddress, then three bounded waits run in
// turn: naming, all players connected, and the peer's details. If any wait times out, the link
// stops and ERR1 is shown; the player stays logged in on this screen.
void JoinParty(LobbySetupState& s) {
    if (!s.loggedIn) return Message(&UiText::ERR1);
    // Starting the link again would pull it from under the party this machine hosts.
    if (s.hosting) return Message(&UiText::ERR3);
    if (LobbyPartyJoin() != 0) return Message(&UiText::ERR4);
    {
        std::lock_guard lock(g_gameMessageLock);
        g_peerInfo.side = -1;
    }
    g_gameState.partyCreator = 0;
    g_netLink.playerCount = 0;
    Trace("set protocol");
    Trace("tcp init");
    if (!NetStart(g_partyHostAddress)) {
        NetStop();
        return Message(&UiText::ERR1);
    }
    Trace("set name");
    bool ready = NameOnLink();
    if (ready) {
        Trace("all client");
        ready = WaitUntil([] { return NetAllConnected(); });
    }
    if (ready) {
        Trace("get started");
        ready = WaitForPeerInfo(kRemoteKind);
    }
    if (!ready) {
        NetStop();
        return Message(&UiText::ERR1);
    }
    // Any move left from an earlier game is cleared before the game screen starts.
    ClearReceivedMove();
    ChangeScreen(kScreenStartGame);
}

// A failed delete still ends the party with kDrawResult and shows ERR10; in either case hosting is
// cleared and the link stopped.
void DeleteParty(LobbySetupState& s) {
    if (!s.loggedIn) return Message(&UiText::ERR1);
    if (!s.hosting) return Message(&UiText::ERR5);
    if (LobbyPartyDelete() != 0) {
        Message(&UiText::ERR10);
        LobbyPartyEnd(kDrawResult);
    }
    s.hosting = 0;
    NetStop();
}

// The other player has arrived on the link: the game begins with this machine's colour.
void StartHostedGame(LobbySetupState& s) {
    // Colour 1 takes side 1; any other value takes side 0.
    const int side = g_hostColour == 1 ? 1 : 0;
    std::snprintf(g_gameState.playerName[side], sizeof g_gameState.playerName[side], "%s", g_netPlayerName);
    g_gameState.playerKind[side] = kHumanPlayer;
    g_gameState.playerKind[1 - side] = kInternetPlayer;
    SendPlayerInfo(side, g_netPlayerName);
    ClearReceivedMove();
    ChangeScreen(kScreenStartGame);
    // Cleared before the wait, so that LobbyScreen does not start this game again on a later
    // frame.
    s.hosting = 0;
    if (LobbyWaitPartyBegin() != 0) {
        // The lobby never confirmed the party: no game it could rate.
        NetStop();
        ChangeScreen(kScreenLobby);
        Message(&UiText::ERR1);
    }
}

// The friends room's members are copied under the lock. Lines are then added one call at a time,
// each call taking the lock again. An empty list adds only the MSG3 line.
void ListFriends(const LobbySetupState& s, bool roomKnown) {
    if (!roomKnown) return Message(&UiText::ERR6);
    std::vector<std::string> friends;
    {
        std::lock_guard lock(g_lobbyClient.stateLock);
        if (const LobbyRoom* room = g_lobbyClient.FindRoom(kFriendsRoom)) friends = room->members;
    }
    if (friends.empty()) return AddSystemLine(s.lobbyRoom, Text(&UiText::MSG3));
    AddSystemLine(s.lobbyRoom, Text(&UiText::MSG2));
    for (const std::string& nick : friends) {
        char line[kLobbyTextSize];
        std::snprintf(line, sizeof line, "%s %s", nick.c_str(), Text(&UiText::MSG1));
        AddSystemLine(s.lobbyRoom, line);
    }
}

// ---- Drawing ----

void DrawChat(const LobbyView& view) {
    const float w = static_cast<float>(UiRenderer().screenWidth);
    int row = 1;
    for (auto line = view.chat.rbegin(); line != view.chat.rend(); ++line) {
        const int rows = WrapText(line->text, 0.5f * w, kChatRowsPerLine);
        // A line that wraps into no rows still takes one row, for its sender.
        const int used = std::max(rows, 1);
        if (row + used - 1 > kChatRows) break;
        const float r = static_cast<float>(line->r) / 255.0f, g = static_cast<float>(line->g) / 255.0f,
                    b = static_cast<float>(line->b) / 255.0f;
        // The line's first row is its highest.
        for (int i = 0; i < rows; i++) {
            const int k = row + rows - 1 - i;
            Line(0.45f, 0.03f + 0.02f * static_cast<float>(kMemberRows - k), g_wrapTextLines[i], r, g, b);
        }
        // Two bytes beyond the sender's size leave room for the '>' and the terminator.
        char sender[kLobbyChatTextSize + 2];
        std::snprintf(sender, sizeof sender, "%s>", line->sender);
        // The sender is drawn at the height of the line's first, highest row.
        Line(0.33f, 0.03f + 0.02f * static_cast<float>(kMemberRows - (row + used - 1)), sender, 1, 1, 0);
        row += used;
    }
}

// Draws the members and returns the hovered one's index, or -1.
int DrawMembers(const LobbyView& view) {
    int hovered = -1;
    for (int r = 0; r < static_cast<int>(view.members.size()); r++) {
        // Rows are 0.02 of the screen high and start at 0.04, so 21 rows end at 0.46, inside the
        // member frame that runs from 0.04 to 0.7.
        const float y = 0.04f + 0.02f * static_cast<float>(r);
        const bool over = Over(Place(0.04f, y, 0.3f, y + 0.02f));
        if (over) hovered = r;
        // The hovered member is drawn with no green, which sets it apart from the others.
        Line(0.04f, y, view.members[static_cast<std::size_t>(r)].c_str(), 0.5f, over ? 0.0f : 1.0f, 1.0f);
    }
    return hovered;
}

// The cursor goes to the nick or password field when the pointer is over it, and to the chat entry
// otherwise, matching where TakeKey sends keys.
void DrawEntries(const LobbySetupState& s, bool cursor, bool overNick, bool overPassword) {
    char text[kLobbyEntrySize + 2];
    std::snprintf(text, sizeof text, overNick && cursor ? "%s_" : "%s", g_netPlayerName);
    Line(0.04f, 0.77f, text, 1, 1, 1);
    std::snprintf(text, sizeof text, overPassword && cursor ? "%s_" : "%s", MaskPassword(s.password));
    const float w = static_cast<float>(UiRenderer().screenWidth);
    // A long password's stars are drawn narrower, so that every one of them shows inside the frame.
    const float room = (kPasswordFrame.x1 - kPasswordFrame.x0 - 2.0f * kEntryInset) * w;
    const float wide = static_cast<float>(g_font.TextWidth(text)) * UiScale();
    // For example, at a screen 1000 wide the room is 0.24*1000 = 240 pixels; stars measuring 480
    // pixels are drawn at half the UI scale.
    const float scale = wide > room ? UiScale() * room / wide : UiScale();
    // Only the first corner is used, as the text's top-left.
    const Rect at = Place(kPasswordFrame.x0 + kEntryInset, 0.87f, 0, 0);
    g_font.DrawText(static_cast<int>(at.x0), static_cast<int>(at.y0), text, scale, 1, 1, 1);
    std::snprintf(text, sizeof text, cursor && !overNick && !overPassword ? "%s_" : "%s", s.chatEntry);
    // The chat entry wraps into at most kEntryRows rows across kEntryWidth of the screen, as
    // TypeIntoChatEntry measured it.
    const int rows = WrapText(text, kEntryWidth * w, kEntryRows);
    for (int i = 0; i < rows; i++) Line(0.34f, 0.52f + 0.02f * static_cast<float>(i), g_wrapTextLines[i], 1, 1, 1);
}

enum class Action {
    None, PortDown, PortUp, Colour, Time, Room, Friends, Create, Join, Delete, Exit, Connect,
};

// What DrawPage found under the pointer; LobbyScreen acts on it only if a click is waiting at the
// end of the frame.
struct Clicked {
    Action action = Action::None;
    int room = -1;
    bool silentFrame = false;  // a click on a frame: consumed without a sound
};

// Indexed by timeControl, which DrawPage clamps before use.
constexpr const char* UiText::*kTimeTexts[kTimeControlCount] = {
    &UiText::TIME1, &UiText::TIME2, &UiText::TIME3, &UiText::TIME4, &UiText::TIME5, &UiText::TIME6, &UiText::TIME7,
};

// Draws the page; returns what the pointer is over, for the click of this frame.
Clicked DrawPage(LobbySetupState& s, const LobbyView& view, bool cursor, int* hoveredMember) {
    Renderer& r = UiRenderer();
    const float w = static_cast<float>(r.screenWidth), h = static_cast<float>(r.screenHeight);
    Clicked over;
    // The background and the full-screen shade are drawn with blending off; everything after them
    // is drawn with alpha blending.
    r.SetState(kStateBlending, kBlendOff);
    DrawSceneBackground();
    DrawFrame(0, 0, w, h, kShade);
    r.SetState(kStateBlending, kBlendAlpha);

    const bool overNick = Over(Fraction(kNickFrame));
    const bool overPassword = Over(Fraction(kPasswordFrame));
    // A hovered frame sets silentFrame, so a click inside a frame that no button claims is taken
    // without a sound.
    auto frame = [&](float x0, float y0, float x1, float y1) {
        const Rect f = Place(x0, y0, x1, y1);
        if (DrawFrame(f.x0, f.y0, f.x1, f.y1, kBrightness)) over.silentFrame = true;
    };
    Label(0.02f, 0.01f, Text(&UiText::INROOM));
    frame(0.02f, 0.04f, 0.3f, 0.7f);
    Label(0.02f, 0.73f, Text(&UiText::PLAYERNAME));
    frame(kNickFrame.x0, kNickFrame.y0, kNickFrame.x1, kNickFrame.y1);
    Label(0.02f, 0.83f, Text(&UiText::PLAYERPWD));
    frame(kPasswordFrame.x0, kPasswordFrame.y0, kPasswordFrame.x1, kPasswordFrame.y1);
    if (Button(Place(0.02f, 0.93f, 0.3f, 0.98f), Text(s.loggedIn ? &UiText::DECONNECT : &UiText::CONNECT)))
        over.action = Action::Connect;
    Label(0.32f, 0.01f, Text(&UiText::DIALOG));
    frame(0.32f, 0.04f, 0.98f, 0.47f);
    Label(0.32f, 0.49f, Text(&UiText::MESSAGE));
    frame(0.32f, 0.52f, 0.98f, 0.58f);
    Label(0.32f, 0.6f, Text(&UiText::TOOLS));
    struct Tool {
        float x0, x1;
        const char* UiText::*text;
        Action action;
    };
    const Tool tools[] = {
        {0.32f, 0.43f, &UiText::CREATE, Action::Create},      {0.45f, 0.56f, &UiText::JOIN, Action::Join},
        {0.58f, 0.69f, &UiText::DEL, Action::Delete},         {0.71f, 0.82f, &UiText::LISTFIRENDS, Action::Friends},
        {0.84f, 0.98f, &UiText::EXIT, Action::Exit},
    };
    // Buttons are tested in drawing order, and a later hovered one overrides the action of an
    // earlier one.
    for (const Tool& tool : tools)
        if (Button(Place(tool.x0, 0.63f, tool.x1, 0.67f), Text(tool.text))) over.action = tool.action;

    Label(0.32f, 0.69f, Text(&UiText::ROOMLIST));
    // The room arrows act at once, as they are drawn.
    if (Button(Place(0.32f, 0.72f, 0.35f, 0.75f), "<") && TakeClick()) s.roomScroll--;
    for (int i = 0; i < kRoomButtons; i++) {
        const Rect room = Place(0.36f + 0.118f * static_cast<float>(i), 0.72f, 0.468f + 0.118f * static_cast<float>(i),
                                0.75f);
        const std::string& name = view.roomNames[i];
        // The selected room is drawn accented; an empty name never matches it.
        const bool hovered = !name.empty() && name == s.lobbyRoom
                                 ? AccentButton(room.x0, room.y0, room.x1, room.y1, kBrightness, name.c_str())
                                 : Button(room, name.c_str());
        if (hovered) {
            over.action = Action::Room;
            over.room = i;
        }
    }
    if (Button(Place(0.95f, 0.72f, 0.98f, 0.75f), ">") && TakeClick()) s.roomScroll++;
    // Clamped after both arrows have acted: with 6 rooms, roomScroll stays within 0 to 5, and with
    // none it stays 0.
    s.roomScroll = std::clamp(s.roomScroll, 0, std::max(view.roomCount - 1, 0));

    char text[3 * kLobbyEntrySize];
    std::snprintf(text, sizeof text, "%s%s/%s", Text(&UiText::YOURIPNAME), s.hostName, s.localAddress);
    const Rect address = Place(0.32f, 0.77f, 0.83f, 0.8f);
    LabelBox(address.x0, address.y0, address.x1, address.y1, kBrightness, text);
    if (Button(Place(0.835f, 0.77f, 0.855f, 0.8f), "<")) over.action = Action::PortDown;
    std::snprintf(text, sizeof text, "Port:%u", g_lobbyGamePort);
    const Rect port = Place(0.855f, 0.77f, 0.96f, 0.8f);
    LabelBox(port.x0, port.y0, port.x1, port.y1, kBrightness, text);
    if (Button(Place(0.96f, 0.77f, 0.98f, 0.8f), ">")) over.action = Action::PortUp;
    if (Button(Place(0.32f, 0.82f, 0.98f, 0.85f), Text(g_hostColour ? &UiText::PC1 : &UiText::PC0)))
        over.action = Action::Colour;
    // An out-of-range timeControl shows the last text instead of reading past the table.
    const std::uint32_t time = std::min<std::uint32_t>(g_gameState.timeControl, kTimeControlCount - 1);
    if (Button(Place(0.32f, 0.87f, 0.98f, 0.9f), Text(kTimeTexts[time]))) over.action = Action::Time;
    Label(0.32f, 0.95f, Text(&UiText::ERROR));
    const Rect box = Place(0.41f, 0.95f, 0.98f, 0.98f);
    LabelBox(box.x0, box.y0, box.x1, box.y1, kBrightness, g_screenMessage.text);

    *hoveredMember = DrawMembers(view);
    DrawChat(view);
    DrawEntries(s, cursor, overNick, overPassword);
    return over;
}

// A character that would take the entry, with its cursor, past the rows the message frame shows is
// refused: what is sent is what the player sees.
bool TypeIntoChatEntry(LobbySetupState& s, std::int32_t c) {
    const int before = s.chatLength;
    if (TextEntryKey(c, &s.chatLength, s.chatEntry, kLobbyChatMaximum)) return true;
    // Only a key that lengthened the entry is measured; deletions and refused keys pass unchecked.
    if (s.chatLength <= before) return false;
    char shown[kLobbyEntrySize + 2];
    std::snprintf(shown, sizeof shown, "%s_", s.chatEntry);
    if (!WrapTextShowsAll(shown, kEntryWidth * static_cast<float>(UiRenderer().screenWidth), kEntryRows))
        s.chatEntry[--s.chatLength] = 0;
    return false;
}

// Takes the pending character once and routes it by pointer position: to the nick field, to the
// password field, or else to the chat entry.
void TakeKey(LobbySetupState& s) {
    if (!g_input.characterReady) return;
    g_input.characterReady = 0;
    const std::int32_t c = g_input.character;
    if (Over(Fraction(kNickFrame))) {
        LoginEntryKey(c, &s.nickLength, g_netPlayerName, kLobbyNickMaximum);
    } else if (Over(Fraction(kPasswordFrame))) {
        LoginEntryKey(c, &s.passwordLength, s.password, kLobbyPasswordMaximum);
    } else if (TypeIntoChatEntry(s, c)) {
        // When not logged in, the entry is kept and ERR6 is shown.
        if (!s.loggedIn) return Message(&UiText::ERR6);
        LobbyMessage(s.chatEntry);
        s.chatEntry[0] = 0;
        s.chatLength = 0;
    }
}

// The member popup: opened by a right click on a member, closed by any left click.
void Popup(LobbySetupState& s, const LobbyView& view, int hoveredMember) {
    // The right click is consumed here, and popupNick copies the name so that the actions reach
    // the same member even if the list changes.
    if (hoveredMember >= 0 && g_input.rightButton) {
        g_input.rightButton = 0;
        PlayClickSound();
        s.popupOpen = true;
        s.popupMember = hoveredMember;
        std::snprintf(s.popupNick, sizeof s.popupNick, "%s", view.members[static_cast<std::size_t>(hoveredMember)].c_str());
        s.popupX = static_cast<float>(g_input.mouseX);
        s.popupY = static_cast<float>(g_input.mouseY);
    }
    if (!s.popupOpen) return;
    const Renderer& r = UiRenderer();
    const float w = static_cast<float>(r.screenWidth), h = static_cast<float>(r.screenHeight);
    // The popup panel is 0.2 of the screen wide and 0.1 high, with its top-left corner at the
    // pointer's position when it opened.
    DrawPanel(kPanelSlot, s.popupX, s.popupY, 0.2f * w, 0.1f * h, kPopupBrightness);
    const float x = s.popupX + 0.01f * w;
    const bool onFriend = TextLink(x, s.popupY + 0.01f * h, Text(&UiText::FRIEND));
    const bool onDelete = TextLink(x, s.popupY + 0.03f * h, Text(&UiText::DELFRIEND));
    const bool onPrivate = TextLink(x, s.popupY + 0.05f * h, Text(&UiText::PRIV));
    const bool onWhois = TextLink(x, s.popupY + 0.07f * h, Text(&UiText::WHOIS));
    // Any waiting left click closes the popup and is taken silently; the click sound plays only
    // when the click fell on one of the four links.
    if (!TakeSilentClick()) return;
    s.popupOpen = false;
    if (!onFriend && !onDelete && !onPrivate && !onWhois) return;
    PlayClickSound();
    if (onFriend) {
        LobbyAddFriend(s.popupNick);
    } else if (onDelete) {
        LobbyDeleteFriend(s.popupNick);
    } else if (onPrivate) {
        // The private message carries the current chat entry text, which is then cleared.
        LobbyPrivateMessage(s.popupNick, s.chatEntry);
        s.chatEntry[0] = 0;
        s.chatLength = 0;
    } else {
        LobbyWhois(s.popupNick);
    }
}

void Act(LobbySetupState& s, const Clicked& clicked, const LobbyView& view) {
    switch (clicked.action) {
        case Action::PortDown:
            // The port changes only while logged out and wraps within its range: down from
            // kLobbyFirstGamePort gives kLobbyLastGamePort.
            if (!s.loggedIn) g_lobbyGamePort = g_lobbyGamePort <= kLobbyFirstGamePort ? kLobbyLastGamePort : g_lobbyGamePort - 1;
            return;
        case Action::PortUp:
            if (!s.loggedIn) g_lobbyGamePort = g_lobbyGamePort >= kLobbyLastGamePort ? kLobbyFirstGamePort : g_lobbyGamePort + 1;
            return;
        case Action::Colour:
            g_hostColour = static_cast<std::uint8_t>(1 - g_hostColour);
            return;
        case Action::Time:
            // Cycles through the kTimeControlCount controls and back to 0.
            g_gameState.timeControl = (g_gameState.timeControl + 1) % kTimeControlCount;
            return;
        case Action::Room: {
            const std::string& name = view.roomNames[clicked.room];
            // If the lobby refuses the join, the selection stays as it was.
            if (name.empty() || LobbyJoin(name.c_str()) != 0) return;
            std::snprintf(s.lobbyRoom, sizeof s.lobbyRoom, "%s", name.c_str());
            // Adding the button index moves the chosen room to the first button: roomScroll 2 and
            // button 3 give 5, the room's own index.
            s.roomScroll += clicked.room;
            return;
        }
        case Action::Friends: return ListFriends(s, view.roomKnown);
        case Action::Create: return CreateParty(s);
        case Action::Join: return JoinParty(s);
        case Action::Delete: return DeleteParty(s);
        case Action::Exit: return ChangeScreen(kScreenMainMenu);
        case Action::Connect:
            if (!s.loggedIn) return Login(s);
            // Logging out while hosting first deletes the party and stops the link.
            if (s.hosting) {
                LobbyPartyDelete();
                NetStop();
                s.hosting = 0;
            }
            return Logout(s);
        case Action::None: return;
    }
}

}  // namespace

// Clearing entered makes the next visit run Enter afresh.
void LeaveLobbyScreen() {
    LobbySetupState& s = g_lobbySetup;
    if (s.hosting) NetStop();
    s.hosting = 0;
    if (s.loggedIn) Logout(s);
    s.entered = 0;
}

// Reads the whole list and compares each whitespace-separated word with the nick, exactly as
// written, case included. A null nick, or a missing or unreadable file, counts as not remembered.
bool IsRememberedLogin(const char* nick) {
    if (!nick) return false;
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(g_folders.lobbyNickList.c_str(), &bytes)) return false;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    for (size_t start = text.find_first_not_of(kSpace); start != std::string_view::npos;) {
        // A last word with no whitespace after it ends at the text's end: npos is cut down to the
        // size.
        const size_t end = std::min(text.find_first_of(kSpace, start), text.size());
        const std::string_view word = text.substr(start, end - start);
        // One longer than any nick cannot match.
        if (word.size() <= kMaxNickListWord && word == nick) return true;
        start = text.find_first_not_of(kSpace, end);
    }
    return false;
}

// Opens the file for appending and, if its last byte is not a newline, adds one first; then it
// writes the nick and a newline. An empty file fails the seek and counts as ended, and a null nick
// writes a bare newline.
void RememberLogin(const char* nick) {
    std::FILE* file = OpenPath(g_folders.lobbyNickList.c_str(), "a+b");
    if (!file) {
        Trace("lobby: cannot write the nick list");
        return;
    }
    // A list whose last line was cut (a full disk) gets the line's end first, so that the nick is never
    // joined to the one before it.
    bool lineEnded = true;
    if (std::fseek(file, -1, SEEK_END) == 0) lineEnded = std::fgetc(file) == '\n';
    // C requires a positioning call between reading and writing on an update stream; in append
    // mode the write goes to the end regardless.
    std::fseek(file, 0, SEEK_END);
    const bool written = std::fprintf(file, "%s%s\n", lineEnded ? "" : "\n", nick ? nick : "") > 0;
    // fclose is checked as well, because a write held in the buffer can fail only when it is
    // flushed.
    if (std::fclose(file) != 0 || !written) Trace("lobby: cannot write the nick list");
}

// Returns one static buffer that each call overwrites, with one star per byte of the text, capped
// at 511.
const char* MaskPassword(const char* text) {
    static char masked[kLobbyEntrySize];
    const std::size_t n = text ? std::min(std::strlen(text), sizeof masked - 1) : 0;
    std::memset(masked, '*', n);
    masked[n] = 0;
    return masked;
}

// Steps in order: blink, message countdown, entry, connection check, view, page, key, hosted
// start, popup, click.
void LobbyScreen() {
    LobbySetupState& s = g_lobbySetup;
    if (++s.blink > kBlinkPeriod) s.blink = 0;
    const bool cursor = s.blink <= kBlinkShown;
    // Counts the message down once per frame and clears its text at zero; a Message call therefore
    // shows for 400 frames.
    if (g_screenMessage.frames > 0 && --g_screenMessage.frames == 0) g_screenMessage.text[0] = 0;
    if (!s.entered) Enter(s);
    // The connection is checked before the view is taken, so a lost lobby is already logged out
    // when the page is drawn.
    if (s.loggedIn && !LobbyConnected()) LobbyLost(s);

    const LobbyView view = TakeView(s);
    int hoveredMember = -1;
    const Clicked clicked = DrawPage(s, view, cursor, &hoveredMember);
    TakeKey(s);
    // A hosted game starts once the link reports everyone connected and an opponent id exists.
    if (s.hosting && NetAllConnected() && g_netLink.OpponentId() >= 0) StartHostedGame(s);
    const bool popupWasOpen = s.popupOpen;
    Popup(s, view, hoveredMember);
    // A popup open at the start of the frame owns the click, as does a screen change made this
    // frame; with no click waiting there is nothing to do.
    if (popupWasOpen || g_screenState != kScreenLobby || !ClickWaiting()) return;
    if (clicked.action == Action::None) {
        // A click on a frame with no button hovered is taken silently, so it is not left waiting
        // for a later frame.
        if (clicked.silentFrame) TakeSilentClick();
        return;
    }
    // The click is taken with its sound before Act runs, so an action that changes screens does
    // not leave the click behind.
    TakeClick();
    Act(s, clicked, view);
}
