// Player profiles, loaded and then rated: a loaded profile plays a game against itself, so that the
// counters and the rating update run on what the file held. Saving goes to a folder that does not
// exist, so nothing is written.
#include <cstdint>
#include <string>

#include "chess/profile.h"
#include "fuzz/fuzz_support.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteFuzzFile("player.dat", data, size);
    g_folders.players = FuzzFolder();
    PlayerProfile loaded{};
    if (LoadProfile(loaded, "player.dat")) {
        g_folders.players = FuzzFolder() + "missing/";
        g_gameState.playerKind[0] = kHumanPlayer;
        g_gameState.playerKind[1] = kComputerWeakest;
        RatingAfterPeriod(loaded);
        PlayerProfile white = loaded, black = loaded;
        RecordGameResult(white, black, i32(size % 3) - 1);
    }
    return 0;
}
