// bookgen LINES BOOK: replays every opening line of LINES with the game's own engine and writes the
// opening book BOOK ("data/db/chess.db") that the game reads.
//
// LINES holds one opening line per text line: 15 or 16 half-moves in coordinate notation ("e2e4",
// "e7e8q"), from the starting position. "#" starts a comment. A line that begins with "reply:" is
// never chosen to open a game (start flag 1); the computer still follows it in answer.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chess/book.h"
#include "chess/engine.h"

namespace {

// Prints the message with the tool's prefix and gives 2, which main returns as the exit status.
int Fail(const std::string& message) {
    std::fprintf(stderr, "bookgen: %s\n", message.c_str());
    return 2;
}

// Maps two characters at `at` to a square with rank 8 as row 0: "e2" gives file 4, rank 1, so (7 -
// 1) * 8 + 4 = 52. Gives -1 when fewer than two characters remain or either is off the board.
int SquareOf(const std::string& text, size_t at) {
    if (at + 2 > text.size()) return -1;
    const int file = text[at] - 'a', rank = text[at + 1] - '1';
    if (file < 0 || file > 7 || rank < 0 || rank > 7) return -1;
    return (7 - rank) * 8 + file;
}

// Plays one coordinate move for `side` on the engine's game position; fills the book half-move.
bool PlayMove(const std::string& text, u32 side, BookHalfMove& out, std::string& error) {
    // Both squares are parsed before the length test, so "e2e4" and "e7e8q" pass and "e2e" fails
    // on its missing square.
    const int from = SquareOf(text, 0), to = SquareOf(text, 2);
    if (from < 0 || to < 0 || (text.size() != 4 && text.size() != 5)) {
        error = "'" + text + "' is not a coordinate move";
        return false;
    }
    // The engine's game position, which main resets to the start before each line, so every move
    // builds on the line's earlier ones.
    ChessPosition& p = g_chessEngine.gamePosition;
    // Square 52 is column 52 % 8 = 4, row 52 / 8 = 6; a negative index means no piece of `side`
    // stands there.
    const i32 piece = p.OwnPieceIndexAt(u32(from % 8), u32(from / 8), side);
    if (piece < 0) {
        error = "no piece of the side to move on the start square of '" + text + "'";
        return false;
    }
    // Static, so one move list is reused by every call.
    static MoveList list;
    g_chessEngine.LegalMovesOfPiece(p, side, u32(piece), list);
    bool legal = false;
    // The move is legal when any generated move of this piece lands on the target square.
    for (i32 i = 0; i < list.count; ++i) legal |= list.moves[i].square == to;
    if (!legal) {
        error = "'" + text + "' is not a legal move";
        return false;
    }
    // The move is applied here, and ApplyMove's result tells whether it promotes; the letter check
    // comes after.
    const bool promotes = p.ApplyMove(side, u32(piece), to % 8, to / 8);
    if (promotes != (text.size() == 5)) {
        error = "'" + text + "': a promotion needs its letter, and only a promotion has one";
        return false;
    }
    if (promotes) {
        const std::string letters = "nbrq";
        const size_t letter = letters.find(text[4]);
        if (letter == std::string::npos) {
            error = "'" + text + "': unknown promotion letter";
            return false;
        }
        // The letter's place in "nbrq" is added to kKnight, so "q" gives kKnight + 3.
        p.pieces[side][piece].type = u8(kKnight + letter);
    }
    // Records the piece index, its type after any promotion, and the target's column and row.
    out = BookHalfMove{u8(piece), p.pieces[side][piece].type, u8(to % 8), u8(to / 8)};
    return true;
}

// Raw deflate (window bits -15: no zlib header or checksum) at level 9, in a single Z_FINISH call
// into a buffer of deflateBound's size; anything but Z_STREAM_END is a failure.
bool Deflate(const std::vector<u8>& input, std::vector<u8>& output) {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    output.resize(deflateBound(&z, uLong(input.size())));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = uInt(input.size());
    z.next_out = output.data();
    z.avail_out = uInt(output.size());
    const int result = deflate(&z, Z_FINISH);
    output.resize(z.total_out);
    deflateEnd(&z);
    return result == Z_STREAM_END;
}

// Little-endian: the lowest byte first.
void PutU32(std::vector<u8>& out, u32 value) {
    for (int i = 0; i < 4; ++i) out.push_back(u8(value >> (8 * i)));
}

}  // namespace

