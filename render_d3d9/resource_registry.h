#pragma once

#include "engine/list.h"

class IDirect3DDevice9;
struct RenderGeometry;

// Every render geometry, so that a device reset can drop and rebuild its device buffers. The list does
// not own the geometry. Walkers visit the entries of one device.
struct ResourceRegistry {
    List<RenderGeometry*> entries;

    void RemoveFirstForDevice(IDirect3DDevice9* device);
    void EffectsLost(IDirect3DDevice9* device);
    void EffectsReset(IDirect3DDevice9* device);
    void ReleaseBuffers(IDirect3DDevice9* device);
    void RestoreBuffers(IDirect3DDevice9* device);
};

extern ResourceRegistry g_resourceRegistry;
