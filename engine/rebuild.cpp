/*
 * Rebuilds a mesh by merging coplanar faces into polygons and triangulating each polygon afresh.
 * Each pass seeds a group from the first ungrouped face with a usable normal and floods it over
 * coplanar neighbours. It then traces the group's outline edges into loops, prunes them, and hands
 * them to TriangulateFace, which appends to output arrays shared by all passes. The result is a
 * new mesh owned by the caller, while the source faces are left holding their group ids.
 */
#include <algorithm>
#include <vector>

#include "engine/mesh.h"
#include "engine/polygon.h"
#include "engine/triangulate.h"

namespace {

// The outline edges of one face group.
void CollectOutlineEdges(const MeshObject& mesh, int32_t id, RecordArray* edges) {
    // An interior edge cancels once both of its faces are in, whichever comes first, so what
    // remains is the group's outline.
    for (int32_t f = 0; f < mesh.faceCount; f++) {
        const MeshFace& face = mesh.faces[f];
        if (face.group != id) continue;
        edges->AddFaceEdges(face);
    }
}

// Walks the outline edges into closed loops of vertex indices.
void TraceLoops(RecordArray* edges, List<PolyContour>* loops) {
    std::vector<EdgeRecord>& records = edges->records;
    for (;;) {
        auto start =
            std::find_if(records.begin(), records.end(), [](const EdgeRecord& r) { return !r.used; });
        if (start == records.end()) return;
        PolyContour& loop = loops->AddLast()->data;
        loop.indices.AddLast(start->from);
        // Pointers into records stay valid because the vector is never resized while loops are
        // traced.
        EdgeRecord* current = &*start;
        // The start stays open during the walk so that the walk can end on it; the cap keeps a
        // broken outline from looping for ever.
        for (int step = 0; step < 1500; step++) {
            // The walk follows the first unused edge leaving the current edge's end. Reaching the
            // still-unused start closes the loop, and finding no such edge leaves the loop open as
            // it stands.
            auto next = std::find_if(records.begin(), records.end(),
                                     [&](const EdgeRecord& r) { return !r.used && r.from == current->to; });
            if (next == records.end() || next == start) break;
            loop.indices.AddLast(next->from);
            next->used = 1;
            current = &*next;
        }
        start->used = 1;
    }
}

}  // namespace

MeshObject* MeshObject::Rebuild() {
    UpdateWorldCoords();
    // Every group's joined outline has at most three entries per face plus two per bridged hole, so
    // these bounds hold whatever the faces are; the triangulator still checks them.
    const int32_t vertexRoom = std::max(16 * vertexCount, 3 * faceCount);
    const int32_t triangleRoom = 16 * faceCount;
    std::vector<MeshVertex> outVertices(vertexRoom);
    std::vector<PolyTriangle> outTriangles(triangleRoom);
    int32_t outVertexCount = 0, outTriangleCount = 0;
    const PolyOutput output{outVertices.data(), outTriangles.data(), &outVertexCount,
                            &outTriangleCount,  vertexRoom,          triangleRoom};

    // Group 0 marks a face not yet taken, so ids start at 1 and every old group value is reset
    // first.
    for (int32_t f = 0; f < faceCount; f++) faces[f].group = 0;
    for (int32_t id = 1;; id++) {
        int32_t seed = -1;
        for (int32_t f = 0; f < faceCount && seed < 0; f++) {
            if (faces[f].group == 0 && faces[f].normal.Length() > 0.5f) seed = f;
        }
        if (seed < 0) break;
        FloodCoplanarGroup(seed, seed, id);
        // Setting the seed as well means every pass takes at least one seedable face, so the outer
        // loop ends.
        faces[seed].group = id;
        Vector3 normal;
        // The polygon normal is taken from the last face in the group that has a usable normal.
        for (int32_t f = 0; f < faceCount; f++) {
            if (faces[f].group == id && faces[f].normal.Length() > 0.5f) normal = faces[f].normal;
        }

        RecordArray edges;
        CollectOutlineEdges(*this, id, &edges);
        List<PolyContour> loops;
        TraceLoops(&edges, &loops);
        ListNode<PolyContour>* node = loops.first;
        while (node) {
            // The successor is saved before the node at the cursor is unlinked. Loops left with
            // fewer than three entries enclose no area and are dropped.
            ListNode<PolyContour>* next = node->next;
            RemoveCollinearVertices(&node->data.indices, vertices);
            if (node->data.indices.count < 3) {
                node->data.indices.Clear();
                loops.cursor = node;
                loops.RemoveAtCursor();
            }
            node = next;
        }
        if (loops.count > 0) {
            const MeshFace& s = faces[seed];
            TriangulateFace(vertices, &loops, normal.x, normal.y, normal.z, output, s.texture, s.attribute2,
                            s.flag);
        }
        // Each remaining loop's index list is emptied before the loop list itself is cleared.
        for (ListNode<PolyContour>* left = loops.first; left; left = left->next) left->data.indices.Clear();
        loops.Clear();
    }

    MeshObject* result = new MeshObject;
    // Only positions and both UV sets are carried over; the normals are recomputed from the new
    // triangles.
    result->Allocate(outVertexCount, outTriangleCount);
    for (int32_t v = 0; v < outVertexCount; v++) {
        result->vertices[v].position = outVertices[v].position;
        result->vertices[v].uv = outVertices[v].uv;
        result->vertices[v].uv2 = outVertices[v].uv2;
    }
    for (int32_t t = 0; t < outTriangleCount; t++) {
        const PolyTriangle& triangle = outTriangles[t];
        MeshFace& face = result->faces[t];
        face.vertexIndex[0] = static_cast<int32_t>(triangle.a);
        face.vertexIndex[1] = static_cast<int32_t>(triangle.b);
        face.vertexIndex[2] = static_cast<int32_t>(triangle.c);
        face.texture = static_cast<int16_t>(triangle.texture);
        face.attribute2 = triangle.attribute2;
        face.flag = triangle.flag;
        face.group = 0;
    }
    result->position = position;
    result->rotation = rotation;
    result->LinkFaceVertices();
    result->ComputeVertexNormals(-1);
    return result;
}
