#include "tools/lobby_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

namespace {

constexpr int kPollMs = 50;
constexpr int kSplitDelayMs = 5;
constexpr int kRatingStep = 16;
constexpr std::size_t kRoomCapacity = 50;
constexpr std::size_t kMaxInput = 65536;
constexpr const char* kGame = "echecs";
constexpr const char* kColours[] = {"ff0000", "00ff00", "4080ff", "ffff00", "ff80ff", "00ffff"};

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

std::string Escaped(const std::string& line) {
    std::string out;
    for (char c : line) out += c == '\t' ? std::string("\\t") : std::string(1, c);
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

}  // namespace

LobbyServer::~LobbyServer() {
    Stop();
}

bool LobbyServer::Start(const LobbyServerOptions& options) {
    roomNames_ = options.rooms;
    if (roomNames_.empty()) roomNames_.push_back(kGame);
    log_ = options.log;
    if (!options.accountsFile.empty()) {
        std::ifstream file(options.accountsFile);
        if (!file) return false;
        std::string nick, password;
        while (file >> nick >> password) accounts_[nick].password = password;
    }
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) return false;
    const int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(options.port));
    if (inet_pton(AF_INET, options.bind.c_str(), &address.sin_addr) != 1 ||
        bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 16) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    socklen_t size = sizeof address;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    if (pipe(wakeFds_) != 0) return false;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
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
    for (auto& session : sessions_)
        if (session->fd >= 0) close(session->fd);
    sessions_.clear();
    for (int& fd : wakeFds_) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    if (listenFd_ >= 0) close(listenFd_);
    listenFd_ = -1;
}

void LobbyServer::AddAccount(const std::string& nick, const std::string& password) {
    std::lock_guard guard(lock_);
    accounts_[nick].password = password;
}

bool LobbyServer::PushRaw(const std::string& nick, const std::string& bytes) {
    std::lock_guard guard(lock_);
    Session* session = FindSession(nick);
    if (!session) return false;
    Log('>', nick, bytes);
    SendBytes(*session, bytes);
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
        session->closed = true;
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

LobbyServer::Session* LobbyServer::FindSession(const std::string& nick) {
    for (auto& session : sessions_)
        if (!session->closed && session->nick == nick) return session.get();
    return nullptr;
}

void LobbyServer::Log(char direction, const std::string& who, const std::string& line) {
    if (!log_) return;
    std::fprintf(log_, "%c %s %s\n", direction, who.empty() ? "?" : who.c_str(), Escaped(line).c_str());
    std::fflush(log_);
}

void LobbyServer::Run() {
    for (;;) {
        std::vector<pollfd> fds;
        {
            std::lock_guard guard(lock_);
            if (stop_) return;
            fds.push_back({wakeFds_[0], POLLIN, 0});
            fds.push_back({listenFd_, POLLIN, 0});
            for (auto& session : sessions_) fds.push_back({session->fd, POLLIN, 0});
        }
        poll(fds.data(), fds.size(), kPollMs);
        std::lock_guard guard(lock_);
        if (stop_) return;
        if (fds[1].revents & POLLIN) AcceptPending();
        for (std::size_t i = 2; i < fds.size(); i++) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            for (auto& session : sessions_)
                if (session->fd == fds[i].fd && !session->closed) ReadFrom(*session);
        }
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
    sockaddr_in address{};
    socklen_t size = sizeof address;
    const int fd = accept(listenFd_, reinterpret_cast<sockaddr*>(&address), &size);
    if (fd < 0) return;
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto session = std::make_unique<Session>();
    session->fd = fd;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    session->address = text;
    sessions_.push_back(std::move(session));
}

void LobbyServer::ReadFrom(Session& session) {
    char buffer[4096];
    const ssize_t n = recv(session.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) {
        session.closed = true;
        return;
    }
    session.input.append(buffer, static_cast<std::size_t>(n));
    if (session.input.size() > kMaxInput && session.input.find('\n') == std::string::npos) {
        session.closed = true;
        return;
    }
    std::size_t end;
    while (!session.closed && (end = session.input.find('\n')) != std::string::npos) {
        std::string line = session.input.substr(0, end);
        session.input.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> fields = SplitTabs(line);
        std::string shown = line;
        if ((fields[0] == "/login" || fields[0] == "/account") && fields.size() > 2) {
            fields[2] = "***";
            shown.clear();
            for (std::size_t i = 0; i < fields.size(); i++) shown += (i ? "\t" : "") + fields[i];
        }
        Log('<', session.nick, shown);
        lines_.push_back((session.nick.empty() ? "?" : session.nick) + " " + shown);
        lineArrived_.notify_all();
        if (silent_) continue;
        Outbox out;
        HandleCommand(session, line, out);
        Flush(out);
    }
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

void LobbyServer::SendBytes(Session& session, const std::string& bytes) {
    const std::size_t piece = split_ > 0 ? static_cast<std::size_t>(split_) : bytes.size();
    for (std::size_t at = 0; at < bytes.size() && !session.closed; at += piece) {
        const std::size_t n = std::min(piece, bytes.size() - at);
        std::size_t sent = 0;
        while (sent < n) {
            const ssize_t r = send(session.fd, bytes.data() + at + sent, n - sent, MSG_NOSIGNAL);
            if (r <= 0) {
                session.closed = true;
                return;
            }
            sent += static_cast<std::size_t>(r);
        }
        if (split_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kSplitDelayMs));
    }
}

// Each line goes out with its own send unless merging is on.
void LobbyServer::Flush(Outbox& out) {
    for (auto& [session, text] : out) {
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = merge_ ? text.size() : text.find('\n', start) + 1;
            const std::string bytes = text.substr(start, end - start);
            for (std::size_t a = 0, b; a < bytes.size(); a = b + 1) {
                b = bytes.find('\n', a);
                Log('>', session->nick, bytes.substr(a, b - a));
            }
            SendBytes(*session, bytes);
            start = end;
        }
    }
    out.clear();
}

