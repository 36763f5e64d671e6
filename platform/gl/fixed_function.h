#pragma once
// Direct3D's fixed-function pipeline on GL's: render states, transforms, lights and materials, and the
// texture stages as a generated fragment program.

#include <map>
#include <string>

#include <SDL2/SDL_opengl.h>

#include "platform/d3d9/d3d9.h"
#include "platform/gl/programs.h"

struct GlTargetInfo {
    bool hasDepth = false;
    bool hasStencil = false;
    int depthBits = 24;
};

// Depth, stencil, alpha test, blending, culling, shading, dithering and depth bias.
void ApplyGlRenderStates(const IDirect3DDevice9& device, const GlTargetInfo& target);

// Viewport and depth range; pre-transformed vertices take the whole depth range as they come.
void ApplyGlViewport(const IDirect3DDevice9& device, bool pretransformed);

// A sphere around a draw's vertices, in model space.
struct GlBounds {
    float centre[3] = {0, 0, 0};
    float radius = -1.0f;  // negative: unknown
};

// World, view and projection with lighting and material, for vertices in model space. GL's lights
// have no range: a point light is left out of a draw whose bounds lie wholly beyond its range.
struct GlVertexInputs {
    bool normal = false;
    bool diffuse = false;
    GlBounds bounds;
};
void ApplyGlTransformAndLighting(const IDirect3DDevice9& device, const GlVertexInputs& inputs);
// Screen-space vertices: pixels to clip space, no lighting.
void ApplyGlPretransformed(const IDirect3DDevice9& device);

// Fragment programs built from the texture stage states, kept per distinct set of states.
class GlTextureStages {
public:
    // The program for the device's stages, built through `programs` on first use; stage n samples
    // texture unit n. 0 when the program does not build, with GL's message in lastError.
    GLuint Program(const IDirect3DDevice9& device, GlPrograms& programs);
    void Destroy();
    std::string lastError;

private:
    std::map<std::string, GLuint> programs_;
};
