#include "net/lan_discovery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "net/net_link.h"
#include "platform/winsock/test_hooks.h"
#include "platform/winsock/tests/posix_peer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// The only two datagrams the joiner acts on; the malformed-datagram test shows that other lengths
// or codes change nothing.
const Bytes kAnnounce = {0x0C, 0, 0, 0};
const Bytes kStopped = {0x02, 0, 0, 0};

// Polls every 5 ms until the condition holds or the limit passes. The final check after the
// deadline still counts a condition that became true during the last sleep.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 3000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// Announcements go to the loopback address on a free port; nothing is ever broadcast.
class LanDiscoveryTest : public testing::Test {
protected:
    // The broadcast address goes to loopback before any instance starts. The refused-broadcast
    // count is recorded so TearDown can compare it.
    void SetUp() override {
        ASSERT_TRUE(NetStartup());
        port_ = FreeUdpPort();
        ASSERT_GT(port_, 0);
        g_discoveryBroadcastAddress = "127.0.0.1";
        refusedBefore_ = WinsockRefusedBroadcasts();
    }
    void TearDown() override {
        // An unchanged count means nothing in the test tried a broadcast that the hook refused;
        // the default address is then restored for later tests.
        EXPECT_EQ(WinsockRefusedBroadcasts(), refusedBefore_);
        g_discoveryBroadcastAddress = "255.255.255.255";
        NetCleanup();
    }
    // Both pauses are zero, so Stop returns without waiting unless a test sets a pause itself.
    std::unique_ptr<LanDiscovery> Make() {
        auto discovery = std::make_unique<LanDiscovery>();
        discovery->port = static_cast<std::uint32_t>(port_);
        discovery->hostStopPauseMs = 0;
        discovery->joinerStopPauseMs = 0;
        return discovery;
    }
    int port_ = 0;
    int refusedBefore_ = 0;
};

TEST_F(LanDiscoveryTest, HostAnnouncesEveryHalfSecondAndEndsWithTheStopCode) {
    RawUdp listener;
    ASSERT_TRUE(listener.Bind(port_));
    auto host = Make();
    ASSERT_TRUE(host->Start("INIT"));
    EXPECT_EQ(g_discoveryStatus, 0);
    // The first announcement must arrive within a second, and the gap to the second must be
    // between 350 ms and 1.5 s.
    EXPECT_EQ(listener.Receive(1000), kAnnounce);
    const auto first = std::chrono::steady_clock::now();
    EXPECT_EQ(listener.Receive(1000), kAnnounce);
    const auto gap = std::chrono::steady_clock::now() - first;
    EXPECT_GT(gap, 350ms);
    EXPECT_LT(gap, 1500ms);
    host->Stop();
    EXPECT_FALSE(host->active);
    // Whatever announcements were still on the way, the stop code is the last datagram.
    Bytes last;
    // Drains datagrams until 700 ms pass in silence; the last one seen must be the stop code.
    for (Bytes got; !(got = listener.Receive(700)).empty();) last = got;
    EXPECT_EQ(last, kStopped);
}

TEST_F(LanDiscoveryTest, JoinerFindsTheHostAndEndsOnItsStopCode) {
    auto joiner = Make();
    ASSERT_TRUE(joiner->Start("..."));
    EXPECT_FALSE(joiner->found);
    auto host = Make();
    ASSERT_TRUE(host->Start("INIT"));
    // The joiner starts first so that it is already listening when the host's first announcement
    // arrives.
    ASSERT_TRUE(Eventually([&] { return joiner->found != 0; }));
    EXPECT_EQ(joiner->HostAddress(), "127.0.0.1");
    host->Stop();
    // After the host stops, the joiner records the stop code, keeps found at 1 and keeps the
    // address.
    ASSERT_TRUE(Eventually([&] { return joiner->stopThread != 0; }));
    EXPECT_EQ(joiner->found, 1u);
    EXPECT_EQ(joiner->HostAddress(), "127.0.0.1");
    joiner->Stop();
    EXPECT_FALSE(joiner->active);
}

