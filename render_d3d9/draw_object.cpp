/*
 * Draws the current object's geometry on the Direct3D 9 device. SetObjectStreams binds the vertex
 * streams, then DrawBatches or DrawOwnEffect issues the draws. Batches are walked once per blend
 * kind in the range the batch-blend option gives, and each goes to the geometry's own effect, the
 * environment or two-texture effect, or a plain indexed draw. Bump and parallax formats take the
 * bump effect paths instead. Tweened format-5 geometry blends its vertex buffer with the first
 * frame buffer through a vertex declaration cached on the renderer.
 */
#include <algorithm>
#include <cstring>

#include "render_common/release.h"
#include "render_common/vertex_formats.h"
#include "render_d3d9/draw_internal.h"
#include "render_shared/texture_manager.h"

// Two cached declarations. True uses all six elements, including stream 1's second texture
// coordinate, cached in tweeningDeclaration. False ends the list at the sixth element, dropping
// that coordinate, cached in effectTweeningDeclaration. Both streams are 32 bytes: three, three
// and two floats.
IDirect3DVertexDeclaration9* TweeningDeclaration(Renderer& r, bool withSecondUv) {
    IDirect3DVertexDeclaration9*& cached = withSecondUv ? r.extras.tweeningDeclaration : r.extras.effectTweeningDeclaration;
    if (!cached) {
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
            {1, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 1},
            {1, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
            D3DDECL_END(),
        };
        D3DVERTEXELEMENT9 chosen[7];
        std::copy(std::begin(elements), std::end(elements), chosen);
        if (!withSecondUv) chosen[5] = D3DDECL_END();
        // A failed creation leaves the cache null, so the next call tries again.
        if (FAILED(r.device->CreateVertexDeclaration(chosen, &cached))) cached = nullptr;
    }
    return cached;
}

void ReleaseTweening(Renderer& r) {
    ReleaseAndClear(r.extras.tweeningDeclaration);
    ReleaseAndClear(r.extras.effectTweeningDeclaration);
}

