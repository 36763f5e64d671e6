// The object drawing's parts in this program's form: the vertex streams and material by format, with
// the tweening declaration, and the geometry's own effect.

#include <cstring>

#include "engine/trace.h"
#include "render_d3d8/draw_internal.h"
#include "render_common/vertex_formats.h"
#include "render_shared/texture_manager.h"

namespace {

constexpr UINT kNormalStride = 32;

// The tweening declaration, made on first need and kept until a lost device is reset; 0 when the
// device refused it.
DWORD TweenVertexShader(Renderer& r) {
    if (!r.extras.tweenVertexShader) {
        const DWORD declaration[] = {
            D3DVSD_STREAM(0),
            D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3),
            D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3),
            D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2),
            D3DVSD_STREAM(1),
            D3DVSD_REG(D3DVSDE_POSITION2, D3DVSDT_FLOAT3),
            D3DVSD_REG(D3DVSDE_NORMAL2, D3DVSDT_FLOAT3),
            D3DVSD_END(),
        };
        DWORD handle = 0;
        if (SUCCEEDED(r.device->CreateVertexShader(declaration, nullptr, &handle, 0)))
            r.extras.tweenVertexShader = handle;
    }
    return r.extras.tweenVertexShader;
}

IDirect3DVertexBuffer8* FirstFrame(const RenderGeometry& g) {
    return g.frameBuffers && g.frameCount > 0 ? g.frameBuffers[0] : nullptr;
}

// Format 5: a shadow volume takes the plain stream (its effect does the rest); a tweened object blends
// its first frame buffer by the fixed function. False when a tweened object has no frame to blend with.
bool SetNormalStreams(DrawContext& c) {
    if (c.g.flags & kDrawShadowVolume) {
        c.device->SetVertexShader(VertexFvf(kNormalFormat));
        c.device->SetStreamSource(0, c.g.vertexBuffer, kNormalStride);
        return true;
    }
    c.device->SetStreamSource(0, c.g.vertexBuffer, kNormalStride);
    if (c.g.flags & kGeometryFrames) {
        IDirect3DVertexBuffer8* frame = FirstFrame(c.g);
        if (!frame) {
            Trace("DrawCurrentObject: a tweened geometry without a frame buffer is not drawn");
            return false;
        }
        const DWORD shader = TweenVertexShader(c.r);
        c.device->SetVertexShader(shader ? shader : VertexFvf(kNormalFormat));
        c.device->SetStreamSource(1, frame, kNormalStride);
        c.device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
        DWORD factor = 0;
        std::memcpy(&factor, &c.g.tweenFactor, 4);
        c.device->SetRenderState(D3DRS_TWEENFACTOR, factor);
    } else {
        c.device->SetVertexShader(VertexFvf(kNormalFormat));
    }
    SetMaterialFor(c.r, c.r.boundTexture0);
    return true;
}

}  // namespace

bool SetObjectStreams(DrawContext& c) {
    const int format = c.g.formatId;
    if (format == kNormalFormat) return SetNormalStreams(c);
    SetFormatStreams(c);
    return true;
}

// A tweened object's effect reads both frames itself.
void DrawOwnEffect(DrawContext& c) {
    if (!c.g.effect) return;
    c.device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (c.g.flags & kGeometryFrames) {
        c.device->SetVertexShader(VertexFvf(kNormalFormat));
        c.device->SetStreamSource(0, c.g.vertexBuffer, kNormalStride);
        c.device->SetStreamSource(1, FirstFrame(c.g), kNormalStride);
    }
    c.device->SetIndices(c.g.indexBuffer, 0);
    PassLoop(c, c.g.effect, [&] { DrawWhole(c); });
    ReleaseHeldEffectTextures(c.g);
}

void ReleaseTweening(Renderer& r) {
    if (r.device && r.extras.tweenVertexShader) r.device->DeleteVertexShader(r.extras.tweenVertexShader);
    r.extras.tweenVertexShader = 0;
}
