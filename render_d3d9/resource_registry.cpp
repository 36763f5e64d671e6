#include "render_d3d9/resource_registry.h"

#include <cassert>

#include "render_d3d9/render_geometry.h"

ResourceRegistry g_resourceRegistry;

namespace {

bool OwnsEffect(const RenderGeometry& geometry) {
    return (geometry.flags & kGeometryEffect) && !geometry.sharedEffect && geometry.effect;
}

// The effect library is not part of the renderer yet and nothing hands a geometry an effect; the
// walkers already pick the entries whose effects must hear of a reset.
void TellEffectLost(ID3DXEffect* effect) {
    assert(!effect);
}
void TellEffectReset(ID3DXEffect* effect) {
    assert(!effect);
}

}  // namespace

bool ResourceRegistry::Contains(const RenderGeometry* geometry) const {
    for (const auto* node = entries.first; node; node = node->next) {
        if (node->data == geometry) return true;
    }
    return false;
}

void ResourceRegistry::Add(RenderGeometry* geometry) {
    if (!Contains(geometry)) entries.AddLast(geometry);
}

void ResourceRegistry::Remove(RenderGeometry* geometry) {
    for (auto* node = entries.First(); node; node = entries.Next()) {
        if (node->data == geometry) {
            entries.RemoveAtCursor();
            return;
        }
    }
}

void ResourceRegistry::RemoveFirstForDevice(IDirect3DDevice9* device) {
    for (auto* node = entries.First(); node; node = entries.Next()) {
        if (node->data->device == device) {
            entries.RemoveAtCursor();
            return;
        }
    }
}

void ResourceRegistry::EffectsLost(IDirect3DDevice9* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device && OwnsEffect(*node->data)) TellEffectLost(node->data->effect);
    }
}

void ResourceRegistry::EffectsReset(IDirect3DDevice9* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device && OwnsEffect(*node->data)) TellEffectReset(node->data->effect);
    }
}

void ResourceRegistry::ReleaseBuffers(IDirect3DDevice9* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device) node->data->ReleaseDeviceBuffers();
    }
}

void ResourceRegistry::RestoreBuffers(IDirect3DDevice9* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device) node->data->RestoreDeviceBuffers();
    }
}
