// netpeer: one end of a game link on the command line, for trying the link against other machines
// and for scripted tests. One line per event on standard output.
//
//   netpeer host [--port P|free] [--name NAME] [--side 0|1] [--time 0..6]
//   netpeer join ADDRESS [--port P] [--name NAME]
//   netpeer raw ADDRESS --port P
//
// Commands on standard input (host, join): move SIDE PIECE PROMO X Y CLOCK | info SIDE REPLY TIME NAME |
// chat SIDE TEXT | ready SIDE | frame TYPE TAG HEX | disconnect | migrate | quit. raw: frame TYPE TAG HEX.
// A host on port "free" takes a port nothing listens on and prints "port P" once it listens there.
// Exit 0 after quit or the end of the input, 1 when the link fails, 2 on bad arguments.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared_state/game_state.h"
#include "net/game_messages.h"
#include "net/net_link.h"
#include "platform/win32/threads.h"
#include "platform/winsock/tests/posix_peer.h"

namespace {

// One lock around each whole line, so concurrent callers of Print never mix their output.
std::mutex g_outputLock;

void Print(const std::string& line) {
    std::lock_guard lock(g_outputLock);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Standard input, read on its own thread so that the event loop never waits for it.
struct InputLines {
    std::mutex lock;
    std::deque<std::string> lines;
    std::atomic<bool> ended{false};

    // The reader thread is detached and fgets splits lines longer than 1023 characters into
    // several lines; ended is set only after the last line has been queued.
    void Start() {
        std::thread([this] {
            char buffer[1024];
            while (std::fgets(buffer, sizeof buffer, stdin)) {
                std::string line(buffer);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                std::lock_guard guard(lock);
                lines.push_back(line);
            }
            ended = true;
        }).detach();
    }
    // Returns immediately; false only means no line is queued right now.
    bool Next(std::string& line) {
        std::lock_guard guard(lock);
        if (lines.empty()) return false;
        line = lines.front();
        lines.pop_front();
        return true;
    }
};

// Takes two digits at a time, so an odd trailing digit is dropped ("0A1" gives one byte 0x0A) and
// a pair strtoul cannot read gives 0.
std::vector<std::uint8_t> FromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    return out;
}

std::string ToHex(const std::uint8_t* bytes, int length) {
    std::string out;
    char pair[3];
    for (int i = 0; i < length; i++) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        out += pair;
    }
    return out;
}

// A tag is 8 bytes and may lack a terminating zero, so at most 8 are read.
std::string TagText(const std::uint8_t* tag) {
    return std::string(reinterpret_cast<const char*>(tag), strnlen(reinterpret_cast<const char*>(tag), 8));
}

// Copies to avoid an unaligned read; the value is in host byte order.
std::uint32_t U32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Each known type checks its minimum length before reading fields: 28 bytes for a move, 48 for
// info, 72 for chat, 8 for ready.
std::string DescribeMessage(const std::uint8_t* p, int length) {
    if (length < 4) return "short";
    char text[200];
    switch (U32(p)) {
    case 1:
        if (length < 28) return "short move";
        std::snprintf(text, sizeof text, "move side=%d piece=%d promo=%d to=%d,%d clock=%u", int(U32(p + 4)),
                      int(U32(p + 8)), int(U32(p + 12)), int(U32(p + 16)), int(U32(p + 20)), U32(p + 24));
        return text;
    case 2:
        if (length < 48) return "short info";
        std::snprintf(text, sizeof text, "info side=%d reply=%u time=%u name=%.31s", int(U32(p + 4)), U32(p + 8),
                      U32(p + 12), reinterpret_cast<const char*>(p + 16));
        return text;
    case 3:
        if (length < 72) return "short chat";
        std::snprintf(text, sizeof text, "chat %.63s", reinterpret_cast<const char*>(p + 8));
        return text;
    case 4:
        if (length < 8) return "short ready";
        std::snprintf(text, sizeof text, "ready side=%d", int(U32(p + 4)));
        return text;
    default: return "other";
    }
}

// Logs each received frame, then hands it to the game's OnNetData and returns its result, so the
// link behaves as without the logging.
bool PrintingOnData(NetDataEvent* event) {
    char head[160];
    std::snprintf(head, sizeof head, "recv from=%d type=%d %s tag=%s len=%d ", event->sender, event->frameType,
                  NetMessageTypeName(event->frameType), TagText(event->tag).c_str(), event->length);
    Print(head + DescribeMessage(event->payload, event->length));
    return OnNetData(event);
}

void PrintState() {
    // Keeps the last printed text so a state line appears only when something changed.
    static std::string last;
    char text[128];
    std::snprintf(text, sizeof text, "state players=%d all=%d host=%u id=%d", g_netLink.playerCount.load(),
                  g_netLink.allConnected.load(), g_netLink.isHost.load(), g_netLink.ownId.load());
    if (last != text) {
        last = text;
        Print(text);
    }
}

