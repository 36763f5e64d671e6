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

// The three-light and the lightmap bump effects, in that order.
bool CreateBumpEffects(Renderer& r);
