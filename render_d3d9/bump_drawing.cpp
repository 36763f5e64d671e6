// The bump effects: the choice of their techniques from the bump options and the device, and the
// drawing of lightmapped bump geometry of format 7 through them.

#include <cstdio>

#include "engine/trace.h"
#include "render_d3d9/builtin_effects.h"
#include "render_d3d9/draw_internal.h"
#include "render_shared/texture_manager.h"

namespace {

constexpr int kRenderTargetFlat = 19;  // "Render Target" value under which every batch uses the default texture

// The technique h when the effect declares it, else null (which SetTechnique refuses).
D3DXHANDLE Technique(ID3DXEffect* effect, const char* name) {
    return effect->GetTechniqueByName(name);
}

// (the position of light slot i, 0); a slot outside the table gives the origin.
D3DXVECTOR4 LightPosition(const Renderer& r, int slot) {
    if (slot < 0 || slot >= Renderer::kLights) return {0, 0, 0, 0};
    return {r.lights[slot].x, r.lights[slot].y, r.lights[slot].z, 0};
}

// The three lights of the geometry as the three-light effects read them, their variations zero.
void SetThreeLights(ID3DXEffect* effect, const Renderer& r, const RenderGeometry& g) {
    const char* lightNames[3] = {"vecLight1", "vecLight2", "vecLight3"};
    const char* varNames[3] = {"vecVar1", "vecVar2", "vecVar3"};
    const D3DXVECTOR4 zero{0, 0, 0, 0};
    for (int i = 0; i < 3; i++) {
        const D3DXVECTOR4 light = LightPosition(r, g.lights[i]);
        effect->SetVector(lightNames[i], &light);
        effect->SetVector(varNames[i], &zero);
    }
}

// The first technique after h (from the first when h is null) that the device can draw, set on the
// effect; false with a Trace text when there is none, and then the effect is left as it was.
bool SetNextValidTechnique(ID3DXEffect* effect, D3DXHANDLE h, const char* what) {
    D3DXHANDLE found = nullptr;
    if (FAILED(effect->FindNextValidTechnique(h, &found)) || !found) {
        char text[120];
        std::snprintf(text, sizeof text, "%s: no valid technique after %s", what, h ? h : "the start");
        Trace(text);
        return false;
    }
    if (effect->GetCurrentTechnique() != found) effect->SetTechnique(found);
    return true;
}

}  // namespace

// Sets one technique name on both lightmap bump effects and one on the joined effect, then records
// the effects the draws use. currentBumpEffect and currentJoinedEffect are read by
// DrawLightmapBump and DrawJoinedBump, which call this again only while the pointer is null.
void Renderer::ChooseBumpTechnique() {
    ID3DXEffect* lightmapBump = effects[kLightmapBumpEffect];
    ID3DXEffect* threeLight = effects[kThreeLightBumpEffect];
    if (lightmapBump && threeLight) {
        const int fastDraw = options.Get(kOptionBumpFastDraw);
        // The name falls through in order: render target 19 gives T4, and fast draw 1 or 2 gives
        // T2 with multitexture and T3 without. Otherwise the caps decide: pixel shader 1.4 gives
        // T0, dot3 T1, multitexture T2, and T3 when none holds. For example, fast draw 0 on a
        // device with dot3 but no 1.4 shaders gives T1.
        const char* name = "T3";
        if (options.Get(kOptionRenderTarget) == kRenderTargetFlat) {
            name = "T4";
        } else if (fastDraw == 1 || fastDraw == 2) {
            name = g_capsMultitexture ? "T2" : "T3";
        } else if (g_capsPixelShader14) {
            name = "T0";
        } else if (g_capsDot3) {
            name = "T1";
        } else if (g_capsMultitexture) {
            name = "T2";
        }
        // The name is looked up in each effect separately, because a handle from one effect is not
        // used on the other.
        threeLight->SetTechnique(Technique(threeLight, name));
        lightmapBump->SetTechnique(Technique(lightmapBump, name));
        // A nonzero animated option makes the three-light effect current, the one whose lights
        // SetThreeLights sets.
        currentBumpEffect = options.Get(kOptionBumpAnimated) != 0 ? threeLight : lightmapBump;
    }
    if (ID3DXEffect* joined = effects[kJoinedBumpEffect]) {
        D3DXHANDLE h = nullptr;
        // Enhanced 1 and 2 name T0 and T1. Enhanced 0 leaves h null, so the search starts from the
        // first technique, and 3 or more name T4 with fast draw, else T2.
        const int enhanced = options.Get(kOptionBumpEnhanced);
        if (options.Get(kOptionRenderTarget) == kRenderTargetFlat) {
            h = Technique(joined, "T7");
        } else if (enhanced < 3) {
            // A value below 0 names no technique of the effect, and so none.
            char name[16];
            std::snprintf(name, sizeof name, "T%d", enhanced - 1);
            h = enhanced == 0 ? nullptr : Technique(joined, name);
        } else {
            h = Technique(joined, options.Get(kOptionBumpFastDraw) != 0 ? "T4" : "T2");
        }
        // The search then starts after h. With enhanced 1, h is T0 and the kept technique is the
        // first drawable one after T0. When none is found currentJoinedEffect keeps its old value,
        // which is null when called from DrawJoinedBump.
        joined->SetTechnique(h);
        if (SetNextValidTechnique(joined, h, "joined bump effect")) currentJoinedEffect = joined;
    }
}

