/*
 * Finds a game host on the local network over UDP. Start in host mode (the string kHostMode) opens
 * a broadcast socket and a thread that sends the announce code to g_discoveryBroadcastAddress
 * every kDiscoveryAnnounceMs; any other mode binds the discovery port, and its thread records the
 * sender of each announcement in hostAddress and sets found. A stop code from the host ends the
 * joiner's thread. Stop ends the thread and closes the socket that Start opened; hostAddress is
 * shared with the thread under addressLock and read through HostAddress.
 */
#include "net/lan_discovery.h"

#include <cstdio>
#include <cstring>

#include "engine/trace.h"
#include "net/net_link.h"
#include "net/wire.h"
#include "platform/win32/threads.h"

LanDiscovery g_lanDiscovery;
std::string g_discoveryBroadcastAddress = "255.255.255.255";

namespace {

constexpr const char* kHostMode = "INIT";

DWORD RunDiscoveryThread(void* discovery) {
    return static_cast<LanDiscovery*>(discovery)->ThreadProc();
}

void SetCode(DiscoveryRecord& record, std::uint32_t code) {
    const std::uint32_t wire = WireU32(code);
    std::memcpy(record.bytes, &wire, sizeof wire);
}

}  // namespace

LanDiscovery::LanDiscovery() {
    Reset();
    // Reset touches only the flags and the global status, not the sockets or the thread; the port
    // is set to the default after it.
    port = kDiscoveryPort;
}

LanDiscovery::~LanDiscovery() {
    if (thread) TerminateThread(thread, 0);
    if (joinerSocket != INVALID_SOCKET) closesocket(joinerSocket);
    if (hostSocket != INVALID_SOCKET) closesocket(hostSocket);
}

void LanDiscovery::Reset() {
    stopThread = 0;
    active = 0;
    g_discoveryStatus = 0;
}

bool LanDiscovery::Start(const char* mode) {
    // A second start would leave the first thread and socket running.
    if (active) Stop();
    stopThread = 0;
    g_discoveryStatus = 0;
    found = 0;
    active = 0;
    // A null mode, or any mode other than exactly kHostMode, makes a joiner.
    if (!mode || std::strcmp(mode, kHostMode) != 0) {
        isHost = 0;
        joinerSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (joinerSocket == INVALID_SOCKET) return false;
        bindAddress = sockaddr_in{};
        bindAddress.sin_family = AF_INET;
        bindAddress.sin_port = htons(static_cast<u_short>(port));
        bindAddress.sin_addr.s_addr = INADDR_ANY;
        if (bind(joinerSocket, reinterpret_cast<const sockaddr*>(&bindAddress), sizeof bindAddress) != 0) {
            Trace("discovery: bind failed");
            // Status 7 marks a failed bind; the socket is closed and reset so that a later Start
            // begins from INVALID_SOCKET.
            g_discoveryStatus = 7;
            closesocket(joinerSocket);
            joinerSocket = INVALID_SOCKET;
            return false;
        }
        active = 1;
    } else {
        isHost = 1;
        hostSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (hostSocket == INVALID_SOCKET) return false;
        const int on = 1;
        if (setsockopt(hostSocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) !=
            0) {
            Trace("discovery: broadcast option refused");
            // Status 6 marks a refused broadcast option.
            g_discoveryStatus = 6;
            closesocket(hostSocket);
            hostSocket = INVALID_SOCKET;
            return false;
        }
        // The announce code and the broadcast address are set once here, and the thread resends
        // this same record each time.
        SetCode(sendRecord, kDiscoveryAnnounce);
        if (!ResolveBroadcastAddress(g_discoveryBroadcastAddress.c_str(), port, &sendRecord.address)) {
            closesocket(hostSocket);
            hostSocket = INVALID_SOCKET;
            return false;
        }
        active = 1;
    }
    // Both branches get here with active set only on success and the status still 0.
    if (active && g_discoveryStatus == 0) {
        thread = CreateThread(nullptr, 0, RunDiscoveryThread, this, 0, nullptr);
        if (!thread) {
            Trace("discovery: no thread");
            // The socket this role opened is closed and reset, so nothing is left active.
            SOCKET& s = isHost ? hostSocket : joinerSocket;
            closesocket(s);
            s = INVALID_SOCKET;
            active = 0;
        }
    }
    return active != 0;
}

// The thread is ended before the socket closes; the host's stop code is sent after the thread's last
// announcement, so it is the last datagram a joiner sees.
void LanDiscovery::Stop() {
    if (!active) return;
    stopThread = 1;
    if (thread) TerminateThread(thread, 0);
    thread = nullptr;
    if (isHost) {
        SetCode(sendRecord, kDiscoveryStopped);
        SendCode(sendRecord, hostSocket);
        Sleep(static_cast<DWORD>(hostStopPauseMs));
        closesocket(hostSocket);
        hostSocket = INVALID_SOCKET;
    } else {
        closesocket(joinerSocket);
        joinerSocket = INVALID_SOCKET;
        Sleep(static_cast<DWORD>(joinerStopPauseMs));
    }
    // isHost is cleared so that the next Start chooses the role afresh.
    isHost = 0;
    active = 0;
}

bool LanDiscovery::SendCode(DiscoveryRecord& record, SOCKET s) {
    // True only when the whole datagram went out.
    return sendto(s, reinterpret_cast<const char*>(record.bytes), kDiscoveryDatagramSize, 0,
                  reinterpret_cast<const sockaddr*>(&record.address),
                  sizeof record.address) == kDiscoveryDatagramSize;
}

bool LanDiscovery::ReceiveCode(DiscoveryRecord& record, SOCKET s) {
    int size = sizeof record.address;
    const int n = recvfrom(s, reinterpret_cast<char*>(record.bytes), kDiscoveryDatagramSize, 0,
                           reinterpret_cast<sockaddr*>(&record.address), &size);
    // Shorter or longer datagrams are nobody's announcement.
    return n == kDiscoveryDatagramSize;
}

DWORD LanDiscovery::ThreadProc() {
    while (!stopThread) {
        if (isHost) {
            SendCode(sendRecord, hostSocket);
            Sleep(kDiscoveryAnnounceMs);
            continue;
        }
        receiveRecord.bytes[0] = 0;
        if (ReceiveCode(receiveRecord, joinerSocket)) {
            if (receiveRecord.bytes[0] == kDiscoveryAnnounce) {
                const auto& b = receiveRecord.address.sin_addr.S_un.S_un_b;
                std::lock_guard lock(addressLock);
                // Each announcement overwrites the address, so the last host heard is the one
                // kept; the lock stops HostAddress from reading a half-written string.
                std::snprintf(hostAddress, sizeof hostAddress, "%d.%d.%d.%d", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
                found = 1;
            } else if (receiveRecord.bytes[0] == kDiscoveryStopped) {
                // A stop code ends this thread's loop, while found and hostAddress keep their
                // values.
                stopThread = 1;
            }
        }
        Sleep(kDiscoveryReceivePauseMs);
    }
    return 0;
}

std::string LanDiscovery::HostAddress() {
    std::lock_guard lock(addressLock);
    // Returns a copy of the address taken under the lock.
    return hostAddress;
}

bool DiscoveryStart(const char* mode) {
    return g_lanDiscovery.Start(mode);
}

void DiscoveryStop() {
    g_lanDiscovery.Stop();
}
