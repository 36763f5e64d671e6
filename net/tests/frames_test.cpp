/*
 * Drives a NetLink on loopback against raw peers that speak frames byte by byte, checking what
 * goes on the wire and how the queues behave. Some tests call Start, which runs the network
 * thread. Others set isHost, call Listen and set started themselves, then step RunPass by hand, so
 * that the effect of a single pass can be checked. Each test gets a free port, and TearDown closes
 * the link before the socket library is cleaned up.
 */
#include "net/net_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/tests/frame_peer.h"

namespace {

class FramesTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NetStartup());
        port_ = FreeTcpPort();
        link_.port = static_cast<std::uint32_t>(port_);
    }
    void TearDown() override {
        link_.Close();
        NetCleanup();
    }
    // A raw client that has logged in to the started host link.
    void LogIn(RawConnection& peer, const char* name, int expectedId) {
        ASSERT_TRUE(peer.Connect(port_));
        peer.Send(FrameBytes(kNetLogin, "", {}));
        WireFrame frame;
        // The host answers LOGIN with CONNECTION NUMBER, whose first int is the id given; NAME
        // then carries the name in its tag and that id as its payload.
        ASSERT_TRUE(WaitForFrame(peer, kNetConnectionNumber, frame, 3000));
        ASSERT_EQ(I32At(frame.payload, 0), expectedId);
        peer.Send(FrameBytes(kNetName, name, I32s({expectedId})));
    }

    int port_ = 0;
    NetLink link_;
};

