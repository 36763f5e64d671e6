/*
 * Encodes the network game's four messages and decodes received ones into the shared game state.
 * OnNetData copies a data event into the g_netData globals and calls OnGameMessage, which checks
 * the tag, the sender and a minimum length, then picks a handler by the first field. Each handler
 * insists on its message's exact size and on field ranges before it takes g_gameMessageLock and
 * writes the game state or g_peerInfo. Senders pass every field through ByteOrderU32, the same
 * conversion Field applies on receipt, and WaitForPeerInfo polls g_peerInfo for the joining side
 * and then answers the host.
 */
#include "net/game_messages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/trace.h"
#include "shared_state/game_state.h"
#include "engine/byte_order.h"
#include "net/net_link.h"
#include "platform/win32/threads.h"

PeerInfo g_peerInfo;
char g_netPlayerName[512] = {};
std::mutex g_gameMessageLock;

const std::uint8_t* g_netDataTag = nullptr;
const std::uint8_t* g_netDataPayload = nullptr;
std::int32_t g_netDataLength = 0;
std::int32_t g_netDataSender = -1;
std::uint16_t g_netDataFrameType = 0;

namespace {

constexpr int kMaxPieceIndex = 15;
constexpr int kFirstPromotionType = 2;
constexpr int kLastPromotionType = 5;
constexpr int kBoardSize = 8;

bool IsSide(std::uint32_t side) {
    return side <= 1;
}

// Field index selects bytes index * 4 to index * 4 + 3, so field 3 of a player information message
// is its time control at bytes 12 to 15; memcpy reads it whatever the payload's alignment.
std::uint32_t Field(const std::uint8_t* payload, int index) {
    std::uint32_t value;
    std::memcpy(&value, payload + index * 4, 4);
    return ByteOrderU32(value);
}

// A text field of the message, cut to its size minus one and always terminated.
void CopyText(char* out, std::size_t outSize, const std::uint8_t* field, std::size_t fieldSize) {
    // Both limits leave room for the terminator: with a 32-byte field and a 64-byte buffer at most
    // 31 characters are copied, even when the field holds no zero byte.
    const std::size_t limit = std::min(fieldSize - 1, outSize - 1);
    const std::size_t length = strnlen(reinterpret_cast<const char*>(field), limit);
    std::memcpy(out, field, length);
    out[length] = '\0';
}

void Send(const void* message, std::uint32_t length) {
    NetSend(message, kGameMessageTag, length);
}

void SendInfo(int side, std::uint32_t reply, std::uint32_t timeControl, const char* name) {
    PlayerInfoMessage message{};
    message.type = ByteOrderU32(kGameMessagePlayerInfo);
    message.side = ByteOrderU32(static_cast<std::uint32_t>(side));
    message.reply = ByteOrderU32(reply);
    message.timeControl = ByteOrderU32(timeControl);
    if (name) std::snprintf(message.name, sizeof message.name, "%s", name);
    // A third machine on the link must not take the colours and time meant for the opponent.
    NetSendToOpponent(&message, kGameMessageTag, sizeof message);
}

bool Drop(const char* why) {
    char text[96];
    std::snprintf(text, sizeof text, "game message dropped: %s", why);
    Trace(text);
    // Returns true just as a stored message does, so a caller cannot tell a dropped frame from a
    // handled one by the result.
    return true;
}

bool HandleMove(const std::uint8_t* payload) {
    // The exact-size check comes first, so every Field read below stays inside the 28-byte
    // payload.
    if (g_netDataLength != sizeof(MoveMessage)) return Drop("move length");
    const std::uint32_t side = Field(payload, 1);
    const std::uint32_t piece = Field(payload, 2);
    const std::uint32_t promotion = Field(payload, 3);
    const std::uint32_t toX = Field(payload, 4);
    const std::uint32_t toY = Field(payload, 5);
    const std::uint32_t clock = Field(payload, 6);
    if (!IsSide(side)) return Drop("move side");
    if (piece > kMaxPieceIndex) return Drop("move piece");
    if (promotion != 0 && (promotion < kFirstPromotionType || promotion > kLastPromotionType))
        return Drop("move promotion");
    if (toX >= kBoardSize || toY >= kBoardSize) return Drop("move square");
    std::lock_guard lock(g_gameMessageLock);
    // A move is accepted only for a side that this machine has as remote.
    if (!IsRemote(g_gameState.playerKind[side])) return Drop("move for a side played here");
    ReceivedMove& slot = g_gameState.receivedMove;
    slot.piece = static_cast<std::int32_t>(piece);
    slot.promotion = static_cast<std::int32_t>(promotion);
    slot.toX = static_cast<std::int32_t>(toX);
    slot.toY = static_cast<std::int32_t>(toY);
    g_gameState.clockUsed[side] = clock;
    // side is the slot's filled marker, which TakeReceivedMove reads as empty when it is -1, so it
    // is set after the move's other fields.
    slot.side = static_cast<std::int32_t>(side);
    return true;
}

bool HandlePlayerInfo(const std::uint8_t* payload) {
    if (g_netDataLength != sizeof(PlayerInfoMessage)) return Drop("player information length");
    const std::uint32_t side = Field(payload, 1);
    const std::uint32_t reply = Field(payload, 2);
    const std::uint32_t timeControl = Field(payload, 3);
    if (!IsSide(side)) return Drop("player information side");
    if (timeControl >= static_cast<std::uint32_t>(kTimeControlCount)) return Drop("time control");
    // The host announces, the joining side replies, each once a game: anything else would hand the
    // joiner no colour, or rename a player once the game is under way.
    if ((reply != 0) != (g_netLink.isHost != 0)) return Drop("player information for the other role");
    std::lock_guard lock(g_gameMessageLock);
    // side stays -1 until the first accepted information arrives, so any later one is refused
    // while it is set.
    if (g_peerInfo.side >= 0) return Drop("player information repeated");
    if (reply != 0 && !IsRemote(g_gameState.playerKind[side])) return Drop("reply for a side played here");
    // The name starts at byte 16, after the four 32-bit fields, and is cut to at most 31
    // characters.
    CopyText(g_gameState.remoteName, sizeof g_gameState.remoteName, payload + 16, sizeof PlayerInfoMessage{}.name);
    std::snprintf(g_gameState.playerName[side], sizeof g_gameState.playerName[side], "%s", g_gameState.remoteName);
    g_peerInfo.isReply = reply != 0;
    g_peerInfo.timeControl = timeControl;
    g_peerInfo.side = static_cast<std::int32_t>(side);
    return true;
}

bool HandleChat(const std::uint8_t* payload) {
    if (g_netDataLength != sizeof(ChatMessage)) return Drop("chat length");
    std::lock_guard lock(g_gameMessageLock);
    CopyText(g_gameState.chatText, sizeof g_gameState.chatText, payload + 8, sizeof ChatMessage{}.text);
    // The new line replaces the previous chat text and is shown for kChatDisplayFrames, that is
    // 200.
    g_gameState.chatDisplay = kChatDisplayFrames;
    return true;
}

bool HandleReady(const std::uint8_t* payload) {
    if (g_netDataLength != sizeof(ReadyMessage)) return Drop("ready length");
    const std::uint32_t side = Field(payload, 1);
    if (!IsSide(side)) return Drop("ready side");
    std::lock_guard lock(g_gameMessageLock);
    // This only sets the flag; WaitForPeerInfo is where both flags are cleared.
    g_gameState.ready[side] = 1;
    return true;
}

}  // namespace