// The joined bump effect's drawing of format-9 geometry; without a technique the device can draw the
// batches take the plain walk.
bool DrawJoinedBump(DrawContext& c, int firstKind, int lastKind, bool* drawn) {
    Renderer& r = c.r;
    *drawn = false;
    // The joined effect is compiled on first use; a failed compile returns false, which
    // DrawBumpBatches passes up.
    if (!r.effects[kJoinedBumpEffect] && !CreateBuiltInEffect(r, kJoinedBumpEffect)) return false;
    // This also resets the techniques of the two lightmap bump effects and currentBumpEffect when
    // both of those exist.
    if (!r.currentJoinedEffect) r.ChooseBumpTechnique();
    ID3DXEffect* effect = r.currentJoinedEffect;
    // No drawable technique: true with drawn still false, so DrawBumpBatches falls back to the
    // plain batch list.
    if (!effect) return true;
    *drawn = true;
    const bool flat = r.options.Get(kOptionRenderTarget) == kRenderTargetFlat;
    c.device->SetIndices(c.g.indexBuffer);
    D3DXMATRIX view, world, projection, viewProj, inverse;
    c.device->GetTransform(D3DTS_VIEW, &view);
    c.device->GetTransform(D3DTS_WORLD, &world);
    c.device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&viewProj, &view, &projection);
    D3DXVECTOR4 eye{0, 0, 0, 0};
    // The eye position is the translation row of the inverse view matrix; a singular view leaves
    // it at the origin.
    if (D3DXMatrixInverse(&inverse, nullptr, &view)) eye = {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], 0};
    effect->SetVector("Eye", &eye);
    SetThreeLights(effect, r, c.g);
    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProj);

    // A renderer-wide array reused by both bump draws; each slot holds a reference taken through
    // GetTexture until the release loop after the batch's passes.
    IDirect3DBaseTexture9** inputs = r.effectInputTextures;
    // Reads the texture now bound at a stage into an input slot, which adds a reference; clearing
    // first keeps the slot null if the read fails.
    auto take = [&](int slot, DWORD stage) {
        inputs[slot] = nullptr;
        c.device->GetTexture(stage, &inputs[slot]);
    };
    // Effect parameter names in input-slot order, so inputs[i] reaches kNames[i].
    static const char* const kNames[6] = {"tex", "lightmap", "vectors", "bump", "displace", "horizon"};
    for (int kind = firstKind; kind <= lastKind; kind++) {
        for (auto* node = c.g.batches.first; node; node = node->next) {
            const RenderBatch& batch = node->data;
            if (batch.blendKind != kind) continue;
            if (flat) {
                c.device->SetTexture(1, r.defaultTexture);
                c.device->SetTexture(0, r.defaultTexture);
                // Stage is 1 for slots 0 and 2 and 0 for slots 1, 3 and 4; both stages hold the
                // default texture, so all five read it, and slot 5 is read after the branch.
                for (int i = 0; i < 5; i++) take(i, i % 2 == 0 && i < 4 ? 1 : 0);
            } else {
                // Each texture is bound and read back before the next one overwrites the stage:
                // lightmap page to slot 0, batch texture 1, second lightmap page 2, textures at
                // textureOffset1 and textureOffset2 to 3 and 4, and the one at textureOffset3 to
                // slot 5 after the branch.
                c.device->SetTexture(1, DeviceTextureOf(r.lightmapTextures, batch.lightmapPage));
                take(0, 1);
                c.device->SetTexture(0, DeviceTextureOf(r.textures, batch.texture));
                take(1, 0);
                c.device->SetTexture(0, DeviceTextureOf(r.lightmapTextures, batch.lightmapPage2));
                take(2, 0);
                c.device->SetTexture(1, DeviceTextureOf(r.textures, r.textureOffset1 + batch.texture));
                take(3, 1);
                c.device->SetTexture(0, DeviceTextureOf(r.textures, r.textureOffset2 + batch.texture));
                take(4, 0);
                c.device->SetTexture(0, DeviceTextureOf(r.textures, r.textureOffset3 + batch.texture));
            }
            take(5, 0);
            // A blended batch is drawn transparent unless the geometry has kDrawBumpUnlit or the
            // target is flat; kind 0 is never transparent.
            const bool transparent = !(c.g.flags & kDrawBumpUnlit) && batch.blendKind != 0 && !flat;
            effect->SetBool("transparent", transparent);
            for (int i = 0; i < 6; i++) effect->SetTexture(kNames[i], inputs[i]);
            // The input references are held through the passes and dropped only after them.
            PassLoop(c, effect, [&] { DrawBatchRange(c, batch); });
            for (int i = 0; i < 6; i++) {
                if (inputs[i]) inputs[i]->Release();
                inputs[i] = nullptr;
            }
        }
    }
    return true;
}

