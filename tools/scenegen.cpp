// scenegen OUTDIR: writes our piece sets as scene files, each set in two levels of detail.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/piece_sets.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "scenegen: usage: scenegen OUTDIR\n");
        return 1;
    }
    // Each set goes to OUTDIR/fileName. The program stops at the first failed open, short write or
    // failed close and returns 1; files written before it remain.
    for (const PieceSet& set : BuildPieceSets()) {
        const std::string path = std::string(argv[1]) + "/" + set.fileName;
        const std::vector<uint8_t> bytes = PieceSetFileBytes(set);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
            std::fprintf(stderr, "scenegen: %s: cannot write the file\n", path.c_str());
            return 1;
        }
        // Vertex and face totals over all pieces, for the summary line only.
        int vertices = 0, faces = 0;
        for (const PieceMesh& piece : set.pieces) {
            vertices += piece.VertexCount();
            faces += piece.FaceCount();
        }
        std::printf("wrote %s nodes %zu vertices %d faces %d bytes %zu\n", path.c_str(), set.pieces.size(), vertices,
                    faces, bytes.size());
    }
    return 0;
}
