/*
 * Builds the renderer with its texture options and two texture managers, one of them for
 * lightmaps, and sends the batched 2D triangles as one draw.
 */
#include "render_d3d9/renderer.h"

#include "render_d3d9/texture_manager.h"

// Stand-in until the renderer object arrives.

Renderer::Renderer() {
    for (const char* name : {"Texture : 32bits", "Texture : mipmap", "Texture : clamp"}) options.Add(name);
    options.Add("Texture : max width")->value = 256;
    options.Add("Screen")->value = 1;
    lightmapTextures = new TextureManager;
    lightmapTextures->SetRenderer(this);
    textures = new TextureManager;
    textures->SetRenderer(this);
}

Renderer::~Renderer() {
    delete textures;
    delete lightmapTextures;
    options.options.Clear();
}

void Renderer::Flush2D() {
    // An empty batch, a batch without vertex storage or a missing device draws nothing and keeps
    // its count.
    if (batch2D.triangleCount <= 0 || !batch2D.vertices || !device) return;
    device->SetFVF(kFvf2D);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(batch2D.triangleCount),
                            batch2D.vertices.get(), sizeof(Vertex2D));
    batch2D.triangleCount = 0;
}
