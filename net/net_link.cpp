/*
 * Links game machines over TCP, either as a host with clients or in peer mode, where a joiner also
 * connects to the peers the host lists. Outgoing frames wait in one send list and incoming ones in
 * one receive list, each under its own lock. Each connection's receiver thread reads
 * length-prefixed frames into the receive list. One network thread runs passes that send, accept,
 * ask for names and dispatch a single frame through a rule table. Frames carry the connection's
 * serial, so records can shift down when one drops. Call NetStartup first, then NetStart, and
 * NetStop last.
 */
#include "net/net_link.h"

#include <algorithm>
#include <string>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine/trace.h"
#include "net/wire.h"
#include "platform/win32/threads.h"

NetLink g_netLink;
// 0 while fine. Listen sets 1 when bind or listen fails, ConnectRecord sets 2 when every attempt
// fails, and NetStartup sets 4 (here and in g_discoveryStatus) when the socket library cannot
// start at version 1.1.
std::atomic<std::int32_t> g_netLinkStatus{0};
std::atomic<std::int32_t> g_discoveryStatus{0};
// Set by NetStartup and cleared by NetCleanup and Reset; HostName and LocalAddress start and clean
// up the socket library themselves only while this is 0.
std::atomic<std::uint8_t> g_winsockStarted{0};
std::uint32_t g_gamePort = kNetDefaultPort;

namespace {

using Node = ListNode<NetFrame>;

constexpr int kPassSleepMs = 1;
constexpr int kCloseGraceMs = 100;
constexpr int kWaitMessageSleepMs = 100;
// Passes between two name requests from a client; each pass sleeps kPassSleepMs first, so requests
// are at least 25 ms apart.
constexpr int kNameRequestPasses = 25;
// NamingPass counts requests and re-announces the client's own name on the third one, then starts
// counting again from 0.
constexpr int kNameRequestsBeforeReannounce = 2;
constexpr int kListenBacklog = 5;
constexpr int kAddressTextSize = 16;
// A peer list payload holds a 4-byte count, kPeerListEntries address fields of kAddressTextSize
// bytes, then kPeerListEntries 4-byte ids: 4 + 8*16 + 8*4 = 164.
constexpr int kPeerListSize = 164;
constexpr int kPeerListEntries = 8;
// Only fills the port of the address that LocalAddress resolves; just the address part is
// formatted.
constexpr std::uint32_t kLocalAddressPort = 6666;
constexpr int kLocalAddressTries = 4;
constexpr int kBroadcastOctetSum = 1020;
constexpr const char* kUnknownName = "UNKNOWN";
constexpr const char* kDisabledName = "Disabled";

// Indexed by frame type for traces only; NetMessageTypeName guards the index.
const char* const kTypeNames[kNetTypeNameCount] = {
    "nothing", "LOGIN", "MSG/DATAS_CSC", "SERVER_MIGRATED_HERE", "LOGOUT", "NEWSERVER", "RE_LOGIN",
    "GETSET_CONNECTION_NUMBER", "GETSET_NAME", "GETSET_NUMBER_OF_CONNECTED", "REQUEST_NAMES", "MSGTO",
    "GETSET_CONNECTIONS", "DATAS", "ALL_CONNECTED", "GETSET_STATUS", "DISABLE", "WAIT MESSAGE", "MSG EXCEPT",
    "MSG", "<null>", "<null>", "<null>", "<null>", "<null>",
};

// The text is cut at 160 bytes by snprintf, and a type with no name shows as "?".
void TraceFrame(const char* what, const NetFrame& frame, int connection) {
    char text[160];
    std::snprintf(text, sizeof text, "net: %s: %s (type %d, length %d) from connection %d", what,
                  NetMessageTypeName(frame.type) ? NetMessageTypeName(frame.type) : "?", frame.type, frame.length,
                  connection);
    Trace(text);
}

// memcpy reads from any alignment, and WireU32 turns wire order into host order. The caller must
// know offset + 4 lies within the frame's length; the rule table's minLength gives that for every
// id read in dispatch.
std::int32_t ReadI32(const NetFrame& frame, int offset) {
    std::uint32_t value;
    std::memcpy(&value, frame.payload + offset, 4);
    return static_cast<std::int32_t>(WireU32(value));
}

// The inverse of ReadI32: converts to wire order and stores 4 bytes at any alignment.
void WriteI32(std::uint8_t* out, std::int32_t value) {
    const std::uint32_t wire = WireU32(static_cast<std::uint32_t>(value));
    std::memcpy(out, &wire, 4);
}

bool IdInRange(std::int32_t id, int limit) {
    return id >= 0 && id < limit;
}

// A dotted IPv4 text within its field, terminated inside it.
bool ReadAddressText(const std::uint8_t* field, int size, char (&out)[kAddressTextSize]) {
    const void* end = std::memchr(field, 0, static_cast<std::size_t>(size));
    if (!end) return false;
    const std::size_t length = static_cast<const std::uint8_t*>(end) - field;
    if (length == 0 || length >= sizeof out) return false;
    std::memcpy(out, field, length + 1);
    return inet_addr(out) != INADDR_NONE;
}

// The tag of a naming frame: the first 8 bytes of the name, zero-padded, not necessarily terminated.
void CopyTag(void* tag, const char* name) {
    // A name of 8 or more characters fills the tag with no NUL; HandleName terminates it when
    // storing.
    auto* out = static_cast<char*>(tag);
    std::memset(out, 0, kNetTagSize);
    std::memcpy(out, name, strnlen(name, kNetTagSize));
}

// The caller holds the list's lock and owns the node afterwards. A cursor on the node is cleared,
// and the index cache is dropped because every later index moves.
void Unlink(List<NetFrame>& list, Node* node) {
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        list.first = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        list.last = node->prev;
    }
    if (list.cursor == node) list.cursor = nullptr;
    node->next = node->prev = nullptr;
    list.count--;
    list.cachedIndex = -1;
    list.cachedNode = nullptr;
}

// Puts the node at the tail, so queue order is arrival order; the caller holds the list's lock.
void Append(List<NetFrame>& list, Node* node) {
    node->next = nullptr;
    node->prev = list.last;
    if (list.last) {
        list.last->next = node;
    } else {
        list.first = node;
    }
    list.last = node;
    list.count++;
    list.cachedIndex = -1;
}

void FormatAddress(const sockaddr_in& address, char* out, std::size_t size) {
    // The address is in network order, so s_b1 is the first octet of the dotted text.
    const auto& b = address.sin_addr.S_un.S_un_b;
    std::snprintf(out, size, "%d.%d.%d.%d", b.s_b1, b.s_b2, b.s_b3, b.s_b4);
}

// Connects within the time limit without ever blocking the calling thread in the socket layer; the
// socket is left non-blocking, as every connection of the link is.
bool ConnectWithin(SOCKET s, const sockaddr_in& address, int timeoutMs) {
    u_long on = 1;
    if (ioctlsocket(s, FIONBIO, &on) != 0) return false;
    int waited = 0;
    for (;;) {
        if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
        const int error = WSAGetLastError();
        if (error == WSAEISCONN) return true;
        if (error != WSAEWOULDBLOCK && error != WSAEALREADY && error != WSAEINVAL) return false;
        if (waited >= timeoutMs) return false;
        Sleep(kPassSleepMs);
        waited += kPassSleepMs;
    }
}

}  // namespace

// Null for a type outside the name table.
const char* NetMessageTypeName(int type) {
    if (type < 0 || type >= kNetTypeNameCount) return nullptr;
    return kTypeNames[type];
}

NetLink::NetLink() {
    Reset();
}

NetLink::~NetLink() {
    // Close stops the threads before FreeQueues deletes the frames they might be using.
    Close();
    FreeQueues();
}

void NetLink::FreeQueues() {
    {
        std::lock_guard lock(sendLock);
        sendQueue.Clear();
    }
    std::lock_guard lock(receiveLock);
    receiveQueue.Clear();
    // The frames counted in each slot's back-pressure total are gone, so the totals restart at 0.
    for (NetReceiveSlot& slot : slots) slot.queued = 0;
}

void NetLink::FreePlayers() {
    std::lock_guard lock(stateLock);
    // Only the first maxConnections entries are reset; entries above that keep what they held.
    for (int i = 0; i < maxConnections; i++) {
        std::snprintf(players[i].name, sizeof players[i].name, "%s", kUnknownName);
        players[i].present = 0;
    }
}

