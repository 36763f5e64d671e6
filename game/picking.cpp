/*
 * Finds what lies under the mouse by casting a ray from the camera eye through the point
 * ScreenToRay gives for the mouse. Each piece is taken as an upright cylinder of radius 0.5 on its
 * square, reaching from the board to a height set by its type. A piece is hit through its side or
 * its top cap, and of several hits the one whose foot is nearest the eye wins. Move targets are
 * found where the ray crosses a horizontal plane. Markers are drawn between BeginMarkers and
 * EndMarkers, which set and then reset blending and culling.
 */
#include "game/picking.h"

#include <cmath>

#include "chess/engine.h"
#include "game/board_scene.h"
#include "game/camera.h"
#include "game/game_screen_state.h"
#include "game/widgets.h"
#include "renderer_interface.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"

namespace {

// Indexed by piece type and scaled by kHeightToTop: type 1 tops out at about -0.857, types 5 and 6
// at about -1.43.
constexpr float kPieceHeights[kPieceTypes] = {0.0f, 1.5f, 2.0f, 2.0f, 2.0f, 2.5f, 2.5f};
constexpr float kHeightToTop = -0.5714286f;  // up is -y
constexpr float kPieceRadius = 0.5f;
constexpr float kFarAway = 100000.0f;
constexpr float kTargetPlaneY = 0.1f;
// Negative, so just above the board, since up is -y.
constexpr float kMarkerY = -0.01f;
// Below this the ray is vertical (the top view): it can only meet a piece through its top cap.
constexpr float kVerticalRay = 1e-8f;

// Square centres on the board plane: x 0 lies at 3.5 and x 7 at -3.5, so x runs against the world
// x axis, while y 0 lies at z -3.5.
float SquareCentreX(int x) {
    return 3.5f - static_cast<float>(x);
}
float SquareCentreZ(int y) {
    return static_cast<float>(y) - 3.5f;
}

// Solves for the ray parameters where the ray's xz projection is 0.5 from the piece axis, then
// accepts a root whose height lies between the board (0) and the top (negative).
bool HitsSide(const Vector3& eye, const Vector3& d, float cx, float cz, float top) {
    const float a = d.x * d.x + d.z * d.z;
    if (a < kVerticalRay) return false;
    const float b = 2.0f * (d.x * (eye.x - cx) + d.z * (eye.z - cz));
    const float c = (cx - eye.x) * (cx - eye.x) + (cz - eye.z) * (cz - eye.z) - kPieceRadius * kPieceRadius;
    float t[2] = {0.0f, 0.0f};
    float discriminant = 0.0f;
    SolveQuadratic(a, b, c, &t[0], &t[1], &discriminant);
    if (discriminant < 0.0f) return false;
    for (float root : t) {
        const float y = eye.y + root * d.y;
        if (y < 0.0f && y > top) return true;
    }
    return false;
}

bool HitsTop(const Vector3& eye, const Vector3& through, float cx, float cz, float top) {
    // From the eye when the ray runs down towards the board, else from the far point back to the eye.
    const Vector3& from = through.y > eye.y ? eye : through;
    const Vector3& to = through.y > eye.y ? through : eye;
    const float dy = to.y - from.y;
    if (dy == 0.0f) return false;
    // Where the line reaches the height of the top cap; a hit only if that point is less than 0.5
    // from the axis.
    const float t = (top - from.y) / dy;
    const float x = from.x + t * (to.x - from.x) - cx;
    const float z = from.z + t * (to.z - from.z) - cz;
    return std::sqrt(x * x + z * z) < kPieceRadius;
}

Vector3 MouseRay() {
    // A point on the ray under the mouse, not a direction: the callers subtract the eye from it.
    return UiRenderer().ScreenToRay(static_cast<float>(g_input.mouseX), static_cast<float>(g_input.mouseY));
}

void BeginMarkers() {
    Renderer& r = UiRenderer();
    r.SetState(kStateDrawTarget, kDrawBackBuffer);
    r.SetState(kStateTextureStage0, kStageNoTextures);
    r.SetState(kStateBlending, kBlendAlpha);
    r.SetState(kStateCulling, kCullClockwise);
}

void EndMarkers() {
    Renderer& r = UiRenderer();
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateCulling, kCullCounterClockwise);
}

