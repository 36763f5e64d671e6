#pragma once
// The slots of Renderer::effects that both programs fill alike: the environment map lit by one light
// or two, and the two-texture effects named by the operation of stage 0 then stage 1 (M modulates,
// A adds). Each program's builtin_effects.h names the slots from 6 on. Below them, the effect calls the
// shared code makes and each program defines through its own effect library.

#include "render_shared/renderer.h"

constexpr int kEnvironmentEffect1 = 0;
constexpr int kEnvironmentEffect2 = 1;
constexpr int kTwoTextureEffectMM = 2;
constexpr int kTwoTextureEffectMA = 3;
constexpr int kTwoTextureEffectAM = 4;
constexpr int kTwoTextureEffectAA = 5;

// The two-texture slot for the stage operations in force.
inline int TwoTextureSlot(const Renderer& r) {
    const bool add0 = r.stage0ColorOp == D3DTOP_ADD;
    const bool add1 = r.stage1ColorOp == D3DTOP_ADD;
    return add0 ? (add1 ? kTwoTextureEffectAA : kTwoTextureEffectAM)
                : (add1 ? kTwoTextureEffectMA : kTwoTextureEffectMM);
}

// Each program makes its effects from its own texts, on first use.
// The name of the text a slot is made from ("EnvMapEffect" ...), empty outside 0..18.
const char* BuiltInEffectName(int slot);
// Creates the effect of an empty slot from its text; true when the slot holds an effect afterwards.
bool CreateBuiltInEffect(Renderer& r, int slot);
// Both environment effects, then effectsCreated; true when they exist.
bool CreateEnvironmentEffects(Renderer& r);
// Each missing two-texture effect, given its first valid technique.
bool CreateTwoTextureEffects(Renderer& r);
// The missing shadow effects, each given its first valid technique.
bool CreateShadowEffects(Renderer& r);

// The effect's first valid technique made current.
void SelectFirstValidTechnique(ID3DXEffect* effect);
// An integer effect parameter.
void SetEffectInt(ID3DXEffect* effect, const char* name, int value);
