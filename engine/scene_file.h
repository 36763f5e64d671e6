#pragma once

#include <bit>
#include <cstdint>

#include "engine/list.h"
#include "engine/maths.h"
#include "engine/mesh.h"

// Scene files: a 37-byte header, two raw DEFLATE blocks whose contents joined form a stream of tagged
// chunks (materials, textures, animated nodes with their keys and triangle meshes). The piece sets of
// the board themes are stored this way.

struct Renderer;
struct RenderGeometry;

constexpr int kSceneHeaderSize = 37;
constexpr int kMaxInfluences = 32;

// A material as its MAT_ chunk gives it: 13 words.
struct SceneMaterial {
    uint32_t id = 0;
    int32_t textureIndex = -1;   // position in the texture list, -1 none
    int32_t texture2Index = -1;  // -1 none
    uint32_t further = 0;
    float ambient[3] = {};
    float diffuse[3] = {};
    float specular[3] = {};
    // The white texture that resource building made for a material without textures; -1 none. Kept
    // apart from textureIndex, which stays a position in the texture list.
    int32_t whiteHandle = -1;
};

struct SceneTexture {
    uint32_t id = 0;
    char* fileName = nullptr;  // malloc'd, owned
    int32_t handle = 0;
    uint8_t alpha = 0;
    uint32_t p = 8;
    uint32_t q = 8;
    float params[4] = {0, 0, 1, 1};
    Matrix4 matrix;  // row-major, identity unless a TE2_ chunk gives one
};

struct SceneKey {
    Quaternion* rotation = nullptr;  // owned, made on first use
    Vector3* position = nullptr;     // owned, made on first use
    uint32_t unused[2] = {};
    int32_t frame = 0;
};

// Skinning data that a MESH chunk may carry; stored with the mesh, used by nothing.
struct MeshInfluence {
    int32_t count;
    Vector3 positions[kMaxInfluences];
    float weights[kMaxInfluences];
    uint32_t first[kMaxInfluences];
    uint32_t second[kMaxInfluences];
};
static_assert(sizeof(MeshInfluence) == 772);

struct SceneNode {
    char* name = nullptr;  // malloc'd, owned; null for a node that only ANIM chunks name
    uint32_t chunkFlags = 0;
    int32_t parentId = -1;
    MeshObject* mesh = nullptr;
    int32_t influenceCount = 0;  // records in mesh->influences
    RenderGeometry* geometry1 = nullptr;
    RenderGeometry* geometry2 = nullptr;
    SimpleList<SceneKey> keys;
    Matrix4 matrices[12];
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    Vector3 basePosition;
    Quaternion baseRotation;
    Vector3 baseScale;
    uint32_t infoA = 0;
    uint32_t infoB = 0;
    uint32_t frameCount = 0;
    uint32_t keyCount = 0;
    uint8_t twoTextures = 0;
    uint32_t id = 0;
};

// The one read cursor over a joined chunk stream. Every read checks the bytes left: a short read
// sets failed, returns zeros and leaves the position at the end.
struct SceneReader {
    uint8_t* buffer = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
    bool failed = false;

    uint32_t Left() const { return size - position; }
    bool Need(uint64_t bytes);
    uint32_t ReadU32();
    int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
    float ReadFloat() { return std::bit_cast<float>(ReadU32()); }
    // A new malloc'd copy of the next n bytes; null (and failed) when fewer are left.
    uint8_t* ReadBytes(uint32_t n);
    // A new malloc'd copy of the NUL-terminated text at the position; null (and failed) when the
    // stream ends before its NUL.
    char* ReadString();
    void Skip(uint64_t n);
    // Makes this cursor hold a new buffer of that many bytes, not yet written (position 0); false
    // when out of memory.
    bool Allocate(uint64_t bytes);
    void Free();
};

extern SceneReader g_sceneReader;

struct SceneFile {
    uint8_t weldedNormals = 0;
    Renderer* renderer = nullptr;
    List<SceneMaterial> materials;
    List<SceneTexture> textures;
    SimpleList<SceneNode> nodes;
    uint32_t info[3] = {};
    int32_t whiteTexture = 0;
    uint8_t buildFlags[3] = {1, 1, 1};  // 0 textures, 1 meshes, 2 materials
    char groupName[64] = {};
    // Why the last Load failed; empty after a load that succeeded.
    char failure[128] = {};

    // Reads the file and appends what it holds to the lists. A file that cannot be opened changes
    // nothing; a damaged one keeps the chunks read completely before the damage. Both return false.
    bool Load(const char* path);
    // The same for the bytes of a whole file held in memory.
    bool LoadBytes(const uint8_t* bytes, uint64_t size);
    // The last node of that name; null when none (nameless nodes never match).
    SceneNode* FindNode(const char* name);
    void SetBuildFlag(int index, uint8_t value);
    // Frees every node with its mesh, influences and keys, every material and texture record, and
    // empties the lists. Render geometries are not touched: Clear releases them first.
    void FreeRecords();

    // Defined with the renderer the program is built on (they create renderer resources).
    void Build(int groupId, const char* textureFolder);
    void BuildResources(const char* name, const char* textureFolder);
    // Releases and deletes the nodes' render geometries, then FreeRecords. Textures made by a build
    // stay; the owner deletes them by group.
    void Clear();
};
