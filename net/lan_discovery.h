#pragma once
// LAN discovery: a host announces itself by a 4-byte UDP datagram every 500 ms (code 12, then code 2
// when it stops); a joiner listening on the port takes the address of the announcing sender.
//
// A datagram is only a hint: anyone on the LAN can send one, and the joiner still checks the game
// link's answer. Only datagrams of exactly four bytes count. The discovery thread is ended before its
// socket is closed, so it never touches a descriptor that the system has handed out again.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/winsock/winsock.h"

inline constexpr std::uint32_t kDiscoveryPort = 6666;
inline constexpr std::uint8_t kDiscoveryAnnounce = 12;
inline constexpr std::uint8_t kDiscoveryStopped = 2;
inline constexpr int kDiscoveryAnnounceMs = 500;
inline constexpr int kDiscoveryReceivePauseMs = 20;
inline constexpr int kDiscoveryDatagramSize = 4;

struct DiscoveryRecord {
    sockaddr_in address{};
    std::uint8_t bytes[kDiscoveryDatagramSize] = {};
};

struct LanDiscovery {
    std::uint32_t port = kDiscoveryPort;
    sockaddr_in bindAddress{};
    SOCKET joinerSocket = INVALID_SOCKET;
    SOCKET hostSocket = INVALID_SOCKET;
    char hostAddress[512] = {};
    std::atomic<std::uint32_t> found{0};
    std::uint32_t isHost = 0;
    std::uint8_t active = 0;
    HANDLE thread = nullptr;
    std::atomic<std::uint32_t> stopThread{0};
    DiscoveryRecord receiveRecord;
    DiscoveryRecord sendRecord;
    // The pauses of Stop after the last datagram (host) and after closing (joiner).
    int hostStopPauseMs = 500;
    int joinerStopPauseMs = 2000;
    std::mutex addressLock;  // guards hostAddress

    LanDiscovery();
    ~LanDiscovery();
    LanDiscovery(const LanDiscovery&) = delete;
    LanDiscovery& operator=(const LanDiscovery&) = delete;

    void Reset();
    // "INIT" starts the host side, any other text the joiner side. Returns active.
    bool Start(const char* mode);
    void Stop();
    bool SendCode(DiscoveryRecord& record, SOCKET s);
    bool ReceiveCode(DiscoveryRecord& record, SOCKET s);
    DWORD ThreadProc();
    // A copy of hostAddress, for readers on other threads.
    std::string HostAddress();
};

extern LanDiscovery g_lanDiscovery;
// Where the host's announcements go; tests point it at the loopback address.
extern std::string g_discoveryBroadcastAddress;

bool DiscoveryStart(const char* mode);
void DiscoveryStop();
