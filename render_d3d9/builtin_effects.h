#pragma once
// The renderer's nineteen built-in effects: which text each slot of Renderer::effects holds, and their
// creation, which the drawing does on first use.

#include "render_shared/builtin_effect_slots.h"

constexpr int kLightmapBumpEffect = 6;
constexpr int kThreeLightBumpEffect = 7;
constexpr int kJoinedBumpEffect = 8;
// Shadow effect k (0 to 9) is slot kShadowEffect0 + k.
constexpr int kShadowEffect0 = 9;
constexpr int kShadowEffects = 10;

// The name of the text a slot is made from (the file in render_d3d9/effects without ".fx").
const char* BuiltInEffectName(int slot);

// Creates the effect of an empty slot from its text; true when the slot holds an effect afterwards.
bool CreateBuiltInEffect(Renderer& r, int slot);
// Both environment effects, then effectsCreated; true when they exist.
bool CreateEnvironmentEffects(Renderer& r);
// Each missing two-texture effect, given its first valid technique.
bool CreateTwoTextureEffects(Renderer& r);
// The three-light and the lightmap bump effects, in that order.
bool CreateBumpEffects(Renderer& r);
// The missing shadow effects, each given its first valid technique.
bool CreateShadowEffects(Renderer& r);
