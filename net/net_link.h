#pragma once
// The game link: TCP connections between the host and the machines that joined it, the frames they
// carry, the send and receive queues, one receive thread per connection and the network thread that
// sends, accepts, names the players and dispatches what arrived.
//
// Everything that arrives is outside input. A frame is checked against its type's rule (least length,
// the ranges of the ids it carries, who may send it) before it changes anything; a bad one is dropped
// with a Trace, and a stream that cannot be trusted any more (an oversized header, a read error) is
// closed as if its peer had logged out. Queued frames name their connection by a serial that never
// shifts, so a frame never reaches another connection after a removal.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/list.h"
#include "net/wire.h"
#include "platform/winsock/winsock.h"

inline constexpr int kNetMaxConnections = 64;
inline constexpr int kNetPeerModeConnections = 8;
inline constexpr std::uint32_t kNetDefaultPort = 1111;

enum NetMessageType : std::uint16_t {
    kNetNothing = 0,
    kNetLogin = 1,
    kNetDataCsc = 2,
    kNetServerMigratedHere = 3,
    kNetLogout = 4,
    kNetNewServer = 5,
    kNetReLogin = 6,
    kNetConnectionNumber = 7,
    kNetName = 8,
    kNetNumberOfConnected = 9,
    kNetRequestNames = 10,
    kNetMsgTo = 11,
    kNetConnections = 12,
    kNetDatas = 13,
    kNetAllConnected = 14,
    kNetStatus = 15,
    kNetDisable = 16,
    kNetWaitMessage = 17,
    kNetMsgExcept = 18,
    kNetMsg = 19,
};
inline constexpr int kNetTypeNameCount = 25;
// "nothing", "LOGIN", ... "MSG", then "<null>"; null for other values.
const char* NetMessageTypeName(int type);

// One queued frame: where it goes or came from, the frame itself, and how much of it is on the stream.
struct NetFrame {
    std::int16_t connection = -1;  // the connection's index when it was queued or read
    std::uint32_t serial = 0;      // the connection's serial; 0: no connection had that index
    std::uint16_t length = 0;
    std::uint16_t type = 0;
    std::uint8_t tag[kNetTagSize] = {};
    std::uint8_t payload[kNetMaxPayload] = {};
    std::uint16_t sent = 0;   // bytes of the frame already sent
    std::int16_t slot = -1;   // receive slot that read it
};

struct NetDataEvent {
    const std::uint8_t* tag;
    const std::uint8_t* payload;
    std::int32_t length;
    std::int32_t sender;     // remoteId of the connection the frame came from
    std::uint16_t frameType; // 19 when the host relays another machine's data
};

struct NetLink;

struct NetReceiveSlot {
    std::int32_t slotNumber = 0;
    std::atomic<std::uint32_t> stop{0};
    std::atomic<std::int32_t> connection{-1};
    NetLink* owner = nullptr;
    SOCKET socket = INVALID_SOCKET;
    DWORD threadId = 0;
    HANDLE thread = nullptr;
    std::atomic<std::uint32_t> serial{0};
    std::atomic<std::int32_t> queued{0};  // its frames waiting in the receive queue
};

struct NetPlayer {
    char name[128];
    std::uint32_t present;
};

struct NetConnection {
    sockaddr_in address{};
    SOCKET socket = INVALID_SOCKET;
    std::string addressText;
    std::int32_t localId = 0;
    std::int32_t remoteId = -1;
    std::uint32_t serial = 0;
    bool hasPlayer = false;    // logged in (or the host we joined)
    bool waitSeen = false;     // its WAIT MESSAGE was counted
    bool broken = false;       // a send failed; its logout is queued
};

