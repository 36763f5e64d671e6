#include "tools/lobby_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <sstream>

namespace {

constexpr int kPollMs = 50;
constexpr int kSplitDelayMs = 5;
constexpr int kAcceptPauseMs = 250;
// Connections the kernel completes before the server takes them: past it, a client's connection request
// is dropped and sent again only a second or more later, as when a crowd logs in after a restart.
constexpr int kListenBacklog = SOMAXCONN;
constexpr int kRatingStep = 16;
constexpr std::size_t kRoomCapacity = 50;
// 127.0.0.0/8, by its first byte.
constexpr std::uint32_t kLoopbackNet = 127;
// The longest nick the game's nick entry takes: a longer one would run across the other players' member
// lists and over their chat.
constexpr std::size_t kMaxNick = 8;
constexpr std::size_t kMaxInput = 65536;
constexpr std::size_t kReadSize = 4096;
constexpr const char* kGame = "echecs";
constexpr const char* kColours[] = {"ff0000", "00ff00", "4080ff", "ffff00", "ff80ff", "00ffff"};
constexpr const char* kOperatorMark = "operator";
constexpr const char* kBannedMark = "banned";
constexpr const char* kRatingKey = "rating=";
constexpr const char* kFriendKey = "friend=";
// The new accounts file's name while it replaces the old one.
constexpr const char* kWritingSuffix = ".writing";
constexpr const char* kAccountLine = "nick password [operator] [banned] [rating=N] [friend=NICK...]";
// Far beyond any rating that steps of kRatingStep reach in practice; a larger one is a damaged file.
constexpr int kRatingLimit = 1000000;
// Accounts on a development machine: interactive cost, about a tenth of a second a hash.
constexpr unsigned long long kHashOps = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kHashMemory = crypto_pwhash_MEMLIMIT_INTERACTIVE;

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == '\t') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    fields.push_back(field);
    return fields;
}