// Clears the queues and flags and frees every receiver slot, but keeps player names and connection
// records; Start clears those.
void NetLink::Reset() {
    FreeQueues();
    port = kNetDefaultPort;
    raisePriority = 1;
    peerMode = 0;
    idAssigned = 0;
    allConnected = 0;
    started = 0;
    sendBusy = 0;
    discardUnsent = 0;
    stop = 0;
    maxConnections = kNetMaxConnections;
    connectionCount = 0;
    isHost = 0;
    for (NetReceiveSlot& slot : slots) {
        slot.stop = 0;
        slot.connection = -1;
    }
    // After a Reset, HostName and LocalAddress start the socket library for themselves until
    // NetStartup runs again.
    g_winsockStarted = 0;
}

// Returns 0 for an index outside the table, which IndexOfSerial and FindQueuedFor treat as no
// connection.
std::uint32_t NetLink::SerialOf(int connection) {
    std::lock_guard lock(stateLock);
    if (connection < 0 || connection >= connectionCount) return 0;
    return connections[connection].serial;
}

// Serials follow a record when DropConnection shifts it down, so this finds a connection's current
// index; serial 0 never matches.
int NetLink::IndexOfSerial(std::uint32_t serial) {
    if (serial == 0) return -1;
    for (int i = 0; i < connectionCount; i++)
        if (connections[i].serial == serial) return i;
    return -1;
}

// The frame is bound to the connection's serial, not only its index. A frame whose connection has
// dropped is purged, and SendPass never gives it to a record that moved into that index. A payload
// over kNetMaxPayload is refused whole.
bool NetLink::QueueFor(std::uint32_t serial, int connection, std::uint16_t type, const void* payload, const void* tag,
                       std::uint32_t length) {
    if (length > kNetMaxPayload) {
        Trace("net: frame longer than 480 bytes not queued");
        return false;
    }
    auto node = std::make_unique<Node>();
    NetFrame& frame = node->data;
    frame.connection = static_cast<std::int16_t>(connection);
    frame.serial = serial;
    frame.type = type;
    frame.length = static_cast<std::uint16_t>(length);
    if (tag) std::memcpy(frame.tag, tag, kNetTagSize);
    if (payload && length > 0) std::memcpy(frame.payload, payload, length);
    std::lock_guard lock(sendLock);
    Append(sendQueue, node.release());
    return true;
}

bool NetLink::QueueMessage(std::uint16_t connection, std::uint16_t type, const void* payload, const void* tag,
                           std::uint32_t length) {
    return QueueFor(SerialOf(connection), connection, type, payload, tag, length);
}

// Serials are copied under stateLock and queued after it is released, so sendLock is never taken
// inside stateLock here. Pass except -1 to reach every connection.
void NetLink::QueueToAll(int except, std::uint16_t type, const void* payload, const void* tag,
                         std::uint32_t length) {
    std::uint32_t serials[kNetMaxConnections];
    int count;
    {
        std::lock_guard lock(stateLock);
        count = connectionCount;
        for (int i = 0; i < count; i++) serials[i] = connections[i].serial;
    }
    for (int i = 0; i < count; i++)
        if (i != except) QueueFor(serials[i], i, type, payload, tag, length);
}

void NetLink::QueueId(int connection, std::uint16_t type, std::int32_t id) {
    std::uint8_t payload[4];
    WriteI32(payload, id);
    QueueMessage(static_cast<std::uint16_t>(connection), type, payload, nullptr, 4);
}

void NetLink::QueueIdToAll(int except, std::uint16_t type, std::int32_t id) {
    std::uint8_t payload[4];
    WriteI32(payload, id);
    QueueToAll(except, type, payload, nullptr, 4);
}

// Returns the oldest queued frame for the connection, so frames to one connection go out in queue
// order, at most one per pass.
ListNode<NetFrame>* NetLink::FindQueuedFor(int connection) {
    const std::uint32_t serial = SerialOf(connection);
    if (serial == 0) return nullptr;
    std::lock_guard lock(sendLock);
    for (Node* node = sendQueue.first; node; node = node->next)
        if (node->data.serial == serial) return node;
    return nullptr;
}

// Unlinks only a node still found in the queue, so one already taken by PurgeSerial is not
// unlinked twice.
void NetLink::RemoveSent(ListNode<NetFrame>* node) {
    std::lock_guard lock(sendLock);
    for (Node* it = sendQueue.first; it; it = it->next) {
        if (it == node) {
            Unlink(sendQueue, it);
            delete it;
            return;
        }
    }
}

// The wire image is built again on each call and sending resumes at frame.sent. For example, a
// 24-byte frame whose first send takes 10 bytes goes on at offset 10 for the remaining 14 on a
// later pass; the node is removed once all are out.
void NetLink::SendQueued(int connection, ListNode<NetFrame>* node) {
    if (connection < 0 || connection >= connectionCount || connections[connection].broken) return;
    // Only this thread removes nodes or changes their progress, so the node stays valid unlocked.
    NetFrame& frame = node->data;
    std::uint8_t wire[kNetHeaderSize + kNetMaxPayload];
    const std::uint16_t length = WireU16(frame.length);
    const std::uint16_t type = WireU16(frame.type);
    std::memcpy(wire, &length, 2);
    std::memcpy(wire + 2, &type, 2);
    std::memcpy(wire + 4, frame.tag, kNetTagSize);
    std::memcpy(wire + kNetHeaderSize, frame.payload, frame.length);
    const int total = kNetHeaderSize + frame.length;
    const int sent = send(connections[connection].socket, reinterpret_cast<const char*>(wire) + frame.sent,
                          total - frame.sent, 0);
    if (sent > 0) {
        frame.sent = static_cast<std::uint16_t>(frame.sent + sent);
        if (frame.sent >= total) RemoveSent(node);
        return;
    }
    // The socket buffer is full: the frame stays queued and is tried again on the next pass.
    if (sent == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return;
    // The peer is gone: nothing more goes to it, and the link handles its departure as a logout.
    connections[connection].broken = true;
    Trace("net: send failed; connection dropped");
    // The departure is a logout frame in the receive queue carrying the connection's serial, so
    // DispatchFrame hands it to HandleLogout like one the peer sent.
    auto lost = std::make_unique<Node>();
    lost->data.connection = static_cast<std::int16_t>(connection);
    lost->data.serial = connections[connection].serial;
    lost->data.type = kNetLogout;
    std::lock_guard lock(receiveLock);
    Append(receiveQueue, lost.release());
}

bool NetLink::IsSendQueueEmpty() {
    std::lock_guard lock(sendLock);
    return sendQueue.first == nullptr;
}

// Lowers the slot's count along with the queue, so that ReceiveFrame's back-pressure limit keeps
// matching what is actually queued.
void NetLink::PopReceived() {
    std::lock_guard lock(receiveLock);
    Node* head = receiveQueue.first;
    if (!head) return;
    if (head->data.slot >= 0) slots[head->data.slot].queued--;
    Unlink(receiveQueue, head);
    delete head;
}

void NetLink::RequeueReceived() {
    std::lock_guard lock(receiveLock);
    // The head moves to the tail without leaving the queue, so the slot counts stay as they are.
    if (receiveQueue.count <= 1) return;
    Node* head = receiveQueue.first;
    Unlink(receiveQueue, head);
    Append(receiveQueue, head);
}

int NetLink::QueuedSendFrames() {
    std::lock_guard lock(sendLock);
    return sendQueue.count;
}

int NetLink::QueuedReceivedFrames() {
    std::lock_guard lock(receiveLock);
    return receiveQueue.count;
}

// Reports the loss as a logout with the slot's serial; this frame is not added to the slot's
// queued count.
void NetLink::QueueLost(NetReceiveSlot& slot, const char* reason) {
    Trace(reason);
    auto node = std::make_unique<Node>();
    node->data.connection = static_cast<std::int16_t>(slot.connection.load());
    node->data.serial = slot.serial;
    node->data.type = kNetLogout;
    std::lock_guard lock(receiveLock);
    Append(receiveQueue, node.release());
}

// Returning false ends the receiver thread. A true return only means the thread should go on,
// whether or not a frame was read.
bool NetLink::ReceiveFrame(NetReceiveSlot& slot) {
    Sleep(kPassSleepMs);
    // Back-pressure: a peer that floods waits in its own TCP window instead of in our memory.
    if (slot.queued >= kNetMaxQueuedPerConnection) return true;
    std::uint8_t wire[kNetHeaderSize + kNetMaxPayload];
    // Peeking the 2-byte length consumes nothing, so a partly arrived header is read again whole
    // on a later call.
    const int peeked = recv(slot.socket, reinterpret_cast<char*>(wire), 2, MSG_PEEK);
    if (peeked == 0) {
        QueueLost(slot, "net: connection closed by the peer");
        return false;
    }
    if (peeked == SOCKET_ERROR) {
        if (WSAGetLastError() == WSAEWOULDBLOCK) return true;
        QueueLost(slot, "net: connection failed");
        return false;
    }
    // Only one header byte is here so far; wait for the second without consuming it.
    if (peeked < 2) return true;
    std::uint16_t length;
    std::memcpy(&length, wire, 2);
    length = WireU16(length);
    if (length > kNetMaxPayload) {
        // The stream cannot be resynchronised after a header that does not fit.
        char text[80];
        std::snprintf(text, sizeof text, "net: frame length %d over 480; connection dropped", length);
        QueueLost(slot, text);
        return false;
    }
    // The whole frame is read before anything is queued. For example, a length of 6 reads
    // kNetHeaderSize + 6 bytes, sleeping through WSAEWOULDBLOCK inside the frame.
    const int total = kNetHeaderSize + length;
    int got = 0;
    while (got < total) {
        const int n = recv(slot.socket, reinterpret_cast<char*>(wire) + got, total - got, 0);
        if (n > 0) {
            got += n;
        } else if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
            Sleep(kPassSleepMs);
        } else {
            QueueLost(slot, "net: connection lost inside a frame");
            return false;
        }
    }
    auto node = std::make_unique<Node>();
    NetFrame& frame = node->data;
    frame.connection = static_cast<std::int16_t>(slot.connection.load());
    frame.serial = slot.serial;
    // The slot number lets PopReceived, DispatchOne and PurgeSerial adjust this slot's
    // back-pressure count when the frame leaves the queue.
    frame.slot = static_cast<std::int16_t>(slot.slotNumber);
    frame.length = length;
    std::uint16_t type;
    std::memcpy(&type, wire + 2, 2);
    frame.type = WireU16(type);
    std::memcpy(frame.tag, wire + 4, kNetTagSize);
    std::memcpy(frame.payload, wire + kNetHeaderSize, length);
    std::lock_guard lock(receiveLock);
    Append(receiveQueue, node.release());
    slot.queued++;
    return true;
}

