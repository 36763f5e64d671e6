/*
 * Maps each built-in effect slot to a trace name and an embedded effect text, creates the effects
 * from those texts with D3DX into Renderer::effects, and passes lost and reset device events to
 * the slots that hold an effect. The group creators (environment, two-texture, shadow) call
 * CreateBuiltInEffect for each slot. The two-texture and shadow groups then pick the first valid
 * technique, and a slot whose effect has none is emptied so that a later call tries again. Slots
 * outside 0..kBuiltInEffects-1 give an empty name, an empty text or false.
 */
#include "render_d3d8/builtin_effects.h"

#include <cstdio>

#include "engine/trace.h"
#include "platform/d3dx/d3dx8.h"
#include "render_common/embedded_effect_texts.h"
#include "renderer_interface.h"

// -1 matches no slot, so no creation is forced to fail until a test sets it.
int g_failBuiltInEffectSlot = -1;

namespace {

// Indexed by slot number and read only for trace messages.
const char* const kSlotNames[Renderer::kBuiltInEffects] = {
    "EnvMapEffect",
    "LitEnvMapEffect",
    "ModulateModulateEffect",
    "ModulateAddEffect",
    "AddModulateEffect",
    "AddAddEffect",
    "BumpEffect",
    "AnimatedBumpEffect",
    "ParallaxBumpEffect",
    "ShadowZPassEffect",
    "ShadowZPassChainedEffect",
    "ShadowExtrudeEffect",
    "ShadowExtrudeChainedEffect",
    "ShadowZPassTweenEffect",
    "ShadowZPassTweenChainedEffect",
    "ShadowZFailEffect",
    "ShadowZFailChainedEffect",
    "ShadowZFailTweenEffect",
    "ShadowZFailTweenChainedEffect",
};

// The file of effects/ that holds each slot's text; the bump slots' texts are the bump drawing's.
const char* const kSlotFiles[Renderer::kBuiltInEffects] = {
    "env_map",
    "lit_env_map",
    "two_texture_mm",
    "two_texture_ma",
    "two_texture_am",
    "two_texture_aa",
    nullptr,
    nullptr,
    nullptr,
    "shadow_zpass",
    "shadow_zpass_chained",
    "shadow_extrude",
    "shadow_extrude_chained",
    "shadow_zpass_tween",
    "shadow_zpass_tween_chained",
    "shadow_zfail",
    "shadow_zfail_chained",
    "shadow_zfail_tween",
    "shadow_zfail_tween_chained",
};

// The order in which the effects hear of a lost device and of its reset.
constexpr int kDeviceEventOrder[] = {
    kEnvironmentEffect1,         kEnvironmentEffect2,          kTwoTextureEffectMM,        kTwoTextureEffectAM,
    kTwoTextureEffectMA,    kTwoTextureEffectAA,             kShadowZPassEffect,             kShadowZPassTweenEffect,
    kShadowZFailEffect,    kShadowZFailChainedEffect, kShadowZFailTweenEffect,        kShadowZFailTweenChainedEffect,
    kShadowZPassChainedEffect, kShadowZPassTweenChainedEffect, kShadowExtrudeEffect, kShadowExtrudeChainedEffect,
    6 /* BumpEffect */,    8 /* ParallaxBumpEffect */, 7 /* AnimatedBumpEffect */,
};
// Only the length is checked, so a repeated entry would notify one effect twice and leave another
// unnotified.
static_assert(std::size(kDeviceEventOrder) == Renderer::kBuiltInEffects);

void TraceEffect(int slot, const char* what) {
    char text[160];
    // Text longer than 159 characters is cut off, and an out-of-range slot prints an empty name.
    std::snprintf(text, sizeof text, "built-in effect %s: %s", BuiltInEffectName(slot), what);
    Trace(text);
}

}  // namespace

const char* BuiltInEffectName(int slot) {
    return slot >= 0 && slot < Renderer::kBuiltInEffects ? kSlotNames[slot] : "";
}

std::string_view BuiltInEffectText(int slot) {
    if (slot < 0 || slot >= Renderer::kBuiltInEffects || !kSlotFiles[slot]) return {};
    return EmbeddedEffectTextNamed(kSlotFiles[slot]);
}

