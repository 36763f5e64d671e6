/*
 * Defines the process-wide renderer, its active-renderer pointer and the device capability flags,
 * and seeds the named options with defaults. The constructor sets the options before creating two
 * texture managers, each pointed back at this renderer. Shutdown releases effects, resources,
 * saved surfaces and render targets before the device and Direct3D object, then marks the adapter
 * as -1.
 */
#include "render_d3d8/renderer.h"

#include <cstdlib>

#include "render_d3d9/common/release.h"
#include "render_d3d9/shared/resource_registry.h"
#include "render_d3d9/shared/texture_manager.h"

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
    {"Render Target", 20},
    {"Env Mapping", 1},
    {"Synchro VBL", 1},
    {"Screen", 1},
    {"Hardware VP : enabling", 1},
    {"ZBuffer : fail", 0},
    {"Texture : 32bits", 0},
    {"Texture : mipmap", 0},
    {"Texture : clamp", 0},
    {"Texture : max width", 256},
    {"Bump : fast draw", 0},
    {"Bump : enhanced value", 0},
    {"Bump : animated", 0},
    {"Shadows : draw", 1},
    {"Shadows : stencil", 0},
    {"MGA : draw", 1},
    {"MGA : env extern", 1},
    {"Lightmaps : Backup", 1},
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
    // Each pixel copy is freed before Clear drops the nodes that point to it.
    for (auto* node = lightmaps.first; node; node = node->next) std::free(node->data.pixelCopy);
    lightmaps.Clear();
    delete textures;
    delete lightmapTextures;
    options.options.Clear();
    // The global pointer is cleared only while it still names this renderer.
    if (g_activeRenderer == this) g_activeRenderer = nullptr;
}

void Renderer::SetDefaultOptions() {
    for (const OptionDefault& option : kOptionDefaults) *OptionValueRef(option.name) = option.value;
}

// Find-or-add: an unknown name is created and its slot returned, so any caller may write to any
// name.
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

void Renderer::Shutdown() {
    g_resourceRegistry.RemoveFirstForDevice(device);
    ReleaseBuiltInEffects();
    ReleaseDefaultResources();
    FreeLightmapPageMaps();
    DeleteTextureGroup();
    ReleaseAndClear(backBuffer);
    ReleaseAndClear(savedRenderTarget);
    ReleaseAndClear(savedDepthSurface);
    // Reset after the saved surfaces are released, so a later return to the back buffer does not
    // try to restore them.
    renderTargetState = kBackBufferState;
    if (renderTargetSupport) ReleaseRenderTargets();
    // The tween shader is deleted while the device is still held, before the device is released.
    if (device && tweenVertexShader) device->DeleteVertexShader(tweenVertexShader);
    tweenVertexShader = 0;
    ReleaseAndClear(device);
    ReleaseAndClear(d3d);
    adapter = -1;
}
