/*
 * Triangulates planar polygons, possibly with holes, given as rings of vertex indices and a facing
 * normal. TriangulateFace resets the output group and calls TriangulateContours, which takes the
 * contour with the longest edge as the outer ring and joins each hole into a copy of it through
 * the shortest bridge that crosses no ring. The joined ring then goes to TriangulatePolygon, which
 * copies each distinct ring vertex once to the output, cuts ears where the side tests allow and
 * closes what is left with a fan from its first entry. Every contour ends up emptied and removed
 * from the list, and writes stop at the output's capacities.
 */
#include "engine/triangulate.h"

#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/trace.h"

namespace {

// The group that written triangles receive; TriangulateFace resets it.
int32_t g_triangleGroup = 0;
// Set while the bridge search makes its first, wider round of crossing tests.
bool g_bridgeWindow = false;

}  // namespace

namespace {

Vector3 Minus(const Vector3& a, const Vector3& b) {
    return a.Sub(b.x, b.y, b.z);
}

float DotOf(const Vector3& a, const Vector3& b) {
    return a.Dot(b.x, b.y, b.z);
}

Vector3 CrossOf(const Vector3& a, const Vector3& b) {
    return a.Cross(b.x, b.y, b.z);
}

Vector3 Direction(const Vector3& from, const Vector3& to) {
    Vector3 d = Minus(to, from);
    d.Normalize();
    return d;
}

// A plane through a point with normal s; Distance is signed and positive on the side s points to.
struct SidePlane {
    Vector3 s;
    float d = 0;

    float Distance(const Vector3& p) const { return DotOf(s, p) + d; }
};

// The plane through `through` whose normal is n x direction, normalised (left as it is when zero).
SidePlane PlaneAlong(const Vector3& n, const Vector3& direction, const Vector3& through) {
    SidePlane plane;
    plane.s = CrossOf(n, direction);
    plane.s.Normalize();
    plane.d = -DotOf(plane.s, through);
    return plane;
}

// The side plane of the edge a -> b: ring vertices behind it are on the polygon's side.
SidePlane EdgePlane(const Vector3& n, const Vector3& a, const Vector3& b) {
    return PlaneAlong(n, Direction(a, b), a);
}

// Copies the ring into a vector so that neighbours can be reached by index modulo its size.
std::vector<int32_t> RingValues(List<int32_t>* ring) {
    std::vector<int32_t> values;
    values.reserve(ring->count);
    for (ListNode<int32_t>* node = ring->first; node; node = node->next) values.push_back(node->data);
    return values;
}

// Ordinary tests count only hits strictly inside the segment, from 0.001 to 0.999, so touching at
// an end is not a crossing; the bridge round widens this to -0.001 to 1.001, so t = 1.0 counts
// there.
bool InWindow(float t) {
    if (g_bridgeWindow) return t >= -0.001f && t <= 1.001f;
    return t >= 0.001f && t < 0.999f;
}

bool SegmentCrossesEdge(const MeshVertex* vertices, const Vector3& n, int32_t a, int32_t b, int32_t e0,
                        int32_t e1) {
    // Outside the bridge round, an edge that shares an end with the segment meets it only at that
    // end and is skipped.
    if (!g_bridgeWindow && (e0 == a || e0 == b || e1 == a || e1 == b)) return false;
    const Vector3& pa = vertices[a].position;
    const Vector3& pb = vertices[b].position;
    const Vector3& q0 = vertices[e0].position;
    const Vector3& q1 = vertices[e1].position;
    // An edge shorter than 0.001 never counts as crossed.
    if (Minus(q1, q0).Length() < 0.001f) return false;
    const Vector3 edgeDirection = Direction(q0, q1);
    if (g_bridgeWindow) {
        const Vector3 segmentDirection = Direction(pa, pb);
        if (std::fabs(DotOf(edgeDirection, segmentDirection)) >= 0.999f) {
            // Parallel: the segment crosses when it runs along the edge's line.
            const Vector3 offset = Minus(pa, q0);
            const float along = DotOf(offset, edgeDirection);
            const Vector3 gap =
                Minus(offset, ScaleVector3(along, edgeDirection.x, edgeDirection.y, edgeDirection.z));
            return gap.Length() < 0.00001f;
        }
    }
    // The edge's ends must lie on opposite sides of the segment's side plane, and the segment's
    // ends on opposite sides of the edge's; -d0 / (d1 - d0) is where along the edge the crossing
    // falls, e.g. d0 = -1 and d1 = 3 give 0.25.
    const SidePlane segmentPlane = PlaneAlong(n, Minus(pb, pa), pb);
    const float d0 = segmentPlane.Distance(q0), d1 = segmentPlane.Distance(q1);
    // A product of zero means an end lies exactly on the line, which is not a crossing.
    if (d0 * d1 >= 0.0f || !InWindow(-d0 / (d1 - d0))) return false;
    const SidePlane edgePlane = PlaneAlong(n, edgeDirection, q1);
    const float da = edgePlane.Distance(pa), db = edgePlane.Distance(pb);
    return da * db < 0.0f && InWindow(-da / (db - da));
}

// Writes triangles with one face's fixed attributes into the shared output.
struct Writer {
    const PolyOutput& output;
    int32_t texture;
    int32_t attribute2;
    uint8_t flag;