bool CreateBuiltInEffect(Renderer& r, int slot) {
    if (slot < 0 || slot >= Renderer::kBuiltInEffects || !r.device) return false;
    // An effect already in the slot counts as success, so repeated calls neither leak nor replace
    // it.
    if (r.effects[slot]) return true;
    const std::string_view text = BuiltInEffectText(slot);
    // The bump slots, whose file entry is null, end here with a trace and false.
    if (text.empty()) {
        TraceEffect(slot, "the program holds no text for it");
        return false;
    }
    // The hook is tested first so D3DX is never asked for that slot, and a success that leaves the
    // slot null is still treated as a failure.
    if (slot == g_failBuiltInEffectSlot ||
        FAILED(D3DXCreateEffect(r.device, text.data(), static_cast<UINT>(text.size()), &r.effects[slot])) ||
        !r.effects[slot]) {
        TraceEffect(slot, "cannot be created");
        // Whatever the failed creation left in the slot is released before the slot is cleared.
        if (r.effects[slot]) r.effects[slot]->Release();
        r.effects[slot] = nullptr;
        return false;
    }
    return true;
}

bool ChooseFirstValidTechnique(Renderer& r, int slot) {
    ID3DXEffect* effect = r.effects[slot];
    if (!effect) return false;
    // A null first argument starts the search at the effect's first technique.
    D3DXTECHNIQUE_DESC technique{};
    if (SUCCEEDED(effect->FindNextValidTechnique(nullptr, &technique)) &&
        SUCCEEDED(effect->SetTechnique(technique.Name))) {
        return true;
    }
    TraceEffect(slot, "no technique this device can draw");
    effect->Release();
    r.effects[slot] = nullptr;
    return false;
}

// Only empty slots are made, so a pair half made by an earlier failure loses nothing it holds.
bool CreateEnvironmentEffects(Renderer& r) {
    // The flag is set only once both effects exist, and no technique is chosen for them here.
    if (r.effectsCreated) return true;
    if (!CreateBuiltInEffect(r, kEnvironmentEffect1) || !CreateBuiltInEffect(r, kEnvironmentEffect2)) return false;
    r.effectsCreated = 1;
    return true;
}

bool CreateTwoTextureEffects(Renderer& r) {
    // A slot that already holds an effect is skipped, and the first failure stops the loop with
    // the later slots still empty.
    for (int slot = kTwoTextureEffectMM; slot <= kTwoTextureEffectAA; slot++) {
        if (r.effects[slot]) continue;
        if (!CreateBuiltInEffect(r, slot) || !ChooseFirstValidTechnique(r, slot)) return false;
    }
    return true;
}

bool CreateShadowEffects(Renderer& r) {
    // Marks the slots created by this call, indexed by slot number, so only those get a technique
    // chosen after every creation has succeeded.
    bool made[Renderer::kBuiltInEffects] = {};
    for (int slot = kShadowZPassEffect; slot <= kShadowZFailTweenChainedEffect; slot++) {
        if (r.effects[slot]) continue;
        if (!CreateBuiltInEffect(r, slot)) return false;
        made[slot] = true;
    }
    for (int slot = kShadowZPassEffect; slot <= kShadowZFailTweenChainedEffect; slot++) {
        if (made[slot] && !ChooseFirstValidTechnique(r, slot)) return false;
    }
    return true;
}

// Every effect that exists hears of it, the half of an environment pair made before a failure too.
void Renderer::BuiltInEffectsLost() {
    // Empty slots are skipped, so the events are safe to send after partial creation.
    for (int slot : kDeviceEventOrder)
        if (effects[slot]) effects[slot]->OnLostDevice();
}

void Renderer::BuiltInEffectsReset() {
    for (int slot : kDeviceEventOrder)
        if (effects[slot]) effects[slot]->OnResetDevice();
}

void SetEffectInt(ID3DXEffect* effect, const char* name, int value) {
    // A negative value wraps, for example -1 becomes 0xFFFFFFFF, and the result of SetDword is
    // ignored.
    effect->SetDword(name, static_cast<DWORD>(value));
}

void SelectFirstValidTechnique(ID3DXEffect* effect) {
    D3DXTECHNIQUE_DESC technique{};
    // Unlike ChooseFirstValidTechnique, a failed search keeps the effect and its current technique
    // and traces nothing.
    if (SUCCEEDED(effect->FindNextValidTechnique(nullptr, &technique))) effect->SetTechnique(technique.Name);
}
