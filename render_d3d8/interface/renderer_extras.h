#pragma once
// The second program's own part of the renderer and geometry declared in render_shared/: the tweening
// vertex shader, the effect's load failure and the frame copies it keeps, and its own calls.

#include <cstdint>
#include <vector>

#include "render_common/device_choices.h"
#include "renderer_device.h"

struct MeshFace;
struct MeshObject;
struct Renderer;
struct RenderGeometry;

struct RendererExtras {
    // The vertex shader of tweened drawing, made on first use.
    DWORD tweenVertexShader = 0;
};

struct RenderGeometryExtras {
    // The first load's failure text, given again by later loads while the effect does not exist.
    const char* loadError = nullptr;
    // With hardware vertex processing, each frame buffer's bytes, for the refill after a reset.
    std::vector<std::vector<std::uint8_t>> frameCopies;
};

// Releases what tweened drawing made on first use.
void ReleaseTweening(Renderer& r);
// One mesh face in its own colour through the small vertex buffer, with the states in force.
void DrawColoredTriangle(Renderer& r, const MeshFace& face);
// Writes a whole frame buffer (vertexCapacity vertices of the geometry's stride).
void WriteFrame(RenderGeometry& g, int frame, const std::uint8_t* bytes);
// Fills the first frame buffer of a tweened geometry from the mesh: the base vertices, with the
// positions of the mesh's first morph frame when it has one.
void FillFirstFrame(RenderGeometry& g, const MeshObject& mesh);

// The lost device's reset in this program: its log lines, and what it releases and restores of its own.
inline constexpr ResetLogTexts kResetLog = {"effect on lost", "vb release", nullptr, "snd release", "effect on reset",
                                          "vb restore", nullptr, "snd restore"};
// The tweening vertex shader goes with the device; nothing is rebuilt on a device that was not reset.
constexpr bool kTweeningLostWithDevice = true;
constexpr bool kStopAfterFailedReset = true;
// The device states set again after a reset.
void ApplyResetDefaults(Renderer& r);
