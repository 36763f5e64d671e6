/*
 * Loads a scene from a fixed-size header followed by two raw DEFLATE blocks. The blocks are
 * unpacked back to back into one shared reader buffer and parsed as a stream of chunks with
 * four-letter tags. The chunks fill the scene's materials, textures and nodes. Nodes are keyed by
 * id, so camera, light, mesh and animation chunks for one id meet in a single node, and morph keys
 * need that node's mesh chunk to come first. SceneReader is a bounded cursor whose failure is
 * sticky, so each chunk reader reads a run of fields, tests failed once, and changes the scene
 * only after its chunk has been read.
 */
#include "engine/scene_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/inflate.h"
#include "engine/services.h"
#include "engine/trace.h"
#include "platform/win32/files.h"

SceneReader g_sceneReader;

namespace {

// DEFLATE expands at most 1032 to 1; a block claiming more cannot be met. Piece sets are far below
// the cap, which keeps a damaged size from asking for gigabytes.
constexpr uint64_t kMaxBlockSize = 64u << 20;
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr int kMaxMorphKeys = kMaxMorphFrames;

// These are flag bits. For a mesh, bit 8 means a node header only and bit 4 adds influence
// records. For a light, bit 64 adds one word. For an animation, bit 64 means morph keys, bit 1
// rotations and bit 2 positions.
constexpr uint32_t kMeshHeaderOnly = 8;
constexpr uint32_t kMeshInfluences = 4;
constexpr uint32_t kLightExtraWord = 64;
constexpr uint32_t kAnimMorph = 64;
constexpr uint32_t kAnimRotation = 1;
constexpr uint32_t kAnimPosition = 2;

// A vertex record holds position x, y, z then u, v; a face record holds three corners, a group
// word and a texture word.
constexpr uint32_t kVertexBytes = 5 * 4;
constexpr uint32_t kFaceBytes = 5 * 4;

// The reason replaces any earlier one in the fixed failure buffer, cut to that buffer's size, and
// is also traced.
void Fail(SceneFile* scene, const char* reason) {
    std::snprintf(scene->failure, sizeof scene->failure, "%s", reason);
    Trace(reason);
}

// A zero (or non-finite) quaternion has no direction: it reads as the identity.
void NormalizeOrIdentity(Quaternion* q) {
    const float length = std::sqrt(q->w * q->w + q->x * q->x + q->y * q->y + q->z * q->z);
    // The negated test also catches a NaN length, and isfinite catches an infinite one.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        q->SetIdentity();
        return;
    }
    q->Normalize();
}

// Quaternions are stored x, y, z, w and held w, x, y, z.
Quaternion ReadRotation(SceneReader& r) {
    Quaternion q;
    q.x = r.ReadFloat();
    q.y = r.ReadFloat();
    q.z = r.ReadFloat();
    q.w = r.ReadFloat();
    NormalizeOrIdentity(&q);
    return q;
}

Vector3 ReadVector(SceneReader& r) {
    Vector3 v;
    v.x = r.ReadFloat();
    v.y = r.ReadFloat();
    v.z = r.ReadFloat();
    return v;
}

// The common head of camera, light and mesh chunks; the header owns the heap name until
// StoreNodeHeader takes it.
struct NodeHeader {
    char* name = nullptr;
    int32_t parentId = -1;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    Vector3 basePosition;
    Quaternion baseRotation;
    Vector3 baseScale;
};

// Reads the name, the parent id and two transforms, 84 bytes after the name. On false there is
// nothing left to free; on true the caller owns the name.
bool ReadNodeHeader(SceneReader& r, NodeHeader* header) {
    header->name = r.ReadString();
    if (!header->name) return false;
    header->parentId = r.ReadI32();
    header->position = ReadVector(r);
    header->rotation = ReadRotation(r);
    header->scale = ReadVector(r);
    header->basePosition = ReadVector(r);
    header->baseRotation = ReadRotation(r);
    header->baseScale = ReadVector(r);
    if (r.failed) {
        std::free(header->name);
        header->name = nullptr;
        return false;
    }
    return true;
}

