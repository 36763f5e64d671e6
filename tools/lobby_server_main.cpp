// lobby-server: the development lobby server on a TCP port, until standard input closes, SIGINT or SIGTERM.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/lobby_server.h"

namespace {

constexpr const char* kUsage =
    "usage: lobby-server [--bind ADDRESS] [--port N] [--accounts FILE] [--rooms NAME,NAME...] [--merge] "
    "[--split N] [--log] [--login-timeout MS] [--idle-timeout MS] [--login-delay MS]\n";

volatile sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

bool ReadNumber(const char* text, int minimum, int maximum, int* out) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno || !*text || *end || value < minimum || value > maximum) return false;
    *out = static_cast<int>(value);
    return true;
}

// Only a pipe, socket or terminal on standard input can be closed to stop the server: /dev/null, a file
// or no standard input at all (a server started in the background or by a service manager) ends at
// once, and the server then runs until a signal.
bool InputCanStopServer() {
    struct stat status {};
    if (fstat(STDIN_FILENO, &status) != 0) return false;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(STDIN_FILENO);
}

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    LobbyServerOptions options;
    options.keepLines = false;
    bool merge = false;
    int split = 0;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--bind" && hasValue) {
            options.bind = argv[++i];
        } else if (arg == "--port" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 65535, &options.port)) return Usage();
        } else if (arg == "--accounts" && hasValue) {
            options.accountsFile = argv[++i];
        } else if (arg == "--rooms" && hasValue) {
            options.rooms.clear();
            std::string list = argv[++i];
            for (std::size_t start = 0; start <= list.size();) {
                const std::size_t comma = std::min(list.find(',', start), list.size());
                if (comma > start) options.rooms.push_back(list.substr(start, comma - start));
                start = comma + 1;
            }
            if (options.rooms.empty()) return Usage();
            // Clients split the server's lines at blanks: a room named with one would be read as another
            // room and a member that does not exist.
            for (const std::string& room : options.rooms) {
                const bool word = std::all_of(room.begin(), room.end(),
                                              [](unsigned char c) { return c > ' ' && c != 0x7f; });
                if (!word) {
                    std::fprintf(stderr, "lobby-server: a room's name is one word without blanks: \"%s\"\n",
                                 room.c_str());
                    return Usage();
                }
            }
        } else if (arg == "--merge") {
            merge = true;
        } else if (arg == "--split" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 1 << 20, &split)) return Usage();
        } else if (arg == "--login-timeout" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 24 * 3600 * 1000, &options.loginTimeoutMs)) return Usage();
        } else if (arg == "--idle-timeout" && hasValue) {
            if (!ReadNumber(argv[++i], 1, 24 * 3600 * 1000, &options.idleTimeoutMs)) return Usage();
        } else if (arg == "--login-delay" && hasValue) {
            if (!ReadNumber(argv[++i], 0, 3600 * 1000, &options.failureDelayMs)) return Usage();
        } else if (arg == "--log") {
            options.log = stdout;
        } else {
            return Usage();
        }
    }
    // A log reader that goes away must not end the server with its players: the log's writes fail instead.
    signal(SIGPIPE, SIG_IGN);
    // The server's threads never take the stop signals: they come to this one, where they end the wait.
    sigset_t stopSignals, unblocked;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, &unblocked);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    LobbyServer server;
    if (!server.Start(options)) {
        std::fprintf(stderr, "lobby-server: %s\n", server.Error().c_str());
        return 1;
    }
    server.SetMode(merge, split);
    std::printf("listening %s:%d\n", options.bind.c_str(), server.Port());
    std::fflush(stdout);

    if (InputCanStopServer()) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        char buffer[256];
        while (!g_interrupted) {
            if (ppoll(&input, 1, nullptr, &unblocked) <= 0) continue;
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0 || (n < 0 && errno != EINTR)) break;
        }
    } else {
        while (!g_interrupted) sigsuspend(&unblocked);
    }
    server.Stop();
    return 0;
}
