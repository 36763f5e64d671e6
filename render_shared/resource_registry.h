#pragma once

#include "engine/list.h"
#include "renderer_device.h"

struct RenderGeometry;

// Every render geometry, so that a device reset can drop and rebuild its device buffers. The list does
// not own the geometry. Walkers visit the entries of one device and never change the list.
struct ResourceRegistry {
    List<RenderGeometry*> entries;

    // Appends the geometry unless it is already in the list.
    void Add(RenderGeometry* geometry);
    void Remove(RenderGeometry* geometry);
    bool Contains(const RenderGeometry* geometry) const;
    void RemoveFirstForDevice(RenderDevice* device);
    void EffectsLost(RenderDevice* device);
    void EffectsReset(RenderDevice* device);
    void ReleaseBuffers(RenderDevice* device);
    void RestoreBuffers(RenderDevice* device);
};

extern ResourceRegistry g_resourceRegistry;
