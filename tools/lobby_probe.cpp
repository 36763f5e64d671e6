// lobby-probe: drives the game's own lobby client against a lobby server and prints what it sees.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/lobby_client.h"
#include "net/net_link.h"
#include "platform/win32/threads.h"

namespace {

constexpr const char* kUsage =
    "usage: lobby-probe --server HOST:PORT NICK PASSWORD [--create] [--join ROOM] [--say TEXT] "
    "[--party-new 0|1] [--party-join] [--game-port N] [--wait MS] [--limit MS]\n";

// partyNew -1 means no --party-new was given, and 0 or 1 is passed on. waitMs is the pause before
// the state is printed.
struct ProbeArgs {
    std::string host;
    int port = 0;
    std::string nick, password;
    bool create = false;
    std::string join, say;
    int partyNew = -1;
    bool partyJoin = false;
    int gamePort = static_cast<int>(kLobbyDefaultPartyPort);
    int waitMs = 300;
    int limitMs = kLobbyReplyLimitMs;  // how long a command waits for its reply
};

bool ReadNumber(const char* text, int minimum, int maximum, int* out) {
    char* end = nullptr;
    // errno is cleared first so that strtol's overflow shows. An empty text, trailing characters
    // or a value outside [minimum, maximum] is refused.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno || !*text || *end || value < minimum || value > maximum) return false;
    *out = static_cast<int>(value);
    return true;
}

bool ParseArgs(int argc, char** argv, ProbeArgs* args) {
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--server" && hasValue) {
            const std::string server = argv[++i];
            const std::size_t colon = server.rfind(':');
            if (colon == std::string::npos || colon == 0) return false;
            args->host = server.substr(0, colon);
            if (!ReadNumber(server.c_str() + colon + 1, 1, 65535, &args->port)) return false;
        } else if (arg == "--create") {
            args->create = true;
        } else if (arg == "--join" && hasValue) {
            args->join = argv[++i];
        } else if (arg == "--say" && hasValue) {
            args->say = argv[++i];
        } else if (arg == "--party-new" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 1, &args->partyNew)) return false;
        } else if (arg == "--party-join") {
            args->partyJoin = true;
        } else if (arg == "--game-port" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 65535, &args->gamePort)) return false;
        } else if (arg == "--limit" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 600000, &args->limitMs)) return false;
        } else if (arg == "--wait" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 600000, &args->waitMs)) return false;
        } else if (arg.rfind("--", 0) != 0 && positional < 2) {
            (positional++ == 0 ? args->nick : args->password) = arg;
        } else {
            return false;
        }
    }
    // Both --server and the two positional words are required.
    return !args->host.empty() && positional == 2;
}

// Prints the command's outcome; false (and the error on stderr) when it failed.
bool Report(const char* command, int result) {
    // Result 0 is success. Any other value is printed with the client's error text and also sent
    // to stderr, as in "reply login 3 <error>".
    const std::string error = g_lobbyClient.ErrorText();
    std::printf("reply %s %d%s%s\n", command, result, result ? " " : "", result ? error.c_str() : "");
    if (result) std::fprintf(stderr, "lobby-probe: %s failed: %s\n", command, error.c_str());
    return result == 0;
}

void PrintState() {
    // The rooms are copied once for the member lines and again for the chat, so every room line is
    // printed before any chat line.
    for (const LobbyRoom& room : g_lobbyClient.CopyRooms()) {
        std::string members;
        for (const std::string& member : room.members) members += (members.empty() ? "" : ",") + member;
        std::printf("room %d %s number %d members %s\n", room.id, room.name.c_str(), room.number,
                    members.c_str());
    }
    for (const LobbyRoom& room : g_lobbyClient.CopyRooms()) {
        for (const LobbyChatLine& line : g_lobbyClient.CopyChat(room.id))
            std::printf("chat %s %s %u,%u,%u %s\n", room.name.c_str(), line.sender[0] ? line.sender : "-",
                        line.r, line.g, line.b, line.text);
    }
    // The rating is read under stateLock.
    std::lock_guard lock(g_lobbyClient.stateLock);
    std::printf("rating %d\n", g_lobbyClient.rating);
}

bool RunCommands(const ProbeArgs& args) {
    // --create makes the account first, with only the nick and password given. A failure stops
    // every later command.
    if (args.create && !Report("account", LobbyCreateAccount("", "", "", "", "", "", "", args.nick.c_str(),
                                                             args.password.c_str())))
        return false;
    if (!Report("login", LobbyLogin(args.nick.c_str(), args.password.c_str(), "echecs", args.gamePort)))
        return false;
    if (!args.join.empty() && !Report("join", LobbyJoin(args.join.c_str()))) return false;
    if (!args.say.empty() && !Report("msg", LobbyMessage(args.say.c_str()))) return false;
    // The partybegin result is reported right after partynew succeeds. --party-new 0 passes true.
    if (args.partyNew >= 0) {
        if (!Report("partynew", LobbyPartyNew(args.partyNew == 0))) return false;
        if (!Report("partybegin", LobbyWaitPartyBegin())) return false;
    }
    if (args.partyJoin) {
        if (!Report("partyjoin", LobbyPartyJoin())) return false;
        // Prints the host address and game port left in the globals after a successful join.
        std::printf("party %s %u\n", g_partyHostAddress, g_gamePort);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ProbeArgs args;
    if (!ParseArgs(argc, argv, &args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The client's texts are set to fixed words. snprintf cuts each one to its buffer's size.
    std::snprintf(g_lobbyTexts.partyBegins, sizeof g_lobbyTexts.partyBegins, "the party begins");
    std::snprintf(g_lobbyTexts.systemName, sizeof g_lobbyTexts.systemName, "lobby");
    std::snprintf(g_lobbyTexts.partyDeleted, sizeof g_lobbyTexts.partyDeleted, "party deleted");
    std::snprintf(g_lobbyTexts.ratingLabel, sizeof g_lobbyTexts.ratingLabel, "rating");
    std::snprintf(g_lobbyTexts.partyOpened, sizeof g_lobbyTexts.partyOpened, "opens a party");
    // The same host text serves as both the host name and the address.
    g_lobbyServerHost = args.host;
    g_lobbyServerAddress = args.host;
    g_lobbyServerPort = static_cast<std::uint32_t>(args.port);
    g_lobbyClient.replyLimitMs = args.limitMs;
    // NetStartup must succeed before LobbyConnect is tried, because && stops at the first failure.
    if (!NetStartup() || !LobbyConnect()) {
        std::fprintf(stderr, "lobby-probe: cannot connect to %s:%d\n", args.host.c_str(), args.port);
        return 1;
    }
    const bool ok = RunCommands(args);
    // The pause happens only after every command succeeded. It gives the server waitMs to push
    // lines before the state is printed.
    if (ok) Sleep(static_cast<DWORD>(args.waitMs));
    // The state is printed and the logout done even after a failed command.
    PrintState();
    LobbyLogout();
    NetCleanup();
    // Exit status is 2 for usage, 1 for a failed connection or command, and 0 otherwise.
    return ok ? 0 : 1;
}