struct NetLink {
    std::uint32_t port = kNetDefaultPort;
    std::uint8_t raisePriority = 1;
    std::uint8_t peerMode = 0;
    std::atomic<std::uint8_t> idAssigned{0};
    std::atomic<std::uint8_t> allConnected{0};
    std::atomic<std::uint8_t> started{0};
    List<NetFrame> sendQueue;
    List<NetFrame> receiveQueue;
    std::atomic<std::uint8_t> sendBusy{0};
    // Set by Disconnect when it gives up on frames left unsent: the network thread, which may hold one of
    // them in the middle of a send, lets go of them at the start of its next pass.
    std::atomic<std::uint8_t> discardUnsent{0};
    std::atomic<std::int32_t> playerCount{0};
    std::int32_t maxConnections = kNetMaxConnections;
    DWORD threadId = 0;
    HANDLE thread = nullptr;
    std::atomic<std::uint32_t> stop{0};
    bool (*onData)(NetDataEvent* event) = nullptr;
    void (*onHostMigrated)() = nullptr;
    NetReceiveSlot slots[kNetMaxConnections];
    std::int32_t nameRequestCountdown = 0;
    std::int32_t nameRequestCount = 0;
    NetPlayer players[kNetMaxConnections] = {};
    sockaddr_in listenAddress{};
    std::atomic<SOCKET> listenSocket{INVALID_SOCKET};
    std::atomic<std::int32_t> ownId{0};
    NetConnection connections[kNetMaxConnections];
    std::atomic<std::int32_t> connectionCount{0};
    std::atomic<std::uint32_t> isHost{0};
    char hostName[512] = {};
    sockaddr_in localAddress{};
    char localAddressText[512] = {};
    std::int32_t waitCount = 0;

    // Guards: the send queue; the receive queue; the player table and the connection records (written by
    // the network thread, read by the main thread). None is held across a sleep, a socket call or a
    // thread's termination.
    std::mutex sendLock;
    std::mutex receiveLock;
    std::mutex stateLock;
    std::uint32_t nextSerial = 1;
    // The serial of the opponent's connection, fixed when the first player connection is made (under
    // stateLock); 0 before.
    std::uint32_t opponentSerial = 0;
    bool connectionsListed = false;

    NetLink();
    ~NetLink();
    NetLink(const NetLink&) = delete;
    NetLink& operator=(const NetLink&) = delete;

    void Reset();
    bool QueueMessage(std::uint16_t connection, std::uint16_t type, const void* payload, const void* tag,
                      std::uint32_t length);
    ListNode<NetFrame>* FindQueuedFor(int connection);
    void SendQueued(int connection, ListNode<NetFrame>* node);
    void RemoveSent(ListNode<NetFrame>* node);
    bool IsSendQueueEmpty();
    void PopReceived();
    void RequeueReceived();
    bool ReceiveFrame(NetReceiveSlot& slot);
    void StartReceiver(int connection);
    void StopReceiver(int connection);

    bool Start(const char* address);
    bool Listen();
    bool ConnectToHost(const char* address);
    bool ConnectToPeer(const char* address);
    bool SetName(const char* name);
    bool AllConnected() const { return allConnected != 0; }
    void SetMode(int mode);
    void BroadcastData(const void* payload, const void* tag, std::uint32_t length);
    // To the opponent's connection alone (see OpponentId); nothing while there is none.
    void SendToOpponent(const void* payload, const void* tag, std::uint32_t length);
    void Disconnect();
    void Close();
    DWORD ThreadProc();
    const char* HostName();
    const char* LocalAddress();

    // One pass of the network thread, and the handling of the receive queue's head: the thread runs
    // them in a loop; tests call them directly.
    void RunPass();
    void DispatchOne();
    // Handles one frame from the connection of that serial (payload length checked by the caller).
    // False when the data callback refused it.
    bool DispatchFrame(const NetFrame& frame);

