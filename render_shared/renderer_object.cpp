// The renderer object's parts that do not call the device: globals, option defaults, construction,
// teardown of what it owns and the release of the default-pool resources.
#include <cstdlib>

#include "render_common/release.h"
#include "renderer_interface.h"

Renderer g_renderer;
Renderer* g_activeRenderer = nullptr;

std::uint8_t g_capsMultitexture = 0;
std::uint8_t g_capsDot3 = 0;
std::uint8_t g_capsPixelShader14 = 0;
std::uint8_t g_hardwareVertexProcessing = 0;

namespace {

struct OptionDefault {
    const char* name;
    int value;
};

constexpr OptionDefault kOptionDefaults[] = {
    {kOptionRenderTarget, 20},
    {kOptionEnvMapping, 1},
    {kOptionSynchroVbl, 1},
    {kOptionScreen, 1},
    {kOptionHardwareVp, 1},
    {kOptionZBufferFail, 0},
    {kOptionTexture32Bits, 0},
    {kOptionTextureMipmap, 0},
    {kOptionTextureClamp, 0},
    {kOptionTextureMaxWidth, 256},
    {kOptionBumpFastDraw, 0},
    {kOptionBumpEnhanced, 0},
    {kOptionBumpAnimated, 0},
    {kOptionShadowsDraw, 1},
    {kOptionShadowsStencil, 0},
    {kOptionBatchBlend, 1},
    {kOptionEnvExtern, 1},
    {kOptionLightmapBackup, 1},
};

}  // namespace

Renderer::Renderer() {
    SetDefaultOptions();
    lightmapTextures = new TextureManager;
    lightmapTextures->SetRenderer(this);
    textures = new TextureManager;
    textures->SetRenderer(this);
}

Renderer::~Renderer() {
    for (auto* node = lightmaps.first; node; node = node->next) std::free(node->data.pixelCopy);
    lightmaps.Clear();
    delete textures;
    delete lightmapTextures;
    options.options.Clear();
    if (g_activeRenderer == this) g_activeRenderer = nullptr;
}

void Renderer::SetDefaultOptions() {
    for (const OptionDefault& option : kOptionDefaults) *OptionValueRef(option.name) = option.value;
}

int* Renderer::OptionValueRef(const char* name) {
    RendererOption* option = options.Find(name);
    if (!option) option = options.Add(name);
    return &option->value;
}

void Renderer::ReleaseDefaultResources() {
    dynamicGeometry.Release();
    ReleaseAndClear(defaultTexture);
    // The shadow drawing's triangle buffer is the renderer's too: left alive it would keep the device.
    ReleaseAndClear(triangleVertexBuffer);
}
