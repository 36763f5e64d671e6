#pragma once
// Stand-in until the renderer object arrives: only the fields the texture code reads.

#include "engine/options.h"
#include "platform/d3d9/d3d9.h"

struct TextureManager;

struct Renderer {
    RendererOptions options;
    TextureManager* textures = nullptr;
    TextureManager* lightmapTextures = nullptr;
    IDirect3DDevice9* device = nullptr;
    int screenWidth = 1024;
    int screenHeight = 768;
};