void SendReady(int side) {
    if (side < 0 || side > 1) return;
    {
        std::lock_guard lock(g_gameMessageLock);
        // The local ready flag is set under the lock before the message goes out.
        g_gameState.ready[side] = 1;
    }
    ReadyMessage message{ByteOrderU32(kGameMessageReady), ByteOrderU32(static_cast<std::uint32_t>(side))};
    Send(&message, sizeof message);
}

void SendMove(int side, int piece, int promotion, int toX, int toY) {
    if (side < 0 || side > 1) return;
    MoveMessage message{};
    message.type = ByteOrderU32(kGameMessageMove);
    message.side = ByteOrderU32(static_cast<std::uint32_t>(side));
    message.piece = ByteOrderU32(static_cast<std::uint32_t>(piece));
    message.promotion = ByteOrderU32(static_cast<std::uint32_t>(promotion));
    message.toX = ByteOrderU32(static_cast<std::uint32_t>(toX));
    message.toY = ByteOrderU32(static_cast<std::uint32_t>(toY));
    // The clock sent is the mover's used time as stored at this moment; the receiver writes it
    // into its own clockUsed[side].
    message.clock = ByteOrderU32(g_gameState.clockUsed[side]);
    Send(&message, sizeof message);
}

void SendChat(int side, const char* text) {
    ChatMessage message{};
    message.type = ByteOrderU32(kGameMessageChat);
    message.side = ByteOrderU32(static_cast<std::uint32_t>(side));
    if (text) std::snprintf(message.text, sizeof message.text, "%s", text);
    Send(&message, sizeof message);
}

