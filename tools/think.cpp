// think FEN DEPTH: searches the position as the computer does and prints its choice.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chess/engine.h"
#include "chess/fen.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "think: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The FEN may come as one argument or as its separate fields; the last word is the depth.
    std::vector<std::string> words(argv + 1, argv + argc);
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