// Runs until its slot is stopped or ReceiveFrame reports the connection lost.
DWORD NetReceiverThread(void* parameter) {
    auto& slot = *static_cast<NetReceiveSlot*>(parameter);
    while (!slot.stop) {
        if (!slot.owner->ReceiveFrame(slot)) break;
    }
    return 0;
}

// Takes the first free slot (connection -1). The slot copies the socket and serial, so the thread
// never reads the connection table. With no free slot, no receiver starts.
void NetLink::StartReceiver(int connection) {
    for (int i = 0; i < kNetMaxConnections; i++) {
        NetReceiveSlot& slot = slots[i];
        if (slot.connection != -1) continue;
        slot.slotNumber = i;
        slot.stop = 0;
        slot.connection = connection;
        slot.owner = this;
        slot.socket = connections[connection].socket;
        slot.serial = connections[connection].serial;
        slot.queued = 0;
        slot.thread = CreateThread(nullptr, 0, NetReceiverThread, &slot, 0, &slot.threadId);
        if (slot.thread && raisePriority) SetThreadPriority(slot.thread, THREAD_PRIORITY_HIGHEST);
        return;
    }
}

// The thread is terminated, not joined. Clearing connection to -1 frees the slot for
// StartReceiver.
void NetLink::StopReceiver(int connection) {
    for (NetReceiveSlot& slot : slots) {
        if (slot.connection != connection) continue;
        slot.stop = 1;
        if (slot.thread) TerminateThread(slot.thread, 0);
        slot.thread = nullptr;
        slot.socket = INVALID_SOCKET;
        slot.serial = 0;
        slot.connection = -1;
        return;
    }
}

// Appends the record at the end of the table. The serial is new for each connection, so frames
// left for an earlier occupant of this index never match it; callers check the table's size.
int NetLink::AddConnection(SOCKET socket, const sockaddr_in& address, const std::string& text) {
    std::lock_guard lock(stateLock);
    const int index = connectionCount;
    NetConnection& record = connections[index];
    record = NetConnection{};
    record.address = address;
    record.socket = socket;
    record.addressText = text;
    record.serial = nextSerial++;
    connectionCount = index + 1;
    return index;
}

// Removes the connection's frames from both queues, lowering slot counts for received ones as
// PopReceived does.
void NetLink::PurgeSerial(std::uint32_t serial) {
    {
        std::lock_guard lock(sendLock);
        for (Node* node = sendQueue.first; node;) {
            Node* next = node->next;
            if (node->data.serial == serial) {
                Unlink(sendQueue, node);
                delete node;
            }
            node = next;
        }
    }
    std::lock_guard lock(receiveLock);
    for (Node* node = receiveQueue.first; node;) {
        Node* next = node->next;
        if (node->data.serial == serial) {
            if (node->data.slot >= 0) slots[node->data.slot].queued--;
            Unlink(receiveQueue, node);
            delete node;
        }
        node = next;
    }
}

// Stops the connection's receiver, closes it, forgets its frames, and moves the later records down
// with their ids one lower.
void NetLink::DropConnection(int k) {
    // Order matters. The receiver stops before its socket closes, and frames go before the records
    // shift. For example, with three connections, dropping 1 moves record 2 to index 1, lowers its
    // two ids by one, and the slot serving 2 now serves 1.
    if (k < 0 || k >= connectionCount) return;
    StopReceiver(k);
    closesocket(connections[k].socket);
    PurgeSerial(connections[k].serial);
    std::lock_guard lock(stateLock);
    for (int i = k; i + 1 < connectionCount; i++) connections[i] = connections[i + 1];
    connections[connectionCount - 1] = NetConnection{};
    connectionCount = connectionCount - 1;
    for (int i = k; i < connectionCount; i++) {
        if (!connections[i].hasPlayer) continue;
        connections[i].localId--;
        connections[i].remoteId--;
    }
    for (NetReceiveSlot& slot : slots) {
        const int served = slot.connection;
        if (served > k) slot.connection = served - 1;
    }
}

// Dropping from the end means no record ever has to shift.
void NetLink::DropAllConnections() {
    while (connectionCount > 0) DropConnection(connectionCount - 1);
}

// Shifts later entries down by one, the same id shift DropConnection applies to connection
// records, and marks the freed last entry unknown.
void NetLink::RemovePlayerEntry(int id) {
    std::lock_guard lock(stateLock);
    if (!IdInRange(id, kNetMaxConnections)) return;
    for (int i = id; i + 1 < kNetMaxConnections; i++) players[i] = players[i + 1];
    std::snprintf(players[kNetMaxConnections - 1].name, sizeof players[0].name, "%s", kUnknownName);
    players[kNetMaxConnections - 1].present = 0;
    if (playerCount > 0) playerCount--;
}

// With no address this machine hosts: it listens, takes id 0 and counts as all connected.
// Otherwise it connects to the host, listens too in peer mode, and queues LOGIN to connection 0.
// The network thread starts only when that succeeded and the status is still 0.
bool NetLink::Start(const char* address) {
    g_netLinkStatus = 0;
    allConnected = 0;
    for (NetReceiveSlot& slot : slots) {
        slot.stop = 0;
        slot.connection = -1;
        slot.owner = this;
    }
    FreeQueues();
    FreePlayers();
    discardUnsent = 0;
    stop = 0;
    idAssigned = 0;
    connectionsListed = false;
    waitCount = 0;
    nameRequestCountdown = 0;
    nameRequestCount = 0;
    {
        std::lock_guard lock(stateLock);
        opponentSerial = 0;
    }
    bool result;
    if (!address) {
        playerCount = 1;
        isHost = 1;
        connectionCount = 0;
        result = Listen();
        ownId = 0;
        {
            std::lock_guard lock(stateLock);
            players[0].present = 1;
        }
        allConnected = 1;
    } else {
        ownId = 0;
        isHost = 0;
        connectionCount = 0;
        result = ConnectToHost(address);
        if (peerMode && result) result = Listen();
        QueueMessage(0, kNetLogin, nullptr, nullptr, 0);
    }
    if (g_netLinkStatus == 0 && result) {
        thread = CreateThread(
            nullptr, 0, [](void* link) -> DWORD { return static_cast<NetLink*>(link)->ThreadProc(); }, this, 0,
            &threadId);
        if (thread && raisePriority) SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST);
    }
    started = result;
    return result;
}

