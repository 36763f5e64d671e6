#pragma once
// Everything the code written once for both renderers may call, as this program's renderer declares it.

#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/render_geometry.h"
#include "render_d3d8/renderer.h"
#include "render_d3d9/shared/resource_registry.h"
#include "render_d3d9/shared/screenshot.h"
#include "render_d3d9/shared/texture_manager.h"
#include "render_d3d9/shared/texture_object.h"
#include "renderer_device.h"

// What the front end builds and calls in this program's own form; the other program's interface header
// gives the same names.
#include <cmath>
#include <cstdint>

#include "engine/mesh.h"

struct MeshInstance;

// The vertex-colour geometries (square markers, light reflection, flare disc): position and colour
// only, 16-byte vertices.
inline constexpr std::uint32_t kColourGeometryFlags = 0x03;

// Faces in their own colours, one small-buffer draw each: this renderer has no batched form.
inline void DrawColouredFaces(Renderer& r, MeshFace* faces, int count) {
    for (int i = 0; faces && i < count; i++) r.DrawColoredTriangle(faces[i]);
}

// This renderer does not build planar shadows yet: the caster leaves r.shadowGeometry as it was.
inline void DrawPlanarShadows(Renderer&, int, MeshObject*, MeshInstance*) {}

// The real roots of a x^2 + b x + c = 0, as the first program's shadow code solves them: the
// discriminant is always written, the roots only when it is 0 or above and a is not 0.
inline void SolveQuadratic(float a, float b, float c, float* root1, float* root2, float* discriminant) {
    *discriminant = b * b - a * c * 4.0f;
    if (*discriminant < 0.0f || a == 0.0f) return;
    const float root = std::sqrt(*discriminant);
    *root1 = (root - b) / (2.0f * a);
    *root2 = (-b - root) / (2.0f * a);
}