    bool HasTriangleRoom() const { return *output.triangleCount < output.triangleCapacity; }

    void AddTriangle(int32_t a, int32_t b, int32_t c) {
        // When the output is full the triangle is dropped and triangulation carries on.
        if (!HasTriangleRoom()) {
            Trace("triangulation output full");
            return;
        }
        PolyTriangle& t = output.triangles[(*output.triangleCount)++];
        t.a = static_cast<uint32_t>(a);
        t.b = static_cast<uint32_t>(b);
        t.c = static_cast<uint32_t>(c);
        t.texture = texture;
        t.attribute2 = attribute2;
        t.flag = flag;
        t.group = g_triangleGroup;
    }
};

// Includes the closing edge from the last entry back to the first; this length chooses the outer
// ring and drops tiny holes.
float LongestEdge(const MeshVertex* vertices, List<int32_t>* ring) {
    float longest = 0.0f;
    for (ListNode<int32_t>* node = ring->first; node; node = node->next) {
        ListNode<int32_t>* next = node->next ? node->next : ring->first;
        const float length = Minus(vertices[next->data].position, vertices[node->data].position).Length();
        if (length > longest) longest = length;
    }
    return longest;
}

// RemoveAtCursor removes the cursor's node, so the cursor is set first.
void RemoveContour(List<PolyContour>* contours, ListNode<PolyContour>* node) {
    node->data.indices.Clear();
    contours->cursor = node;
    contours->RemoveAtCursor();
}

// Tests against the joined ring and every contour still listed, including the hole being bridged.
bool CrossesAnyRing(const MeshVertex* vertices, List<PolyContour>* contours, List<int32_t>* joined,
                    const Vector3& n, int32_t a, int32_t b) {
    if (SegmentCrossesRing(vertices, joined, n, a, b)) return true;
    for (ListNode<PolyContour>* node = contours->first; node; node = node->next) {
        if (SegmentCrossesRing(vertices, &node->data.indices, n, a, b)) return true;
    }
    return false;
}

// The shortest admissible bridge from the joined ring to the hole; false when there is none.
bool FindBridge(const MeshVertex* vertices, List<PolyContour>* contours, List<int32_t>* joined,
                PolyContour* hole, const Vector3& n) {
    // Snapshots of both rings; the bridge is recorded as positions in these vectors.
    const std::vector<int32_t> outer = RingValues(joined);
    const std::vector<int32_t> ring = RingValues(&hole->indices);
    const int32_t outerCount = static_cast<int32_t>(outer.size());
    const int32_t ringCount = static_cast<int32_t>(ring.size());
    // Round 0 uses the wide window and the chord test; round 1 runs only when round 0 found
    // nothing, with the strict window and no chord test.
    for (int round = 0; round < 2; round++) {
        float best = 10000000.0f;
        bool found = false;
        for (int32_t i = 0; i < outerCount; i++) {
            const int32_t j0 = outer[i];
            const Vector3& pj = vertices[j0].position;
            // Vertices that occur twice are skipped, and CountCoincident counts a ring's first
            // entry twice, so the first entry of the joined ring or of the hole never becomes a
            // bridge end.
            if (CountCoincident(joined, vertices, j0) >= 2 ||
                CountCoincident(&hole->indices, vertices, j0) >= 2) {
                continue;
            }
            for (int32_t j = 0; j < ringCount; j++) {
                const int32_t h = ring[j];
                const Vector3& ph = vertices[h].position;
                const float length = Minus(ph, pj).Length();
                // Only shorter candidates get the costlier tests, so ties keep the first one
                // found.
                if (length >= best) continue;
                if (CountCoincident(joined, vertices, h) >= 2 ||
                    CountCoincident(&hole->indices, vertices, h) >= 2) {
                    continue;
                }
                if (round == 0) {
                    // J must not lie across the chord of its neighbours from both of H's neighbours.
                    const Vector3& p = vertices[outer[(i + outerCount - 1) % outerCount]].position;
                    const Vector3& q = vertices[outer[(i + 1) % outerCount]].position;
                    const SidePlane chord = PlaneAlong(n, Direction(p, q), p);
                    const float sj = chord.Distance(pj);
                    const float sPrev =
                        chord.Distance(vertices[ring[(j + ringCount - 1) % ringCount]].position);
                    const float sNext = chord.Distance(vertices[ring[(j + 1) % ringCount]].position);
                    if (sj * sPrev <= 0.0f && sj * sNext <= 0.0f) continue;
                }
                // The flag is set only around this call, so every other caller sees the strict
                // window.
                g_bridgeWindow = round == 0;
                const bool crosses = CrossesAnyRing(vertices, contours, joined, n, j0, h);
                g_bridgeWindow = false;
                if (crosses) continue;
                best = length;
                found = true;
                // Later, shorter candidates overwrite these positions.
                hole->joinedBridge = i;
                hole->ringBridge = j;
            }
        }
        if (found) return true;
    }
    return false;
}

}  // namespace