// SO_REUSEADDR lets a new host take the port again after migration. The listener is non-blocking,
// so AcceptPass's accept returns at once when nobody is waiting.
bool NetLink::Listen() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    const int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    listenAddress = sockaddr_in{};
    listenAddress.sin_family = AF_INET;
    listenAddress.sin_port = htons(static_cast<u_short>(port));
    listenAddress.sin_addr.s_addr = INADDR_ANY;
    if (bind(s, reinterpret_cast<const sockaddr*>(&listenAddress), sizeof listenAddress) == SOCKET_ERROR ||
        listen(s, kListenBacklog) == SOCKET_ERROR) {
        g_netLinkStatus = 1;
        closesocket(s);
        return false;
    }
    gethostname(hostName, sizeof hostName);
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    listenSocket = s;
    return true;
}

// The address is resolved once and connecting is tried `attempts` times, kNetReconnectDelayMs
// apart. The record's remote id is 0, the host's. The first connection made this way becomes the
// opponent when none is set. Status 2 is set only after all attempts fail, not on a resolve or
// socket failure.
bool NetLink::ConnectRecord(const char* address, int timeoutMs, int attempts) {
    sockaddr_in target{};
    if (!ResolveAddress(address, port, &target)) return false;
    for (int attempt = 0; attempt < attempts; attempt++) {
        if (attempt > 0) Sleep(kNetReconnectDelayMs);
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) return false;
        if (!ConnectWithin(s, target, timeoutMs)) {
            closesocket(s);
            continue;
        }
        gethostname(hostName, sizeof hostName);
        const int index = AddConnection(s, target, address);
        {
            std::lock_guard lock(stateLock);
            connections[index].hasPlayer = true;
            connections[index].remoteId = 0;
            if (opponentSerial == 0) opponentSerial = connections[index].serial;
        }
        StartReceiver(index);
        return true;
    }
    g_netLinkStatus = 2;
    return false;
}

bool NetLink::ConnectToHost(const char* address) {
    return ConnectRecord(address, kNetConnectTimeoutMs, 1);
}

bool NetLink::ConnectToPeer(const char* address) {
    // A peer connection is refused once the table holds maxConnections records.
    if (connectionCount >= maxConnections) return false;
    return ConnectRecord(address, kNetReconnectDelayMs, 1);
}

// The host stores the name as player 0 and sends it to everyone. A client must have its id from
// the host first and stores the name under that id. Either way the tag carries the name's first
// kNetTagSize bytes.
bool NetLink::SetName(const char* name) {
    if (!name) return false;
    std::uint8_t tag[kNetTagSize] = {};
    CopyTag(tag, name);
    if (isHost) {
        std::int32_t id;
        {
            std::lock_guard lock(stateLock);
            std::snprintf(players[0].name, sizeof players[0].name, "%s", name);
            id = ownId;
        }
        std::uint8_t payload[4];
        WriteI32(payload, id);
        QueueToAll(-1, kNetName, payload, tag, 4);
        return true;
    }
    if (!idAssigned) return false;
    std::int32_t id;
    {
        std::lock_guard lock(stateLock);
        id = connectionCount > 0 ? connections[0].localId : ownId.load();
        if (!IdInRange(id, kNetMaxConnections)) return false;
        std::snprintf(players[id].name, sizeof players[id].name, "%s", name);
    }
    std::uint8_t payload[4];
    WriteI32(payload, id);
    QueueMessage(0, kNetName, payload, tag, 4);
    return true;
}

// Any mode other than 0 or 1 changes nothing. Start reads peerMode to decide whether a client
// listens as well.
void NetLink::SetMode(int mode) {
    if (mode == 1) {
        peerMode = 1;
        maxConnections = kNetPeerModeConnections;
    } else if (mode == 0) {
        peerMode = 0;
        maxConnections = kNetMaxConnections;
    }
}

// In peer mode the frame is a DATAS, which receivers only deliver. Otherwise it is a
// MSG/DATAS_CSC, which a host also relays to its other connections.
void NetLink::BroadcastData(const void* payload, const void* tag, std::uint32_t length) {
    if (!started) return;
    QueueToAll(-1, peerMode ? kNetDatas : kNetDataCsc, payload, tag, length);
}

// The opponent is found by serial, so it is still reached after records shift. Nothing is sent
// when it has gone or has no player yet.
void NetLink::SendToOpponent(const void* payload, const void* tag, std::uint32_t length) {
    if (!started) return;
    int k;
    std::uint32_t serial;
    {
        std::lock_guard lock(stateLock);
        k = IndexOfSerial(opponentSerial);
        if (k < 0 || !connections[k].hasPlayer) return;
        serial = opponentSerial;
    }
    QueueFor(serial, k, peerMode ? kNetDatas : kNetDataCsc, payload, tag, length);
}

void NetLink::Disconnect() {
    if (!started) return;
    // A host leaving sends the address text of connection 0 to everyone. Connection 0 gets a
    // migration frame and becomes host; every other connection gets a new-server frame and
    // connects to it.
    if (isHost) {
        // A leaving host takes nobody new: its listener goes before the migration frames, so that a
        // client following the new host cannot land in this one's queue.
        const SOCKET listener = listenSocket.exchange(INVALID_SOCKET);
        if (listener != INVALID_SOCKET) closesocket(listener);
        std::string text;
        int count;
        {
            std::lock_guard lock(stateLock);
            count = connectionCount;
            if (count > 0) text = connections[0].addressText;
        }
        if (count > 0) {
            const auto length = static_cast<std::uint32_t>(text.size() + 1);
            QueueMessage(0, kNetServerMigratedHere, text.c_str(), nullptr, length);
            for (int i = 1; i < count; i++)
                QueueMessage(static_cast<std::uint16_t>(i), kNetNewServer, text.c_str(), nullptr, length);
        }
    } else if (peerMode) {
        QueueToAll(-1, kNetLogout, nullptr, nullptr, 0);
    } else {
        QueueMessage(0, kNetLogout, nullptr, nullptr, 0);
    }
    // Waits up to kNetDisconnectLimitMs for the network thread to send everything queued.
    for (int waited = 0; !IsSendQueueEmpty() && waited < kNetDisconnectLimitMs; waited += kPassSleepMs)
        Sleep(kPassSleepMs);
    if (IsSendQueueEmpty()) return;
    Trace("net: frames left unsent at disconnect");
    // Freeing them here would pull a frame from under the network thread's send; a thread that no longer
    // runs leaves them to Close and the next start.
    discardUnsent = 1;
    // Waits up to kCloseGraceMs for SendPass to clear the queue and reset the flag.
    for (int waited = 0; discardUnsent && waited < kCloseGraceMs; waited += kPassSleepMs) Sleep(kPassSleepMs);
}

void NetLink::Close() {
    if (!started) return;
    stop = 1;
    // Gives the network thread time to finish its current pass and see `stop` before it is
    // terminated.
    Sleep(kCloseGraceMs);
    // The network thread first: it is the one that starts and stops receivers.
    if (thread) TerminateThread(thread, 0);
    thread = nullptr;
    for (NetReceiveSlot& slot : slots) {
        if (slot.connection == -1) continue;
        StopReceiver(slot.connection);
    }
    {
        std::lock_guard lock(stateLock);
        for (int i = 0; i < connectionCount; i++) {
            closesocket(connections[i].socket);
            connections[i].socket = INVALID_SOCKET;
        }
    }
    const SOCKET listener = listenSocket.exchange(INVALID_SOCKET);
    if (listener != INVALID_SOCKET) closesocket(listener);
    started = 0;
}

// One pass after another until Close sets `stop`.
DWORD NetLink::ThreadProc() {
    while (!stop) RunPass();
    return 0;
}

void NetLink::RunPass() {
    // The sleep paces every pass, so the name-request countdown is counted in passes of at least
    // kPassSleepMs.
    Sleep(kPassSleepMs);
    if (nameRequestCountdown > 0) nameRequestCountdown--;
    SendPass();
    AcceptPass();
    if (!isHost) NamingPass();
    DispatchOne();
}

void NetLink::SendPass() {
    // sendBusy stays 1 for the whole pass, including the discard that Disconnect asks for.
    sendBusy = 1;
    if (discardUnsent) {
        std::lock_guard lock(sendLock);
        sendQueue.Clear();
        discardUnsent = 0;
    }
    if (!IsSendQueueEmpty()) {
        for (int c = 0; c < connectionCount; c++) {
            Node* node = FindQueuedFor(c);
            if (node) SendQueued(c, node);
        }
    }
    sendBusy = 0;
}

