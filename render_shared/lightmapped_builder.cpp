/*
 * Builds batched geometry from a mesh whose faces carry a group 0..7, textures and lightmap
 * records. A vertex used by several groups is copied once per group, so each group's output
 * vertices are numbered together; faces are then keyed by what they bind, and each distinct key
 * becomes one batch whose triangles are contiguous in the index buffer. BuildLightmappedGeometry
 * runs the steps in order: count vertices, write them, set per-face coordinates and groups, then
 * write triangles and batches.
 */
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/mesh.h"
#include "engine/trace.h"
#include "render_common/lightmap_cells.h"
#include "renderer_interface.h"

namespace {

constexpr int kGroups = 8;
// Indices are 16-bit, so output vertex numbers must stay at or below 65535.
constexpr int kMaxVertices = 65535;
// Any one of these flag bits puts the face's second texture in the batch key; otherwise texture2
// stays 0.
constexpr std::uint32_t kSecondTextureFlags = 0x40 | 0x800 | 0x10000;

// What one batch binds. Every handle and page has a field of its own, so no two combinations share a
// key however large the handles grow.
struct BatchKey {
    int texture = 0;
    int texture2 = 0;
    int page = 0;
    int page2 = 0;
    int blendKind = 0;

    bool operator==(const BatchKey&) const = default;
};

struct FaceGroup {
    BatchKey key;
    std::vector<int> faces;
};

void SetLightmapCoordinates(RenderGeometry* geometry, int set, const LightmapRecord& record, float s, float q,
                            const MeshObject* mesh, const MeshFace& face, const int corners[3]) {
    // The block origin scales by s, and the cell offset and the face's own coordinate by q: with
    // divisor 4 (s = 1/64, q = 1/256), blockX 2, offset 0, width 64 and u 0.5 give 2/64 + 32/256 =
    // 0.15625.
    for (int c = 0; c < 3; c++) {
        const Vector2& uv2 = mesh->vertices[face.vertexIndex[c]].uv2;
        const float u = record.blockX * s + record.cellOffsetX * q + record.width * uv2.u * q;
        const float v = record.blockY * s + record.cellOffsetY * q + record.height * uv2.v * q;
        if (set == 1) {
            geometry->SetVertexUv1(corners[c], u, v);
        } else {
            geometry->SetVertexUv2(corners[c], u, v);
        }
    }
}

using VertexMaps = std::vector<std::vector<int>>;

bool FaceGroupsValid(const MeshObject* mesh) {
    for (int f = 0; f < mesh->faceCount; f++) {
        // A group outside 0..7 would index past the per-group maps.
        if (mesh->faces[f].group < 0 || mesh->faces[f].group >= kGroups) return false;
    }
    return true;
}

// Each vertex once per group that uses it: outputOf[g][v] is 0 where group g uses vertex v, else -1.
// Returns how many output vertices that makes.
int MapGroupVertices(const MeshObject* mesh, VertexMaps* outputOf) {
    const int vertexCount = mesh->vertexCount;
    outputOf->assign(kGroups, {});
    int total = 0;
    // A vertex used by faces of groups 0 and 2 counts twice and becomes two output vertices.
    for (int g = 0; g < kGroups; g++) {
        std::vector<std::uint8_t> used(static_cast<size_t>(vertexCount), 0);
        for (int f = 0; f < mesh->faceCount; f++) {
            if (mesh->faces[f].group != g) continue;
            for (int v : mesh->faces[f].vertexIndex) used[v] = 1;
        }
        for (int v = 0; v < vertexCount; v++) total += used[v];
        (*outputOf)[g].assign(static_cast<size_t>(vertexCount), -1);
        for (int v = 0; v < vertexCount; v++) {
            if (used[v]) (*outputOf)[g][v] = 0;
        }
    }
    return total;
}

// Writes every output vertex, group by group, and numbers them in outputOf.
void WriteVertices(RenderGeometry* geometry, const MeshObject* mesh, std::uint32_t flags, int* vertexMap,
                   VertexMaps* outputOf) {
    int next = 0;
    for (int g = 0; g < kGroups; g++) {
        for (int v = 0; v < mesh->vertexCount; v++) {
            // Output numbers follow group first, then source vertex, so each group's vertices form
            // one contiguous run.
            if ((*outputOf)[g][v] < 0) continue;
            const MeshVertex& vertex = mesh->vertices[v];
            const int o = next++;
            // RGBA colour wins over RGB when both flags are set.
            if (flags & kBuilderRgbaColourFlag) {
                geometry->SetVertexColorRgba(o, vertex.colour.x, vertex.colour.y, vertex.colour.z,
                                             vertex.colour.w);
            } else if (flags & kBuilderRgbColourFlag) {
                geometry->SetVertexColor(o, vertex.colour.x, vertex.colour.y, vertex.colour.z);
            }
            const bool world = flags & kGeometryWorld;
            if (flags & kGeometryNormals) {
                const Vector3& n = world ? vertex.worldNormal : vertex.normal;
                geometry->SetVertexNormal(o, n.x, n.y, n.z);
            }
            const Vector3& p = world ? vertex.worldPosition : vertex.position;
            geometry->SetVertexPosition(o, p.x, p.y, p.z);
            if (vertexMap) vertexMap[o] = v;
            if (flags & kGeometryFaceUv) geometry->SetVertexUv(o, vertex.uv.u, vertex.uv.v);
            // Lightmap and winding coordinates start at zero here; GroupFaces writes their real
            // values per face.
            if (flags & kGeometryLightmap) geometry->SetVertexUv1(o, 0.0f, 0.0f);
            if (flags & kGeometrySecondUv) geometry->SetVertexUv1(o, vertex.uv2.u, vertex.uv2.v);
            if (flags & kGeometryLightmap2) geometry->SetVertexUv2(o, 0.0f, 0.0f);
            if (flags & kGeometryWinding) geometry->SetVertexUv3(o, 0.0f, 0.0f);
            if (flags & kGeometryBlended) {
                for (int k = 0; k < 4; k++) {
                    geometry->SetBlendWeight(o, k, vertex.blendWeight[k]);
                    geometry->SetBlendIndex(o, k, vertex.blendIndex[k]);
                }
            }
            (*outputOf)[g][v] = o;
        }
    }
}

// Per face: its lightmap and winding coordinates, and the batch it joins (one per distinct binding, in
// order of first use).
std::vector<FaceGroup> GroupFaces(Renderer& renderer, RenderGeometry* geometry, const MeshObject* mesh,
                                  std::uint32_t flags, const VertexMaps& outputOf) {
    const float s = static_cast<float>(renderer.lightmapDivisor) / 256.0f;
    const float q = static_cast<float>(renderer.lightmapDivisor) / 1024.0f;
    std::vector<FaceGroup> groups;
    for (int f = 0; f < mesh->faceCount; f++) {
        const MeshFace& face = mesh->faces[f];
        int corners[3];
        // outputOf holds output numbers only after WriteVertices, so that step must run first.
        for (int c = 0; c < 3; c++) corners[c] = outputOf[face.group][face.vertexIndex[c]];
        BatchKey key;
        key.texture = face.texture;
        // The low two bits of the face flag become the blend kind that SetBlendKind reads at draw
        // time.
        key.blendKind = face.flag & 3;
        if (flags & kSecondTextureFlags) key.texture2 = face.texture2;
        if (flags & kGeometryLightmap) {
            // An index with no record leaves the corners at zero and the page at 0. Corners shared
            // with another face of the same group end with whichever face is written last.
            if (const LightmapRecord* record = renderer.FindLightmap(face.attribute2)) {
                SetLightmapCoordinates(geometry, 1, *record, s, q, mesh, face, corners);
                key.page = record->page;
            }
        }
        if (flags & kGeometryLightmap2) {
            if (const LightmapRecord* record = renderer.FindLightmap(face.attribute3)) {
                SetLightmapCoordinates(geometry, 2, *record, s, q, mesh, face, corners);
                key.page2 = record->page;
            }
        }
        if (flags & kGeometryWinding) {
            const Vector2& a = mesh->vertices[face.vertexIndex[0]].uv;
            const Vector2& b = mesh->vertices[face.vertexIndex[1]].uv;
            const Vector2& c = mesh->vertices[face.vertexIndex[2]].uv;
            // This is the sign of the cross product of the face's UV edges: positive gives 1, zero
            // or negative gives -1.
            const float sign = (b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v) > 0 ? 1.0f : -1.0f;
            for (int corner : corners) geometry->SetVertexUv3(corner, sign, 1.0f);
        }
        // A linear search keeps batches in order of first use; each face costs a pass over the
        // batches found so far.
        auto found =
            std::find_if(groups.begin(), groups.end(), [&](const FaceGroup& g) { return g.key == key; });
        if (found == groups.end()) {
            groups.push_back({key, {}});
            found = groups.end() - 1;
        }
        found->faces.push_back(f);
    }
    return groups;
}

// The triangles batch by batch, each batch with the vertex range its triangles reach.
void WriteBatches(RenderGeometry* geometry, const MeshObject* mesh, const std::vector<FaceGroup>& groups,
                  const VertexMaps& outputOf, int total) {
    int triangle = 0;
    for (const FaceGroup& group : groups) {
        const int first = 3 * triangle;
        int lowest = total;
        int highest = -1;
        for (int f : group.faces) {
            const MeshFace& face = mesh->faces[f];
            int corners[3];
            for (int c = 0; c < 3; c++) {
                corners[c] = outputOf[face.group][face.vertexIndex[c]];
                lowest = std::min(lowest, corners[c]);
                highest = std::max(highest, corners[c]);
            }
            // Faces are written batch by batch, so each batch's triangles run contiguously from
            // first.
            geometry->SetTriangle(triangle++, static_cast<std::uint16_t>(corners[0]),
                                  static_cast<std::uint16_t>(corners[1]),
                                  static_cast<std::uint16_t>(corners[2]));
        }
        RenderBatch& batch = geometry->batches.AddLast()->data;
        batch.firstIndex = first;
        batch.endIndex = 3 * triangle;
        // The range is widened by one below and ends one past the highest corner, clamped to 0 and
        // total: corners 10..20 of 30 give firstVertex 9 and vertexEnd 21, which DrawBatchRange
        // draws as 12 vertices from 9.
        batch.firstVertex = std::max(lowest - 1, 0);
        batch.vertexEnd = std::min(highest + 1, total);
        batch.texture = group.key.texture;
        batch.texture2 = group.key.texture2;
        batch.lightmapPage = group.key.page;
        batch.lightmapPage2 = group.key.page2;
        batch.blendKind = group.key.blendKind;
    }
}

}  // namespace

