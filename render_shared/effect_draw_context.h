#pragma once
// What each renderer's drawing of the current object shares with its built-in effect paths: the call's
// context, the draws, the effect pass loop, the stage textures an effect path takes as its inputs, the
// environment effect's parameters, and the parts of the drawing each program gives in its own form.

#include <cstdint>

#include "render_common/vertex_formats.h"
#include "render_shared/builtin_effect_slots.h"
#include "renderer_interface.h"

constexpr std::uint32_t kDrawEnvironment = 0x800;
constexpr std::uint32_t kDrawShadowVolume = 0x1000;

// The object about to be drawn and what the call read once at its start.
struct DrawContext {
    Renderer& r;
    RenderGeometry& g;
    RenderDevice* device;
    bool stencilOption;  // "Stencil : Replace at End" is not 0
};

// The whole object, or one batch's index range over its vertex range (all vertices when it has none).
inline void DrawWhole(DrawContext& c) {
    DrawIndexedTriangles(c.device, 0, static_cast<UINT>(c.g.vertexCount), 0,
                         static_cast<UINT>(c.g.indexCount / 3));
}

inline void DrawBatchRange(DrawContext& c, const RenderBatch& batch) {
    UINT minIndex = 0;
    UINT vertices = static_cast<UINT>(c.g.vertexCount);
    if (batch.vertexEnd >= 0) {
        minIndex = static_cast<UINT>(batch.firstVertex);
        vertices = static_cast<UINT>(batch.vertexEnd - batch.firstVertex);
    }
    DrawIndexedTriangles(c.device, minIndex, vertices, static_cast<UINT>(batch.firstIndex),
                         static_cast<UINT>((batch.endIndex - batch.firstIndex) / 3));
}

// The object's counts added to the frame's, the queued 2D quads drawn and vertex blending off; false
// when nothing is to be drawn: the render target cannot be drawn on, or the device failed to make a buffer.
inline bool BeginObjectDraw(Renderer& r, RenderGeometry& object) {
    r.frameVertexCount += object.vertexCount;
    r.frameTriangleCount += object.indexCount / 3;
    r.Flush2D();
    r.device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    ClearVertexDeclaration(r.device);
    if (!r.renderTargetSupport && r.renderTargetState != Renderer::kBackBufferState) return false;
    return object.vertexBuffer && object.indexBuffer;
}

