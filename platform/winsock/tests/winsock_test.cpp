/*
 * Checks the Winsock facade against the POSIX peer over loopback: address parsing, start-up
 * reference counting, blocking and non-blocking modes, error codes, the broadcast hooks, name
 * lookup, stale handles, and waking threads blocked in socket calls. WinsockTest starts Winsock
 * 1.1 before each test. After the test it closes every socket passed through Track and then cleans
 * up, so sockets made with the helpers need no explicit close. Ports come from FreeTcpPort or
 * FreeUdpPort so that tests do not collide.
 */
#include "platform/winsock/winsock.h"
#include "platform/winsock/test_hooks.h"
#include "platform/win32/threads.h"
#include "platform/winsock/tests/posix_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// inet_addr already gives network order, which is the form the raw sin_addr field holds.
sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    return address;
}

class WinsockTest : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        // An ASSERT in SetUp stops the test before its body runs if start-up fails; a request for
        // version 1.1 must come back as 0x0101.
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
        EXPECT_EQ(data.wVersion, 0x0101);
    }
    // Sockets are closed before WSACleanup drops the start-up reference taken in SetUp.
    void TearDown() override {
        for (SOCKET s : sockets_) closesocket(s);
        WSACleanup();
    }
    // INVALID_SOCKET is not recorded, so TearDown never closes it. The value is returned unchanged
    // so that calls can be wrapped inline.
    SOCKET Track(SOCKET s) {
        if (s != INVALID_SOCKET) sockets_.push_back(s);
        return s;
    }
    SOCKET Listener(int port, bool nonBlocking) {
        SOCKET s = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        const sockaddr_in address = LoopbackAddress(port);
        EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(s, 5), 0);
        // FIONBIO with 1 turns non-blocking mode on; with 0 the socket stays blocking.
        u_long on = nonBlocking;
        ioctlsocket(s, FIONBIO, &on);
        return s;
    }
    SOCKET Connected(int port) {
        SOCKET s = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        const sockaddr_in address = LoopbackAddress(port);
        EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return s;
    }
    SOCKET Udp(int port) {
        SOCKET s = Track(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        const sockaddr_in address = LoopbackAddress(port);
        EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        return s;
    }

    std::vector<SOCKET> sockets_;
};

TEST(WinsockAddressTest, InetAddrTakesOnlyFourDecimalOctets) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"1.2.3.4", 0x04030201},
        {"127.0.0.1", 0x0100007F},
        {"0.0.0.0", 0},
        {"255.255.255.255", INADDR_NONE},
        {"256.1.1.1", INADDR_NONE},
        {"1.2.3", INADDR_NONE},
        {"1.2.3.4.5", INADDR_NONE},
        {"1..2.3", INADDR_NONE},
        {"0001.2.3.4", INADDR_NONE},
        {"abc", INADDR_NONE},
        {"1.2.3.4x", INADDR_NONE},
        {"", INADDR_NONE},
    };
    for (const Case& c : cases) EXPECT_EQ(inet_addr(c.text), c.expected) << c.text;
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
    EXPECT_EQ(htons(0x1234), 0x3412);
}

