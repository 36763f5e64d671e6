// The lobby screen on the null device, frame by frame, against the development lobby server on a
// loopback port: the entries, the login with its nick list, rooms, chat, the member popup and parties.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "game/lobby_screen.h"
#include "game/network_screens.h"
#include "game/run_game.h"
#include "game/tests/test_files.h"
#include "game/tests/ui_fixture.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "net/lobby_client.h"
#include "net/net_link.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/ui_text.h"
#include "platform/winsock/tests/posix_peer.h"
#include "tools/lobby_server.h"

namespace {

using namespace std::chrono_literals;

constexpr int kEnter = 13;
constexpr int kLinkWaitMs = 500;
// How long a line sent by another thread may take to reach the server, or the server's answer to show:
// it only bounds a failure, and a loaded machine may not run those threads for a good while.
constexpr int kLineWaitMs = 10000;

class LobbyScreenTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PlainFont(8, 16);
        g_uiText = UiText{};
        g_uiText.ERR1 = "no lobby";
        g_uiText.ERR3 = "a party is open";
        g_uiText.ERR4 = "no party to join";
        g_uiText.ERR5 = "no party to delete";
        g_uiText.ERR6 = "not logged in";
        g_uiText.ERR8 = "nick and password";
        g_uiText.ERR9 = "login failed";
        g_uiText.ERR10 = "delete failed";
        g_uiText.SYS = "SYS";
        g_uiText.MSG1 = "is a friend";
        g_uiText.MSG2 = "Friends:";
        g_uiText.MSG3 = "No friends";
        g_uiText.FRIEND = "Friend";
        g_uiText.DELFRIEND = "Unfriend";
        g_uiText.PRIV = "Private";
        g_uiText.WHOIS = "Whois";
        folder_ = TestFolder();
        g_folders.lobbyNickList = (folder_ / "LOGINS.TXT").string();
        g_gameState = GameState{};
        g_lobbySetup = LobbySetupState{};
        g_screenMessage = ScreenMessage{};
        g_hostColour = 0;
        g_screenState = kScreenLobby;
        g_lobbyLinkWaitMs = kLinkWaitMs;
        LobbyServerOptions options;
        options.port = 0;
        options.rooms = {"echecs", "lobby"};
        ASSERT_TRUE(server_.Start(options));
        server_.AddAccount("bob", "pw-bob");
        g_lobbyServerHost = "127.0.0.1";
        g_lobbyServerAddress = "127.0.0.1";
        g_lobbyServerPort = static_cast<std::uint32_t>(server_.Port());
        Frame();  // enters
    }
    void TearDown() override {
        LobbyLogout();
        NetStop();
        if (bob_.connected) bob_.Logout();
        server_.Stop();
        NetCleanup();
        g_lobbyLinkWaitMs = kLobbyLinkWaitMs;
        g_lobbySetup = LobbySetupState{};
        g_uiText = UiText{};
        g_screenState = kScreenMainMenu;
        g_gamePort = kNetDefaultPort;
        UiTest::TearDown();
    }

    void Frame() {
        quads.clear();
        LobbyScreen();
    }
    void MouseAt(float fx, float fy) {
        Mouse(static_cast<int>(fx * static_cast<float>(width)), static_cast<int>(fy * static_cast<float>(height)));
    }
    void Click(float fx, float fy, bool right = false) {
        MouseAt(fx, fy);
        if (right)
            g_input.rightButton = 1;
        else
            g_input.PressLeftButton();
        Frame();
        g_input.ReleaseLeftButton();
        g_input.rightButton = 0;
    }
    void Key(int character) {
        g_input.character = character;
        g_input.characterReady = 1;
        Frame();
    }
    void TypeAt(float fx, float fy, const std::string& text) {
        MouseAt(fx, fy);
        for (char c : text) Key(c);
    }
    void TypeNick(const std::string& nick) { TypeAt(0.1f, 0.78f, nick); }
    void TypePassword(const std::string& password) { TypeAt(0.1f, 0.88f, password); }
    void ClickConnect() { Click(0.1f, 0.95f); }
    void ClickTool(int i) {
        const float x[] = {0.37f, 0.5f, 0.63f, 0.76f, 0.9f};
        Click(x[i], 0.65f);
    }
    void ClickRoom(int i) { Click(0.41f + 0.118f * static_cast<float>(i), 0.735f); }
    void Login(const std::string& nick, const std::string& password) {
        TypeNick(nick);
        TypePassword(password);
        ClickConnect();
    }
    int CountLines(const std::string& start) {
        const auto lines = server_.Lines();
        return static_cast<int>(
            std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
    }
    std::vector<std::string> ChatOf(const std::string& room) {
        for (const LobbyRoom& r : g_lobbyClient.CopyRooms()) {
            if (r.name != room) continue;
            std::vector<std::string> texts;
            for (const LobbyChatLine& line : g_lobbyClient.CopyChat(r.id))
                texts.push_back(std::string(line.sender) + ":" + line.text);
            return texts;
        }
        return {};
    }
    bool FramesUntil(const std::function<bool()>& condition,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(kLineWaitMs)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            Frame();
            if (condition()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return condition();
    }

    std::filesystem::path folder_;
    LobbyServer server_;
    LobbyClient bob_;
};

TEST_F(LobbyScreenTest, EntriesArePerFieldBoundedAndThePasswordIsMasked) {
    EXPECT_EQ(g_lobbyGamePort, 2121u);
    TypeNick("abcdefghi");
    EXPECT_STREQ(g_netPlayerName, "abcdefgh");  // the ninth key is refused
    TypePassword("secret");
    EXPECT_STREQ(g_lobbySetup.password, "secret");
    EXPECT_STREQ(MaskPassword(g_lobbySetup.password), "******");
    EXPECT_STREQ(MaskPassword(""), "");
    // The longest password's stars all show inside the frame, however wide the font draws them.
    PlainFont(24);
    TypePassword(std::string(40, 'w'));
    EXPECT_EQ(g_lobbySetup.passwordLength, kLobbyPasswordMaximum);
    int stars = 0;
    for (const DrawnQuad& q : quads) {
        if (q.y0 < 0.865f * height || q.y0 > 0.905f * height) continue;
        if (q.x0 < 0.04f * width - 1 || q.x0 >= 0.3f * width) continue;
        EXPECT_LE(q.x1, 0.3f * width + 1);
        if (q.Width() < 0.03f * width) stars++;
    }
    EXPECT_GE(stars, kLobbyPasswordMaximum);
    g_lobbySetup.password[0] = 0;
    g_lobbySetup.passwordLength = 0;
    TypePassword("secret");
    // The message keeps no more than its three rows show, cursor included: wide letters stop short of
    // the 128 characters.
    PlainFont(24);
    TypeAt(0.6f, 0.3f, std::string(140, 'w'));
    EXPECT_LT(g_lobbySetup.chatLength, kLobbyChatMaximum);
    EXPECT_TRUE(WrapTextShowsAll((std::string(g_lobbySetup.chatEntry) + "_").c_str(), 0.6f * width, 3));
    EXPECT_FALSE(WrapTextShowsAll((std::string(g_lobbySetup.chatEntry) + "w_").c_str(), 0.6f * width, 3));
    g_lobbySetup.chatEntry[0] = 0;
    g_lobbySetup.chatLength = 0;
    TypeAt(0.6f, 0.3f, "hi");
    EXPECT_STREQ(g_lobbySetup.chatEntry, "hi");
    Key(kEnter);  // logged out: no chat
    EXPECT_STREQ(g_screenMessage.text, "not logged in");
    EXPECT_EQ(g_screenMessage.frames, kLobbyMessageFrames);
    EXPECT_EQ(CountLines("? /msg"), 0);

    Click(0.845f, 0.785f);  // "<" at the first port wraps to the last
    EXPECT_EQ(g_lobbyGamePort, 2131u);
    Click(0.97f, 0.785f);
    EXPECT_EQ(g_lobbyGamePort, 2121u);

    Click(0.5f, 0.835f);  // colour
    EXPECT_EQ(g_hostColour, 1);
    for (int i = 0; i < 7; i++) Click(0.5f, 0.885f);  // time control wraps after 6
    EXPECT_EQ(g_gameState.timeControl, 0u);

    for (int i = 0; i < kLobbyMessageFrames; i++) Frame();
    EXPECT_STREQ(g_screenMessage.text, "");
}

TEST_F(LobbyScreenTest, FirstLoginCreatesTheAccountAndRemembersTheNick) {
    ClickConnect();
    EXPECT_STREQ(g_screenMessage.text, "nick and password");

    Login("carol", "pw");
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    EXPECT_STREQ(g_lobbySetup.lobbyRoom, "echecs");
    EXPECT_EQ(CountLines("? /account\tcarol\t***"), 1);
    EXPECT_EQ(CountLines("carol /login"), 0);  // recorded before the login took effect
    EXPECT_EQ(CountLines("? /login\tcarol\t***\techecs\t2121"), 1);
    EXPECT_TRUE(server_.WaitForLine("/partyend\tN\ttoto", kLineWaitMs));
    const auto list = ReadFileBytes(folder_ / "LOGINS.TXT");
    EXPECT_EQ(std::string(list.begin(), list.end()), "carol\n");
    EXPECT_TRUE(IsRememberedLogin("carol"));
    EXPECT_FALSE(IsRememberedLogin("caro"));

    // Port arrows do nothing while logged in.
    Click(0.97f, 0.785f);
    EXPECT_EQ(g_lobbyGamePort, 2121u);

    ClickConnect();  // DECONNECT
    EXPECT_EQ(g_lobbySetup.loggedIn, 0);
    EXPECT_TRUE(server_.WaitForLine("/logout", kLineWaitMs));

    // Remembered: straight to "/login".
    ClickConnect();
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    EXPECT_EQ(CountLines("? /account"), 1);
    EXPECT_EQ(CountLines("? /login"), 2);
    ClickConnect();

    // A remembered nick whose login fails tries the account step, fails, and is not written again.
    g_lobbySetup.password[0] = 0;
    g_lobbySetup.passwordLength = 0;
    TypePassword("wrong");
    ClickConnect();
    EXPECT_EQ(g_lobbySetup.loggedIn, 0);
    EXPECT_STREQ(g_screenMessage.text, "login failed");
    EXPECT_EQ(CountLines("? /account"), 2);
    const auto bytes = ReadFileBytes(folder_ / "LOGINS.TXT");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "carol\n");
    // The password never reaches the nick list or the server's record of lines.
    for (const std::string& line : server_.Lines()) EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
}

