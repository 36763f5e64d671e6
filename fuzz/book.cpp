// The opening book file, loaded and then followed as the computer follows it: from the starting
// position, each side plays the book's move while the book has one.
#include <cstdint>

#include "chess/book.h"
#include "chess/record.h"
#include "fuzz/fuzz_support.h"
#include "shared_state/game_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ChessEngine checker;
    const std::string path = WriteFuzzFile("chess.db", data, size);
    LoadOpeningBook(path.c_str());

    g_moveHistory.historyLength = g_moveHistory.currentPly = 0;
    g_chessEngine.ClearExcludedMove();
    g_chessEngine.SetInitialPosition();
    for (u32 ply = 0; ply < u32(kBookLineMoves); ++ply) {
        const u32 side = ply & 1;
        g_gameState.sideToMove = side;
        if (!PickBookMove(side)) break;
        const ChessMove& m = g_bookMove;
        const PieceEntry& mover = g_chessEngine.gamePosition.pieces[side][m.piece];
        const i32 promotion = mover.type == kPawn && m.type != kPawn ? m.type : 0;
        const MoveRecord record{i32(side), m.piece, promotion, m.x, m.y};
        if (!IsLegalRecord(checker, g_chessEngine.gamePosition, record)) __builtin_trap();
        ApplyRecord(g_chessEngine.gamePosition, record);
        AppendMoveRecord(record);
    }
    FreeOpeningBook();
    return 0;
}
