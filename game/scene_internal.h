#pragma once
// What the board scene's own files share: the geometry flags it builds with and small helpers.

#include <cstdint>

#include "engine/maths.h"
#include "renderer_interface.h"

// Geometry flags the scene builds with.
inline constexpr uint32_t kColouredFlags = kColourGeometryFlags;  // position and vertex colour
inline constexpr uint32_t kLitFlags = 0x87;           // the sky, the dome, the plain board, the shadows
inline constexpr uint32_t kBumpBoardFlags = 0x687;    // the board with both lightmap sets (bump drawing)
inline constexpr uint32_t kPieceFlags = 0x8d;         // the pieces: positions, normals, uv
inline constexpr uint32_t kEnvironmentEffect = 0x800;  // the renderer's environment-map effect

inline constexpr int32_t kShadowVertices = 5000;
inline constexpr int32_t kShadowIndices = 6000;
inline constexpr int32_t kReflectionVertices = 5000;
inline constexpr int32_t kReflectionIndices = 15000;
inline constexpr int kPieceDepthBias = 4;

// Render targets: 1 holds the environment images, 2 and 3 the glow pass.
inline constexpr int32_t kEnvironmentTarget = 1;
inline constexpr int32_t kGlowTarget = 2;
inline constexpr int32_t kBlurTarget = 3;
inline constexpr int32_t TargetTexture(int32_t target) {
    return -(target + 1);
}
inline constexpr DrawTargetValue DrawTarget(int32_t target) {
    return DrawTargetIndex(target);
}

inline void Draw(RenderGeometry* geometry) {
    g_renderer.currentObject = geometry;
    g_renderer.DrawCurrentObject();
}

// The centre of the square of file x and row y.
inline Vector3 SquarePosition(int32_t x, int32_t y) {
    return {3.5f - static_cast<float>(x), 0.0f, static_cast<float>(y) - 3.5f};
}

// A camera at `from` looking along `direction`; false (and nothing written) for a direction of zero
// length, which would make the view NaN.
bool CameraLooking(Matrix4* view, const Vector3& from, const Vector3& direction, float roll);
