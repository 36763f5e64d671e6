/*
 * Keeps the game record and replays it. AppendMoveRecord writes a half-move at the shown ply.
 * RebuildPosition lays the start on the game engine's position and replays records through
 * IsLegalRecord and ApplyRecord, and the repetition tests compare the latest records. Legality
 * during replay is judged on a separate engine, while the moves land on g_chessEngine's game
 * position. The rebuilt hook is called last, so that whatever draws reads the finished position.
 */
#include <initializer_list>

#include "chess/record.h"

#include <algorithm>
#include <iterator>

#include "engine/trace.h"
#include "shared_state/game_state.h"

MoveHistory g_moveHistory;
void (*g_positionRebuiltHook)() = nullptr;

namespace {

// Replays are checked on an engine of their own, so that the game's excluded move does not reject
// a recorded move and the running engine's scratch lists are left alone.
ChessEngine g_replayEngine;

// Compares the piece index and target square only. Side and promotion are not looked at, so the
// tests below pair records of the same parity.
bool SameMove(const MoveRecord& a, const MoveRecord& b) {
    return a.piece == b.piece && a.x == b.x && a.y == b.y;
}

}  // namespace

bool AppendMoveRecord(const MoveRecord& record) {
    MoveHistory& h = g_moveHistory;
    if (h.currentPly >= kMaxHistoryLength) {
        Trace("game record full");
        return false;
    }
    h.moves[h.currentPly] = record;
    h.currentPly++;
    // Setting the length to the new ply drops any records kept for redo: after undo to ply 3 of 7,
    // appending makes the length 4.
    h.historyLength = h.currentPly;
    return true;
}

bool IsLegalRecord(ChessEngine& engine, ChessPosition& position, const MoveRecord& record) {
    // The range checks come first because side and piece index the piece table on the next lines.
    if (record.side < 0 || record.side > 1 || record.piece < 0 || record.piece > 15) return false;
    if (record.x < 0 || record.x > 7 || record.y < 0 || record.y > 7) return false;
    const PieceEntry& e = position.pieces[record.side][record.piece];
    if (e.type == kNoPiece) return false;
    const bool promotes = e.type == kPawn && record.y == PromotionRow(record.side);
    // A promotion type in 2..5 is required exactly when a pawn reaches its promotion row; any
    // other move must carry 0.
    if (promotes ? (record.promotion < kKnight || record.promotion > kQueen) : record.promotion != 0) {
        return false;
    }
    // A static scratch list shared by every call and filled anew by LegalMovesOfPiece each time.
    static MoveList list;
    engine.LegalMovesOfPiece(position, u32(record.side), u32(record.piece), list);
    for (i32 i = 0; i < list.count; ++i) {
        if (list.moves[i].x == record.x && list.moves[i].y == record.y) return true;
    }
    return false;
}

void ApplyRecord(ChessPosition& position, const MoveRecord& r) {
    // The record's promotion is written over the piece type only when ApplyMove returns true.
    if (position.ApplyMove(u32(r.side), u32(r.piece), r.x, r.y)) {
        position.pieces[r.side][r.piece].type = u8(r.promotion);
    }
}

i32 RebuildPosition(i32 n) {
    g_chessEngine.SetInitialPosition();
    ChessPosition& p = g_chessEngine.gamePosition;
    g_replayEngine.ClearExcludedMove();
    // An n below zero replays nothing, and an n above the length is cut to it, so
    // RebuildPosition(10) on a five-record game replays five.
    i32 count = n < 0 ? 0 : std::min(n, i32(g_moveHistory.historyLength));
    i32 replayed = 0;
    for (; replayed < count; ++replayed) {
        const MoveRecord& r = g_moveHistory[u32(replayed)];
        // Records must alternate from ply 0 with White first: record k belongs to side k & 1.
        if (r.side != (replayed & 1) || !IsLegalRecord(g_replayEngine, p, r)) {
            Trace("RebuildPosition: record is not a legal move, replay stops");
            break;
        }
        ApplyRecord(p, r);
        g_gameState.sideToMove = u32(r.side ^ 1);
    }
    if (g_positionRebuiltHook) g_positionRebuiltHook();
    return replayed;
}

bool IsRepetition8() {
    const u32 n = g_moveHistory.historyLength;
    if (n < 8) return false;
    const MoveHistory& h = g_moveHistory;
    // With n = 8 this compares records 0 with 4 and 2 with 6, the moves of the side that played at
    // n - 2.
    return SameMove(h[n - 8], h[n - 4]) && SameMove(h[n - 6], h[n - 2]);
}

bool IsRepetition12() {
    const u32 n = g_moveHistory.historyLength;
    if (n < 12) return false;
    const MoveHistory& h = g_moveHistory;
    return SameMove(h[n - 12], h[n - 6]) && SameMove(h[n - 10], h[n - 4]) && SameMove(h[n - 8], h[n - 2]);
}
