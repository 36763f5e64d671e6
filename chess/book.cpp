/*
 * Loads the opening book from a file and picks the computer's book moves from it. ReadBook checks
 * the header's counts against each other and the file size, then inflates the lines into a buffer
 * that LoadOpeningBook installs and FreeOpeningBook releases with std::free. PickBookMove narrows
 * the lines through each one's matchFlag as the game record grows, picks one at random, and stores
 * its next half-move in g_bookMove only if that move is legal; matchDepth shows when a take-back
 * needs every line checked again.
 */
#include "chess/book.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "chess/record.h"
#include "engine/byte_order.h"
#include "engine/inflate.h"
#include "engine/trace.h"
#include "platform/win32/files.h"

OpeningBook g_openingBook;
ChessMove g_bookMove;

namespace {

// Far beyond any real book; keeps a corrupt count from asking for gigabytes.
constexpr u32 kMaxBookLines = 1u << 20;

// Lets the unique_ptr in ReadBook close the file on each of its returns.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Builds the value from the next four bytes, first byte lowest; false on a short read.
bool ReadLittleU32(std::FILE* f, u32& value) {
    u8 bytes[4];
    if (std::fread(bytes, 1, 4, f) != 4) return false;
    value = ByteOrderU32(u32(bytes[0]) | u32(bytes[1]) << 8 | u32(bytes[2]) << 16 | u32(bytes[3]) << 24);
    return true;
}

BookLine* ReadBook(const char* path, u32& lineCount) {
    std::unique_ptr<std::FILE, FileCloser> file(OpenPath(path, "rb"));
    if (!file) {
        Trace("opening book: cannot open the file");
        return nullptr;
    }
    std::FILE* f = file.get();
    if (std::fseek(f, 0, SEEK_END) != 0) return nullptr;
    const long fileSize = std::ftell(f);
    u32 packedSize = 0, unpackedSize = 0;
    // The first 16 bytes are skipped; the three counts at 16, 20 and 24 leave the file at 28,
    // where the packed stream begins.
    if (fileSize < long(kBookHeaderSize) || std::fseek(f, 16, SEEK_SET) != 0 ||
        !ReadLittleU32(f, lineCount) || !ReadLittleU32(f, packedSize) || !ReadLittleU32(f, unpackedSize)) {
        Trace("opening book: short header");
        return nullptr;
    }
    // Each line unpacks to 66 bytes, so 100 lines need an unpacked size of 6600; u64 keeps the
    // product from wrapping.
    if (lineCount == 0 || lineCount > kMaxBookLines || u64(lineCount) * sizeof(BookLine) != unpackedSize) {
        Trace("opening book: line count and unpacked size disagree");
        return nullptr;
    }
    // The packed stream must fit after the header: a 1028-byte file allows at most 1000 packed
    // bytes.
    if (packedSize == 0 || u64(packedSize) > u64(fileSize) - kBookHeaderSize) {
        Trace("opening book: packed size beyond the file");
        return nullptr;
    }
    std::vector<u8> packed(packedSize);
    if (std::fread(packed.data(), 1, packedSize, f) != packedSize) {
        Trace("opening book: cannot read the packed lines");
        return nullptr;
    }
    const PackedBlock block{0, packedSize, unpackedSize, packed.data()};
    // Null when the stream does not inflate.
    auto* lines = reinterpret_cast<BookLine*>(UnpackBuffer(&block));
    if (!lines) Trace("opening book: packed lines are corrupt");
    return lines;
}

void SetAllMatchFlags() {
    for (u32 i = 0; i < g_openingBook.lineCount; ++i) g_openingBook.lines[i].matchFlag = 1;
}

// The line with index r among those for which `take` holds.
template <typename Take>
BookLine* NthLine(u32 r, Take take) {
    for (u32 i = 0; i < g_openingBook.lineCount; ++i) {
        BookLine& line = g_openingBook.lines[i];
        // r counts down only on taken lines: r = 1 returns the second of them; null when fewer
        // than r + 1 are taken.
        if (take(line) && r-- == 0) return &line;
    }
    return nullptr;
}

// The book's half-move must be a legal move of the book's piece, of the type the book gives it.
bool IsLegalBookMove(u32 side, const BookHalfMove& m) {
    if (m.piece > 15 || m.x > 7 || m.y > 7) return false;
    ChessPosition& p = g_chessEngine.gamePosition;
    const PieceEntry& e = p.pieces[side][m.piece];
    if (e.type == kNoPiece) return false;
    // A pawn reaching its promotion row must name knight through queen; any other move must keep
    // the piece's type.
    const bool promotes = e.type == kPawn && m.y == PromotionRow(side);
    if (promotes ? (m.type < kKnight || m.type > kQueen) : m.type != e.type) return false;
    static MoveList list;
    g_chessEngine.LegalMovesOfPiece(p, side, m.piece, list);
    for (i32 i = 0; i < list.count; ++i) {
        if (list.moves[i].x == m.x && list.moves[i].y == m.y) return true;
    }
    return false;
}

}  // namespace