// Counts only vertices more than 0.001 in front of the plane (a, b, c, d); the two excluded
// entries are compared by index.
bool AnyVertexInFront(const MeshVertex* vertices, List<int32_t>* ring, float a, float b, float c, float d,
                      int32_t exclude1, int32_t exclude2) {
    for (ListNode<int32_t>* node = ring->first; node; node = node->next) {
        if (node->data == exclude1 || node->data == exclude2) continue;
        const Vector3& p = vertices[node->data].position;
        if (a * p.x + b * p.y + c * p.z + d > 0.001f) return true;
    }
    return false;
}

// Checks every ring edge, including the closing one from the last entry to the first.
bool SegmentCrossesRing(const MeshVertex* vertices, List<int32_t>* ring, const Vector3& normal, int32_t a,
                        int32_t b) {
    for (ListNode<int32_t>* node = ring->first; node; node = node->next) {
        ListNode<int32_t>* next = node->next ? node->next : ring->first;
        if (SegmentCrossesEdge(vertices, normal, a, b, node->data, next->data)) return true;
    }
    return false;
}

// True when a ring vertex lies at least 0.001 behind all three side planes of p, a, b; corners,
// points within 0.001 of a corner, and triangles with equal indices or an edge under 0.001 give
// false.
bool TriangleContainsVertex(const MeshVertex* vertices, List<int32_t>* ring, const Vector3& normal, int32_t p,
                            int32_t a, int32_t b) {
    if (p == a || a == b || b == p) return false;
    const Vector3 corner[3] = {vertices[p].position, vertices[a].position, vertices[b].position};
    SidePlane sides[3];
    for (int k = 0; k < 3; k++) {
        const Vector3& from = corner[k];
        const Vector3& to = corner[(k + 1) % 3];
        if (Minus(to, from).Length() < 0.001f) return false;
        sides[k] = PlaneAlong(normal, Direction(from, to), from);
    }
    for (ListNode<int32_t>* node = ring->first; node; node = node->next) {
        const int32_t v = node->data;
        if (v == p || v == a || v == b) continue;
        const Vector3& q = vertices[v].position;
        bool apart = true;
        for (const Vector3& c : corner) apart = apart && Minus(q, c).Length() >= 0.001f;
        if (!apart) continue;
        bool inside = true;
        for (const SidePlane& side : sides) inside = inside && side.Distance(q) <= -0.001f;
        if (inside) return true;
    }
    return false;
}