// Only a host or a peer-mode machine takes connections, one per pass. allConnected drops to 0
// because a newcomer has not been named or counted yet.
void NetLink::AcceptPass() {
    if (!isHost && !peerMode) return;
    const SOCKET listener = listenSocket;
    if (listener == INVALID_SOCKET) return;
    sockaddr_in peer{};
    int size = sizeof peer;
    SOCKET s = accept(listener, reinterpret_cast<sockaddr*>(&peer), &size);
    if (s == INVALID_SOCKET) return;
    if (connectionCount + 1 >= maxConnections) {
        Trace("net: connection refused, the table is full");
        closesocket(s);
        return;
    }
    char text[kAddressTextSize];
    FormatAddress(peer, text, sizeof text);
    const int index = AddConnection(s, peer, text);
    StartReceiver(index);
    allConnected = 0;
}

// On a client: while any known player's name is unknown, and no name request is queued or due, it
// sends one request. If no player is present after ALL_CONNECTED, it marks itself present and
// sends its status. A waitCount set by HandleNewServer yields one WAIT MESSAGE.
void NetLink::NamingPass() {
    bool unknown = false;
    bool anyPresent = false;
    std::int32_t ownEntry = -1;
    char ownName[kNetTagSize] = {};
    {
        std::lock_guard lock(stateLock);
        const int count = std::min<int>(playerCount, kNetMaxConnections);
        for (int i = 0; i < count; i++) {
            if (std::strcmp(players[i].name, kUnknownName) == 0) unknown = true;
            if (players[i].present) anyPresent = true;
        }
        if (connectionCount > 0) ownEntry = connections[0].localId;
        // The own name is copied under the lock, so the re-announcement below is sent without
        // holding it.
        if (IdInRange(ownEntry, kNetMaxConnections)) CopyTag(ownName, players[ownEntry].name);
    }
    if (unknown) {
        bool requestQueued = false;
        {
            std::lock_guard lock(sendLock);
            for (Node* node = sendQueue.first; node && !requestQueued; node = node->next)
                requestQueued = node->data.type == kNetRequestNames;
        }
        if (!requestQueued && nameRequestCountdown == 0) {
            nameRequestCountdown = kNameRequestPasses;
            QueueMessage(0, kNetRequestNames, nullptr, nullptr, 0);
            if (++nameRequestCount > kNameRequestsBeforeReannounce) {
                nameRequestCount = 0;
                if (idAssigned && IdInRange(ownEntry, kNetMaxConnections)) {
                    std::uint8_t payload[4];
                    WriteI32(payload, ownEntry);
                    QueueMessage(0, kNetName, payload, ownName, 4);
                }
            }
        }
    }
    if (!anyPresent && allConnected && IdInRange(ownEntry, kNetMaxConnections)) {
        {
            std::lock_guard lock(stateLock);
            players[ownEntry].present = 1;
        }
        QueueId(0, kNetStatus, ownEntry);
    }
    if (waitCount > 0 && !allConnected) {
        // Only the count of 1 that HandleNewServer sets sends a WAIT MESSAGE; either way the count
        // is cleared, so it goes at most once.
        if (waitCount == 1) {
            Sleep(kWaitMessageSleepMs);
            QueueMessage(0, kNetWaitMessage, nullptr, nullptr, 0);
        }
        waitCount = 0;
    }
}

// The head is taken out under the lock and handled without it, so handlers may queue frames or
// drop connections. A frame its handler refuses goes back at the tail, counted again, and is tried
// after the others.
void NetLink::DispatchOne() {
    std::unique_ptr<Node> head;
    {
        std::lock_guard lock(receiveLock);
        if (!receiveQueue.first) return;
        head.reset(receiveQueue.first);
        Unlink(receiveQueue, head.get());
        if (head->data.slot >= 0) slots[head->data.slot].queued--;
    }
    if (DispatchFrame(head->data)) return;
    std::lock_guard lock(receiveLock);
    if (head->data.slot >= 0) slots[head->data.slot].queued++;
    Append(receiveQueue, head.release());
}

// An offset skips leading bytes, such as the target id of MSG EXCEPT. An empty rest, or no
// callback, counts as handled; otherwise onData's answer decides whether the frame is tried again.
bool NetLink::Deliver(const NetFrame& frame, int k, int offset) {
    const int length = frame.length - offset;
    if (length <= 0 || !onData) return true;
    NetDataEvent event{frame.tag, frame.payload + offset, length, connections[k].remoteId, frame.type};
    return onData(&event);
}

namespace {

// Who may send a frame of a type, as the machine that receives it sees the sender.
enum class FrameSender : std::uint8_t {
    Anyone,
    OurHost,       // a client takes it from the host it joined (connection 0) only
    PeerListHost,  // as OurHost, and only in peer mode
    Joining,       // a host takes it, or any machine in peer mode; never a host-client client
    Client,        // only a host takes it
    // Host-client mode: the host takes it from a logged-in client about that client's own id, a
    // client from its host only. Peer mode: anyone.
    Itself,
    ItselfInEitherMode,  // as Itself in host-client mode, whichever the mode
};

// The ids at the head of a frame's payload, and the ranges they must lie in.
enum class FrameIds : std::uint8_t {
    None,
    Assigned,      // the receiver's new id and the sender's, each in [0, 64)
    Relogin,       // the receiver's id (-1: it keeps its own) and the sender's, in [0, 64)
    Count,         // a player count in [1, maxConnections]
    Player,        // a player id in [0, maxConnections)
    PlayerOrNone,  // a player id, or -1 for none
};

// The bytes an id check reads from the payload's head; RuleFor's table has each minLength at least
// this large.
constexpr std::uint16_t BytesOf(FrameIds ids) {
    switch (ids) {
    case FrameIds::None: return 0;
    case FrameIds::Assigned:
    case FrameIds::Relogin: return 8;
    default: return 4;
    }
}

const char* const kNotOurHost = " from a machine that is not our host";

// Returns true so a refused frame is removed like a handled one, not retried.
bool Drop(const char* why, const NetFrame& frame, int connection) {
    TraceFrame(why, frame, connection);
    return true;
}

// The ids' refusal, completing the frame's noun; null when they lie in their ranges.
const char* IdRefusal(const NetLink& link, FrameIds ids, const NetFrame& frame) {
    const std::int32_t first = BytesOf(ids) >= 4 ? ReadI32(frame, 0) : 0;
    const std::int32_t second = BytesOf(ids) >= 8 ? ReadI32(frame, 4) : 0;
    switch (ids) {
    case FrameIds::None: return nullptr;
    case FrameIds::Assigned:
        return IdInRange(first, kNetMaxConnections) && IdInRange(second, kNetMaxConnections) ? nullptr
                                                                                           : " out of range";
    case FrameIds::Relogin:
        return (first == -1 || IdInRange(first, kNetMaxConnections)) && IdInRange(second, kNetMaxConnections)
                   ? nullptr
                   : " ids out of range";
    case FrameIds::Count: return first >= 1 && first <= link.maxConnections ? nullptr : " out of range";
    case FrameIds::Player: return IdInRange(first, link.maxConnections) ? nullptr : " for an id out of range";
    case FrameIds::PlayerOrNone:
        return first == -1 || IdInRange(first, link.maxConnections) ? nullptr : " for an id out of range";
    }
    return nullptr;
}

// The sender's refusal, completing the frame's noun; null when it may send the frame.
const char* SenderRefusal(const NetLink& link, FrameSender sender, const NetFrame& frame, int k) {
    const bool fromOurHost = !link.isHost && k == 0;
    switch (sender) {
    case FrameSender::Anyone: return nullptr;
    case FrameSender::OurHost: return fromOurHost ? nullptr : kNotOurHost;
    case FrameSender::PeerListHost:
        return link.peerMode && fromOurHost ? nullptr : " outside peer mode or not from the host";
    case FrameSender::Joining: return link.isHost || link.peerMode ? nullptr : " on a client";
    case FrameSender::Client: return link.isHost ? nullptr : " on a client";
    case FrameSender::Itself:
        if (link.peerMode) return nullptr;
        [[fallthrough]];
    case FrameSender::ItselfInEitherMode:
        if (!link.isHost) return k == 0 ? nullptr : kNotOurHost;
        return link.connections[k].hasPlayer && ReadI32(frame, 0) == link.connections[k].remoteId ? nullptr
                                                                                       : " for another player";
    }
    return nullptr;
}

}  // namespace