void SendFrameCommand(std::istringstream& in) {
    int type = 0;
    std::string tag, hex;
    in >> type >> tag >> hex;
    std::uint8_t tagBytes[8] = {};
    // A tag of "-" means an all-zero tag; longer tags are cut to 8 bytes.
    if (tag != "-") std::memcpy(tagBytes, tag.data(), std::min<std::size_t>(tag.size(), 8));
    const auto payload = FromHex(hex);
    g_netLink.QueueMessage(0, static_cast<std::uint16_t>(type), payload.data(), tagBytes,
                           static_cast<std::uint32_t>(payload.size()));
}

// One command of the host or the joiner; false on quit.
bool RunCommand(const std::string& line) {
    // Fields missing from the line leave the stream failed and their variables at 0.
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "quit") return false;
    if (word == "move") {
        int side = 0, piece = 0, promo = 0, x = 0, y = 0;
        unsigned clock = 0;
        in >> side >> piece >> promo >> x >> y >> clock;
        // The clock is stored in the game state before SendMove runs; a side other than 0 or 1
        // skips the store but still sends.
        if (side == 0 || side == 1) g_gameState.clockUsed[side] = clock;
        SendMove(side, piece, promo, x, y);
    } else if (word == "info") {
        int side = 0, reply = 0;
        unsigned time = 0;
        std::string name;
        in >> side >> reply >> time >> name;
        // The time control is set in the game state before either info message is sent.
        g_gameState.timeControl = time;
        if (reply) {
            SendPlayerInfoReply(side, name.c_str());
        } else {
            SendPlayerInfo(side, name.c_str());
        }
    } else if (word == "chat") {
        int side = 0;
        in >> side;
        std::string text;
        // The chat text is the rest of the line, leading whitespace skipped, so it may contain
        // spaces.
        std::getline(in >> std::ws, text);
        SendChat(side, text.c_str());
    } else if (word == "ready") {
        int side = 0;
        in >> side;
        SendReady(side);
    } else if (word == "frame") {
        SendFrameCommand(in);
    } else if (word == "disconnect" || word == "migrate") {
        NetDisconnect();
        Print("disconnected");
    } else if (!word.empty()) {
        Print("unknown command " + word);
    }
    return true;
}

void OnMigrated() {
    Print("migrated host=1");
}

int Usage() {
    std::fputs("usage: netpeer host [--port P|free] [--name NAME] [--side 0|1] [--time 0..6]\n"
               "       netpeer join ADDRESS [--port P] [--name NAME]\n"
               "       netpeer raw ADDRESS --port P\n",
               stderr);
    return 2;
}

