#pragma once
// The internet lobby client: one TCP connection to the lobby server, the lines it sends and reads, and the
// client's picture of the lobby (rooms, members, chat, friends, rating, the party host).
//
// Every server line is outside input. The client reads by lines ("\n" ends one) and handles each line on
// its own: its first token decides whether it is a reply or a push, and a chat line's words run to the
// end of its line, so no chat text can pose as a server push. Every copy is bounded by its buffer, and a
// line that fails a check (a colour, a room id, a number) changes nothing.
//
// Threads: the main thread runs the commands (queue a line, wait for its reply flag); the receive thread
// cuts what arrives into chunks of whole lines; the dispatcher sends the queued lines, the periodic
// "/who", and handles the received chunks. `outgoing` and `received` have a lock each; the reply slots,
// the texts, the rooms and the chat lists share `stateLock`, which a screen holds while it reads them.
// The connection counts as lost (`connected` 0) when the receive thread ends, a send fails, or nothing at
// all has arrived from one "/who" to the next.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/winsock/winsock.h"

inline constexpr int kLobbyTextSize = 512;
inline constexpr int kLobbyChatTextSize = 256;
inline constexpr int kLobbyReceiveSize = 16384;
// Bytes of whole lines waiting for the dispatcher: a server that sends faster than lines are handled,
// past this, is dropped.
inline constexpr std::size_t kLobbyReceiveQueueLimit = 1 << 20;
inline constexpr int kLobbyMaxTokens = 99;
inline constexpr int kLobbyReplySlots = 128;
inline constexpr int kLobbyReplyTextSize = 1024;
inline constexpr int kLobbyChatRooms = 64;
inline constexpr int kLobbyMaxMembers = 1000;
inline constexpr int kLobbyMaxChatLines = 500;
inline constexpr int kLobbyFirstWhoPasses = 500;
inline constexpr int kLobbyWhoPasses = 6000;
inline constexpr int kLobbyPassMs = 10;
// Commands and the party wait give up after this long with the error text "timeout".
inline constexpr int kLobbyReplyLimitMs = 10000;
// The error texts of a command the server never answered, and of one whose connection was lost.
inline constexpr const char* kLobbyErrorTimeout = "timeout";
inline constexpr const char* kLobbyErrorDisconnected = "disconnected";
inline constexpr int kLobbyConnectLimitMs = 5000;
inline constexpr std::uint32_t kLobbyDefaultPartyPort = 1111;
inline constexpr std::uint32_t kLobbyDefaultServerPort = 2121;

// Reply codes: the first token of a server line.
enum LobbyReply : int {
    kLobbyOkAccount = 1,
    kLobbyKoAccount = 2,
    kLobbyOkLogin = 3,
    kLobbyKoLogin = 4,
    kLobbyOkMsg = 13,
    kLobbyKoMsg = 14,
    kLobbyOkPriMsg = 16,
    kLobbyKoPriMsg = 17,
    kLobbyOkPartyNew = 18,
    kLobbyKoPartyNew = 19,
    kLobbyOkPartyDel = 20,
    kLobbyKoPartyDelete = 21,
    kLobbyOkPartyJoin = 22,
    kLobbyKoPartyJoin = 23,
    kLobbyBeginParty = 24,
    kLobbyRoo = 25,
    kLobbyPla = 26,
    kLobbyLogoutPush = 27,
    kLobbyOkCmd = 28,
    kLobbyParDel = 29,
    kLobbyElo = 30,
    kLobbyMsg = 31,
    kLobbyOkAddFriend = 36,
    kLobbyKoAddFriend = 37,
    kLobbyOkDelFriend = 38,
    kLobbyKoDelFriend = 39,
    kLobbyFri = 40,
    kLobbyOkWhois = 43,
    kLobbyKoWhois = 44,
    kLobbyOkBan = 45,
    kLobbyKoBan = 46,
    kLobbyOkUnban = 47,
    kLobbyKoUnban = 48,
    kLobbyOkWho = 53,
    kLobbyPar = 59,
    kLobbyOkJoin = 60,
    kLobbyKoJoin = 61,
    kLobbyMsgPri = 62,
};

struct LobbyRoom {
    std::int32_t id = 0;
    std::string name;
    std::int32_t number = 0;
    std::vector<std::string> members;

