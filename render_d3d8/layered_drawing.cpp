// Layered geometry: its batches drawn pass by pass, each with its own textures, through the fixed
// function, the geometry's own effect or the bump effects.

#include <cstring>

#include "engine/trace.h"
#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/bump_effects.h"
#include "render_d3d8/render_geometry.h"
#include "render_d3d8/renderer.h"
#include "render_d3d9/shared/texture_manager.h"

namespace {

constexpr int kRenderTargetFlat = 19;  // "Render Target" value under which bump layers draw untextured
constexpr std::uint32_t kDrawEnvironment = 0x800;
constexpr std::uint32_t kParallaxUnlit = 0x20000;  // pass-1 parallax layers draw without blending
constexpr int kBumpFormat = 7;
constexpr int kParallaxFormat = 9;

struct LayerWalk {
    Renderer& r;
    RenderGeometry& g;
    IDirect3DDevice8* device;
    int stencilValue;
};

// "MGA : draw": 0 draws pass 0, 2 pass 1, anything else pass 0 then pass 1.
template <class Visit>
void ForEachVisitedLayer(LayerWalk& w, Visit visit) {
    const int mode = w.r.options.Get(kOptionBatchBlend);
    const int firstPass = mode == 2 ? 1 : 0;
    const int lastPass = mode == 0 ? 0 : 1;
    for (int pass = firstPass; pass <= lastPass; pass++) {
        for (auto* node = w.g.batches.first; node; node = node->next) {
            if (node->data.blendKind == pass) visit(node->data);
        }
    }
}

void SetPassBlending(IDirect3DDevice8* device, int pass) {
    if (pass == 1) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
}

void DrawLayer(LayerWalk& w, const RenderBatch& layer) {
    UINT firstVertex = 0;
    UINT vertices = static_cast<UINT>(w.g.vertexCount);
    if (layer.vertexEnd >= 0) {
        firstVertex = static_cast<UINT>(layer.firstVertex);
        vertices = static_cast<UINT>(layer.vertexEnd - layer.firstVertex);
    }
    w.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, firstVertex, vertices, static_cast<UINT>(layer.firstIndex),
                                   static_cast<UINT>((layer.endIndex - layer.firstIndex) / 3));
}

// Every pass of the effect's current technique over one layer; only the last pass replaces the
// stencil when the replace-at-end option is on.
void EffectDrawLayer(LayerWalk& w, ID3DXEffect* effect, const RenderBatch& layer) {
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT i = 0; i < passes; i++) {
        if (w.stencilValue != 0) {
            w.device->SetRenderState(D3DRS_STENCILPASS,
                                     i + 1 == passes ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
        }
        effect->Pass(i);
        DrawLayer(w, layer);
    }
    effect->End();
}

bool Usable(Renderer& r, int handle) {
    return handle >= 0 && handle < TextureManager::kSlots && r.textures && r.textures->Get(handle);
}

// Out-of-range handles give no texture rather than a read past the manager's table.
IDirect3DTexture8* DeviceTextureOf(TextureManager* manager, int handle) {
    if (!manager || handle < 0 || handle >= TextureManager::kSlots) return nullptr;
    TextureObject* object = manager->Get(handle);
    return object ? object->GetDeviceTexture() : nullptr;
}