// Counts entries within 0.01 of the vertex; the ring's first entry is counted again as the closing
// entry.
int32_t CountCoincident(List<int32_t>* ring, const MeshVertex* vertices, int32_t index) {
    if (ring->count == 0) return 0;
    const Vector3& p = vertices[index].position;
    int32_t count = 0;
    for (ListNode<int32_t>* node = ring->first; node; node = node->next) {
        if (Minus(vertices[node->data].position, p).Length() < 0.01f) count++;
    }
    // The ring closes on its first entry, which is met again at the end of the walk.
    if (Minus(vertices[ring->first->data].position, p).Length() < 0.01f) count++;
    return count;
}

void TriangulatePolygon(const MeshVertex* vertices, List<int32_t>* ring, float nx, float ny, float nz,
                        const PolyOutput& output, int32_t texture, int32_t attribute2, uint8_t flag) {
    // Fewer than three entries: the ring is emptied and nothing is written.
    if (ring->count < 3) {
        ring->Clear();
        return;
    }
    const Vector3 n = {nx, ny, nz};
    Writer writer{output, texture, attribute2, flag};

    // Maps each input index to its output index; entries repeated by bridging share one output
    // vertex.
    std::unordered_map<int32_t, int32_t> mapped;
    std::vector<int32_t> order;
    for (ListNode<int32_t>* node = ring->first; node; node = node->next) {
        if (mapped.count(node->data)) continue;
        mapped[node->data] = 0;
        order.push_back(node->data);
    }
    // All vertices of the ring fit or none are written; the sum is taken in 64 bits so it cannot
    // overflow.
    if (*output.vertexCount + static_cast<int64_t>(order.size()) > output.vertexCapacity) {
        Trace("triangulation output full");
        ring->Clear();
        return;
    }
    for (int32_t index : order) {
        const int32_t out = (*output.vertexCount)++;
        MeshVertex& vertex = output.vertices[out];
        vertex.position = vertices[index].position;
        vertex.uv = vertices[index].uv;
        vertex.uv2 = vertices[index].uv2;
        mapped[index] = out;
    }

    // i is the current position, remaining counts edges still to pass the side test in a row
    // before the ring counts as convex, and f = -1 means ears are being tried at every position;
    // the walk stops after 200 steps and the rest goes to the fan.
    int32_t c = ring->count;
    int32_t i = 0, remaining = c, f = 0;
    for (int step = 0; remaining > 0 && step < 200; step++) {
        const int32_t a = ring->At(i)->data;
        const int32_t b = ring->At((i + 1) % c)->data;
        const Vector3& pa = vertices[a].position;
        const Vector3& pb = vertices[b].position;
        const SidePlane side = EdgePlane(n, pa, pb);
        // An edge with no ring vertex in front of its side plane brings the ring closer to being
        // convex; c such edges in a row end the loop.
        if (f >= 0 && !AnyVertexInFront(vertices, ring, side.s.x, side.s.y, side.s.z, side.d, a, b)) {
            remaining--;
            f = 0;
            i++;
        } else {
            const int32_t p = ring->At((i + c - 1) % c)->data;
            const Vector3& pp = vertices[p].position;
            bool cut = false;
            // The previous vertex lies behind or on the side plane of a -> b, so the corner at a
            // turns the polygon's way and p, a, b is a candidate ear.
            if (side.Distance(pp) <= 0.00001f) {
                // A degenerate edge lets the ear go whatever the crossing tests say.
                cut = Minus(pb, pa).Length() < 0.001f || Minus(pa, pp).Length() < 0.001f ||
                      (!SegmentCrossesRing(vertices, ring, n, p, b) &&
                       !TriangleContainsVertex(vertices, ring, n, p, a, b));
            }
            if (cut) {
                writer.AddTriangle(mapped[p], mapped[a], mapped[b]);
                // Removes a, the entry at position i, from the ring.
                ring->cursor = ring->At(i);
                ring->RemoveAtCursor();
                c = ring->count;
                f = 0;
                remaining = c;
                // Steps back so the new corner at the previous vertex is tried next, wrapping from
                // 0 to c - 1.
                i = i == 0 ? c - 1 : i - 1;
            } else {
                // Until an ear is cut, the following positions skip the side test and try to cut.
                f = -1;
                remaining = c;
                i++;
            }
        }
        if (i >= c) i = 0;
    }

    RemoveCollinearVertices(ring, vertices);
    c = ring->count;
    if (c >= 3) {
        const std::vector<int32_t> rest = RingValues(ring);
        const Vector3& origin = vertices[rest[0]].position;
        std::vector<Vector3> normals;
        // The fan is written only when at least one of its triangles faces n, so a remainder wound
        // against the normal writes nothing.
        bool anyFacing = false;
        for (int32_t k = 1; k + 1 < c; k++) {
            const Vector3 u = Direction(origin, vertices[rest[k]].position);
            const Vector3 w = Direction(origin, vertices[rest[k + 1]].position);
            // w x u gives the same orientation as (c - a) x (b - a) for the fan triangle (origin,
            // rest[k], rest[k + 1]).
            normals.push_back(CrossOf(w, u));
            const Vector3& normal = normals.back();
            // Normals of 0.001 or less belong to slivers and do not count as facing.
            anyFacing = anyFacing || (normal.Length() > 0.001f && DotOf(normal, n) > 0.0f);
        }
        if (anyFacing) {
            for (int32_t k = 1; k + 1 < c; k++) {
                const Vector3& normal = normals[k - 1];
                // A fan triangle that clearly faces away would cover what lies outside the ring.
                if (normal.Length() > 0.1f && DotOf(normal, n) < 0.0f) continue;
                writer.AddTriangle(mapped[rest[0]], mapped[rest[k]], mapped[rest[k + 1]]);
            }
        }
    }
    // Every path leaves the ring empty.
    ring->Clear();
}

