// The LAN set-up screen frame by frame on the null device, with real sockets on loopback: the other
// machine is a second game link (and a second discovery object) in this process. Ports are free ones
// and the waits are shortened through the screen's settings.

#include "game/lan_setup_screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/game_dialogs.h"
#include "game/network_screens.h"
#include "game/run_game.h"
#include "game/tests/ui_fixture.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "net/lan_discovery.h"
#include "net/net_link.h"
#include "platform/winsock/test_hooks.h"
#include "platform/winsock/tests/posix_peer.h"
#include "shared_state/game_state.h"
#include "shared_state/ui_text.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

const Bytes kAnnounce = {0x0C, 0, 0, 0};
const Bytes kStopped = {0x02, 0, 0, 0};
constexpr float kCreateY = 512, kJoinY = 542, kColourY = 602, kTimeY = 632, kAddressY = 662, kBackY = 692;
constexpr float kDelY = 611.2f;

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(2ms);
    }
    return condition();
}

// What the other machine's link received as game messages.
std::mutex g_peerLock;
std::vector<PlayerInfoMessage> g_peerInfos;
std::vector<PlayerInfoMessage> g_secondPeerInfos;  // a third machine's, where one joins too

template <std::vector<PlayerInfoMessage>* Infos>
bool CollectInfos(NetDataEvent* event) {
    if (event->length != static_cast<int>(sizeof(PlayerInfoMessage))) return true;
    PlayerInfoMessage message;
    std::memcpy(&message, event->payload, sizeof message);
    if (message.type != kGameMessagePlayerInfo) return true;
    std::lock_guard lock(g_peerLock);
    Infos->push_back(message);
    return true;
}
constexpr auto CollectPeerData = CollectInfos<&g_peerInfos>;

std::vector<PlayerInfoMessage> PeerInfos(const std::vector<PlayerInfoMessage>& infos = g_peerInfos) {
    std::lock_guard lock(g_peerLock);
    return infos;
}

PlayerInfoMessage Info(std::uint32_t side, std::uint32_t reply, std::uint32_t timeControl, const char* name) {
    PlayerInfoMessage message{};
    message.type = kGameMessagePlayerInfo;
    message.side = side;
    message.reply = reply;
    message.timeControl = timeControl;
    std::snprintf(message.name, sizeof message.name, "%s", name);
    return message;
}

class LanSetupTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PlainFont(10, 20);
        g_uiText = UiText{};
        g_uiText.CREATE = "Create";
        g_uiText.JOIN = "Join";
        g_uiText.NAMEPLAYER = "Name:";
        g_uiText.NOM0 = "Player";
        g_uiText.PC0 = "White";
        g_uiText.PC1 = "Black";
        const char* times[] = {"5 min", "10 min", "15 min", "20 min", "30 min", "60 min", "no limit"};
        const char* UiText::*fields[] = {&UiText::TIME1, &UiText::TIME2, &UiText::TIME3, &UiText::TIME4,
                                         &UiText::TIME5, &UiText::TIME6, &UiText::TIME7};
        for (int i = 0; i < kTimeControlCount; i++) g_uiText.*fields[i] = times[i];
        g_uiText.SERVEUR = "Server:";
        g_uiText.RETOUR = "Back";
        g_uiText.MSGCREATE = "Game created";
        g_uiText.MSGWAIT = "Waiting";
        g_uiText.DEL = "Cancel";
        g_uiText.ERR1 = "No game found";
        g_uiText.YOURIPNAME = "You: ";
        g_gameState = GameState{};
        g_lanSetup = LanSetupState{};
        g_screenMessage = ScreenMessage{};
        g_hostColour = 0;
        g_playerDialogState = PlayerDialogState::kClosed;
        g_screenState = kScreenLanSetup;
        g_lanGamePort = static_cast<std::uint32_t>(FreeTcpPort());
        g_lanDiscovery.port = static_cast<std::uint32_t>(FreeUdpPort());
        g_lanDiscovery.hostStopPauseMs = 0;
        g_lanDiscovery.joinerStopPauseMs = 0;
        g_discoveryBroadcastAddress = "127.0.0.1";
        g_lanDiscoveryWaitMs = 300;
        g_lanJoinWaitMs = 3000;
        WinsockForbidBroadcast(true);
        refusedBefore_ = WinsockRefusedBroadcasts();
        {
            std::lock_guard lock(g_peerLock);
            g_peerInfos.clear();
            g_secondPeerInfos.clear();
        }
        Frame();  // the entry frame
    }
    void TearDown() override {
        peer_.Close();
        NetStop();
        DiscoveryStop();
        // Every CREATE and JOIN starts the socket library once more; the next test starts from none.
        while (WSACleanup() == 0) {
        }
        g_winsockStarted = 0;
        EXPECT_EQ(WinsockRefusedBroadcasts(), refusedBefore_);
        WinsockForbidBroadcast(false);
        g_discoveryBroadcastAddress = "255.255.255.255";
        g_lanDiscovery.port = kDiscoveryPort;
        g_lanDiscovery.hostStopPauseMs = 500;
        g_lanDiscovery.joinerStopPauseMs = 2000;
        g_lanGamePort = kNetDefaultPort;
        g_lanDiscoveryWaitMs = 1000;
        g_lanJoinWaitMs = 10000;
        g_lanSetup = LanSetupState{};
        g_screenState = kScreenMainMenu;
        g_gameState = GameState{};
        g_uiText = UiText{};
        UiTest::TearDown();
    }

    void Frame() { LanSetupScreen(); }
    void Point(float virtualY) { Mouse(width / 2, static_cast<int>(virtualY * static_cast<float>(height) / 1024.0f)); }
    void Click(float virtualY) {
        Point(virtualY);
        g_input.PressLeftButton();
        Frame();
    }
    void Type(const char* text) {
        Point(kAddressY);
        for (const char* c = text; *c; c++) {
            g_input.character = *c;
            g_input.characterReady = 1;
            Frame();
        }
    }
    void UseAddress(const char* address) {
        Click(kAddressY);
        ASSERT_EQ(g_lanSetup.directAddress, 1u);
        Type(address);
        ASSERT_STREQ(g_lanSetup.address, address);
    }
    // The other machine as a host on the game port, named as the game names its link.
    void PeerHosts() {
        ASSERT_TRUE(NetStartup());
        peer_.port = g_lanGamePort;
        peer_.onData = CollectPeerData;
        ASSERT_TRUE(peer_.Start(nullptr));
        peer_.SetName("KORVA2");
    }

    NetLink peer_;
    int refusedBefore_ = 0;
};

TEST_F(LanSetupTest, EntryResetsTheScreenAndTheItemsCycle) {
    EXPECT_EQ(g_lanSetup.entered, 1);
    EXPECT_STREQ(g_lanSetup.lanProfile.name, "Player");
    EXPECT_EQ(g_lanSetup.directAddress, 0u);
    EXPECT_EQ(g_lanSetup.hostLine.rfind("You: ", 0), 0u);
    EXPECT_NE(g_lanSetup.hostLine.find('/'), std::string::npos);

    // Seven clicks on the time control come back to the first one.
    for (int click = 1; click <= 7; click++) {
        Click(kTimeY);
        EXPECT_EQ(g_gameState.timeControl, static_cast<std::uint32_t>(click % 7));
        EXPECT_FALSE(ClickWaiting());
    }
    Click(kColourY);
    EXPECT_EQ(g_hostColour, 1);
    Click(kColourY);
    EXPECT_EQ(g_hostColour, 0);
    Click(kAddressY);
    EXPECT_EQ(g_lanSetup.directAddress, 1u);
    Click(kAddressY);
    EXPECT_EQ(g_lanSetup.directAddress, 0u);

    Click(kBackY);
    EXPECT_EQ(g_screenState, kScreenMainMenu);
    EXPECT_EQ(g_lanSetup.entered, 0);
}