// The name passes to the node, which frees any name it had. The header's pointer is cleared so the
// string keeps one owner.
void StoreNodeHeader(SceneNode* node, NodeHeader* header) {
    std::free(node->name);
    node->name = header->name;
    header->name = nullptr;
    node->parentId = header->parentId;
    node->position = header->position;
    node->rotation = header->rotation;
    node->scale = header->scale;
    node->basePosition = header->basePosition;
    node->baseRotation = header->baseRotation;
    node->baseScale = header->baseScale;
}

SceneNode* NodeWithId(SceneFile* scene, uint32_t id) {
    for (SimpleListNode<SceneNode>* n = scene->nodes.first; n; n = n->next) {
        if (n->data.id == id) return &n->data;
    }
    return nullptr;
}

SceneNode* NodeFor(SceneFile* scene, uint32_t id) {
    if (SceneNode* node = NodeWithId(scene, id)) return node;
    SceneNode* node = &scene->nodes.AddLast(static_cast<int>(id))->data;
    node->id = id;
    return node;
}

// Keys are found by frame and appended in arrival order, not sorted, so a later chunk for the same
// frame updates the same key.
SceneKey* KeyFor(SceneNode* node, int32_t frame) {
    for (SimpleListNode<SceneKey>* k = node->keys.first; k; k = k->next) {
        if (k->data.frame == frame) return &k->data;
    }
    SceneKey* key = &node->keys.AddLast(frame)->data;
    key->frame = frame;
    return key;
}

// The influences are released with free because ReadInfluences gets them from calloc.
void FreeMesh(SceneNode* node) {
    if (!node->mesh) return;
    std::free(node->mesh->influences);
    node->mesh->influences = nullptr;
    node->mesh->Release();
    delete node->mesh;
    node->mesh = nullptr;
    node->influenceCount = 0;
}

// A material is four words and nine colour floats (52 bytes), and it is appended only when all of
// them were read.
bool ReadMaterial(SceneFile* scene, SceneReader& r) {
    SceneMaterial m;
    m.id = r.ReadU32();
    m.textureIndex = r.ReadI32();
    m.texture2Index = r.ReadI32();
    m.further = r.ReadU32();
    for (float* colour : {m.ambient, m.diffuse, m.specular}) {
        for (int i = 0; i < 3; i++) colour[i] = r.ReadFloat();
    }
    if (r.failed) return false;
    scene->materials.AddLast()->data = m;
    return true;
}

// Later chunks use these words: ANIM takes the third as a node's frame count, and MESH copies the
// first two onto its node. INFO must therefore come before them.
bool ReadInfo(SceneFile* scene, SceneReader& r) {
    uint32_t info[3];
    for (uint32_t& word : info) word = r.ReadU32();
    if (r.failed) return false;
    std::memcpy(scene->info, info, sizeof info);
    return true;
}

// TEX_ holds an id and a file name; TE2_ adds two words, the params and the matrix. The name is
// freed if any later field runs short.
bool ReadTexture(SceneFile* scene, SceneReader& r, bool extended) {
    SceneTexture t;
    t.id = r.ReadU32();
    t.fileName = r.ReadString();
    if (!t.fileName) return false;
    if (extended) {
        t.p = r.ReadU32();
        t.q = r.ReadU32();
        for (float& f : t.params) f = r.ReadFloat();
        for (float& f : t.matrix.m) f = r.ReadFloat();
    }
    if (r.failed) {
        std::free(t.fileName);
        return false;
    }
    scene->textures.AddLast()->data = t;
    return true;
}