void LobbyServer::HandleCommand(Session& s, const std::string& line, Outbox& out) {
    const std::vector<std::string> f = SplitTabs(line);
    const std::string& command = f[0];
    const std::size_t fields = f.size() - 1;
    if (command == "/account") {
        if (fields < 2 || !IsWord(f[1]) || f[2].empty()) return Say(s, "KO_ACCOUNT invalid", out);
        if (accounts_.count(f[1])) return Say(s, "KO_ACCOUNT exists", out);
        accounts_[f[1]].password = f[2];
        return Say(s, "OK_ACCOUNT", out);
    }
    if (command == "/login") return Login(s, f, out);
    if (command == "/logout") {
        Leave(s, out);
        s.closed = true;
        return;
    }
    struct Refusal {
        const char* command;
        const char* keyword;
    };
    static const Refusal kRefusals[] = {
        {"/join", "KO_JOIN"},
        {"/msg", "KO_MSG"},
        {"/primsg", "KO_PRI_MSG"},
        {"/partynew", "KO_PARTY_NEW"},
        {"/partyjoin", "KO_PARTY_JOIN"},
        {"/partydelete", "KO_PARTY_DELETE"},
        {"/friend", "KO_ADD_FRIEND"},
        {"/delfriend", "KO_DEL_FRIEND"},
        {"/whois", "KO_WHOIS"},
        {"/ban", "KO_BAN"},
        {"/unban", "KO_UNBAN"},
        {"/who", "KO_WHO"},
    };
    if (s.nick.empty()) {
        for (const Refusal& refusal : kRefusals)
            if (command == refusal.command) return Say(s, std::string(refusal.keyword) + " login", out);
        return Say(s, "OK_CMD", out);
    }
    Account& me = accounts_[s.nick];
    if (command == "/join") {
        if (fields < 1 || std::find(roomNames_.begin(), roomNames_.end(), f[1]) == roomNames_.end())
            return Say(s, "KO_JOIN unknown", out);
        std::size_t count = 0;
        for (auto& other : sessions_) count += !other->closed && !other->nick.empty() && other->room == f[1];
        if (count >= kRoomCapacity) return Say(s, "KO_JOIN full", out);
        Say(s, "OK_JOIN", out);
        return Join(s, f[1], out);
    }
    if (command == "/msg") {
        if (fields < 1) return Say(s, "KO_MSG empty", out);
        Say(s, "OK_MSG", out);
        return ToRoom(s.room, "MSG " + s.room + " " + s.nick + " " + ColourOf(s.nick) + " " + f[1], out);
    }
    if (command == "/primsg") {
        Session* target = fields >= 2 ? FindSession(f[1]) : nullptr;
        if (!target) return Say(s, "KO_PRI_MSG offline", out);
        Say(s, "OK_PRI_MSG", out);
        return Say(*target, "MSG_PRI " + s.nick + " " + ColourOf(s.nick) + " " + f[2], out);
    }
    if (command == "/partynew") {
        if (parties_.count(s.nick)) return Say(s, "KO_PARTY_NEW already", out);
        const int colour = fields >= 1 && f[1] == "1" ? 1 : 0;
        Party& party = parties_[s.nick];
        party = {nextParty_++, s.room, colour};
        Say(s, "OK_PARTY_NEW", out);
        return ToRoom(
            s.room,
            "PAR " + std::to_string(party.id) + " " + s.room + " " + s.nick + " " + std::to_string(colour),
            out);
    }
    if (command == "/partyjoin") {
        for (auto it = parties_.begin(); it != parties_.end(); ++it) {
            Session* creator = FindSession(it->first);
            if (it->first == s.nick || !creator || it->second.room != s.room) continue;
            Say(s, "OK_PARTY_JOIN " + creator->address + " " + std::to_string(creator->gamePort), out);
            Say(*creator, "BEGIN_PARTY", out);
            games_.push_back({it->first, s.nick});
            parties_.erase(it);
            return;
        }
        return Say(s, "KO_PARTY_JOIN none", out);
    }
    if (command == "/partydelete") {
        const auto found = parties_.find(s.nick);
        if (found == parties_.end()) return Say(s, "KO_PARTY_DELETE none", out);
        const Party party = found->second;
        parties_.erase(found);
        Say(s, "OK_PARTY_DEL", out);
        return ToRoom(party.room, "PAR_DEL " + std::to_string(party.id), out);
    }
    if (command == "/partyend") {
        if (fields >= 1) EndGame(s.nick, f[1], out);
        return;
    }
    if (command == "/friend" || command == "/delfriend") {
        const bool add = command == "/friend";
        if (fields < 1 || !accounts_.count(f[1]))
            return Say(s, add ? "KO_ADD_FRIEND unknown" : "KO_DEL_FRIEND unknown", out);
        if (add) {
            me.friends.insert(f[1]);
        } else if (!me.friends.erase(f[1])) {
            return Say(s, "KO_DEL_FRIEND notfriend", out);
        }
        Say(s, add ? "OK_ADD_FRIEND" : "OK_DEL_FRIEND", out);
        return Say(s, "FRI " + f[1] + (add ? " 1" : " 0"), out);
    }
    if (command == "/whois") {
        const auto found = fields >= 1 ? accounts_.find(f[1]) : accounts_.end();
        if (found == accounts_.end()) return Say(s, "KO_WHOIS unknown", out);
        return Say(s,
                   "OK_WHOIS " + f[1] + " " + std::to_string(found->second.rating) + " " +
                       (FindSession(f[1]) ? "online" : "offline"),
                   out);
    }
    if (command == "/ban" || command == "/unban") {
        const bool ban = command == "/ban";
        if (fields < 1 || !accounts_.count(f[1]))
            return Say(s, ban ? "KO_BAN unknown" : "KO_UNBAN unknown", out);
        accounts_[f[1]].banned = ban;
        return Say(s, ban ? "OK_BAN" : "OK_UNBAN", out);
    }
    if (command == "/who") {
        const std::string room = fields >= 1 && !f[1].empty() ? f[1] : s.room;
        return Say(s, Members(room), out);
    }
    Say(s, "OK_CMD", out);
}

