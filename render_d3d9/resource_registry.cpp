#include "render_d3d9/resource_registry.h"

ResourceRegistry g_resourceRegistry;

// Render geometry enters the registry when it is created; until a geometry type registers here there
// is nothing for the walkers to visit.
void ResourceRegistry::RemoveFirstForDevice(IDirect3DDevice9*) {}
void ResourceRegistry::EffectsLost(IDirect3DDevice9*) {}
void ResourceRegistry::EffectsReset(IDirect3DDevice9*) {}
void ResourceRegistry::ReleaseBuffers(IDirect3DDevice9*) {}
void ResourceRegistry::RestoreBuffers(IDirect3DDevice9*) {}