// A logged line shows every byte a client sent, and its control bytes written out: a raw carriage return,
// escape sequence or NUL from a client would forge, hide or cut lines of the log.
std::string Escaped(const std::string& line) {
    std::string out;
    for (char c : line) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7f) {
            char code[5];
            std::snprintf(code, sizeof code, "\\x%02x", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string ColourOf(const std::string& nick) {
    unsigned sum = 0;
    for (unsigned char c : nick) sum += c;
    return kColours[sum % std::size(kColours)];
}

// A word of a pushed line: pushed lines are split at spaces by the client.
bool IsWord(const std::string& text) {
    if (text.empty()) return false;
    for (unsigned char c : text)
        if (c <= ' ') return false;
    return true;
}

// One word after an account's password: a mark, its rating or one of its friends. False for any other.
template <typename Account>
bool ReadAccountWord(const std::string& word, Account& account) {
    if (word == kOperatorMark) {
        account.isOperator = true;
    } else if (word == kBannedMark) {
        account.banned = true;
    } else if (word.rfind(kRatingKey, 0) == 0) {
        const std::string number = word.substr(std::strlen(kRatingKey));
        char* end = nullptr;
        errno = 0;
        const long value = std::strtol(number.c_str(), &end, 10);
        if (number.empty() || *end || errno || value < -kRatingLimit || value > kRatingLimit) return false;
        account.rating = static_cast<int>(value);
    } else if (word.rfind(kFriendKey, 0) == 0 && word.size() > std::strlen(kFriendKey)) {
        account.friends.insert(word.substr(std::strlen(kFriendKey)));
    } else {
        return false;
    }
    return true;
}

bool IsHash(const std::string& stored) {
    return stored.rfind(crypto_pwhash_STRPREFIX, 0) == 0 && stored.size() < crypto_pwhash_STRBYTES;
}

// Empty when hashing fails (out of memory).
std::string HashPassword(const std::string& password) {
    char hash[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(hash, password.data(), password.size(), kHashOps, kHashMemory) != 0) return {};
    return hash;
}

bool PasswordMatches(const std::string& hash, const std::string& password) {
    char stored[crypto_pwhash_STRBYTES] = {};
    if (!IsHash(hash)) return false;
    std::memcpy(stored, hash.data(), hash.size());
    return crypto_pwhash_str_verify(stored, password.data(), password.size()) == 0;
}

std::string SystemError() {
    return std::strerror(errno);
}

// The log's lines are written on a thread of their own, so that a reader of the log that stops reading
// (a pager held at a page) holds up no player. Past kLogBacklog bytes waiting, lines are dropped and
// their number written once the reader catches up.
constexpr std::size_t kLogBacklog = 4 << 20;
// At the stop, the lines still waiting are given this long to go out.
constexpr int kLogCloseMs = 1000;

std::string UtcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    char time[32] = "?";
    if (gmtime_r(&now, &utc)) std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return time;
}

bool WriteAll(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folder holding path, written to the disk: a rename is kept through a power cut only then.
void SyncFolderOf(const std::string& path) {
    const int fd = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

struct LobbyServer::LogQueue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::string> lines;
    std::size_t bytes = 0;
    std::size_t dropped = 0;
    bool closing = false;
    bool done = false;
};

void LobbyServer::WriteLog(FILE* file, const std::shared_ptr<LogQueue>& queue) {
    std::unique_lock guard(queue->lock);
    for (;;) {
        queue->changed.wait(guard, [&] { return queue->closing || !queue->lines.empty() || queue->dropped; });
        if (queue->lines.empty() && !queue->dropped) break;
        std::deque<std::string> lines;
        lines.swap(queue->lines);
        const std::size_t dropped = queue->dropped;
        queue->bytes = 0;
        queue->dropped = 0;
        guard.unlock();
        // Written past the C library's buffer, whose lock a writer stuck here would hold at the exit.
        std::string text;
        if (dropped)
            text = UtcNow() + " ! " + std::to_string(dropped) +
                   " log lines dropped: the log's reader fell behind\n";
        for (const std::string& line : lines) text += line;
        WriteAll(fileno(file), text);
        guard.lock();
    }
    queue->done = true;
    queue->changed.notify_all();
}

LobbyServer::~LobbyServer() {
    Stop();
}

bool LobbyServer::Start(const LobbyServerOptions& options) {
    options_ = options;
    error_.clear();
    roomNames_ = options.rooms;
    if (roomNames_.empty()) roomNames_.push_back(kGame);
    if (options.log) {
        logQueue_ = std::make_shared<LogQueue>();
        logWriter_ = std::thread(WriteLog, options.log, logQueue_);
    }
    if (sodium_init() < 0) {
        error_ = "cannot start the password hashing";
        return false;
    }
    if (!options.accountsFile.empty() && !LoadAccounts(options.accountsFile)) return false;
    const std::string endpoint = options.bind + ":" + std::to_string(options.port);
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) {
        error_ = "cannot listen on " + endpoint + ": " + SystemError();
        return false;
    }
    const int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (inet_pton(AF_INET, options.bind.c_str(), &address.sin_addr) != 1) {
        error_ = "cannot listen on " + endpoint + ": not a numeric IPv4 address";
    } else if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
               listen(listenFd_, kListenBacklog) != 0) {
        error_ = "cannot listen on " + endpoint + ": " + SystemError();
    }
    if (!error_.empty()) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    fcntl(listenFd_, F_SETFL, fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
    socklen_t size = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    if (pipe(wakeFds_) != 0) {
        error_ = "cannot make the wake-up pipe: " + SystemError();
        return false;
    }
    for (int fd : wakeFds_) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    stop_ = false;
    hashStop_ = false;
    hasher_ = std::thread([this] { RunHasher(); });
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Reads "nick password [operator]" lines; a missing file is created empty, and plain-text passwords
// are hashed and the file written back.
bool LobbyServer::LoadAccounts(const std::string& path) {
    // Left by a server killed while it named a new accounts file: the file itself is whole.
    unlink((path + kWritingSuffix).c_str());
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file && errno == ENOENT) {
        if (SaveAccounts()) return true;
        error_ = "cannot create the accounts file " + path + ": " + error_;
        return false;
    }
    if (!file) {
        error_ = "cannot read the accounts file " + path + ": " + SystemError();
        return false;
    }
    // The file holds password hashes: what others could read, they could try passwords against.
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) &&
        fchmod(fileno(file), status.st_mode & S_IRWXU) == 0)
        std::fprintf(stderr, "lobby-server: the accounts file %s is now readable by its owner only\n",
                     path.c_str());
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool readFailed = std::ferror(file);
    std::fclose(file);
    if (readFailed) {
        error_ = "cannot read the accounts file " + path;
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    bool upgraded = false;
    for (int number = 1; std::getline(lines, line); number++) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.empty()) continue;
        const std::string where =
            "cannot read the accounts file " + path + ": line " + std::to_string(number);
        if (w.size() < 2) {
            error_ = where + " is not \"" + kAccountLine + "\"";
            return false;
        }
        if (accounts_.count(w[0])) {
            error_ = where + " repeats the nick " + w[0];
            return false;
        }
        Account account;
        for (std::size_t i = 2; i < w.size(); i++) {
            if (!ReadAccountWord(w[i], account)) {
                error_ = where + " is not \"" + kAccountLine + "\": " + w[i];
                return false;
            }
        }
        account.passwordHash = w[1];
        if (w[1].rfind(crypto_pwhash_STRPREFIX, 0) == 0 &&
            (!IsHash(w[1]) || crypto_pwhash_str_needs_rehash(w[1].c_str(), kHashOps, kHashMemory) < 0)) {
            error_ = where + " holds a damaged password hash for " + w[0];
            return false;
        }
        if (!IsHash(w[1])) {
            account.passwordHash = HashPassword(w[1]);
            upgraded = true;
        }
        if (account.passwordHash.empty()) {
            error_ = "cannot hash the password of " + w[0];
            return false;
        }
        accounts_[w[0]] = std::move(account);
    }
    if (upgraded && !SaveAccounts()) {
        error_ = "cannot write the accounts file " + path + ": " + error_;
        return false;
    }
    return true;
}

