/*
 * Client for a line-based TCP lobby server: commands go out as TAB-separated lines and replies
 * come back as keyword lines that set per-code flags. Connect starts two threads. The receive
 * thread gathers bytes into whole-line chunks in the received queue. The dispatch thread, once per
 * pass, sends one queued line, runs the "/who" heartbeat and handles one chunk under stateLock.
 * Command methods run on the caller's thread: each clears its reply flags, queues its line and
 * polls with WaitReply until the dispatcher sets a flag, the connection drops or the limit passes.
 * Rooms, chat lists, reply slots and errorText are shared with the dispatcher under stateLock.
 */
#include "net/lobby_client.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/trace.h"
#include "net/net_link.h"
#include "platform/win32/profile.h"
#include "platform/win32/threads.h"

LobbyClient g_lobbyClient;
LobbyTexts g_lobbyTexts;
char g_partyHostAddress[kLobbyTextSize] = {};
std::uint32_t g_lobbyGamePort = kLobbyDefaultPartyPort;
// Connect tries this host name first and falls back to g_lobbyServerAddress; SetLobbyServer sets
// both to the same text.
std::string g_lobbyServerHost = "localhost";
std::string g_lobbyServerAddress = "127.0.0.1";
std::uint32_t g_lobbyServerPort = kLobbyDefaultServerPort;

namespace {

// Pause before each recv in ReceiveThread.
constexpr int kReceiveSleepMs = 1;
// Poll step of WaitReply and WaitPartyBegin, added to their waited counts.
constexpr int kWaitPollMs = 10;
constexpr const char* kFriendsRoom = "friends";
// Result words for "/partyend", chosen by index 0 to 4 in PartyEnd; any other index sends nothing.
constexpr const char* kPartyResults[] = {"1", "2", "N", "D1", "D2"};
constexpr std::uint32_t kWhite = 255;
constexpr unsigned kMaxPort = 65535;

struct ReplyName {
    int code;
    const char* keyword;
};

// Maps a line's first token to the reply code that indexes replies; codes 51 and 52 have no
// keyword, and an unknown keyword maps to 0.
constexpr ReplyName kReplyNames[] = {
    {1, "OK_ACCOUNT"},     {2, "KO_ACCOUNT"},     {3, "OK_LOGIN"},
    {4, "KO_LOGIN"},       {5, "OK_LOGOUT"},      {6, "KO_LOGOUT"},
    {7, "OK_ROOM_IN"},     {8, "KO_ROOM_IN"},     {9, "OK_ROOM_OUT"},
    {10, "KO_ROOM_OUT"},   {11, "OK_ROOMS"},      {12, "KO_ROOMS"},
    {13, "OK_MSG"},        {14, "KO_MSG"},        {15, "OK_TIME"},
    {16, "OK_PRI_MSG"},    {17, "KO_PRI_MSG"},    {18, "OK_PARTY_NEW"},
    {19, "KO_PARTY_NEW"},  {20, "OK_PARTY_DEL"},  {21, "KO_PARTY_DELETE"},
    {22, "OK_PARTY_JOIN"}, {23, "KO_PARTY_JOIN"}, {24, "BEGIN_PARTY"},
    {25, "ROO"},           {26, "PLA"},           {27, "LOGOUT"},
    {28, "OK_CMD"},        {29, "PAR_DEL"},       {30, "ELO"},
    {31, "MSG"},           {32, "OK_IGNORED"},    {33, "KO_IGNORED"},
    {34, "OK_UNIGNORED"},  {35, "KO_UNIGNORED"},  {36, "OK_ADD_FRIEND"},
    {37, "KO_ADD_FRIEND"}, {38, "OK_DEL_FRIEND"}, {39, "KO_DEL_FRIEND"},
    {40, "FRI"},           {41, "OK_COLOR"},      {42, "KO_COLOR"},
    {43, "OK_WHOIS"},      {44, "KO_WHOIS"},      {45, "OK_BAN"},
    {46, "KO_BAN"},        {47, "OK_UNBAN"},      {48, "KO_UNBAN"},
    {49, "OK_KICK"},       {50, "KO_KICK"},       {53, "OK_WHO"},
    {54, "KO_WHO"},        {55, "OK_AWAY"},       {56, "KO_AWAY"},
    {57, "OK_USERS"},      {58, "KO_USERS"},      {59, "PAR"},
    {60, "OK_JOIN"},       {61, "KO_JOIN"},       {62, "MSG_PRI"},
    {63, "PARTY_EXPIRED"},
};

// Lines the server sends unasked; HandleLine passes them to HandlePush after recording their flag
// like any reply.
constexpr const char* kPushedKeywords[] = {"ROO", "MSG", "MSG_PRI", "PLA",      "PAR",         "PAR_DEL",
                                           "ELO", "FRI", "LOGOUT",  "OK_LOGIN", "BEGIN_PARTY", "OK_WHO"};

// Pushes whose flags nobody waits for; they are cleared again so that they never look like replies.
constexpr int kClearedPushFlags[] = {kLobbyFri, kLobbyPla, kLobbyMsgPri, kLobbyLogoutPush, kLobbyRoo};

bool IsDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Copies at most size - 1 bytes and always terminates, so size must be at least 1; "abcdef" into
// an 4-byte buffer becomes "abc".
void CopyBounded(char* out, std::size_t size, std::string_view text) {
    const std::size_t n = std::min(text.size(), size - 1);
    if (n > 0) std::memcpy(out, text.data(), n);
    out[n] = 0;
}

// The view counterpart of CopyBounded: a prefix short enough to fit a buffer of size bytes with
// its terminator.
std::string_view Bounded(std::string_view text, std::size_t size) {
    return text.substr(0, std::min(text.size(), size - 1));
}

// A field of a command line: a TAB or a line end inside it would start another field or another command.
std::string Field(const char* text) {
    // A null text gives an empty field; every byte below 0x20 becomes a space, for example "a\tb"
    // becomes "a b".
    std::string out = text ? text : "";
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return out;
}

// The whole token must parse: "12x" and "" fail, "-5" passes, and from_chars takes no leading '+'
// or spaces. A value outside minimum..maximum fails and leaves *out untouched.
bool ReadInt(std::string_view token, long minimum, long maximum, std::int32_t* out) {
    long value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error != std::errc{} || end != token.data() + token.size()) return false;
    if (value < minimum || value > maximum) return false;
    *out = static_cast<std::int32_t>(value);
    return true;
}

