// The game record: the half-moves played, undo and redo over them, rebuilding the game position
// from them, and the repetition tests that keep the computer from cycling.
#pragma once

#include "chess/engine.h"

struct MoveRecord {
    i32 side;
    i32 piece;      // index 0..15 in the side's list
    i32 promotion;  // 0, or the type 2..5 a promoting pawn became
    i32 x;
    i32 y;
};
static_assert(sizeof(MoveRecord) == 20);

inline constexpr u32 kMaxHistoryLength = 4096;

struct MoveHistory {
    MoveRecord moves[kMaxHistoryLength];
    u32 historyLength;  // records 0 .. historyLength - 1 exist
    u32 currentPly;     // the first currentPly records are on the board; below historyLength after undo

    MoveRecord& operator[](u32 index) { return moves[index]; }
    const MoveRecord& operator[](u32 index) const { return moves[index]; }
};

extern MoveHistory g_moveHistory;

// True when no further half-move fits after the position shown: the game ends there as a draw.
inline bool RecordIsFull() {
    return g_moveHistory.currentPly >= kMaxHistoryLength;
}

// Writes the record at currentPly, drops any records after it and advances both counts. False, with
// nothing changed, when the record is full: the game has to end there.
bool AppendMoveRecord(const MoveRecord& record);

// Lays the starting position on the game position and replays the first n records (at most
// historyLength), sets the side to move after the last one, and hands the result to the board
// scene. A record that is not a legal move where it stands ends the replay there; returns the
// number of records replayed.
i32 RebuildPosition(i32 n);

// Called by RebuildPosition once the game position is rebuilt. The board scene, which sits above
// the chess records, installs it to take its copies of the position; null when nothing draws.
extern void (*g_positionRebuiltHook)();

// True when the last 8 (12) records hold the side to move's cycle of two (three) moves played
// twice, whatever the opponent did in between.
bool IsRepetition8();
bool IsRepetition12();

// True when the record is a legal move of its side in the position. `engine` is only scratch for the
// legality test and must exclude no move.
bool IsLegalRecord(ChessEngine& engine, ChessPosition& position, const MoveRecord& record);
// Applies a legal record: the move, then the promotion type when a pawn reached its last row.
void ApplyRecord(ChessPosition& position, const MoveRecord& record);
