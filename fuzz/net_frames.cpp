// Frames from two stand-in connections straight into the game link's dispatch, with the game's own
// data handler behind it, so that game messages reach OnGameMessage. No socket is opened.
// The input: one byte of link state (bit 0 host, bit 1 peer mode, bits 2-3 which connection has
// logged in), one byte of the first connection's id, then frames, each a byte choosing the
// connection (0, 1, or none), the u16 type, the u16 length (cut to the largest payload), the 8-byte
// tag and that many payload bytes, zero-filled at the input's end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/game_messages.h"
#include "net/net_link.h"

namespace {

constexpr size_t kFrameHead = 1 + 2 + 2 + kNetTagSize;
constexpr uint32_t kFirstSerial = 1000;

uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Frames that connect to other machines, listen or sleep: they need sockets, so they are left out.
bool NeedsSockets(uint16_t type) {
    return type == kNetNewServer || type == kNetConnections || type == kNetWaitMessage ||
           type == kNetServerMigratedHere;
}

void SetUpLink(NetLink& link, uint8_t state, int8_t firstId) {
    std::lock_guard lock(link.stateLock);
    for (int c = 0; c < 2; c++) {
        link.connections[c] = NetConnection{};
        link.connections[c].serial = kFirstSerial + c;
        link.connections[c].hasPlayer = (state >> (2 + c)) & 1;
        link.connections[c].remoteId = c;
        link.connections[c].localId = c == 0 ? firstId : 1;
    }
    link.connectionCount = 2;
    link.isHost = state & 1;
    link.peerMode = (state >> 1) & 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool started = NetStartup();
    (void)started;
    if (size < 2) return 0;
    NetLink& link = g_netLink;
    link.onData = OnNetData;
    SetUpLink(link, data[0], static_cast<int8_t>(data[1]));
    size_t at = 2;
    while (at + kFrameHead <= size) {
        NetFrame frame;
        frame.serial = kFirstSerial + data[at] % 3;
        frame.type = U16(data + at + 1);
        frame.length = std::min<uint16_t>(U16(data + at + 3), kNetMaxPayload);
        std::memcpy(frame.tag, data + at + 5, kNetTagSize);
        at += kFrameHead;
        const size_t take = std::min<size_t>(frame.length, size - at);
        std::memcpy(frame.payload, data + at, take);
        at += take;
        if (NeedsSockets(frame.type)) continue;
        link.DispatchFrame(frame);
    }
    std::lock_guard lock(link.sendLock);
    link.sendQueue.Clear();
    return 0;
}