// Stage 0 modulates the texture by the diffuse colour under the renderer's colour operation.
inline void SetStageZero(DrawContext& c) {
    const auto op = static_cast<DWORD>(c.r.stage0ColorOp);
    c.device->SetTextureStageState(0, D3DTSS_COLOROP, op);
    c.device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    c.device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    c.device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
    c.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    c.device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

// Whether a handle names a texture the manager holds.
inline bool UsableTexture(Renderer& r, int handle) {
    return handle >= 0 && handle < TextureManager::kSlots && r.textures && r.textures->Get(handle);
}

// Out-of-range handles give no texture rather than a read past the manager's table.
inline RenderTexture* DeviceTextureOf(TextureManager* manager, int handle) {
    TextureObject* object = manager ? manager->Get(handle) : nullptr;
    return object ? object->GetDeviceTexture() : nullptr;
}

// The batch's textures on the stages its format reads them from: the lightmap page and the texture for
// format 6, both textures for format 4, the environment's texture on stage 1 (with the second on stage 0
// unless "MGA : env extern" is set), else the texture alone.
inline void BindBatchTextures(DrawContext& c, const RenderBatch& batch) {
    Renderer& r = c.r;
    auto bind0 = [&](int handle) {
        if (UsableTexture(r, handle)) r.BindTexture(handle);
    };
    auto bind1 = [&](int handle) {
        if (UsableTexture(r, handle)) r.BindTexture1(handle);
    };
    const int base = c.g.formatId;
    if (base == kLightmappedFormat) {
        c.device->SetTexture(0, DeviceTextureOf(r.lightmapTextures, batch.lightmapPage));
        bind1(batch.texture);
    } else if (base == kTwoTextureFormat) {
        bind0(batch.texture);
        bind1(batch.texture2);
    } else if (c.g.flags & kDrawEnvironment) {
        if (r.options.Get(kOptionEnvExtern) == 0) bind0(batch.texture2);
        bind1(batch.texture);
    } else {
        bind0(batch.texture);
    }
}

// The material of a texture handle's TextureMaterial, or white with power 20.
inline void SetMaterialFor(Renderer& r, int handle) {
    RenderMaterial material{};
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

// The whole object from its own indices, with the states in force.
inline void DrawPlain(DrawContext& c) {
    SetIndexBuffer(c.device, c.g.indexBuffer);
    DrawWhole(c);
}

// The textures an effect took for the batch just drawn, given back.
inline void ReleaseHeldEffectTextures(RenderGeometry& g) {
    for (RenderBaseTexture*& texture : g.effectTextures) {
        if (texture) texture->Release();
        texture = nullptr;
    }
    g.effectTextureCount = 0;
}

// A batch's blend kind: 1 blends by the source alpha, any other draws opaque.
inline void SetBlendKind(RenderDevice* device, int kind) {
    if (kind == 1) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
}

// The coordinate sets and the second stage as they stand between objects.
inline void RestoreStages(RenderDevice* device) {
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
}

// The streams of every format but 5, whose set-up is each program's own. Format 8 and the blended form
// of 8 have no stream set-up: the previous object's streams stay.
inline void SetFormatStreams(DrawContext& c) {
    const int format = c.g.formatId;
    if (VertexFvf(format) == 0 || format == 8 || format == 40) return;
    const int base = format & kBaseFormatMask;
    if (base == kColourFormat) {
        c.device->SetTexture(0, nullptr);
        c.r.boundTexture0 = Renderer::kNoTexture;
    }
    if (base == kBumpFormat || base == kParallaxFormat) {
        SetStageSampler(c.device, 1, StageSampler::AddressU, D3DTADDRESS_WRAP);
        SetStageSampler(c.device, 1, StageSampler::AddressV, D3DTADDRESS_WRAP);
        SetStageSampler(c.device, 1, StageSampler::MipFilter, D3DTEXF_NONE);
    }
    SetVertexFormat(c.device, VertexFvf(format));
    SetVertexStream(c.device, 0, c.g.vertexBuffer, static_cast<UINT>(VertexStride(format)));
    if (format == 37) SetMaterialFor(c.r, c.r.boundTexture0);
}

// Each program's own parts of Renderer::DrawCurrentObject (render_shared/draw_object.cpp).
// The object's vertex streams and material by format; false when nothing may be drawn from them.
bool SetObjectStreams(DrawContext& c);
// The geometry's own effect, its technique chosen at load and its parameters set by the caller.
void DrawOwnEffect(DrawContext& c);
// The object's batches (geometry with batched set); false when the call stops before the stage restore.
bool DrawBatches(DrawContext& c);
// The built-in effect paths: false when an effect could not be made or has no technique, and the
// whole call stops before the stage restore. A batch of null draws the whole object.
bool DrawEnvironment(DrawContext& c, const RenderBatch* batch);
bool DrawTwoTexture(DrawContext& c, const RenderBatch* batch);
bool DrawShadowVolume(DrawContext& c);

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

// One batch's range, or the whole object without a batch.
inline void DrawWholeOrBatch(DrawContext& c, const RenderBatch* batch) {
    if (batch) {
        DrawBatchRange(c, *batch);
    } else {
        DrawWhole(c);
    }
}

// The device textures of stages read into the renderer's effect input textures; every reference taken
// is let go when the path ends, however it ends.
struct EffectInputTextures {
    Renderer& r;
    int taken = 0;

    explicit EffectInputTextures(Renderer& owner) : r(owner) {}
    ~EffectInputTextures() {
        for (int i = 0; i < taken; i++) {
            if (r.effectInputTextures[i]) r.effectInputTextures[i]->Release();
            r.effectInputTextures[i] = nullptr;
        }
    }
    EffectInputTextures(const EffectInputTextures&) = delete;
    EffectInputTextures& operator=(const EffectInputTextures&) = delete;

    RenderBaseTexture* Take(DWORD stage) {
        RenderBaseTexture*& slot = r.effectInputTextures[taken++];
        slot = nullptr;
        r.device->GetTexture(stage, &slot);
        return slot;
    }
};

// The transforms in force and what the built-in effects derive from them.
struct EffectTransforms {
    D3DXMATRIX view, world, projection, viewProj;
    D3DXVECTOR4 camera{0, 0, 0, 0};

    // The object's place: the world's translation.
    Vector3 Position() const { return {world.m[3][0], world.m[3][1], world.m[3][2]}; }
};
EffectTransforms ReadEffectTransforms(RenderDevice* device);

// Whether (x, y, z) has a length to divide by; out is then the unit vector along it.
bool Normalised(float x, float y, float z, Vector3* out);

// The environment effect's parameters for an object whose direction from its environment centre is d:
// the transforms, the light frame along d (kept as the geometry's environment direction), the textures
// of stages 1 and 0 taken into inputs, and with two lights the ambient colour and the directions from
// the two lights nearest the object; with one, the light is d.
void SetEnvironmentParameters(DrawContext& c, ID3DXEffect* effect, const EffectTransforms& t,
                              const Vector3& d, bool twoLights, EffectInputTextures& inputs);

// The two textures on stages 0 and 1 drawn through the two-texture effect, which must exist.
inline void DrawTwoTextureEffect(DrawContext& c, const RenderBatch* batch) {
    Renderer& r = c.r;
    EffectInputTextures inputs(r);
    RenderBaseTexture* first = inputs.Take(0);
    RenderBaseTexture* second = inputs.Take(1);
    ID3DXEffect* effect = r.effects[TwoTextureSlot(r)];
    // Format 6 keeps its lightmap coordinates in the second set.
    const bool swapped = c.g.formatId == kLightmappedFormat;
    effect->SetTexture("tex1", first);
    effect->SetTexture("tex2", second);
    SetEffectInt(effect, "coord0", swapped ? 1 : 0);
    SetEffectInt(effect, "coord1", swapped ? 0 : 1);
    SetIndexBuffer(c.device, c.g.indexBuffer);
    PassLoop(c, effect, [&] { DrawWholeOrBatch(c, batch); });
}
