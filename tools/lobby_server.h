#pragma once
// A development lobby server: accounts, rooms, chat, private messages, friends, parties, ratings and
// who/whois, speaking the lobby's line protocol on plain POSIX sockets. It serves the lobby tests (in
// process) and the lobby-server tool; it is no part of the game.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct LobbyServerOptions {
    std::string bind = "127.0.0.1";
    int port = 2121;  // 0: any free port
    std::vector<std::string> rooms = {"echecs"};
    // Accounts, one a line: "nick password-hash", then the word "operator" for an account that may ban,
    // "banned" for one that may not log in, "rating=N" when the rating is not the first one, and
    // "friend=NICK" for each of its friends. A line whose password is plain text is hashed and the file
    // rewritten; a missing file is created; the file is rewritten (through a temporary file and a rename)
    // whenever an account is made or changes its friends, ban or rating. Empty: the accounts live in memory
    // only.
    std::string accountsFile;
    // Every line the server sends or receives, and every connection made and closed with the reason, to
    // this file (password masked), each with the time and the client's nick, address and port.
    FILE* log = nullptr;
    // Received lines are kept for Lines() and WaitForLine(), which the in-process tests read; the tool
    // keeps none.
    bool keepLines = true;
    // A client whose unsent output passes this many bytes is dropped.
    std::size_t outputLimit = 256 * 1024;
    // A connection that has not logged in after this long is closed.
    int loginTimeoutMs = 60000;
    // A logged-in connection that sends no line for this long is closed, its nick freed and its party
    // deleted: a player whose machine or network went away without closing the connection would
    // otherwise stay online for good. The game sends "/who" about once a minute.
    int idleTimeoutMs = 300000;
    // After this many failed logins on a connection, or wrong passwords for one nick, the connection's
    // answer waits failureDelayMs and then it is closed; the nick stays refused until failureDelayMs
    // pass without another try.
    int loginFailures = 3;
    int failureDelayMs = 3000;
};

class LobbyServer {
public:
    LobbyServer() = default;
    ~LobbyServer();
    LobbyServer(const LobbyServerOptions&) = delete;

    // False when the accounts file cannot be read or created or the address cannot be bound; Error()
    // then says which.
    bool Start(const LobbyServerOptions& options);
    void Stop();
    int Port() const { return port_; }
    const std::string& Error() const { return error_; }

    void AddAccount(const std::string& nick, const std::string& password, bool isOperator = false);
    // Sends exactly these bytes to the session of that nick (no newline added). False without one.
    bool PushRaw(const std::string& nick, const std::string& bytes);
    // merge: the lines of one answer go out in one send; split > 0: every send is cut into pieces of that
    // many bytes, a few milliseconds apart.
    void SetMode(bool merge, int split);
    // Stops answering (lines are still read and recorded), to let commands wait.
    void SetSilent(bool silent);
    // Closes the connection of that nick at once, as a crashing server would.
    void Drop(const std::string& nick);
    // Waits until a received line starts with the prefix; true when one did.
    bool WaitForLine(const std::string& prefix, int timeoutMs);
    // Every received line, as "nick line" (nick "?" before login), without the newline.
    std::vector<std::string> Lines();
    int Rating(const std::string& nick);

private:
    using Clock = std::chrono::steady_clock;
    struct Account {
        std::string passwordHash;
        bool isOperator = false;
        int rating = 1500;
        std::set<std::string> friends;
        bool banned = false;
    };
    struct Session {
        int fd = -1;
        std::uint64_t id = 0;
        std::string input;
        std::string nick;
        std::string address;
        std::string peer;  // address:port, for the log
        std::string room;
        int gamePort = 0;
        bool closed = false;
        // When the connection was made, or its last password check answered: the login time-out runs from it.
        Clock::time_point opened;
        // When its last complete line arrived: the idle time-out runs from it.
        Clock::time_point lastLine;
        // Sends waiting for the socket to take them; the first may be partly sent.
        std::deque<std::string> output;
        std::size_t outputBytes = 0;
        std::size_t frontSent = 0;
        Clock::time_point lastSend;
        int failedLogins = 0;
        // After too many failed logins: nothing more is read, the output waits until then, and the
        // connection closes once it is sent.
        bool closing = false;
        Clock::time_point holdUntil;
        // A login or an account waits for its password's hash: nothing more is read until the answer.
        bool waiting = false;
    };
    // A password to hash (storedHash empty) or to check against storedHash, for the session of that id.
    struct HashJob {
        std::uint64_t session = 0;
        std::vector<std::string> fields;  // the command's
        std::string storedHash;
        std::string hash;
        bool matches = false;
    };
    struct WrongPasswords {
        int count = 0;
        Clock::time_point last;
    };
    struct Party {
        int id = 0;
        std::string room;
        int colour = 0;
    };
    // A party that began; it is rated once both players report the same result.
    struct Game {
        std::string creator;
        std::string joiner;
        std::string creatorResult;
        std::string joinerResult;
    };
    using Outbox = std::map<Session*, std::string>;
    // The log's lines waiting for the thread that writes them.
    struct LogQueue;

