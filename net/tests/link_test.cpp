/*
 * Runs NetLink instances against each other on loopback, and against RawConnection and RawListener
 * peers that speak raw frames. It checks the login handshake, ids and names, ordered data
 * delivery, logout, a host leaving, start failures and how long shutdown takes. Each link's data
 * callback is one Collect<N> instantiation, which records every event under g_receivedLock
 * together with the link that owns the callback. ReceivedBy then filters that record for one link.
 * The fixture starts networking for each test, picks one free port that all its links share, and
 * closes every link before NetCleanup.
 */
#include "net/net_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/tests/frame_peer.h"
#include "platform/winsock/test_hooks.h"

namespace {

// Copy of one data event that owns its tag and payload, so it can be checked after the callback
// has returned.
struct Received {
    std::string tag;
    Bytes payload;
    int sender;
    int frameType;
};

// What the data callback of each test link saw, by link.
std::mutex g_receivedLock;
// Events from all links in arrival order, each paired with the link whose callback saw it; read
// and written only under g_receivedLock.
std::vector<std::pair<const NetLink*, Received>> g_received;
// Slot N holds the link that was created Nth in the current test, which is how Collect<N> knows
// whose event it is recording.
const NetLink* g_callbackLink[8];

// A plain function pointer cannot carry its link, so the slot number is a template parameter. The
// tag is copied as exactly 8 bytes, embedded NULs included.
template <int N>
bool Collect(NetDataEvent* event) {
    std::lock_guard lock(g_receivedLock);
    g_received.push_back({g_callbackLink[N],
                          {std::string(reinterpret_cast<const char*>(event->tag), 8),
                           Bytes(event->payload, event->payload + event->length), event->sender, event->frameType}});
    return true;
}

// Returns a copy in arrival order, so Eventually conditions can poll it while network callbacks
// keep appending.
std::vector<Received> ReceivedBy(const NetLink* link) {
    std::lock_guard lock(g_receivedLock);
    std::vector<Received> out;
    for (auto& [who, what] : g_received)
        if (who == link) out.push_back(what);
    return out;
}

class LinkTest : public testing::Test {
protected:
    // The port is chosen once per test, so every link made by NewLink targets the same host port.
    // Clearing g_received stops events from an earlier test from being counted.
    void SetUp() override {
        ASSERT_TRUE(NetStartup());
        port_ = FreeTcpPort();
        std::lock_guard lock(g_receivedLock);
        g_received.clear();
    }
    void TearDown() override {
        for (auto& link : links_) link->Close();
        NetCleanup();
    }
    // Links live behind unique_ptr so their addresses stay fixed as links_ grows, which
    // g_callbackLink relies on. The callbacks table has four entries, so a test makes at most four
    // links.
    NetLink& NewLink() {
        links_.push_back(std::make_unique<NetLink>());
        NetLink& link = *links_.back();
        link.port = static_cast<std::uint32_t>(port_);
        const int n = static_cast<int>(links_.size()) - 1;
        g_callbackLink[n] = &link;
        static bool (*const callbacks[])(NetDataEvent*) = {Collect<0>, Collect<1>, Collect<2>, Collect<3>};
        link.onData = callbacks[n];
        return link;
    }
    // A host and a named client, both knowing every name.
    void Handshake(NetLink& host, NetLink& client, const char* hostName, const char* clientName) {
        ASSERT_TRUE(host.Start(nullptr));
        host.SetName(hostName);
        ASSERT_TRUE(client.Start("127.0.0.1"));
        ASSERT_TRUE(Eventually([&] { return client.SetName(clientName); }));
        ASSERT_TRUE(Eventually([&] { return host.AllConnected() && client.AllConnected() && host.playerCount == 2 &&
                                            client.playerCount == 2; }));
    }