// A server that takes the connection and never answers: the login stops at the first unanswered step
// with the lobby error, remembers no nick, and sends nothing more.
TEST_F(LobbyScreenTest, ASilentServerEndsTheLoginAtItsFirstUnansweredStep) {
    const int limit = g_lobbyClient.replyLimitMs;
    g_lobbyClient.replyLimitMs = 300;
    server_.SetSilent(true);
    Login("carol", "pw");
    EXPECT_EQ(g_lobbySetup.loggedIn, 0);
    EXPECT_STREQ(g_screenMessage.text, "no lobby");
    EXPECT_EQ(CountLines("? /account"), 1);
    EXPECT_EQ(CountLines("? /login"), 0);
    EXPECT_FALSE(IsRememberedLogin("carol"));

    RememberLogin("dave");
    ShowScreenMessage("", 0);
    g_netPlayerName[0] = 0;
    g_lobbySetup.nickLength = 0;
    Login("dave", "pw");
    EXPECT_EQ(g_lobbySetup.loggedIn, 0);
    EXPECT_STREQ(g_screenMessage.text, "no lobby");
    EXPECT_EQ(CountLines("? /login\tdave"), 1);
    EXPECT_EQ(CountLines("? /account\tdave"), 0);
    g_lobbyClient.replyLimitMs = limit;
}