void LoadOpeningBook(const char* path) {
    // The old book goes first, so a failed load leaves the book empty.
    FreeOpeningBook();
    u32 lineCount = 0;
    BookLine* lines = ReadBook(path, lineCount);
    if (!lines) return;
    g_openingBook.lines = lines;
    g_openingBook.lineCount = lineCount;
    ResetBookMatches();
}

void FreeOpeningBook() {
    g_openingBook.lineCount = 0;
    std::free(g_openingBook.lines);
    g_openingBook.lines = nullptr;
    g_openingBook.matchDepth = 0;
}

void ResetBookMatches() {
    g_openingBook.matchDepth = 0;
    SetAllMatchFlags();
}

bool PickBookMove(u32 side) {
    OpeningBook& book = g_openingBook;
    // The move to find is record p, the one the game screen writes next; matching and picking both
    // go by it, so that a game taken back below its end still gets the line's right half-move.
    const u32 p = g_moveHistory.currentPly;
    if (book.lineCount == 0 || p >= u32(kBookLineMoves)) return false;

    BookLine* line = nullptr;
    // At the first move every flag is reset and one line with startFlag 0 is drawn; with 3 such
    // lines a rand of 7 gives index 1, the second.
    if (p == 0) {
        ResetBookMatches();
        u32 c = 0;
        for (u32 i = 0; i < book.lineCount; ++i) c += book.lines[i].startFlag == 0;
        if (c == 0) return false;
        line = NthLine(u32(std::rand()) % c, [](const BookLine& l) { return l.startFlag == 0; });
    } else {
        // Flags are otherwise only cleared, so after a take-back below the last match depth all
        // lines are checked again.
        if (book.matchDepth > p) SetAllMatchFlags();
        book.matchDepth = p;
        u32 c = 0;
        for (u32 i = 0; i < book.lineCount; ++i) {
            BookLine& l = book.lines[i];
            // A line stays only while its first p half-moves match the record's piece and square;
            // lines already out are passed over.
            for (u32 k = 0; k < p && l.matchFlag; ++k) {
                const MoveRecord& r = g_moveHistory[k];
                const BookHalfMove& m = l.moves[k];
                if (i32(m.piece) != r.piece || i32(m.x) != r.x || i32(m.y) != r.y) l.matchFlag = 0;
            }
            c += l.matchFlag;
        }
        if (c == 0) return false;
        line = NthLine(u32(std::rand()) % c, [](const BookLine& l) { return l.matchFlag != 0; });
    }

    if (!line) return false;
    const BookHalfMove& m = line->moves[p];
    if (!IsLegalBookMove(side, m)) {
        Trace("opening book: the line's move is not legal here");
        return false;
    }
    g_bookMove = ChessMove{m.type, m.x, m.y, i8(m.y * 8 + m.x), m.piece, u8(side)};
    return true;
}
