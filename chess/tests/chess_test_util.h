// Small helpers for the chess tests: positions from FEN, moves by their coordinate text.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "chess/engine.h"
#include "chess/fen.h"

inline ChessPosition FromFen(const char* fen, u32* side = nullptr) {
    ChessPosition position{};
    u32 toMove = 0;
    std::string error;
    EXPECT_TRUE(LoadFen(fen, position, toMove, error)) << fen << ": " << error;
    if (side) *side = toMove;
    return position;
}

using Texts = std::vector<std::string>;

// The legal moves of one piece, as coordinate texts in generation order.
inline std::vector<std::string> LegalTexts(ChessPosition& position, u32 side, u32 piece) {
    static MoveList list;
    g_chessEngine.LegalMovesOfPiece(position, side, piece, list);
    std::vector<std::string> texts;
    for (i32 i = 0; i < list.count; ++i) texts.push_back(MoveText(position, list.moves[i], 0));
    return texts;
}

// Every legal move of the side (promotions once, without a letter).
inline std::vector<std::string> AllLegalTexts(ChessPosition& position, u32 side) {
    std::vector<std::string> texts;
    for (u32 piece = 0; piece < 16; ++piece) {
        if (position.pieces[side][piece].type == kNoPiece) continue;
        for (const std::string& t : LegalTexts(position, side, piece)) texts.push_back(t);
    }
    return texts;
}

inline bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    for (const std::string& t : texts) {
        if (t == text) return true;
    }
    return false;
}

// Plays space-separated coordinate moves ("e2e4 e7e5 g1f3"), each of which must be legal; the side
// to move alternates. Returns false at the first move that is not legal.
inline bool PlayMoves(ChessPosition& position, u32& side, const std::string& moves) {
    std::istringstream in(moves);
    std::string text;
    static MoveList list;
    while (in >> text) {
        bool played = false;
        for (u32 piece = 0; piece < 16 && !played; ++piece) {
            if (position.pieces[side][piece].type == kNoPiece) continue;
            g_chessEngine.LegalMovesOfPiece(position, side, piece, list);
            for (i32 i = 0; i < list.count && !played; ++i) {
                if (MoveText(position, list.moves[i], 0) != text.substr(0, 4)) continue;
                if (position.ApplyMove(side, piece, list.moves[i].x, list.moves[i].y)) {
                    const char* letters = "..nbrq";
                    u8 type = kQueen;
                    for (u8 t = kKnight; t <= kQueen; ++t) {
                        if (text.size() > 4 && text[4] == letters[t]) type = t;
                    }
                    position.pieces[side][piece].type = type;
                }
                played = true;
            }
        }
        if (!played) return false;
        side ^= 1;
    }
    return true;
}