int main(int argc, char** argv) {
    // An argument starting with '-' is taken as an option, which the tool has none of, so it gets
    // the usage message.
    if (argc != 3 || argv[1][0] == '-' || argv[2][0] == '-') return Fail("usage: bookgen LINES BOOK");
    std::ifstream in(argv[1]);
    if (!in) return Fail(std::string("cannot read ") + argv[1]);

    std::vector<BookLine> lines;
    std::set<std::vector<std::string>> seen;
    std::string text;
    // `number` counts text lines from 1, for the "file:line:" prefix of each error.
    for (int number = 1; std::getline(in, text); ++number) {
        const std::string where = std::string(argv[1]) + ":" + std::to_string(number) + ": ";
        // Everything from the first "#" on is dropped, so a line holding only a comment ends up
        // empty and is skipped.
        if (const size_t hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        std::vector<std::string> moves;
        for (std::string word; words >> word;) moves.push_back(word);
        if (moves.empty()) continue;

        BookLine line{};
        // "reply:" counts only as the first word, and is removed before the moves are counted.
        if (moves[0] == "reply:") {
            line.startFlag = 1;
            moves.erase(moves.begin());
        }
        // The message speaks of 16 half-moves, the most the code allows being kBookLineMoves. A
        // 15-move line leaves its last slot as BookLine{} left it.
        if (moves.size() < 15 || moves.size() > size_t(kBookLineMoves)) {
            return Fail(where + "a line holds 15 or 16 half-moves, this one " + std::to_string(moves.size()));
        }
        // Lines are compared after "reply:" is removed, so a reply line and an opening line with
        // the same moves count as the same line.
        if (!seen.insert(moves).second) return Fail(where + "the same line twice");
        g_chessEngine.SetInitialPosition();
        for (size_t k = 0; k < moves.size(); ++k) {
            std::string error;
            // Even half-moves are White's (side 0) and odd ones Black's, as every line starts from
            // the initial position.
            if (!PlayMove(moves[k], u32(k % 2), line.moves[k], error)) {
                return Fail(where + "half-move " + std::to_string(k + 1) + ": " + error);
            }
        }
        lines.push_back(line);
    }
    if (lines.empty()) return Fail("no lines");

    // The BookLine array is copied byte for byte, so the book holds the structure's in-memory
    // layout.
    std::vector<u8> raw(lines.size() * sizeof(BookLine));
    std::memcpy(raw.data(), lines.data(), raw.size());
    std::vector<u8> packed;
    if (!Deflate(raw, packed)) return Fail("compression failed");

    std::vector<u8> file;
    // The tag is exactly 16 characters; copying 16 bytes leaves out its terminating null.
    const char header[] = "ORBIT CHESS BOOK";
    file.insert(file.end(), header, header + 16);
    // The header after the tag is three little-endian u32 values: line count, compressed size,
    // uncompressed size. The compressed bytes follow.
    PutU32(file, u32(lines.size()));
    PutU32(file, u32(packed.size()));
    PutU32(file, u32(raw.size()));
    file.insert(file.end(), packed.begin(), packed.end());

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) return Fail(std::string("cannot write ") + argv[2]);
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // A short write and a failed close both count as a failed write.
    if (std::fclose(out) != 0 || !written) return Fail(std::string("cannot write ") + argv[2]);
    std::printf("bookgen: %zu lines\n", lines.size());
    return 0;
}