// Writes every account to a temporary file beside the accounts file and renames it over, so a stop
// at any moment, or a power cut once it has returned, leaves either the old file or the new one. On failure error_ says why.
bool LobbyServer::SaveAccounts() {
    const std::string& path = options_.accountsFile;
    if (path.empty()) return true;
    std::string text;
    for (const auto& [nick, account] : accounts_) {
        text += nick + " " + account.passwordHash;
        if (account.isOperator) text += std::string(" ") + kOperatorMark;
        if (account.banned) text += std::string(" ") + kBannedMark;
        if (account.rating != Account{}.rating)
            text += " " + std::string(kRatingKey) + std::to_string(account.rating);
        for (const std::string& friendNick : account.friends)
            text += " " + std::string(kFriendKey) + friendNick;
        text += "\n";
    }
    // The new file is written without a name where the file system allows it, and named just before the
    // rename; a server killed in that moment leaves the named file, which the next start removes.
    const std::string writing = path + kWritingSuffix;
    int fd = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, S_IRUSR | S_IWUSR);
    const bool unnamed = fd >= 0;
    if (!unnamed) {
        unlink(writing.c_str());
        fd = open(writing.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    }
    if (fd < 0) {
        error_ = SystemError();
        return false;
    }
    std::string failure;
    if (!WriteAll(fd, text) || fsync(fd) != 0) failure = SystemError();
    if (failure.empty() && unnamed) {
        unlink(writing.c_str());
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, writing.c_str(), AT_SYMLINK_FOLLOW) != 0)
            failure = SystemError();
    }
    if (close(fd) != 0 && failure.empty()) failure = SystemError();
    if (failure.empty() && std::rename(writing.c_str(), path.c_str()) == 0) {
        SyncFolderOf(path);
        return true;
    }
    error_ = failure.empty() ? SystemError() : failure;
    unlink(writing.c_str());
    return false;
}

// After a change to an account: the change stays in memory when the file cannot take it, and the
// operator is told.
void LobbyServer::SaveChange() {
    if (!SaveAccounts())
        std::fprintf(stderr, "lobby-server: cannot write the accounts file %s: %s\n",
                     options_.accountsFile.c_str(), error_.c_str());
}

// A password takes a tenth of a second to hash or check: the hasher thread does it, so that the players
// already in go on being served meanwhile. Until the answer the connection's further lines wait.
void LobbyServer::StartHash(Session& s, const std::vector<std::string>& f, const std::string& storedHash) {
    s.waiting = true;
    std::lock_guard guard(hashLock_);
    hashJobs_.push_back({s.id, f, storedHash, {}, false});
    hashWork_.notify_one();
}

void LobbyServer::RunHasher() {
    for (;;) {
        HashJob job;
        {
            std::unique_lock guard(hashLock_);
            hashWork_.wait(guard, [this] { return hashStop_ || !hashJobs_.empty(); });
            if (hashStop_) return;
            job = std::move(hashJobs_.front());
            hashJobs_.pop_front();
        }
        const std::string& password = job.fields[2];
        if (job.storedHash.empty()) {
            job.hash = HashPassword(password);
        } else {
            job.matches = PasswordMatches(job.storedHash, password);
        }
        {
            std::lock_guard guard(hashLock_);
            hashDone_.push_back(std::move(job));
        }
        const char byte = 1;
        [[maybe_unused]] const auto written = write(wakeFds_[1], &byte, 1);
    }
}

// Answers the logins and accounts whose hashing is done, then goes on with the lines that waited.
void LobbyServer::FinishHashes() {
    char bytes[256];
    [[maybe_unused]] const auto drained = read(wakeFds_[0], bytes, sizeof bytes);
    std::deque<HashJob> done;
    {
        std::lock_guard guard(hashLock_);
        done.swap(hashDone_);
    }
    for (const HashJob& job : done) {
        const auto session = std::find_if(sessions_.begin(), sessions_.end(),
                                          [&](const auto& s) { return s->id == job.session; });
        if (session == sessions_.end() || (*session)->closed) continue;
        Session& s = **session;
        s.waiting = false;
        s.opened = Clock::now();
        Outbox out;
        if (job.fields[0] == "/login") {
            FinishLogin(s, job, out);
        } else {
            FinishAccount(s, job, out);
        }
        Flush(out);
        HandleInput(s);
    }
}

void LobbyServer::Stop() {
    if (thread_.joinable()) {
        {
            std::lock_guard guard(lock_);
            stop_ = true;
        }
        const char byte = 0;
        [[maybe_unused]] const auto written = write(wakeFds_[1], &byte, 1);
        thread_.join();
    }
    if (hasher_.joinable()) {
        {
            std::lock_guard guard(hashLock_);
            hashStop_ = true;
        }
        hashWork_.notify_all();
        hasher_.join();
    }
    hashJobs_.clear();
    hashDone_.clear();
    for (auto& session : sessions_)
        if (session->fd >= 0) close(session->fd);
    sessions_.clear();
    for (int& fd : wakeFds_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
    CloseLog();
}

// A writer still stuck on a reader that does not read is left to end with the process.
void LobbyServer::CloseLog() {
    if (!logQueue_) return;
    bool done;
    {
        std::unique_lock guard(logQueue_->lock);
        logQueue_->closing = true;
        logQueue_->changed.notify_all();
        done = logQueue_->changed.wait_for(guard, std::chrono::milliseconds(kLogCloseMs),
                                           [&] { return logQueue_->done; });
    }
    if (done) {
        logWriter_.join();
    } else {
        logWriter_.detach();
    }
    logQueue_.reset();
}

void LobbyServer::AddAccount(const std::string& nick, const std::string& password, bool isOperator) {
    std::lock_guard guard(lock_);
    Account& account = accounts_[nick];
    account.passwordHash = HashPassword(password);
    account.isOperator = isOperator;
    SaveAccounts();
}

bool LobbyServer::PushRaw(const std::string& nick, const std::string& bytes) {
    std::lock_guard guard(lock_);
    Session* session = FindSession(nick);
    if (!session) return false;
    Log('>', *session, bytes);
    Queue(*session, bytes);
    return true;
}

void LobbyServer::SetMode(bool merge, int split) {
    std::lock_guard guard(lock_);
    merge_ = merge;
    split_ = split;
}

void LobbyServer::SetSilent(bool silent) {
    std::lock_guard guard(lock_);
    silent_ = silent;
}

void LobbyServer::Drop(const std::string& nick) {
    std::lock_guard guard(lock_);
    if (Session* session = FindSession(nick)) {
        shutdown(session->fd, SHUT_RDWR);
        Close(*session, "dropped by the server");
    }
}

bool LobbyServer::WaitForLine(const std::string& prefix, int timeoutMs) {
    std::unique_lock guard(lock_);
    return lineArrived_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        for (const std::string& line : lines_) {
            const std::size_t space = line.find(' ');
            if (line.compare(space + 1, prefix.size(), prefix) == 0) return true;
        }
        return false;
    });
}

