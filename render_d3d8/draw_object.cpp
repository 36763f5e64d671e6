#include <algorithm>
#include <cstring>

#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/render_geometry.h"
#include "render_d3d8/renderer.h"
#include "render_d3d9/common/vertex_formats.h"
#include "render_d3d9/shared/texture_manager.h"

namespace {

constexpr std::uint32_t kDrawEnvironment = 0x800;
constexpr std::uint32_t kDrawShadowVolume = 0x1000;

// The object about to be drawn and what the call read once at its start.
struct DrawContext {
    Renderer& r;
    RenderGeometry& g;
    IDirect3DDevice8* device;
    bool stencilOption;
};

bool UsableTexture(Renderer& r, int handle) {
    return handle >= 0 && handle < TextureManager::kSlots && r.textures && r.textures->Get(handle);
}

void SetMaterialFor(Renderer& r, int handle) {
    D3DMATERIAL8 material{};
    const TextureObject* object = UsableTexture(r, handle) ? r.textures->Get(handle) : nullptr;
    if (object && object->material) {
        const TextureMaterial& m = *object->material;
        material.Ambient = {m.ambient[0], m.ambient[1], m.ambient[2], m.ambient[3]};
        material.Diffuse = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]};
        material.Specular = {m.specular[0], m.specular[1], m.specular[2], m.specular[3]};
        material.Power = static_cast<float>(m.power);
    } else {
        material.Ambient = material.Diffuse = material.Specular = {1, 1, 1, 1};
        material.Power = 20.0f;
    }
    r.device->SetMaterial(&material);
}

// The tweening declaration, made on first need and kept until a lost device is reset; 0 when the
// device refused it.
DWORD TweenVertexShader(Renderer& r) {
    if (!r.tweenVertexShader) {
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
            r.tweenVertexShader = handle;
    }
    return r.tweenVertexShader;
}

// Format 5 (and the own effect of a tweened object): position, normal and one set, blended with the
// first frame buffer when tweened.
void SetNormalStreams(DrawContext& c, bool forEffect) {
    c.device->SetVertexShader(VertexFvf(5));
    if ((c.g.flags & kGeometryFrames) && !(c.g.flags & kDrawShadowVolume)) {
        // The own effect's vertex shader reads the second stream itself.
        if (!forEffect) {
            const DWORD shader = TweenVertexShader(c.r);
            if (shader) c.device->SetVertexShader(shader);
            c.device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
            DWORD factor = 0;
            std::memcpy(&factor, &c.g.tweenFactor, 4);
            c.device->SetRenderState(D3DRS_TWEENFACTOR, factor);
        }
        c.device->SetStreamSource(0, c.g.vertexBuffer, 32);
        c.device->SetStreamSource(1, c.g.frameBuffers && c.g.frameCount > 0 ? c.g.frameBuffers[0] : nullptr,
                                  32);
    } else {
        c.device->SetStreamSource(0, c.g.vertexBuffer, 32);
    }
}

void SetStreams(DrawContext& c) {
    const int format = c.g.formatId;
    if (format == 5) {
        SetNormalStreams(c, false);
        if (!(c.g.flags & kDrawShadowVolume)) SetMaterialFor(c.r, c.r.boundTexture0);
        return;
    }
    // Format 8 and the blended form of 8 have no stream set-up: the previous object's streams stay.
    if (VertexFvf(format) == 0 || format == 8 || format == 40) return;
    const int base = format & 15;
    if (base == 2) {
        c.device->SetTexture(0, nullptr);
        c.r.boundTexture0 = Renderer::kNoTexture;
    }
    if (base == 7 || base == 9) {
        c.device->SetTextureStageState(1, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP);
        c.device->SetTextureStageState(1, D3DTSS_ADDRESSV, D3DTADDRESS_WRAP);
        c.device->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTEXF_NONE);
    }
    c.device->SetVertexShader(VertexFvf(format));
    c.device->SetStreamSource(0, c.g.vertexBuffer, static_cast<UINT>(VertexStride(format)));
    if (format == 37) SetMaterialFor(c.r, c.r.boundTexture0);
}

void DrawWhole(DrawContext& c) {
    c.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(c.g.vertexCount), 0,
                                   static_cast<UINT>(c.g.indexCount / 3));
}

void DrawBatchRange(DrawContext& c, const RenderBatch& batch) {
    UINT minIndex = 0;
    UINT vertices = static_cast<UINT>(c.g.vertexCount);
    if (batch.vertexEnd >= 0) {
        minIndex = static_cast<UINT>(batch.firstVertex);
        vertices = static_cast<UINT>(batch.vertexEnd - batch.firstVertex);
    }
    c.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, minIndex, vertices,
                                   static_cast<UINT>(batch.firstIndex),
                                   static_cast<UINT>((batch.endIndex - batch.firstIndex) / 3));
}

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

void ReleaseHeldEffectTextures(RenderGeometry& g) {
    for (IDirect3DBaseTexture8*& texture : g.effectTextures) {
        if (texture) texture->Release();
        texture = nullptr;
    }
    g.effectTextureCount = 0;
}

void DrawPlain(DrawContext& c) {
    c.device->SetIndices(c.g.indexBuffer, 0);
    DrawWhole(c);
}

