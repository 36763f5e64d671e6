// The layered path of the object drawing (geometry with a batch list): the batches pass by pass, each
// with its textures, through the fixed function, the built-in effects, the geometry's own effect or,
// for formats 7 and 9, the bump effects.

#include <cstring>
#include <type_traits>

#include "engine/trace.h"
#include "render_d3d8/bump_effects.h"
#include "render_d3d8/draw_internal.h"
#include "render_shared/texture_manager.h"

namespace {

constexpr int kRenderTargetFlat = 19;  // "Render Target" value under which bump layers draw untextured
constexpr std::uint32_t kParallaxUnlit = 0x20000;  // pass-1 parallax layers draw without blending

// "MGA : draw": 0 draws pass 0, 2 pass 1, anything else pass 0 then pass 1; passes 2 and 3 never.
// Stops at the first layer for which visit gives false.
template <class Visit>
bool ForEachVisitedLayer(DrawContext& c, Visit visit) {
    const int mode = c.r.options.Get("MGA : draw");
    const int firstKind = mode == 2 ? 1 : 0;
    const int lastKind = mode == 0 ? 0 : 1;
    for (int kind = firstKind; kind <= lastKind; kind++) {
        for (auto* node = c.g.batches.first; node; node = node->next) {
            if (node->data.blendKind != kind) continue;
            if constexpr (std::is_same_v<decltype(visit(node->data)), bool>) {
                if (!visit(node->data)) return false;
            } else {
                visit(node->data);
            }
        }
    }
    return true;
}

// The five layer-parameter names of the geometry, when set, in extra[1..5].
const char* LayerParameter(const RenderGeometry& g, int k) {
    return reinterpret_cast<const char*>(g.extra[k]);
}

// The geometry's own effect over one layer, its layer parameters bound first. The textures they hold
// are released per layer, so a geometry of many layers never holds more than one layer's.
void DrawOwnEffectBatch(DrawContext& c, const RenderBatch& batch) {
    RenderGeometry& g = c.g;
    if (const char* name = LayerParameter(g, 1)) g.SetEffectTexture(name, batch.texture);
    if (const char* name = LayerParameter(g, 2)) g.SetEffectTexture(name, batch.texture2);
    if (const char* name = LayerParameter(g, 3)) g.SetEffectLightmap(name, batch.lightmapPage);
    if (const char* name = LayerParameter(g, 4)) g.SetEffectLightmap(name, batch.lightmapPage2);
    if (const char* name = LayerParameter(g, 5)) g.SetEffectTexture(name, batch.texture + c.r.textureOffset1);
    if (g.effect) {
        c.device->SetIndices(g.indexBuffer, 0);
        PassLoop(c, g.effect, [&] { DrawBatchRange(c, batch); });
    }
    ReleaseHeldEffectTextures(g);
}

// One batch; false when an effect path stops the whole call.
bool DrawBatch(DrawContext& c, const RenderBatch& batch) {
    if (c.g.flags & kGeometryEffect) {
        DrawOwnEffectBatch(c, batch);
        return true;
    }
    BindBatchTextures(c, batch);
    if (c.g.formatId == kNormalFormat) SetMaterialFor(c.r, batch.texture);
    if (c.g.flags & kDrawEnvironment) return DrawEnvironment(c, &batch);
    if (c.g.formatId == kTwoTextureFormat || c.g.formatId == kLightmappedFormat) {
        if (c.r.options.Get("Render Target") == kRenderTargetFlat) {
            c.device->SetTexture(1, c.r.defaultTexture);
            c.device->SetTexture(0, c.r.defaultTexture);
            c.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        }
        return DrawTwoTexture(c, &batch);
    }
    if (c.stencilOption) c.device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    DrawBatchRange(c, batch);
    return true;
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

void SetTransforms(DrawContext& w, ID3DXEffect* effect) {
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
void TakeInputs(DrawContext& w, IDirect3DBaseTexture8* const* textures, const int* stages, int count) {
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

bool DrawBumpLayers(DrawContext& w) {
    Renderer& r = w.r;
    ID3DXEffect* effect = ActiveBumpEffect(r);
    if (!effect) return false;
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
        ForEachVisitedLayer(
            w, [&](const RenderBatch& layer) { PassLoop(w, effect, [&] { DrawBatchRange(w, layer); }); });
        ReleaseInputs(r, 4);
        return true;
    }
    ForEachVisitedLayer(w, [&](const RenderBatch& layer) {
        IDirect3DBaseTexture8* const inputs[4] = {
            DeviceTextureOf(r.lightmapTextures, layer.lightmapPage),
            DeviceTextureOf(r.textures, layer.texture),
            DeviceTextureOf(r.lightmapTextures, layer.lightmapPage2),
            DeviceTextureOf(r.textures, layer.texture + r.textureOffset1)};
        TakeInputs(w, inputs, kStages, 4);
        PassInputs(effect, r, kNames, 4);
        effect->SetDword("transparent", layer.blendKind != 0 ? 1 : 0);
        PassLoop(w, effect, [&] { DrawBatchRange(w, layer); });
        ReleaseInputs(r, 4);
    });
    return true;
}

bool DrawParallaxLayers(DrawContext& w) {
    Renderer& r = w.r;
    if (!r.effects[kParallaxBumpEffectSlot] && !CreateParallaxBumpEffect(r)) return false;
    if (!r.currentJoinedEffect) r.ChooseBumpTechnique();
    ID3DXEffect* effect = r.currentJoinedEffect;
    // Without a technique the device can draw there is nothing to draw these layers with.
    if (!effect) return false;
    const bool flat = r.options.Get(kOptionRenderTarget) == kRenderTargetFlat;
    w.device->SetIndices(w.g.indexBuffer, 0);
    D3DXMATRIX view, inverse;
    w.device->GetTransform(D3DTS_VIEW, &view);
    D3DXVECTOR4 eye{0, 0, 0, 0};
    if (D3DXMatrixInverse(&inverse, nullptr, &view))
        eye = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], 0};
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
        PassLoop(w, effect, [&] { DrawBatchRange(w, layer); });
        ReleaseInputs(r, 6);
    });
    return true;
}

}  // namespace

bool DrawBatches(DrawContext& c) {
    if (c.g.formatId == kBumpFormat) return DrawBumpLayers(c);
    if (c.g.formatId == kParallaxFormat) return DrawParallaxLayers(c);
    c.device->SetIndices(c.g.indexBuffer, 0);
    return ForEachVisitedLayer(c, [&](const RenderBatch& batch) {
        SetBlendKind(c.device, batch.blendKind);
        return DrawBatch(c, batch);
    });
}
