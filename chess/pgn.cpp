/*
 * Builds PGN text for the running game by replaying the move history from the start position on a
 * private engine. Each record's side and legality is checked before the move is written, and the
 * result comes from the running game's engine. A move's disambiguation is worked out on the
 * position before the move. Its capture mark and piece letter come from the position after it, so
 * a promoted pawn is written with its new type. ExportPgn writes the whole text over the given
 * file.
 */
#include "chess/pgn.h"

#include "chess/file_names.h"
#include "chess/record.h"
#include "engine/trace.h"
#include "shared_state/game_state.h"
#include "shared_state/start_texts.h"

namespace {

constexpr char kFiles[] = "abcdefgh";
constexpr char kRanks[] = "87654321";
// Indexed by piece type, with no letter for kNoPiece or for a pawn.
constexpr const char* kPieceLetters[7] = {"", "", "N", "B", "R", "Q", "K"};

// The export replays the record on an engine of its own; the running game's engine is left alone.
ChessEngine g_pgnEngine;

// A tag value with its quotes and backslashes escaped, so that no name can end the tag early.
std::string TagValue(const char* text) {
    std::string value;
    for (const char* c = text; *c; ++c) {
        // A name from the network may hold line breaks and other control characters; a tag keeps to
        // its one line.
        const unsigned char byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) {
            value += ' ';
            continue;
        }
        if (*c == '"' || *c == '\\') value += '\\';
        value += *c;
    }
    return value;
}

std::string Tag(const char* name, const std::string& value) {
    return std::string("[") + name + " \"" + value + "\"]\n";
}

}  // namespace

void PgnWriteToken(PgnText& out, const std::string& token) {
    if (++out.tokenCount == 24) {
        out.text += '\n';
        out.tokenCount = 0;
    }
    out.text += token;
    out.text += ' ';
}

std::string PgnDisambiguation(ChessEngine& engine, u32 side, u32 type, u32 piece, u32 x, u32 y) {
    ChessPosition& p = engine.gamePosition;
    const PieceEntry& mover = p.pieces[side][piece];
    static MoveList list;
    bool any = false, sameFile = false, sameRank = false;
    for (u32 other = 0; other < 16; ++other) {
        const PieceEntry& e = p.pieces[side][other];
        if (other == piece || e.type != type) continue;
        engine.LegalMovesOfPiece(p, side, other, list);
        bool reaches = false;
        for (i32 i = 0; i < list.count; ++i) reaches |= list.moves[i].x == x && list.moves[i].y == y;
        if (!reaches) continue;
        any = true;
        // A rival sharing the mover's file means the file alone is not enough; the same holds for
        // the rank. Example: knights on b1 and f1 that both reach d2 share no file, so "b" is
        // returned.
        sameFile |= e.x == mover.x;
        sameRank |= e.y == mover.y;
    }
    if (!any) return "";
    if (!sameFile) return std::string(1, kFiles[mover.x]);
    if (!sameRank) return std::string(1, kRanks[mover.y]);
    return std::string{kFiles[mover.x], kRanks[mover.y]};
}

namespace {

std::string PgnOfGame() {
    PgnText out;
    out.text += Tag("Event", TagValue(g_windowTitle) + " Game");
    out.text += Tag("Date", TagValue(g_timestamp));
    out.text += Tag("White", TagValue(g_gameState.playerName[0]));
    out.text += Tag("Black", TagValue(g_gameState.playerName[1]));
    out.text += "\n\n";

    ChessEngine& engine = g_pgnEngine;
    engine.SetInitialPosition();
    engine.ClearExcludedMove();
    ChessPosition& p = engine.gamePosition;
    int moveNumber = 1;
    for (u32 k = 0; k < g_moveHistory.historyLength && k < kMaxHistoryLength; ++k) {
        const MoveRecord& r = g_moveHistory[k];
        // Records must alternate starting with side 0, so an even k is White's. At the first
        // out-of-turn or illegal record the move text stops, but the tags and result are still
        // written.
        if (r.side != i32(k & 1) || !IsLegalRecord(engine, p, r)) {
            Trace("ExportPgn: record is not a legal move, move text ends");
            break;
        }
        const u32 side = u32(r.side), piece = u32(r.piece);
        const std::string d =
            PgnDisambiguation(engine, side, p.pieces[side][piece].type, piece, u32(r.x), u32(r.y));
        ApplyRecord(p, r);
        const char* capture = p.captured ? "x" : "";
        if (side == 0) PgnWriteToken(out, std::to_string(moveNumber++) + ".");
        PgnWriteToken(out,
                      kPieceLetters[p.pieces[side][piece].type] + d + capture + kFiles[r.x] + kRanks[r.y]);
    }

    // Checkmate of side 0 gives 0-1. When neither mate nor stalemate holds, no result token is
    // written.
    if (g_chessEngine.IsCheckmate(0)) {
        PgnWriteToken(out, "0-1");
    } else if (g_chessEngine.IsCheckmate(1)) {
        PgnWriteToken(out, "1-0");
    } else if (g_chessEngine.IsStalemate(0) || g_chessEngine.IsStalemate(1)) {
        PgnWriteToken(out, "1/2-1/2");
    }
    return out.text;
}

}  // namespace

bool ExportPgn(const char* path) {
    if (!path) return false;
    const std::string text = PgnOfGame();
    return ReplaceFile(path, text.data(), text.size());
}