// Each key replaces one of the first keyCount morph frames with a full set of positions, 12 bytes
// per vertex. The node must already have a mesh with exactly vertexCount vertices.
bool ReadMorphKeys(SceneFile* scene, SceneReader& r, uint32_t id, uint32_t keyCount) {
    const uint32_t frameCount = r.ReadU32();
    const uint32_t vertexCount = r.ReadU32();
    if (r.failed) return false;
    SceneNode* node = NodeWithId(scene, id);
    if (!node || !node->mesh) {
        Fail(scene, "scene: morph keys for a node without a mesh");
        return false;
    }
    if (keyCount > uint32_t(kMaxMorphKeys) || vertexCount != uint32_t(node->mesh->vertexCount)) {
        Fail(scene, "scene: morph keys do not fit the mesh");
        return false;
    }
    // All position bytes are checked before any frame is replaced, so the reads below cannot run
    // short. For example, 3 keys on a 100-vertex mesh need 3600 bytes.
    if (!r.Need(uint64_t(keyCount) * vertexCount * 12)) return false;
    MeshObject* mesh = node->mesh;
    for (uint32_t k = 0; k < keyCount; k++) {
        delete[] mesh->morphFrames[k];
        // A one-element array keeps the frame pointer non-null for a mesh with no vertices.
        mesh->morphFrames[k] = new MorphVertex[vertexCount ? vertexCount : 1];
        for (uint32_t i = 0; i < vertexCount; i++) {
            const Vector3 p = ReadVector(r);
            mesh->morphFrames[k][i].SetPosition(p.x, p.y, p.z);
        }
    }
    // The frame count only grows, so frames past keyCount that an earlier chunk set stay counted.
    if (int32_t(keyCount) > mesh->morphFrameCount) mesh->morphFrameCount = int32_t(keyCount);
    node->frameCount = frameCount;
    node->keyCount = keyCount;
    return true;
}

struct KeyValues {
    int32_t frame;
    Vector3 position;
    Quaternion rotation;
};

bool ReadAnimation(SceneFile* scene, SceneReader& r) {
    const uint32_t id = r.ReadU32();
    const uint32_t keyCount = r.ReadU32();
    r.ReadU32();
    const uint32_t flags = r.ReadU32();
    if (r.failed) return false;
    if (flags & kAnimMorph) return ReadMorphKeys(scene, r, id, keyCount);

    const bool rotationKeys = flags & kAnimRotation;
    // The rotation bit wins, so flags 3 read rotation-only keys. A key is a frame word plus a
    // quaternion (20 bytes), a frame word plus a vector (16 bytes), or a frame word plus both (32
    // bytes).
    const bool positionKeys = !rotationKeys && (flags & kAnimPosition);
    const uint32_t keyBytes = rotationKeys ? 20 : positionKeys ? 16 : 32;
    // Checking the whole key size first keeps a damaged count from sizing the vector. All keys are
    // read before the node is touched.
    if (!r.Need(uint64_t(keyCount) * keyBytes)) return false;
    std::vector<KeyValues> values(keyCount);
    for (KeyValues& v : values) {
        v.frame = r.ReadI32();
        if (!rotationKeys) v.position = ReadVector(r);
        if (!positionKeys) v.rotation = ReadRotation(r);
    }

    SceneNode* node = NodeFor(scene, id);
    node->frameCount = scene->info[2];
    for (const KeyValues& v : values) {
        SceneKey* key = KeyFor(node, v.frame);
        // A chunk overwrites only the part it carries. The other part gets a default only when the
        // key lacks it, so rotation and position chunks for one id merge per frame, and each key
        // leaves with both pointers set.
        if (!positionKeys) {
            if (!key->rotation) key->rotation = new Quaternion;
            *key->rotation = v.rotation;
        } else if (!key->rotation) {
            key->rotation = new Quaternion;
            key->rotation->SetIdentity();
        }
        if (!rotationKeys) {
            if (!key->position) key->position = new Vector3;
            *key->position = v.position;
        } else if (!key->position) {
            key->position = new Vector3;
        }
    }
    return true;
}