void SetLayerMaterial(Renderer& r, int handle) {
    D3DMATERIAL8 material{};
    const TextureObject* object = Usable(r, handle) ? r.textures->Get(handle) : nullptr;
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

void BindLayerTextures(LayerWalk& w, const RenderBatch& layer) {
    Renderer& r = w.r;
    const int id = w.g.formatId;
    if (id == 6) {
        w.device->SetTexture(0, DeviceTextureOf(r.lightmapTextures, layer.lightmapPage));
        if (Usable(r, layer.texture)) r.BindTexture1(layer.texture);
    } else if (id == 4) {
        if (Usable(r, layer.texture)) r.BindTexture(layer.texture);
        if (Usable(r, layer.texture2)) r.BindTexture1(layer.texture2);
    } else if (w.g.flags & kDrawEnvironment) {
        if (Usable(r, layer.texture)) r.BindTexture1(layer.texture);
        // The second texture is the environment map; otherwise the caller's stays on stage 0.
        if (r.options.Get(kOptionEnvExtern) == 0 && Usable(r, layer.texture2)) r.BindTexture(layer.texture2);
    } else if (Usable(r, layer.texture)) {
        r.BindTexture(layer.texture);
    }
}

void DrawGeneralLayers(LayerWalk& w) {
    w.device->SetIndices(w.g.indexBuffer, 0);
    ForEachVisitedLayer(w, [&](const RenderBatch& layer) {
        SetPassBlending(w.device, layer.blendKind);
        BindLayerTextures(w, layer);
        if (w.g.formatId == 5) SetLayerMaterial(w.r, layer.texture);
        if (!(w.g.flags & kDrawEnvironment) && w.g.formatId != 4 && w.g.formatId != 6 && w.stencilValue != 0)
            w.device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
        DrawLayer(w, layer);
    });
}

void ReleaseHeldEffectTextures(RenderGeometry& g) {
    for (IDirect3DBaseTexture8*& texture : g.effectTextures) {
        if (texture) texture->Release();
        texture = nullptr;
    }
    g.effectTextureCount = 0;
}

// The five layer-parameter names of the geometry, when set, in extra[1..5].
const char* LayerParameter(const RenderGeometry& g, int k) {
    return reinterpret_cast<const char*>(g.extra[k]);
}

void DrawOwnEffectLayers(LayerWalk& w) {
    RenderGeometry& g = w.g;
    w.device->SetIndices(g.indexBuffer, 0);
    ForEachVisitedLayer(w, [&](const RenderBatch& layer) {
        SetPassBlending(w.device, layer.blendKind);
        if (const char* name = LayerParameter(g, 1)) g.SetEffectTexture(name, layer.texture);
        if (const char* name = LayerParameter(g, 2)) g.SetEffectTexture(name, layer.texture2);
        if (const char* name = LayerParameter(g, 3)) g.SetEffectLightmap(name, layer.lightmapPage);
        if (const char* name = LayerParameter(g, 4)) g.SetEffectLightmap(name, layer.lightmapPage2);
        if (const char* name = LayerParameter(g, 5)) g.SetEffectTexture(name, layer.texture + w.r.textureOffset1);
        if (g.effect) {
            w.device->SetIndices(g.indexBuffer, 0);
            EffectDrawLayer(w, g.effect, layer);
        }
        // Released per layer, so that a geometry of many layers never holds more than one layer's.
        ReleaseHeldEffectTextures(g);
    });
}

// (the position of light slot i, 0); an index outside the table gives the origin.
D3DXVECTOR4 LightPosition(const Renderer& r, int slot) {
    if (slot < 0 || slot >= Renderer::kLights) return {0, 0, 0, 0};
    return {r.lights[slot].x, r.lights[slot].y, r.lights[slot].z, 0};
}

void SetBumpLights(ID3DXEffect* effect, const Renderer& r, const RenderGeometry& g) {
    static const char* const kLights[3] = {"vecLight1", "vecLight2", "vecLight3"};
    static const char* const kVars[3] = {"vecVar1", "vecVar2", "vecVar3"};
    const D3DXVECTOR4 zero{0, 0, 0, 0};
    for (int i = 0; i < 3; i++) {
        const D3DXVECTOR4 light = LightPosition(r, g.lights[i]);
        effect->SetVector(kLights[i], &light);
        effect->SetVector(kVars[i], &zero);
    }
}

void SetTransforms(LayerWalk& w, ID3DXEffect* effect) {
    D3DXMATRIX view, world, projection, viewProj;
    w.device->GetTransform(D3DTS_VIEW, &view);
    w.device->GetTransform(D3DTS_WORLD, &world);
    w.device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&viewProj, &view, &projection);
    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProj);
}

// Binds each texture to its stage and takes it back from the device into the renderer's input list,
// one reference each; released by ReleaseInputs.
void TakeInputs(LayerWalk& w, IDirect3DBaseTexture8* const* textures, const int* stages, int count) {
    for (int i = 0; i < count; i++) {
        w.device->SetTexture(static_cast<DWORD>(stages[i]), textures[i]);
        w.r.effectInputTextures[i] = nullptr;
        w.device->GetTexture(static_cast<DWORD>(stages[i]), &w.r.effectInputTextures[i]);
    }
}

void ReleaseInputs(Renderer& r, int count) {
    for (int i = 0; i < count; i++) {
        if (r.effectInputTextures[i]) r.effectInputTextures[i]->Release();
        r.effectInputTextures[i] = nullptr;
    }
}

void PassInputs(ID3DXEffect* effect, const Renderer& r, const char* const* names, int count) {
    for (int i = 0; i < count; i++) effect->SetTexture(names[i], r.effectInputTextures[i]);
}

// The bump effect and its technique on first use, by the options.
ID3DXEffect* ActiveBumpEffect(Renderer& r) {
    if (!r.effects[kBumpEffectSlot] && !CreateBumpEffects(r)) return nullptr;
    if (r.currentBumpEffect) return r.currentBumpEffect;
    const bool animated = r.options.Get(kOptionBumpAnimated) != 0;
    ID3DXEffect* effect = r.effects[animated ? kAnimatedBumpEffectSlot : kBumpEffectSlot];
    if (!effect) return nullptr;
    const int fastDraw = r.options.Get(kOptionBumpFastDraw);
    const bool flat = r.options.Get(kOptionRenderTarget) == kRenderTargetFlat;
    const char* after = flat || fastDraw == 1 ? "T1" : fastDraw == 2 ? "T2" : nullptr;
    D3DXTECHNIQUE_DESC technique{};
    if (FAILED(effect->FindNextValidTechnique(after, &technique))) {
        Trace("bump effect: no technique the device can draw");
        return nullptr;
    }
    effect->SetTechnique(technique.Name);
    r.currentBumpEffect = effect;
    return effect;
}