    void RemoveMember(std::string_view nick);
    // A name is held once: an earlier entry of it is removed first.
    void AddMember(std::string_view nick);
};

struct LobbyChatLine {
    std::uint32_t r = 0, g = 0, b = 0;
    char sender[kLobbyChatTextSize] = {};
    char text[kLobbyChatTextSize] = {};
};

struct LobbyTexts {
    char partyBegins[kLobbyTextSize] = {};
    char systemName[kLobbyTextSize] = {};
    char partyDeleted[kLobbyTextSize] = {};
    char ratingLabel[kLobbyTextSize] = {};
    char partyOpened[kLobbyTextSize] = {};
};

struct LobbyReplySlot {
    std::uint32_t flag = 0;
    std::string text;  // the reply line, at most kLobbyReplyTextSize - 1 characters
};

// Splits a text at spaces, TABs and newlines into at most kLobbyMaxTokens tokens; a NUL ends the text.
std::vector<std::string> LobbyTokenize(std::string_view text);
int LobbyReplyCode(std::string_view token);
bool IsPushedKeyword(std::string_view token);
int LobbyHexDigitValue(char c);
// Stops at the end of a short text: missing digits count 0.
void ParseHexColor(std::string_view text, std::uint32_t* r, std::uint32_t* g, std::uint32_t* b);

struct LobbyClient {
    HANDLE dispatchThread = nullptr;
    HANDLE receiveThread = nullptr;
    char errorText[kLobbyTextSize] = {};
    std::uint32_t partyPort = kLobbyDefaultPartyPort;
    std::atomic<std::uint32_t> stop{0};
    // Bytes of a line not yet ended; `skipping` drops the rest of a line that outgrew the buffer.
    std::string pending;
    bool skipping = false;
    std::deque<std::string> received;
    std::size_t receivedBytes = 0;
    std::deque<std::string> outgoing;
    char partyHostAddress[kLobbyTextSize] = {};
    SOCKET socket = INVALID_SOCKET;
    std::atomic<std::uint32_t> connected{0};
    std::deque<LobbyRoom> rooms;
    std::deque<LobbyChatLine> chats[kLobbyChatRooms];
    char currentRoom[kLobbyTextSize] = {};
    std::int32_t rating = 0;
    std::uint8_t deleting = 0;
    std::atomic<std::int32_t> whoCountdown{0};
    // Set when bytes arrive, cleared when the next "/who" is due; `whoSent` once the first one is queued.
    std::atomic<std::uint32_t> heardSinceWho{0};
    std::atomic<std::uint32_t> whoSent{0};
    LobbyReplySlot replies[kLobbyReplySlots];
    std::uint8_t joining = 0;
    char whoisText[kLobbyTextSize] = {};
    // The game a login names: the current room from its success reply on, so that the pushes that
    // follow the reply at once (the rating, the party announcements) find their room.
    std::string loginGame;

    std::mutex outgoingLock;
    std::mutex receivedLock;
    std::mutex stateLock;
    // Chunks taken from `received` but not yet handled: a wait fails on a lost connection only after
    // everything that came before the loss has been handled.
    std::atomic<std::int32_t> unhandled{0};
    int replyLimitMs = kLobbyReplyLimitMs;

    LobbyClient();
    ~LobbyClient();
    LobbyClient(const LobbyClient&) = delete;
    LobbyClient& operator=(const LobbyClient&) = delete;

    void Reset();
    bool ConnectSocket(const char* host);
    bool Connect();
    void Logout();
    void AllocReplies();
    void FreeReplies();
    void QueueLine(std::string line);

    // Rooms and chat; callers hold stateLock.
    LobbyRoom* FindRoom(std::string_view name);
    LobbyRoom* AddRoom(std::string_view name);
    void AddMemberToRoom(std::string_view nick, std::string_view room);
    void SetRoomState(std::int32_t value, std::string_view room);
    void AddChatLine(const LobbyRoom* room, std::string_view sender, std::uint32_t r, std::uint32_t g,
                     std::uint32_t b, std::string_view text);
    void ClearRooms();