TEST_F(LanSetupTest, TheAddressTakesSixteenTypedCharactersOnlyUnderThePointer) {
    Type("192.168.100.200.12345");
    EXPECT_STREQ(g_lanSetup.address, "192.168.100.200.");
    EXPECT_EQ(g_lanSetup.addressLength, 16);
    Point(kCreateY);
    g_input.character = '7';
    g_input.characterReady = 1;
    Frame();
    EXPECT_EQ(g_input.characterReady, 1);  // nobody took it
    EXPECT_EQ(g_lanSetup.addressLength, 16);
}

// A join that finds nobody says so for 150 frames and stays; the socket library stays started.
TEST_F(LanSetupTest, JoinWithoutAHostShowsTheErrorAndStays) {
    const auto start = std::chrono::steady_clock::now();
    Click(kJoinY);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 2000ms);
    EXPECT_STREQ(g_screenMessage.text, "No game found");
    EXPECT_EQ(g_screenState, kScreenLanSetup);
    EXPECT_EQ(g_winsockStarted, 1);
    EXPECT_FALSE(g_lanDiscovery.active);
    // The frame of the click drew it once; it lasts 150 frames in all.
    EXPECT_EQ(g_screenMessage.frames, kLanMessageFrames - 1);
    for (int i = 0; i < kLanMessageFrames - 1; i++) Frame();
    EXPECT_EQ(g_screenMessage.frames, 0);

    // The typed address of a machine where nothing listens: the same, and no link left running.
    UseAddress("127.0.0.1");
    Click(kJoinY);
    EXPECT_EQ(g_screenMessage.frames, kLanMessageFrames - 1);
    EXPECT_EQ(g_screenState, kScreenLanSetup);
    EXPECT_FALSE(g_netLink.started);
}

// A host that answers the connection but never sends its player information: the join gives up
// within its bound and stops the link instead of freezing the screen.
TEST_F(LanSetupTest, JoinGivesUpOnAHostThatNeverStarts) {
    g_lanJoinWaitMs = 300;
    RawListener silent;
    ASSERT_TRUE(silent.Listen(static_cast<int>(g_lanGamePort)));
    UseAddress("127.0.0.1");
    const auto start = std::chrono::steady_clock::now();
    Click(kJoinY);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);
    EXPECT_EQ(g_screenMessage.frames, kLanMessageFrames - 1);
    EXPECT_EQ(g_screenState, kScreenLanSetup);
    EXPECT_FALSE(g_netLink.started);
}

// An announcement is only a hint: one from a machine where no game listens ends in the same error,
// within the join's bounds.
TEST_F(LanSetupTest, AnAnnouncementWithoutAGameIsOnlyAHint) {
    RawUdp stranger;
    ASSERT_TRUE(stranger.Bind(0));
    std::atomic<bool> done{false};
    std::thread announcer([&] {
        while (!done) {
            stranger.SendTo(static_cast<int>(g_lanDiscovery.port), kAnnounce);
            std::this_thread::sleep_for(10ms);
        }
    });
    g_lanDiscoveryWaitMs = 3000;
    const auto start = std::chrono::steady_clock::now();
    Click(kJoinY);
    done = true;
    announcer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5000ms);
    EXPECT_EQ(g_lanDiscovery.found, 1u);
    EXPECT_EQ(g_screenMessage.frames, kLanMessageFrames - 1);
    EXPECT_EQ(g_screenState, kScreenLanSetup);
    EXPECT_FALSE(g_netLink.started);
}

struct JoinCase {
    bool direct;
    std::uint32_t hostSide;
    std::int32_t kindWhite, kindBlack;
};

class LanJoinTest : public LanSetupTest, public testing::WithParamInterface<JoinCase> {};