// Besides the flags, id and header, a camera chunk holds a word and a float before the id and 12
// bytes after the header, all skipped.
bool ReadCamera(SceneFile* scene, SceneReader& r) {
    const uint32_t flags = r.ReadU32();
    r.ReadU32();
    r.ReadFloat();
    const uint32_t id = r.ReadU32();
    NodeHeader header;
    if (r.failed || !ReadNodeHeader(r, &header)) return false;
    r.Skip(12);
    if (r.failed) {
        std::free(header.name);
        return false;
    }
    SceneNode* node = NodeFor(scene, id);
    node->chunkFlags = flags;
    StoreNodeHeader(node, &header);
    return true;
}

bool ReadLight(SceneFile* scene, SceneReader& r) {
    const uint32_t flags = r.ReadU32();
    const uint32_t id = r.ReadU32();
    NodeHeader header;
    if (r.failed || !ReadNodeHeader(r, &header)) return false;
    // After the header a light has 20 bytes, or 24 when bit 64 is set, and all of them are
    // skipped.
    r.Skip((flags & kLightExtraWord ? 4 : 0) + 8 + 12);
    if (r.failed) {
        std::free(header.name);
        return false;
    }
    SceneNode* node = NodeFor(scene, id);
    node->chunkFlags = flags;
    StoreNodeHeader(node, &header);
    return true;
}

// The influence records after a mesh; null with count 0 when the count is negative. An entry count
// beyond the record's room is damage, like any other count that does not fit.
bool ReadInfluences(SceneFile* scene, SceneReader& r, MeshInfluence** records, int32_t* count) {
    *records = nullptr;
    *count = 0;
    const int32_t n = r.ReadI32();
    if (r.failed) return false;
    if (n < 0) return true;
    // Each record takes at least its 4-byte entry count, so this check stops a damaged n from
    // sizing a huge allocation.
    if (!r.Need(uint64_t(n) * 4)) return false;
    auto* list = static_cast<MeshInfluence*>(std::calloc(n ? n : 1, sizeof(MeshInfluence)));
    if (!list) {
        Fail(scene, "scene: out of memory");
        return false;
    }
    for (int32_t i = 0; i < n; i++) {
        // A record is its entry count, then that many 12-byte positions, then per entry two words
        // and a weight. Reads after a failure return zero, so the loop runs on with empty records
        // until the check below.
        const uint32_t entries = r.ReadU32();
        if (entries > uint32_t(kMaxInfluences)) {
            Fail(scene, "scene: influence record too long");
            std::free(list);
            return false;
        }
        MeshInfluence& record = list[i];
        record.count = int32_t(entries);
        for (uint32_t e = 0; e < entries; e++) record.positions[e] = ReadVector(r);
        for (uint32_t e = 0; e < entries; e++) {
            record.first[e] = r.ReadU32();
            record.second[e] = r.ReadU32();
            record.weights[e] = r.ReadFloat();
        }
    }
    const int32_t skipped = r.ReadI32();
    if (skipped >= 0) r.Skip(uint64_t(skipped) * 8);
    if (r.failed) {
        std::free(list);
        return false;
    }
    *records = list;
    *count = n;
    return true;
}

