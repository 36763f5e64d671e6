#pragma once
// Our own chess piece sets, built from lathe profiles and extruded, bevelled outlines, and written as
// scene files. Used by scenegen and by the tests that read the files back.

#include <cstdint>
#include <string>
#include <vector>

// One piece: vertices of 5 floats (x y z u v) and faces of 5 words (a b c group material). The piece
// stands on y = 0 and rises towards +y; (c - a) x (b - a) points out of the solid; the knight looks
// along +x.
struct PieceMesh {
    std::string name;
    std::vector<float> vertices;
    std::vector<uint32_t> faces;

    int VertexCount() const { return int(vertices.size() / 5); }
    int FaceCount() const { return int(faces.size() / 5); }
};

struct PieceSet {
    std::string fileName;  // e.g. "classic_high.scn"
    std::vector<PieceMesh> pieces;  // pion, cavalier, fou, tour, reine, roi
};

// Budgets per piece.
constexpr int kLowMaxVertices = 400;
constexpr int kLowMaxFaces = 800;
constexpr int kHighMaxVertices = 4000;

// The six node names, by piece type 1..6.
extern const char* const kPieceNodeNames[6];

// Every set in both detail levels. Each set is scaled so that the largest distance of a vertex from
// its piece's vertex centroid, over the set, is 1.
std::vector<PieceSet> BuildPieceSets();
// The scene file of a set: one material, six MESH chunks, packed at zlib's level 9.
std::vector<uint8_t> PieceSetFileBytes(const PieceSet& set);