// The joiner takes the other colour and the host's time control, plays locally against a remote host,
// and answers with its own name; found by discovery or by the typed address.
TEST_P(LanJoinTest, JoinerTakesTheHostsChoices) {
    const JoinCase c = GetParam();
    PeerHosts();
    LanDiscovery announcer;
    announcer.port = g_lanDiscovery.port;
    announcer.hostStopPauseMs = 0;
    // Announcements come every 500 ms: the wait outlasts a few of them even on a loaded machine.
    g_lanDiscoveryWaitMs = 3000;
    if (c.direct) UseAddress("127.0.0.1");
    else ASSERT_TRUE(announcer.Start("INIT"));

    std::atomic<bool> sent{false};
    std::thread host([&] {
        if (!Eventually([&] { return peer_.playerCount == 2; })) return;
        const PlayerInfoMessage info = Info(c.hostSide, 0, 4, "Hostess");
        peer_.BroadcastData(&info, kGameMessageTag, sizeof info);
        sent = true;
    });
    Click(kJoinY);
    host.join();
    announcer.Stop();
    ASSERT_TRUE(sent);
    EXPECT_EQ(g_screenState, kScreenStartGame);
    EXPECT_EQ(g_lanSetup.entered, 0);
    EXPECT_EQ(g_screenMessage.frames, 0);
    EXPECT_EQ(g_gameState.playerKind[0], c.kindWhite);
    EXPECT_EQ(g_gameState.playerKind[1], c.kindBlack);
    EXPECT_EQ(g_gameState.timeControl, 4u);
    EXPECT_STREQ(g_gameState.playerName[1 - c.hostSide], "Player");
    EXPECT_STREQ(g_gameState.playerName[c.hostSide], "Hostess");
    EXPECT_STREQ(g_netPlayerName, "Player");
    EXPECT_EQ(g_gameState.receivedMove.side, -1);
    ASSERT_TRUE(Eventually([] { return !PeerInfos().empty(); }));
    const PlayerInfoMessage reply = PeerInfos()[0];
    EXPECT_EQ(reply.side, 1 - c.hostSide);
    EXPECT_EQ(reply.reply, 1u);
    EXPECT_STREQ(reply.name, "Player");
}

INSTANTIATE_TEST_SUITE_P(Joins, LanJoinTest,
                         testing::Values(JoinCase{true, 1, 0, -1}, JoinCase{false, 0, -1, 0}));

// CREATE listens first, then announces; the joiner's arrival starts the game with the host's choices,
// and the announcements end with the stop code.
TEST_F(LanSetupTest, HostAnnouncesAndStartsWhenTheJoinerArrives) {
    RawUdp listener;
    ASSERT_TRUE(listener.Bind(static_cast<int>(g_lanDiscovery.port)));
    Click(kColourY);
    Click(kTimeY);
    Click(kTimeY);
    Click(kCreateY);
    ASSERT_EQ(g_lanSetup.waiting, 1);
    EXPECT_EQ(listener.Receive(1000), kAnnounce);
    EXPECT_NE(g_netLink.listenSocket.load(), INVALID_SOCKET);
    Frame();
    EXPECT_EQ(g_screenState, kScreenLanSetup);

    peer_.port = g_lanGamePort;
    peer_.onData = CollectPeerData;
    ASSERT_TRUE(peer_.Start("127.0.0.1"));
    ASSERT_TRUE(Eventually([&] { return peer_.SetName("KORVA2"); }));
    ASSERT_TRUE(Eventually([&] {
        Frame();
        return g_screenState == kScreenStartGame;
    }));
    EXPECT_EQ(g_lanSetup.entered, 0);
    EXPECT_FALSE(g_lanDiscovery.active);
    EXPECT_EQ(g_gameState.playerKind[0], -1);
    EXPECT_EQ(g_gameState.playerKind[1], 0);
    EXPECT_STREQ(g_gameState.playerName[1], "Player");
    EXPECT_EQ(g_gameState.receivedMove.side, -1);
    Bytes last;
    for (Bytes got; !(got = listener.Receive(300)).empty();) last = got;
    EXPECT_EQ(last, kStopped);

    ASSERT_TRUE(Eventually([] { return !PeerInfos().empty(); }));
    const PlayerInfoMessage info = PeerInfos()[0];
    EXPECT_EQ(info.side, 1u);
    EXPECT_EQ(info.reply, 0u);
    EXPECT_EQ(info.timeControl, 2u);
    EXPECT_STREQ(info.name, "Player");
    // The joiner's answer names the other side.
    const PlayerInfoMessage reply = Info(0, 1, 2, "Guest");
    peer_.BroadcastData(&reply, kGameMessageTag, sizeof reply);
    ASSERT_TRUE(Eventually([] {
        std::lock_guard lock(g_gameMessageLock);
        return std::strcmp(g_gameState.playerName[0], "Guest") == 0;
    }));
    EXPECT_EQ(g_gameState.timeControl, 2u);
}

