#pragma once

#include <cstdint>

#include "engine/list.h"
#include "engine/maths.h"
// This program's device types under the shared names, and the extras of its geometry.
#include "renderer_extras.h"

struct MeshObject;
struct Renderer;
struct ShaderScriptCompiler;

// One draw range of a batched geometry: ten words, as the builders and the drawing share them.
struct RenderBatch {
    std::int32_t firstIndex = 0;
    std::int32_t endIndex = 0;  // exclusive
    std::int32_t firstVertex = 0;
    std::int32_t vertexEnd = -1;  // exclusive; -1: the whole vertex range
    std::int32_t texture = 0;
    std::int32_t texture2 = 0;
    std::int32_t lightmapPage = 0;
    std::int32_t lightmapPage2 = 0;
    std::int32_t unused = 0;
    std::int32_t blendKind = 0;
};
static_assert(sizeof(RenderBatch) == 40);

// Construction flags read by Create and the mesh fillers.
constexpr std::uint32_t kGeometryNoUv = 0x2;
constexpr std::uint32_t kGeometryFaceUv = 0x4;
constexpr std::uint32_t kGeometryNormals = 0x8;
constexpr std::uint32_t kGeometryRgba = 0x20;
constexpr std::uint32_t kGeometrySecondUv = 0x40;
constexpr std::uint32_t kGeometryVertexUv = 0x80;
constexpr std::uint32_t kGeometryWorld = 0x100;
constexpr std::uint32_t kGeometryLightmap = 0x200;
constexpr std::uint32_t kGeometryLightmap2 = 0x400;
constexpr std::uint32_t kGeometryVertexMap = 0x2000;
constexpr std::uint32_t kGeometryEffect = 0x4000;
constexpr std::uint32_t kGeometryBlended = 0x8000;
constexpr std::uint32_t kGeometryWinding = 0x40000;
constexpr std::uint32_t kGeometryFrames = 0x80000;
constexpr std::uint32_t kGeometryStatic = 0x200000;

// One drawable object: a vertex buffer in one of the twenty formats, a 16-bit triangle index buffer,
// optional frame buffers and effect. Registered for device resets from Create to Release.
struct RenderGeometry {
    std::uint32_t flags = 0;
    std::int32_t vertexCapacity = 0;
    std::int32_t indexCapacity = 0;
    RenderGeometry* linkedGeometry = nullptr;
    std::uint8_t batched = 0;
    std::int32_t vertexCount = 0;
    std::int32_t indexCount = 0;
    std::int32_t formatId = 0;
    List<RenderBatch> batches;
    Vector3 centre;
    Vector3 environmentDirection;
    std::int32_t lightChoice = -1;
    float extrusionLength = 0.0f;
    void* workBuffers[2] = {};
    ShaderScriptCompiler* compilerState = nullptr;
    Renderer* renderer = nullptr;
    std::uintptr_t extra[6] = {};
    std::int32_t lights[3] = {};
    std::int32_t lastVertex = -1;
    float tweenFactor = 0.0f;
    std::int32_t sharedEffect = 0;
    std::int32_t dynamic = 1;
    ID3DXEffect* effect = nullptr;
    // Textures the effect holds for the batch being drawn, released after it.
    static constexpr int kHeldEffectTextures = 6;
    std::int32_t effectTextureCount = 0;
    RenderBaseTexture* effectTextures[kHeldEffectTextures] = {};
    std::uint8_t* lockedVertices = nullptr;
    std::uint16_t* lockedIndices = nullptr;
    std::uint8_t* vertexCopy = nullptr;
    std::uint16_t* indexCopy = nullptr;
    RenderVertexBuffer** frameBuffers = nullptr;
    std::int32_t frameCount = 0;
    RenderVertexBuffer* vertexBuffer = nullptr;
    RenderIndexBuffer* indexBuffer = nullptr;
    RenderDevice* device = nullptr;
    // What only one program's geometry keeps.
    RenderGeometryExtras extras;

    int ClearExtra();
    void AttachRenderer(Renderer* owner);
    void Create(int vertices, int indices, int frames);
    void CreateSingle(int vertices, int indices) { Create(vertices, indices, 0); }

    // Writers need the matching buffer locked; without a lock (a buffer the device failed to make)
    // they write nothing.
    void LockVertices();
    void UnlockVertices();
    void LockIndices();
    HRESULT UnlockIndices();
    void SetVertexPosition(int vertex, float x, float y, float z);
    void SetVertexNormal(int vertex, float x, float y, float z);
    void SetVertexColor(int vertex, float r, float g, float b);
    void SetVertexColorRgba(int vertex, float r, float g, float b, float a);
    void SetVertexUv(int vertex, float u, float v);
    void SetVertexUv1(int vertex, float u, float v);
    void SetVertexUv2(int vertex, float u, float v);
    void SetVertexUv3(int vertex, float u, float v);
    void SetBlendWeight(int vertex, int k, float weight);
    void SetBlendIndex(int vertex, int k, std::uint8_t index);
    void SetTriangle(int triangle, std::uint16_t a, std::uint16_t b, std::uint16_t c);

    // Compiles the shader script into the geometry's own effect: null, or the text of the failure.
    const char* LoadShader(const char* script);
    // Parameters of the own effect by name; each does nothing while there is no effect, and a name the
    // effect does not declare changes nothing. Vectors are (x, y, z, 0), a scalar (v, v, v, 0).
    void SetEffectMatrix(const char* name, Matrix4 m);
    void SetEffectViewProjection(const char* name);
    void SetEffectWorld(const char* name);
    void SetEffectVector(const char* name, float x, float y, float z);
    void SetEffectScalar(const char* name, float v);
    // A lightmap page handed to the effect through stage 0.
    void SetEffectLightmap(const char* name, int page);
    // A texture handle, or -k for render-target texture k - 1.
    void SetEffectTexture(const char* name, int handle);

    HRESULT FromMesh(MeshObject* mesh, std::uint32_t withFlags);
    void FromMeshEdges(MeshObject* mesh, std::uint32_t withFlags);
    void Release();

    // Remaking the device buffers after a reset, for the resource registry.
    void ReleaseDeviceBuffers();
    void RestoreDeviceBuffers();
    // The frame buffers' own part of release and restore, which differs between the programs.
    void DropFrameBuffers();
    void RestoreFrameBuffer(int frame);

private:
    void PassStage0Texture(const char* name);
    void WriteVertexBytes(int vertex, int offset, const void* bytes, int size);
    void WriteUv(int vertex, int set, float u, float v);
};

// Vertex format id that Create chooses for the flags.
int GeometryFormatForFlags(std::uint32_t flags);
bool CreateVertexBufferForFormat(int count, RenderDevice* device, RenderVertexBuffer** out,
                                 bool blended, int baseId, bool defaultPool, bool dynamic);
// The first face with the directed edge a -> b among its corner pairs, -1 when none.
int FindFaceWithEdge(const MeshObject* mesh, int a, int b);