TEST_F(LobbyScreenTest, NoServerShowsTheLobbyError) {
    server_.Stop();
    Login("carol", "pw");
    EXPECT_EQ(g_lobbySetup.loggedIn, 0);
    EXPECT_STREQ(g_screenMessage.text, "no lobby");
}

// A server that goes away under a logged-in player: the screen says so and is back at the login, with
// no stale members; a chat line then asks for a login instead of vanishing.
TEST_F(LobbyScreenTest, AServerThatGoesAwayIsNoticedAndTheLoginComesBack) {
    Login("carol", "pw");
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    ASSERT_TRUE(FramesUntil([] { return !g_lobbyClient.CopyRooms().empty(); }));
    server_.Stop();
    EXPECT_TRUE(FramesUntil([] { return g_lobbySetup.loggedIn == 0; }));
    EXPECT_STREQ(g_screenMessage.text, "no lobby");
    EXPECT_TRUE(g_lobbyClient.CopyRooms().empty());
    TypeAt(0.6f, 0.3f, "anyone?");
    Key(kEnter);
    EXPECT_STREQ(g_screenMessage.text, "not logged in");
}

TEST_F(LobbyScreenTest, TheNickListIsReadByWords) {
    WriteFileText(folder_ / "LOGINS.TXT", std::string(100000, 'x') + "\n  dave\tcarol\n");
    EXPECT_TRUE(IsRememberedLogin("carol"));
    EXPECT_TRUE(IsRememberedLogin("dave"));
    EXPECT_FALSE(IsRememberedLogin("x"));
    std::filesystem::remove(folder_ / "LOGINS.TXT");
    EXPECT_FALSE(IsRememberedLogin("carol"));
    RememberLogin("erin");
    EXPECT_TRUE(IsRememberedLogin("erin"));
    // A list whose last nick was cut short before its line's end (a full disk) keeps it apart.
    WriteFileText(folder_ / "LOGINS.TXT", "dave\nfra");
    RememberLogin("gina");
    const auto bytes = ReadFileBytes(folder_ / "LOGINS.TXT");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "dave\nfra\ngina\n");
    EXPECT_TRUE(IsRememberedLogin("gina"));
}