// A frame of its type is handled only when it is at least minLength long, its ids lie in their ranges
// and its sender may send it, checked in that order; a refusal's Trace names the frame by its noun.
struct NetLink::FrameRule {
    std::uint16_t type;
    const char* noun;
    std::uint16_t minLength;
    FrameIds ids;
    FrameSender sender;
    bool (NetLink::*handle)(const NetFrame& frame, int connection);
};

// A linear scan of the static table; the pointer it returns stays valid for the whole run.
const NetLink::FrameRule* NetLink::RuleFor(std::uint16_t type) {
    using I = FrameIds;
    using S = FrameSender;
    static constexpr FrameRule kRules[] = {
        {kNetLogin, "LOGIN", 0, I::None, S::Joining, &NetLink::HandleLogin},
        {kNetDataCsc, "MSG/DATAS_CSC", 0, I::None, S::Anyone, &NetLink::HandleDataForAll},
        {kNetServerMigratedHere, "migration", 0, I::None, S::OurHost, &NetLink::HandleServerMigrated},
        {kNetLogout, "LOGOUT", 0, I::None, S::Anyone, &NetLink::HandleLogout},
        {kNetNewServer, "new server", 0, I::None, S::OurHost, &NetLink::HandleNewServer},
        {kNetReLogin, "RE_LOGIN", 8, I::Relogin, S::Joining, &NetLink::HandleReLogin},
        {kNetConnectionNumber, "player id", 8, I::Assigned, S::OurHost, &NetLink::HandleConnectionNumber},
        {kNetName, "name", 4, I::Player, S::Itself, &NetLink::HandleName},
        {kNetNumberOfConnected, "player count", 4, I::Count, S::OurHost, &NetLink::HandlePlayerCount},
        {kNetRequestNames, "name request", 0, I::None, S::Client, &NetLink::HandleRequestNames},
        {kNetMsgTo, "MSGTO", 4, I::None, S::Anyone, &NetLink::HandleMsgTo},
        {kNetConnections, "peer list", kPeerListSize, I::None, S::PeerListHost, &NetLink::HandleConnections},
        {kNetDatas, "DATAS", 0, I::None, S::Anyone, &NetLink::HandleData},
        {kNetAllConnected, "ALL_CONNECTED", 0, I::None, S::OurHost, &NetLink::HandleAllConnected},
        {kNetStatus, "status", 4, I::Player, S::Itself, &NetLink::HandleStatus},
        {kNetDisable, "DISABLE", 4, I::PlayerOrNone, S::ItselfInEitherMode, &NetLink::HandleDisable},
        {kNetWaitMessage, "WAIT MESSAGE", 0, I::None, S::Client, &NetLink::HandleWaitMessage},
        {kNetMsgExcept, "MSG EXCEPT", 4, I::None, S::Anyone, &NetLink::HandleMsgExcept},
        {kNetMsg, "MSG", 0, I::None, S::Anyone, &NetLink::HandleData},
    };
    static_assert(std::ranges::all_of(kRules, [](const FrameRule& rule) { return rule.minLength >= BytesOf(rule.ids); }),
                  "a frame's ids are read from its checked length");
    for (const FrameRule& rule : kRules)
        if (rule.type == type) return &rule;
    return nullptr;
}

// The serial is looked up first, so a frame from a dropped connection never reaches a handler
// under another connection's shifted index. The checks go length, then ids, then sender, and the
// first refusal is traced.
bool NetLink::DispatchFrame(const NetFrame& frame) {
    const int k = IndexOfSerial(frame.serial);
    if (k < 0) return Drop("frame of a closed connection dropped", frame, frame.connection);
    const FrameRule* rule = RuleFor(frame.type);
    if (!rule) return Drop("unknown frame type", frame, k);
    std::string why;
    if (frame.length < rule->minLength) {
        why = std::string("short ") + rule->noun;
    } else if (const char* ids = IdRefusal(*this, rule->ids, frame)) {
        why = std::string(rule->noun) + ids;
    } else if (const char* sender = SenderRefusal(*this, rule->sender, frame, k)) {
        why = std::string(rule->noun) + sender;
    }
    if (!why.empty()) return Drop(why.c_str(), frame, k);
    return (this->*rule->handle)(frame, k);
}

// A host relays the data as MSG to every connection except the sender, then delivers it locally.
bool NetLink::HandleDataForAll(const NetFrame& frame, int k) {
    if (isHost) QueueToAll(k, kNetMsg, frame.payload, frame.tag, frame.length);
    return Deliver(frame, k, 0);
}

bool NetLink::HandleData(const NetFrame& frame, int k) {
    return Deliver(frame, k, 0);
}

// The payload holds the receiver's new id, then the sender's. From now on SetName and NamingPass
// may use the id.
bool NetLink::HandleConnectionNumber(const NetFrame& frame, int) {
    std::lock_guard lock(stateLock);
    ownId = ReadI32(frame, 0);
    connections[0].localId = ownId;
    connections[0].remoteId = ReadI32(frame, 4);
    idAssigned = 1;
    return true;
}

// IdRefusal has checked the id, so it indexes players directly. The terminator written at index
// kNetTagSize makes a full 8-byte tag a string. A host passes the name to everyone else.
bool NetLink::HandleName(const NetFrame& frame, int k) {
    const std::int32_t id = ReadI32(frame, 0);
    {
        std::lock_guard lock(stateLock);
        std::memcpy(players[id].name, frame.tag, kNetTagSize);
        players[id].name[kNetTagSize] = '\0';
        players[id].present = 1;
    }
    if (isHost) QueueToAll(k, kNetName, frame.payload, frame.tag, 4);
    return true;
}

// allConnected drops so the client waits for a fresh ALL_CONNECTED once the count changes.
bool NetLink::HandlePlayerCount(const NetFrame& frame, int) {
    playerCount = ReadI32(frame, 0);
    allConnected = 0;
    return true;
}

// The first 4 bytes name the target player. The rest goes as MSG to the first connection holding
// that player, and minLength 4 keeps length - 4 from wrapping.
bool NetLink::HandleMsgTo(const NetFrame& frame, int k) {
    const std::int32_t target = ReadI32(frame, 0);
    for (int i = 0; i < connectionCount; i++) {
        if (connections[i].hasPlayer && connections[i].remoteId == target) {
            QueueMessage(static_cast<std::uint16_t>(i), kNetMsg, frame.payload + 4, frame.tag, frame.length - 4u);
            return true;
        }
    }
    return Drop("MSGTO for an id that no connection has", frame, k);
}

bool NetLink::HandleAllConnected(const NetFrame&, int) {
    allConnected = 1;
    waitCount = 0;
    return true;
}

// A host passes the status to everyone else and answers the sender with its own, so both sides
// know who is present.
bool NetLink::HandleStatus(const NetFrame& frame, int k) {
    const std::int32_t id = ReadI32(frame, 0);
    {
        std::lock_guard lock(stateLock);
        players[id].present = 1;
    }
    if (isHost) {
        QueueIdToAll(k, kNetStatus, id);
        QueueId(k, kNetStatus, ownId);
    }
    return true;
}

// An id of -1 renames nobody. A host-client host passes the id on to every connection, the sender
// included.
bool NetLink::HandleDisable(const NetFrame& frame, int) {
    const std::int32_t id = ReadI32(frame, 0);
    if (id != -1) {
        std::lock_guard lock(stateLock);
        std::snprintf(players[id].name, sizeof players[id].name, "%s", kDisabledName);
    }
    if (isHost && !peerMode) QueueIdToAll(-1, kNetDisable, id);
    return true;
}

// Each connection counts once, however often it sends. When as many have arrived as there are
// connections, for example the third of three, everyone gets ALL_CONNECTED, with a pause of
// kWaitMessageSleepMs before and after.
bool NetLink::HandleWaitMessage(const NetFrame& frame, int k) {
    if (connections[k].waitSeen) return Drop("repeated WAIT MESSAGE", frame, k);
    connections[k].waitSeen = true;
    if (++waitCount >= connectionCount) {
        waitCount = 0;
        Sleep(kWaitMessageSleepMs);
        QueueToAll(-1, kNetAllConnected, nullptr, nullptr, 0);
        Sleep(kWaitMessageSleepMs);
    }
    return true;
}

