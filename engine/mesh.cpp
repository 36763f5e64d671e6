#include "engine/mesh.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#include "engine/services.h"

// The records are trivially destructible aggregates, so their arrays are plain storage: Allocate
// fills it with default records, AllocateUnset leaves that to a caller that writes every record.
static_assert(std::is_trivially_destructible_v<MeshVertex> && std::is_trivially_destructible_v<MeshFace>);

namespace {

// Record storage that Release gives back is kept for the next Allocate: a piece set's arrays are a
// few megabytes, and fresh memory costs a page fault per 4 KiB at its first touch, which on some
// virtual machines outweighs reading and decoding the whole set. Small arrays go straight back.
constexpr size_t kKeptStorageMinBytes = 64 << 10;
constexpr size_t kKeptStorageMaxBytes = 16 << 20;
// Each block starts with its capacity; the records follow at this offset.
constexpr size_t kStorageHeaderBytes = 16;
static_assert(alignof(MeshVertex) <= kStorageHeaderBytes && alignof(MeshFace) <= kStorageHeaderBytes);

struct KeptStorage {
    std::mutex lock;
    std::vector<uint8_t*> blocks;
    size_t bytes = 0;
};
// Never destroyed, so that a mesh released by another global's destructor at exit still finds it.
KeptStorage& Kept() {
    static KeptStorage* kept = new KeptStorage;
    return *kept;
}

size_t CapacityOf(const uint8_t* block) {
    size_t capacity;
    std::memcpy(&capacity, block, sizeof capacity);
    return capacity;
}

// Room for `bytes` of records: the smallest kept block that fits without wasting more than half of
// it, else a new one.
void* TakeStorage(size_t bytes) {
    if (bytes >= kKeptStorageMinBytes) {
        KeptStorage& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.lock);
        std::vector<uint8_t*>& blocks = kept.blocks;
        size_t best = blocks.size();
        for (size_t i = 0; i < blocks.size(); i++) {
            const size_t capacity = CapacityOf(blocks[i]);
            if (capacity < bytes || capacity / 2 > bytes) continue;
            if (best == blocks.size() || capacity < CapacityOf(blocks[best])) best = i;
        }
        if (best < blocks.size()) {
            uint8_t* block = blocks[best];
            blocks[best] = blocks.back();
            blocks.pop_back();
            kept.bytes -= CapacityOf(block);
            // Only the records asked for are usable; the rest of the block stays poisoned.
            ASAN_UNPOISON_MEMORY_REGION(block + kStorageHeaderBytes, bytes);
            return block + kStorageHeaderBytes;
        }
    }
    auto* block = static_cast<uint8_t*>(::operator new(kStorageHeaderBytes + bytes));
    std::memcpy(block, &bytes, sizeof bytes);
    return block + kStorageHeaderBytes;
}

void GiveBackStorage(void* records) {
    if (!records) return;
    uint8_t* block = static_cast<uint8_t*>(records) - kStorageHeaderBytes;
    const size_t capacity = CapacityOf(block);
    if (capacity >= kKeptStorageMinBytes) {
        KeptStorage& kept = Kept();
        std::lock_guard<std::mutex> hold(kept.lock);
        if (kept.bytes + capacity <= kKeptStorageMaxBytes) {
            // A kept block is unreachable until taken again: the sanitizer build reports any use.
            ASAN_POISON_MEMORY_REGION(records, capacity);
            kept.blocks.push_back(block);
            kept.bytes += capacity;
            return;
        }
    }
    ::operator delete(block);
}

}  // namespace

void MeshObject::AllocateUnset(int32_t newVertexCount, int32_t newFaceCount) {
    if (newVertexCount < 0) newVertexCount = 0;
    if (newFaceCount < 0) newFaceCount = 0;
    vertices = static_cast<MeshVertex*>(TakeStorage(sizeof(MeshVertex) * size_t(newVertexCount)));
    faces = static_cast<MeshFace*>(TakeStorage(sizeof(MeshFace) * size_t(newFaceCount)));
    vertexCount = newVertexCount;
    faceCount = newFaceCount;
}

void MeshObject::Allocate(int32_t newVertexCount, int32_t newFaceCount) {
    AllocateUnset(newVertexCount, newFaceCount);
    std::uninitialized_value_construct_n(vertices, vertexCount);
    std::uninitialized_value_construct_n(faces, faceCount);
}

