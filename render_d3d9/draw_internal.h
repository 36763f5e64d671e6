#pragma once
// What the drawing of the current object shares with the built-in effect paths.

#include "platform/d3dx/d3dx9.h"
#include "render_d3d9/render_geometry.h"
#include "render_d3d9/renderer.h"

constexpr std::uint32_t kDrawEnvironment = 0x800;
constexpr std::uint32_t kDrawShadowVolume = 0x1000;
constexpr std::uint32_t kDrawBumpUnlit = 0x20000;

// The object about to be drawn and what the call read once at its start.
struct DrawContext {
    Renderer& r;
    RenderGeometry& g;
    IDirect3DDevice9* device;
    bool stencilOption;
};

void DrawWhole(DrawContext& c);
void DrawBatchRange(DrawContext& c, const RenderBatch& batch);
// The tweening declaration (with the second coordinate set) or the effect tweening declaration, made
// on first use; null when the device refuses it.
IDirect3DVertexDeclaration9* TweeningDeclaration(Renderer& r, bool withSecondUv);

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
// whole call stops. A batch of null draws the whole object.
bool DrawEnvironment(DrawContext& c, const RenderBatch* batch);
bool DrawTwoTexture(DrawContext& c, const RenderBatch* batch);
bool DrawShadowVolume(DrawContext& c);
// Lightmap and bump geometry of format 7, batch by batch over the blend kinds firstKind to lastKind.
bool DrawLightmapBump(DrawContext& c, int firstKind, int lastKind);
// The same for format 9 through the joined bump effect; drawn is false when no technique of it can be
// drawn, and the caller then draws the batches the plain way.
bool DrawJoinedBump(DrawContext& c, int firstKind, int lastKind, bool* drawn);
