/*
 * Creates the renderer's built-in effects from the effect texts compiled into the program, one
 * slot of Renderer::effects at a time, and passes device loss and reset on to the slots that hold
 * an effect. A slot's index picks its text through kSlotNames. CreateBuiltInEffect compiles that
 * text and leaves the slot null on failure. The group creators call it only for empty slots, and
 * the two-texture and shadow groups then set the first technique the device can draw. The
 * environment pair is tracked by effectsCreated, which the lost and reset handlers check before
 * touching those two slots.
 */
#include "render_d3d9/builtin_effects.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/services.h"
#include "engine/trace.h"
#include "platform/d3dx/d3dx9.h"
#include "render_common/embedded_effect_texts.h"
#include "renderer_interface.h"

namespace {

// Indexed by slot, and each name is both the key into the embedded texts and the label in trace
// lines, so the order must match the slot constants: slot 6 is lightmap_bump, 7 three_light_bump,
// 8 joined_bump and 9 to 18 shadow0 to shadow9.
const char* const kSlotNames[Renderer::kBuiltInEffects] = {
    "environment1", "environment2", "two_texture_mm", "two_texture_ma", "two_texture_am",
    "two_texture_aa", "lightmap_bump", "three_light_bump", "joined_bump", "shadow0",
    "shadow1", "shadow2", "shadow3", "shadow4", "shadow5",
    "shadow6", "shadow7", "shadow8", "shadow9",
};

// The order in which the device hears of a loss and a reset.
constexpr int kDeviceEventOrder[] = {
    kTwoTextureEffectMM, kTwoTextureEffectAM, kTwoTextureEffectMA, kTwoTextureEffectAA,
    kShadowEffect0 + 0,  kShadowEffect0 + 4,  kShadowEffect0 + 6,  kShadowEffect0 + 7,
    kShadowEffect0 + 8,  kShadowEffect0 + 9,  kShadowEffect0 + 1,  kShadowEffect0 + 5,
    kShadowEffect0 + 2,  kShadowEffect0 + 3,  kLightmapBumpEffect, kJoinedBumpEffect,
    kThreeLightBumpEffect,
};

// Shadow indices k in the order CreateShadowEffects makes them; each of 0 to 9 appears once, so
// every shadow slot is visited.
constexpr int kShadowCreationOrder[] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9};

// snprintf truncates at 160 bytes, so a long reason such as compiler error text is cut short
// rather than overflowing the buffer.
void TraceEffect(int slot, const char* what) {
    char text[160];
    std::snprintf(text, sizeof text, "built-in effect %s: %s", kSlotNames[slot], what);
    Trace(text);
}

// An effect whose technique search fails is let go again, so that no draw ever runs a technique the
// device cannot draw.
bool GiveFirstValidTechnique(Renderer& r, int slot) {
    D3DXHANDLE technique = nullptr;
    if (SUCCEEDED(r.effects[slot]->FindNextValidTechnique(nullptr, &technique)) &&
        SUCCEEDED(r.effects[slot]->SetTechnique(technique))) {
        return true;
    }
    // Emptying the slot means a later CreateBuiltInEffect call for it compiles the text again
    // instead of returning the refused effect.
    TraceEffect(slot, "no technique this device can draw");
    r.effects[slot]->Release();
    r.effects[slot] = nullptr;
    return false;
}

}  // namespace

// An out-of-range slot gives an empty name instead of reading past the table.
const char* BuiltInEffectName(int slot) {
    return slot >= 0 && slot < Renderer::kBuiltInEffects ? kSlotNames[slot] : "";
}

