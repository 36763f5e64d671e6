#pragma once
// The first program's own part of the renderer and geometry declared in render_shared/: the tweening
// declarations it keeps, and its coloured-triangle and frame calls.

#include "render_common/device_choices.h"
#include "renderer_device.h"

struct RendererExtras {
    // The vertex declarations of tweened drawing, with and without the second coordinate set, made on
    // first use.
    IDirect3DVertexDeclaration9* tweeningDeclaration = nullptr;
    IDirect3DVertexDeclaration9* effectTweeningDeclaration = nullptr;
};

struct RenderGeometryExtras {};

struct MeshFace;
struct MeshObject;
struct Renderer;
struct RenderGeometry;

// Releases what tweened drawing made on first use.
void ReleaseTweening(Renderer& r);
// One mesh face in its own colour through the small vertex buffer, with the states in force.
void DrawColoredTriangle(Renderer& r, MeshFace* face);
// DrawColoredTriangle for each of count faces, in one draw.
void DrawColoredTriangles(Renderer& r, MeshFace* faces, int count);
// Fills the first frame buffer of a tweened geometry from the mesh; this program leaves it to the caller.
void FillFirstFrame(RenderGeometry& g, const MeshObject& mesh);

// The lost device's reset in this program: its log lines, and what it releases and restores of its own.
inline constexpr ResetLogTexts kResetLog = {"on lost device", "container release", "surface back release", "secondary release", "on reset",
                                          "container restore", "container on reset", "secondary"};
// The tweening declarations outlive a reset; a failed reset goes on to restore what it can.
constexpr bool kTweeningLostWithDevice = false;
constexpr bool kStopAfterFailedReset = false;
// The device states set again after a reset.
void ApplyResetDefaults(Renderer& r);
