/*
 * Keeps a list of render geometries, without owning them, so that a device loss or reset reaches
 * each one. Add keeps each pointer only once. Remove and RemoveFirstForDevice each delete only the
 * first matching entry through the list's cursor. The four walkers visit only the entries whose
 * device matches. EffectsLost and EffectsReset notify only the effects a geometry owns, while
 * ReleaseBuffers and RestoreBuffers drop and rebuild each geometry's device buffers.
 */
#include "render_shared/resource_registry.h"

#include "render_shared/builtin_effect_slots.h"
#include "renderer_interface.h"

ResourceRegistry g_resourceRegistry;

namespace {

// A geometry owns its effect only when the effect flag is set, the effect is not shared and the
// pointer is non-null, so shared effects get no lost or reset call here.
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

void ResourceRegistry::RemoveFirstForDevice(RenderDevice* device) {
    for (auto* node = entries.First(); node; node = entries.Next()) {
        if (node->data->device == device) {
            entries.RemoveAtCursor();
            return;
        }
    }
}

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
        // Once the effect is reset, a technique is picked again.
        SelectFirstValidTechnique(geometry->effect);
    }
}

void ResourceRegistry::ReleaseBuffers(RenderDevice* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device) node->data->ReleaseDeviceBuffers();
    }
}

void ResourceRegistry::RestoreBuffers(RenderDevice* device) {
    for (auto* node = entries.first; node; node = node->next) {
        if (node->data->device == device) node->data->RestoreDeviceBuffers();
    }
}