namespace {

// Format 5 (and the own effect of a tweened object): position, normal and one set, blended with the
// first frame buffer when tweened.
void SetNormalStreams(DrawContext& c, bool forEffect) {
    c.device->SetFVF(VertexFvf(5));
    // Shadow-volume draws take the single stream even when the geometry has frames.
    if ((c.g.flags & kGeometryFrames) && !(c.g.flags & kDrawShadowVolume)) {
        // The effect path gets the declaration without the second coordinate and leaves the
        // fixed-function tween states unset.
        c.device->SetVertexDeclaration(TweeningDeclaration(c.r, !forEffect));
        if (!forEffect) {
            c.device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
            DWORD factor = 0;
            // The float tween factor goes into the DWORD render state bit for bit, the way
            // Direct3D takes float states.
            std::memcpy(&factor, &c.g.tweenFactor, 4);
            c.device->SetRenderState(D3DRS_TWEENFACTOR, factor);
        }
        c.device->SetStreamSource(0, c.g.vertexBuffer, 0, 32);
        // Without a frame buffer, stream 1 is unbound.
        c.device->SetStreamSource(1, c.g.frameBuffers && c.g.frameCount > 0 ? c.g.frameBuffers[0] : nullptr,
                                  0, 32);
    } else {
        c.device->SetStreamSource(0, c.g.vertexBuffer, 0, 32);
    }
}

// The batch's parameters of the geometry's own effect, under the names the geometry gives them.
void SetOwnEffectBatchParameters(DrawContext& c, const RenderBatch& batch) {
    // extra[1] to extra[5] hold parameter names, and a null name leaves that parameter unset;
    // extra[5] gets the texture at textureOffset1 plus the batch's texture.
    auto name = [&](int i) { return reinterpret_cast<const char*>(c.g.extra[i]); };
    if (name(1)) c.g.SetEffectTexture(name(1), batch.texture);
    if (name(2)) c.g.SetEffectTexture(name(2), batch.texture2);
    if (name(3)) c.g.SetEffectLightmap(name(3), batch.lightmapPage);
    if (name(4)) c.g.SetEffectLightmap(name(4), batch.lightmapPage2);
    if (name(5)) c.g.SetEffectTexture(name(5), c.r.textureOffset1 + batch.texture);
}

// kOptionBatchBlend: 0 opaque only, 1 opaque then blended, 2 blended only; other values draw as 1.
void KindRange(Renderer& r, int* firstKind, int* lastKind) {
    // For example, mode 2 gives kinds 1 to 1, mode 0 gives 0 to 0, and mode 1 or 7 gives 0 to 1.
    const int mode = r.options.Get(kOptionBatchBlend);
    *firstKind = mode == 2 ? 1 : 0;
    *lastKind = mode == 0 ? 0 : 1;
}

// The outer loop runs over blend kinds, so every opaque batch is drawn before any blended one, and
// each batch sets its blend state first.
bool DrawBatchList(DrawContext& c) {
    int firstKind = 0, lastKind = 0;
    KindRange(c.r, &firstKind, &lastKind);
    c.device->SetIndices(c.g.indexBuffer);
    for (int kind = firstKind; kind <= lastKind; kind++) {
        for (auto* node = c.g.batches.first; node; node = node->next) {
            const RenderBatch& batch = node->data;
            if (batch.blendKind != kind) continue;
            SetBlendKind(c.device, kind);
            // With its own effect, the parameters are set per batch and the held effect textures
            // released after each batch, even when the geometry has no effect.
            if (c.g.flags & kGeometryEffect) {
                SetOwnEffectBatchParameters(c, batch);
                if (c.g.effect) {
                    c.device->SetIndices(c.g.indexBuffer);
                    PassLoop(c, c.g.effect, [&] { DrawBatchRange(c, batch); });
                }
                ReleaseHeldEffectTextures(c.g);
                continue;
            }
            BindBatchTextures(c, batch);
            if (c.g.formatId == kNormalFormat) SetMaterialFor(c.r, batch.texture);
            if (c.g.flags & kDrawEnvironment) {
                // A failing effect path stops the walk and fails the whole list.
                if (!DrawEnvironment(c, &batch)) return false;
            } else if (c.g.formatId == kTwoTextureFormat || c.g.formatId == kLightmappedFormat) {
                if (!DrawTwoTexture(c, &batch)) return false;
            } else {
                // With a stencil option, plain draws replace the stencil value where they pass.
                if (c.stencilOption) c.device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
                DrawBatchRange(c, batch);
            }
        }
    }
    return true;
}

// Lightmap and bump geometry walks its batches through the bump effects: format 7 the lightmap or
// three-light one, format 9 the joined one.
bool DrawBumpBatches(DrawContext& c) {
    int firstKind = 0, lastKind = 0;
    KindRange(c.r, &firstKind, &lastKind);
    // A low four bits of 7 go to the lightmap bump effects; every other bump or parallax format
    // goes to the joined effect, with the plain batch list when it draws nothing.
    if ((c.g.formatId & 15) == 7) return DrawLightmapBump(c, firstKind, lastKind);
    bool drawn = false;
    if (!DrawJoinedBump(c, firstKind, lastKind, &drawn)) return false;
    return drawn || DrawBatchList(c);
}

}  // namespace

// Every format's streams can be set here.
bool SetObjectStreams(DrawContext& c) {
    if (c.g.formatId != 5) {
        SetFormatStreams(c);
        return true;
    }
    // Format 5 alone gets tweening-aware streams, and a material from the texture bound at stage 0
    // unless it is a shadow volume.
    SetNormalStreams(c, false);
    if (!(c.g.flags & kDrawShadowVolume)) SetMaterialFor(c.r, c.r.boundTexture0);
    return true;
}

void DrawOwnEffect(DrawContext& c) {
    if (!c.g.effect) return;
    // Vertex blending is turned off first, since SetNormalStreams enables tweening for non-effect
    // draws.
    c.device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (c.g.flags & kGeometryFrames) SetNormalStreams(c, true);
    c.device->SetIndices(c.g.indexBuffer);
    PassLoop(c, c.g.effect, [&] { DrawWhole(c); });
    ReleaseHeldEffectTextures(c.g);
    // The declaration is cleared so the next draw starts with none bound.
    c.device->SetVertexDeclaration(nullptr);
}

bool DrawBatches(DrawContext& c) {
    // The base format ignores the bits outside kBaseFormatMask; bump and parallax formats go
    // through the bump effects, and all others through the plain batch list.
    const int base = c.g.formatId & kBaseFormatMask;
    if (base == kBumpFormat || base == kParallaxFormat) return DrawBumpBatches(c);
    return DrawBatchList(c);
}
