#pragma once
// The messages of a network game (a move, the players' information, a chat line, a ready flag), sent
// as the link's data frames under the tag "KORVA2", and the handler that stores a received one in the
// game state.
//
// The handler runs on the link's network thread; everything it writes (the received-move slot, the
// clocks, names, ready flags, chat line and g_peerInfo) is written under g_gameMessageLock, and the
// main thread reads those fields under the same lock.

#include <cstdint>
#include <mutex>

#include "net/wire.h"
#include "shared_state/game_state.h"

enum GameMessageType : std::uint32_t {
    kGameMessageMove = 1,
    kGameMessagePlayerInfo = 2,
    kGameMessageChat = 3,
    kGameMessageReady = 4,
};

struct MoveMessage {
    std::uint32_t type, side, piece, promotion, toX, toY, clock;
};
struct PlayerInfoMessage {
    std::uint32_t type, side, reply, timeControl;
    char name[32];
};
struct ChatMessage {
    std::uint32_t type, side;
    char text[64];
};
struct ReadyMessage {
    std::uint32_t type, side;
};
static_assert(sizeof(MoveMessage) == 28 && sizeof(PlayerInfoMessage) == 48 && sizeof(ChatMessage) == 72 &&
              sizeof(ReadyMessage) == 8);

inline constexpr std::uint8_t kGameMessageTag[kNetTagSize] = {'K', 'O', 'R', 'V', 'A', '2', 0, 0};
inline constexpr std::int32_t kChatDisplayFrames = 200;
inline constexpr int kPeerInfoWaitMs = 10000;

struct PeerInfo {
    std::int32_t side = -1;  // -1 while no player information has arrived; written last
    std::uint32_t isReply = 0;
    std::uint32_t timeControl = 0;
};

extern PeerInfo g_peerInfo;
extern char g_netPlayerName[512];
extern std::mutex g_gameMessageLock;

// What OnNetData (net/net_link.h) keeps of the data frame that OnGameMessage handles.
extern const std::uint8_t* g_netDataTag;
extern const std::uint8_t* g_netDataPayload;
extern std::int32_t g_netDataLength;
extern std::int32_t g_netDataSender;
extern std::uint16_t g_netDataFrameType;

void SendReady(int side);
void SendMove(int side, int piece, int promotion, int toX, int toY);
void SendChat(int side, const char* text);
void SendPlayerInfo(int side, const char* name);
void SendPlayerInfoReply(int side, const char* name);
// The received-move slot as a one-move mailbox: Take copies a filled slot out and empties it (false
// when it is empty); Clear empties it. The game screen clears the slot before it sends its own move,
// so that a reply arriving while the move is queued is never wiped out.
bool TakeReceivedMove(ReceivedMove* out);
void ClearReceivedMove();
bool OnGameMessage();
// The joining side takes its colour and the time control from the host's announcement and answers it.
// False when nothing arrives within kPeerInfoWaitMs, or the link stops or loses the opponent meanwhile.
bool WaitForPeerInfo(int remoteKind);