void LobbyServer::Login(Session& s, const std::vector<std::string>& f, Outbox& out) {
    if (!s.nick.empty()) return Say(s, "KO_LOGIN already", out);
    if (f.size() < 5) return Say(s, "KO_LOGIN invalid", out);
    const auto found = accounts_.find(f[1]);
    if (found == accounts_.end()) return Say(s, "KO_LOGIN unknown", out);
    if (found->second.password != f[2]) return Say(s, "KO_LOGIN password", out);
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
    for (const std::string& friendNick : found->second.friends) Say(s, "FRI " + friendNick + " 1", out);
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
    out.erase(&s);
}

void LobbyServer::EndGame(const std::string& nick, const std::string& result, Outbox& out) {
    const auto game = std::find_if(games_.begin(), games_.end(),
                                   [&](const Game& g) { return g.creator == nick || g.joiner == nick; });
    if (game == games_.end()) return;
    int creatorGain = 0;
    if (result == "1" || result == "D2") {
        creatorGain = kRatingStep;
    } else if (result == "2" || result == "D1") {
        creatorGain = -kRatingStep;
    } else if (result != "N") {
        return;
    }
    Account& creator = accounts_[game->creator];
    Account& joiner = accounts_[game->joiner];
    creator.rating += creatorGain;
    joiner.rating -= creatorGain;
    if (Session* c = FindSession(game->creator)) Say(*c, "ELO " + std::to_string(creator.rating), out);
    if (Session* j = FindSession(game->joiner)) Say(*j, "ELO " + std::to_string(joiner.rating), out);
    games_.erase(game);
}
