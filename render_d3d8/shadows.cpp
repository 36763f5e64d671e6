// The shadow-volume path of the object drawing: the volume (and its chained volume) counted in the
// stencil buffer through the shadow effects, by the "Shadows : stencil" mode.

#include "engine/trace.h"
#include "render_d3d8/builtin_effects.h"
#include "render_d3d8/draw_internal.h"
#include "render_common/vertex_formats.h"

namespace {

constexpr UINT kNormalStride = 32;
// Keeps a volume clamped at the near plane just inside the view.
constexpr float kNearMargin = 0.005f;

struct ShadowValues {
    D3DXMATRIX world, view, projection, viewProj;
    D3DXVECTOR4 light, length, zNear, interpolant;
};

// The z-pass effects read the view and the near plane too; the others do not declare them, and
// setting them there changes nothing.
void SetShadowValues(ID3DXEffect* effect, const ShadowValues& v, bool zPass, bool tweened) {
    effect->SetMatrix("matWorld", &v.world);
    effect->SetMatrix("matViewProj", &v.viewProj);
    if (zPass) effect->SetMatrix("matView", &v.view);
    effect->SetVector("Light", &v.light);
    effect->SetVector("Len", &v.length);
    if (zPass) effect->SetVector("ZNear", &v.zNear);
    if (tweened) effect->SetVector("Interpolant", &v.interpolant);
}

IDirect3DVertexBuffer8* FirstFrame(const RenderGeometry& g) {
    return g.frameBuffers && g.frameCount > 0 ? g.frameBuffers[0] : nullptr;
}

// One volume: the effect's own passes (they set their stencil states themselves) around the draw of
// the geometry's triangles. A tweened volume without a frame buffer is not drawn.
void DrawVolume(DrawContext& c, ID3DXEffect* effect, const RenderGeometry& volume, bool tweened) {
    if (!volume.vertexBuffer || !volume.indexBuffer) return;
    if (tweened && !FirstFrame(volume)) {
        Trace("shadow volume: a tweened volume without a frame buffer is not drawn");
        return;
    }
    c.device->SetVertexShader(VertexFvf(kNormalFormat));
    c.device->SetStreamSource(0, volume.vertexBuffer, kNormalStride);
    if (tweened) c.device->SetStreamSource(1, FirstFrame(volume), kNormalStride);
    c.device->SetIndices(volume.indexBuffer, 0);
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT i = 0; i < passes; i++) {
        effect->Pass(i);
        c.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(volume.vertexCount), 0,
                                       static_cast<UINT>(volume.indexCount / 3));
    }
    effect->End();
}

}  // namespace

bool DrawShadowVolume(DrawContext& c) {
    Renderer& r = c.r;
    RenderGeometry& g = c.g;
    // The shaders read the 32-byte normal vertex; a volume in another format has nothing to extrude.
    if (g.formatId != kNormalFormat) {
        Trace("shadow volume: the geometry is not in the 32-byte normal format; drawn plain");
        c.device->SetIndices(g.indexBuffer, 0);
        DrawWhole(c);
        return true;
    }
    if (g.lightChoice < 0 || g.lightChoice >= Renderer::kLights) {
        Trace("shadow volume: the geometry names no light");
        return true;
    }
    if (!CreateShadowEffects(r)) return false;

    const int mode = r.options.Get("Shadows : stencil");
    const bool tweened = (g.flags & kGeometryFrames) != 0;
    const LightSlot& light = r.lights[g.lightChoice];
    const float e = g.extrusionLength;
    const float n = r.nearClip + kNearMargin;
    const float t = g.tweenFactor;
    ShadowValues v{};
    c.device->GetTransform(D3DTS_WORLD, &v.world);
    c.device->GetTransform(D3DTS_VIEW, &v.view);
    c.device->GetTransform(D3DTS_PROJECTION, &v.projection);
    D3DXMatrixMultiply(&v.viewProj, &v.view, &v.projection);
    v.light = {light.x, light.y, light.z, 0};
    v.length = {e, e, e, 0};
    v.zNear = {n, n, n, n};
    v.interpolant = {t, t, t, t};

    int own = 0;
    int chained = -1;
    if (mode == 1) {
        own = tweened ? kShadowZFailTweenEffect : kShadowZFailEffect;
        chained = tweened ? kShadowZFailTweenChainedEffect : kShadowZFailChainedEffect;
    } else if (mode == 0) {
        own = tweened ? kShadowZPassTweenEffect : kShadowZPassEffect;
        chained = tweened ? kShadowZPassTweenChainedEffect : kShadowZPassChainedEffect;
    } else {
        own = tweened ? kShadowZPassTweenEffect : kShadowExtrudeEffect;
    }
    const bool zPass = mode != 1;
    SetShadowValues(r.effects[own], v, zPass, tweened);
    DrawVolume(c, r.effects[own], g, tweened);
    if (chained >= 0 && g.linkedGeometry) {
        SetShadowValues(r.effects[chained], v, zPass, tweened);
        DrawVolume(c, r.effects[chained], *g.linkedGeometry, tweened);
    }
    return true;
}
