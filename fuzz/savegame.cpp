// Saved games, read and then laid on the board as the load dialog does.
#include <cstdint>

#include "chess/record.h"
#include "chess/savegame.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile("game.sav", data, size);
    if (ReadSavedGame(path.c_str())) RebuildPosition(i32(g_moveHistory.currentPly));
    return 0;
}
