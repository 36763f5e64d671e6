// Helpers for the tests of the game records: games played into g_moveHistory, temporary folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "chess/fen.h"
#include "chess/record.h"
#include "shared_state/game_state.h"

// White castles short; Black takes en passant and promotes to a knight.
inline const char* kEventfulGame =
    "e2e4 g8f6 g1f3 f6e4 f1c4 e7e5 e1g1 d7d5 c4b3 d5d4 c2c4 d4c3 d2d4 c3b2 d1e2 b2a1n";

// A new game: empty record, starting position, White to move, nothing excluded.
inline void StartNewGame() {
    g_moveHistory.historyLength = 0;
    g_moveHistory.currentPly = 0;
    g_gameState.sideToMove = 0;
    g_chessEngine.ClearExcludedMove();
    g_chessEngine.SetInitialPosition();
}

// The record of a coordinate move ("e2e4", "e7e8n") by the side to move in the game position.
inline MoveRecord RecordOf(const std::string& text) {
    const ChessPosition& p = g_chessEngine.gamePosition;
    const i32 side = i32(g_moveHistory.currentPly & 1);
    const int fromX = text[0] - 'a', fromY = '8' - text[1];
    const i32 piece = p.OwnPieceIndexAt(u32(fromX), u32(fromY), u32(side));
    EXPECT_GE(piece, 0) << text;
    i32 promotion = 0;
    if (text.size() == 5) promotion = i32(std::string("..nbrq").find(text[4]));
    return MoveRecord{side, piece, promotion, text[2] - 'a', '8' - text[3]};
}

// Plays space-separated coordinate moves as the game screen does: each is checked, applied to the
// game position and appended to the record.
inline void PlayRecorded(const std::string& moves) {
    static ChessEngine checker;
    std::istringstream in(moves);
    for (std::string text; in >> text;) {
        MoveRecord r = RecordOf(text);
        ASSERT_TRUE(IsLegalRecord(checker, g_chessEngine.gamePosition, r)) << text;
        ApplyRecord(g_chessEngine.gamePosition, r);
        ASSERT_TRUE(AppendMoveRecord(r));
        g_gameState.sideToMove = u32(r.side ^ 1);
    }
}

// A folder of its own for a test, removed with everything in it.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orbit-chess-XXXXXX").string();
        path = mkdtemp(pattern.data()) ? pattern : "";
        EXPECT_FALSE(path.empty());
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    // The folder as the game names it: ending with "/".
    std::string Prefix() const { return path.string() + "/"; }
};