int RunRaw(const char* address, std::uint32_t port, InputLines& input) {
    sockaddr_in target{};
    if (!ResolveAddress(address, port, &target)) {
        Print("fail resolve");
        return 1;
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The connect blocks; only afterwards is the socket switched to non-blocking for the polling
    // loop.
    if (connect(s, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        Print("fail connect");
        closesocket(s);
        return 1;
    }
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
    std::vector<std::uint8_t> pending;
    std::string line;
    for (;;) {
        while (input.Next(line)) {
            std::istringstream in(line);
            std::string word, tag, hex;
            int type = 0;
            in >> word;
            if (word == "quit") {
                closesocket(s);
                return 0;
            }
            if (word != "frame") continue;
            in >> type >> tag >> hex;
            const auto payload = FromHex(hex);
            // Each frame is a 12-byte header, a 16-bit little-endian payload length, a 16-bit type
            // and an 8-byte tag, then the payload: "frame 3 - 0102" sends 02 00 03 00, eight zero
            // bytes, 01 02.
            std::vector<std::uint8_t> bytes = {std::uint8_t(payload.size()), std::uint8_t(payload.size() >> 8),
                                               std::uint8_t(type), std::uint8_t(type >> 8)};
            for (int i = 0; i < 8; i++) bytes.push_back(tag != "-" && i < int(tag.size()) ? tag[i] : 0);
            bytes.insert(bytes.end(), payload.begin(), payload.end());
            send(s, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0);
        }
        char buffer[2048];
        const int got = recv(s, buffer, sizeof buffer, 0);
        // Zero means the peer closed; WSAEWOULDBLOCK only means no data arrived yet.
        if (got == 0 || (got < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) {
            Print("closed");
            closesocket(s);
            return 1;
        }
        if (got > 0) pending.insert(pending.end(), buffer, buffer + got);
        while (pending.size() >= 12) {
            const int length = pending[0] | pending[1] << 8;
            // Waits until the whole frame has arrived; a partial frame stays in pending for the
            // next recv.
            if (pending.size() < std::size_t(12 + length)) break;
            const int type = pending[2] | pending[3] << 8;
            char head[160];
            const char* name = NetMessageTypeName(type);
            std::snprintf(head, sizeof head, "recv type=%d %s tag=%s len=%d hex=", type, name ? name : "?",
                          TagText(pending.data() + 4).c_str(), length);
            Print(head + ToHex(pending.data() + 12, length));
            pending.erase(pending.begin(), pending.begin() + 12 + length);
        }
        // ended is read before the final Next, so a line queued just before ended was set is still
        // seen.
        if (input.ended && !input.Next(line)) {
            closesocket(s);
            return 0;
        }
        // Polls once per millisecond instead of blocking on either stdin or the socket.
        Sleep(1);
    }
}

}  // namespace

// Trace texts of the link and the game messages, shown as events.
void Trace(const char* text) {
    // A null text prints an empty trace line.
    Print(std::string("trace ") + (text ? text : ""));
}

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    const char* address = nullptr;
    std::uint32_t port = kNetDefaultPort;
    std::string name = mode == "host" ? "HOST" : "JOIN";
    int side = 0;
    int time = 0;
    bool printPort = false;
    int i = 2;
    if (mode == "join" || mode == "raw") {
        if (argc < 3) return Usage();
        address = argv[2];
        i = 3;
    } else if (mode != "host") {
        return Usage();
    }
    for (; i < argc; i++) {
        const std::string option = argv[i];
        // Every option takes a value, so a trailing option without one is refused.
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        // "free" is only accepted when hosting; for join or raw it goes to atoi, gives 0 and is
        // refused.
        if (option == "--port" && mode == "host" && std::strcmp(value, "free") == 0) {
            port = static_cast<std::uint32_t>(FreeTcpPort());
            if (port == 0) return Usage();
            printPort = true;
        } else if (option == "--port") {
            port = static_cast<std::uint32_t>(std::atoi(value));
            if (port == 0 || port > 65535) return Usage();
        } else if (option == "--name") {
            name = value;
        } else if (option == "--side") {
            side = std::atoi(value);
            if (side != 0 && side != 1) return Usage();
        } else if (option == "--time") {
            time = std::atoi(value);
            if (time < 0 || time > 6) return Usage();
        } else {
            return Usage();
        }
    }
    if (!NetStartup()) {
        Print("fail library");
        return 1;
    }
    InputLines input;
    // The input thread starts before any mode runs, so lines typed during connection setup are
    // queued.
    input.Start();
    if (mode == "raw") return RunRaw(address, port, input);

    g_gamePort = port;
    std::snprintf(g_netPlayerName, sizeof g_netPlayerName, "%s", name.c_str());
    // -1 for side marks that no peer info and no move have arrived yet.
    g_peerInfo.side = -1;
    g_gameState.receivedMove.side = -1;
    if (!NetStart(mode == "host" ? nullptr : address)) {
        Print("fail status=" + std::to_string(g_netLinkStatus.load()));
        return 1;
    }
    // Printed only after NetStart succeeded, so the port is listening when a script reads this
    // line.
    if (printPort) Print("port " + std::to_string(port));
    g_netLink.onData = PrintingOnData;
    g_netLink.onHostMigrated = OnMigrated;
    bool named = false;
    bool announced = false;
    std::string line;
    for (;;) {
        // Retried every pass until NetSetName reports success.
        if (!named) named = NetSetName(name.c_str());
        PrintState();
        // The host announces once, when both players are connected: it fixes the time control and
        // the player kinds, then sends its info.
        if (mode == "host" && !announced && g_netLink.playerCount == 2 && NetAllConnected()) {
            g_gameState.timeControl = static_cast<std::uint32_t>(time);
            g_gameState.playerKind[side] = kHumanPlayer;
            g_gameState.playerKind[1 - side] = kLanPlayer;
            SendPlayerInfo(side, name.c_str());
            announced = true;
        }
        if (mode == "join" && !announced && NetAllConnected() && g_netLink.playerCount == 2) {
            if (WaitForPeerInfo(1)) {
                char text[96];
                std::snprintf(text, sizeof text, "peerinfo side=%d time=%u kinds=%d,%d", g_peerInfo.side,
                              g_gameState.timeControl, g_gameState.playerKind[0], g_gameState.playerKind[1]);
                Print(text);
            }
            // Set whether or not peer info came, so the joiner waits for it only once.
            announced = true;
        }
        while (input.Next(line)) {
            if (!RunCommand(line)) {
                NetStop();
                return 0;
            }
        }
        if (input.ended && !input.Next(line)) {
            NetStop();
            return 0;
        }
        // Exit 1 once the link has stopped on its own.
        if (!g_netLink.started) return 1;
        Sleep(1);
    }
}