    bool LoadAccounts(const std::string& path);
    bool SaveAccounts();
    void SaveChange();
    void Run();
    void AcceptPending();
    void ReadFrom(Session& session);
    void HandleInput(Session& session);
    void StartHash(Session& session, const std::vector<std::string>& f, const std::string& storedHash);
    void RunHasher();
    void FinishHashes();
    void FinishLogin(Session& session, const HashJob& job, Outbox& out);
    void FinishAccount(Session& session, const HashJob& job, Outbox& out);
    void SendPending(Session& session);
    void CloseExpired();
    // One line from a player, dispatched to the handler of its command; f holds the command and its fields.
    void HandleCommand(Session& session, const std::string& line, Outbox& out);
    void JoinRoom(Session& session, const std::vector<std::string>& f, Outbox& out);
    void RoomMessage(Session& session, const std::vector<std::string>& f, Outbox& out);
    void PrivateMessage(Session& session, const std::vector<std::string>& f, Outbox& out);
    void NewParty(Session& session, const std::vector<std::string>& f, Outbox& out);
    void JoinParty(Session& session, const std::vector<std::string>& f, Outbox& out);
    static std::string PartyAddress(const Session& creator, const Session& joiner);
    void DeleteParty(Session& session, const std::vector<std::string>& f, Outbox& out);
    void EndParty(Session& session, const std::vector<std::string>& f, Outbox& out);
    void ChangeFriend(Session& session, const std::vector<std::string>& f, Outbox& out);
    void Whois(Session& session, const std::vector<std::string>& f, Outbox& out);
    void ChangeBan(Session& session, const std::vector<std::string>& f, Outbox& out);
    void Who(Session& session, const std::vector<std::string>& f, Outbox& out);
    void Login(Session& session, const std::vector<std::string>& f, Outbox& out);
    bool NickTaken(const std::string& nick);
    void CreateAccount(Session& session, const std::vector<std::string>& f, Outbox& out);
    void FailLogin(Session& session, const std::string& reason, WrongPasswords* nickRecord, Outbox& out);
    void Join(Session& session, const std::string& room, Outbox& out);
    void Leave(Session& session, Outbox& out);
    void EndGame(const std::string& nick, const std::string& result, Outbox& out);
    void ToRoom(const std::string& room, const std::string& line, Outbox& out);
    void TellFriends(const std::string& nick, bool online, Outbox& out);
    void Say(Session& session, const std::string& line, Outbox& out);
    void Flush(Outbox& out);
    void Queue(Session& session, std::string bytes);
    Session* FindSession(const std::string& nick);
    std::string Members(const std::string& room);
    void Log(char direction, const Session& session, const std::string& line);
    void Close(Session& session, const char* reason);
    void CloseLog();
    static void WriteLog(FILE* file, const std::shared_ptr<LogQueue>& queue);

    std::mutex lock_;
    std::condition_variable lineArrived_;
    std::thread thread_;
    std::thread hasher_;
    std::mutex hashLock_;
    std::condition_variable hashWork_;
    std::deque<HashJob> hashJobs_;
    std::deque<HashJob> hashDone_;
    bool hashStop_ = false;
    std::uint64_t nextSession_ = 1;
    bool stop_ = false;
    int listenFd_ = -1;
    // Until then no connection is taken: the last accept found no descriptor free.
    Clock::time_point acceptPausedUntil_{};
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    bool merge_ = false;
    int split_ = 0;
    bool silent_ = false;
    std::shared_ptr<LogQueue> logQueue_;
    std::thread logWriter_;
    std::string error_;
    LobbyServerOptions options_;
    std::vector<std::string> roomNames_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, WrongPasswords> wrongPasswords_;  // by nick, for existing accounts only
    std::vector<std::unique_ptr<Session>> sessions_;
    std::map<std::string, Party> parties_;  // by creator
    std::vector<Game> games_;
    int nextParty_ = 1;
    std::vector<std::string> lines_;
};
