#include <cassert>

#include "render_d3d8/renderer.h"

// The built-in effects are created by the drawing code on first use, through the effect library;
// until that code exists every slot stays empty, and these have nothing to tell.
void Renderer::BuiltInEffectsLost() {
    for (ID3DXEffect* effect : effects) assert(!effect);
}

void Renderer::BuiltInEffectsReset() {
    for (ID3DXEffect* effect : effects) assert(!effect);
}

void Renderer::ReleaseBuiltInEffects() {
    for (ID3DXEffect*& effect : effects) {
        assert(!effect);
        effect = nullptr;
    }
    effectsCreated = 0;
}

// Selects the techniques of the bump effects that exist; none do yet.
void Renderer::ChooseBumpTechnique() {}
