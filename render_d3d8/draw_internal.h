#pragma once
// What the drawing of the current object shares with its layered form: the call's context, the draws,
// the effect pass loop and the effect paths that draw either the whole object or one layer.

#include <cstdint>

#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/render_geometry.h"
#include "render_d3d8/renderer.h"

constexpr std::uint32_t kDrawEnvironment = 0x800;
constexpr std::uint32_t kDrawShadowVolume = 0x1000;

// The object about to be drawn and what the call read once at its start.
struct DrawContext {
    Renderer& r;
    RenderGeometry& g;
    IDirect3DDevice8* device;
    bool stencilOption;  // "Stencil : Replace at End" is not 0
};

void DrawWhole(DrawContext& c);
void DrawBatchRange(DrawContext& c, const RenderBatch& batch);
// The material of a texture handle's TextureMaterial, or white with power 20.
void SetMaterialFor(Renderer& r, int handle);

// The effect's passes around one draw; with the stencil option only the last pass replaces.
template <class Draw>
void PassLoop(DrawContext& c, ID3DXEffect* effect, Draw draw) {
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT i = 0; i < passes; i++) {
        if (c.stencilOption) {
            c.device->SetRenderState(D3DRS_STENCILPASS,
                                     i + 1 == passes ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
        }
        effect->Pass(i);
        draw();
    }
    effect->End();
}

// The built-in effect paths: false when an effect could not be made or has no technique, and the
// whole call stops before the stage restore. A batch of null draws the whole object.
bool DrawEnvironment(DrawContext& c, const RenderBatch* batch);
bool DrawTwoTexture(DrawContext& c, const RenderBatch* batch);
bool DrawShadowVolume(DrawContext& c);
// The layered path (geometry with batched set): false when the call stops before the stage restore.
bool DrawLayered(DrawContext& c);