// Words joined with a space before each one, as chat texts are.
std::string JoinWords(const std::vector<std::string>& tokens, std::size_t first) {
    // Each word gets a leading space, so tokens {"MSG","room","nick","ff0000","hi","there"} from
    // index 4 give " hi there". Words stop once the text reaches kLobbyChatTextSize, so it can
    // pass that size by one word; AddChatLine truncates it again.
    std::string text;
    for (std::size_t i = first; i < tokens.size() && text.size() < kLobbyChatTextSize; i++) {
        text += ' ';
        text += tokens[i];
    }
    return text;
}

// CreateThread entry points; the void* is the LobbyClient that Connect passes as the thread
// parameter.
DWORD RunReceiveThread(void* client) {
    return static_cast<LobbyClient*>(client)->ReceiveThread();
}

DWORD RunDispatchThread(void* client) {
    return static_cast<LobbyClient*>(client)->DispatchThread();
}

}  // namespace

std::vector<std::string> LobbyTokenize(std::string_view text) {
    // Text after the first NUL is ignored, as the reply texts may carry one.
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    std::vector<std::string> tokens;
    std::size_t i = 0;
    // Only space, TAB and newline separate tokens; runs of them give no empty tokens, and tokens
    // beyond kLobbyMaxTokens are dropped.
    while (i < text.size() && tokens.size() < kLobbyMaxTokens) {
        while (i < text.size() && IsDelimiter(text[i])) i++;
        const std::size_t start = i;
        while (i < text.size() && !IsDelimiter(text[i])) i++;
        if (i > start) tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
}

int LobbyReplyCode(std::string_view token) {
    for (const ReplyName& name : kReplyNames)
        if (token == name.keyword) return name.code;
    return 0;
}

bool IsPushedKeyword(std::string_view token) {
    for (const char* keyword : kPushedKeywords)
        if (token == keyword) return true;
    return false;
}

// Only digits and lowercase a to f have a value; any other character counts as 0.
int LobbyHexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

void ParseHexColor(std::string_view text, std::uint32_t* r, std::uint32_t* g, std::uint32_t* b) {
    // Two digits per channel, a missing digit counting as 0: "ff8000" gives 255, 128, 0 and "ff"
    // gives 255, 0, 0.
    auto digit = [&](std::size_t i) { return i < text.size() ? LobbyHexDigitValue(text[i]) : 0; };
    *r = static_cast<std::uint32_t>(16 * digit(0) + digit(1));
    *g = static_cast<std::uint32_t>(16 * digit(2) + digit(3));
    *b = static_cast<std::uint32_t>(16 * digit(4) + digit(5));
}

void LobbyRoom::RemoveMember(std::string_view nick) {
    const auto found = std::find(members.begin(), members.end(), nick);
    if (found != members.end()) members.erase(found);
}

void LobbyRoom::AddMember(std::string_view nick) {
    // Removing first keeps nicks unique and moves a re-added nick to the end; a nick already
    // listed always fits again after its own removal.
    RemoveMember(nick);
    if (members.size() >= kLobbyMaxMembers) {
        Trace("lobby: member list full");
        return;
    }
    members.emplace_back(nick);
}

LobbyClient::LobbyClient() {
    Reset();
}

LobbyClient::~LobbyClient() {
    StopThreads();
    CloseSocket();
}

// Clears the flags and counters; sockets, threads, queues and reply slots are left to Connect and
// Logout.
void LobbyClient::Reset() {
    partyPort = kLobbyDefaultPartyPort;
    stop = 0;
    connected = 0;
    rating = 0;
    deleting = 0;
    whoCountdown = 0;
    joining = 0;
}

void LobbyClient::AllocReplies() {
    std::lock_guard lock(stateLock);
    for (LobbyReplySlot& slot : replies) {
        slot.flag = 0;
        slot.text.clear();
        // Reserving the reply size up front lets HandleLine assign reply texts without growing
        // them each time.
        slot.text.reserve(kLobbyReplyTextSize);
    }
}

void LobbyClient::FreeReplies() {
    std::lock_guard lock(stateLock);
    for (LobbyReplySlot& slot : replies) {
        slot.flag = 0;
        // Assigning a fresh string releases the memory that clear() would keep.
        slot.text = std::string();
    }
}

bool LobbyClient::ConnectSocket(const char* host) {
    sockaddr_in address;
    if (!ResolveAddress(host, g_lobbyServerPort, &address)) return false;
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    // A server that never answers must not hold the caller for the system's whole connect timeout.
    u_long on = 1;
    // Each later connect call on the non-blocking socket reports progress: WSAEISCONN means
    // connected, while WSAEWOULDBLOCK, WSAEALREADY and WSAEINVAL mean still pending. Any other
    // error fails at once.
    bool done = ioctlsocket(s, FIONBIO, &on) == 0;
    for (int waited = 0; done;) {
        if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        const int error = WSAGetLastError();
        if (error == WSAEISCONN) break;
        if ((error != WSAEWOULDBLOCK && error != WSAEALREADY && error != WSAEINVAL) ||
            waited >= kLobbyConnectLimitMs) {
            done = false;
            break;
        }
        // waited counts 1 ms pauses, so the limit is about kLobbyConnectLimitMs milliseconds plus
        // the time of the calls.
        Sleep(1);
        waited++;
    }
    u_long off = 0;
    // The socket goes back to blocking mode, as ReceiveThread and the senders use plain blocking
    // recv and send.
    if (!done || ioctlsocket(s, FIONBIO, &off) != 0) {
        closesocket(s);
        return false;
    }
    const int noDelay = 1;
    // Commands are short lines, so delaying them to coalesce with later bytes only slows the
    // replies; a failure of this option is ignored.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
    socket = s;
    return true;
}

bool LobbyClient::Connect() {
    // A second connect replaces the first connection instead of running two pairs of threads.
    StopThreads();
    CloseSocket();
    // The first "/who" goes out after kLobbyFirstWhoPasses dispatch passes; whoSent 0 keeps the
    // first heartbeat check from declaring the server gone.
    whoCountdown = kLobbyFirstWhoPasses;
    whoSent = 0;
    heardSinceWho = 0;
    // All state the threads read is reset before they start, so nothing from an earlier connection
    // is taken as a reply.
    AllocReplies();
    stop = 0;
    {
        std::lock_guard lock(stateLock);
        rooms.clear();
        // The friends room is created first and gets id 0.
        AddRoom(kFriendsRoom);
    }
    {
        std::lock_guard lock(receivedLock);
        received.clear();
        receivedBytes = 0;
        pending.clear();
        skipping = false;
    }
    {
        std::lock_guard lock(outgoingLock);
        outgoing.clear();
    }
    unhandled = 0;
    connected = 0;
    if (!ConnectSocket(g_lobbyServerHost.c_str()) && !ConnectSocket(g_lobbyServerAddress.c_str())) {
        Trace("lobby: cannot connect");
        return false;
    }
    connected = 1;
    receiveThread = CreateThread(nullptr, 0, RunReceiveThread, this, 0, nullptr);
    dispatchThread = CreateThread(nullptr, 0, RunDispatchThread, this, 0, nullptr);
    if (!receiveThread || !dispatchThread) {
        Trace("lobby: cannot start threads");
        StopThreads();
        CloseSocket();
        connected = 0;
        return false;
    }
    SetThreadPriority(receiveThread, THREAD_PRIORITY_NORMAL);
    SetThreadPriority(dispatchThread, THREAD_PRIORITY_NORMAL);
    return true;
}

void LobbyClient::StopThreads() {
    stop = 1;
    // stop is set for loops that check it; both threads are then ended with TerminateThread
    // without waiting for them to reach the check.
    if (receiveThread) TerminateThread(receiveThread, 0);
    if (dispatchThread) TerminateThread(dispatchThread, 0);
    receiveThread = dispatchThread = nullptr;
}

void LobbyClient::CloseSocket() {
    if (socket != INVALID_SOCKET) closesocket(socket);
    socket = INVALID_SOCKET;
}

// The threads are ended before anything they use is freed, and "/logout" goes out after the
// dispatcher's last line, never beside it.
void LobbyClient::Logout() {
    StopThreads();
    if (socket != INVALID_SOCKET && connected) {
        // Sent directly, since the dispatcher that drains the outgoing queue has been stopped.
        static const char kLogout[] = "/logout\n";
        send(socket, kLogout, sizeof kLogout - 1, 0);
    }
    CloseSocket();
    connected = 0;
    FreeReplies();
    {
        std::lock_guard lock(outgoingLock);
        outgoing.clear();
    }
    {
        std::lock_guard lock(receivedLock);
        received.clear();
        receivedBytes = 0;
        pending.clear();
    }
    unhandled = 0;
}

void LobbyClient::QueueLine(std::string line) {
    std::lock_guard lock(outgoingLock);
    // The dispatcher sends the front line first, so lines go out in the order they were queued,
    // one per pass.
    outgoing.push_back(std::move(line));
}

LobbyRoom* LobbyClient::FindRoom(std::string_view name) {
    for (LobbyRoom& room : rooms)
        if (room.name == name) return &room;
    return nullptr;
}

LobbyRoom* LobbyClient::AddRoom(std::string_view name) {
    // Ids follow the last room's id and restart at 0 only after ClearRooms empties the list; once
    // an id would reach kLobbyChatRooms, no room is added and callers get null.
    const std::int32_t id = rooms.empty() ? 0 : rooms.back().id + 1;
    // Chat lists exist for ids below kLobbyChatRooms only.
    if (id >= kLobbyChatRooms) {
        Trace("lobby: too many rooms");
        return nullptr;
    }
    LobbyRoom& room = rooms.emplace_back();
    room.id = id;
    room.name = Bounded(name, kLobbyTextSize);
    return &room;
}

void LobbyClient::AddMemberToRoom(std::string_view nick, std::string_view roomName) {
    roomName = Bounded(roomName, kLobbyTextSize);
    LobbyRoom* room = FindRoom(roomName);
    if (!room) room = AddRoom(roomName);
    if (room) room->AddMember(Bounded(nick, kLobbyTextSize));
}

void LobbyClient::SetRoomState(std::int32_t value, std::string_view roomName) {
    roomName = Bounded(roomName, kLobbyTextSize);
    LobbyRoom* room = FindRoom(roomName);
    if (!room) room = AddRoom(roomName);
    if (room) room->number = value;
}

// Called with stateLock held; a null room or an id without a chat list drops the line.
void LobbyClient::AddChatLine(const LobbyRoom* room, std::string_view sender, std::uint32_t r,
                              std::uint32_t g, std::uint32_t b, std::string_view text) {
    if (!room || room->id < 0 || room->id >= kLobbyChatRooms) return;
    std::deque<LobbyChatLine>& lines = chats[room->id];
    // Each room keeps at most kLobbyMaxChatLines lines, dropping the oldest first.
    if (lines.size() >= kLobbyMaxChatLines) lines.pop_front();
    LobbyChatLine& line = lines.emplace_back();
    line.r = r;
    line.g = g;
    line.b = b;
    CopyBounded(line.sender, sizeof line.sender, sender);
    CopyBounded(line.text, sizeof line.text, text);
}

void LobbyClient::ClearRooms() {
    // Only chat lists up to the highest id in use are cleared, which covers every list AddChatLine
    // could have filled since ids are given out in order.
    std::int32_t highest = -1;
    for (const LobbyRoom& room : rooms) highest = std::max(highest, room.id);
    rooms.clear();
    for (std::int32_t id = 0; id <= std::min(highest, kLobbyChatRooms - 1); id++) chats[id].clear();
}

// Callers hold stateLock; the room named by currentRoom may not exist, giving null.
LobbyRoom* LobbyClient::CurrentRoomLocked() {
    return FindRoom(currentRoom);
}

std::vector<LobbyRoom> LobbyClient::CopyRooms() {
    std::lock_guard lock(stateLock);
    return {rooms.begin(), rooms.end()};
}

std::vector<LobbyChatLine> LobbyClient::CopyChat(int roomId) {
    std::lock_guard lock(stateLock);
    if (roomId < 0 || roomId >= kLobbyChatRooms) return {};
    return {chats[roomId].begin(), chats[roomId].end()};
}

std::string LobbyClient::ErrorText() {
    std::lock_guard lock(stateLock);
    return errorText;
}

// ---- Receiving and dispatching ----

bool LobbyClient::AcceptBytes(const char* data, std::size_t length) {
    // Runs on the receive thread. Bytes go into pending; whole lines move to the received queue as
    // chunks that can hold several lines, and unhandled counts chunks not yet handled by the
    // dispatcher.
    std::lock_guard lock(receivedLock);
    // Any byte at all counts as a sign of life for the "/who" heartbeat.
    if (length > 0) heardSinceWho = 1;
    for (std::size_t i = 0; i < length; i++) {
        const char c = data[i];
        // After an oversized line, bytes are dropped up to and including its newline.
        if (skipping) {
            if (c == '\n') skipping = false;
            continue;
        }
        pending += c;
        if (c == '\n') continue;
        // A line that has filled kLobbyReceiveSize bytes without a newline is dropped whole, and
        // skipping discards its remainder.
        if (pending.size() >= kLobbyReceiveSize && pending.find('\n') == std::string::npos) {
            Trace("lobby: a line longer than the receive buffer is dropped");
            pending.clear();
            skipping = true;
        } else if (pending.size() >= kLobbyReceiveSize) {
            // Whole lines are handed on before the buffer can fill; the unfinished one waits.
            const std::size_t cut = pending.rfind('\n') + 1;
            received.push_back(pending.substr(0, cut));
            receivedBytes += cut;
            unhandled++;
            pending.erase(0, cut);
        }
    }
    // At the end of each call all finished lines leave pending, so pending never starts a call
    // holding a newline. For "ab\ncd" the chunk "ab\n" is queued and "cd" waits for its end.
    const std::size_t lineEnd = pending.rfind('\n');
    if (lineEnd != std::string::npos) {
        received.push_back(pending.substr(0, lineEnd + 1));
        receivedBytes += lineEnd + 1;
        unhandled++;
        pending.erase(0, lineEnd + 1);
    }
    // Above kLobbyReceiveQueueLimit unhandled bytes, every queued chunk is discarded and unhandled
    // drops by their count, so WaitReply does not wait for chunks that will never be handled.
    if (receivedBytes <= kLobbyReceiveQueueLimit) return true;
    Trace("lobby: the server sends faster than its lines are handled; connection dropped");
    unhandled -= static_cast<std::int32_t>(received.size());
    received.clear();
    receivedBytes = 0;
    pending.clear();
    return false;
}

DWORD LobbyClient::ReceiveThread() {
    // One extra byte holds the terminator written after the received data.
    std::vector<char> buffer(kLobbyReceiveSize + 1);
    while (!stop) {
        Sleep(kReceiveSleepMs);
        const int n = recv(socket, buffer.data(), kLobbyReceiveSize, 0);
        // Zero means the server closed the connection and a negative value is a socket error;
        // either ends the thread with connected 0.
        if (n <= 0) {
            Trace("lobby: connection closed");
            connected = 0;
            break;
        }
        buffer[n] = 0;
        if (!AcceptBytes(buffer.data(), static_cast<std::size_t>(n))) {
            connected = 0;
            closesocket(socket);
            break;
        }
    }
    return 0;
}

// One pass sends at most one queued line, runs the heartbeat and handles at most one received
// chunk.
void LobbyClient::DispatchPass() {
    std::string line;
    {
        std::lock_guard lock(outgoingLock);
        // The line is copied, not taken, so it stays queued until the send shows how much of it
        // went out.
        if (!outgoing.empty()) line = outgoing.front();
    }
    if (!line.empty() && socket != INVALID_SOCKET && connected) {
        const int sent = send(socket, line.data(), static_cast<int>(line.size()), 0);
        if (sent == SOCKET_ERROR) {
            Trace("lobby: a line cannot be sent; connection lost");
            // On SOCKET_ERROR the line stays queued, but with connected 0 it is not sent again.
            connected = 0;
        }
        std::lock_guard lock(outgoingLock);
        if (sent == static_cast<int>(line.size())) {
            outgoing.pop_front();
        } else if (sent > 0) {
            // What went out is not sent twice.
            outgoing.front().erase(0, static_cast<std::size_t>(sent));
        }
    }
    // The heartbeat runs once every kLobbyWhoPasses passes. heardSinceWho is read and cleared in
    // one step, so bytes arriving during the check count for the next period.
    if (whoCountdown > 0) {
        whoCountdown--;
    } else if (const bool heard = heardSinceWho.exchange(0); whoSent && !heard) {
        // A server that answers nothing for a whole period, not even the last "/who", is gone.
        whoCountdown = kLobbyWhoPasses;
        if (connected) Trace("lobby: nothing arrived since the last /who; connection lost");
        connected = 0;
    } else {
        whoCountdown = kLobbyWhoPasses;
        whoSent = 1;
        std::string room;
        {
            std::lock_guard lock(stateLock);
            room = currentRoom;
        }
        // The reply, OK_WHO, lists the room's members, and HandlePush uses it to drop members who
        // left unseen.
        QueueLine("/who\t" + Field(room.c_str()) + "\n");
    }
    std::string chunk;
    bool have = false;
    {
        std::lock_guard lock(receivedLock);
        if (!received.empty()) {
            chunk = std::move(received.front());
            received.pop_front();
            // Clamped so the count never wraps below zero if it was reset while this chunk was
            // queued.
            receivedBytes -= std::min(receivedBytes, chunk.size());
            have = true;
        }
    }
    if (have) {
        HandleChunk(chunk);
        // Decremented only after handling, so WaitReply sees unhandled 0 only once every line
        // received has set its flags.
        unhandled--;
    }
}

DWORD LobbyClient::DispatchThread() {
    while (!stop) {
        Sleep(kLobbyPassMs);
        DispatchPass();
    }
    return 0;
}

void LobbyClient::HandleChunk(std::string_view chunk) {
    while (!chunk.empty()) {
        const std::size_t end = chunk.find('\n');
        // Without a newline the rest is one last line; after a final newline the remaining view is
        // empty and the loop ends.
        const std::string_view line = chunk.substr(0, end);
        HandleLine(line);
        if (end == std::string_view::npos) break;
        chunk.remove_prefix(end + 1);
    }
}

void LobbyClient::HandleLine(std::string_view line) {
    const std::vector<std::string> tokens = LobbyTokenize(line);
    if (tokens.empty()) return;
    const int code = LobbyReplyCode(tokens[0]);
    // Held for the whole line, including HandlePush, so a waiting command sees the flag, the text
    // and the room changes together.
    std::lock_guard lock(stateLock);
    // During Login the room is set the moment OK_LOGIN is handled, so lines after it in the same
    // chunk already find the current room.
    if (code == kLobbyOkLogin && !loginGame.empty()) {
        CopyBounded(currentRoom, sizeof currentRoom, loginGame);
        loginGame.clear();
    }
    // OK_CMD sets no flag; every other known code stores its flag and its line, cut at a NUL and
    // at kLobbyReplyTextSize bytes.
    if (code != 0 && code != kLobbyOkCmd) {
        replies[code].flag = 1;
        replies[code].text.assign(Bounded(line.substr(0, line.find('\0')), kLobbyReplyTextSize));
    }
    if (!IsPushedKeyword(tokens[0])) return;
    // This also clears the flag just set above when the line itself is one of these pushes.
    for (int cleared : kClearedPushFlags) replies[cleared].flag = 0;
    HandlePush(code, tokens);
}

// One pushed line; a line whose fields are missing or out of range changes nothing.
void LobbyClient::HandlePush(int code, const std::vector<std::string>& tokens) {
    // HandleLine calls this only with at least one token, so fields never wraps; fields counts the
    // tokens after the keyword.
    const std::size_t fields = tokens.size() - 1;
    std::uint32_t r, g, b;
    std::int32_t value;
    switch (code) {
        case kLobbyOkWho:
            if (fields < 1) return;
            // The reply names everyone in the room, so a member it leaves out has gone while this player
            // was elsewhere and heard no "LOGOUT". A line cut at the token limit names only some of them.
            if (tokens.size() < kLobbyMaxTokens)
                if (LobbyRoom* room = FindRoom(Bounded(tokens[1], kLobbyTextSize))) room->members.clear();
            for (std::size_t i = 2; i < tokens.size(); i++) AddMemberToRoom(tokens[i], tokens[1]);
            return;
        case kLobbyPar:
            if (fields < 4) return;
            // Form "PAR x room name ...": the chat notice goes to the room in the third token,
            // naming the fourth.
            AddChatLine(FindRoom(Bounded(tokens[2], kLobbyTextSize)), g_lobbyTexts.systemName, kWhite, kWhite,
                        kWhite, tokens[3] + " " + g_lobbyTexts.partyOpened);
            return;
        case kLobbyElo: {
            // Form "ELO value", accepted from -1000000 to 1000000; the new rating is also written
            // into the current room's chat.
            if (fields < 1 || !ReadInt(tokens[1], -1000000, 1000000, &value)) return;
            rating = value;
            char text[kLobbyTextSize + 16];
            std::snprintf(text, sizeof text, "%s %d", g_lobbyTexts.ratingLabel, rating);
            AddChatLine(CurrentRoomLocked(), g_lobbyTexts.systemName, kWhite, kWhite, kWhite, text);
            return;
        }
        case kLobbyParDel:
            if (fields < 1) return;
            // While PartyJoin waits, a deleted party produces no chat notice.
            if (!joining)
                AddChatLine(CurrentRoomLocked(), g_lobbyTexts.systemName, kWhite, kWhite, kWhite,
                            g_lobbyTexts.partyDeleted);
            return;
        case kLobbyBeginParty:
            AddChatLine(CurrentRoomLocked(), g_lobbyTexts.systemName, kWhite, kWhite, kWhite,
                        g_lobbyTexts.partyBegins);
            return;
        case kLobbyRoo:
            // Form "ROO room number", the number from 0 to 1000000; an unknown room is created.
            if (fields < 2 || !ReadInt(tokens[2], 0, 1000000, &value)) return;
            SetRoomState(value, tokens[1]);
            return;
        case kLobbyMsg:
            if (fields < 3) return;
            // Form "MSG room sender color words...", for example "MSG lobby ann ff0000 hi" gives a
            // red " hi" from ann.
            ParseHexColor(tokens[3], &r, &g, &b);
            AddChatLine(FindRoom(Bounded(tokens[1], kLobbyTextSize)), tokens[2], r, g, b,
                        JoinWords(tokens, 4));
            return;
        case kLobbyMsgPri:
            if (fields < 2) return;
            ParseHexColor(tokens[2], &r, &g, &b);
            // Form "MSG_PRI sender color words...", shown in the current room.
            AddChatLine(CurrentRoomLocked(), tokens[1], r, g, b, JoinWords(tokens, 3));
            return;
        case kLobbyPla:
            if (fields < 2) return;
            // Form "PLA room nick".
            AddMemberToRoom(tokens[2], tokens[1]);
            return;
        case kLobbyFri:
            if (fields < 2) return;
            // Form "FRI nick state": "1" adds the nick to the friends room, "0" removes it, and
            // any other state changes nothing.
            if (tokens[2] == "1") {
                AddMemberToRoom(tokens[1], kFriendsRoom);
            } else if (tokens[2] == "0") {
                if (LobbyRoom* friends = FindRoom(kFriendsRoom)) friends->RemoveMember(tokens[1]);
            }
            return;
        case kLobbyLogoutPush:
            if (fields < 2) return;
            // Form "LOGOUT room nick"; an unknown room changes nothing.
            if (LobbyRoom* room = FindRoom(Bounded(tokens[1], kLobbyTextSize))) room->RemoveMember(tokens[2]);
            return;
        default:
            return;
    }
}

// ---- Commands ----

void LobbyClient::ClearFlags(int a, int b) {
    std::lock_guard lock(stateLock);
    replies[a].flag = 0;
    replies[b].flag = 0;
}

// Callers hold stateLock, which ErrorText also takes to read errorText.
void LobbyClient::SetError(std::string_view text) {
    CopyBounded(errorText, sizeof errorText, text);
}

// Waits on the caller's thread for the success or failure flag; a lost connection fails as soon as
// everything received before it has been handled, and a silent server after the time limit.
int LobbyClient::WaitReply(int success, int failure, int alsoSuccess) {
    // Returns 0 for success and 1 with errorText set otherwise. Flags are checked in the order
    // success, failure, lost connection, time limit, so a reply handled before the connection
    // dropped still decides the result.
    for (int waited = 0;; waited += kWaitPollMs) {
        {
            std::lock_guard lock(stateLock);
            if (replies[success].flag || (alsoSuccess && replies[alsoSuccess].flag)) {
                replies[success].flag = 0;
                if (alsoSuccess) replies[alsoSuccess].flag = 0;
                return 0;
            }
            if (replies[failure].flag) {
                replies[failure].flag = 0;
                const std::vector<std::string> tokens = LobbyTokenize(replies[failure].text);
                // The error is the failure line's second token: "KO_LOGIN password" gives
                // "password", and a bare keyword gives an empty error.
                SetError(tokens.size() > 1 ? std::string_view(tokens[1]) : std::string_view());
                return 1;
            }
            if (!connected && unhandled == 0) {
                SetError(kLobbyErrorDisconnected);
                return 1;
            }
            if (waited >= replyLimitMs) {
                SetError(kLobbyErrorTimeout);
                return 1;
            }
        }
        Sleep(kWaitPollMs);
    }
}

int LobbyClient::Command(std::string line, int success, int failure, int alsoSuccess) {
    // Flags are cleared before the line is queued, so an old reply to an earlier command cannot
    // end this wait, while the new reply cannot arrive before the clearing.
    ClearFlags(success, failure);
    if (alsoSuccess) ClearFlags(alsoSuccess, alsoSuccess);
    if (!connected) {
        std::lock_guard lock(stateLock);
        SetError(kLobbyErrorDisconnected);
        return 1;
    }
    QueueLine(std::move(line));
    return WaitReply(success, failure, alsoSuccess);
}

int LobbyClient::Login(const char* nick, const char* password, const char* game, int port) {
    {
        std::lock_guard lock(stateLock);
        loginGame = Field(game);
    }
    // The line carries the password: it is never traced.
    const int result = Command("/login\t" + Field(nick) + "\t" + Field(password) + "\t" + Field(game) + "\t" +
                                   std::to_string(port) + "\n",
                               kLobbyOkLogin, kLobbyKoLogin);
    // loginGame is cleared here as well, so a late OK_LOGIN after a timeout does not change the
    // room.
    std::lock_guard lock(stateLock);
    loginGame.clear();
    if (result == 0) CopyBounded(currentRoom, sizeof currentRoom, Field(game));
    return result;
}

int LobbyClient::CreateAccount(const char* nick, const char* password) {
    return Command("/account\t" + Field(nick) + "\t" + Field(password) + "\n", kLobbyOkAccount,
                   kLobbyKoAccount);
}

int LobbyClient::Join(const char* room) {
    // An empty or null room fails without contacting the server and without setting errorText.
    if (!room || !*room) return 1;
    const int result = Command("/join\t" + Field(room) + "\n", kLobbyOkJoin, kLobbyKoJoin);
    if (result == 0) {
        std::lock_guard lock(stateLock);
        CopyBounded(currentRoom, sizeof currentRoom, Field(room));
    }
    return result;
}

int LobbyClient::SendMessage(const char* text) {
    return Command("/msg\t" + Field(text) + "\n", kLobbyOkMsg, kLobbyKoMsg);
}

int LobbyClient::SendPrivate(const char* nick, const char* text) {
    // An empty text succeeds without sending anything.
    if (!text || !*text) return 0;
    return Command("/primsg\t" + Field(nick) + "\t" + Field(text) + "\n", kLobbyOkPriMsg, kLobbyKoPriMsg);
}

int LobbyClient::PartyNew(bool hostPlaysWhite) {
    // A party-begins flag left from an earlier party must not end this party's wait.
    ClearFlags(kLobbyBeginParty, kLobbyBeginParty);
    // The argument is "0" when the host plays white and "1" otherwise.
    return Command(hostPlaysWhite ? "/partynew\t0\n" : "/partynew\t1\n", kLobbyOkPartyNew, kLobbyKoPartyNew);
}

int LobbyClient::PartyJoin() {
    {
        std::lock_guard lock(stateLock);
        joining = 1;
    }
    int result = Command("/partyjoin\n", kLobbyOkPartyJoin, kLobbyKoPartyJoin);
    std::lock_guard lock(stateLock);
    joining = 0;
    if (result != 0) return result;
    // The reply has the form "OK_PARTY_JOIN host port"; the host must fit kLobbyTextSize, the port
    // must be 1 to 65535, and the host must resolve, or the join fails with the error "address".
    const std::vector<std::string> tokens = LobbyTokenize(replies[kLobbyOkPartyJoin].text);
    std::int32_t port = 0;
    sockaddr_in address;
    if (tokens.size() < 3 || tokens[1].size() >= kLobbyTextSize || !ReadInt(tokens[2], 1, 65535, &port) ||
        !ResolveAddress(tokens[1].c_str(), static_cast<std::uint32_t>(port), &address)) {
        Trace("lobby: bad party address");
        SetError("address");
        return 1;
    }
    CopyBounded(partyHostAddress, sizeof partyHostAddress, tokens[1]);
    partyPort = static_cast<std::uint32_t>(port);
    return 0;
}

int LobbyClient::PartyDelete() {
    {
        std::lock_guard lock(stateLock);
        deleting = 1;
    }
    // A pushed PAR_DEL counts as success as well as OK_PARTY_DEL.
    const int result = Command("/partydelete\n", kLobbyOkPartyDel, kLobbyKoPartyDelete, kLobbyParDel);
    std::lock_guard lock(stateLock);
    deleting = 0;
    return result;
}

int LobbyClient::WaitPartyBegin() {
    for (int waited = 0;; waited += kWaitPollMs) {
        {
            std::lock_guard lock(stateLock);
            if (replies[kLobbyBeginParty].flag) {
                replies[kLobbyBeginParty].flag = 0;
                return 0;
            }
            // A lost connection fails only once every received chunk is handled, so a BEGIN_PARTY
            // already received still wins.
            if ((!connected && unhandled == 0) || waited >= replyLimitMs) {
                SetError(connected ? kLobbyErrorTimeout : kLobbyErrorDisconnected);
                return 1;
            }
        }
        Sleep(kWaitPollMs);
    }
}

void LobbyClient::PartyEnd(int index) {
    if (index < 0 || index >= static_cast<int>(std::size(kPartyResults))) return;
    // Queued without waiting for any reply.
    QueueLine(std::string("/partyend\t") + kPartyResults[index] + "\ttoto\n");
}

int LobbyClient::AddFriend(const char* nick) {
    return Command("/friend\t" + Field(nick) + "\n", kLobbyOkAddFriend, kLobbyKoAddFriend);
}

int LobbyClient::DeleteFriend(const char* nick) {
    return Command("/delfriend\t" + Field(nick) + "\n", kLobbyOkDelFriend, kLobbyKoDelFriend);
}

// The returned pointer is the client's own buffer, overwritten by the next call; it holds
// "Unknown" when the command fails.
const char* LobbyClient::Whois(const char* nick) {
    {
        std::lock_guard lock(stateLock);
        CopyBounded(whoisText, sizeof whoisText, "Unknown");
    }
    if (Command("/whois\t" + Field(nick) + "\n", kLobbyOkWhois, kLobbyKoWhois) != 0) return whoisText;
    std::lock_guard lock(stateLock);
    const std::vector<std::string> tokens = LobbyTokenize(replies[kLobbyOkWhois].text);
    const std::string nickText = Field(nick);
    // On success the text is the nick in brackets followed by the reply's fourth token, if any; it
    // is also posted into the current room's chat.
    std::snprintf(whoisText, sizeof whoisText, "[%s] %s%s", nickText.c_str(), "",
                  tokens.size() > 3 ? tokens[3].c_str() : "");
    AddChatLine(CurrentRoomLocked(), "", kWhite, kWhite, kWhite, whoisText);
    return whoisText;
}

int LobbyClient::Ban(const char* nick) {
    return Command("/ban\t" + Field(nick) + "\n", kLobbyOkBan, kLobbyKoBan);
}

int LobbyClient::Unban(const char* nick) {
    return Command("/unban\t" + Field(nick) + "\n", kLobbyOkUnban, kLobbyKoUnban);
}

// ---- Wrappers ----

int LobbyLogin(const char* nick, const char* password, const char* game, int port) {
    return g_lobbyClient.Login(nick, password, game, port);
}

// Only the last two arguments are used.
int LobbyCreateAccount(const char*, const char*, const char*, const char*, const char*, const char*,
                       const char*, const char* nick, const char* password) {
    return g_lobbyClient.CreateAccount(nick, password);
}

int LobbyJoin(const char* room) {
    return g_lobbyClient.Join(room);
}

int LobbyMessage(const char* text) {
    return g_lobbyClient.SendMessage(text);
}

int LobbyPrivateMessage(const char* nick, const char* text) {
    return g_lobbyClient.SendPrivate(nick, text);
}

int LobbyPartyNew(bool hostPlaysWhite) {
    return g_lobbyClient.PartyNew(hostPlaysWhite);
}

int LobbyPartyJoin() {
    const int result = g_lobbyClient.PartyJoin();
    // The host address and port are copied even when the join fails, leaving whatever the client
    // held before.
    CopyBounded(g_partyHostAddress, sizeof g_partyHostAddress, g_lobbyClient.PartyHostAddress());
    g_gamePort = g_lobbyClient.PartyPort();
    return result;
}

int LobbyPartyDelete() {
    return g_lobbyClient.PartyDelete();
}

int LobbyWaitPartyBegin() {
    return g_lobbyClient.WaitPartyBegin();
}

void LobbyPartyEnd(int index) {
    g_lobbyClient.PartyEnd(index);
}

int LobbyAddFriend(const char* nick) {
    return g_lobbyClient.AddFriend(nick);
}

int LobbyDeleteFriend(const char* nick) {
    return g_lobbyClient.DeleteFriend(nick);
}

const char* LobbyWhois(const char* nick) {
    return g_lobbyClient.Whois(nick);
}

int LobbyBan(const char* nick) {
    return g_lobbyClient.Ban(nick);
}

int LobbyUnban(const char* nick) {
    return g_lobbyClient.Unban(nick);
}

LobbyRoom* LobbyFindRoom(const char* name) {
    return g_lobbyClient.FindRoom(name ? name : "");
}

bool SetLobbyServer(std::string_view text) {
    // Spaces and tabs around the text are trimmed; text of only those fails.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return false;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::string_view host = text;
    std::uint32_t port = kLobbyDefaultServerPort;
    // The port follows the last colon: "myhost:7000" gives host "myhost" and port 7000, while
    // "myhost" keeps the default port. A port outside 1 to 65535 or with extra characters fails.
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const std::string_view digits = text.substr(colon + 1);
        unsigned value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error != std::errc() || end != digits.data() + digits.size() || value < 1 || value > kMaxPort) {
            Trace("lobby: the server's port is not a number from 1 to 65535; the built-in endpoint stays");
            return false;
        }
        port = value;
    }
    if (host.empty() || host.size() >= kLobbyTextSize) {
        Trace("lobby: the server's host name is empty or too long; the built-in endpoint stays");
        return false;
    }
    // Only a fully valid entry changes the globals; Connect's name and address attempts then both
    // use this text.
    g_lobbyServerHost = host;
    g_lobbyServerAddress = host;
    g_lobbyServerPort = port;
    return true;
}

void ReadLobbyServerSetting(const char* iniFile) {
    char entry[kLobbyTextSize];
    GetPrivateProfileStringA(kLobbyServerSection, kLobbyServerKey, "", entry, sizeof entry, iniFile);
    // The environment variable is read after the profile entry, so a valid variable overrides a
    // valid entry, while an invalid one leaves the entry's endpoint.
    if (entry[0]) SetLobbyServer(entry);
    if (const char* variable = std::getenv(kLobbyServerVariable); variable && variable[0]) SetLobbyServer(variable);
}

bool LobbyConnect() {
    return g_lobbyClient.Connect();
}

bool LobbyConnected() {
    return g_lobbyClient.connected != 0;
}

bool LobbyNoAnswer() {
    const std::string error = g_lobbyClient.ErrorText();
    // True when the last command failed for lack of an answer rather than by the server's refusal.
    return error == kLobbyErrorTimeout || error == kLobbyErrorDisconnected;
}

void LobbyLogout() {
    g_lobbyClient.Logout();
}

void LobbyClearRooms() {
    // ClearRooms expects stateLock held, as the dispatcher changes rooms under it.
    std::lock_guard lock(g_lobbyClient.stateLock);
    g_lobbyClient.ClearRooms();
}