    int port_ = 0;
    std::vector<std::unique_ptr<NetLink>> links_;
};

// The client takes id 1 and the host keeps 0, and each side learns the other's name.
TEST_F(LinkTest, HostAndClientExchangeIdsNamesAndData) {
    NetLink& host = NewLink();
    NetLink& client = NewLink();
    Handshake(host, client, "HOST", "KORVA2");
    EXPECT_EQ(client.ownId, 1);
    EXPECT_TRUE(client.idAssigned);
    EXPECT_EQ(host.PlayerName(1), "KORVA2");
    ASSERT_TRUE(Eventually([&] { return client.PlayerName(0) == "HOST"; }));
    EXPECT_EQ(client.PlayerName(1), "KORVA2");

    // The length argument keeps the two trailing NULs, giving the 8-byte tag that Collect copies
    // back.
    const std::string tag("KORVA2\0\0", 8);
    // The arguments are payload, tag and payload length: 9 is the length of "from host" without
    // its terminator, and 11 that of "from client".
    host.BroadcastData("from host", tag.data(), 9);
    client.BroadcastData("from client", tag.data(), 11);
    ASSERT_TRUE(Eventually([&] { return ReceivedBy(&client).size() == 1 && ReceivedBy(&host).size() == 1; }));
    const Received atClient = ReceivedBy(&client)[0];
    EXPECT_EQ(std::string(atClient.payload.begin(), atClient.payload.end()), "from host");
    EXPECT_EQ(atClient.sender, 0);
    EXPECT_EQ(atClient.frameType, kNetDataCsc);
    EXPECT_EQ(atClient.tag, tag);
    const Received atHost = ReceivedBy(&host)[0];
    EXPECT_EQ(std::string(atHost.payload.begin(), atHost.payload.end()), "from client");
    EXPECT_EQ(atHost.sender, 1);
    EXPECT_EQ(host.OpponentId(), 1);
    EXPECT_EQ(client.OpponentId(), 0);
}

// 600 four-byte frames go each way with a 20 s limit. Index i must hold value i, so a lost,
// doubled or reordered frame fails the test.
TEST_F(LinkTest, ManyFramesBothWaysArriveOnceAndInOrder) {
    NetLink& host = NewLink();
    NetLink& client = NewLink();
    Handshake(host, client, "HOST", "JOIN");
    constexpr int kFrames = 600;
    for (int i = 0; i < kFrames; i++) {
        // I32s builds the payload from the single int i; I32At reads it back at offset 0.
        const auto value = I32s({i});
        host.BroadcastData(value.data(), "TESTTAG", 4);
        client.BroadcastData(value.data(), "TESTTAG", 4);
    }
    ASSERT_TRUE(Eventually([&] { return ReceivedBy(&client).size() == kFrames && ReceivedBy(&host).size() == kFrames; },
                           20000));
    for (const NetLink* link : {&host, &client}) {
        const auto frames = ReceivedBy(link);
        for (int i = 0; i < kFrames; i++) ASSERT_EQ(I32At(frames[i].payload, 0), i);
    }
}

TEST_F(LinkTest, ClientLogoutLeavesTheHostAlone) {
    NetLink& host = NewLink();
    NetLink& client = NewLink();
    Handshake(host, client, "HOST", "JOIN");
    client.Disconnect();
    client.Close();
    // The host must fall back to itself alone and drop the closed connection.
    EXPECT_TRUE(Eventually([&] { return host.playerCount == 1 && host.ConnectionCount() == 0; }));
    EXPECT_EQ(host.QueuedSendFrames(), 0);  // the DISABLE had nobody to go to
}

// The peer logs in with a raw frame and then resets the socket without logging out. The host must
// count it gone within 500 ms, timed from the reset.
TEST_F(LinkTest, APeerThatDiesWithoutLogoutIsNoticed) {
    NetLink& host = NewLink();
    ASSERT_TRUE(host.Start(nullptr));
    RawConnection peer;
    ASSERT_TRUE(peer.Connect(port_));
    peer.Send(FrameBytes(kNetLogin, "", {}));
    ASSERT_TRUE(Eventually([&] { return host.playerCount == 2; }));
    peer.Reset();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Eventually([&] { return host.playerCount == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// When the host leaves a two-player game, the client becomes host with id 0 and a single player.
// It also listens on the shared port_, and a newcomer is then given connection number 1.
TEST_F(LinkTest, HostLeavingTwoPlayerGameMakesTheClientHost) {
    NetLink& host = NewLink();
    NetLink& client = NewLink();
    Handshake(host, client, "HOST", "JOIN");
    host.Disconnect();
    host.Close();
    ASSERT_TRUE(Eventually([&] { return client.isHost == 1; }, 5000));
    EXPECT_EQ(client.playerCount, 1);
    EXPECT_EQ(client.ownId, 0);
    // It listens on the game port: a newcomer can log in.
    RawConnection newcomer;
    // Connect is retried because the new host may not be listening yet.
    ASSERT_TRUE(Eventually([&] { return newcomer.Connect(port_); }, 3000));
    newcomer.Send(FrameBytes(kNetLogin, "", {}));
    WireFrame frame;
    ASSERT_TRUE(WaitForFrame(newcomer, kNetConnectionNumber, frame, 3000));
    EXPECT_EQ(I32At(frame.payload, 0), 1);
}

// With three players, the first client becomes host and renumbers to id 0, and the second takes id
// 1. The new host has the second as its only connection.
TEST_F(LinkTest, ThreePlayersSurviveTheHostLeaving) {
    NetLink& host = NewLink();
    NetLink& first = NewLink();
    NetLink& second = NewLink();
    Handshake(host, first, "HOST", "FIRST");
    ASSERT_TRUE(second.Start("127.0.0.1"));
    ASSERT_TRUE(Eventually([&] { return second.SetName("SECOND"); }));
    // Requiring first.playerCount == 3 makes sure the first client has also learned of the second
    // before the host leaves.
    ASSERT_TRUE(Eventually([&] { return host.playerCount == 3 && second.AllConnected() && first.playerCount == 3; }));

    host.Disconnect();
    host.Close();
    ASSERT_TRUE(Eventually([&] {
        return first.isHost == 1 && second.isHost == 0 && first.ConnectionCount() == 1 && second.AllConnected() &&
               first.playerCount == 2 && second.playerCount == 2;
    }, 8000));
    EXPECT_EQ(first.ownId, 0);
    EXPECT_EQ(second.ownId, 1);
    EXPECT_TRUE(Eventually([&] { return first.PlayerPresent(1) && second.PlayerPresent(0); }));
    // Data flows over the new star.
    second.BroadcastData("after", "TESTTAG", 5);
    EXPECT_TRUE(Eventually([&] {
        auto got = ReceivedBy(&first);
        return !got.empty() && std::string(got.back().payload.begin(), got.back().payload.end()) == "after";
    }));
}

// When the port is already taken, Start fails with status 1 and no thread. When nothing listens,
// the client fails with status 2, no thread and no connections. A forced startup failure sets both
// status globals to 4 and leaves the started flag at 0.
TEST_F(LinkTest, StartFailuresReportTheirStatus) {
    RawListener taken;
    ASSERT_TRUE(taken.Listen(port_));
    NetLink& host = NewLink();
    EXPECT_FALSE(host.Start(nullptr));
    EXPECT_EQ(g_netLinkStatus, 1);
    EXPECT_EQ(host.thread, nullptr);
    taken.Close();

    NetLink& client = NewLink();
    // A fresh free port has no listener, so the client's connect is refused.
    client.port = static_cast<std::uint32_t>(FreeTcpPort());
    EXPECT_FALSE(client.Start("127.0.0.1"));
    EXPECT_EQ(g_netLinkStatus, 2);
    EXPECT_EQ(client.thread, nullptr);
    EXPECT_EQ(client.ConnectionCount(), 0);

    // Networking is stopped first, so the following NetStartup has to start again and the hook can
    // make it fail.
    NetCleanup();
    WinsockFailStartup(true);
    EXPECT_FALSE(NetStartup());
    WinsockFailStartup(false);
    EXPECT_EQ(g_netLinkStatus, 4);
    EXPECT_EQ(g_discoveryStatus, 4);
    EXPECT_EQ(g_winsockStarted, 0);
    // Started again so that TearDown's NetCleanup has a started network to stop.
    ASSERT_TRUE(NetStartup());
}

// Both Close calls must finish within 600 ms in total, and the host must end up no longer started.
TEST_F(LinkTest, CloseEndsReceiveThreadsPromptly) {
    NetLink& host = NewLink();
    NetLink& client = NewLink();
    Handshake(host, client, "HOST", "JOIN");
    const auto start = std::chrono::steady_clock::now();
    client.Close();
    host.Close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
    EXPECT_EQ(host.started, 0);
}

TEST_F(LinkTest, DisconnectFromAPeerThatStopsReadingIsBounded) {
    NetLink& client = NewLink();
    RawListener fakeHost;
    ASSERT_TRUE(fakeHost.Listen(port_));
    ASSERT_TRUE(client.Start("127.0.0.1"));
    RawConnection accepted = fakeHost.Accept(2000);
    ASSERT_TRUE(accepted.IsOpen());
    // Fill the socket buffers: the peer never reads.
    std::vector<std::uint8_t> block(400, 'x');
    // 20000 frames of 400 bytes, 8,000,000 bytes in all, are queued to a peer that never reads, so
    // its socket buffers fill.
    for (int i = 0; i < 20000; i++) client.BroadcastData(block.data(), "TESTTAG", 400);
    const auto start = std::chrono::steady_clock::now();
    client.Disconnect();
    // Generous: the point is that Disconnect gives up instead of waiting for the peer forever.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kNetDisconnectLimitMs + 10000));
    // After giving up, Disconnect leaves the send queue empty.
    EXPECT_TRUE(client.IsSendQueueEmpty());
}

// The network thread sends a frame outside the queue's lock; a Disconnect that gives up on the peer must
// leave that frame alive. The test stops the thread and plays its part: a frame in hand, then Disconnect.
TEST_F(LinkTest, DisconnectNeverFreesTheFrameTheNetworkThreadIsSending) {
    NetLink& client = NewLink();
    RawListener fakeHost;
    ASSERT_TRUE(fakeHost.Listen(port_));
    ASSERT_TRUE(client.Start("127.0.0.1"));
    RawConnection accepted = fakeHost.Accept(2000);
    ASSERT_TRUE(accepted.IsOpen());
    // stop halts the network thread, and the 100 ms sleep gives it time to see the flag before
    // frames are queued.
    client.stop = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<std::uint8_t> block(400, 'x');
    for (int i = 0; i < 2000; i++) client.BroadcastData(block.data(), "TESTTAG", 400);
    // Taking the queued frame for connection 0 plays the thread's part of holding a frame while it
    // is sent.
    ListNode<NetFrame>* inHand = client.FindQueuedFor(0);
    ASSERT_NE(inHand, nullptr);
    ClearTraces();
    client.Disconnect();
    EXPECT_TRUE(TraceSeen("frames left unsent at disconnect"));
    EXPECT_GT(client.QueuedSendFrames(), 0);
    // Finishes the held send after Disconnect, so the frame must still be valid here.
    client.SendQueued(0, inHand);
    client.Close();
}

// ResolveAddress stores the port in network order. A null host gives INADDR_ANY and names are
// looked up. The broadcast address is refused here but taken by ResolveBroadcastAddress, and a
// .invalid name fails.
TEST_F(LinkTest, ResolveAndLocalAddress) {
    sockaddr_in address{};
    EXPECT_TRUE(ResolveAddress("127.0.0.1", 1111, &address));
    EXPECT_EQ(address.sin_port, htons(1111));
    EXPECT_EQ(address.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_TRUE(ResolveAddress(nullptr, 1, &address));
    EXPECT_EQ(address.sin_addr.s_addr, INADDR_ANY);
    EXPECT_TRUE(ResolveAddress("localhost", 1, &address));
    EXPECT_FALSE(ResolveAddress("255.255.255.255", 1, &address));
    EXPECT_TRUE(ResolveBroadcastAddress("255.255.255.255", 1, &address));
    EXPECT_FALSE(ResolveAddress("no-such-host.invalid", 1, &address));
    const std::string local = NetLocalAddress();
    // The local address must parse as dotted IPv4; it is printed if it does not.
    EXPECT_NE(inet_addr(local.c_str()), INADDR_NONE) << local;
    EXPECT_STRNE(NetHostName(), "");
}

}  // namespace