void TriangulateContours(const MeshVertex* vertices, List<PolyContour>* contours, float nx, float ny,
                         float nz, const PolyOutput& output, int32_t texture, int32_t attribute2,
                         uint8_t flag) {
    if (contours->count == 0) return;
    // A single ring is filled directly, with no hole search.
    if (contours->count == 1) {
        TriangulatePolygon(vertices, &contours->first->data.indices, nx, ny, nz, output, texture, attribute2,
                           flag);
        RemoveContour(contours, contours->first);
        return;
    }
    const Vector3 n = {nx, ny, nz};

    // The contour with the longest edge becomes the outer ring; on a tie the first one wins.
    ListNode<PolyContour>* outer = contours->first;
    float longest = LongestEdge(vertices, &outer->data.indices);
    for (ListNode<PolyContour>* node = outer->next; node; node = node->next) {
        const float length = LongestEdge(vertices, &node->data.indices);
        if (length > longest) {
            longest = length;
            outer = node;
        }
    }
    List<int32_t> joined;
    // The outer ring is copied so that its contour can be removed; holes are then spliced into the
    // copy.
    CopyIndexList(&joined, &outer->data.indices);
    RemoveContour(contours, outer);

    // Up to five passes, so a hole whose bridge was blocked by another hole can try again once
    // that hole has been joined.
    for (int pass = 0; pass < 5 && contours->count > 0; pass++) {
        ListNode<PolyContour>* node = contours->first;
        while (node) {
            // Saved first, because the current node may be removed.
            ListNode<PolyContour>* next = node->next;
            PolyContour& hole = node->data;
            // A hole whose longest edge is under 0.01 is dropped, e.g. the 0.005 square in the
            // tests.
            if (LongestEdge(vertices, &hole.indices) < 0.01f) {
                RemoveContour(contours, node);
            } else if (FindBridge(vertices, contours, &joined, &hole, n)) {
                // The positions recorded by FindBridge name where each ring is opened.
                SpliceHoleIntoPolygon(&joined, hole.joinedBridge, &hole.indices, hole.ringBridge);
                RemoveContour(contours, node);
            }
            node = next;
        }
    }

    TriangulatePolygon(vertices, &joined, nx, ny, nz, output, texture, attribute2, flag);
    joined.Clear();
    // Holes that found no bridge are dropped; the outer ring is still filled.
    while (contours->first) RemoveContour(contours, contours->first);
}

void TriangulateFace(const MeshVertex* vertices, List<PolyContour>* contours, float nx, float ny, float nz,
                     const PolyOutput& output, int32_t texture, int32_t attribute2, uint8_t flag) {
    // Every triangle written for this face gets group 0.
    g_triangleGroup = 0;
    TriangulateContours(vertices, contours, nx, ny, nz, output, texture, attribute2, flag);
}