    // Commands: 0 on success, 1 on failure (errorText says why).
    int Login(const char* nick, const char* password, const char* game, int port);
    int CreateAccount(const char* nick, const char* password);
    int Join(const char* room);
    int SendMessage(const char* text);
    int SendPrivate(const char* nick, const char* text);
    int PartyNew(bool hostPlaysWhite);
    int PartyJoin();
    int PartyDelete();
    int WaitPartyBegin();
    void PartyEnd(int index);
    int AddFriend(const char* nick);
    int DeleteFriend(const char* nick);
    const char* Whois(const char* nick);
    int Ban(const char* nick);
    int Unban(const char* nick);
    const char* PartyHostAddress() { return partyHostAddress; }
    std::uint32_t PartyPort() { return partyPort; }

    // The receive thread's cut of arriving bytes into whole-line chunks, and the dispatcher's handling of
    // one chunk and of one pass: the threads run them; tests call them directly.
    // False when the lines waiting for the dispatcher passed kLobbyReceiveQueueLimit: they are dropped,
    // and so must be the connection.
    bool AcceptBytes(const char* data, std::size_t length);
    void HandleChunk(std::string_view chunk);
    void DispatchPass();

    DWORD ReceiveThread();
    DWORD DispatchThread();

    // Copies for readers on other threads.
    std::vector<LobbyRoom> CopyRooms();
    std::vector<LobbyChatLine> CopyChat(int roomId);
    std::string ErrorText();

private:
    void HandleLine(std::string_view line);
    void HandlePush(int code, const std::vector<std::string>& tokens);
    int WaitReply(int success, int failure, int alsoSuccess = 0);
    int Command(std::string line, int success, int failure, int alsoSuccess = 0);
    void ClearFlags(int a, int b);
    void SetError(std::string_view text);
    LobbyRoom* CurrentRoomLocked();
    void StopThreads();
    void CloseSocket();
};

extern LobbyClient g_lobbyClient;
extern LobbyTexts g_lobbyTexts;
extern char g_partyHostAddress[kLobbyTextSize];
extern std::uint32_t g_lobbyGamePort;
// The built-in lobby endpoint: the host name is tried first, then the numeric address.
extern std::string g_lobbyServerHost;
extern std::string g_lobbyServerAddress;
extern std::uint32_t g_lobbyServerPort;

// Where a player points the game at a lobby server elsewhere: "HOST" or "HOST:PORT", as the Server entry
// of the folders' INI file's [Lobby] section or this environment variable, which wins over the entry.
inline constexpr const char* kLobbyServerSection = "Lobby";
inline constexpr const char* kLobbyServerKey = "Server";
inline constexpr const char* kLobbyServerVariable = "ORBIT_LOBBY_SERVER";
// Takes "HOST" or "HOST:PORT" (blanks around it ignored, kLobbyDefaultServerPort without a port) as the one
// endpoint to try; false, with a Trace and the endpoint unchanged, for an empty host or a port outside
// 1..65535.
bool SetLobbyServer(std::string_view text);
// The INI entry and then the environment variable, each where set; the built-in endpoint otherwise.
void ReadLobbyServerSetting(const char* iniFile);

int LobbyLogin(const char* nick, const char* password, const char* game, int port);
int LobbyCreateAccount(const char* firstName, const char* lastName, const char* email, const char* country,
                       const char* town, const char* age, const char* sex, const char* nick,
                       const char* password);
int LobbyJoin(const char* room);
int LobbyMessage(const char* text);
int LobbyPrivateMessage(const char* nick, const char* text);
int LobbyPartyNew(bool hostPlaysWhite);
int LobbyPartyJoin();
int LobbyPartyDelete();
int LobbyWaitPartyBegin();
void LobbyPartyEnd(int index);
int LobbyAddFriend(const char* nick);
int LobbyDeleteFriend(const char* nick);
const char* LobbyWhois(const char* nick);
int LobbyBan(const char* nick);
int LobbyUnban(const char* nick);
LobbyRoom* LobbyFindRoom(const char* name);
bool LobbyConnect();
// False once the connection is lost (see LobbyClient) or was never made.
bool LobbyConnected();
// True when the last command failed because the server did not answer in time or the connection was lost,
// not because the server refused it.
bool LobbyNoAnswer();
void LobbyLogout();
void LobbyClearRooms();