// Two machines that log in before the host's next frame: the game starts with the first, and only it
// is told the host's choices, so that the other never plays a game of its own against moves meant
// for another board.
TEST_F(LanSetupTest, TwoJoinersAtOnceStartTheGameWithTheFirstAndOnlyItIsAnnounced) {
    Click(kAddressY);
    Click(kCreateY);
    ASSERT_EQ(g_lanSetup.waiting, 1);
    peer_.port = g_lanGamePort;
    peer_.onData = CollectPeerData;
    ASSERT_TRUE(peer_.Start("127.0.0.1"));
    ASSERT_TRUE(Eventually([&] { return peer_.SetName("KORVA2"); }));
    NetLink second;
    second.port = g_lanGamePort;
    second.onData = CollectInfos<&g_secondPeerInfos>;
    ASSERT_TRUE(second.Start("127.0.0.1"));
    ASSERT_TRUE(Eventually([&] { return second.SetName("KORVA2"); }));
    ASSERT_TRUE(Eventually([] { return g_netLink.playerCount == 3 && NetAllConnected(); }));
    ASSERT_TRUE(Eventually([&] {
        Frame();
        return g_screenState == kScreenStartGame;
    }));
    ASSERT_TRUE(Eventually([] { return !PeerInfos().empty(); }));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(PeerInfos(g_secondPeerInfos).empty());
    second.Close();
}

// With the typed address on, CREATE announces nothing; the waiting box's button ends the hosting.
TEST_F(LanSetupTest, DirectHostIsSilentAndCancelStopsTheLink) {
    RawUdp listener;
    ASSERT_TRUE(listener.Bind(static_cast<int>(g_lanDiscovery.port)));
    Click(kAddressY);
    Click(kCreateY);
    ASSERT_EQ(g_lanSetup.waiting, 1);
    EXPECT_TRUE(g_netLink.started);
    EXPECT_TRUE(listener.Receive(700).empty());
    Click(kDelY);
    EXPECT_EQ(g_lanSetup.waiting, 0);
    EXPECT_FALSE(g_netLink.started);
    EXPECT_EQ(g_screenState, kScreenLanSetup);
}

// A host whose game port is taken says so instead of waiting, and announces nothing.
TEST_F(LanSetupTest, HostThatCannotListenShowsTheError) {
    RawListener holder;
    ASSERT_TRUE(holder.Listen(static_cast<int>(g_lanGamePort)));
    RawUdp listener;
    ASSERT_TRUE(listener.Bind(static_cast<int>(g_lanDiscovery.port)));
    Click(kCreateY);
    EXPECT_EQ(g_lanSetup.waiting, 0);
    EXPECT_EQ(g_screenMessage.frames, kLanMessageFrames - 1);
    EXPECT_STREQ(g_screenMessage.text, "No game found");
    EXPECT_FALSE(g_netLink.started);
    EXPECT_FALSE(g_lanDiscovery.active);
    EXPECT_TRUE(listener.Receive(700).empty());
}

}  // namespace
