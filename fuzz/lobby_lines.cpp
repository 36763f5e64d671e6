// Lines from the lobby server into a fresh client, without sockets: the bytes arrive in two pieces,
// cut where the first byte says, and every whole-line chunk is handled as the dispatcher does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/lobby_client.h"

namespace {

void HandleReceived(LobbyClient& client) {
    for (;;) {
        std::string chunk;
        {
            std::lock_guard lock(client.receivedLock);
            if (client.received.empty()) return;
            chunk = client.received.front();
            client.received.pop_front();
        }
        client.HandleChunk(chunk);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool texts = [] {
        std::strcpy(g_lobbyTexts.partyBegins, "begins");
        std::strcpy(g_lobbyTexts.systemName, "SYS");
        std::strcpy(g_lobbyTexts.partyDeleted, "deleted");
        std::strcpy(g_lobbyTexts.ratingLabel, "Rating");
        std::strcpy(g_lobbyTexts.partyOpened, "opens a game");
        return true;
    }();
    (void)texts;
    if (size < 1) return 0;
    const auto* text = reinterpret_cast<const char*>(data + 1);
    const size_t length = size - 1;
    const size_t cut = length ? data[0] % (length + 1) : 0;
    LobbyClient client;
    {
        std::lock_guard lock(client.stateLock);
        client.AddRoom("friends");
        std::strcpy(client.currentRoom, "echecs");
    }
    client.AcceptBytes(text, cut);
    HandleReceived(client);
    client.AcceptBytes(text + cut, length - cut);
    HandleReceived(client);
    client.CopyRooms();
    return 0;
}
