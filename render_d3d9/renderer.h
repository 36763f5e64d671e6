#pragma once

#include <cstdint>

#include "engine/maths.h"
#include "engine/options.h"
#include "platform/d3d9/d3d9.h"
#include "render_d3d9/batch2d.h"
#include "render_d3d9/lightmap_atlas.h"
#include "render_d3d9/lights.h"
#include "render_d3d9/render_geometry.h"

class ID3DXEffect;
struct MeshFace;
struct MeshInstance;
struct MeshObject;
struct TextureManager;
struct TextureMaterial;

// The commands of Renderer::SetState: a command selects a group of states, a value one preset of it.
enum RenderStateCommand : int {
    kStateDepthBuffer = 1,
    kStateCulling = 4,
    kStateTextureStage0 = 5,
    kStateBlending = 6,
    kStateTextureCreation = 7,
    kStateRenderTargets = 8,
    kStateDrawTarget = 9,
    kStateLighting = 10,
    kStateDepthBias = 11,
    kStateStencil = 12,
    kStateDithering = 13,
    kStateTextureStage1 = 14,
    kStateSpecular = 15,
    kStateEnvMapping = 16,
    kStateShadowDrawing = 17,
    kStateBatchBlend = 18,
    kStateEnvExtern = 19,
    kStateTextureOffset1 = 20,
    kStateAlphaTest = 21,
    kStateVertexProcessing = 22,
    kStateBump = 23,
    kStateStencilShadows = 24,
    kStateTextureOffset2 = 25,
    kStateTextureOffset3 = 26,
    kStateBatch2D = 27,
    kStatePresentInterval = 28,
    kStateLightmapBackup = 29,
    kStateStencilAtEnd = 30,
    kStateClipping = 31,
};

// Values shared by several commands: off and on, and the comparison presets of the depth buffer,
// the alpha test and the stencil.
enum RenderStateValue : int {
    kStateOff = 0,
    kStateOn = 1,
    kCompareLess = 256,
    kCompareGreater = 257,
    kCompareAlways = 258,
    kCompareLessEqual = 259,
    kCompareGreaterEqual = 260,
    kCompareEqual = 261,
    kCompareNotEqual = 262,
    kCompareNever = 263,
    kTestOn = 264,
    kTestOff = 265,
    kCompareLessEqualToo = 266,  // the depth buffer's second name for kCompareLessEqual
};

// kStateDepthBuffer: kStateOff/kTestOff, kStateOn/kTestOn, the comparisons, and:
enum DepthBufferValue : int { kDepthWriteOff = 17 };

// kStateCulling (kStateOn is a culling value that sets nothing).
enum CullingValue : int { kCullNone = 0, kCullClockwise = 4, kCullCounterClockwise = 5 };

// kStateTextureStage0 and kStateTextureStage1.
enum TextureStageValue : int {
    kStageNoTextures = 0,
    kStageArguments = 1,
    kStageModulate = 6,
    kStageAdd = 46,
    kWrapOn = 47,  // stage 0 only
    kWrapOff = 48,
};

// kStateBlending (kStateOff turns blending off).
enum BlendingValue : int {
    kBlendAlpha = 1,
    kBlendAdditive = 18,
    kBlendMultiply = 49,
    kBlendInverseAlpha = 58,
};

// kStateTextureCreation.
enum TextureCreationValue : int {
    kClampOn = 8,
    kClampOff = 9,
    kMipmapOn = 15,
    kMipmapOff = 16,
    kTexture32BitsOff = 66,
    kTexture32BitsOn = 67,
};

// kStateRenderTargets: kStateOff, kStateOn (one target), the aspect, or a count of targets.
enum RenderTargetsValue : int {
    kTargetsKeepAspect = 36,
    kTargetsSquare = 37,
    kTargetCount1 = 38,  // up to kTargetCount8: count = value - kTargetCount1 + 1
    kTargetCount8 = 45,
};

// kStateDrawTarget: where drawing goes, then the pass preset of the same value.
enum DrawTargetValue : int {
    kDrawBackBuffer = 13,
    kDrawFirstTarget = 14,
    kDrawTarget0 = 38,  // up to kDrawTarget7: render target value - kDrawTarget0
    kDrawTarget7 = 45,
    kPassShadowVolume = 19,
    kPassShadowVolumeZFail = 34,
    kPassNormal = 20,
    kPassStencilTest = 21,
    kPassStencilTestDepthWrite = 57,
    kPassDepthOnly = 35,
};

// kStateStencil: the presets below 1,000, and two ranges that carry a reference.
enum StencilValue : int {
    kStencilIncrement = 22,
    kStencilDecrement = 23,
    kStencilReplaceOne = 24,
    kStencilReplaceZero = 65,
    kStencilIncrementSaturate = 32,
    kStencilDecrementSaturate = 33,
    kStencilEqualZero = 25,
    kStencilEqualOne = 26,
    kStencilNotEqualOne = 28,
    kStencilNotEqualZero = 29,
    kStencilLessEqualOne = 30,
    kStencilGreaterEqualOne = 31,
    kStencilAlwaysOne = kCompareAlways,
    kStencilCountOutside = 74,
    kStencilReplaceWhereNotZero = 75,
    kStencilReplaceWhereZero = 76,
    kStencilWriteReference = 1000,  // + reference, up to 2,000: write it everywhere
    kStencilTestReference = 2000,   // + reference: replace where the stencil equals it
};

