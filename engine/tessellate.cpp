/*
 * Splits triangles one into four through their edge midpoints: Tessellate does this to every face,
 * TessellateGroup only to the faces of one group. An EdgeTable numbers each edge once, however
 * many faces use it, so neighbouring faces share the midpoint vertex. The new mesh holds the old
 * vertices, then one midpoint per distinct edge in order of first use. Corner UVs are averaged per
 * face, apart from the vertex UVs.
 */
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/mesh.h"

namespace {

// The distinct edges of the chosen faces in order of first appearance, matched by vertex index in
// either direction; each face records the edge numbers of (a, b), (b, c), (c, a).
struct EdgeTable {
    std::vector<int32_t> from, to;
    std::unordered_map<uint64_t, int32_t> number;

    // Edges match by vertex index, so two vertices with the same position but different indices
    // get separate midpoints.
    int32_t Add(int32_t a, int32_t b) {
        const uint32_t low = static_cast<uint32_t>(a < b ? a : b);
        const uint32_t high = static_cast<uint32_t>(a < b ? b : a);
        // The smaller index goes in the low 32 bits and the larger in the high ones, so (2, 5) and
        // (5, 2) match, and the first direction seen is stored. With faces (0, 1, 2) and (2, 1,
        // 3), the edge (2, 1) gets the number 1 given to (1, 2).
        const uint64_t key = (static_cast<uint64_t>(high) << 32) | low;
        auto [it, added] = number.try_emplace(key, static_cast<int32_t>(from.size()));
        if (added) {
            from.push_back(a);
            to.push_back(b);
        }
        return it->second;
    }
};

Vector2 Mean(const Vector2& a, const Vector2& b) {
    return {(a.u + b.u) / 2, (a.v + b.v) / 2};
}

Vector3 Mean(const Vector3& a, const Vector3& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
}

Vector4 Mean(const Vector4& a, const Vector4& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2, (a.w + b.w) / 2};
}

void CopyVertexFields(MeshVertex* to, const MeshVertex& from) {
    to->position = from.position;
    to->normal = from.normal;
    to->uv = from.uv;
    to->uv2 = from.uv2;
    to->colour = from.colour;
}

// Midpoint vertices of the listed edges, after the copies of the old vertices.
void WriteMidpoints(const MeshObject& source, const EdgeTable& edges, MeshObject* result) {
    for (size_t e = 0; e < edges.from.size(); e++) {
        const MeshVertex& a = source.vertices[edges.from[e]];
        const MeshVertex& b = source.vertices[edges.to[e]];
        // Midpoint e goes at vertexCount + e, the same index that EdgeNumbers handed to the faces.
        MeshVertex& m = result->vertices[source.vertexCount + e];
        m.position = Mean(a.position, b.position);
        m.normal = Mean(a.normal, b.normal);
        m.uv = Mean(a.uv, b.uv);
        m.uv2 = Mean(a.uv2, b.uv2);
        m.colour = Mean(a.colour, b.colour);
    }
}

// Writes the four faces of one split face at out[0..3]; each starts as a copy of `base`.
void SplitFace(const MeshFace& face, const int32_t middle[3], const MeshFace& base, MeshFace* out) {
    const int32_t a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
    const int32_t mab = middle[0], mbc = middle[1], mca = middle[2];
    const Vector2 t0 = face.cornerUv[0], t1 = face.cornerUv[1], t2 = face.cornerUv[2];
    const Vector2 tab = Mean(t0, t1), tbc = Mean(t1, t2), tca = Mean(t2, t0);
    // Three children keep one original corner with its two adjacent midpoints, and the fourth is
    // the middle triangle; all four keep the winding of (a, b, c).
    const int32_t corners[4][3] = {{a, mab, mca}, {mca, mab, mbc}, {b, mbc, mab}, {c, mca, mbc}};
    const Vector2 uvs[4][3] = {{t0, tab, tca}, {tca, tab, tbc}, {t1, tbc, tab}, {t2, tca, tbc}};
    for (int n = 0; n < 4; n++) {
        out[n] = base;
        for (int k = 0; k < 3; k++) {
            out[n].vertexIndex[k] = corners[n][k];
            out[n].cornerUv[k] = uvs[n][k];
        }
    }
}

void EdgeNumbers(EdgeTable* edges, const MeshFace& face, int32_t vertexCount, int32_t middle[3]) {
    for (int k = 0; k < 3; k++) {
        // Example: with vertexCount 4 and edge (1, 2) numbered 1, the midpoint index is 5.
        middle[k] = vertexCount + edges->Add(face.vertexIndex[k], face.vertexIndex[(k + 1) % 3]);
    }
}

}  // namespace

MeshObject* MeshObject::Tessellate() const {
    EdgeTable edges;
    // Three slots per face, starting at 3f.
    std::vector<int32_t> middles(3 * static_cast<size_t>(faceCount));
    for (int32_t f = 0; f < faceCount; f++) EdgeNumbers(&edges, faces[f], vertexCount, &middles[3 * f]);

    MeshObject* result = new MeshObject;
    result->Allocate(vertexCount + static_cast<int32_t>(edges.from.size()), 4 * faceCount);
    // Whole vertices are copied here; TessellateGroup copies only the fields that CopyVertexFields
    // sets.
    for (int32_t v = 0; v < vertexCount; v++) result->vertices[v] = vertices[v];
    WriteMidpoints(*this, edges, result);
    for (int32_t f = 0; f < faceCount; f++)
        SplitFace(faces[f], &middles[3 * f], faces[f], &result->faces[4 * f]);
    result->LinkFaceVertices();
    result->position = position;
    result->rotation = rotation;
    return result;
}

MeshObject* MeshObject::TessellateGroup(int32_t group) const {
    EdgeTable edges;
    std::vector<int32_t> middles(3 * static_cast<size_t>(faceCount));
    int32_t splitCount = 0;
    for (int32_t f = 0; f < faceCount; f++) {
        if (faces[f].group != group) continue;
        EdgeNumbers(&edges, faces[f], vertexCount, &middles[3 * f]);
        splitCount++;
    }

    MeshObject* result = new MeshObject;
    // Each split face adds three faces: 10 faces with 4 in the group give 10 + 12 = 22.
    result->Allocate(vertexCount + static_cast<int32_t>(edges.from.size()), faceCount + 3 * splitCount);
    for (int32_t v = 0; v < vertexCount; v++) CopyVertexFields(&result->vertices[v], vertices[v]);
    WriteMidpoints(*this, edges, result);
    // out follows the faces in input order, advancing 4 for a split face and 1 for a copied one,
    // so it ends at the allocated count.
    int32_t out = 0;
    for (int32_t f = 0; f < faceCount; f++) {
        const MeshFace& face = faces[f];
        // Only these attributes are copied from the face into its output faces.
        MeshFace base;
        base.normal = face.normal;
        base.group = face.group;
        base.texture = face.texture;
        base.attribute2 = face.attribute2;
        base.flag = face.flag;
        base.attribute5 = face.attribute5;
        base.colour = face.colour;
        if (face.group == group) {
            SplitFace(face, &middles[3 * f], base, &result->faces[out]);
            out += 4;
        } else {
            MeshFace& copy = result->faces[out++];
            copy = base;
            for (int k = 0; k < 3; k++) {
                copy.vertexIndex[k] = face.vertexIndex[k];
                copy.cornerUv[k] = face.cornerUv[k];
            }
        }
    }
    result->LinkFaceVertices();
    result->position = position;
    result->rotation = rotation;
    return result;
}
