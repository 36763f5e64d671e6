#include <cassert>

#include "platform/d3dx/d3dx8.h"
#include "renderer_interface.h"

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

void SelectFirstValidTechnique(ID3DXEffect* effect) {
    D3DXTECHNIQUE_DESC technique{};
    if (SUCCEEDED(effect->FindNextValidTechnique(nullptr, &technique))) effect->SetTechnique(technique.Name);
}
