// The link and the game-message handler against peers that send what the system itself never would.
// After every case the host still serves a well-behaved peer.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shared_state/game_state.h"
#include "net/game_messages.h"
#include "net/net_link.h"
#include "net/tests/frame_peer.h"

namespace {

// Empties every game slot the checks read, under g_gameMessageLock. Afterwards a received move has
// side -1, player 1's kind is -1 and no peer information is recorded, so checks such as MoveSide()
// == -1 or g_peerInfo.side == -1 show that nothing was accepted since the reset.
void ResetGameSlots() {
    std::lock_guard lock(g_gameMessageLock);
    g_gameState.receivedMove = ReceivedMove{};
    g_gameState.receivedMove.side = -1;
    g_gameState.playerKind[0] = 0;
    g_gameState.playerKind[1] = -1;
    g_gameState.clockUsed[0] = g_gameState.clockUsed[1] = 0;
    g_gameState.chatText[0] = '\0';
    g_gameState.remoteName[0] = '\0';
    g_gameState.ready[0] = g_gameState.ready[1] = 0;
    g_gameState.timeControl = 0;
    g_peerInfo = PeerInfo{};
}

// Copies the chat buffer under the lock, so a test-thread poll never reads it while the network
// thread writes it.
std::string ChatText() {
    std::lock_guard lock(g_gameMessageLock);
    return g_gameState.chatText;
}

// Side of the last accepted move, read under the lock; -1 means none since the last reset.
int MoveSide() {
    std::lock_guard lock(g_gameMessageLock);
    return g_gameState.receivedMove.side;
}

// Wraps a chat message in a game-data frame tagged kGameTag, the only frame form whose payload
// reaches the game-message handler.
Bytes Chat(const std::string& text) {
    return FrameBytes(kNetDataCsc, kGameTag, ChatBytes(text));
}

// Same framing for any prebuilt game message: moves, player information, ready or raw runs of
// 32-bit values.
Bytes Data(const Bytes& message) {
    return FrameBytes(kNetDataCsc, kGameTag, message);
}

// The system's g_netLink as host; the good peer is its first client (id 1, the opponent).
class HostUnderAttack : public testing::Test {
protected:
    // The order matters. The port goes into g_gamePort before NetStart so the host listens there.
    // The good peer then logs in, names itself id 1 and asks for names, and the wait for
    // ALL_CONNECTED guarantees two players with the good peer as opponent before any case runs.
    void SetUp() override {
        ASSERT_TRUE(NetStartup());
        port_ = FreeTcpPort();
        g_gamePort = static_cast<std::uint32_t>(port_);
        ResetGameSlots();
        ASSERT_TRUE(NetStart(nullptr));
        NetSetName("HOST");
        ASSERT_TRUE(good_.Connect(port_));
        // LOGIN carries no payload; the host answers with the connection number awaited next.
        good_.Send(FrameBytes(kNetLogin, "", {}));
        WireFrame frame;
        ASSERT_TRUE(WaitForFrame(good_, kNetConnectionNumber, frame, 3000));
        // NAME and the name request go in one write, so the host must split two frames out of one
        // segment.
        good_.Send(Concat({FrameBytes(kNetName, "GOOD", I32s({1})), FrameBytes(kNetRequestNames, "", {})}));
        ASSERT_TRUE(WaitForFrame(good_, kNetAllConnected, frame, 3000));
        ASSERT_EQ(g_netLink.playerCount, 2);
    }
    // The link stops before NetCleanup, so each test's SetUp starts a fresh host.
    void TearDown() override {
        NetStop();
        NetCleanup();
    }
    // The good peer's chat line still reaches the game.
    void ExpectGoodPeerServed(const std::string& label) {
        // The counter makes each probe text unique, so a chat from an earlier probe cannot satisfy
        // this wait.
        const std::string text = "alive " + std::to_string(++probe_);
        good_.Send(Chat(text));
        EXPECT_TRUE(Eventually([&] { return ChatText() == text; }, 8000)) << label;
        // The host must also still be started, still host and still named HOST, so no hostile
        // frame changed its role or its own name.
        EXPECT_TRUE(g_netLink.started) << label;
        EXPECT_EQ(g_netLink.isHost, 1u) << label;
        EXPECT_EQ(g_netLink.PlayerName(0), "HOST") << label;
    }
    void Settle() {
        // A frame the host answers proves that everything sent before it was dispatched.
        good_.Send(FrameBytes(kNetStatus, "", I32s({1})));
        WireFrame frame;
        // An ASSERT here ends only this helper, but the failure still fails the test.
        ASSERT_TRUE(WaitForFrame(good_, kNetStatus, frame, 5000));
    }