// kStateSpecular: kStateOn, any other value off, or:
enum SpecularValue : int { kSpecularOnly = 54 };

// kStateEnvMapping, kStateShadowDrawing, kStateBatchBlend, kStateEnvExtern, kStateStencilShadows,
// kStatePresentInterval and kStateLightmapBackup set their option from these.
enum OptionPresetValue : int {
    kEnvMappingOff = 50,
    kEnvMappingOn = 51,
    kShadowsDrawOn = 52,
    kShadowsDrawOff = 53,
    kBatchBlendBoth = 52,
    kBatchBlendOpaque = 53,
    kBatchBlendBlended = 54,
    kEnvExternOn = 55,
    kStencilShadowsOne = 63,
    kStencilShadowsTwo = 64,
    kStencilShadowsOff = 73,
    kIntervalOne = 68,
    kIntervalImmediate = 69,
    kIntervalTwo = 73,
    kIntervalThree = 74,
    kLightmapBackupOn = 71,
    kLightmapBackupOff = 72,
};

// kStateBump: a mode in the low ten bits, or a high part that picks the enhanced value.
enum BumpValue : int {
    kBumpModeMask = 0x3FF,
    kBumpAnimatedOn = 59,
    kBumpAnimatedOff = 62,
    kBumpFastDrawOn = 60,
    kBumpFastDrawOff = 61,
    kBumpFastDrawTwo = 70,
    kBumpPlain = 0x3C00,
    kBumpPlainToo = 0x1C00,
    kBumpEnhancedTwo = 0xC00,
    kBumpEnhancedThree = 0x400,
    kBumpEnhancedThreeBit = 0x4000,  // in any high part
};

// The renderer's named options (RendererOptions), read and written under these names.
constexpr const char kOptionRenderTarget[] = "Render Target";
constexpr const char kOptionEnvMapping[] = "Env Mapping";
constexpr const char kOptionSynchroVbl[] = "Synchro VBL";
constexpr const char kOptionScreen[] = "Screen";
constexpr const char kOptionHardwareVp[] = "Hardware VP : enabling";
constexpr const char kOptionZBufferFail[] = "ZBuffer : fail";
constexpr const char kOptionTexture32Bits[] = "Texture : 32bits";
constexpr const char kOptionTextureMipmap[] = "Texture : mipmap";
constexpr const char kOptionTextureClamp[] = "Texture : clamp";
constexpr const char kOptionTextureMaxWidth[] = "Texture : max width";
constexpr const char kOptionBumpFastDraw[] = "Bump : fast draw";
constexpr const char kOptionBumpEnhanced[] = "Bump : enhanced value";
constexpr const char kOptionBumpAnimated[] = "Bump : animated";
constexpr const char kOptionShadowsDraw[] = "Shadows : draw";
constexpr const char kOptionShadowsStencil[] = "Shadows : stencil";
constexpr const char kOptionBatchBlend[] = "MGA : draw";
constexpr const char kOptionEnvExtern[] = "MGA : env extern";
constexpr const char kOptionLightmapBackup[] = "Lightmaps : Backup";
constexpr const char kOptionStencilAtEnd[] = "Stencil : Replace at End";

// The one object through which the system draws (g_renderer): the device and what it owns, the
// options, the light slots, the render targets, the 2D batch and the screen size.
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
    IDirect3DVertexDeclaration9* tweeningDeclaration = nullptr;
    IDirect3DVertexDeclaration9* effectTweeningDeclaration = nullptr;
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
    IDirect3DTexture9* defaultTexture = nullptr;
    IDirect3DBaseTexture9* effectInputTextures[6] = {};
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* renderTargetTextures[kMaxRenderTargets] = {};
    IDirect3DSurface9* renderTargetSurfaces[kMaxRenderTargets] = {};
    IDirect3DSurface9* renderTargetDepthSurfaces[kMaxRenderTargets] = {};
    D3DVIEWPORT9 renderTargetViewports[kMaxRenderTargets] = {};
    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DSurface9* savedRenderTarget = nullptr;
    IDirect3DSurface9* savedDepthSurface = nullptr;
    D3DPRESENT_PARAMETERS presentParameters = {};
    D3DVIEWPORT9 viewport = {};
    D3DVIEWPORT9 savedViewport = {};
    IDirect3DVertexBuffer9* triangleVertexBuffer = nullptr;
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

    void SetState(int what, int value);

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
    void DrawColoredTriangle(MeshFace* face);
};

extern Renderer g_renderer;
// The first renderer whose InitDevice ran.
extern Renderer* g_activeRenderer;

// Written by the first InitDevice.
extern std::uint8_t g_capsMultitexture;
extern std::uint8_t g_capsDot3;
extern std::uint8_t g_capsPixelShader14;
extern std::uint8_t g_hardwareVertexProcessing;
