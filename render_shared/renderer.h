#pragma once

#include <cstdint>

#include "engine/maths.h"
#include "engine/options.h"
#include "render_common/batch2d.h"
#include "render_common/light_slot.h"
#include "render_common/lightmap_cells.h"
#include "render_common/render_state_names.h"
#include "render_shared/render_geometry.h"
// This program's device types under the shared names, and the extras of its renderer.
#include "renderer_extras.h"

struct MeshInstance;
struct MeshObject;
struct TextureManager;
struct TextureMaterial;

// The one object through which the system draws (g_renderer): the device and what it owns, the
// options, the light slots, the render targets, the 2D batch and the screen size. Both programs declare
// it here, each with its own device types (interface/renderer_device.h) and extras
// (interface/renderer_extras.h); the calls only one program has are free functions declared there.
struct Renderer {
    static constexpr int kLights = 1024;
    static constexpr int kMaxRenderTargets = 8;
    static constexpr int kBuiltInEffects = 19;
    static constexpr int kLightmapPages = 1024;
    static constexpr int kBackBufferState = kDrawBackBuffer;  // renderTargetState while drawing to the back buffer
    static constexpr int kNoTexture = -555;

    RendererOptions options;
    int renderTargetState = kBackBufferState;
    int textureOffset1 = 1;
    std::uint8_t stencil = 0;
    int renderTargetCount = 0;
    std::uint8_t lightInUse[kLights] = {};
    std::uint8_t specularEnabled = 1;
    int textureOffset2 = 0;
    int textureOffset3 = 0;
    int frameVertexCount = 0;
    int frameTriangleCount = 0;
    void* lightmapPages[kLightmapPages] = {};
    int renderTargetSizes[kMaxRenderTargets] = {128, 256, 256, 256, 256, 256, 256, 256};
    std::uint8_t renderTargetSizesSet = 0;
    TextureManager* textures = nullptr;
    TextureManager* lightmapTextures = nullptr;
    Batch2D batch2D;
    // What only one program's renderer keeps.
    RendererExtras extras;
    ID3DXEffect* currentBumpEffect = nullptr;
    ID3DXEffect* currentJoinedEffect = nullptr;
    ID3DXEffect* effects[kBuiltInEffects] = {};
    std::uint8_t effectsCreated = 0;
    int adapter = -1;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    D3DFORMAT renderTargetFormat = D3DFMT_UNKNOWN;
    D3DFORMAT renderTargetDepthFormat = D3DFMT_UNKNOWN;
    D3DFORMAT format16 = D3DFMT_R5G6B5;
    D3DFORMAT depthFormat16 = D3DFMT_UNKNOWN;
    D3DFORMAT format32 = D3DFMT_X8R8G8B8;
    D3DFORMAT depthFormat32 = D3DFMT_UNKNOWN;
    D3DFORMAT formatOther = D3DFMT_X8R8G8B8;
    D3DFORMAT depthFormatOther = D3DFMT_UNKNOWN;
    RenderTexture* defaultTexture = nullptr;
    RenderBaseTexture* effectInputTextures[6] = {};
    RenderDirect3D* d3d = nullptr;
    RenderDevice* device = nullptr;
    RenderTexture* renderTargetTextures[kMaxRenderTargets] = {};
    RenderSurface* renderTargetSurfaces[kMaxRenderTargets] = {};
    RenderSurface* renderTargetDepthSurfaces[kMaxRenderTargets] = {};
    RenderViewport renderTargetViewports[kMaxRenderTargets] = {};
    RenderSurface* backBuffer = nullptr;
    RenderSurface* savedRenderTarget = nullptr;
    RenderSurface* savedDepthSurface = nullptr;
    D3DPRESENT_PARAMETERS presentParameters = {};
    RenderViewport viewport = {};
    RenderViewport savedViewport = {};
    RenderVertexBuffer* triangleVertexBuffer = nullptr;
    int stage0ColorOp = D3DTOP_MODULATE;
    int stage1ColorOp = D3DTOP_MODULATE;
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    int screenWidth = 1024;
    int screenHeight = 768;
    float aspectFactor = 1.0f;
    float projectionDistance = 768.0f;
    float nearClip = 0.1f;
    float farClip = 3000.0f;
    std::uint8_t renderTargetSupport = 0;
    int renderTargetBaseSize = 256;
    LightSlot lights[kLights];
    RenderGeometry* currentObject = nullptr;
    RenderGeometry* shadowGeometry = nullptr;
    RenderGeometry dynamicGeometry;
    List<LightmapRecord> lightmaps;
    // The grid divisor the page maps were laid out with, taken when page 0 is made.
    int lightmapDivisor = 16;
    int boundTexture0 = kNoTexture;
    int boundTexture1 = kNoTexture;
    float ambient[3] = {};

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void SetWindow(HWND handle) { window = handle; }
    void SetInstance(HINSTANCE handle) { instance = handle; }
    void SetAspectFactor(float factor) { aspectFactor = factor; }
    // 1, or 0 when no device could be created. The first call creates the device, later ones reset it
    // to the new size.
    int InitDevice(int width, int height, int mode);
    void CreateDefaultResources();
    void ReleaseDefaultResources();
    void Shutdown();
    void SetDefaultOptions();
    int* OptionValueRef(const char* name);