// Vertices and faces of a MESH chunk into a new mesh; null when the body is damaged.
MeshObject* ReadMeshBody(SceneFile* scene, SceneReader& r, uint32_t id, int32_t vertexCount) {
    // The whole body is checked at once at 20 bytes per vertex and per face. For 8 vertices and 12
    // faces that is 400 bytes.
    const uint32_t faceCount = r.ReadU32();
    if (r.failed || !r.Need(uint64_t(vertexCount) * kVertexBytes + uint64_t(faceCount) * kFaceBytes)) {
        return nullptr;
    }
    if (g_debugLog) {
        char line[64];
        std::snprintf(line, sizeof line, "MESH %d %d %d", int(id), int(vertexCount), int(faceCount));
        Log3D(line);
    }
    // The records are read straight from the bytes checked above, and each is written whole here,
    // so the arrays skip their default fill.
    const uint8_t* at = r.buffer + r.position;
    // The checked total fits in the bytes left, so this 32-bit sum cannot wrap.
    r.position += uint32_t(vertexCount) * kVertexBytes + faceCount * kFaceBytes;
    auto* mesh = new MeshObject;
    mesh->AllocateUnset(vertexCount, int32_t(faceCount));
    for (int32_t i = 0; i < vertexCount; i++, at += kVertexBytes) {
        float words[5];
        std::memcpy(words, at, sizeof words);
        MeshVertex& v = *new (&mesh->vertices[i]) MeshVertex();
        v.position = {words[0], words[1], words[2]};
        v.uv = {words[3], words[4]};
        v.colour = {1, 1, 1, 1};
    }
    bool cornersFit = true;
    for (uint32_t j = 0; j < faceCount; j++, at += kFaceBytes) {
        uint32_t words[5];
        std::memcpy(words, at, sizeof words);
        MeshFace& f = *new (&mesh->faces[j]) MeshFace();
        for (int k = 0; k < 3; k++) {
            // Once any corner is out of range, every later corner is set to 0 as well; the mesh is
            // then dropped.
            if (words[k] >= uint32_t(vertexCount)) cornersFit = false;
            f.vertexIndex[k] = cornersFit ? int32_t(words[k]) : 0;
        }
        // The file's group word drives the per-group normals in ReadMesh; the texture word is cut
        // to 16 bits.
        f.group = int32_t(words[3]);
        f.texture = static_cast<int16_t>(words[4]);
    }
    if (!cornersFit) {
        Fail(scene, "scene: face corner beyond the mesh's vertices");
        mesh->Release();
        delete mesh;
        return nullptr;
    }
    return mesh;
}

// A mesh chunk holds flags, an id and a node header. Unless bit 8 is set, a vertex count follows,
// and a negative count means no body. On damage the name and any mesh are freed, and no node is
// created or changed.
bool ReadMesh(SceneFile* scene, SceneReader& r) {
    const uint32_t flags = r.ReadU32();
    const uint32_t id = r.ReadU32();
    NodeHeader header;
    if (r.failed || !ReadNodeHeader(r, &header)) return false;

    MeshObject* mesh = nullptr;
    MeshInfluence* influences = nullptr;
    int32_t influenceCount = 0;
    bool whole = true;
    if (!(flags & kMeshHeaderOnly)) {
        const int32_t vertexCount = r.ReadI32();
        if (r.failed) {
            whole = false;
        } else if (vertexCount >= 0) {
            mesh = ReadMeshBody(scene, r, id, vertexCount);
            whole = mesh != nullptr;
            if (whole && (flags & kMeshInfluences)) {
                whole = ReadInfluences(scene, r, &influences, &influenceCount);
            }
        }
    }
    if (!whole) {
        std::free(header.name);
        if (mesh) {
            mesh->Release();
            delete mesh;
        }
        return false;
    }

    SceneNode* node = NodeFor(scene, id);
    node->chunkFlags = flags;
    node->infoA = scene->info[0];
    node->infoB = scene->info[1];
    StoreNodeHeader(node, &header);
    // A chunk without a mesh updates the header but keeps any mesh the node already has.
    if (!mesh) return true;
    mesh->influences = influences;
    mesh->LinkFaceVertices();
    // Normals are computed while the file's group words are still on the faces; the groups and
    // flags are cleared only afterwards.
    if (scene->weldedNormals) {
        mesh->ComputeWeldedNormalsPerGroup();
    } else {
        mesh->ComputeNormalsPerGroup();
    }
    for (int32_t j = 0; j < mesh->faceCount; j++) {
        mesh->faces[j].group = 0;
        mesh->faces[j].flag = 0;
    }
    // A second MESH chunk for the node replaces the first mesh.
    FreeMesh(node);
    node->mesh = mesh;
    node->influenceCount = influenceCount;
    return true;
}