    // port_ is the host's listening port, probe_ numbers liveness chats, and good_ is the
    // opponent's connection, which lives through every case.
    int port_ = 0;
    int probe_ = 0;
    RawConnection good_;
};

// The refusals of that reason traced so far: "net: <reason>: ..." from the link, "game message dropped:
// <reason>" from the game messages.
int Refusals(const std::string& reason) {
    // A link refusal matches by the prefix "net: <reason>: ", tested with rfind at position 0. A
    // game refusal must equal the whole line, so "sender" matches "game message dropped: sender"
    // and nothing longer.
    int count = 0;
    for (const std::string& text : TraceTexts())
        if (text.rfind("net: " + reason + ": ", 0) == 0 || text == "game message dropped: " + reason) count++;
    return count;
}

// For example, Times(3, "move square") gives three equal entries, one per refused frame.
std::vector<std::string> Times(int count, const std::string& reason) {
    return std::vector<std::string>(static_cast<std::size_t>(count), reason);
}

// Joins the groups in order into one flat list.
std::vector<std::string> Reasons(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Each refusal, as often as it is listed, reaches the Trace: every hostile frame arrived and was
// refused for its own reason, not lost on the way.
void ExpectRefusals(const std::vector<std::string>& reasons) {
    // Tallies each reason, so {"move side", "move side"} expects 2. It waits up to 8 s for at
    // least that many, then requires exactly that many, so an extra refusal also fails the case.
    std::map<std::string, int> expected;
    for (const std::string& reason : reasons) expected[reason]++;
    for (const auto& [reason, count] : expected) {
        EXPECT_TRUE(Eventually([&] { return Refusals(reason) >= count; }, 8000)) << reason;
        EXPECT_EQ(Refusals(reason), count) << reason;
    }
}

// One hostile scenario. bytes go out in a single write, from the opponent or from a third
// connection. check, when set, runs after Settle and the refusal count.
struct HostileCase {
    const char* name;
    bool fromGood;        // sent by the opponent itself, else by a third connection
    bool thirdLogsIn;
    Bytes bytes;
    std::vector<std::string> refusals;  // one per refused frame
    bool thirdDropped;    // the host closes the third connection
    std::function<void()> check;
};

TEST_F(HostUnderAttack, MalformedFramesAndMessages) {
    // A frame whose header claims this length makes the host close the third connection without a
    // traced refusal, as the first two cases expect.
    const Bytes big(481, 'A');
    // These fill the 32-byte name and the 64-byte chat fields with no NUL. The checks expect 31
    // and 63 characters, so the receiver keeps the last byte for a terminator.
    std::string noNul32(32, 'A');
    std::string noNul64(64, 'C');
    // Where a case repeats one frame, the first copy is accepted and only the rest are refused. 70
    // LOGINs give 69 refusals and three players, and 1,000 WAIT MESSAGEs give 999.
    const HostileCase cases[] = {
        {"length 481", false, false, FrameBytesWithLength(481, kNetMsg, "", big), {}, true, nullptr},
        {"length 65535", false, false, FrameBytesWithLength(65535, kNetMsg, "", {}), {}, true, nullptr},
        {"types 0, 20, 0xFFFF", false, false,
         Concat({FrameBytes(0, "", {}), FrameBytes(20, "", {1}), FrameBytes(0xFFFF, "", {})}),
         Times(3, "unknown frame type"), false, nullptr},
        {"70 LOGINs", false, false,
         [] {
             // Seventy LOGIN frames in one byte run. The first logs the third connection in as
             // player 3; each later one is a second LOGIN on that connection.
             Bytes out;
             for (int i = 0; i < 70; i++) out = Concat({out, FrameBytes(kNetLogin, "", {})});
             return out;
         }(),
         Times(69, "second LOGIN on one connection"), false, [] { EXPECT_EQ(g_netLink.playerCount, 3); }},
        {"a name request before LOGIN", false, false, FrameBytes(kNetRequestNames, "", {}),
         {"name request before LOGIN"}, false, nullptr},
        {"a host's frames sent to the host", true, false,
         Concat({FrameBytes(kNetConnectionNumber, "", I32s({5, 0})), FrameBytes(kNetAllConnected, "", {})}),
         {"player id from a machine that is not our host", "ALL_CONNECTED from a machine that is not our host"}, false,
         [] { EXPECT_EQ(g_netLink.ownId, 0); }},
        {"names short, out of range and for another player", true, false,
         Concat({FrameBytes(kNetName, "EVIL", {1, 0, 0}), FrameBytes(kNetName, "EVIL", I32s({64})),
                 FrameBytes(kNetName, "EVIL", I32s({-1})), FrameBytes(kNetName, "EVIL", I32s({1000000000})),
                 FrameBytes(kNetName, "EVIL", I32s({0}))}),
         Reasons({{"short name"}, Times(3, "name for an id out of range"), {"name for another player"}}), false,
         [] { EXPECT_EQ(g_netLink.PlayerName(1), "GOOD"); }},
        {"name tag without a terminator", true, false, FrameBytes(kNetName, "ABCDEFGH", I32s({1})), {}, false,
         [] { EXPECT_EQ(g_netLink.PlayerName(1), "ABCDEFGH"); }},
        {"player counts sent to the host", true, false,
         Concat({FrameBytes(kNetNumberOfConnected, "", I32s({0})), FrameBytes(kNetNumberOfConnected, "", I32s({-1})),
                 FrameBytes(kNetNumberOfConnected, "", I32s({65})),
                 FrameBytes(kNetNumberOfConnected, "", I32s({1000000000})),
                 FrameBytes(kNetNumberOfConnected, "", I32s({3}))}),
         Reasons({Times(4, "player count out of range"), {"player count from a machine that is not our host"}}), false,
         [] { EXPECT_EQ(g_netLink.playerCount, 2); }},
        {"short MSGTO and MSG EXCEPT", true, false,
         Concat({FrameBytes(kNetMsgTo, "", {}), FrameBytes(kNetMsgTo, "", {1, 0, 0}),
                 FrameBytes(kNetMsgExcept, "", {1}), FrameBytes(kNetMsgExcept, "", {1, 0, 0})}),
         Reasons({Times(2, "short MSGTO"), Times(2, "short MSG EXCEPT")}), false, nullptr},
        {"migration and new server from a client", true, false,
         Concat({FrameBytes(kNetServerMigratedHere, "", Bytes{'1', '2', '7', '.', '0', '.', '0', '.', '1', 0}),
                 FrameBytes(kNetNewServer, "", Bytes{'9', '9', '9', '.', '1', '.', '1', '.', '1', 0}),
                 FrameBytes(kNetNewServer, "", Bytes{'1', '0', '.', '0', '.', '0', '.', '1', 0})}),
         Reasons({{"migration from a machine that is not our host"},
                 Times(2, "new server from a machine that is not our host")}),
         false, [] { EXPECT_EQ(g_netLink.ConnectionCount(), 1); }},
        {"peer lists in host-client mode", true, false,
         Concat({FrameBytes(kNetConnections, "", Bytes(164, 0)), FrameBytes(kNetConnections, "", Bytes(163, 0))}),
         {"peer list outside peer mode or not from the host", "short peer list"}, false, nullptr},
        {"status, disable and re-login short, out of range or for another player", true, false,
         Concat({FrameBytes(kNetStatus, "", {1}), FrameBytes(kNetStatus, "", I32s({64})),
                 FrameBytes(kNetStatus, "", I32s({-5})), FrameBytes(kNetStatus, "", I32s({0})),
                 FrameBytes(kNetDisable, "", {1}), FrameBytes(kNetDisable, "", I32s({70})),
                 FrameBytes(kNetDisable, "", I32s({0})), FrameBytes(kNetReLogin, "", I32s({1})),
                 FrameBytes(kNetReLogin, "", I32s({99, 99})), FrameBytes(kNetReLogin, "", I32s({-1, 1}))}),
         {"short status", "status for an id out of range", "status for an id out of range", "status for another player",
          "short DISABLE", "DISABLE for an id out of range", "DISABLE for another player", "short RE_LOGIN",
          "RE_LOGIN ids out of range", "RE_LOGIN on a logged-in connection"},
         false, [] {
             // The status and DISABLE frames aimed at id 0 were refused, so the opponent must
             // still be present and not renamed "Disabled".
             EXPECT_NE(g_netLink.PlayerName(1), "Disabled");
             EXPECT_TRUE(g_netLink.PlayerPresent(1));
         }},
        {"1,000 WAIT MESSAGE", false, true,
         [] {
             // A thousand WAIT MESSAGE frames from a logged-in third machine; only the first is
             // taken.
             Bytes out;
             for (int i = 0; i < 1000; i++) out = Concat({out, FrameBytes(kNetWaitMessage, "", {})});
             return out;
         }(),
         Times(999, "repeated WAIT MESSAGE"), false, nullptr},
        {"LOGOUT twice in one segment", false, true,
         Concat({FrameBytes(kNetLogout, "", {}), FrameBytes(kNetLogout, "", {})}), {}, false,
         [] { EXPECT_TRUE(Eventually([] { return g_netLink.playerCount == 2 && g_netLink.ConnectionCount() == 1; })); }},
        {"bad moves", true, false,
         Concat({Data(I32s({1})), Data(MoveBytes(2, 0, 0, 1, 1, 0)), Data(MoveBytes(-1, 0, 0, 1, 1, 0)),
                 Data(MoveBytes(1, 16, 0, 1, 1, 0)), Data(MoveBytes(1, 0, 1, 1, 1, 0)), Data(MoveBytes(1, 0, 6, 1, 1, 0)),
                 Data(MoveBytes(1, 0, 0, -1, 1, 0)), Data(MoveBytes(1, 0, 0, 8, 1, 0)),
                 Data(MoveBytes(1, 0, 0, 1, 8, 0)), Data(MoveBytes(0, 0, 0, 1, 1, 0))}),
         Reasons({{"move length"}, Times(2, "move side"), {"move piece"}, Times(2, "move promotion"),
                 Times(3, "move square"), {"move for a side played here"}}),
         false, [] { EXPECT_EQ(MoveSide(), -1); }},
        {"bad player information", true, false,
         Concat({Data(InfoBytes(5, 0, 0, "X")), Data(InfoBytes(0, 0, 7, "X")), Data(I32s({2, 0, 0, 0}))}),
         {"player information side", "time control", "player information length"}, false,
         [] { EXPECT_EQ(g_peerInfo.side, -1); }},
        {"unterminated name", true, false, Data(InfoBytes(1, 1, 0, noNul32)), {}, false,
         [] {
             // The unterminated 32-byte name arrives as its first 31 characters, both as the
             // remote name and as player 1's name, and side 1 is recorded.
             std::lock_guard lock(g_gameMessageLock);
             EXPECT_EQ(std::string(g_gameState.remoteName), std::string(31, 'A'));
             EXPECT_EQ(std::string(g_gameState.playerName[1]), std::string(31, 'A'));
             EXPECT_EQ(g_peerInfo.side, 1);
         }},
        {"player information as the host sends it, for the host's side, and twice", true, false,
         Concat({Data(InfoBytes(1, 0, 0, "ANNOUNCE")), Data(InfoBytes(0, 1, 0, "MINE")), Data(InfoBytes(1, 1, 0, "GOOD")),
                 Data(InfoBytes(1, 1, 0, "AGAIN"))}),
         {"player information for the other role", "reply for a side played here", "player information repeated"},
         false,
         [] {
             // Only the third message is kept. The first is an announcement rather than a reply,
             // the second claims the host's own side 0, and the fourth repeats. So the names are
             // GOOD, side 1 is marked as a reply, and the host's name was never set to MINE.
             std::lock_guard lock(g_gameMessageLock);
             EXPECT_STREQ(g_gameState.remoteName, "GOOD");
             EXPECT_STREQ(g_gameState.playerName[1], "GOOD");
             EXPECT_STRNE(g_gameState.playerName[0], "MINE");
             EXPECT_EQ(g_peerInfo.side, 1);
             EXPECT_EQ(g_peerInfo.isReply, 1u);
         }},
        {"unterminated chat", true, false, Data(ChatBytes(noNul64)), {}, false,
         [] { EXPECT_EQ(ChatText(), std::string(63, 'C')); }},
        {"foreign tag", true, false, FrameBytes(kNetDataCsc, std::string("EVILTAG\0", 8), ChatBytes("evil")), {"tag"},
         false, [] { EXPECT_NE(ChatText(), "evil"); }},
        {"a third machine's move", false, true, Data(MoveBytes(1, 3, 0, 2, 2, 5)), {"sender"}, false,
         [] { EXPECT_EQ(MoveSide(), -1); }},
    };
    // Each case starts with cleared traces and an unconnected third. A case not sent by the
    // opponent connects the third first and waits until the host counts two connections; if
    // thirdLogsIn, it also waits for three players.
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTraces();
        RawConnection third;
        if (c.fromGood) {
            good_.Send(c.bytes);
        } else {
            ASSERT_TRUE(third.Connect(port_));
            ASSERT_TRUE(Eventually([] { return g_netLink.ConnectionCount() == 2; }));
            if (c.thirdLogsIn) {
                third.Send(FrameBytes(kNetLogin, "", {}));
                ASSERT_TRUE(Eventually([] { return g_netLink.playerCount == 3; }));
            }
            third.Send(c.bytes);
        }
        // When a case expects the host to drop the third, the close must come within 3 s.
        if (c.thirdDropped) {
            EXPECT_TRUE(third.WaitClosed(3000));
        }
        // Settle runs before counting, so every hostile byte has been dispatched before refusals
        // are compared.
        Settle();
        ExpectRefusals(c.refusals);
        if (c.check) c.check();
        ExpectGoodPeerServed(c.name);
        // A third still open is closed, and the host must be back at one connection and two
        // players. Otherwise the next case's wait for two connections would pass early.
        if (third.IsOpen()) {
            third.Close();
            ASSERT_TRUE(Eventually([] { return g_netLink.ConnectionCount() == 1 && g_netLink.playerCount == 2; }));
        }
        // Clears any move, name or information a case may have stored before the next case checks
        // for its absence.
        ResetGameSlots();
    }
}

TEST_F(HostUnderAttack, PartialFramesAndSlowHeaders) {
    // A header that promises 400 bytes, then the connection closes: the partial frame goes with it.
    {
        // The header promises 400 payload bytes, but only 10 follow before the close.
        RawConnection third;
        ASSERT_TRUE(third.Connect(port_));
        ASSERT_TRUE(Eventually([] { return g_netLink.ConnectionCount() == 2; }));
        third.Send(FrameBytesWithLength(400, kNetMsg, kGameTag, Bytes(10, 1)));
        third.Close();
        // The partial frame is dropped with its connection. The player count stays 2 because this
        // connection never logged in.
        EXPECT_TRUE(Eventually([] { return g_netLink.ConnectionCount() == 1; }));
        EXPECT_EQ(g_netLink.playerCount, 2);
    }
    // The opponent's header one byte every 50 ms; a newcomer's login goes through meanwhile.
    {
        RawConnection third;
        ASSERT_TRUE(third.Connect(port_));
        const Bytes chat = Chat("slow");
        // Twelve bytes of the chat frame trickle in one per 50 ms, about 600 ms, then the rest
        // goes in one write. Meanwhile the newcomer's LOGIN must complete within 500 ms, and the
        // chat cannot have arrived yet, so a slow header does not block other connections.
        std::thread slow([&] {
            for (int i = 0; i < 12; i++) {
                good_.Send(Bytes{chat[i]});
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            good_.Send(Bytes(chat.begin() + 12, chat.end()));
        });
        third.Send(FrameBytes(kNetLogin, "", {}));
        EXPECT_TRUE(Eventually([] { return g_netLink.playerCount == 3; }, 500));
        EXPECT_NE(ChatText(), "slow");
        // Once the thread has sent the whole frame, the chat must arrive.
        slow.join();
        EXPECT_TRUE(Eventually([] { return ChatText() == "slow"; }));
    }
}

TEST_F(HostUnderAttack, AFloodWaitsInItsOwnWindow) {
    // Frames from a third machine as fast as it can send: they wait in its TCP window, not in our
    // memory, none reaches the game, and the opponent's chat still gets through.
    RawConnection third;
    ASSERT_TRUE(third.Connect(port_));
    ASSERT_TRUE(Eventually([] { return g_netLink.ConnectionCount() == 2; }));
    // A single move frame repeated 2,000 times per burst, sent from a third machine that never
    // logged in.
    const Bytes one = Data(MoveBytes(1, 1, 0, 1, 1, 0));
    Bytes burst;
    for (int i = 0; i < 2000; i++) burst.insert(burst.end(), one.begin(), one.end());
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        // Each write has a 100 ms limit; the loop ends early if one fails.
        if (!third.Send(burst, 100)) break;
        // The host's count of received but undispatched frames must stay within the per-connection
        // limit plus 2 at every step, not only at the end.
        EXPECT_LE(g_netLink.QueuedReceivedFrames(), kNetMaxQueuedPerConnection + 2);
    }
    EXPECT_LE(g_netLink.QueuedReceivedFrames(), kNetMaxQueuedPerConnection + 2);
    ExpectGoodPeerServed("during the flood");
    // No move from the non-opponent was accepted, so the side is still -1.
    EXPECT_EQ(MoveSide(), -1);
}

// A third machine that logged in during the game is not the opponent once the opponent has gone: the
// link names no opponent, and the third machine's chat and move reach nothing.
TEST_F(HostUnderAttack, AMachineLeftBehindNeverTakesTheOpponentsPlace) {
    // The third logs in as player 3 while the good peer is still opponent id 1.
    RawConnection third;
    ASSERT_TRUE(third.Connect(port_));
    third.Send(FrameBytes(kNetLogin, "", {}));
    ASSERT_TRUE(Eventually([] { return g_netLink.playerCount == 3; }));
    EXPECT_EQ(g_netLink.OpponentId(), 1);
    // After the opponent leaves, one connection and two players remain, and OpponentId is -1
    // rather than the third.
    good_.Close();
    ASSERT_TRUE(Eventually([] { return g_netLink.ConnectionCount() == 1 && g_netLink.playerCount == 2; }));
    EXPECT_EQ(g_netLink.OpponentId(), -1);
    ClearTraces();
    // Both messages are refused with the reason "sender", and neither changes the chat or the
    // move.
    third.Send(Concat({Chat("your opponent now"), Data(MoveBytes(1, 12, 0, 4, 4, 0))}));
    ExpectRefusals({"sender", "sender"});
    EXPECT_NE(ChatText(), "your opponent now");
    EXPECT_EQ(MoveSide(), -1);
}

// A connection made before the opponent's that never logs in does not hide the opponent.
TEST(HostWithASilentConnection, TheOpponentLoggedInAfterItIsHeard) {
    // No fixture here: the silent connection must exist before the opponent's, so this test starts
    // the host itself. The silent connection is seen first and never logs in; the opponent's LOGIN
    // still makes it player 2 with opponent id 1.
    ASSERT_TRUE(NetStartup());
    const int port = FreeTcpPort();
    g_gamePort = static_cast<std::uint32_t>(port);
    ResetGameSlots();
    ASSERT_TRUE(NetStart(nullptr));
    RawConnection silent, opponent;
    ASSERT_TRUE(silent.Connect(port));
    ASSERT_TRUE(Eventually([] { return g_netLink.ConnectionCount() == 1; }));
    ASSERT_TRUE(opponent.Connect(port));
    opponent.Send(FrameBytes(kNetLogin, "", {}));
    ASSERT_TRUE(Eventually([] { return g_netLink.playerCount == 2; }));
    EXPECT_EQ(g_netLink.OpponentId(), 1);
    opponent.Send(Chat("heard"));
    EXPECT_TRUE(Eventually([] { return ChatText() == "heard"; }));
    // Stops the link and cleans up, as the fixture's TearDown would.
    NetStop();
    NetCleanup();
}

TEST_F(HostUnderAttack, OpponentMessagesReachTheGameState) {
    // One write carries a move for side 1 with clock 30, a ready for side 1, and two raw runs of 8
    // and 16 bytes.
    good_.Send(Concat({Data(MoveBytes(1, 12, 5, 4, 7, 30)), Data(ReadyBytes(1)), Data(I32s({0, 0})),
                       Data(I32s({5, 1, 2, 3}))}));
    ASSERT_TRUE(Eventually([] { return MoveSide() == 1; }));
    // Waiting for the move shows that only the first message was handled; Settle ensures the later
    // ones are too before the fields are read.
    Settle();
    // The lock is held until the end, so the fields are read together.
    std::lock_guard lock(g_gameMessageLock);
    EXPECT_EQ(g_gameState.receivedMove.piece, 12);
    EXPECT_EQ(g_gameState.receivedMove.promotion, 5);
    EXPECT_EQ(g_gameState.receivedMove.toX, 4);
    EXPECT_EQ(g_gameState.receivedMove.toY, 7);
    EXPECT_EQ(g_gameState.clockUsed[1], 30u);
    EXPECT_EQ(g_gameState.ready[1], 1);
    EXPECT_EQ(g_gameState.ready[0], 0);
}

// The host's used clock is set first so the outgoing move carries it. Four messages follow, and
// the good peer reads them back in the same order.
TEST_F(HostUnderAttack, SendersWriteTheMessageLayout) {
    {
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.clockUsed[0] = 30;
    }
    SendMove(0, 12, 0, 4, 4);
    // The 100-character chat arrives as a 72-byte payload. The text is cut after 63 characters,
    // followed by a NUL, after an 8-byte header.
    SendChat(0, std::string(100, 'z').c_str());
    g_gameState.timeControl = 3;
    SendPlayerInfo(1, "HOSTNAME");
    SendReady(0);
    WireFrame frame;
    ASSERT_TRUE(WaitForFrame(good_, kNetDataCsc, frame, 3000));
    // Re-framing the parsed first frame compares all of its bytes, header included, with the
    // expected run.
    EXPECT_EQ(Concat({FrameBytes(frame.type, frame.tag, frame.payload)}),
              (Bytes{0x1C, 0, 2, 0, 'K', 'O', 'R', 'V', 'A', '2', 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0,
                     4, 0, 0, 0, 4, 0, 0, 0, 0x1E, 0, 0, 0}));
    ASSERT_TRUE(WaitForFrame(good_, kNetDataCsc, frame, 3000));
    ASSERT_EQ(frame.payload.size(), 72u);
    EXPECT_EQ(frame.payload[8 + 62], 'z');
    EXPECT_EQ(frame.payload[8 + 63], 0);
    ASSERT_TRUE(WaitForFrame(good_, kNetDataCsc, frame, 3000));
    // Player information starts with four 32-bit values, and the NUL-terminated name follows at
    // offset 16.
    EXPECT_EQ(Bytes(frame.payload.begin(), frame.payload.begin() + 16), I32s({2, 1, 0, 3}));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(frame.payload.data()) + 16), "HOSTNAME");
    ASSERT_TRUE(WaitForFrame(good_, kNetDataCsc, frame, 3000));
    // The ready message goes on the wire and also marks side 0 ready in the local game state.
    EXPECT_EQ(frame.payload, ReadyBytes(0));
    std::lock_guard lock(g_gameMessageLock);
    EXPECT_EQ(g_gameState.ready[0], 1);
}

