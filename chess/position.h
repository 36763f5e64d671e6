// The board and move model: pieces, positions, moves and the one operation that changes a position.
#pragma once

#include <cstdint>

using u8 = uint8_t;
using i8 = int8_t;
using i16 = int16_t;
using u16 = uint16_t;
using u32 = uint32_t;
using i32 = int32_t;
using u64 = uint64_t;
using f32 = float;

enum PieceType : u8 { kNoPiece = 0, kPawn = 1, kKnight = 2, kBishop = 3, kRook = 4, kQueen = 5, kKing = 6 };

// Castling rights, one bit per side and wing. A right is lost for good once the king or that wing's
// rook leaves its start square or the rook is captured there.
enum CastlingRight : u8 {
    kCastleWhiteKingside = 1,
    kCastleWhiteQueenside = 2,
    kCastleBlackKingside = 4,
    kCastleBlackQueenside = 8,
    kCastleAll = 15,
};

// Squares are numbered y * 8 + x; row 0 is Black's back rank, row 7 White's.
enum Square : int {
    kSquareA8 = 0,
    kSquareE8 = 4,
    kSquareH8 = 7,
    kSquareA1 = 56,
    kSquareE1 = 60,
    kSquareH1 = 63,
};

constexpr int kPiecesPerSide = 16;
// The king's entry in a side's pieces: where the start position and a FEN load put it.
constexpr int kKingSlot = 12;

// Rows seen from a side: White (side 0) moves towards row 0, Black towards row 7.
constexpr int BackRow(u32 side) {
    return side == 0 ? 7 : 0;
}
constexpr int PawnStartRow(u32 side) {
    return side == 0 ? 6 : 1;
}
constexpr int PromotionRow(u32 side) {
    return side == 0 ? 0 : 7;
}
// The change of row of the side's pawn moves.
constexpr int PawnDirection(u32 side) {
    return side == 0 ? -1 : 1;
}
constexpr int KingStartSquare(u32 side) {
    return side == 0 ? kSquareE1 : kSquareE8;
}

struct PieceEntry {
    u8 type;    // 1..6; 0 once the piece has left the board
    u8 x;       // file 0..7; 255 once removed
    u8 y;       // row 0..7 (0 is Black's back rank); 255 once removed
    u8 square;  // y * 8 + x; 255 once removed
};
static_assert(sizeof(PieceEntry) == 4);

// Square sets kept beside a position by the search and the move counter. Public operations work on
// the board and the piece entries alone; these are only valid where their owner keeps them in step.
struct BoardBits {
    u64 side[2];  // live pieces of each side
    u64 type[7];  // live pieces of each type, both sides; type[0] unused
};

// A side's status word. Castling is remembered for good: a castled side's status is never replaced.
enum PositionStatus : i32 { kStatusNormal = 0, kStatusInCheck = 1, kStatusCastled = 2 };

struct ChessPosition {
    u8 captured;        // 1 when the last applied move captured (en passant included)
    u8 castlingRights;  // CastlingRight bits still held
    i8 enPassantSide;   // side whose pawn made the two-square step in enPassantPawn, -1 none
    i8 board[64];       // 0 empty, i + 1 White's piece i, -(i + 1) Black's piece i
    PieceEntry pieces[2][16];
    i32 enPassantPawn;  // index of the pawn that just made a two-square step, -1 none
    i32 status[2];      // per side: a PositionStatus

    // Moves piece `piece` of `side` to (x, y) with captures, en passant, castling and the loss of
    // castling rights; a negative x removes the piece. Returns 1 when a pawn reached its last row:
    // the caller then sets the promotion type (SetPieceType where BoardBits are kept).
    u8 ApplyMove(u32 side, u32 piece, i32 x, i32 y);
    bool HasEnemyAt(u32 x, u32 y, u32 side) const;
    // Index of the live piece on (x, y), -1 when empty; says nothing about its side.
    i32 PieceIndexAt(u32 x, u32 y) const;
    // Index of `side`'s live piece on (x, y), -1 when the square is empty or holds the other side's.
    i32 OwnPieceIndexAt(u32 x, u32 y, u32 side) const;
    // Index of the side's king (its first entry of type kKing), -1 when it has none.
    i32 KingIndex(u32 side) const;
};

struct ChessMove {
    u8 type;  // generated: the mover's type; search result: promotion type or 0
    u8 x;
    u8 y;
    i8 square;
    u8 piece;  // 255 marks an empty slot of the move-ordering tables
    u8 side;
};
static_assert(sizeof(ChessMove) == 6);

constexpr int kMaxMoves = 2048;

struct MoveList {
    ChessMove moves[kMaxMoves];
    i32 count;
};

// The same move as ChessPosition::ApplyMove, keeping `bits` in step with the board.
u8 ApplyMoveWithBits(ChessPosition& position, BoardBits& bits, u32 side, u32 piece, i32 x, i32 y);
// Changes a piece's type (a promotion) and keeps `bits` in step.
void SetPieceType(ChessPosition& position, BoardBits& bits, u32 side, u32 piece, u8 type);
// Builds the square sets of a position from its piece entries.
void ComputeBoardBits(const ChessPosition& position, BoardBits& bits);

inline bool IsOwnValue(int v, u32 side) {
    return side == 0 ? v > 0 : v < 0;
}
inline bool IsEnemyValue(int v, u32 side) {
    return side == 0 ? v < 0 : v > 0;
}
inline int PieceOfValue(int v) {
    return (v < 0 ? -v : v) - 1;
}