void DrawMarker(RenderGeometry& marker, int x, int y) {
    Renderer& r = UiRenderer();
    Matrix4 world;
    world.Translate(SquareCentreX(x), kMarkerY, SquareCentreZ(y));
    r.SetWorldMatrix(world);
    r.currentObject = &marker;
    r.DrawCurrentObject();
}

}  // namespace

int32_t PickPieceOnRay(const ChessPosition& position, uint32_t side, const Vector3& eye,
                       const Vector3& through) {
    if (side > 1) return -1;
    // The direction from the eye to through, so parameter 1 lands on through.
    const Vector3 d = through.Sub(eye.x, eye.y, eye.z);
    float best = kFarAway;
    int32_t result = -1;
    for (int32_t i = 0; i < kPiecesPerSide; i++) {
        const PieceEntry& piece = position.pieces[side][i];
        // Square 255 marks a piece off the board, and types outside the height table are skipped.
        if (piece.square == 255 || piece.type >= kPieceTypes) continue;
        const float cx = SquareCentreX(piece.x), cz = SquareCentreZ(piece.y);
        const float top = kHeightToTop * kPieceHeights[piece.type];
        // Distance from the eye to the piece's foot on the board, used to choose among hits; a tie
        // keeps the lower index.
        const Vector3 foot = {cx - eye.x, -eye.y, cz - eye.z};
        const float distance = foot.Length();
        const bool hit = HitsSide(eye, d, cx, cz, top) || HitsTop(eye, through, cx, cz, top);
        if (hit && distance < best) {
            best = distance;
            result = i;
        }
    }
    return result;
}

int32_t PickTargetMoveOnRay(const MoveList& list, const Vector3& eye, const Vector3& through) {
    const Plane plane{0.0f, -1.0f, 0.0f, kTargetPlaneY};
    const float d0 = plane.Distance(eye.x, eye.y, eye.z);
    const float d1 = plane.Distance(through.x, through.y, through.z);
    // Equal distances mean the ray runs along the plane and never crosses it.
    if (d1 == d0) return -1;
    // Linear interpolation to the crossing: distances of 5 at the eye and 3 at through give t =
    // 2.5.
    const float t = -d0 / (d1 - d0);
    const float hx = eye.x + t * (through.x - eye.x);
    const float hz = eye.z + t * (through.z - eye.z);
    int32_t result = -1;
    for (int32_t i = 0; i < list.count && i < kMaxMoves; i++) {
        const ChessMove& move = list.moves[i];
        const float dx = hx - SquareCentreX(move.x), dz = hz - SquareCentreZ(move.y);
        // The test circle fits inside the square, so its corners pick nothing; a later move to the
        // same square replaces an earlier one.
        if (std::sqrt(dx * dx + dz * dz) < 0.5f) result = i;
    }
    return result;
}

int32_t PickPiece(uint32_t side) {
    return PickPieceOnRay(g_chessEngine.gamePosition, side, g_camera.eye, MouseRay());
}

int32_t PickTargetMove(const MoveList& list) {
    return PickTargetMoveOnRay(list, g_camera.eye, MouseRay());
}

void DrawTargetSquares(const MoveList& list) {
    BeginMarkers();
    for (int32_t i = 0; i < list.count && i < kMaxMoves; i++)
        DrawMarker(g_markerRed, list.moves[i].x, list.moves[i].y);
    EndMarkers();
}

void DrawHintSquares() {
    const HintMove& hint = g_gameScreen.hint;
    // The hint's piece index and the side to move are checked before they index the position.
    if (hint.piece < 0 || hint.piece >= kPiecesPerSide || g_gameState.sideToMove > 1) return;
    BeginMarkers();
    DrawMarker(g_markerBlue, hint.x, hint.y);
    const PieceEntry& piece = g_chessEngine.gamePosition.pieces[g_gameState.sideToMove][hint.piece];
    // The target marker is drawn in any case, and the piece's own square only while it is on the
    // board.
    if (piece.square != 255) DrawMarker(g_markerBlue, piece.x, piece.y);
    EndMarkers();
}