    // Frame protocol: when BeginFrame returns false the pass draws nothing and calls neither EndFrame
    // nor Present.
    bool BeginFrame();
    void Clear();
    void ClearZ();
    void EndFrame();
    void Present();
    void SetFullViewport();

    // Render states: each family of commands takes its own values (render_common/render_state_names.h).
    void SetState(DepthBufferCommand what, StateSwitch value) { SetStateNumber(what, value); }
    void SetState(DepthBufferCommand what, TestSwitch value) { SetStateNumber(what, value); }
    void SetState(DepthBufferCommand what, Comparison value) { SetStateNumber(what, value); }
    void SetState(DepthBufferCommand what, DepthBufferValue value) { SetStateNumber(what, value); }
    void SetState(CullingCommand what, CullingValue value) { SetStateNumber(what, value); }
    void SetState(TextureStageCommand what, TextureStageValue value) { SetStateNumber(what, value); }
    void SetState(BlendingCommand what, BlendingValue value) { SetStateNumber(what, value); }
    void SetState(TextureCreationCommand what, TextureCreationValue value) { SetStateNumber(what, value); }
    void SetState(RenderTargetsCommand what, StateSwitch value) { SetStateNumber(what, value); }
    void SetState(RenderTargetsCommand what, RenderTargetsValue value) { SetStateNumber(what, value); }
    void SetState(DrawTargetCommand what, DrawTargetValue value) { SetStateNumber(what, value); }
    void SetState(SwitchCommand what, StateSwitch value) { SetStateNumber(what, value); }
    void SetState(NumberCommand what, StateNumber value) { SetStateNumber(what, value.value); }
    void SetState(StencilCommand what, StencilValue value) { SetStateNumber(what, value); }
    void SetState(SpecularCommand what, StateSwitch value) { SetStateNumber(what, value); }
    void SetState(SpecularCommand what, SpecularValue value) { SetStateNumber(what, value); }
    void SetState(EnvMappingCommand what, EnvMappingValue value) { SetStateNumber(what, value); }
    void SetState(ShadowDrawingCommand what, ShadowDrawingValue value) { SetStateNumber(what, value); }
    void SetState(BatchBlendCommand what, BatchBlendValue value) { SetStateNumber(what, value); }
    void SetState(EnvExternCommand what, EnvExternValue value) { SetStateNumber(what, value); }
    void SetState(AlphaTestCommand what, StateNumber reference) { SetStateNumber(what, reference.value); }
    void SetState(AlphaTestCommand what, Comparison value) { SetStateNumber(what, value); }
    void SetState(AlphaTestCommand what, TestSwitch value) { SetStateNumber(what, value); }
    void SetState(BumpCommand what, BumpValue value) { SetStateNumber(what, value); }
    void SetState(StencilShadowsCommand what, StencilShadowsValue value) { SetStateNumber(what, value); }
    void SetState(PresentIntervalCommand what, PresentIntervalValue value) { SetStateNumber(what, value); }
    void SetState(LightmapBackupCommand what, LightmapBackupValue value) { SetStateNumber(what, value); }
    // Any command with any number, the one implementation of the above; for tables that go through the
    // commands' numbers (tests, logs replayed). Code names its values through SetState.
    void SetStateNumber(int what, int value);