std::vector<std::string> LobbyServer::Lines() {
    std::lock_guard guard(lock_);
    return lines_;
}

int LobbyServer::Rating(const std::string& nick) {
    std::lock_guard guard(lock_);
    const auto found = accounts_.find(nick);
    return found == accounts_.end() ? 0 : found->second.rating;
}

// A connection that has not logged in has no nick, and is never found by one.
LobbyServer::Session* LobbyServer::FindSession(const std::string& nick) {
    if (nick.empty()) return nullptr;
    for (auto& session : sessions_)
        if (!session->closed && session->nick == nick) return session.get();
    return nullptr;
}

// A log line: the time (UTC), the direction ('<' in, '>' out, '+' connected, '-' closed), the nick
// ("?" before login) with the client's address and port, and the line.
void LobbyServer::Log(char direction, const Session& session, const std::string& line) {
    if (!logQueue_) return;
    const std::string name = (session.nick.empty() ? "?" : Escaped(session.nick)) + "@" + session.peer;
    const std::string shown = Escaped(line);
    std::string text = UtcNow() + " " + direction + " " + name + " " + shown + "\n";
    std::lock_guard guard(logQueue_->lock);
    if (logQueue_->bytes + text.size() > kLogBacklog) {
        logQueue_->dropped++;
        return;
    }
    logQueue_->bytes += text.size();
    logQueue_->lines.push_back(std::move(text));
    logQueue_->changed.notify_one();
}

// The connection ends at the loop's next turn; the log says why.
void LobbyServer::Close(Session& session, const char* reason) {
    if (session.closed) return;
    session.closed = true;
    Log('-', session, std::string("closed: ") + reason);
}

