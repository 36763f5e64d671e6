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

// Selects the techniques of the bump effects that exist; none do yet.
void Renderer::ChooseBumpTechnique() {}

namespace {

bool OwnsEffect(const RenderGeometry& geometry) {
    return (geometry.flags & kGeometryEffect) && !geometry.sharedEffect && geometry.effect;
}

}  // namespace

void ResourceRegistry::EffectsLost(RenderDevice* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device && OwnsEffect(*node->data)) node->data->effect->OnLostDevice();
    }
}

void ResourceRegistry::EffectsReset(RenderDevice* device) {
    for (auto* node = entries.first; node; node = node->next) {
        RenderGeometry* geometry = node->data;
        if (geometry->device != device || !OwnsEffect(*geometry)) continue;
        geometry->effect->OnResetDevice();
        D3DXTECHNIQUE_DESC technique{};
        if (SUCCEEDED(geometry->effect->FindNextValidTechnique(nullptr, &technique))) {
            geometry->effect->SetTechnique(technique.Name);
        }
    }
}