void DrawBumpLayers(LayerWalk& w) {
    Renderer& r = w.r;
    ID3DXEffect* effect = ActiveBumpEffect(r);
    if (!effect) return;
    const bool flat = r.options.Get(kOptionRenderTarget) == kRenderTargetFlat;
    w.device->SetIndices(w.g.indexBuffer, 0);
    if (r.options.Get(kOptionBumpAnimated) != 0 && !flat) SetBumpLights(effect, r, w.g);
    SetTransforms(w, effect);
    static const char* const kNames[4] = {"tex", "lightmap", "vectors", "bump"};
    static const int kStages[4] = {1, 0, 0, 1};
    if (flat) {
        IDirect3DBaseTexture8* const inputs[4] = {r.defaultTexture, r.defaultTexture, r.defaultTexture,
                                                  r.defaultTexture};
        TakeInputs(w, inputs, kStages, 4);
        PassInputs(effect, r, kNames, 4);
        effect->SetDword("transparent", 0);
        ForEachVisitedLayer(w, [&](const RenderBatch& layer) { EffectDrawLayer(w, effect, layer); });
        ReleaseInputs(r, 4);
        return;
    }
    ForEachVisitedLayer(w, [&](const RenderBatch& layer) {
        IDirect3DBaseTexture8* const inputs[4] = {
            DeviceTextureOf(r.lightmapTextures, layer.lightmapPage), DeviceTextureOf(r.textures, layer.texture),
            DeviceTextureOf(r.lightmapTextures, layer.lightmapPage2),
            DeviceTextureOf(r.textures, layer.texture + r.textureOffset1)};
        TakeInputs(w, inputs, kStages, 4);
        PassInputs(effect, r, kNames, 4);
        effect->SetDword("transparent", layer.blendKind != 0 ? 1 : 0);
        EffectDrawLayer(w, effect, layer);
        ReleaseInputs(r, 4);
    });
}

void DrawParallaxLayers(LayerWalk& w) {
    Renderer& r = w.r;
    if (!r.effects[kParallaxBumpEffectSlot] && !CreateParallaxBumpEffect(r)) return;
    if (!r.currentJoinedEffect) r.ChooseBumpTechnique();
    ID3DXEffect* effect = r.currentJoinedEffect;
    // Without a technique the device can draw there is nothing to draw these layers with.
    if (!effect) return;
    const bool flat = r.options.Get(kOptionRenderTarget) == kRenderTargetFlat;
    w.device->SetIndices(w.g.indexBuffer, 0);
    D3DXMATRIX view, inverse;
    w.device->GetTransform(D3DTS_VIEW, &view);
    D3DXVECTOR4 eye{0, 0, 0, 0};
    if (D3DXMatrixInverse(&inverse, nullptr, &view)) eye = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], 0};
    effect->SetVector("Eye", &eye);
    SetBumpLights(effect, r, w.g);
    SetTransforms(w, effect);
    static const char* const kNames[6] = {"tex", "lightmap", "vectors", "bump", "displace", "horizon"};
    static const int kStages[6] = {1, 0, 0, 1, 0, 0};
    ForEachVisitedLayer(w, [&](const RenderBatch& layer) {
        IDirect3DBaseTexture8* inputs[6];
        if (flat) {
            for (IDirect3DBaseTexture8*& input : inputs) input = r.defaultTexture;
        } else {
            inputs[0] = DeviceTextureOf(r.lightmapTextures, layer.lightmapPage);
            inputs[1] = DeviceTextureOf(r.textures, layer.texture);
            inputs[2] = DeviceTextureOf(r.lightmapTextures, layer.lightmapPage2);
            inputs[3] = DeviceTextureOf(r.textures, layer.texture + r.textureOffset1);
            inputs[4] = DeviceTextureOf(r.textures, layer.texture + r.textureOffset2);
            inputs[5] = DeviceTextureOf(r.textures, layer.texture + r.textureOffset3);
        }
        TakeInputs(w, inputs, kStages, 6);
        PassInputs(effect, r, kNames, 6);
        const bool transparent = !(w.g.flags & kParallaxUnlit) && layer.blendKind != 0 && !flat;
        effect->SetDword("transparent", transparent ? 1 : 0);
        EffectDrawLayer(w, effect, layer);
        ReleaseInputs(r, 6);
    });
}

}  // namespace

void Renderer::DrawLayeredObject() {
    RenderGeometry* object = currentObject;
    if (!object || !device) return;
    LayerWalk w{*this, *object, device, options.Get(kOptionStencilAtEnd)};
    if (w.stencilValue == RendererOptions::kMissing) w.stencilValue = 0;
    if (object->formatId == kBumpFormat) {
        DrawBumpLayers(w);
    } else if (object->formatId == kParallaxFormat) {
        DrawParallaxLayers(w);
    } else if (object->flags & kGeometryEffect) {
        DrawOwnEffectLayers(w);
    } else {
        DrawGeneralLayers(w);
    }
}
