/*
 * Keeps a list of render geometries by pointer so device loss and reset can act on one device's
 * entries. For those entries it passes loss and reset to effects, then reselects a technique, and
 * releases and restores device buffers. Walks follow node links without changing the list. Removal
 * uses the list's cursor and stops at the first match.
 */
#include "render_d3d8/resource_registry.h"

#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/render_geometry.h"

ResourceRegistry g_resourceRegistry;

namespace {

// Only a geometry flagged as having an effect, with a non-null effect of its own, counts. A shared
// effect is skipped.
bool OwnsEffect(const RenderGeometry& geometry) {
    return (geometry.flags & kGeometryEffect) && !geometry.sharedEffect && geometry.effect;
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

// Removes at most one entry: the first whose device matches.
void ResourceRegistry::RemoveFirstForDevice(IDirect3DDevice8* device) {
    for (auto* node = entries.First(); node; node = entries.Next()) {
        if (node->data->device == device) {
            entries.RemoveAtCursor();
            return;
        }
    }
}

void ResourceRegistry::EffectsLost(IDirect3DDevice8* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device && OwnsEffect(*node->data)) node->data->effect->OnLostDevice();
    }
}

void ResourceRegistry::EffectsReset(IDirect3DDevice8* device) {
    for (auto* node = entries.first; node; node = node->next) {
        RenderGeometry* geometry = node->data;
        if (geometry->device != device || !OwnsEffect(*geometry)) continue;
        geometry->effect->OnResetDevice();
        D3DXTECHNIQUE_DESC technique{};
        // After reset the first technique the device can draw is selected. When none is found, no
        // technique is set here.
        if (SUCCEEDED(geometry->effect->FindNextValidTechnique(nullptr, &technique))) {
            geometry->effect->SetTechnique(technique.Name);
        }
    }
}

void ResourceRegistry::ReleaseBuffers(IDirect3DDevice8* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device) node->data->ReleaseDeviceBuffers();
    }
}

void ResourceRegistry::RestoreBuffers(IDirect3DDevice8* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device) node->data->RestoreDeviceBuffers();
    }
}