// A slot that already holds an effect returns true without recompiling; a missing device or an
// out-of-range slot returns false and touches nothing.
bool CreateBuiltInEffect(Renderer& r, int slot) {
    if (slot < 0 || slot >= Renderer::kBuiltInEffects || !r.device) return false;
    if (r.effects[slot]) return true;
    const std::string_view text = EmbeddedEffectTextNamed(kSlotNames[slot]);
    if (text.empty()) {
        TraceEffect(slot, "the program holds no text for it");
        return false;
    }
    // The error buffer is released on both the success and the failure path below.
    ID3DXBuffer* errors = nullptr;
    const HRESULT result = D3DXCreateEffect(r.device, text.data(), static_cast<UINT>(text.size()), nullptr,
                                            nullptr, 0, nullptr, &r.effects[slot], &errors);
    if (FAILED(result) || !r.effects[slot]) {
        std::string reason = "cannot be created";
        if (errors) reason += std::string(": ") + static_cast<const char*>(errors->GetBufferPointer());
        TraceEffect(slot, reason.c_str());
        // The joined bump effect's failure also goes to the 3D log, with the compiler text when
        // there is any, while debug logging is on.
        if (slot == kJoinedBumpEffect && g_debugLog) {
            Log3D("error");
            if (errors) Log3D(static_cast<const char*>(errors->GetBufferPointer()));
        }
        // A partly returned effect is released so a failure always leaves the slot null.
        if (r.effects[slot]) r.effects[slot]->Release();
        r.effects[slot] = nullptr;
    }
    if (errors) errors->Release();
    return r.effects[slot] != nullptr;
}

bool CreateEnvironmentEffects(Renderer& r) {
    // effectsCreated is set only after both succeed, so a failure of the second retries at the
    // next call, and the first then returns at once because its slot is filled.
    if (r.effectsCreated) return true;
    if (!CreateBuiltInEffect(r, kEnvironmentEffect1) || !CreateBuiltInEffect(r, kEnvironmentEffect2))
        return false;
    r.effectsCreated = 1;
    return true;
}

bool CreateTwoTextureEffects(Renderer& r) {
    // Slots kTwoTextureEffectMM to kTwoTextureEffectAA in numeric order. An existing slot is
    // skipped, so its technique is kept, and the first failure stops the loop with the later slots
    // left empty.
    for (int slot = kTwoTextureEffectMM; slot <= kTwoTextureEffectAA; slot++) {
        if (r.effects[slot]) continue;
        if (!CreateBuiltInEffect(r, slot) || !GiveFirstValidTechnique(r, slot)) return false;
    }
    return true;
}

// Only the empty slots are made: an effect that exists is never created over.
bool CreateBumpEffects(Renderer& r) {
    return CreateBuiltInEffect(r, kThreeLightBumpEffect) && CreateBuiltInEffect(r, kLightmapBumpEffect);
}

bool CreateShadowEffects(Renderer& r) {
    // missing records which shadow slots were empty before this call, so the technique search
    // below runs only for effects made now.
    bool missing[kShadowEffects] = {};
    for (int k : kShadowCreationOrder) {
        missing[k] = !r.effects[kShadowEffect0 + k];
        if (missing[k] && !CreateBuiltInEffect(r, kShadowEffect0 + k)) return false;
    }
    // Techniques are chosen only once all ten slots exist; an effect whose search fails is
    // released, so the next draw finds its slot empty and creates it again.
    for (int k = 0; k < kShadowEffects; k++) {
        if (missing[k] && !GiveFirstValidTechnique(r, kShadowEffect0 + k)) return false;
    }
    return true;
}

// The environment pair is told first, and only while effectsCreated is set, then the other slots
// follow in kDeviceEventOrder; empty slots are skipped.
void Renderer::BuiltInEffectsLost() {
    if (effectsCreated) {
        for (int slot : {kEnvironmentEffect1, kEnvironmentEffect2})
            if (effects[slot]) effects[slot]->OnLostDevice();
    }
    for (int slot : kDeviceEventOrder)
        if (effects[slot]) effects[slot]->OnLostDevice();
}

// The same order as BuiltInEffectsLost, so the effects hear of the reset in the order they heard
// of the loss.
void Renderer::BuiltInEffectsReset() {
    if (effectsCreated) {
        for (int slot : {kEnvironmentEffect1, kEnvironmentEffect2})
            if (effects[slot]) effects[slot]->OnResetDevice();
    }
    for (int slot : kDeviceEventOrder)
        if (effects[slot]) effects[slot]->OnResetDevice();
}

// The HRESULT of SetInt is dropped.
void SetEffectInt(ID3DXEffect* effect, const char* name, int value) {
    effect->SetInt(name, value);
}

void SelectFirstValidTechnique(ID3DXEffect* effect) {
    D3DXHANDLE technique = nullptr;
    // A failed search resets the handle to null, so the effect never gets a handle written by a
    // failed call.
    if (FAILED(effect->FindNextValidTechnique(nullptr, &technique))) technique = nullptr;
    effect->SetTechnique(technique);
}
