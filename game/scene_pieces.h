#pragma once
// Where the passes place the 32 pieces of a frame, shared by the main and the glow passes.

#include <cstdint>

#include "chess/position.h"
#include "engine/maths.h"

struct BoardScene;

inline constexpr int32_t kSidePieces = 16;

struct PiecePlace {
    const char* name = nullptr;  // the node of its type; null: not drawn
    Vector3 position;
    int32_t x = 0, y = 0;  // its square
    bool moved = false;         // an animated piece whose square changes
    bool presentAtEnd = false;  // an animated piece still on the board at the end
};

struct PiecePlaces {
    PiecePlace at[2][kSidePieces];
};

// A still position: pieces whose type is not 1..6 or whose square lies off the board are not drawn.
void PlacePieces(const ChessPosition& position, PiecePlaces* places);
// Pieces on their way from `from` to `to` at t: captured ones fly to (0, -10, 0), moving ones rise in
// an arc of height sin(pi t).
void PlacePiecesAnimated(const ChessPosition& from, const ChessPosition& to, float t, PiecePlaces* places);

// The steps of the main pass.
void DrawMirrorImages(BoardScene& scene, const Matrix4& view, const PiecePlaces& places);
// Into the 64 volumes; an animated frame remakes only the pieces that move.
void BuildShadowVolumes(BoardScene& scene, const PiecePlaces& places, bool animated);
void DrawShadowVolumes(BoardScene& scene, const PiecePlaces& places);
// Per side, farthest from the eye first; a still frame draws the hovered and selected piece highlighted.
void DrawPiecesFarthestFirst(BoardScene& scene, const Matrix4& view, const PiecePlaces& places, bool animated);

// The main pass over placed pieces; an animated one rebuilds the moving pieces' shadows and draws no
// highlight.
void RenderPieces(BoardScene& scene, const Matrix4& view, const PiecePlaces& places, bool animated);
// The glow pass over placed pieces.
void RenderGlow(BoardScene& scene, const Matrix4& view, const PiecePlaces& places, bool animated);
