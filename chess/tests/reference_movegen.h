// A plain rendering of the generation order for checking the generator built on square sets: each
// piece walks the board square by square, and castling tests attacks by board scan.
#pragma once

#include "chess/engine.h"

// Generates one side's moves into list by walking each of its pieces over the board. The engine is
// used only for exclusion checks, and list.count only grows.
struct ReferenceMoveGeneration {
    const ChessEngine& engine;
    const ChessPosition& p;
    u32 side;
    MoveList& list;

    static bool On(int x, int y) { return u32(x) < 8 && u32(y) < 8; }

    // Writes the move at list.count every time but advances count only when the engine does not
    // exclude this piece and target square, so an excluded move's slot is reused by the next move.
    void Add(u8 type, int x, int y, u32 piece) {
        list.moves[list.count] = ChessMove{type, u8(x), u8(y), i8(y * 8 + x), u8(piece), u8(side)};
        list.count += !engine.IsExcluded(side, piece, y * 8 + x);
    }

    bool Empty(int x, int y) const { return p.board[y * 8 + x] == 0; }
    bool Enemy(int x, int y) const { return IsEnemyValue(p.board[y * 8 + x], side); }
    bool Own(int x, int y) const { return IsOwnValue(p.board[y * 8 + x], side); }
    bool OwnType(int square, u8 type) const {
        int v = p.board[square];
        return IsOwnValue(v, side) && p.pieces[side][PieceOfValue(v)].type == type;
    }

    void Pawn(u32 piece, const PieceEntry& e) {
        const int x = e.x, y = e.y, d = PawnDirection(side);
        // The two-square step needs the pawn on its start row, with both the passed square and the
        // target square empty.
        if (y == PawnStartRow(side) && Empty(x, y + 2 * d) && Empty(x, y + d))
            Add(kPawn, x, y + 2 * d, piece);
        if (On(x, y + d) && Empty(x, y + d)) Add(kPawn, x, y + d, piece);
        if (On(x + 1, y + d) && Enemy(x + 1, y + d)) Add(kPawn, x + 1, y + d, piece);
        if (On(x - 1, y + d) && Enemy(x - 1, y + d)) Add(kPawn, x - 1, y + d, piece);
        // En passant is tried only when enPassantPawn is a valid index 0 to 15 into the opponent's
        // pieces and enPassantSide names the opponent.
        if (p.enPassantPawn < 0 || p.enPassantPawn > 15 || p.enPassantSide != i8(side ^ 1)) return;
        const PieceEntry& v = p.pieces[side ^ 1][p.enPassantPawn];
        // The victim must still be a pawn, and the square beyond it in this side's direction must
        // be empty. The capturing pawn must stand on the victim's row in an adjacent file, and it
        // moves onto that square beyond.
        if (v.type != kPawn || !Empty(v.x, v.y + d)) return;
        if (y == v.y && (x == v.x - 1 || x == v.x + 1)) Add(kPawn, v.x, v.y + d, piece);
    }

    void Steps(u32 piece, const PieceEntry& e, const int (&dx)[8], const int (&dy)[8]) {
        for (int i = 0; i < 8; ++i) {
            int tx = e.x + dx[i], ty = e.y + dy[i];
            if (On(tx, ty) && !Own(tx, ty)) Add(e.type, tx, ty, piece);
        }
    }

    // Walks the offsets from first up to but not including last. Indexes 0 to 3 are diagonals and
    // 4 to 7 straight lines, so bishops use 0 to 4, rooks 4 to 8 and queens 0 to 8. A ray ends
    // before an own piece, or just after the first occupied square, which is added as a capture.
    void Rays(u32 piece, const PieceEntry& e, const int (&dx)[8], const int (&dy)[8], int first, int last) {
        for (int r = first; r < last; ++r) {
            for (int tx = e.x + dx[r], ty = e.y + dy[r]; On(tx, ty) && !Own(tx, ty);
                 tx += dx[r], ty += dy[r]) {
                Add(e.type, tx, ty, piece);
                if (!Empty(tx, ty)) break;
            }
        }
    }

    // Castling needs the right's bit, the own king on its start square and the own rook three
    // squares toward h or four toward a, with every square between them empty. The king's square
    // and the next two in the castling direction must not be attacked; on the queenside the third
    // square passed need only be empty.
    bool CanCastle(bool kingside) const {
        const u8 right = side == 0 ? (kingside ? kCastleWhiteKingside : kCastleWhiteQueenside)
                                   : (kingside ? kCastleBlackKingside : kCastleBlackQueenside);
        const int king = KingStartSquare(side);
        if (!(p.castlingRights & right) || !OwnType(king, kKing) ||
            !OwnType(king + (kingside ? 3 : -4), kRook))
            return false;
        const int step = kingside ? 1 : -1;
        for (int sq = king + step; sq != king + (kingside ? 3 : -4); sq += step) {
            if (p.board[sq]) return false;
        }
        for (int k = 0; k < 3; ++k) {
            if (IsSquareAttacked(p, king + k * step, side ^ 1)) return false;
        }
        return true;
    }

    void Generate() {
        // Spelled out in generation order: knight jumps, the diagonal then straight rays, king steps.
        static const int knightDx[8] = {1, 1, -1, -1, 2, 2, -2, -2},
                         knightDy[8] = {2, -2, 2, -2, 1, -1, 1, -1};
        static const int rayDx[8] = {1, -1, 1, -1, 0, 0, 1, -1}, rayDy[8] = {1, -1, -1, 1, 1, -1, 0, 0};
        static const int kingDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, kingDy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
        for (u32 piece = 0; piece < 16; ++piece) {
            const PieceEntry& e = p.pieces[side][piece];
            switch (e.type) {
                case kPawn:
                    Pawn(piece, e);
                    break;
                case kKnight:
                    Steps(piece, e, knightDx, knightDy);
                    break;
                case kBishop:
                    Rays(piece, e, rayDx, rayDy, 0, 4);
                    break;
                case kRook:
                    Rays(piece, e, rayDx, rayDy, 4, 8);
                    break;
                case kQueen:
                    Rays(piece, e, rayDx, rayDy, 0, 8);
                    break;
                case kKing:
                    Steps(piece, e, kingDx, kingDy);
                    if (CanCastle(true)) Add(kKing, e.x + 2, e.y, piece);
                    if (CanCastle(false)) Add(kKing, e.x - 2, e.y, piece);
                    break;
                default:
                    break;
            }
        }
    }
};
