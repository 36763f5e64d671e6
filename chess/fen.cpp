/*
 * Parses Forsyth-Edwards text into a ChessPosition and turns squares and moves back into
 * coordinate text. The text is split on blanks, and the placement field is read into a per-square
 * table. IndexAssigner then gives each piece its slot in the per-side piece lists and its value on
 * the board. The side, castling and en-passant fields are checked against that table and the
 * filled position. Each step writes a reason to `error` and stops the load, and `position` is
 * written only once every check has passed.
 */
#include "chess/fen.h"

#include <cstring>
#include <vector>

namespace {

// Runs of spaces or tabs separate fields, so leading, trailing or repeated blanks never yield an
// empty field; " w  - " gives "w" and "-". The views point into `text` and live only as long as it
// does.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

bool IsCount(std::string_view field) {
    // The value is never read, only its form; nine digits at most keeps any count below 10^9.
    if (field.empty() || field.size() > 9) return false;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int TypeOfLetter(char c) {
    // OR-ing 0x20 folds upper case onto lower case, so 'N' and 'n' both give kKnight; the caller
    // decides the side from the letter's case.
    switch (c | 0x20) {
        case 'p':
            return kPawn;
        case 'n':
            return kKnight;
        case 'b':
            return kBishop;
        case 'r':
            return kRook;
        case 'q':
            return kQueen;
        case 'k':
            return kKing;
        default:
            return kNoPiece;
    }
}

// The preferred indices of a piece on a square: the starting position's, by wing or square colour.
void PreferredIndices(int type, int x, int y, u32 side, int& first, int& second) {
    // -1 means no preference, as for pawns. A rook on files a to d prefers 8, then 15, and one on
    // e to h the reverse; a rook on x = 7 gets first 15, second 8.
    first = second = -1;
    switch (type) {
        case kRook:
            first = x < 4 ? 8 : 15, second = x < 4 ? 15 : 8;
            break;
        case kKnight:
            first = x < 4 ? 9 : 14, second = x < 4 ? 14 : 9;
            break;
        case kBishop: {
            // White c1 bishop: x 2, y 7, sum odd, 1 != 0, so low and index 10. Black c8 bishop:
            // sum even, 0 != 1, also index 10.
            bool low = u32((x + y) & 1) != side;  // the c-file bishop's square colour
            first = low ? 10 : 13, second = low ? 13 : 10;
            break;
        }
        case kQueen:
            first = 11;
            break;
        case kKing:
            first = kKingSlot;
            break;
        default:
            break;
    }
}

// The pieces of the placement field, by square.
struct Placement {
    // A square that no letter names keeps 0 in both arrays.
    int typeAt[64] = {};
    int sideAt[64] = {};
};

// y counts ranks from the top, so the square y * 8 + x runs from a8 = 0 to h1 = 63.
bool ReadPlacement(std::string_view field, Placement& placement, std::string& error) {
    int x = 0, y = 0;
    for (char c : field) {
        if (c == '/') {
            // A slash is accepted only after exactly eight files and before the eighth rank, so a
            // ninth rank fails here.
            if (x != 8 || y == 7) {
                error = "FEN placement has a bad rank";
                return false;
            }
            x = 0;
            ++y;
        } else if (c >= '1' && c <= '8') {
            // A digit skips that many empty files, so "44" is a full rank.
            x += c - '0';
            if (x > 8) {
                error = "FEN placement has a rank longer than 8";
                return false;
            }
        } else if (int type = TypeOfLetter(c); type != kNoPiece) {
            if (x >= 8) {
                error = "FEN placement has a rank longer than 8";
                return false;
            }
            placement.typeAt[y * 8 + x] = type;
            // Lower-case letters are black, side 1.
            placement.sideAt[y * 8 + x] = (c >= 'a') ? 1 : 0;
            ++x;
        } else {
            error = std::string("FEN placement has an unknown character '") + c + "'";
            return false;
        }
    }
    // Catches too few ranks, a short last rank and an empty field.
    if (x != 8 || y != 7) {
        error = "FEN placement needs 8 full ranks";
        return false;
    }
    return true;
}

// Gives the placed pieces their indices in `p`: pawns first, by file, then the other pieces by their
// preferred indices; what finds its entries taken goes to the first free pawn entry.
struct IndexAssigner {
    // Pawns are placed first so that a surplus piece can only take a pawn slot that no pawn needs.
    // A pawn tries the slot of its file, and a second pawn on that file waits in `later` for a
    // free slot among 0 to 7.
    bool Assign(std::string& error) {
        for (int square = 0; square < 64; ++square) {
            if (placement.typeAt[square] != kPawn) continue;
            if ((square >> 3) == 0 || (square >> 3) == 7) {
                error = "FEN has a pawn on its first or last rank";
                return false;
            }
            if (!used[placement.sideAt[square]][square & 7]) {
                Place(square, square & 7);
            } else {
                later.push_back(square);
            }
        }
        if (!PlaceLater("FEN has more than 8 pawns for a side", error)) return false;
        for (int square = 0; square < 64; ++square) {
            int type = placement.typeAt[square];
            if (type == kNoPiece || type == kPawn) continue;
            u32 s = placement.sideAt[square];
            int first, second;
            PreferredIndices(type, square & 7, square >> 3, s, first, second);
            // Checked before placing, so a second king fails instead of falling through to a pawn
            // slot.
            if (type == kKing && used[s][kKingSlot]) {
                error = "FEN has more than one king for a side";
                return false;
            }
            // Two rooks on h1 and g1: h1 takes 15, g1 finds 15 used and takes 8. A third rook, or
            // a second queen (it has no second choice), waits in `later`.
            if (first >= 0 && !used[s][first]) {
                Place(square, first);
            } else if (second >= 0 && !used[s][second]) {
                Place(square, second);
            } else {
                later.push_back(square);
            }
        }
        if (!PlaceLater("FEN has more than 16 pieces for a side", error)) return false;
        // A side with no king fails only here, after every piece is placed.
        if (!used[0][kKingSlot] || !used[1][kKingSlot]) {
            error = "FEN needs one king per side";
            return false;
        }
        return true;
    }

    // The board holds index + 1 for white and its negative for black, so 0 stays empty; a black
    // rook at index 15 is -16.
    void Place(int square, int index) {
        u32 s = placement.sideAt[square];
        used[s][index] = true;
        p.pieces[s][index] =
            PieceEntry{u8(placement.typeAt[square]), u8(square & 7), u8(square >> 3), u8(square)};
        p.board[square] = s == 0 ? i8(index + 1) : i8(-(index + 1));
    }

    // Only slots 0 to 7, the pawn slots, are searched.
    int FreePawnIndex(u32 s) const {
        for (int i = 0; i < 8; ++i) {
            if (!used[s][i]) return i;
        }
        return -1;
    }

    bool PlaceLater(const char* tooMany, std::string& error) {
        for (int square : later) {
            int index = FreePawnIndex(placement.sideAt[square]);
            if (index < 0) {
                error = tooMany;
                return false;
            }
            Place(square, index);
        }
        later.clear();
        return true;
    }

    // References to LoadFen's locals; the assigner is a temporary and must not outlive them.
    const Placement& placement;
    ChessPosition& p;
    // Indexed [side][slot].
    bool used[2][16] = {};
    // Squares deferred in the current pass; PlaceLater empties it between passes.
    std::vector<int> later;
};

bool ReadSideToMove(std::string_view field, u32& side, std::string& error) {
    if (field == "w") {
        side = 0;
    } else if (field == "b") {
        side = 1;
    } else {
        error = "FEN side to move must be 'w' or 'b'";
        return false;
    }
    return true;
}

// Each letter needs its side's king on the start square and the rook on the wing's corner. A
// repeated letter such as "KK" fails because its right is already set; the order of letters is
// free.
bool ReadCastling(std::string_view field, const Placement& placement, ChessPosition& p, std::string& error) {
    if (field == "-") return true;
    for (char c : field) {
        u8 right;
        int king, rook;
        switch (c) {
            case 'K':
                right = kCastleWhiteKingside, king = kSquareE1, rook = kSquareH1;
                break;
            case 'Q':
                right = kCastleWhiteQueenside, king = kSquareE1, rook = kSquareA1;
                break;
            case 'k':
                right = kCastleBlackKingside, king = kSquareE8, rook = kSquareH8;
                break;
            case 'q':
                right = kCastleBlackQueenside, king = kSquareE8, rook = kSquareA8;
                break;
            default:
                error = "FEN castling field must be '-' or letters of KQkq";
                return false;
        }
        // Lower-case letters are black's.
        u32 s = c >= 'a' ? 1 : 0;
        if ((p.castlingRights & right) || placement.typeAt[king] != kKing ||
            placement.sideAt[king] != int(s) || placement.typeAt[rook] != kRook ||
            placement.sideAt[rook] != int(s)) {
            error = std::string("FEN castling right '") + c + "' without its king and rook in place";
            return false;
        }
        p.castlingRights |= right;
    }
    return true;
}

bool ReadEnPassant(std::string_view field, u32 side, ChessPosition& p, std::string& error) {
    if (field == "-") return true;
    // Row 2 is the sixth rank: with white to move, black's pawn has just passed over it, so "d6"
    // is accepted and "d3" refused.
    int row = side == 0 ? 2 : 5;  // the square the pawn passed over
    if (field.size() != 2 || field[0] < 'a' || field[0] > 'h' || field[1] != char('0' + 8 - row)) {
        error = "FEN en-passant field must be '-' or a square on the passed rank";
        return false;
    }
    // "d6" with white to move: passed = 2 * 8 + 3 = 19, the pawn square is 27 (d5), and the mover
    // is black, 1.
    int passed = row * 8 + (field[0] - 'a');
    int pawnSquare = passed + (side == 0 ? 8 : -8);
    int v = p.board[pawnSquare];
    u32 mover = side ^ 1;
    if (!IsOwnValue(v, mover) || p.pieces[mover][PieceOfValue(v)].type != kPawn || p.board[passed] != 0) {
        error = "FEN en-passant square has no pawn that just stepped over it";
        return false;
    }
    // Stores the pawn's piece index, not its square.
    p.enPassantPawn = PieceOfValue(v);
    p.enPassantSide = i8(mover);
    return true;
}

// Zeroes everything, then marks each unused slot with type 0 and coordinates 255, outside the
// board; -1 means no en-passant pawn.
ChessPosition EmptyPosition() {
    ChessPosition p;
    std::memset(&p, 0, sizeof(p));
    for (auto& list : p.pieces) {
        for (PieceEntry& e : list) e = PieceEntry{0, 255, 255, 255};
    }
    p.enPassantPawn = -1;
    p.enPassantSide = -1;
    return p;
}

}  // namespace

bool LoadFen(std::string_view fen, ChessPosition& position, u32& side, std::string& error) {
    std::vector<std::string_view> fields = SplitFields(fen);
    // The two move counters are optional.
    if (fields.size() != 4 && fields.size() != 6) {
        error = "FEN needs 4 or 6 fields";
        return false;
    }
    ChessPosition p = EmptyPosition();
    Placement placement;
    if (!ReadPlacement(fields[0], placement, error)) return false;
    // Must run before the castling and en-passant fields, since ReadEnPassant reads p.board and
    // p.pieces.
    if (!IndexAssigner{placement, p, {}, {}}.Assign(error)) return false;
    if (!ReadSideToMove(fields[1], side, error)) return false;
    if (!ReadCastling(fields[2], placement, p, error)) return false;
    if (!ReadEnPassant(fields[3], side, p, error)) return false;
    if (fields.size() == 6 && (!IsCount(fields[4]) || !IsCount(fields[5]))) {
        error = "FEN move counters must be numbers";
        return false;
    }

    // Both kings exist, since Assign demands one per side.
    for (u32 s = 0; s < 2; ++s) {
        p.status[s] =
            IsSquareAttacked(p, p.pieces[s][kKingSlot].square, s ^ 1) ? kStatusInCheck : kStatusNormal;
    }
    if (p.status[side ^ 1] == kStatusInCheck) {
        error = "FEN leaves the side not to move in check";
        return false;
    }
    position = p;
    return true;
}

// Square 52: x 4 gives 'e' and y 6 gives '2', so "e2"; square 0 is "a8".
std::string SquareName(int square) {
    std::string name;
    name += char('a' + (square & 7));
    name += char('0' + 8 - (square >> 3));
    return name;
}

std::string MoveText(const ChessPosition& position, const ChessMove& move, u8 promotion) {
    // The from-square comes from the piece entry, so this must be called before the move is played
    // on `position`. Castling appears as the king's two-square step, e1g1.
    std::string text = SquareName(position.pieces[move.side][move.piece].square) + SquareName(move.square);
    switch (promotion) {
        case kQueen:
            text += 'q';
            break;
        case kRook:
            text += 'r';
            break;
        case kBishop:
            text += 'b';
            break;
        case kKnight:
            text += 'n';
            break;
        default:
            break;
    }
    return text;
}
