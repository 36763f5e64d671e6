#pragma once
// A development lobby server: accounts, rooms, chat, private messages, friends, parties, ratings and
// who/whois, speaking the lobby's line protocol on plain POSIX sockets. It serves the lobby tests (in
// process) and the lobby-server tool; it is no part of the game.

#include <condition_variable>
#include <cstdio>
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
    // Accounts "nick password" per line; a missing file is an error.
    std::string accountsFile;
    // Every line the server sends or receives, to this file (password masked).
    FILE* log = nullptr;
};

class LobbyServer {
public:
    LobbyServer() = default;
    ~LobbyServer();
    LobbyServer(const LobbyServerOptions&) = delete;

    // False when the accounts file cannot be read or the address cannot be bound.
    bool Start(const LobbyServerOptions& options);
    void Stop();
    int Port() const { return port_; }

    void AddAccount(const std::string& nick, const std::string& password);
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
    struct Account {
        std::string password;
        int rating = 1500;
        std::set<std::string> friends;
        bool banned = false;
    };
    struct Session {
        int fd = -1;
        std::string input;
        std::string nick;
        std::string address;
        std::string room;
        int gamePort = 0;
        bool closed = false;
    };
    struct Party {
        int id = 0;
        std::string room;
        int colour = 0;
    };
    struct Game {
        std::string creator;
        std::string joiner;
    };
    using Outbox = std::map<Session*, std::string>;

    void Run();
    void AcceptPending();
    void ReadFrom(Session& session);
    void HandleCommand(Session& session, const std::string& line, Outbox& out);
    void Login(Session& session, const std::vector<std::string>& f, Outbox& out);
    void Join(Session& session, const std::string& room, Outbox& out);
    void Leave(Session& session, Outbox& out);
    void EndGame(const std::string& nick, const std::string& result, Outbox& out);
    void ToRoom(const std::string& room, const std::string& line, Outbox& out);
    void Say(Session& session, const std::string& line, Outbox& out);
    void Flush(Outbox& out);
    void SendBytes(Session& session, const std::string& bytes);
    Session* FindSession(const std::string& nick);
    std::string Members(const std::string& room);
    void Log(char direction, const std::string& who, const std::string& line);

    std::mutex lock_;
    std::condition_variable lineArrived_;
    std::thread thread_;
    bool stop_ = false;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    bool merge_ = false;
    int split_ = 0;
    bool silent_ = false;
    FILE* log_ = nullptr;
    std::vector<std::string> roomNames_;
    std::map<std::string, Account> accounts_;
    std::vector<std::unique_ptr<Session>> sessions_;
    std::map<std::string, Party> parties_;  // by creator
    std::vector<Game> games_;
    int nextParty_ = 1;
    std::vector<std::string> lines_;
};
