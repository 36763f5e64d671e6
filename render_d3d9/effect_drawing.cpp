// The ways of drawing the current object through the renderer's built-in effects: environment
// mapping, two textures, and shadow volumes counted in the stencil buffer.

#include "engine/trace.h"
#include "render_d3d9/builtin_effects.h"
#include "render_common/vertex_formats.h"
#include "render_d3d9/draw_internal.h"

namespace {

// Stride of every stream this file binds.
constexpr UINT kNormalStride = 32;
// Added to the renderer's near clip before the value reaches the shadow effects as ZNear.
constexpr float kNearMargin = 0.005f;

// As DrawWholeOrBatch, the whole object from its own indices.
void DrawIndexedWholeOrBatch(DrawContext& c, const RenderBatch* batch) {
    if (batch) {
        DrawBatchRange(c, *batch);
    } else {
        c.device->SetIndices(c.g.indexBuffer);
        DrawWhole(c);
    }
}

bool IsTweened(const RenderGeometry& g) {
    // Tweened only when the frames flag is set and a first frame buffer really exists.
    return (g.flags & kGeometryFrames) && g.frameBuffers && g.frameCount > 0 && g.frameBuffers[0];
}

}  // namespace

// Only the 32-byte normal format carries what the environment shaders read; any other is drawn plain.
bool DrawEnvironment(DrawContext& c, const RenderBatch* batch) {
    Renderer& r = c.r;
    RenderGeometry& g = c.g;
    if (g.formatId != kNormalFormat) {
        DrawIndexedWholeOrBatch(c, batch);
        return true;
    }
    // Both environment effects are made on first use, and a failure fails the draw.
    if (!CreateEnvironmentEffects(r)) return false;
    // Option value 1 selects kEnvironmentEffect2, and any other value selects kEnvironmentEffect1.
    const bool twoLights = r.options.Get(kOptionEnvMapping) == 1;
    ID3DXEffect* effect = r.effects[twoLights ? kEnvironmentEffect2 : kEnvironmentEffect1];
    D3DXHANDLE technique = nullptr;
    // The technique is searched on every draw; with none drawable the draw fails with a trace.
    if (FAILED(effect->FindNextValidTechnique(nullptr, &technique))) {
        Trace("environment drawing: no technique this device can draw");
        return false;
    }
    effect->SetTechnique(technique);

    const EffectTransforms t = ReadEffectTransforms(c.device);
    EffectInputTextures inputs(r);
    const Vector3 p = t.Position();
    // An object at its own centre keeps the direction it had.
    Vector3 d;
    // d is the unit vector from the geometry's centre to the position in the transforms. When that
    // has no length, the reversed environmentDirection is used, and +z when that is zero too.
    if (!Normalised(p.x - g.centre.x, p.y - g.centre.y, p.z - g.centre.z, &d)) {
        d = {-g.environmentDirection.x, -g.environmentDirection.y, -g.environmentDirection.z};
        if (!Normalised(d.x, d.y, d.z, &d)) d = {0, 0, 1};
    }
    SetEnvironmentParameters(c, effect, t, d, twoLights, inputs);
    c.device->SetStreamSource(0, g.vertexBuffer, 0, kNormalStride);
    c.device->SetFVF(VertexFvf(kNormalFormat));
    c.device->SetIndices(g.indexBuffer);
    PassLoop(c, effect, [&] { DrawWholeOrBatch(c, batch); });
    return true;
}

bool DrawTwoTexture(DrawContext& c, const RenderBatch* batch) {
    Renderer& r = c.r;
    if (!CreateTwoTextureEffects(r)) return false;
    // With a batch under render target 19, both stages take the default texture and blending is
    // off before the effect draws.
    if (batch && r.options.Get(kOptionRenderTarget) == 19) {
        c.device->SetTexture(1, r.defaultTexture);
        c.device->SetTexture(0, r.defaultTexture);
        c.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    DrawTwoTextureEffect(c, batch);
    return true;
}

namespace {

// One volume: the shadow effect's own passes (they set their stencil states themselves) around the
// draw of a geometry's triangles.
void DrawVolume(DrawContext& c, ID3DXEffect* effect, const RenderGeometry& volume, bool tweened) {
    c.device->SetFVF(VertexFvf(kNormalFormat));
    // Stream 1 is the first frame buffer, which IsTweened has found present.
    if (tweened) c.device->SetVertexDeclaration(TweeningDeclaration(c.r, false));
    c.device->SetStreamSource(0, volume.vertexBuffer, 0, kNormalStride);
    if (tweened) c.device->SetStreamSource(1, volume.frameBuffers[0], 0, kNormalStride);
    c.device->SetIndices(volume.indexBuffer);
    UINT passes = 0;
    // A failed Begin draws nothing, and End is called only after Begin succeeds.
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT i = 0; i < passes; i++) {
        effect->Pass(i);
        // Each pass draws the whole volume as one triangle list; an index count that is not a
        // multiple of 3 loses its remainder.
        c.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(volume.vertexCount), 0,
                                       static_cast<UINT>(volume.indexCount / 3));
    }
    effect->End();
}