bool TagIs(const uint8_t* tag, const char* name) {
    return std::memcmp(tag, name, 4) == 0;
}

// Reads chunks until the stream ends or an ENDF chunk; false at the first damaged chunk.
bool ReadChunks(SceneFile* scene, SceneReader& r) {
    uint32_t chunkStart = 0;
    while (r.position < r.size) {
        chunkStart = r.position;
        // A trailing piece of 1 to 3 bytes makes Need fail, so it is reported as a chunk cut
        // short.
        if (!r.Need(4)) break;
        const uint8_t* tag = r.buffer + r.position;
        r.position += 4;
        bool ok = true;
        // A tag that matches none of these consumes only its four bytes, and parsing goes on right
        // after them.
        if (TagIs(tag, "HDR_")) {
            r.Skip(24);
            ok = !r.failed;
        } else if (TagIs(tag, "MAT_")) {
            ok = ReadMaterial(scene, r);
        } else if (TagIs(tag, "INFO")) {
            ok = ReadInfo(scene, r);
        } else if (TagIs(tag, "TEX_")) {
            ok = ReadTexture(scene, r, false);
        } else if (TagIs(tag, "TE2_")) {
            ok = ReadTexture(scene, r, true);
        } else if (TagIs(tag, "ANIM")) {
            ok = ReadAnimation(scene, r);
        } else if (TagIs(tag, "CAM_")) {
            ok = ReadCamera(scene, r);
        } else if (TagIs(tag, "LIGH")) {
            ok = ReadLight(scene, r);
        } else if (TagIs(tag, "MESH")) {
            ok = ReadMesh(scene, r);
        } else if (TagIs(tag, "ENDF")) {
            return true;
        }
        if (!ok) break;
    }
    // Success needs a reader that never failed and no reason set. A failed chunk that set no
    // reason gets one naming the offset where it started.
    if (!r.failed && scene->failure[0] == 0) return true;
    if (scene->failure[0] == 0) {
        char reason[96];
        std::snprintf(reason, sizeof reason, "scene: chunk at offset %u cut short", chunkStart);
        Fail(scene, reason);
    }
    return false;
}

struct Block {
    const uint8_t* packed = nullptr;
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
};

// The block header at *offset and the span of its data; false (with the reason written) when it does
// not fit.
bool LocateBlock(const uint8_t* bytes, uint64_t size, uint64_t* offset, int number, Block* block,
                 char (&reason)[96]) {
    // The offset never passes size, because it only moves by amounts checked here and starts after
    // a header LoadBytes has checked. So these subtractions cannot wrap.
    if (size - *offset < 8) {
        std::snprintf(reason, sizeof reason, "scene: block %d header cut short", number);
        return false;
    }
    int32_t packed;
    uint32_t unpacked;
    std::memcpy(&packed, bytes + *offset, 4);
    std::memcpy(&unpacked, bytes + *offset + 4, 4);
    *offset += 8;
    // A block without packed bytes or without unpacked size has no data bytes and adds nothing.
    if (packed <= 0 || unpacked == 0) return true;
    // From here on the data lies within the file. The unpacked size is also at most 64 MiB and at
    // most 1032 times the packed size plus 1024, which is 104224 for 100 packed bytes.
    if (uint64_t(packed) > size - *offset) {
        std::snprintf(reason, sizeof reason, "scene: block %d packed size beyond the file", number);
        return false;
    }
    if (unpacked > kMaxBlockSize || unpacked > uint64_t(packed) * kDeflateMaxRatio + 1024) {
        std::snprintf(reason, sizeof reason, "scene: block %d unpacked size too large", number);
        return false;
    }
    // The block points into the caller's bytes, which must outlive the unpacking; the offset then
    // moves to the next header.
    block->packed = bytes + *offset;
    block->packedSize = uint32_t(packed);
    block->unpackedSize = unpacked;
    *offset += uint64_t(packed);
    return true;
}