    // Reads for other threads, under the state lock.
    std::string PlayerName(int id);
    bool PlayerPresent(int id);
    int ConnectionCount() { return connectionCount; }
    // remoteId of the opponent: the host on a client, the first client that logged in on the host; -1
    // once that connection has gone, whichever machine's connection is left or comes after it.
    int OpponentId();
    int QueuedSendFrames();
    int QueuedReceivedFrames();

private:
    void FreeQueues();
    void FreePlayers();
    std::uint32_t SerialOf(int connection);
    int IndexOfSerial(std::uint32_t serial);
    bool QueueFor(std::uint32_t serial, int connection, std::uint16_t type, const void* payload, const void* tag,
                  std::uint32_t length);
    void QueueToAll(int except, std::uint16_t type, const void* payload, const void* tag, std::uint32_t length);
    void QueueId(int connection, std::uint16_t type, std::int32_t id);
    void QueueIdToAll(int except, std::uint16_t type, std::int32_t id);
    void QueueLost(NetReceiveSlot& slot, const char* reason);
    int AddConnection(SOCKET socket, const sockaddr_in& address, const std::string& text);
    bool ConnectRecord(const char* address, int timeoutMs, int attempts);
    void DropConnection(int connection);
    void DropAllConnections();
    void RemovePlayerEntry(int id);
    void PurgeSerial(std::uint32_t serial);
    bool ListenAgain();
    void SendPass();
    void AcceptPass();
    void NamingPass();
    bool Deliver(const NetFrame& frame, int connection, int offset);
    void SendPeerList(int k);

    // What a frame of each type must be to be handled (net_link.cpp), and one handler per type. A
    // handler refuses only what the link's present state does not allow.
    struct FrameRule;
    static const FrameRule* RuleFor(std::uint16_t type);
    bool HandleLogin(const NetFrame& frame, int k);
    bool HandleDataForAll(const NetFrame& frame, int k);
    bool HandleServerMigrated(const NetFrame& frame, int k);
    bool HandleLogout(const NetFrame& frame, int k);
    bool HandleNewServer(const NetFrame& frame, int k);
    bool HandleReLogin(const NetFrame& frame, int k);
    bool HandleConnectionNumber(const NetFrame& frame, int k);
    bool HandleName(const NetFrame& frame, int k);
    bool HandlePlayerCount(const NetFrame& frame, int k);
    bool HandleRequestNames(const NetFrame& frame, int k);
    bool HandleMsgTo(const NetFrame& frame, int k);
    bool HandleConnections(const NetFrame& frame, int k);
    bool HandleData(const NetFrame& frame, int k);
    bool HandleAllConnected(const NetFrame& frame, int k);
    bool HandleStatus(const NetFrame& frame, int k);
    bool HandleDisable(const NetFrame& frame, int k);
    bool HandleWaitMessage(const NetFrame& frame, int k);
    bool HandleMsgExcept(const NetFrame& frame, int k);
};

extern NetLink g_netLink;
extern std::atomic<std::int32_t> g_netLinkStatus;  // 0, 1 listen failed, 2 connect failed, 4 library
extern std::atomic<std::int32_t> g_discoveryStatus;
extern std::atomic<std::uint8_t> g_winsockStarted;
extern std::uint32_t g_gamePort;

DWORD NetReceiverThread(void* slot);

bool NetStartup();
void NetCleanup();
// Starts g_netLink as host (address null) or joins the host at the address, with OnNetData as its
// data handler.
bool NetStart(const char* address);
// The handler of the data frames that reach the game, defined with the game messages
// (net/game_messages.cpp): false when it cannot take the frame yet.
bool OnNetData(NetDataEvent* event);
void OnHostMigrated();
const char* NetHostName();
const char* NetLocalAddress();
void NetSetMode(int mode);
void NetStop();
void NetSend(const void* payload, const void* tag, std::uint32_t length);
void NetSendToOpponent(const void* payload, const void* tag, std::uint32_t length);
bool NetAllConnected();
void NetDisconnect();
bool NetSetName(const char* name);
bool ResolveAddress(const char* text, std::uint32_t port, sockaddr_in* out);
bool ResolveBroadcastAddress(const char* text, std::uint32_t port, sockaddr_in* out);

// Bounds of the waits, named so that tests and screens can rely on them.
inline constexpr int kNetConnectTimeoutMs = 5000;
inline constexpr int kNetReconnectAttempts = 10;
inline constexpr int kNetReconnectDelayMs = 200;
inline constexpr int kNetDisconnectLimitMs = 2000;
inline constexpr int kNetMaxQueuedPerConnection = 1024;