struct ShadowValues {
    EffectTransforms t;
    D3DXVECTOR4 light, length, zNear, interpolant;
};

void SetShadowValues(ID3DXEffect* effect, const ShadowValues& v, bool tweened) {
    effect->SetMatrix("matWorld", &v.t.world);
    effect->SetMatrix("matViewProj", &v.t.viewProj);
    effect->SetMatrix("matView", &v.t.view);
    effect->SetVector("Light", &v.light);
    effect->SetVector("Len", &v.length);
    effect->SetVector("ZNear", &v.zNear);
    if (tweened) effect->SetVector("Interpolant", &v.interpolant);
}

bool DrawableVolume(const RenderGeometry* g) {
    return g && g->formatId == kNormalFormat && g->vertexBuffer && g->indexBuffer;
}

}  // namespace

bool DrawShadowVolume(DrawContext& c) {
    Renderer& r = c.r;
    RenderGeometry& g = c.g;
    if (g.formatId != kNormalFormat) {
        DrawIndexedWholeOrBatch(c, nullptr);
        return true;
    }
    // The light is read from the renderer's slots; a geometry without one casts nothing.
    if (g.lightChoice < 0 || g.lightChoice >= Renderer::kLights) {
        Trace("shadow volume: the geometry names no light");
        return true;
    }
    // Only shadow effects 0, 4, 6, 7, 8 and 9 are checked; if any is empty, CreateShadowEffects
    // fills every empty shadow slot.
    for (int k : {0, 4, 6, 7, 8, 9}) {
        if (!r.effects[kShadowEffect0 + k]) {
            if (!CreateShadowEffects(r)) return false;
            break;
        }
    }
    const int mode = r.options.Get(kOptionShadowsStencil);
    const LightSlot& light = r.lights[g.lightChoice];
    const float e = g.extrusionLength;
    const float zNear = r.nearClip + kNearMargin;
    // Light position, extrusion length, near plane and tween factor are each spread over a
    // 4-vector.
    ShadowValues v{ReadEffectTransforms(c.device),
                   {light.x, light.y, light.z, 0},
                   {e, e, e, 0},
                   {zNear, zNear, zNear, zNear},
                   {g.tweenFactor, g.tweenFactor, g.tweenFactor, g.tweenFactor}};
    // A tweened geometry without a frame buffer is drawn as one frame.
    const bool tweened = IsTweened(g);
    // The linked geometry is used only with the normal format and both buffers present.
    const RenderGeometry* linked = DrawableVolume(g.linkedGeometry) ? g.linkedGeometry : nullptr;
    const bool linkedTweened = linked && IsTweened(*linked);

    // For example, mode 1 untweened draws with shadow 6 and the linked volume with 7, and mode 0
    // tweened uses 4 and 5. Any other mode draws only this geometry, with 4 tweened or 2 not.
    int own = 0;
    int other = -1;
    if (mode == 1) {
        own = tweened ? 8 : 6;
        other = tweened ? 9 : 7;
    } else if (tweened) {
        own = 4;
        other = mode == 0 ? 5 : -1;
    } else {
        own = mode == 0 ? 0 : 2;
        other = mode == 0 ? 1 : -1;
    }
    ID3DXEffect* ownEffect = r.effects[kShadowEffect0 + own];
    SetShadowValues(ownEffect, v, tweened);
    DrawVolume(c, ownEffect, g, tweened);
    ID3DXEffect* otherEffect = other >= 0 ? r.effects[kShadowEffect0 + other] : nullptr;
    // The linked volume needs a second effect and is skipped when this geometry is tweened but the
    // linked one is not; it reuses this geometry's values and tweened flag.
    if (linked && otherEffect && (!tweened || linkedTweened)) {
        SetShadowValues(otherEffect, v, tweened);
        DrawVolume(c, otherEffect, *linked, tweened);
    }
    return true;
}