TEST_F(FramesTest, HandshakeFramesOnTheWire) {
    ASSERT_TRUE(link_.Start(nullptr));
    link_.SetName("HOST");
    RawConnection peer;
    ASSERT_TRUE(peer.Connect(port_));
    peer.Send(FrameBytes(kNetLogin, "", {}));
    WireFrame frame;
    ASSERT_TRUE(ReadFrame(peer, frame, 3000));
    EXPECT_EQ(frame.type, kNetConnectionNumber);
    EXPECT_EQ(frame.payload, I32s({1, 0}));
    ASSERT_TRUE(ReadFrame(peer, frame, 3000));
    EXPECT_EQ(frame.type, kNetNumberOfConnected);
    EXPECT_EQ(frame.payload, I32s({2}));

    // The name arrives split inside its header; the request in the same segment as its end.
    const Bytes name = FrameBytes(kNetName, "RAW", I32s({1}));
    const Bytes request = FrameBytes(kNetRequestNames, "", {});
    // The first send stops at byte 5, inside the 12-byte header, and the pause lets it arrive
    // alone, so the receiver must join one header from two reads.
    peer.Send(Bytes(name.begin(), name.begin() + 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    peer.Send(Concat({Bytes(name.begin() + 5, name.end()), request}));

    ASSERT_TRUE(ReadFrame(peer, frame, 3000));
    EXPECT_EQ(frame.type, kNetName);
    EXPECT_EQ(frame.tag, std::string("HOST\0\0\0\0", 8));
    // The host's NAME carries its own id, 0.
    EXPECT_EQ(frame.payload, I32s({0}));
    // An empty frame is its 12-byte header alone.
    Bytes raw;
    ASSERT_TRUE(peer.ReadExact(raw, 12, 3000));
    // Length 0, type 14 (ALL CONNECTED) and a zero tag.
    EXPECT_EQ(raw, (Bytes{0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(link_.PlayerName(1), "RAW");
    EXPECT_TRUE(link_.AllConnected());
}

TEST_F(FramesTest, OnePassSendsOneFrameToEachConnection) {
    // With no network thread, each RunPass is one pass done on this thread.
    link_.isHost = 1;
    ASSERT_TRUE(link_.Listen());
    link_.started = 1;  // so that Close cleans up
    RawConnection a, b;
    ASSERT_TRUE(a.Connect(port_));
    ASSERT_TRUE(b.Connect(port_));
    ASSERT_TRUE(Eventually([&] {
        link_.RunPass();
        return link_.ConnectionCount() == 2;
    }));
    // Indexes follow the order of acceptance here, 0 for a and 1 for b, as the reads below show.
    link_.QueueMessage(0, kNetMsg, "a1", "TESTTAG", 2);
    link_.QueueMessage(0, kNetMsg, "a2", "TESTTAG", 2);
    link_.QueueMessage(1, kNetMsg, "b1", "TESTTAG", 2);
    link_.QueueMessage(5, kNetMsg, "x", "TESTTAG", 1);  // no such connection
    // This one is refused and never queued: after the pass only a2 and the frame for index 5
    // remain, hence the count of 2.
    EXPECT_FALSE(link_.QueueMessage(0, kNetMsg, "big", "TESTTAG", 481));
    link_.RunPass();
    WireFrame frame;
    ASSERT_TRUE(ReadFrame(a, frame, 2000));
    EXPECT_EQ(frame.payload, (Bytes{'a', '1'}));
    ASSERT_TRUE(ReadFrame(b, frame, 2000));
    EXPECT_EQ(frame.payload, (Bytes{'b', '1'}));
    // A pass sends at most one frame per connection, so a2 is still waiting.
    EXPECT_FALSE(ReadFrame(a, frame, 50));
    EXPECT_EQ(link_.QueuedSendFrames(), 2);  // a2, and the frame for nobody that stays

    // A closes: its logout removes it, and its queued frame goes with it instead of reaching B.
    a.Close();
    ASSERT_TRUE(Eventually([&] {
        link_.RunPass();
        return link_.ConnectionCount() == 1;
    }));
    // The extra passes give a2 every chance to reach whichever connection now has index 0, yet b
    // must get nothing.
    for (int i = 0; i < 5; i++) link_.RunPass();
    EXPECT_FALSE(ReadFrame(b, frame, 100));
    // What is left is the frame for index 5.
    EXPECT_EQ(link_.QueuedSendFrames(), 1);
}

TEST_F(FramesTest, RequeueMovesTheHeadToTheTail) {
    // Nodes are pushed straight onto the receive queue, with no sockets, so that only the queue
    // order is tested.
    auto push = [&](std::uint16_t type) {
        auto* node = link_.receiveQueue.AddLast();
        node->data.type = type;
    };
    push(1);
    // A single frame that is requeued stays at the head.
    link_.RequeueReceived();
    EXPECT_EQ(link_.receiveQueue.first->data.type, 1);
    push(2);
    push(3);
    link_.RequeueReceived();
    std::vector<int> order;
    for (auto* node = link_.receiveQueue.first; node; node = node->next) order.push_back(node->data.type);
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    link_.PopReceived();
    EXPECT_EQ(link_.receiveQueue.first->data.type, 3);
    EXPECT_EQ(link_.QueuedReceivedFrames(), 2);
}

TEST_F(FramesTest, RefusedDataComesBackAtTheTail) {
    static int calls = 0;
    // Refuses only the first call.
    link_.onData = [](NetDataEvent*) { return ++calls > 1; };
    link_.isHost = 1;
    ASSERT_TRUE(link_.Listen());
    link_.started = 1;
    RawConnection peer;
    ASSERT_TRUE(peer.Connect(port_));
    ASSERT_TRUE(Eventually([&] {
        link_.RunPass();
        return link_.ConnectionCount() == 1;
    }));
    peer.Send(Concat({FrameBytes(kNetMsg, "TESTTAG", {1}), FrameBytes(kNetMsg, "TESTTAG", {2})}));
    // No RunPass here: once the connection is accepted, its receive thread queues the frames by
    // itself.
    ASSERT_TRUE(Eventually([&] { return link_.QueuedReceivedFrames() == 2; }));
    link_.DispatchOne();
    EXPECT_EQ(calls, 1);
    // The refused frame 1 is not dropped: it goes behind frame 2, and the count stays 2.
    ASSERT_EQ(link_.QueuedReceivedFrames(), 2);
    EXPECT_EQ(link_.receiveQueue.first->data.payload[0], 2);
    EXPECT_EQ(link_.receiveQueue.last->data.payload[0], 1);
}

TEST_F(FramesTest, LateLoginAndNameRequestsFollowTheProtocol) {
    ASSERT_TRUE(link_.Start(nullptr));
    RawConnection peer;
    LogIn(peer, "RAW", 1);
    // The host's own name is still unknown: requests go unanswered.
    peer.Send(FrameBytes(kNetRequestNames, "", {}));
    WireFrame frame;
    // Two hundred milliseconds with no ALL CONNECTED shows that the request went unanswered.
    EXPECT_FALSE(WaitForFrame(peer, kNetAllConnected, frame, 200));
    link_.SetName("HOST");
    // Once it is named, the host sends its NAME without being asked.
    ASSERT_TRUE(WaitForFrame(peer, kNetName, frame, 2000));
    peer.Send(FrameBytes(kNetRequestNames, "", {}));
    EXPECT_TRUE(WaitForFrame(peer, kNetAllConnected, frame, 2000));

    // MSGTO: relayed to the connection of that player; an unknown id is dropped.
    RawConnection other;
    LogIn(other, "OTHER", 2);
    // The MSGTO payload is the target player id followed by the data, and the relayed MSG carries
    // the data alone, {7, 8}; the second frame names id 9, which no one has.
    peer.Send(Concat({FrameBytes(kNetMsgTo, "TESTTAG", Concat({I32s({2}), Bytes{7, 8}})),
                      FrameBytes(kNetMsgTo, "TESTTAG", Concat({I32s({9}), Bytes{9}}))}));
    ASSERT_TRUE(WaitForFrame(other, kNetMsg, frame, 2000));
    EXPECT_EQ(frame.payload, (Bytes{7, 8}));
    EXPECT_TRUE(Eventually([] { return TraceSeen("MSGTO for an id that no connection has"); }));
}

TEST_F(FramesTest, ClientAsksForNamesAgainAndReannounces) {
    RawListener fakeHost;
    ASSERT_TRUE(fakeHost.Listen(port_));
    // The fake host answers the LOGIN by hand and never answers name requests, so the client keeps
    // asking.
    ASSERT_TRUE(link_.Start("127.0.0.1"));
    RawConnection host = fakeHost.Accept(2000);
    ASSERT_TRUE(host.IsOpen());
    WireFrame frame;
    ASSERT_TRUE(WaitForFrame(host, kNetLogin, frame, 2000));
    host.Send(Concat({FrameBytes(kNetConnectionNumber, "", I32s({1, 0})), FrameBytes(kNetNumberOfConnected, "", I32s({2}))}));
    // Retried until it succeeds, because the frames just sent reach the link on its own threads.
    ASSERT_TRUE(Eventually([&] { return link_.SetName("ME"); }));
    // Requests keep coming at least 25 passes apart; after three the own name is sent again.
    const auto start = std::chrono::steady_clock::now();
    int requests = 0;
    int names = 0;
    // Ends at the second NAME, or at a read that times out.
    while (names < 2 && ReadFrame(host, frame, 3000)) {
        if (frame.type == kNetRequestNames) requests++;
        if (frame.type == kNetName) {
            EXPECT_EQ(frame.tag, std::string("ME\0\0\0\0\0\0", 8));
            names++;
        }
    }
    EXPECT_EQ(names, 2);
    EXPECT_GE(requests, 3);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // elapsed divided by 25 ms is a whole count, so after 110 ms at most 2 + 4 = 6 requests may
    // have come.
    EXPECT_LE(requests, 2 + elapsed / std::chrono::milliseconds(25));
}

}  // namespace
