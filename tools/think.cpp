// think FEN DEPTH: searches the position as the computer does and prints its choice.
// think --book BOOK [MOVE...]: the opening book's answer after the coordinate moves, played from the
// starting position.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chess/book.h"
#include "chess/engine.h"
#include "chess/fen.h"
#include "chess/record.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "think: %s\n", message.c_str());
    return 2;
}

// Plays a coordinate move ("e2e4", "e7e8q") for the side to move and records it as the game does.
bool PlayRecordedMove(const std::string& text) {
    ChessPosition& p = g_chessEngine.gamePosition;
    const u32 side = g_moveHistory.historyLength & 1;
    static MoveList list;
    for (u32 piece = 0; piece < 16; ++piece) {
        if (p.pieces[side][piece].type == kNoPiece) continue;
        g_chessEngine.LegalMovesOfPiece(p, side, piece, list);
        for (i32 i = 0; i < list.count; ++i) {
            const ChessMove& m = list.moves[i];
            if (MoveText(p, m, 0) != text.substr(0, 4)) continue;
            const bool promotes = m.type == kPawn && m.y == (side == 0 ? 0 : 7);
            const size_t letter = std::string("nbrq").find(text.size() == 5 ? text[4] : 'q');
            if (text.size() > 5 || (text.size() == 5 && (!promotes || letter == std::string::npos)))
                return false;
            const MoveRecord record{i32(side), i32(piece), promotes ? i32(kKnight + letter) : 0, m.x, m.y};
            ApplyRecord(p, record);
            return AppendMoveRecord(record);
        }
    }
    return false;
}

int BookAnswer(const std::vector<std::string>& words) {
    if (words.empty()) return Fail("usage: think --book BOOK [MOVE...]");
    LoadOpeningBook(words[0].c_str());
    if (g_openingBook.lineCount == 0) return Fail("cannot read the opening book '" + words[0] + "'");
    g_chessEngine.SetInitialPosition();
    for (size_t i = 1; i < words.size(); ++i) {
        if (!PlayRecordedMove(words[i])) return Fail("'" + words[i] + "' is not a legal move here");
    }
    const ChessPosition before = g_chessEngine.gamePosition;
    if (!PickBookMove(g_moveHistory.historyLength & 1)) {
        std::printf("bookmove none\n");
        return 0;
    }
    const PieceEntry& mover = before.pieces[g_bookMove.side][g_bookMove.piece];
    const u8 promotion = mover.type == kPawn && g_bookMove.type != kPawn ? g_bookMove.type : 0;
    std::printf("bookmove %s\n", MoveText(before, g_bookMove, promotion).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The FEN may come as one argument or as its separate fields; the last word is the depth.
    std::vector<std::string> words(argv + 1, argv + argc);
    if (!words.empty() && words[0] == "--book") return BookAnswer({words.begin() + 1, words.end()});
    if (words.size() < 2) return Fail("usage: think FEN DEPTH");
    std::string fen;
    for (size_t i = 0; i + 1 < words.size(); ++i) fen += (i ? " " : "") + words[i];
    const std::string& depthText = words.back();
    if (depthText.size() != 1 || depthText[0] < '1' || depthText[0] > '7') {
        return Fail("depth must be a number from 1 to 7, not '" + depthText + "'");
    }
    ChessPosition position;
    u32 side;
    std::string error;
    if (!LoadFen(fen, position, side, error)) return Fail(error);

    g_chessEngine.depth = depthText[0] - '0';
    const ChessMove* move = g_chessEngine.Think(position, side);
    if (move->piece == 255) {
        std::printf("bestmove none\n");
        return 0;
    }
    std::printf("bestmove %s score %.3f nodes %llu\n", MoveText(position, *move, move->type).c_str(),
                g_chessEngine.searchScore, static_cast<unsigned long long>(g_chessEngine.searchNodes));
    return 0;
}