// Forwards the rest to each connection whose remote id differs from the excluded one, and delivers
// it locally unless the excluded id is 0.
bool NetLink::HandleMsgExcept(const NetFrame& frame, int k) {
    const std::int32_t excluded = ReadI32(frame, 0);
    for (int i = 0; i < connectionCount; i++) {
        if (connections[i].remoteId != excluded)
            QueueMessage(static_cast<std::uint16_t>(i), kNetMsg, frame.payload + 4, frame.tag, frame.length - 4u);
    }
    if (excluded == 0) return true;
    return Deliver(frame, k, 4);
}

// The newcomer gets the next id, playerCount. For example, with 2 players it gets id 2 and
// everyone hears a count of 3. playerCount rises only after SendPeerList, which therefore sees the
// count before the newcomer.
bool NetLink::HandleLogin(const NetFrame& frame, int k) {
    if (connections[k].hasPlayer) return Drop("second LOGIN on one connection", frame, k);
    if (playerCount >= maxConnections) return Drop("LOGIN with every player place taken", frame, k);
    const std::int32_t newId = playerCount;
    {
        std::lock_guard lock(stateLock);
        connections[k].remoteId = newId;
        connections[k].localId = ownId;
        connections[k].hasPlayer = true;
        players[newId].present = 1;
        // The first machine that logs in is the opponent; one that logs in later never takes its place.
        if (opponentSerial == 0) opponentSerial = connections[k].serial;
    }
    std::uint8_t payload[8];
    WriteI32(payload, newId);
    WriteI32(payload + 4, ownId);
    QueueMessage(static_cast<std::uint16_t>(k), kNetConnectionNumber, payload, nullptr, 8);
    QueueIdToAll(-1, kNetNumberOfConnected, newId + 1);
    if (peerMode) SendPeerList(k);
    playerCount = newId + 1;
    return true;
}

// With playerCount n, up to n - 1 entries are listed, and no more than kPeerListEntries or the
// connections held. For example, a host with one earlier joiner (n 2) lists connection 0's address
// and id; the first joiner gets an empty list.
void NetLink::SendPeerList(int k) {
    std::uint8_t payload[kPeerListSize] = {};
    const std::int32_t n = playerCount;
    WriteI32(payload, n);
    const int entries = std::min({n - 1, kPeerListEntries, static_cast<int>(connectionCount)});
    for (int i = 0; i < entries; i++) {
        std::strncpy(reinterpret_cast<char*>(payload + 4 + i * kAddressTextSize), connections[i].addressText.c_str(),
                     kAddressTextSize - 1);
        WriteI32(payload + 4 + kPeerListEntries * kAddressTextSize + i * 4, connections[i].remoteId);
    }
    QueueMessage(static_cast<std::uint16_t>(k), kNetConnections, payload, nullptr, kPeerListSize);
}

// The player and id are read before DropConnection shifts the records. In host-client mode
// everyone then hears the departed id as DISABLE.
bool NetLink::HandleLogout(const NetFrame&, int k) {
    const bool hadPlayer = connections[k].hasPlayer;
    const std::int32_t departed = connections[k].remoteId;
    DropConnection(k);
    if (hadPlayer) RemovePlayerEntry(departed);
    if (!peerMode && hadPlayer) QueueIdToAll(-1, kNetDisable, departed);
    return true;
}

// This client becomes host. The old host, id 0, leaves and ids shift down, so its own id becomes
// localId - 1; for example 1 becomes 0. In host-client mode every connection goes and it listens
// again.
bool NetLink::HandleServerMigrated(const NetFrame& frame, int k) {
    if (char address[kAddressTextSize];
        !ReadAddressText(frame.payload, std::min<int>(frame.length, kAddressTextSize), address))
        return Drop("migration without a dotted address", frame, k);
    if (connections[k].localId - 1 < 0) return Drop("migration that would leave no id", frame, k);
    ownId = connections[k].localId - 1;
    if (connectionCount > 0) DropConnection(0);
    isHost = 1;
    RemovePlayerEntry(0);
    {
        std::lock_guard lock(stateLock);
        for (int i = 0; i < std::min<int>(playerCount, kNetMaxConnections); i++) players[i].present = 0;
        if (IdInRange(ownId, kNetMaxConnections)) players[ownId].present = 1;
    }
    if (!peerMode) {
        allConnected = 0;
        // Other connections of a host-client client would be only to the old host, which is gone.
        DropAllConnections();
        if (!ListenAgain()) Trace("net: the new host cannot listen");
    }
    if (onHostMigrated) onHostMigrated();
    waitCount = 0;
    return true;
}

// The old host may still hold the port for a moment after it has told us to take over.
bool NetLink::ListenAgain() {
    for (int attempt = 0; attempt < kNetReconnectAttempts; attempt++) {
        if (attempt > 0) Sleep(kNetReconnectDelayMs);
        if (Listen()) {
            g_netLinkStatus = 0;
            return true;
        }
    }
    return false;
}

// In host-client mode this client drops everything and connects to the new host. It sends RE_LOGIN
// with -1 (the host keeps its id) and its own id lowered by one, for example 3 becomes 2. Names
// shift down one place. If the new host cannot be reached, it stays alone as one player.
bool NetLink::HandleNewServer(const NetFrame& frame, int k) {
    char address[kAddressTextSize];
    if (!ReadAddressText(frame.payload, std::min<int>(frame.length, kAddressTextSize), address))
        return Drop("new server address not a dotted IPv4", frame, k);
    const std::int32_t formerLocalId = connections[0].localId;
    if (playerCount > 1) {
        std::lock_guard lock(stateLock);
        for (int i = 0; i + 1 < kNetMaxConnections; i++) players[i] = players[i + 1];
        std::snprintf(players[kNetMaxConnections - 1].name, sizeof players[0].name, "%s", kUnknownName);
        players[kNetMaxConnections - 1].present = 0;
    }
    bool alone = false;
    if (!peerMode) {
        allConnected = 0;
        DropAllConnections();
        if (ConnectRecord(address, kNetReconnectDelayMs, kNetReconnectAttempts)) {
            g_netLinkStatus = 0;
            std::uint8_t payload[8];
            WriteI32(payload, -1);
            WriteI32(payload + 4, formerLocalId - 1);
            QueueMessage(0, kNetReLogin, payload, nullptr, 8);
        } else {
            Trace("net: the new host cannot be reached");
            alone = true;
        }
    } else if (connectionCount > 0) {
        DropConnection(0);
    }
    if (alone) {
        playerCount = 1;
    } else if (playerCount > 0) {
        playerCount--;
    }
    isHost = 0;
    {
        std::lock_guard lock(stateLock);
        for (int i = 0; i < maxConnections; i++) players[i].present = 0;
    }
    allConnected = 0;
    // Makes NamingPass send one WAIT MESSAGE so the new host can count this client.
    waitCount = 1;
    return true;
}

// Gives the connection a player with the ids the sender states; no new id is taken. The answer
// holds the sender's id, then this machine's id.
bool NetLink::HandleReLogin(const NetFrame& frame, int k) {
    if (connections[k].hasPlayer) return Drop("RE_LOGIN on a logged-in connection", frame, k);
    const std::int32_t receiverId = ReadI32(frame, 0);
    const std::int32_t senderId = ReadI32(frame, 4);
    {
        std::lock_guard lock(stateLock);
        connections[k].localId = receiverId == -1 ? ownId.load() : receiverId;
        connections[k].remoteId = senderId;
        connections[k].hasPlayer = true;
        players[senderId].present = 1;
    }
    std::uint8_t payload[8];
    WriteI32(payload, connections[k].remoteId);
    WriteI32(payload + 4, connections[k].localId);
    QueueMessage(static_cast<std::uint16_t>(k), kNetConnectionNumber, payload, nullptr, 8);
    return true;
}

// Accepted once per join. The joiner connects to each listed peer, up to n - 1 and while the table
// has room, and sends it RE_LOGIN with the peer's id and its own. Entries with a bad address or id
// are skipped.
bool NetLink::HandleConnections(const NetFrame& frame, int k) {
    if (connectionsListed) return Drop("second peer list", frame, k);
    connectionsListed = true;
    const std::int32_t n = ReadI32(frame, 0);
    if (n < 1 || n > kPeerListEntries + 1) return Drop("peer list count out of range", frame, k);
    const std::int32_t own = connections[0].localId;
    for (int i = 0; i < n - 1 && connectionCount < maxConnections; i++) {
        char address[kAddressTextSize];
        const std::int32_t id = ReadI32(frame, 4 + kPeerListEntries * kAddressTextSize + i * 4);
        if (!ReadAddressText(frame.payload + 4 + i * kAddressTextSize, kAddressTextSize, address) ||
            !IdInRange(id, kNetMaxConnections)) {
            TraceFrame("peer list entry skipped", frame, k);
            continue;
        }
        if (!ConnectToPeer(address)) continue;
        // ConnectToPeer has just appended the new record, so it is the last one.
        const int index = connectionCount - 1;
        {
            std::lock_guard lock(stateLock);
            connections[index].remoteId = id;
            connections[index].localId = own;
        }
        std::uint8_t payload[8];
        WriteI32(payload, id);
        WriteI32(payload + 4, own);
        QueueMessage(static_cast<std::uint16_t>(index), kNetReLogin, payload, nullptr, 8);
    }
    std::lock_guard lock(stateLock);
    if (IdInRange(own, kNetMaxConnections)) players[own].present = 1;
    return true;
}