void MeshObject::Release() {
    if (g_debugLog) Log3D("double1");
    if (g_debugLog) Log3D("double2");
    GiveBackStorage(vertices);
    GiveBackStorage(faces);
    vertices = nullptr;
    faces = nullptr;
    vertexCount = 0;
    faceCount = 0;
    if (g_debugLog) Log3D("verts faces");
    for (MorphVertex*& frame : morphFrames) {
        delete[] frame;
        frame = nullptr;
    }
    morphFrameCount = 0;
    if (g_debugLog) Log3D("keys");
    if (g_debugLog) Log3D("edges");
    if (g_debugLog) Log3D("props");
}

void MeshObject::LinkFaceVertices() {
    for (int32_t f = 0; f < faceCount; f++) {
        for (int k = 0; k < 3; k++) faces[f].vertex[k] = &vertices[faces[f].vertexIndex[k]];
    }
}

void MeshObject::ClearFaceAttributes() {
    for (int32_t v = 0; v < vertexCount; v++) vertices[v].scratch = 0;
    for (int32_t f = 0; f < faceCount; f++) {
        MeshFace& face = faces[f];
        face.flag = 0;
        face.group = 0;
        face.attribute5 = 0;
        face.texture = 0;
        face.texture2 = 0;
        face.attribute2 = 0;
        face.attribute3 = 0;
    }
}

void MeshObject::SetTexture(int16_t value) {
    for (int32_t f = 0; f < faceCount; f++) faces[f].texture = value;
}

MeshObject* MeshObject::Clone() const {
    MeshObject* copy = new MeshObject;
    copy->Allocate(vertexCount, faceCount);
    for (int32_t v = 0; v < vertexCount; v++) copy->vertices[v] = vertices[v];
    for (int32_t f = 0; f < faceCount; f++) copy->faces[f] = faces[f];
    copy->LinkFaceVertices();
    copy->position = position;
    copy->rotation = rotation;
    return copy;
}

namespace {

// The destination takes over the new arrays; whatever it held is the caller's to have released.
MeshObject* TakeArrays(MeshObject* destination, MeshObject* source) {
    destination->vertexCount = source->vertexCount;
    destination->faceCount = source->faceCount;
    destination->vertices = source->vertices;
    destination->faces = source->faces;
    destination->position = source->position;
    destination->rotation = source->rotation;
    source->vertices = nullptr;
    source->faces = nullptr;
    source->vertexCount = source->faceCount = 0;
    delete source;
    return destination;
}

}  // namespace

MeshObject* MeshObject::CopyTo(MeshObject* destination) const {
    return TakeArrays(destination, Clone());
}

MeshObject* MeshObject::ExtractGroup(int32_t group) {
    for (int32_t v = 0; v < vertexCount; v++) vertices[v].scratch = 0;
    int32_t keptFaces = 0;
    for (int32_t f = 0; f < faceCount; f++) {
        if (faces[f].group != group) continue;
        for (int k = 0; k < 3; k++) vertices[faces[f].vertexIndex[k]].scratch = 1;
        keptFaces++;
    }
    std::vector<int32_t> newIndex(vertexCount, -1);
    int32_t keptVertices = 0;
    for (int32_t v = 0; v < vertexCount; v++) {
        if (vertices[v].scratch) newIndex[v] = keptVertices++;
    }

    MeshObject* part = new MeshObject;
    part->Allocate(keptVertices, keptFaces);
    for (int32_t v = 0; v < vertexCount; v++) {
        if (newIndex[v] < 0) continue;
        const MeshVertex& from = vertices[v];
        MeshVertex& to = part->vertices[newIndex[v]];
        to.position = from.position;
        to.normal = from.normal;
        to.uv = from.uv;
        to.uv2 = from.uv2;
        to.colour = from.colour;
    }
    int32_t out = 0;
    for (int32_t f = 0; f < faceCount; f++) {
        const MeshFace& from = faces[f];
        if (from.group != group) continue;
        MeshFace& to = part->faces[out++];
        for (int k = 0; k < 3; k++) {
            to.vertexIndex[k] = newIndex[from.vertexIndex[k]];
            to.cornerUv[k] = from.cornerUv[k];
        }
        to.normal = from.normal;
        to.group = from.group;
        to.texture = from.texture;
        to.flag = from.flag;
        to.texture2 = from.texture2;
        to.attribute2 = from.attribute2;
        to.attribute3 = from.attribute3;
        to.colour = from.colour;
    }
    part->LinkFaceVertices();
    return part;
}

MeshObject* MeshObject::ExtractGroupInto(MeshObject* destination, int32_t group) {
    return TakeArrays(destination, ExtractGroup(group));
}