RenderGeometry* Renderer::BuildLightmappedGeometry(MeshObject* mesh, std::uint32_t flags) {
    if (!FaceGroupsValid(mesh)) {
        Trace("lightmapped geometry: a face group outside 0..7");
        return nullptr;
    }
    VertexMaps outputOf;
    const int total = MapGroupVertices(mesh, &outputOf);
    if (total > kMaxVertices) {
        Trace("lightmapped geometry: too many vertices for 16-bit indices");
        return nullptr;
    }

    auto* geometry = new RenderGeometry;
    geometry->AttachRenderer(this);
    geometry->flags = flags;
    int* vertexMap = nullptr;
    if (flags & kGeometryVertexMap) {
        // One zeroed int per output vertex plus one; the geometry's first work buffer keeps it.
        vertexMap = static_cast<int*>(std::calloc(static_cast<size_t>(total) + 1, sizeof(int)));
        geometry->workBuffers[0] = vertexMap;
    }
    geometry->CreateSingle(total, 3 * mesh->faceCount);

    // Vertices stay locked through GroupFaces, which writes lightmap and winding coordinates into
    // them.
    geometry->LockVertices();
    WriteVertices(geometry, mesh, flags, vertexMap, &outputOf);
    const std::vector<FaceGroup> groups = GroupFaces(*this, geometry, mesh, flags, outputOf);
    geometry->UnlockVertices();

    geometry->LockIndices();
    WriteBatches(geometry, mesh, groups, outputOf, total);
    geometry->UnlockIndices();
    // A set batched flag makes DrawCurrentObject take the DrawBatches path.
    geometry->batched = 1;
    return geometry;
}