// One thread serves every connection; no call in it waits on a client: sockets are non-blocking, and
// what a client does not take stays in its output until the bound drops it.
void LobbyServer::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        int timeoutMs = kPollMs;
        {
            std::lock_guard guard(lock_);
            if (stop_) return;
            fds.push_back({wakeFds_[0], POLLIN, 0});
            // Out of descriptors, the waiting connections stay in the backlog a while: polling for them
            // would find them at once, again and again.
            fds.push_back({listenFd_, static_cast<short>(Clock::now() < acceptPausedUntil_ ? 0 : POLLIN), 0});
            for (auto& session : sessions_) {
                const bool held = session->closing || session->waiting;
                short events = held ? 0 : POLLIN;
                if (!session->output.empty() && !held) {
                    if (split_ > 0) {
                        timeoutMs = kSplitDelayMs;
                    } else {
                        events |= POLLOUT;
                    }
                }
                fds.push_back({session->fd, events, 0});
            }
        }
        poll(fds.data(), fds.size(), timeoutMs);
        std::lock_guard guard(lock_);
        if (stop_) return;
        if (fds[0].revents & POLLIN) FinishHashes();
        if (fds[1].revents & POLLIN) AcceptPending();
        for (std::size_t i = 2; i < fds.size(); i++) {
            for (auto& session : sessions_) {
                if (session->fd != fds[i].fd || session->closed) continue;
                // A connection not read for now that breaks is reported at every poll: it is closed.
                if ((fds[i].revents & (POLLHUP | POLLERR)) && (session->closing || session->waiting)) {
                    Close(*session, "connection lost");
                } else if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                    ReadFrom(*session);
                }
            }
        }
        for (auto& session : sessions_) SendPending(*session);
        CloseExpired();
        // Sessions that ended leave their rooms and parties, then go.
        Outbox out;
        for (auto& session : sessions_)
            if (session->closed && !session->nick.empty()) Leave(*session, out);
        Flush(out);
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            if ((*it)->closed) {
                close((*it)->fd);
                it = sessions_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void LobbyServer::AcceptPending() {
    for (;;) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        const int fd = accept(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(kAcceptPauseMs);
            return;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        auto session = std::make_unique<Session>();
        session->fd = fd;
        session->id = nextSession_++;
        session->opened = Clock::now();
        session->lastLine = session->opened;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        session->address = text;
        session->peer = session->address + ":" + std::to_string(ntohs(address.sin_port));
        Log('+', *session, "connected");
        sessions_.push_back(std::move(session));
    }
}

void LobbyServer::ReadFrom(Session& session) {
    if (session.closing) return;
    char buffer[kReadSize];
    const ssize_t n = recv(session.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        Close(session, n == 0 ? "the client closed it" : "connection lost");
        return;
    }
    session.input.append(buffer, static_cast<std::size_t>(n));
    if (session.input.size() > kMaxInput && session.input.find('\n') == std::string::npos) {
        Close(session, "a line longer than the server takes");
        return;
    }
    HandleInput(session);
}

// Handles the complete lines read, up to one that waits for a hash.
void LobbyServer::HandleInput(Session& session) {
    std::size_t end;
    while (!session.closed && !session.closing && !session.waiting &&
           (end = session.input.find('\n')) != std::string::npos) {
        std::string line = session.input.substr(0, end);
        session.input.erase(0, end + 1);
        session.lastLine = Clock::now();
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields = SplitTabs(line);
        std::string shown = line;
        if ((fields[0] == "/login" || fields[0] == "/account") && fields.size() > 2) {
            fields[2] = "***";
            shown.clear();
            for (std::size_t i = 0; i < fields.size(); i++) shown += (i ? "\t" : "") + fields[i];
        }
        Log('<', session, shown);
        if (options_.keepLines) {
            lines_.push_back((session.nick.empty() ? "?" : session.nick) + " " + shown);
            lineArrived_.notify_all();
        }
        if (silent_) continue;
        Outbox out;
        HandleCommand(session, line, out);
        Flush(out);
    }
    if (session.closing) session.input.clear();
}

// Hands the socket what it takes now; in split mode one piece per few milliseconds.
void LobbyServer::SendPending(Session& session) {
    const Clock::time_point now = Clock::now();
    if (session.closed || (session.closing && now < session.holdUntil)) return;
    if (split_ > 0 && now - session.lastSend < std::chrono::milliseconds(kSplitDelayMs)) return;
    while (!session.output.empty()) {
        const std::string& front = session.output.front();
        std::size_t n = front.size() - session.frontSent;
        if (split_ > 0) n = std::min(n, static_cast<std::size_t>(split_));
        const ssize_t sent =
            send(session.fd, front.data() + session.frontSent, n, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
        if (sent <= 0) {
            Close(session, "connection lost");
            return;
        }
        session.lastSend = now;
        session.frontSent += static_cast<std::size_t>(sent);
        session.outputBytes -= static_cast<std::size_t>(sent);
        if (session.frontSent == front.size()) {
            session.output.pop_front();
            session.frontSent = 0;
        }
        if (split_ > 0) return;
    }
    if (session.closing) Close(session, "too many failed logins");
}

// Closes connections that never logged in in time, players silent for too long, and connections whose
// failed logins have waited out. A connection whose password waits for the hasher is not idle: its time
// runs again from the answer.
void LobbyServer::CloseExpired() {
    const Clock::time_point now = Clock::now();
    for (auto& session : sessions_) {
        if (session->closed) continue;
        if (session->closing) {
            // What the socket did not take of the last answers is not waited for.
            if (now >= session->holdUntil) Close(*session, "too many failed logins");
        } else if (session->nick.empty() && !session->waiting &&
                   now - session->opened >= std::chrono::milliseconds(options_.loginTimeoutMs)) {
            Close(*session, "no login in time");
        } else if (!session->nick.empty() &&
                   now - session->lastLine >= std::chrono::milliseconds(options_.idleTimeoutMs)) {
            Close(*session, "no line for too long");
        }
    }
}

void LobbyServer::Queue(Session& session, std::string bytes) {
    if (session.closed || bytes.empty()) return;
    session.outputBytes += bytes.size();
    session.output.push_back(std::move(bytes));
    if (session.outputBytes > options_.outputLimit) {
        Close(session, "too slow to read what it is sent");
        return;
    }
    SendPending(session);
}

void LobbyServer::Say(Session& session, const std::string& line, Outbox& out) {
    out[&session] += line + "\n";
}

void LobbyServer::ToRoom(const std::string& room, const std::string& line, Outbox& out) {
    for (auto& session : sessions_)
        if (!session->closed && !session->nick.empty() && session->room == room) Say(*session, line, out);
}

std::string LobbyServer::Members(const std::string& room) {
    std::string text = "OK_WHO " + room;
    for (auto& session : sessions_)
        if (!session->closed && !session->nick.empty() && session->room == room) text += " " + session->nick;
    return text;
}

// Each line goes out with its own send unless merging is on.
void LobbyServer::Flush(Outbox& out) {
    for (auto& [session, text] : out) {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = merge_ ? text.size() : text.find('\n', start) + 1;
            std::string bytes = text.substr(start, end - start);
            for (std::size_t a = 0, b; a < bytes.size(); a = b + 1) {
                b = bytes.find('\n', a);
                Log('>', *session, bytes.substr(a, b - a));
            }
            Queue(*session, std::move(bytes));
            start = end;
        }
    }
    out.clear();
}

void LobbyServer::HandleCommand(Session& s, const std::string& line, Outbox& out) {
    const std::vector<std::string> f = SplitTabs(line);
    const std::string& command = f[0];
    if (command == "/account") return CreateAccount(s, f, out);
    if (command == "/login") return Login(s, f, out);
    if (command == "/logout") {
        Close(s, "logged out");
        Leave(s, out);
        return;
    }
    // The commands of a logged-in player; before login each is refused with its keyword, where it has
    // one, and anything else is acknowledged and ignored.
    struct Rule {
        const char* command;
        const char* refusal;
        void (LobbyServer::*handle)(Session&, const std::vector<std::string>&, Outbox&);
    };
    static const Rule kRules[] = {
        {"/join", "KO_JOIN", &LobbyServer::JoinRoom},
        {"/msg", "KO_MSG", &LobbyServer::RoomMessage},
        {"/primsg", "KO_PRI_MSG", &LobbyServer::PrivateMessage},
        {"/partynew", "KO_PARTY_NEW", &LobbyServer::NewParty},
        {"/partyjoin", "KO_PARTY_JOIN", &LobbyServer::JoinParty},
        {"/partydelete", "KO_PARTY_DELETE", &LobbyServer::DeleteParty},
        {"/partyend", nullptr, &LobbyServer::EndParty},
        {"/friend", "KO_ADD_FRIEND", &LobbyServer::ChangeFriend},
        {"/delfriend", "KO_DEL_FRIEND", &LobbyServer::ChangeFriend},
        {"/whois", "KO_WHOIS", &LobbyServer::Whois},
        {"/ban", "KO_BAN", &LobbyServer::ChangeBan},
        {"/unban", "KO_UNBAN", &LobbyServer::ChangeBan},
        {"/who", "KO_WHO", &LobbyServer::Who},
    };
    for (const Rule& rule : kRules) {
        if (command != rule.command) continue;
        if (!s.nick.empty()) return (this->*rule.handle)(s, f, out);
        if (rule.refusal) return Say(s, std::string(rule.refusal) + " login", out);
        break;
    }
    Say(s, "OK_CMD", out);
}

void LobbyServer::JoinRoom(Session& s, const std::vector<std::string>& f, Outbox& out) {
    if (f.size() < 2 || std::find(roomNames_.begin(), roomNames_.end(), f[1]) == roomNames_.end())
        return Say(s, "KO_JOIN unknown", out);
    std::size_t count = 0;
    for (auto& other : sessions_) count += !other->closed && !other->nick.empty() && other->room == f[1];
    if (count >= kRoomCapacity) return Say(s, "KO_JOIN full", out);
    Say(s, "OK_JOIN", out);
    Join(s, f[1], out);
}

void LobbyServer::RoomMessage(Session& s, const std::vector<std::string>& f, Outbox& out) {
    if (f.size() < 2) return Say(s, "KO_MSG empty", out);
    Say(s, "OK_MSG", out);
    ToRoom(s.room, "MSG " + s.room + " " + s.nick + " " + ColourOf(s.nick) + " " + f[1], out);
}

void LobbyServer::PrivateMessage(Session& s, const std::vector<std::string>& f, Outbox& out) {
    Session* target = f.size() >= 3 ? FindSession(f[1]) : nullptr;
    if (!target) return Say(s, "KO_PRI_MSG offline", out);
    Say(s, "OK_PRI_MSG", out);
    Say(*target, "MSG_PRI " + s.nick + " " + ColourOf(s.nick) + " " + f[2], out);
}

void LobbyServer::NewParty(Session& s, const std::vector<std::string>& f, Outbox& out) {
    if (parties_.count(s.nick)) return Say(s, "KO_PARTY_NEW already", out);
    const int colour = f.size() >= 2 && f[1] == "1" ? 1 : 0;
    Party& party = parties_[s.nick];
    party = {nextParty_++, s.room, colour};
    Say(s, "OK_PARTY_NEW", out);
    ToRoom(s.room,
           "PAR " + std::to_string(party.id) + " " + s.room + " " + s.nick + " " + std::to_string(colour),
           out);
}

void LobbyServer::JoinParty(Session& s, const std::vector<std::string>&, Outbox& out) {
    for (auto it = parties_.begin(); it != parties_.end(); ++it) {
        Session* creator = FindSession(it->first);
        if (it->first == s.nick || !creator || it->second.room != s.room) continue;
        Say(s, "OK_PARTY_JOIN " + PartyAddress(*creator, s) + " " + std::to_string(creator->gamePort), out);
        Say(*creator, "BEGIN_PARTY", out);
        // A player is in one game at a time: a new one ends any earlier game left unreported.
        const std::string creatorNick = it->first;
        std::erase_if(games_, [&](const Game& g) {
            return g.creator == creatorNick || g.joiner == creatorNick || g.creator == s.nick ||
                   g.joiner == s.nick;
        });
        games_.push_back({creatorNick, s.nick, {}, {}});
        parties_.erase(it);
        return;
    }
    Say(s, "KO_PARTY_JOIN none", out);
}

// The address the joiner reaches the party's creator at. A creator on the server's own machine is seen
// from a loopback address, which would name the joiner's own machine: the joiner is handed the address
// by which they reach the server instead.
std::string LobbyServer::PartyAddress(const Session& creator, const Session& joiner) {
    in_addr seen{};
    if (inet_pton(AF_INET, creator.address.c_str(), &seen) != 1 || (ntohl(seen.s_addr) >> 24) != kLoopbackNet)
        return creator.address;
    sockaddr_in server{};
    socklen_t size = sizeof server;
    char text[INET_ADDRSTRLEN] = {};
    if (getsockname(joiner.fd, reinterpret_cast<sockaddr*>(&server), &size) != 0 ||
        !inet_ntop(AF_INET, &server.sin_addr, text, sizeof text))
        return creator.address;
    return text;
}

void LobbyServer::DeleteParty(Session& s, const std::vector<std::string>&, Outbox& out) {
    const auto found = parties_.find(s.nick);
    if (found == parties_.end()) return Say(s, "KO_PARTY_DELETE none", out);
    const Party party = found->second;
    parties_.erase(found);
    Say(s, "OK_PARTY_DEL", out);
    ToRoom(party.room, "PAR_DEL " + std::to_string(party.id), out);
}

void LobbyServer::EndParty(Session& s, const std::vector<std::string>& f, Outbox& out) {
    if (f.size() >= 2) EndGame(s.nick, f[1], out);
}

void LobbyServer::ChangeFriend(Session& s, const std::vector<std::string>& f, Outbox& out) {
    const bool add = f[0] == "/friend";
    if (f.size() < 2 || !accounts_.count(f[1]))
        return Say(s, add ? "KO_ADD_FRIEND unknown" : "KO_DEL_FRIEND unknown", out);
    Account& me = accounts_[s.nick];
    if (add) {
        me.friends.insert(f[1]);
    } else if (!me.friends.erase(f[1])) {
        return Say(s, "KO_DEL_FRIEND notfriend", out);
    }
    SaveChange();
    Say(s, add ? "OK_ADD_FRIEND" : "OK_DEL_FRIEND", out);
    // The client's friends are those online: one added while away comes in with its login.
    if (!add || FindSession(f[1])) Say(s, "FRI " + f[1] + (add ? " 1" : " 0"), out);
}

// Tells every player online who counts this one a friend that it came or went.
void LobbyServer::TellFriends(const std::string& nick, bool online, Outbox& out) {
    for (auto& other : sessions_) {
        if (other->closed || other->nick.empty() || other->nick == nick) continue;
        const auto account = accounts_.find(other->nick);
        if (account != accounts_.end() && account->second.friends.count(nick))
            Say(*other, "FRI " + nick + (online ? " 1" : " 0"), out);
    }
}

void LobbyServer::Whois(Session& s, const std::vector<std::string>& f, Outbox& out) {
    const auto found = f.size() >= 2 ? accounts_.find(f[1]) : accounts_.end();
    if (found == accounts_.end()) return Say(s, "KO_WHOIS unknown", out);
    Say(s,
        "OK_WHOIS " + f[1] + " " + std::to_string(found->second.rating) + " " +
            (FindSession(f[1]) ? "online" : "offline"),
        out);
}

void LobbyServer::ChangeBan(Session& s, const std::vector<std::string>& f, Outbox& out) {
    const bool ban = f[0] == "/ban";
    if (!accounts_[s.nick].isOperator) return Say(s, ban ? "KO_BAN denied" : "KO_UNBAN denied", out);
    if (f.size() < 2 || !accounts_.count(f[1]))
        return Say(s, ban ? "KO_BAN unknown" : "KO_UNBAN unknown", out);
    accounts_[f[1]].banned = ban;
    SaveChange();
    Say(s, ban ? "OK_BAN" : "OK_UNBAN", out);
    // A banned player who is online is sent off at once, as a login of theirs would now be refused.
    if (Session* target = ban ? FindSession(f[1]) : nullptr; target && target != &s) {
        shutdown(target->fd, SHUT_RDWR);
        Close(*target, ("banned by " + s.nick).c_str());
    }
}

void LobbyServer::Who(Session& s, const std::vector<std::string>& f, Outbox& out) {
    const std::string room = f.size() >= 2 && !f[1].empty() ? f[1] : s.room;
    Say(s, Members(room), out);
}

void LobbyServer::CreateAccount(Session& s, const std::vector<std::string>& f, Outbox& out) {
    if (f.size() < 3 || !IsWord(f[1]) || f[1].size() > kMaxNick || f[2].empty())
        return Say(s, "KO_ACCOUNT invalid", out);
    if (NickTaken(f[1])) return Say(s, "KO_ACCOUNT exists", out);
    StartHash(s, f, {});
}

// A new nick may not differ from an account's only in letter case: the two would pass for one another in
// the member lists and the chat.
bool LobbyServer::NickTaken(const std::string& nick) {
    const auto folded = [](const std::string& text) {
        std::string lower = text;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    };
    const std::string wanted = folded(nick);
    return std::any_of(accounts_.begin(), accounts_.end(),
                       [&](const auto& account) { return folded(account.first) == wanted; });
}

// The rest of an account's making once its password was hashed; the nick may have been taken meanwhile.
void LobbyServer::FinishAccount(Session& s, const HashJob& job, Outbox& out) {
    const std::vector<std::string>& f = job.fields;
    if (job.hash.empty()) return Say(s, "KO_ACCOUNT server", out);
    if (NickTaken(f[1])) return Say(s, "KO_ACCOUNT exists", out);
    accounts_[f[1]].passwordHash = job.hash;
    if (!SaveAccounts()) {
        std::fprintf(stderr, "lobby-server: cannot write the accounts file %s: %s\n",
                     options_.accountsFile.c_str(), error_.c_str());
        accounts_.erase(f[1]);
        return Say(s, "KO_ACCOUNT server", out);
    }
    Say(s, "OK_ACCOUNT", out);
}

// A failed login counts against the connection and, for a wrong password, against the nick; past the
// limit the answer waits and the connection closes.
void LobbyServer::FailLogin(Session& s, const std::string& reason, WrongPasswords* nickRecord, Outbox& out) {
    const Clock::time_point now = Clock::now();
    s.failedLogins++;
    bool refused = s.failedLogins >= options_.loginFailures;
    if (nickRecord) {
        nickRecord->count++;
        nickRecord->last = now;
        refused = refused || nickRecord->count >= options_.loginFailures;
    }
    Say(s, "KO_LOGIN " + reason, out);
    if (refused) {
        s.closing = true;
        s.holdUntil = now + std::chrono::milliseconds(options_.failureDelayMs);
    }
}

void LobbyServer::Login(Session& s, const std::vector<std::string>& f, Outbox& out) {
    if (!s.nick.empty()) return Say(s, "KO_LOGIN already", out);
    if (f.size() < 5) return FailLogin(s, "invalid", nullptr, out);
    const auto found = accounts_.find(f[1]);
    if (found == accounts_.end()) return FailLogin(s, "unknown", nullptr, out);
    // A nick that met too many wrong passwords is refused, unchecked, until they stop for a while.
    WrongPasswords& wrong = wrongPasswords_[f[1]];
    if (Clock::now() - wrong.last >= std::chrono::milliseconds(options_.failureDelayMs)) wrong.count = 0;
    if (wrong.count >= options_.loginFailures) return FailLogin(s, "password", &wrong, out);
    StartHash(s, f, found->second.passwordHash);
}

// The rest of a login once its password was checked; the nick's wrong passwords are counted again, as
// other connections may have tried it meanwhile.
void LobbyServer::FinishLogin(Session& s, const HashJob& job, Outbox& out) {
    const std::vector<std::string>& f = job.fields;
    const auto found = accounts_.find(f[1]);
    WrongPasswords& wrong = wrongPasswords_[f[1]];
    if (!job.matches || wrong.count >= options_.loginFailures) return FailLogin(s, "password", &wrong, out);
    wrongPasswords_.erase(f[1]);
    if (found->second.banned) return Say(s, "KO_LOGIN banned", out);
    if (FindSession(f[1])) return Say(s, "KO_LOGIN online", out);
    const int gamePort = std::atoi(f[4].c_str());
    s.nick = f[1];
    s.gamePort = gamePort > 0 && gamePort < 65536 ? gamePort : 0;
    Say(s, "OK_LOGIN", out);
    for (const std::string& room : roomNames_) {
        std::size_t count = 0;
        for (auto& other : sessions_) count += !other->closed && !other->nick.empty() && other->room == room;
        Say(s, "ROO " + room + " " + std::to_string(count), out);
    }
    Join(s, roomNames_.front(), out);
    Say(s, "ELO " + std::to_string(found->second.rating), out);
    for (const std::string& friendNick : found->second.friends)
        if (FindSession(friendNick)) Say(s, "FRI " + friendNick + " 1", out);
    TellFriends(s.nick, true, out);
}

void LobbyServer::Join(Session& s, const std::string& room, Outbox& out) {
    if (!s.room.empty()) ToRoom(s.room, "LOGOUT " + s.room + " " + s.nick, out);
    s.room.clear();
    for (auto& other : sessions_)
        if (other.get() != &s && !other->closed && other->room == room)
            Say(*other, "PLA " + room + " " + s.nick, out);
    s.room = room;
    Say(s, Members(room), out);
}

void LobbyServer::Leave(Session& s, Outbox& out) {
    const auto party = parties_.find(s.nick);
    if (party != parties_.end()) {
        const Party gone = party->second;
        parties_.erase(party);
        ToRoom(gone.room, "PAR_DEL " + std::to_string(gone.id), out);
    }
    const std::string room = s.room;
    const std::string nick = s.nick;
    s.room.clear();
    s.nick.clear();
    if (!room.empty()) ToRoom(room, "LOGOUT " + room + " " + nick, out);
    if (!nick.empty()) TellFriends(nick, false, out);
    out.erase(&s);
}

// Each player reports once; the party is rated when both reports agree, and forgotten when they differ.
void LobbyServer::EndGame(const std::string& nick, const std::string& result, Outbox& out) {
    int creatorGain = 0;
    if (result == "1" || result == "D2") {
        creatorGain = kRatingStep;
    } else if (result == "2" || result == "D1") {
        creatorGain = -kRatingStep;
    } else if (result != "N") {
        return;
    }
    const auto game = std::find_if(games_.begin(), games_.end(),
                                   [&](const Game& g) { return g.creator == nick || g.joiner == nick; });
    if (game == games_.end()) return;
    std::string& report = game->creator == nick ? game->creatorResult : game->joinerResult;
    if (!report.empty()) return;
    report = result;
    if (game->creatorResult.empty() || game->joinerResult.empty()) return;
    if (game->creatorResult == game->joinerResult) {
        Account& creator = accounts_[game->creator];
        Account& joiner = accounts_[game->joiner];
        creator.rating += creatorGain;
        joiner.rating -= creatorGain;
        SaveChange();
        if (Session* c = FindSession(game->creator)) Say(*c, "ELO " + std::to_string(creator.rating), out);
        if (Session* j = FindSession(game->joiner)) Say(*j, "ELO " + std::to_string(joiner.rating), out);
    }
    games_.erase(game);
}