// As the game names it: "LOGINS.TXT" in the saves folder of "c:\\ZUM Games\\", under the user's data home.
TEST(LobbyNickList, IsKeptInTheGameSavesFolder) {
    const ScopedDataHome home(TestFolder());
    std::filesystem::create_directories(home.DriveC() / "ZUM Games" / "Saves");
    g_folders.lobbyNickList = "c:/ZUM Games/Saves/LOGINS.TXT";
    EXPECT_FALSE(IsRememberedLogin("anna"));
    RememberLogin("anna");
    RememberLogin("bob");
    EXPECT_TRUE(IsRememberedLogin("anna"));
    EXPECT_TRUE(IsRememberedLogin("bob"));
    const auto bytes = ReadFileBytes(home.DriveC() / "ZUM Games" / "Saves" / "LOGINS.TXT");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "anna\nbob\n");
    g_folders.lobbyNickList.clear();
}

TEST_F(LobbyScreenTest, ChatRoomsAndFriends) {
    Login("carol", "pw");
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    TypeAt(0.6f, 0.3f, "hello all");
    Key(kEnter);
    EXPECT_STREQ(g_lobbySetup.chatEntry, "");
    EXPECT_TRUE(server_.WaitForLine("/msg\thello all", kLineWaitMs));
    EXPECT_TRUE(FramesUntil([&] {
        const auto chat = ChatOf("echecs");
        return std::find(chat.begin(), chat.end(), "carol: hello all") != chat.end();
    }));

    // friends, echecs, lobby: the fourth and fifth buttons are blank and join nothing.
    ASSERT_TRUE(FramesUntil([] { return g_lobbyClient.CopyRooms().size() == 3; }));
    ClickRoom(3);
    ClickRoom(4);
    EXPECT_EQ(CountLines("carol /join"), 0);
    for (int i = 0; i < 5; i++) Click(0.965f, 0.735f);  // ">" stops at the last room
    EXPECT_EQ(g_lobbySetup.roomScroll, 2);
    for (int i = 0; i < 5; i++) Click(0.335f, 0.735f);
    EXPECT_EQ(g_lobbySetup.roomScroll, 0);
    ClickRoom(2);
    EXPECT_TRUE(server_.WaitForLine("/join\tlobby", kLineWaitMs));
    EXPECT_STREQ(g_lobbySetup.lobbyRoom, "lobby");
    EXPECT_EQ(g_lobbySetup.roomScroll, 2);

    ClickTool(3);  // LISTFIRENDS
    EXPECT_EQ(ChatOf("lobby").back(), "SYS:No friends");
    {
        std::lock_guard lock(g_lobbyClient.stateLock);
        g_lobbyClient.AddMemberToRoom("bob", "friends");
    }
    ClickTool(3);
    const auto chat = ChatOf("lobby");
    ASSERT_GE(chat.size(), 2u);
    EXPECT_EQ(chat[chat.size() - 2], "SYS:Friends:");
    EXPECT_EQ(chat.back(), "SYS:bob is a friend");

    std::snprintf(g_lobbySetup.lobbyRoom, sizeof g_lobbySetup.lobbyRoom, "gone");
    ClickTool(3);
    EXPECT_STREQ(g_screenMessage.text, "not logged in");
}