// A host answers only once every known name is in. The requester then gets one NAME for each other
// connection's player and one for the host, and everyone gets ALL_CONNECTED.
bool NetLink::HandleRequestNames(const NetFrame& frame, int k) {
    if (!connections[k].hasPlayer) return Drop("name request before LOGIN", frame, k);
    struct Announcement {
        std::int32_t id;
        char tag[kNetTagSize];
    };
    // At most one entry per connection plus the host's own, hence one more than
    // kNetMaxConnections.
    Announcement announcements[kNetMaxConnections + 1];
    int count = 0;
    {
        std::lock_guard lock(stateLock);
        const int known = std::min<int>(playerCount, kNetMaxConnections);
        for (int i = 0; i < known; i++) {
            if (std::strcmp(players[i].name, kUnknownName) == 0) {
                Trace("net: name request left unanswered, a name is still unknown");
                return true;
            }
        }
        for (int i = 0; i < connectionCount; i++) {
            const std::int32_t id = connections[i].remoteId;
            if (i == k || !IdInRange(id, kNetMaxConnections)) continue;
            announcements[count].id = id;
            CopyTag(announcements[count].tag, players[id].name);
            count++;
        }
        if (IdInRange(ownId, kNetMaxConnections)) {
            announcements[count].id = ownId;
            CopyTag(announcements[count].tag, players[ownId].name);
            count++;
        }
    }
    for (int i = 0; i < count; i++) {
        std::uint8_t payload[4];
        WriteI32(payload, announcements[i].id);
        QueueMessage(static_cast<std::uint16_t>(k), kNetName, payload, announcements[i].tag, 4);
    }
    QueueToAll(-1, kNetAllConnected, nullptr, nullptr, 0);
    allConnected = 1;
    return true;
}

std::string NetLink::PlayerName(int id) {
    std::lock_guard lock(stateLock);
    if (!IdInRange(id, kNetMaxConnections)) return {};
    // strnlen keeps the length within the field, so a name without a NUL is still read safely.
    return std::string(players[id].name, strnlen(players[id].name, sizeof players[id].name));
}

bool NetLink::PlayerPresent(int id) {
    std::lock_guard lock(stateLock);
    return IdInRange(id, kNetMaxConnections) && players[id].present != 0;
}

// -1 once the opponent's connection has dropped or has no player yet.
int NetLink::OpponentId() {
    std::lock_guard lock(stateLock);
    const int k = IndexOfSerial(opponentSerial);
    if (k < 0 || !connections[k].hasPlayer) return -1;
    return connections[k].remoteId;
}

// Starts the socket library at version 1.1 only when NetStartup has not, and cleans it up only
// then. If starting fails, the last host name stays.
const char* NetLink::HostName() {
    const bool startedHere = !g_winsockStarted;
    WSADATA data;
    if (startedHere && WSAStartup(MAKEWORD(1, 1), &data) != 0) return hostName;
    gethostname(hostName, sizeof hostName);
    if (startedHere) WSACleanup();
    return hostName;
}

const char* NetLink::LocalAddress() {
    const bool startedHere = !g_winsockStarted;
    WSADATA data;
    if (startedHere && WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        std::snprintf(localAddressText, sizeof localAddressText, "0.0.0.0");
        return localAddressText;
    }
    // Nothing resolved leaves "0.0.0.0", never the text of an earlier call.
    std::snprintf(localAddressText, sizeof localAddressText, "0.0.0.0");
    // Up to kLocalAddressTries lookups, kPassSleepMs apart, stopping at the first address whose
    // four octets do not sum to kBroadcastOctetSum. If every try resolves to that sum, the last
    // one formatted is returned.
    for (int attempt = 0; attempt < kLocalAddressTries; attempt++) {
        Sleep(kPassSleepMs);
        gethostname(hostName, sizeof hostName);
        if (!ResolveAddress(hostName, kLocalAddressPort, &localAddress)) continue;
        FormatAddress(localAddress, localAddressText, sizeof localAddressText);
        const auto& b = localAddress.sin_addr.S_un.S_un_b;
        if (b.s_b1 + b.s_b2 + b.s_b3 + b.s_b4 != kBroadcastOctetSum) break;
    }
    if (startedHere) WSACleanup();
    return localAddressText;
}

namespace {

// Null text gives INADDR_ANY. A dotted text is used as it stands, otherwise the first address from
// a name lookup. With refuseBroadcast, a result equal to INADDR_NONE is refused.
bool Resolve(const char* text, std::uint32_t port, sockaddr_in* out, bool refuseBroadcast) {
    if (!out) return false;
    *out = sockaddr_in{};
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<u_short>(port));
    if (!text) {
        out->sin_addr.s_addr = INADDR_ANY;
        return true;
    }
    const std::uint32_t dotted = inet_addr(text);
    if (dotted != INADDR_NONE) {
        out->sin_addr.s_addr = dotted;
    } else {
        hostent* host = gethostbyname(text);
        if (!host || !host->h_addr_list || !host->h_addr_list[0]) return false;
        std::memcpy(&out->sin_addr.s_addr, host->h_addr_list[0], 4);
    }
    if (refuseBroadcast && out->sin_addr.s_addr == INADDR_NONE) return false;
    return true;
}

}  // namespace

bool ResolveAddress(const char* text, std::uint32_t port, sockaddr_in* out) {
    return Resolve(text, port, out, true);
}

bool ResolveBroadcastAddress(const char* text, std::uint32_t port, sockaddr_in* out) {
    return Resolve(text, port, out, false);
}

// Succeeds only when the library starts at exactly version 1.1. Otherwise it cleans up a start
// that succeeded and marks both statuses 4.
bool NetStartup() {
    g_winsockStarted = 1;
    WSADATA data;
    const int result = WSAStartup(MAKEWORD(1, 1), &data);
    if (result != 0 || data.wVersion != MAKEWORD(1, 1)) {
        if (result == 0) WSACleanup();
        g_netLinkStatus = 4;
        g_discoveryStatus = 4;
        g_winsockStarted = 0;
        return false;
    }
    return true;
}

void NetCleanup() {
    if (!g_winsockStarted) return;
    // A blocking call still running makes cleanup fail with WSAEINPROGRESS, so the call is
    // cancelled and cleanup tried once more.
    if (WSACleanup() == SOCKET_ERROR && WSAGetLastError() == WSAEINPROGRESS) {
        WSACancelBlockingCall();
        WSACleanup();
    }
    g_winsockStarted = 0;
}

void OnHostMigrated() {}

// Every start resets the link, takes its port from g_gamePort and sets its data and migration
// callbacks.
bool NetStart(const char* address) {
    // Resetting a running link would free its queues under its threads.
    if (g_netLink.started) g_netLink.Close();
    g_netLink.Reset();
    g_netLink.port = g_gamePort;
    g_netLink.onData = OnNetData;
    g_netLink.onHostMigrated = OnHostMigrated;
    return g_netLink.Start(address);
}

const char* NetHostName() {
    return g_netLink.HostName();
}

const char* NetLocalAddress() {
    return g_netLink.LocalAddress();
}

void NetSetMode(int mode) {
    g_netLink.SetMode(mode);
}

void NetStop() {
    g_netLink.Close();
}

// Nothing is queued until the link has started.
void NetSend(const void* payload, const void* tag, std::uint32_t length) {
    g_netLink.BroadcastData(payload, tag, length);
}

// Reaches only the first machine that logged in or was connected to, as the link tracks it.
void NetSendToOpponent(const void* payload, const void* tag, std::uint32_t length) {
    g_netLink.SendToOpponent(payload, tag, length);
}

bool NetAllConnected() {
    return g_netLink.AllConnected();
}

void NetDisconnect() {
    g_netLink.Disconnect();
}

bool NetSetName(const char* name) {
    return g_netLink.SetName(name);
}