bool DrawLightmapBump(DrawContext& c, int firstKind, int lastKind) {
    Renderer& r = c.r;
    // CreateBumpEffects makes the three-light effect before the lightmap one and stops at its
    // first failure, so its success fills both slots.
    if (!r.effects[kLightmapBumpEffect] && !CreateBumpEffects(r)) return false;
    const bool animated = r.options.Get(kOptionBumpAnimated) != 0;
    const bool flat = r.options.Get(kOptionRenderTarget) == kRenderTargetFlat;
    // A null currentBumpEffect picks the effect here. The flat target or fast draw 1 names T1,
    // fast draw 2 names T2, and anything else leaves h null so the search starts at the first
    // technique. The kept technique is the first drawable one after the named one.
    if (!r.currentBumpEffect) {
        ID3DXEffect* effect = r.effects[animated ? kThreeLightBumpEffect : kLightmapBumpEffect];
        const int fastDraw = r.options.Get(kOptionBumpFastDraw);
        const char* name = flat || fastDraw == 1 ? "T1" : fastDraw == 2 ? "T2" : nullptr;
        const D3DXHANDLE h = name ? Technique(effect, name) : nullptr;
        effect->SetTechnique(h);
        // The draw fails and currentBumpEffect stays null, so the next call makes the choice
        // again.
        if (!SetNextValidTechnique(effect, h, "lightmap bump effect")) return false;
        r.currentBumpEffect = effect;
    }
    ID3DXEffect* effect = r.currentBumpEffect;
    c.device->SetIndices(c.g.indexBuffer);
    D3DXMATRIX view, world, projection, viewProj;
    c.device->GetTransform(D3DTS_VIEW, &view);
    c.device->GetTransform(D3DTS_WORLD, &world);
    c.device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&viewProj, &view, &projection);
    // Only the animated three-light effect gets the light vectors, and not under the flat target.
    if (animated && !flat) SetThreeLights(effect, r, c.g);
    effect->SetMatrix("matWorld", &world);
    effect->SetMatrix("matViewProj", &viewProj);

    auto passTextures = [&](IDirect3DBaseTexture9* const* inputs) {
        effect->SetTexture("tex", inputs[0]);
        effect->SetTexture("lightmap", inputs[1]);
        effect->SetTexture("vectors", inputs[2]);
        effect->SetTexture("bump", inputs[3]);
    };
    auto take = [&](int slot, DWORD stage) {
        r.effectInputTextures[slot] = nullptr;
        c.device->GetTexture(stage, &r.effectInputTextures[slot]);
    };
    auto release = [&] {
        for (int i = 0; i < 4; i++) {
            if (r.effectInputTextures[i]) r.effectInputTextures[i]->Release();
            r.effectInputTextures[i] = nullptr;
        }
    };
    // Flat target: the four inputs are read once from the default texture on both stages, serve
    // every batch, and are released after the loop.
    if (flat) {
        c.device->SetTexture(1, r.defaultTexture);
        c.device->SetTexture(0, r.defaultTexture);
        take(0, 1);
        take(1, 0);
        take(2, 1);
        take(3, 0);
        passTextures(r.effectInputTextures);
        effect->SetBool("transparent", FALSE);
    }
    for (int kind = firstKind; kind <= lastKind; kind++) {
        for (auto* node = c.g.batches.first; node; node = node->next) {
            const RenderBatch& batch = node->data;
            if (batch.blendKind != kind) continue;
            // Per batch the binding order matches the joined draw for slots 0 to 3, and the
            // references are released right after the batch's passes.
            if (!flat) {
                c.device->SetTexture(1, DeviceTextureOf(r.lightmapTextures, batch.lightmapPage));
                take(0, 1);
                c.device->SetTexture(0, DeviceTextureOf(r.textures, batch.texture));
                take(1, 0);
                c.device->SetTexture(0, DeviceTextureOf(r.lightmapTextures, batch.lightmapPage2));
                take(2, 0);
                c.device->SetTexture(1, DeviceTextureOf(r.textures, r.textureOffset1 + batch.texture));
                take(3, 1);
                passTextures(r.effectInputTextures);
                // Kind 0 draws opaque and any other kind transparent.
                effect->SetBool("transparent", batch.blendKind != 0);
            }
            PassLoop(c, effect, [&] { DrawBatchRange(c, batch); });
            if (!flat) release();
        }
    }
    if (flat) release();
    return true;
}
