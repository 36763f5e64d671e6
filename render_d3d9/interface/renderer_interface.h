#pragma once
// Everything the code written once for both renderers may call, as this program's renderer declares it.

#include "platform/d3dx/d3dx9.h"
#include "render_shared/render_geometry.h"
#include "render_shared/renderer.h"
#include "render_shared/resource_registry.h"
#include "render_shared/screenshot.h"
#include "render_shared/texture_manager.h"
#include "render_shared/texture_object.h"
#include "renderer_device.h"

// What the front end builds and calls in this program's own form; the other program's interface header
// gives the same names.
#include "render_shared/planar_shadows.h"

struct MeshFace;
struct MeshInstance;
struct MeshObject;

// The vertex-colour geometries (square markers, light reflection, flare disc): position, colour and one
// coordinate pair, 24-byte vertices.
inline constexpr std::uint32_t kColourGeometryFlags = 0x21;

// Faces in their own colours, in one draw.
inline void DrawColouredFaces(Renderer& r, MeshFace* faces, int count) { DrawColoredTriangles(r, faces, count); }

// The caster's planar shadow on the receiver from light slot `light`, into r.shadowGeometry.
inline void DrawPlanarShadows(Renderer& r, int light, MeshObject* caster, MeshInstance* receiver) {
    r.DrawShadows(light, caster, receiver);
}
