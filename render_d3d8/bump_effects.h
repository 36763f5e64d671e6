#pragma once
// The built-in bump effects: their slots among the renderer's built-in effects, their texts, their
// creation and the choice of their techniques.

struct Renderer;

constexpr int kBumpEffectSlot = 6;
constexpr int kAnimatedBumpEffectSlot = 7;
constexpr int kParallaxBumpEffectSlot = 8;

// The technique name of the bump and animated bump effects for the options and the device.
const char* BumpTechniqueName(bool flat, int fastDraw, bool multitexture, bool dot3, bool pixelShader14);

// Creates whichever of the bump and animated bump effects does not exist yet; false when either is
// still missing afterwards.
bool CreateBumpEffects(Renderer& r);
// Creates the parallax effect when it does not exist yet; false when it still does not.
bool CreateParallaxBumpEffect(Renderer& r);
