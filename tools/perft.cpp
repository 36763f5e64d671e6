// perft [--divide] FEN DEPTH: counts the leaves of the legal-move tree of a position.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chess/fen.h"
#include "chess/perft.h"

namespace {

// Every failure, including usage, depth and FEN errors, ends the program with status 2.
int Fail(const std::string& message) {
    std::fprintf(stderr, "perft: %s\n", message.c_str());
    return 2;
}

bool ParseDepth(const std::string& text, int& depth) {
    // At most two digits keeps atoi far from overflow. Leading zeros pass, so "07" is depth 7, and
    // 31 to 99 are refused below.
    if (text.empty() || text.size() > 2) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    depth = std::atoi(text.c_str());
    return depth <= 30;
}

}  // namespace

int main(int argc, char** argv) {
    bool divide = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--divide") {
            divide = true;
        } else {
            words.push_back(arg);
        }
    }
    // The FEN may come as one argument or as its separate fields; the last word is the depth.
    std::string fen, depthText;
    // Joins every word but the last with single spaces. For example, the six FEN fields followed
    // by "3" give the whole FEN and a depth of 3.
    for (size_t i = 0; i + 1 < words.size(); ++i) fen += (i ? " " : "") + words[i];
    if (!words.empty()) depthText = words.back();
    // With a single word the FEN would be empty, so at least two words are required.
    if (words.size() < 2) return Fail("usage: perft [--divide] FEN DEPTH");
    int depth;
    if (!ParseDepth(depthText, depth))
        return Fail("depth must be a number from 0 to 30, not '" + depthText + "'");
    ChessPosition position;
    u32 side;
    std::string error;
    if (!LoadFen(fen, position, side, error)) return Fail(error);

    // At depth 0 the split has no root moves, so only the plain total is printed.
    if (divide && depth > 0) {
        u64 total = 0;
        for (const PerftRootMove& root : PerftDivide(g_chessEngine, position, side, depth)) {
            // MoveText is given the position before the root move, which it needs to name that
            // move.
            std::printf("%s: %llu\n", MoveText(position, root.move, root.promotion).c_str(),
                        static_cast<unsigned long long>(root.nodes));
            total += root.nodes;
        }
        std::printf("%llu\n", static_cast<unsigned long long>(total));
        return 0;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(Perft(g_chessEngine, position, side, depth)));
    return 0;
}