    // Camera and transforms; the projection comes from projectionDistance and the screen size.
    void SetProjection();
    void SetWorldMatrix(Matrix4 m);
    void SetViewMatrix(Matrix4 m);
    void SetAmbient(float r, float g, float b);
    // The world point one unit in front of the eye on the pick ray through pixel (x, y).
    Vector3 ScreenToRay(float x, float y);

    void SetPointLight(int slot, Vector3 position, float r, float g, float b, float attenuation, float range);
    void SetDirectionalLight(int slot, Vector3 direction, float r, float g, float b);
    void EnableLight(int slot);
    void DisableLight(int slot);
    // Nearest enabled light to p among slots 0 to 63, -1 when none; called as free functions.
    static int NearestLight(Renderer* r, Vector3 p);
    static int NearestLightExcept(Renderer* r, int except, Vector3 p);

    // 2D drawing in back-buffer pixels with the texture bound to stage 0.
    void DrawQuad2D(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1, float r,
                    float g, float b);
    void DrawQuad2DAlpha(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1,
                         float r, float g, float b, float a);
    void DrawLine2D(float x1, float y1, float x2, float y2, float r, float g, float b);
    void Flush2D();

    // Texture handles of the main texture manager; -k binds render-target texture k - 1.
    void CreateTextureAt(int handle, int size, const std::uint8_t* pixels, int sourceSize, int flags);
    int CreateTexture(int size, const std::uint8_t* pixels, int sourceSize, int flags);
    void DeleteTexture(int handle);
    void DeleteTextureGroup();
    void SetTextureGroup(const char* name);
    TextureMaterial* GetTextureMaterial(int handle);
    void BindTexture(int handle);
    void BindTexture1(int handle);
    void UpdateTextureRegion(int handle, int x, int y, int width, int height, const std::uint8_t* pixels);

    void SaveScreenshot(const char* prefix);
    void ChooseBumpTechnique();

    // Pieces shared by device creation, the reset in BeginFrame and the render-state command.
    void ResetLostDevice();
    void MakeRenderTargets();
    // After a reset: the targets again at their sizes and formats; failures are not examined.
    void RemakeRenderTargets();
    void ReleaseRenderTargets();
    void ApplyDeviceDefaults();
    void IssueLight(int slot);
    void ReissueLights();
    void RestoreBackBufferTarget();
    void SelectRenderTarget(int value);
    void BuiltInEffectsLost();
    void BuiltInEffectsReset();
    void ReleaseBuiltInEffects();

    // Lightmap pages in the lightmap texture manager, one occupancy map per page.
    void ResetLightmaps();
    // The new lightmap's index, or -1 when every page is full.
    int AllocLightmap();
    void UpdateLightmap(int index, const std::uint8_t* pixels);
    void FreeLightmaps();
    void NewLightmapPage(int page);
    void FreeLightmapPageMaps();
    int LightmapMapSide() const;
    // Null for an index without a record.
    const LightmapRecord* FindLightmap(int index);
    // A new batched geometry owned by the caller; null when a face group lies outside 0..7 or the
    // vertices would not fit 16-bit indices.
    RenderGeometry* BuildLightmappedGeometry(MeshObject* mesh, std::uint32_t flags);
    // Draws currentObject with the transforms and texture bindings in force.
    void DrawCurrentObject();
    // The caster's shadow on the receiver from point light slot `light`, built into shadowGeometry as
    // one batch per receiver patch and drawn unless "Shadows : draw" is 0.
    void DrawShadows(int light, MeshObject* caster, MeshInstance* receiver);
};

extern Renderer g_renderer;
// The first renderer whose InitDevice ran.
extern Renderer* g_activeRenderer;

// Written by the first InitDevice.
extern std::uint8_t g_capsMultitexture;
extern std::uint8_t g_capsDot3;
extern std::uint8_t g_capsPixelShader14;
extern std::uint8_t g_hardwareVertexProcessing;