void SendPlayerInfo(int side, const char* name) {
    SendInfo(side, 0, g_gameState.timeControl, name);
}

void SendPlayerInfoReply(int side, const char* name) {
    // A reply carries time control 0, and WaitForPeerInfo returns for a reply before it reads any
    // time control.
    SendInfo(side, 1, 0, name);
}

bool OnNetData(NetDataEvent* event) {
    g_netDataTag = event->tag;
    g_netDataPayload = event->payload;
    g_netDataLength = event->length;
    g_netDataSender = event->sender;
    // Only the event's pointers are kept; the bytes they point to are not copied.
    g_netDataFrameType = event->frameType;
    return OnGameMessage();
}

bool TakeReceivedMove(ReceivedMove* out) {
    std::lock_guard lock(g_gameMessageLock);
    if (g_gameState.receivedMove.side == -1) return false;
    *out = g_gameState.receivedMove;
    // Copy and empty happen under one lock, so the network thread cannot store a move between
    // them.
    g_gameState.receivedMove.side = -1;
    return true;
}

void ClearReceivedMove() {
    std::lock_guard lock(g_gameMessageLock);
    g_gameState.receivedMove.side = -1;
}

bool OnGameMessage() {
    Trace("new message");
    if (!g_netDataTag || std::memcmp(g_netDataTag, kGameMessageTag, kNetTagSize) != 0) return Drop("tag");
    // Only the opponent's own data counts: a relay carries a third machine's.
    if (g_netDataFrameType == kNetMsg || g_netDataSender < 0 || g_netDataSender != g_netLink.OpponentId())
        return Drop("sender");
    // Four bytes are enough to read the type; each handler then checks its own full size.
    if (!g_netDataPayload || g_netDataLength < 4) return Drop("length");
    switch (Field(g_netDataPayload, 0)) {
    case kGameMessageMove: return HandleMove(g_netDataPayload);
    case kGameMessagePlayerInfo: return HandlePlayerInfo(g_netDataPayload);
    case kGameMessageChat: return HandleChat(g_netDataPayload);
    case kGameMessageReady: return HandleReady(g_netDataPayload);
    // A message of unknown type is ignored, with no trace.
    default: return true;
    }
}

bool WaitForPeerInfo(int remoteKind) {
    // Only kinds 1 and 2 are accepted; the host's side is later stored as the negated kind.
    if (remoteKind != 1 && remoteKind != 2) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerInfoWaitMs);
    for (;;) {
        {
            std::lock_guard lock(g_gameMessageLock);
            // Read under the lock, because the network thread writes g_peerInfo under it.
            if (g_peerInfo.side >= 0) break;
        }
        // A link that has stopped, or is down to one player, ends the wait at once without waiting
        // for the deadline.
        if (!g_netLink.started || g_netLink.playerCount == 1) {
            Trace("no player information: the link is down");
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            Trace("no player information in time");
            return false;
        }
        // Polls about once a millisecond until the information arrives, the deadline passes or the
        // link drops.
        Sleep(1);
    }
    std::int32_t hostSide;
    {
        std::lock_guard lock(g_gameMessageLock);
        g_gameState.ready[0] = 0;
        g_gameState.ready[1] = 0;
        // The host's case: the joiner's reply needs no answer and the host keeps its own time
        // control, though the ready flags are cleared either way.
        if (g_peerInfo.isReply == 1) return true;
        g_gameState.timeControl = g_peerInfo.timeControl;
        char text[32];
        std::snprintf(text, sizeof text, "duree=%d", static_cast<int>(g_gameState.timeControl));
        Trace(text);
        Trace(text);
        hostSide = g_peerInfo.side;
        // The joiner takes the other colour: a host announcing side 0 makes this machine side 1,
        // played by a human under g_netPlayerName.
        const int ownSide = hostSide == 0 ? 1 : 0;
        g_gameState.playerKind[hostSide] = -remoteKind;
        g_gameState.playerKind[ownSide] = kHumanPlayer;
        std::snprintf(g_gameState.playerName[ownSide], sizeof g_gameState.playerName[ownSide], "%s",
                      g_netPlayerName);
    }
    // Sent after the lock is released, using hostSide copied out while it was held.
    SendPlayerInfoReply(hostSide == 0 ? 1 : 0, g_netPlayerName);
    return true;
}
