#pragma once
// The small hand-built scene of render-sample: a lit, textured cube turned to show three faces, a
// coloured second object, two lights, and 2D quads and lines over them. Tests draw it too. With the
// effects, it also holds an environment-mapped box, a two-texture (lightmapped) panel, a floor with
// the shadow a floating card throws on it, counted by a shadow volume, a bump-mapped panel and a board
// of squares drawn layer by layer.

#include "engine/maths.h"
#include "tools/render_sample_renderer.h"

struct SampleScene {
    static constexpr int kCheckerTexture = 1;
    static constexpr int kPlainTexture = 2;
    static constexpr int kSkyTexture = 3;
    static constexpr int kLightmapTexture = 4;
    static constexpr int kDarkTexture = 5;
    static constexpr int kShadowLight = 5;
    static constexpr int kBumpSurfaceTexture = 6;  // its normal map is the next handle
    static constexpr int kBumpLightPage = 900;
    static constexpr int kBumpVectorPage = 901;
    static constexpr float kAmbient = 0.15f;

    // The effect families drawn with the effects (the others are built but not drawn), so that each
    // can be compared between the programs on its own.
    static constexpr unsigned kEnvironmentFamily = 1;
    static constexpr unsigned kTwoTextureFamily = 2;
    static constexpr unsigned kShadowFamily = 4;
    static constexpr unsigned kBumpFamily = 8;
    static constexpr unsigned kLayeredFamily = 16;
    static constexpr unsigned kAllFamilies = 31;
    unsigned families = kAllFamilies;

    RenderGeometry cube;
    RenderGeometry block;
    bool effects = false;
    RenderGeometry environmentBox;
    RenderGeometry panel;
    RenderGeometry floor;
    RenderGeometry card;
    RenderGeometry cardVolume;
    RenderGeometry bumpPanel;
    // A board of squares made by the lightmapped builder, drawn layer by layer; owned here.
    RenderGeometry* layeredBoard = nullptr;
    // World corners of each cube face (corner 0, the u edge, the v edge) and its normal.
    Vector3 faceOrigin[6];
    Vector3 faceU[6];
    Vector3 faceV[6];
    Vector3 faceNormal[6];
    Vector3 lightDirection;
    // The 2D quad drawn over the cube, in pixels.
    float quadX = 0, quadY = 0, quadSize = 0;

    // Textures and geometry; false when the renderer has no device. The effects need a stencil buffer.
    bool Build(Renderer& r, bool withEffects = false);
    // One frame: false when the device did not let a frame begin.
    bool DrawFrame(Renderer& r);
    void Release();
};

// The checker texel at (u, v) as 0..255 RGB.
void SampleCheckerColour(float u, float v, int rgb[3]);
// A world point on the screen of the renderer (the view and world are the identity).
void SampleProject(const Renderer& r, Vector3 p, float* x, float* y);