// Decodes the block into exactly unpackedSize bytes at output; false (with the reason) when its data
// is damaged or ends early.
bool UnpackSceneBlock(const Block& block, uint8_t* output, int number, char (&reason)[96]) {
    // The limit passes through the shared inflate state, and any output length other than exactly
    // unpackedSize counts as damage.
    if (block.unpackedSize == 0) return true;
    g_inflate.outputLimit = block.unpackedSize;
    if (InflateRaw(block.packed, block.packedSize, output, 0) == block.unpackedSize) return true;
    std::snprintf(reason, sizeof reason, "scene: block %d does not unpack", number);
    return false;
}

}  // namespace

// Failure is sticky. Once it is set, every later check fails and position sits at size, so a run
// of reads can be checked once at its end.
bool SceneReader::Need(uint64_t bytes) {
    if (!failed && bytes <= Left()) return true;
    failed = true;
    position = size;
    return false;
}

uint32_t SceneReader::ReadU32() {
    if (!Need(4)) return 0;
    uint32_t value;
    std::memcpy(&value, buffer + position, 4);
    position += 4;
    return value;
}

// Returns a malloc'd copy that the caller frees; zero bytes still get a one-byte allocation.
uint8_t* SceneReader::ReadBytes(uint32_t n) {
    if (!Need(n)) return nullptr;
    auto* copy = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (!copy) return nullptr;
    if (n) std::memcpy(copy, buffer + position, n);
    position += n;
    return copy;
}

char* SceneReader::ReadString() {
    if (failed) return nullptr;
    // The terminator is searched for only within the bytes left. When there is none, asking for
    // one more byte than remains marks the reader failed.
    const void* end = std::memchr(buffer + position, 0, Left());
    if (!end) {
        Need(uint64_t(Left()) + 1);
        return nullptr;
    }
    // The length counts the terminator, so the copy is a terminated string: a two-character name
    // followed by zero gives 3.
    const uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - (buffer + position)) + 1;
    return reinterpret_cast<char*>(ReadBytes(length));
}

void SceneReader::Skip(uint64_t n) {
    if (Need(n)) position += uint32_t(n);
}

// Any earlier buffer and state are dropped first. Sizes above 32 bits are refused because size is
// 32-bit, and zero allocates one byte so that buffer is non-null.
bool SceneReader::Allocate(uint64_t bytes) {
    Free();
    if (bytes > 0xFFFFFFFFu) return false;
    buffer = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!buffer) return false;
    size = uint32_t(bytes);
    return true;
}

void SceneReader::Free() {
    std::free(buffer);
    buffer = nullptr;
    position = 0;
    size = 0;
    failed = false;
}

bool SceneFile::Load(const char* path) {
    failure[0] = 0;
    FILE* file = OpenFileToRead(path, nullptr);
    if (!file) {
        Fail(this, "scene: cannot open the file");
        return false;
    }
    // Read straight into one buffer of the file's size; the loop still takes whatever is there.
    std::vector<uint8_t> bytes;
    // When the size is known the buffer is reserved to it; if seeking or ftell fails, the loop
    // grows in 64 KiB steps instead.
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long end = std::ftell(file);
        // One byte more, so that the read that meets the end needs no larger buffer.
        if (end > 0) bytes.reserve(size_t(end) + 1);
        std::rewind(file);
    }
    constexpr size_t kReadStep = 65536;
    for (;;) {
        const size_t have = bytes.size();
        // Each pass offers the spare capacity, or 64 KiB when none is left, then trims to what was
        // read; a read of zero bytes ends the loop. A 100-byte file reserves 101: the first read
        // gets 100, and the second is offered 1 and gets 0.
        bytes.resize(have + (bytes.capacity() > have ? bytes.capacity() - have : kReadStep));
        const size_t n = std::fread(bytes.data() + have, 1, bytes.size() - have, file);
        bytes.resize(have + n);
        if (n == 0) break;
    }
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        Fail(this, "scene: cannot read the file");
        return false;
    }
    return LoadBytes(bytes.data(), bytes.size());
}