TEST_F(LanDiscoveryTest, MalformedAndForeignDatagramsAreIgnored) {
    auto joiner = Make();
    ASSERT_TRUE(joiner->Start("..."));
    RawUdp stranger;
    ASSERT_TRUE(stranger.Bind(0));
    // Announce and stop codes at wrong lengths, unknown codes, an empty datagram and an oversized
    // one.
    const Bytes ignored[] = {
        {0x0C}, {0x0C, 0, 0},     {0x0C, 0, 0, 0, 0}, {0x02, 0}, {0x07, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF},
        {},     Bytes(600, 0x0C),
    };
    for (const Bytes& datagram : ignored) stranger.SendTo(port_, datagram);
    // Gives the joiner 300 ms to process all of them; none may set found or stopThread.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(joiner->found, 0u);
    EXPECT_EQ(joiner->stopThread, 0u);

    // A well-formed announcement is accepted from this unrelated socket, so the source port is not
    // checked.
    stranger.SendTo(port_, kAnnounce);
    ASSERT_TRUE(Eventually([&] { return joiner->found != 0; }));
    stranger.SendTo(port_, kStopped);
    EXPECT_TRUE(Eventually([&] { return joiner->stopThread != 0; }));
    joiner->Stop();
}

TEST_F(LanDiscoveryTest, APortHeldElsewhereFailsWithStatusSeven) {
    RawUdp holder;
    ASSERT_TRUE(holder.Bind(port_));
    auto joiner = Make();
    // Start fails while another socket holds the port, leaving status 7, inactive and no thread.
    // The Stop that follows must do nothing harmful.
    EXPECT_FALSE(joiner->Start("..."));
    EXPECT_EQ(g_discoveryStatus, 7);
    EXPECT_FALSE(joiner->active);
    EXPECT_EQ(joiner->thread, nullptr);
    joiner->Stop();  // nothing to stop
}

// Closing the socket wakes a joiner that heard nothing; Stop keeps its pauses as the screens expect.
TEST_F(LanDiscoveryTest, StopWakesAWaitingJoinerAndKeepsItsPause) {
    auto joiner = Make();
    // With a 300 ms pause, Stop must take at least the pause yet under 1.5 s, so closing the
    // socket has to wake the blocked receive.
    joiner->joinerStopPauseMs = 300;
    ASSERT_TRUE(joiner->Start("..."));
    std::this_thread::sleep_for(50ms);
    const auto start = std::chrono::steady_clock::now();
    joiner->Stop();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1500ms);
    // The port is free again and a second start works.
    ASSERT_TRUE(joiner->Start("..."));
    joiner->Stop();
    LanDiscovery defaults;
    EXPECT_EQ(defaults.port, kDiscoveryPort);
    EXPECT_EQ(defaults.joinerStopPauseMs, 2000);
    EXPECT_EQ(defaults.hostStopPauseMs, 500);
}

// The free wrappers drive the one global instance; starting twice does not leave a thread behind.
TEST_F(LanDiscoveryTest, GlobalWrappers) {
    RawUdp listener;
    ASSERT_TRUE(listener.Bind(port_));
    // Aims the global instance at the test port with no host pause, so DiscoveryStop returns
    // promptly.
    g_lanDiscovery.port = static_cast<std::uint32_t>(port_);
    g_lanDiscovery.hostStopPauseMs = 0;
    ASSERT_TRUE(DiscoveryStart("INIT"));
    // Starting again while running must still succeed on the same instance.
    ASSERT_TRUE(DiscoveryStart("INIT"));
    // The second start stopped the first announcer (its stop code may come first); the second announces.
    Bytes got = listener.Receive(1000);
    if (got == kStopped) got = listener.Receive(1000);
    EXPECT_EQ(got, kAnnounce);
    DiscoveryStop();
    EXPECT_FALSE(g_lanDiscovery.active);
    // Restores the globals to the defaults checked in the previous test.
    g_lanDiscovery.port = kDiscoveryPort;
    g_lanDiscovery.hostStopPauseMs = 500;
}

}  // namespace