// The built-in effects for these ways are not in the renderer yet; each is drawn the plain way until
// its effect exists, and then only the body below changes.
void DrawShadowVolume(DrawContext& c) {
    DrawPlain(c);
}
void DrawTwoTexture(DrawContext& c) {
    DrawPlain(c);
}
void DrawEnvironment(DrawContext& c) {
    DrawPlain(c);
}
void DrawEnvironmentBatch(DrawContext& c, const RenderBatch& batch) {
    DrawBatchRange(c, batch);
}
void DrawTwoTextureBatch(DrawContext& c, const RenderBatch& batch) {
    DrawBatchRange(c, batch);
}

void DrawOwnEffect(DrawContext& c) {
    if (!c.g.effect) return;
    c.device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (c.g.flags & kGeometryFrames) SetNormalStreams(c, true);
    c.device->SetIndices(c.g.indexBuffer, 0);
    PassLoop(c, c.g.effect, [&] { DrawWhole(c); });
    ReleaseHeldEffectTextures(c.g);
}

void SetBlendKind(IDirect3DDevice8* device, int kind) {
    if (kind == 1) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
}

void BindBatchTextures(DrawContext& c, const RenderBatch& batch) {
    Renderer& r = c.r;
    auto bind0 = [&](int handle) {
        if (UsableTexture(r, handle)) r.BindTexture(handle);
    };
    auto bind1 = [&](int handle) {
        if (UsableTexture(r, handle)) r.BindTexture1(handle);
    };
    const int base = c.g.formatId;
    if (base == 6) {
        TextureObject* page = r.lightmapTextures ? r.lightmapTextures->Get(batch.lightmapPage) : nullptr;
        c.device->SetTexture(0, page ? page->GetDeviceTexture() : nullptr);
        bind1(batch.texture);
    } else if (base == 4) {
        bind0(batch.texture);
        bind1(batch.texture2);
    } else if (c.g.flags & kDrawEnvironment) {
        if (r.options.Get("MGA : env extern") == 0) bind0(batch.texture2);
        bind1(batch.texture);
    } else {
        bind0(batch.texture);
    }
}

void DrawBatchList(DrawContext& c) {
    // "MGA : draw": 0 opaque only, 1 opaque then blended, 2 blended only; other values draw as 1.
    const int mode = c.r.options.Get("MGA : draw");
    const int firstKind = mode == 2 ? 1 : 0;
    const int lastKind = mode == 0 ? 0 : 1;
    c.device->SetIndices(c.g.indexBuffer, 0);
    for (int kind = firstKind; kind <= lastKind; kind++) {
        for (auto* node = c.g.batches.first; node; node = node->next) {
            const RenderBatch& batch = node->data;
            if (batch.blendKind != kind) continue;
            SetBlendKind(c.device, kind);
            if (c.g.flags & kGeometryEffect) {
                if (c.g.effect) {
                    c.device->SetIndices(c.g.indexBuffer, 0);
                    PassLoop(c, c.g.effect, [&] { DrawBatchRange(c, batch); });
                }
                ReleaseHeldEffectTextures(c.g);
                continue;
            }
            BindBatchTextures(c, batch);
            if (c.g.formatId == 5) SetMaterialFor(c.r, batch.texture);
            if (c.g.flags & kDrawEnvironment) {
                DrawEnvironmentBatch(c, batch);
            } else if (c.g.formatId == 4 || c.g.formatId == 6) {
                DrawTwoTextureBatch(c, batch);
            } else {
                if (c.stencilOption) c.device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
                DrawBatchRange(c, batch);
            }
        }
    }
}

// Lightmap and bump geometry (formats 7 and 9) walk their batches through the bump effects once
// those exist; until then they take the ordinary batch walk.
void DrawBumpBatches(DrawContext& c) {
    DrawBatchList(c);
}

void DrawBatches(DrawContext& c) {
    const int base = c.g.formatId & 15;
    if (base == 7 || base == 9) {
        DrawBumpBatches(c);
    } else {
        DrawBatchList(c);
    }
}

}  // namespace

void Renderer::DrawCurrentObject() {
    RenderGeometry* object = currentObject;
    if (!object || !device) return;
    frameVertexCount += object->vertexCount;
    frameTriangleCount += object->indexCount / 3;
    const int stencilValue = options.Get("Stencil : Replace at End");
    DrawContext c{*this, *object, device, stencilValue != 0};
    Flush2D();
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    if (!renderTargetSupport && renderTargetState != kBackBufferState) return;
    // Nothing is drawn from a buffer the device failed to make.
    if (!object->vertexBuffer || !object->indexBuffer) return;

    SetStreams(c);
    device->SetTextureStageState(0, D3DTSS_COLOROP, static_cast<DWORD>(stage0ColorOp));
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, static_cast<DWORD>(stage0ColorOp));
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    if (object->batched) {
        DrawBatches(c);
    } else if (object->flags & kGeometryEffect) {
        DrawOwnEffect(c);
    } else if (object->flags & kDrawShadowVolume) {
        DrawShadowVolume(c);
    } else if (object->formatId == 4 || object->formatId == 6) {
        DrawTwoTexture(c);
    } else if (object->flags & kDrawEnvironment) {
        DrawEnvironment(c);
    } else {
        DrawPlain(c);
    }

    if (object->formatId == 5 && !(object->flags & kDrawShadowVolume) && (object->flags & kGeometryFrames)) {}
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}