// Start-up is reference counted. After two successful WSAStartup calls, two WSACleanup calls
// succeed and a third reports WSANOTINITIALISED, as does socket afterwards. A start-up failed
// through the hook adds no reference. The second call asks for 2.2 and gets that back in wVersion.
TEST(WinsockStartupTest, FailureHookAndReferenceCount) {
    WSADATA data;
    WinsockFailStartup(true);
    EXPECT_NE(WSAStartup(MAKEWORD(1, 1), &data), 0);
    WinsockFailStartup(false);
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST_F(WinsockTest, NonBlockingCallsReportWouldBlockAndAcceptedSocketsInheritTheMode) {
    const int port = FreeTcpPort();
    SOCKET listener = Listener(port, true);
    // No peer has connected yet, so a non-blocking accept returns at once with WSAEWOULDBLOCK.
    EXPECT_EQ(accept(listener, nullptr, nullptr), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    RawConnection peer;
    ASSERT_TRUE(peer.Connect(port));
    SOCKET accepted = INVALID_SOCKET;
    const auto start = Clock::now();
    sockaddr_in from{};
    int fromLength = sizeof from;
    // Retries the non-blocking accept for up to 2 s, since the peer's handshake may not have
    // finished.
    while (accepted == INVALID_SOCKET && ElapsedMs(start) < 2000)
        accepted = Track(accept(listener, reinterpret_cast<sockaddr*>(&from), &fromLength));
    ASSERT_NE(accepted, INVALID_SOCKET);
    EXPECT_EQ(from.sin_addr.s_addr, inet_addr("127.0.0.1"));
    char buffer[8];
    // The accepted socket inherits non-blocking mode from the listener, so with nothing sent, recv
    // fails instead of waiting.
    EXPECT_EQ(recv(accepted, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
}

TEST_F(WinsockTest, BlockingRecvPeeksWaitsAndSeesTheOrderlyClose) {
    const int port = FreeTcpPort();
    SOCKET listener = Listener(port, false);
    RawConnection peer;
    ASSERT_TRUE(peer.Connect(port));
    SOCKET accepted = Track(accept(listener, nullptr, nullptr));
    ASSERT_NE(accepted, INVALID_SOCKET);

    // The writer sends after 30 ms so that the blocking recv below really waits. The peek returns
    // 2 bytes and leaves them queued, so the plain recv of 3 reads all of abc from the start.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.Send(std::string("abc"));
    });
    char buffer[8] = {};
    EXPECT_EQ(recv(accepted, buffer, 2, MSG_PEEK), 2);
    writer.join();
    EXPECT_EQ(recv(accepted, buffer, 3, 0), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    peer.Close();
    // After the peer's orderly close, a blocking recv returns 0.
    EXPECT_EQ(recv(accepted, buffer, 3, 0), 0);
}

TEST_F(WinsockTest, SendToAResetPeerFailsWithoutEndingTheProcess) {
    const int port = FreeTcpPort();
    RawListener raw;
    ASSERT_TRUE(raw.Listen(port));
    SOCKET s = Connected(port);
    RawConnection peer = raw.Accept(2000);
    ASSERT_TRUE(peer.IsOpen());
    peer.Reset();
    std::vector<char> block(65536, 'x');
    int result = 0;
    // The first sends can still be buffered locally after the reset. Repeating 64 KiB sends up to
    // 50 times, with short pauses, lets the RST arrive; the failure must then come back as
    // WSAECONNRESET while the process keeps running.
    for (int i = 0; i < 50 && result != SOCKET_ERROR; i++) {
        result = send(s, block.data(), static_cast<int>(block.size()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockTest, ConnectFailuresAndAddressInUse) {
    const int port = FreeTcpPort();
    SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in address = LoopbackAddress(port);
    const auto start = Clock::now();
    // Nothing listens on the free port, so the blocking connect must be refused quickly, in under
    // a second.
    EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    EXPECT_LT(ElapsedMs(start), 1000);

    // Binding a second socket to the port the listener holds fails with WSAEADDRINUSE.
    Listener(port, false);
    SOCKET second = Track(socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_EQ(bind(second, reinterpret_cast<const sockaddr*>(&address), sizeof address), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
}

TEST_F(WinsockTest, NonBlockingConnectCompletesOnARepeatedCall) {
    const int port = FreeTcpPort();
    Listener(port, false);
    SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
    u_long on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    const sockaddr_in address = LoopbackAddress(port);
    // The first non-blocking connect may finish at once or report WSAEWOULDBLOCK. While the
    // connection is pending, repeated calls report WSAEWOULDBLOCK or WSAEALREADY; WSAEISCONN means
    // it is connected and ends the loop.
    int result = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    int error = result == 0 ? WSAEISCONN : WSAGetLastError();
    const auto start = Clock::now();
    while (error != WSAEISCONN && ElapsedMs(start) < 2000) {
        EXPECT_TRUE(error == WSAEWOULDBLOCK || error == WSAEALREADY) << error;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        result = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        error = WSAGetLastError();
    }
    EXPECT_EQ(error, WSAEISCONN);
}

TEST_F(WinsockTest, DatagramsLongerThanTheBufferReportMessageSize) {
    const int port = FreeUdpPort();
    SOCKET s = Udp(port);
    RawUdp peer;
    ASSERT_TRUE(peer.Bind(0));
    ASSERT_TRUE(peer.SendTo(port, {1, 2, 3, 4, 5, 6}));
    ASSERT_TRUE(peer.SendTo(port, {7, 8, 9, 10}));
    char buffer[4];
    sockaddr_in from{};
    int fromLength = sizeof from;
    // A 4-byte buffer gets the first 4 bytes of the 6-byte datagram along with WSAEMSGSIZE. The
    // rest of it is dropped, so the next call returns the whole second datagram, ending in 10.
    EXPECT_EQ(recvfrom(s, buffer, 4, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(recvfrom(s, buffer, 4, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 4);
    EXPECT_EQ(buffer[3], 10);
}

TEST_F(WinsockTest, BroadcastsAreRedirectedOrRefusedInTests) {
    const int port = FreeUdpPort();
    RawUdp listener;
    ASSERT_TRUE(listener.Bind(port));
    SOCKET s = Track(socket(AF_INET, SOCK_DGRAM, 0));
    const int on = 1;
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on), 0);
    sockaddr_in everyone{};
    everyone.sin_family = AF_INET;
    everyone.sin_port = htons(static_cast<u_short>(port));
    // INADDR_NONE has the value of the broadcast address 255.255.255.255.
    everyone.sin_addr.s_addr = INADDR_NONE;
    const char code[4] = {0x0C, 0, 0, 0};

    WinsockForbidBroadcast(true);
    WinsockRedirectBroadcast(0);
    const int refusedBefore = WinsockRefusedBroadcasts();
    EXPECT_EQ(sendto(s, code, 4, 0, reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEACCES);
    EXPECT_EQ(WinsockRefusedBroadcasts(), refusedBefore + 1);

    WinsockRedirectBroadcast(0x7F000001);
    EXPECT_EQ(sendto(s, code, 4, 0, reinterpret_cast<const sockaddr*>(&everyone), sizeof everyone), 4);
    EXPECT_EQ(listener.Receive(2000), (std::vector<std::uint8_t>{0x0C, 0, 0, 0}));
    WinsockRedirectBroadcast(0);
}

TEST_F(WinsockTest, HostNamesResolveToIpv4) {
    // localhost must resolve to a 4-byte IPv4 address whose first octet is 127.
    hostent* local = gethostbyname("localhost");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->h_addrtype, AF_INET);
    EXPECT_EQ(local->h_length, 4);
    in_addr first;
    std::memcpy(&first, local->h_addr, 4);
    EXPECT_EQ(first.S_un.S_un_b.s_b1, 127);

    char name[256];
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    hostent* own = gethostbyname(name);
    // Checked only when the host's own name yields at least two addresses.
    if (own && own->h_addr_list[1]) {
        // With a network interface up, its address comes before any loopback one.
        std::memcpy(&first, own->h_addr, 4);
        EXPECT_NE(first.S_un.S_un_b.s_b1, 127);
    }
    // A name under .invalid never resolves, so the result is null and the error is
    // WSAHOST_NOT_FOUND.
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
    EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

TEST_F(WinsockTest, StaleHandlesFail) {
    // Not tracked, because it is closed here. The next socket must get a different handle, so
    // closesocket and recv on the stale one fail with WSAENOTSOCK instead of reaching the new
    // socket.
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(closesocket(s), 0);
    SOCKET reused = Track(socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_NE(reused, s);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    char buffer[4];
    EXPECT_EQ(recv(s, buffer, 4, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

// A thread blocked in one socket call, for the wake-up tests.
struct BlockedCall {
    SOCKET socket = INVALID_SOCKET;
    int kind = 0;  // 0 recv, 1 accept, 2 recvfrom, 3 connect
    // Read only by kind 3, as the port to connect to.
    int port = 0;
    // The test thread reads these while the worker writes them, hence the atomics.
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};
    std::atomic<int> result{0};
    std::atomic<int> error{0};
};

// Sets entered before the call so the test knows the thread has reached it. The accept result is
// reduced to -1 or 0. returned is set only after error has been stored.
DWORD BlockedCallThread(void* parameter) {
    auto& call = *static_cast<BlockedCall*>(parameter);
    call.entered = true;
    char buffer[16];
    switch (call.kind) {
    case 0: call.result = recv(call.socket, buffer, sizeof buffer, 0); break;
    case 1: call.result = accept(call.socket, nullptr, nullptr) == INVALID_SOCKET ? -1 : 0; break;
    case 2: call.result = recvfrom(call.socket, buffer, sizeof buffer, 0, nullptr, nullptr); break;
    case 3: {
        const sockaddr_in address = LoopbackAddress(call.port);
        call.result = connect(call.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        break;
    }
    }
    call.error = WSAGetLastError();
    call.returned = true;
    return 0;
}

TEST_F(WinsockTest, TerminateThreadWakesEveryBlockingCall) {
    const int tcpPort = FreeTcpPort();
    SOCKET listener = Listener(tcpPort, false);
    RawConnection peer;
    ASSERT_TRUE(peer.Connect(tcpPort));
    SOCKET accepted = Track(accept(listener, nullptr, nullptr));
    ASSERT_NE(accepted, INVALID_SOCKET);
    SOCKET udp = Udp(FreeUdpPort());

    // A listener that never accepts, its queue full, so that a connect to it waits.
    const int fullPort = FreeTcpPort();
    RawListener full;
    ASSERT_TRUE(full.Listen(fullPort, 0));
    // Backlog 0 plus four queued connections fill the accept queue, so the connect case blocks.
    std::vector<RawConnection> queued = FillBacklog(fullPort, 4);
    SOCKET connecting = Track(socket(AF_INET, SOCK_STREAM, 0));

    struct Case {
        const char* name;
        int kind;
        SOCKET socket;
    } cases[] = {{"recv", 0, accepted}, {"accept", 1, listener}, {"recvfrom", 2, udp}, {"connect", 3, connecting}};
    // For each kind of call, starts it in a thread and waits for entry plus 50 ms, then checks
    // that it has not returned. TerminateThread must then come back within 100 ms, and the call
    // must never report a result.
    for (const Case& c : cases) {
        BlockedCall call;
        call.kind = c.kind;
        call.socket = c.socket;
        // Only the connect case uses this port.
        call.port = fullPort;
        HANDLE thread = CreateThread(nullptr, 0, BlockedCallThread, &call, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        while (!call.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(call.returned) << c.name;
        const auto start = Clock::now();
        EXPECT_TRUE(TerminateThread(thread, 0));
        EXPECT_LT(ElapsedMs(start), 100) << c.name;
        EXPECT_FALSE(call.returned) << c.name;
    }
    // The sockets are still usable after their waiters were terminated.
    peer.Send(std::string("z"));
    char byte = 0;
    // The peer's byte still reaches accepted, so the terminated recv left the socket readable.
    EXPECT_EQ(recv(accepted, &byte, 1, 0), 1);
}

// A recvfrom blocked on a socket must fail with WSAEINTR within 200 ms of closesocket on that
// socket.
TEST_F(WinsockTest, CloseSocketWakesAWaiterThatNeverTouchesTheNextSocket) {
    const int port = FreeUdpPort();
    // Not tracked, because the test closes it itself.
    SOCKET first = socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = LoopbackAddress(port);
    ASSERT_EQ(bind(first, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    BlockedCall call;
    call.kind = 2;
    call.socket = first;
    HANDLE thread = CreateThread(nullptr, 0, BlockedCallThread, &call, 0, nullptr);
    while (!call.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));

    const auto start = Clock::now();
    ASSERT_EQ(closesocket(first), 0);
    while (!call.returned && ElapsedMs(start) < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(call.returned);
    EXPECT_LT(ElapsedMs(start), 200);
    EXPECT_EQ(call.result, SOCKET_ERROR);
    EXPECT_EQ(call.error, WSAEINTR);
    TerminateThread(thread, 0);

    // A new socket bound to the same port must still receive the datagram sent after the close, so
    // the woken waiter did not go on to read from the next socket.
    SOCKET second = Udp(port);
    RawUdp peer;
    ASSERT_TRUE(peer.Bind(0));
    ASSERT_TRUE(peer.SendTo(port, {42}));
    char buffer[4];
    EXPECT_EQ(recvfrom(second, buffer, 4, 0, nullptr, nullptr), 1);
    EXPECT_EQ(buffer[0], 42);
}

}  // namespace