TEST_F(LobbyScreenTest, MemberPopupActions) {
    Login("carol", "pw");
    ASSERT_TRUE(bob_.Connect());
    ASSERT_EQ(bob_.Login("bob", "pw-bob", "echecs", 4000), 0);
    ASSERT_TRUE(FramesUntil([] {
        for (const LobbyRoom& r : g_lobbyClient.CopyRooms())
            if (r.name == "echecs") return r.members.size() == 2;
        return false;
    }));
    // bob is the second member row.
    std::vector<std::string> members;
    for (const LobbyRoom& r : g_lobbyClient.CopyRooms())
        if (r.name == "echecs") members = r.members;
    const int row = members[0] == "bob" ? 0 : 1;
    const float rowY = 0.04f + 0.02f * static_cast<float>(row) + 0.01f;

    struct Case {
        float dy;  // the link's row in the popup
        const char* line;
    };
    const Case cases[] = {{0.015f, "/friend\tbob"}, {0.035f, "/delfriend\tbob"}, {0.075f, "/whois\tbob"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Click(0.1f, rowY, true);
        ASSERT_TRUE(g_lobbySetup.popupOpen);
        EXPECT_STREQ(g_lobbySetup.popupNick, "bob");
        Click(0.1f + 0.01f + 0.01f, rowY + c.dy);
        EXPECT_FALSE(g_lobbySetup.popupOpen);
        EXPECT_TRUE(server_.WaitForLine(c.line, kLineWaitMs));
    }
    TypeAt(0.6f, 0.3f, "psst");
    Click(0.1f, rowY, true);
    Click(0.12f, rowY + 0.055f);
    EXPECT_TRUE(server_.WaitForLine("/primsg\tbob\tpsst", kLineWaitMs));
    EXPECT_STREQ(g_lobbySetup.chatEntry, "");

    // A click outside the popup closes it and does nothing else.
    Click(0.1f, rowY, true);
    Click(0.9f, 0.2f);
    EXPECT_FALSE(g_lobbySetup.popupOpen);
}

TEST_F(LobbyScreenTest, PartiesCreateJoinAndDelete) {
    ClickTool(0);
    EXPECT_STREQ(g_screenMessage.text, "no lobby");
    Login("carol", "pw");
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    ClickTool(2);
    EXPECT_STREQ(g_screenMessage.text, "no party to delete");
    ClickTool(1);  // no party at the lobby
    EXPECT_STREQ(g_screenMessage.text, "no party to join");

    g_lobbyGamePort = static_cast<std::uint32_t>(FreeTcpPort());
    ClickTool(0);
    EXPECT_TRUE(server_.WaitForLine("/partynew\t0", kLineWaitMs));
    ASSERT_EQ(g_lobbySetup.hosting, 1);
    EXPECT_EQ(g_gameState.partyCreator, 1);
    EXPECT_EQ(g_netLink.started, 1);
    EXPECT_EQ(g_gamePort, g_lobbyGamePort);

    ClickTool(0);
    EXPECT_STREQ(g_screenMessage.text, "a party is open");
    ClickTool(1);  // joining while hosting would restart the hosting link
    EXPECT_STREQ(g_screenMessage.text, "a party is open");
    EXPECT_EQ(CountLines("carol /partyjoin"), 1);
    EXPECT_EQ(g_netLink.started, 1);

    ClickTool(2);
    EXPECT_TRUE(server_.WaitForLine("/partydelete", kLineWaitMs));
    EXPECT_EQ(g_lobbySetup.hosting, 0);
    EXPECT_EQ(g_netLink.started, 0);

    // The lobby refusing a party: no hosting.
    server_.SetSilent(true);
    g_lobbyClient.replyLimitMs = 200;
    ClickTool(0);
    g_lobbyClient.replyLimitMs = kLobbyReplyLimitMs;
    EXPECT_EQ(g_lobbySetup.hosting, 0);
    EXPECT_EQ(g_netLink.started, 0);
    EXPECT_STREQ(g_screenMessage.text, "no lobby");
    server_.SetSilent(false);

    ClickTool(4);  // EXIT logs out
    EXPECT_EQ(g_screenState, kScreenMainMenu);
    EXPECT_EQ(g_lobbySetup.entered, 0);
    EXPECT_EQ(g_lobbySetup.loggedIn, 0);
    EXPECT_TRUE(server_.WaitForLine("/logout", kLineWaitMs));
}

TEST_F(LobbyScreenTest, LeavingWhileHostingClosesThePartyAndTheLink) {
    Login("carol", "pw");
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    g_lobbyGamePort = static_cast<std::uint32_t>(FreeTcpPort());

    // DECONNECT while hosting deletes the party, stops the link and logs out.
    ClickTool(0);
    ASSERT_EQ(g_lobbySetup.hosting, 1);
    const int deletions = CountLines("carol /partydelete");
    ClickConnect();
    EXPECT_EQ(CountLines("carol /partydelete"), deletions + 1);
    EXPECT_TRUE(server_.WaitForLine("/logout", kLineWaitMs));
    EXPECT_EQ(g_lobbySetup.hosting, 0);
    EXPECT_EQ(g_lobbySetup.loggedIn, 0);
    EXPECT_EQ(g_netLink.started, 0);
    EXPECT_EQ(g_screenState, kScreenLobby);

    ClickConnect();  // back in
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    // Leaving the screen while hosting, by Escape as by EXIT, stops the link and logs out, with which the
    // lobby ends the party: nobody joins a party whose host has left the screen.
    ClickTool(0);
    ASSERT_EQ(g_lobbySetup.hosting, 1);
    const int logouts = CountLines("carol /logout");
    ChangeScreen(kScreenMainMenu);
    EXPECT_EQ(g_lobbySetup.hosting, 0);
    EXPECT_EQ(g_netLink.started, 0);
    EXPECT_EQ(g_lobbySetup.loggedIn, 0);
    EXPECT_EQ(g_lobbySetup.entered, 0);
    for (int waited = 0; waited < kLineWaitMs && CountLines("carol /logout") == logouts; waited += 10)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(CountLines("carol /logout"), logouts + 1);
    EXPECT_EQ(CountLines("carol /partydelete"), deletions + 1);
    g_screenState = kScreenLobby;
    Login("carol", "pw");
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    // Coming back in set the screen's first game port again, which something else on the machine may hold.
    g_lobbyGamePort = static_cast<std::uint32_t>(FreeTcpPort());
    // The lobby not answering a deletion: "ERR10", the party ended as a draw, the link stopped all the same.
    ClickTool(0);
    ASSERT_EQ(g_lobbySetup.hosting, 1);
    EXPECT_TRUE(FramesUntil([&] { return CountLines("carol /partyend\tN\ttoto") == 3; }));  // one per login
    server_.SetSilent(true);
    g_lobbyClient.replyLimitMs = 200;
    ClickTool(2);
    g_lobbyClient.replyLimitMs = kLobbyReplyLimitMs;
    server_.SetSilent(false);
    EXPECT_STREQ(g_screenMessage.text, "delete failed");
    EXPECT_TRUE(FramesUntil([&] { return CountLines("carol /partyend\tN\ttoto") == 4; }));
    EXPECT_EQ(g_lobbySetup.hosting, 0);
    EXPECT_EQ(g_netLink.started, 0);
}

// A party whose host never answers on the game link: the wait ends, the link stops, "ERR1".
TEST_F(LobbyScreenTest, JoiningAHostThatNeverAnswersGivesUp) {
    Login("carol", "pw");
    ASSERT_EQ(g_lobbySetup.loggedIn, 1);
    ASSERT_TRUE(bob_.Connect());
    const int port = FreeTcpPort();
    ASSERT_EQ(bob_.Login("bob", "pw-bob", "echecs", port), 0);
    ASSERT_EQ(bob_.PartyNew(true), 0);
    RawListener silent;
    ASSERT_TRUE(silent.Listen(port));
    const auto start = std::chrono::steady_clock::now();
    ClickTool(1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8000ms);
    EXPECT_EQ(g_screenState, kScreenLobby);
    EXPECT_STREQ(g_screenMessage.text, "no lobby");
    EXPECT_EQ(g_netLink.started, 0);
    EXPECT_STREQ(g_partyHostAddress, "127.0.0.1");
    EXPECT_EQ(g_gameState.partyCreator, 0);
}

}  // namespace
