// FEN texts as the developer tools take them; a position that loads has its legal-move tree counted
// two plies deep.
#include <cstdint>
#include <string>
#include <string_view>

#include "chess/fen.h"
#include "chess/perft.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ChessEngine engine;
    ChessPosition position;
    u32 side = 0;
    std::string error;
    if (LoadFen(std::string_view(reinterpret_cast<const char*>(data), size), position, side, error))
        Perft(engine, position, side, 2);
    return 0;
}
