#pragma once

#include "engine/list.h"

class IDirect3DDevice8;
struct RenderGeometry;

// Every render geometry, so that a device reset can drop and rebuild its device buffers. The list does
// not own the geometry. Walkers visit the entries of one device and never change the list.
struct ResourceRegistry {
    List<RenderGeometry*> entries;

    // Appends the geometry unless it is already in the list.
    void Add(RenderGeometry* geometry);
    void Remove(RenderGeometry* geometry);
    bool Contains(const RenderGeometry* geometry) const;
    void RemoveFirstForDevice(IDirect3DDevice8* device);
    void EffectsLost(IDirect3DDevice8* device);
    void EffectsReset(IDirect3DDevice8* device);
    void ReleaseBuffers(IDirect3DDevice8* device);
    void RestoreBuffers(IDirect3DDevice8* device);
};

extern ResourceRegistry g_resourceRegistry;