bool SceneFile::LoadBytes(const uint8_t* bytes, uint64_t size) {
    failure[0] = 0;
    if (size < uint64_t(kSceneHeaderSize)) {
        Fail(this, "scene: header cut short");
        return false;
    }
    uint64_t offset = kSceneHeaderSize;
    Block blocks[2];
    char reason[96];
    if (!LocateBlock(bytes, size, &offset, 1, &blocks[0], reason)) {
        Fail(this, reason);
        return false;
    }
    // A damaged second block still lets the chunks of the first one load.
    char secondFailure[96] = {};
    bool secondOk = LocateBlock(bytes, size, &offset, 2, &blocks[1], secondFailure);
    if (!secondOk) blocks[1] = Block{};

    // Both blocks are unpacked straight into the reader's one buffer, the second after the first.
    SceneReader& r = g_sceneReader;
    // Each size is at most 64 MiB, so the sum fits the reader's 32-bit size.
    if (!r.Allocate(uint64_t(blocks[0].unpackedSize) + blocks[1].unpackedSize)) {
        Fail(this, "scene: out of memory");
        return false;
    }
    if (!UnpackSceneBlock(blocks[0], r.buffer, 1, reason)) {
        r.Free();
        Fail(this, reason);
        return false;
    }
    // The second block lands right after the first, so the chunk stream runs on across the join.
    if (secondOk) secondOk = UnpackSceneBlock(blocks[1], r.buffer + blocks[0].unpackedSize, 2, secondFailure);
    if (!secondOk) {
        Trace(secondFailure);
        // The reader then stops at the end of the first block's bytes.
        r.size = blocks[0].unpackedSize;
    }

    // The reader is freed right after, so records hold their own copies: names come from ReadBytes
    // and meshes are built separately.
    const bool chunksOk = ReadChunks(this, r);
    r.Free();
    // With every chunk read but the second block lost, the load returns false and the failure text
    // gives the second block's reason, while the first block's records stay loaded.
    if (chunksOk && !secondOk) std::snprintf(failure, sizeof failure, "%s", secondFailure);
    return chunksOk && secondOk;
}

SceneNode* SceneFile::FindNode(const char* name) {
    SceneNode* found = nullptr;
    for (SimpleListNode<SceneNode>* n = nodes.first; n; n = n->next) {
        // Every node is checked, so the last one with the name wins; nodes without a name are
        // skipped.
        if (n->data.name && std::strcmp(n->data.name, name) == 0) found = &n->data;
    }
    return found;
}

void SceneFile::SetBuildFlag(int index, uint8_t value) {
    if (index >= 0 && index < 3) buildFlags[index] = value;
}

// Frees what the chunk readers allocated: meshes with their influences, key rotations and
// positions, node names and texture file names.
void SceneFile::FreeRecords() {
    for (SimpleListNode<SceneNode>* n = nodes.first; n; n = n->next) {
        SceneNode& node = n->data;
        FreeMesh(&node);
        for (SimpleListNode<SceneKey>* k = node.keys.first; k; k = k->next) {
            delete k->data.rotation;
            delete k->data.position;
        }
        node.keys.Clear();
        std::free(node.name);
        node.name = nullptr;
    }
    nodes.Clear();
    for (ListNode<SceneTexture>* t = textures.first; t; t = t->next) std::free(t->data.fileName);
    textures.Clear();
    materials.Clear();
}