// The system's g_netLink as a client of a raw host.
class ClientUnderAttack : public testing::Test {
protected:
    // A raw listener on a free port plays the host, and NetStart with the loopback address
    // connects to it. After the client's LOGIN, the fake host assigns id 1, a count of 2 and the
    // name of id 0. NetSetName is retried until it returns true, then ALL_CONNECTED completes the
    // join with two players.
    void SetUp() override {
        ASSERT_TRUE(NetStartup());
        port_ = FreeTcpPort();
        g_gamePort = static_cast<std::uint32_t>(port_);
        ResetGameSlots();
        ASSERT_TRUE(listener_.Listen(port_));
        ASSERT_TRUE(NetStart("127.0.0.1"));
        host_ = listener_.Accept(3000);
        ASSERT_TRUE(host_.IsOpen());
        WireFrame frame;
        ASSERT_TRUE(WaitForFrame(host_, kNetLogin, frame, 3000));
        host_.Send(Concat({FrameBytes(kNetConnectionNumber, "", I32s({1, 0})),
                           FrameBytes(kNetNumberOfConnected, "", I32s({2})), FrameBytes(kNetName, "RAWHOST", I32s({0}))}));
        ASSERT_TRUE(Eventually([] { return NetSetName("JOINER"); }));
        host_.Send(FrameBytes(kNetAllConnected, "", {}));
        ASSERT_TRUE(Eventually([] { return NetAllConnected() && g_netLink.playerCount == 2; }));
    }
    void TearDown() override {
        NetStop();
        NetCleanup();
    }

