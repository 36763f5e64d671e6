#pragma once
// Stand-in until the renderer object arrives: the fields and operations the texture, 2D, camera and
// screenshot code use, under the renderer's own names.

#include <cstdint>
#include <memory>

#include "engine/maths.h"
#include "engine/options.h"
#include "platform/d3d9/d3d9.h"

struct TextureManager;
struct TextureMaterial;

struct Vertex2D {
    float x, y, z, rhw;
    std::uint32_t color;  // ARGB
    float u, v;
};
static_assert(sizeof(Vertex2D) == 28);

constexpr std::uint32_t kFvf2D = 0x144;  // XYZRHW | DIFFUSE | TEX1

struct Batch2D {
    static constexpr int kMaxTriangles = 512;

    int triangleCount = 0;
    std::unique_ptr<Vertex2D[]> vertices;
};

struct LightSlot {
    float x = 0, y = 0, z = 0;
    float attenuation = 0;
    float range = 0;
    std::uint8_t directional = 0;
    int enabled = 0;
    float color[4] = {};
    float baseColor[4] = {};
    float specular[4] = {};
    float variation = 0;
};

struct Renderer {
    static constexpr int kLights = 1024;
    static constexpr int kMaxRenderTargets = 8;
    static constexpr int kBackBufferState = 13;
    static constexpr int kNoTexture = -555;

    RendererOptions options;
    int renderTargetState = kBackBufferState;
    int renderTargetCount = 0;
    std::uint8_t lightInUse[kLights] = {};
    TextureManager* textures = nullptr;
    TextureManager* lightmapTextures = nullptr;
    Batch2D batch2D;
    D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* renderTargetTextures[kMaxRenderTargets] = {};
    IDirect3DSurface9* backBuffer = nullptr;
    int screenWidth = 1024;
    int screenHeight = 768;
    float aspectFactor = 1.0f;
    float projectionDistance = 768.0f;
    float nearClip = 0.1f;
    float farClip = 3000.0f;
    LightSlot lights[kLights];
    int boundTexture0 = kNoTexture;
    int boundTexture1 = kNoTexture;
    float ambient[3] = {};

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void Flush2D();
    void DrawQuad2D(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1, float r,
                    float g, float b);
    void DrawQuad2DAlpha(float x, float y, float w, float h, float tu0, float tv0, float tu1, float tv1,
                         float r, float g, float b, float a);
    void DrawLine2D(float x1, float y1, float x2, float y2, float r, float g, float b);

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

    // Nearest enabled light to p among slots 0 to 63, -1 when none; called as free functions.
    static int NearestLight(Renderer* r, Vector3 p);
    static int NearestLightExcept(Renderer* r, int except, Vector3 p);
};
