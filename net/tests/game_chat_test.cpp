// A network game's chat and moves in flight on both sides at once, and a player leaving in the middle
// of it: the game's own link (g_netLink, with the game message handler) against a second link that
// plays the other program. Meant to be run under the sanitizers as well.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "net/game_messages.h"
#include "net/net_link.h"
#include "net/tests/frame_peer.h"
#include "shared_state/game_state.h"

namespace {

using namespace std::chrono_literals;

constexpr int kGameSide = 0;
constexpr int kPeerSide = 1;

std::atomic<int> g_peerChats{0};
std::atomic<int> g_peerMoves{0};

bool PeerOnData(NetDataEvent* event) {
    if (event->length < 4 || std::memcmp(event->tag, kGameTag.data(), kNetTagSize) != 0) return true;
    std::uint32_t type;
    std::memcpy(&type, event->payload, 4);
    if (type == kGameMessageChat) g_peerChats++;
    if (type == kGameMessageMove) g_peerMoves++;
    return true;
}

// A chat text of 0 to 90 characters: the longer ones are cut to the message's field when sent.
std::string ChatText(int i) {
    std::string text = "line " + std::to_string(i) + " ";
    text.append(static_cast<std::size_t>(i * 7 % 91), static_cast<char>('a' + i % 26));
    return text;
}

// What the game screen does each frame: shows the last chat line, types one, moves, takes the reply.
void GameFrame(int i) {
    char line[1100];
    {
        std::lock_guard lock(g_gameMessageLock);
        if (g_gameState.chatDisplay > 0) g_gameState.chatDisplay--;
        std::snprintf(line, sizeof line, "%s> %s", g_gameState.remoteName, g_gameState.chatText);
    }
    SendChat(kGameSide, ChatText(i).c_str());
    SendMove(kGameSide, i % 16, 0, i % 8, (i / 8) % 8);
    ReceivedMove move;
    TakeReceivedMove(&move);
}

struct ChatCase {
    const char* name;
    bool gameHosts;
    bool gameLeaves;  // else the other side leaves
};

class GameChatTest : public testing::TestWithParam<ChatCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(NetStartup());
        g_gamePort = static_cast<std::uint32_t>(FreeTcpPort());
        peer_.port = g_gamePort;
        peer_.onData = PeerOnData;
        g_peerChats = 0;
        g_peerMoves = 0;
        std::lock_guard lock(g_gameMessageLock);
        g_gameState = GameState{};
        g_gameState.receivedMove.side = -1;
        g_gameState.playerKind[kGameSide] = 0;
        g_gameState.playerKind[kPeerSide] = -1;
        g_peerInfo = PeerInfo{};
    }
    void TearDown() override {
        NetStop();
        peer_.Close();
        NetCleanup();
        g_gamePort = kNetDefaultPort;
    }
    void Connect(bool gameHosts) {
        if (gameHosts) {
            ASSERT_TRUE(NetStart(nullptr));
            ASSERT_TRUE(NetSetName("KORVA2"));
            ASSERT_TRUE(peer_.Start("127.0.0.1"));
            ASSERT_TRUE(Eventually([&] { return peer_.SetName("KORVA2"); }));
        } else {
            ASSERT_TRUE(peer_.Start(nullptr));
            ASSERT_TRUE(peer_.SetName("KORVA2"));
            ASSERT_TRUE(NetStart("127.0.0.1"));
            ASSERT_TRUE(Eventually([] { return NetSetName("KORVA2"); }));
        }
        ASSERT_TRUE(Eventually([&] {
            return NetAllConnected() && peer_.AllConnected() && g_netLink.playerCount == 2 && peer_.playerCount == 2;
        }));
    }
    NetLink peer_;
};

TEST_P(GameChatTest, ChatAndMovesOnBothSidesThenOneLeaves) {
    const ChatCase& c = GetParam();
    Connect(c.gameHosts);
    std::atomic<bool> peerLeaves{false};
    std::thread peer([&] {
        for (int i = 0; !peerLeaves; i++) {
            const Bytes chat = ChatBytes(ChatText(i).substr(0, 63));
            peer_.BroadcastData(chat.data(), kGameTag.data(), static_cast<std::uint32_t>(chat.size()));
            const Bytes move = MoveBytes(kPeerSide, i % 16, 0, i % 8, (i / 8) % 8, i);
            peer_.BroadcastData(move.data(), kGameTag.data(), static_cast<std::uint32_t>(move.size()));
            std::this_thread::sleep_for(1ms);
        }
        if (!c.gameLeaves) {
            peer_.Disconnect();
            peer_.Close();
        }
    });
    const auto leaveAt = std::chrono::steady_clock::now() + 400ms;
    int frame = 0;
    while (std::chrono::steady_clock::now() < leaveAt) {
        GameFrame(frame++);
        std::this_thread::sleep_for(1ms);
    }
    if (c.gameLeaves) {
        NetDisconnect();
        NetStop();
        peerLeaves = true;
        peer.join();
        EXPECT_TRUE(Eventually([&] { return peer_.playerCount == 1; }));
    } else {
        peerLeaves = true;
        // The game goes on typing while the other side is leaving.
        const bool gone = Eventually([&] {
            GameFrame(frame++);
            return g_netLink.playerCount == 1;
        });
        peer.join();
        EXPECT_TRUE(gone);
        NetDisconnect();
        NetStop();
    }
    EXPECT_GT(g_peerChats, 0);
    EXPECT_GT(g_peerMoves, 0);
    std::lock_guard lock(g_gameMessageLock);
    EXPECT_EQ(std::string(g_gameState.chatText).rfind("line ", 0), 0u) << g_gameState.chatText;
    EXPECT_LT(std::strlen(g_gameState.chatText), sizeof ChatMessage{}.text);
}

INSTANTIATE_TEST_SUITE_P(Roles, GameChatTest,
                         testing::Values(ChatCase{"JoinerLeaves", true, false}, ChatCase{"GameJoinsAndLeaves", false, true},
                                         ChatCase{"HostLeaves", false, false}, ChatCase{"GameHostsAndLeaves", true, true}),
                         [](const testing::TestParamInfo<ChatCase>& info) { return std::string(info.param.name); });

}  // namespace