    int port_ = 0;
    RawListener listener_;
    RawConnection host_;
};

TEST_F(ClientUnderAttack, RangesAndRolesAreChecked) {
    // The 1,000 WAIT MESSAGE frames are all refused here, unlike on a host, where the first is
    // accepted.
    ClearTraces();
    Bytes waits;
    for (int i = 0; i < 1000; i++) waits = Concat({waits, FrameBytes(kNetWaitMessage, "", {})});
    host_.Send(Concat({FrameBytes(kNetConnectionNumber, "", I32s({1})),
                       FrameBytes(kNetConnectionNumber, "", I32s({-2, 0})),
                       FrameBytes(kNetConnectionNumber, "", I32s({64, 0})),
                       FrameBytes(kNetConnectionNumber, "", I32s({2147483647, 0})),
                       FrameBytes(kNetNumberOfConnected, "", {2, 0}),
                       FrameBytes(kNetNumberOfConnected, "", I32s({0})), FrameBytes(kNetNumberOfConnected, "", I32s({-1})),
                       FrameBytes(kNetNumberOfConnected, "", I32s({65})),
                       FrameBytes(kNetNumberOfConnected, "", I32s({1000000000})),
                       FrameBytes(kNetServerMigratedHere, "", Bytes(480, 'A')),
                       FrameBytes(kNetConnections, "", Bytes(164, 0)), FrameBytes(kNetLogin, "", {}),
                       FrameBytes(kNetReLogin, "", I32s({-1, 0})), FrameBytes(kNetRequestNames, "", {}), waits}));
    // The chat after 1,014 refused frames must arrive within 3 s, so refusals do not stall the
    // client.
    const auto start = std::chrono::steady_clock::now();
    host_.Send(Chat("still here"));
    ASSERT_TRUE(Eventually([] { return ChatText() == "still here"; }, 8000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ExpectRefusals(Reasons({{"short player id"}, Times(3, "player id out of range"), {"short player count"},
                            Times(4, "player count out of range"), {"migration without a dotted address"},
                            {"peer list outside peer mode or not from the host"}, {"LOGIN on a client"},
                            {"RE_LOGIN on a client"}, {"name request on a client"},
                            Times(1000, "WAIT MESSAGE on a client")}));
    // After everything, the client's id, player count, role and single connection are unchanged.
    EXPECT_EQ(g_netLink.ownId, 1);
    EXPECT_EQ(g_netLink.playerCount, 2);
    EXPECT_EQ(g_netLink.isHost, 0u);
    EXPECT_EQ(g_netLink.ConnectionCount(), 1);
}

TEST_F(ClientUnderAttack, JoinerTakesColourAndTimeFromTheHost) {
    // The local name and the player kinds of a previous game are set before the host's messages
    // arrive.
    ClearTraces();
    std::snprintf(g_netPlayerName, sizeof g_netPlayerName, "JOINER");
    g_gameState.playerKind[0] = 0;
    g_gameState.playerKind[1] = 1;
    // A reply from the host would leave this machine with the last game's players, a computer among them.
    host_.Send(Concat({Data(InfoBytes(1, 1, 0, "EVIL")), Data(InfoBytes(1, 0, 3, "RAWHOST"))}));
    // Of the two messages, the reply is refused for the other role. The announcement with time
    // control 3 is taken: player 1's kind is reset to -1 and the names become the host's and this
    // machine's.
    ASSERT_TRUE(WaitForPeerInfo(1));
    {
        std::lock_guard lock(g_gameMessageLock);
        EXPECT_EQ(g_gameState.playerKind[0], 0);
        EXPECT_EQ(g_gameState.playerKind[1], -1);
        EXPECT_EQ(g_gameState.timeControl, 3u);
        EXPECT_STREQ(g_gameState.playerName[1], "RAWHOST");
        EXPECT_STREQ(g_gameState.playerName[0], "JOINER");
    }
    WireFrame frame;
    // The joiner answers with its own reply: side 0, reply flag set, and its name.
    ASSERT_TRUE(WaitForFrame(host_, kNetDataCsc, frame, 3000));
    EXPECT_EQ(frame.payload, InfoBytes(0, 1, 0, "JOINER"));
    // The time control taken from the host appears in the trace.
    EXPECT_TRUE(TraceSeen("duree=3"));
    // Once the game is set, a second announcement renames nobody.
    host_.Send(Data(InfoBytes(0, 0, 5, "EVIL")));
    // A further announcement is refused as repeated. The other-role count stays at 1, from the
    // first reply only.
    EXPECT_TRUE(Eventually([] { return Refusals("player information repeated") == 1; }));
    EXPECT_EQ(Refusals("player information for the other role"), 1);
    std::lock_guard lock(g_gameMessageLock);
    EXPECT_STREQ(g_gameState.playerName[0], "JOINER");
    EXPECT_STREQ(g_gameState.playerName[1], "RAWHOST");
    EXPECT_EQ(g_peerInfo.side, 1);
}

TEST_F(ClientUnderAttack, WaitForPeerInfoGivesUpWhenTheHostGoes) {
    // The fake host's connection is reset. WaitForPeerInfo must then give up with false in under 5
    // s, and the player count falls to 1.
    host_.Reset();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitForPeerInfo(2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(g_netLink.playerCount, 1);
}

// Seeded random frames straight into the dispatch, on links with stand-in connections and no sockets.
TEST(DispatchMutationTest, RandomFramesNeverCorruptTheLink) {
    ASSERT_TRUE(NetStartup());
    NetLink link;
    link.port = static_cast<std::uint32_t>(FreeTcpPort());
    link.onData = OnNetData;
    std::mt19937 random(20240611);
    // The values drawn are small ids 0–7, zero or small negatives down to -2, values 0–69 around
    // the out-of-range ids 64 and 65 used above, or any 32-bit value.
    auto value = [&]() -> std::int32_t {
        switch (random() % 4) {
        case 0: return static_cast<std::int32_t>(random() % 8);
        case 1: return -static_cast<std::int32_t>(random() % 3);
        case 2: return static_cast<std::int32_t>(random() % 70);
        default: return static_cast<std::int32_t>(random());
        }
    };
    for (int i = 0; i < 10000; i++) {
        // Every 50 frames, or when a frame dropped a connection, two connections are rebuilt with
        // serials 1000 and 1001 and with a random player flag and local id.
        if (link.ConnectionCount() < 2 || i % 50 == 0) {
            std::lock_guard lock(link.stateLock);
            for (int c = 0; c < 2; c++) {
                link.connections[c] = NetConnection{};
                link.connections[c].serial = 1000 + c;
                link.connections[c].hasPlayer = random() % 2;
                link.connections[c].remoteId = c;
                link.connections[c].localId = value();
            }
            link.connectionCount = 2;
        }
        // The role and peer mode are redrawn for each frame, so every handler runs in both roles.
        link.isHost = random() % 2;
        link.peerMode = random() % 4 == 0;
        NetFrame frame;
        // Serials 1000 to 1002; 1002 belongs to no connection.
        frame.serial = 1000 + random() % 3;
        // Types are drawn from 0 to 23, except kNetNewServer, kNetConnections and kNetWaitMessage.
        do {
            frame.type = static_cast<std::uint16_t>(random() % 24);
        } while (frame.type == kNetNewServer || frame.type == kNetConnections || frame.type == kNetWaitMessage);
        // One frame in five gets any length from 0 to 480; the rest get 4, 8 or 12.
        frame.length = static_cast<std::uint16_t>(random() % 5 == 0 ? random() % 481 : (random() % 3) * 4 + 4);
        // Each tag byte has a one-in-three chance of being random; otherwise it copies kGameTag,
        // so most frames reach the game handler.
        for (int b = 0; b < 8; b++) frame.tag[b] = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : kGameTag[b]);
        for (int w = 0; w + 4 <= kNetMaxPayload; w += 4) {
            const std::int32_t v = value();
            std::memcpy(frame.payload + w, &v, 4);
        }
        link.DispatchFrame(frame);
        // After every frame, the player and connection counts must stay between 0 and
        // kNetMaxConnections.
        ASSERT_GE(link.playerCount, 0);
        ASSERT_LE(link.playerCount, kNetMaxConnections);
        ASSERT_LE(link.ConnectionCount(), kNetMaxConnections);
        // Replies that dispatch queued are discarded, so the send queue does not grow over 10,000
        // frames.
        std::lock_guard lock(link.sendLock);
        link.sendQueue.Clear();
    }
    link.started = 1;  // closes the listener that a migration may have opened
    link.Close();
    NetCleanup();
}

}  // namespace
