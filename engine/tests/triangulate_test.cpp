/*
 * Tests the polygon triangulator in the z = 0 plane. PolygonRun turns 2D rings into input vertices
 * and contours, wound clockwise for outer rings and counter-clockwise for holes, and feeds them to
 * TriangulateFace. ExpectCovered then checks that every output triangle has positive area seen
 * along +z, lies inside the polygon by the even-odd rule over all rings, carries the fixed
 * texture, attribute and flag values, and that the areas add up to the polygon's. Parameterised
 * shapes, a randomised property test and focused cases on holes, capacity limits and the ring
 * helper functions follow.
 */
#include "engine/triangulate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/tests/mesh_fixtures.h"

namespace {

struct Point {
    float x, y;
};
using Ring = std::vector<Point>;

// Shoelace formula: positive for counter-clockwise rings seen from +z, e.g. (0,0), (1,0), (0,1)
// gives 0.5.
double SignedArea(const Ring& ring) {
    double sum = 0;
    for (size_t i = 0; i < ring.size(); i++) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % ring.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum / 2;
}

// Outer rings wind clockwise seen from +z (the normal), holes the other way.
Ring Wound(Ring ring, bool clockwise) {
    // A negative area means clockwise, so the ring is reversed when its winding does not match the
    // request; the triangle above is reversed for an outer ring.
    if ((SignedArea(ring) < 0) != clockwise) std::reverse(ring.begin(), ring.end());
    return ring;
}

// Even-odd ray cast towards +x: each edge whose ends straddle the ray's height and that passes to
// the right toggles the result, and a vertex at exactly that height is counted once.
bool InsideRing(const Ring& ring, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const Point& a = ring[i];
        const Point& b = ring[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Polygon rings in the z = 0 plane as input vertices and contours, and room for the output.
struct PolygonRun {
    // Kept so the tests can compute the polygon's area and check containment.
    std::vector<Ring> rings;
    std::vector<MeshVertex> input;
    List<PolyContour> contours;
    std::vector<MeshVertex> outVertices = std::vector<MeshVertex>(256);
    std::vector<PolyTriangle> outTriangles = std::vector<PolyTriangle>(256);
    int32_t vertexCount = 0, triangleCount = 0;
    // Declared after the buffers and counters it points into, so those exist when it is built.
    PolyOutput output{outVertices.data(), outTriangles.data(), &vertexCount, &triangleCount, 256, 256};

    void AddRing(const Ring& ring) {
        rings.push_back(ring);
        PolyContour& contour = contours.AddLast()->data;
        for (const Point& p : ring) {
            MeshVertex vertex;
            vertex.position.Set(p.x, p.y, 0);
            // Both coordinate sets encode the position with fixed offsets, so tests can check that
            // they are copied along with it.
            vertex.uv.Set(p.x, 10 + p.y);
            vertex.uv2.Set(20 + p.x, p.y);
            // The index that the vertex about to be pushed will get.
            contour.indices.AddLast(static_cast<int32_t>(input.size()));
            input.push_back(vertex);
        }
    }
    void Triangulate(float nz = 1) {
        // Normal (0, 0, nz); texture 7, attribute2 8 and flag 2 are what ExpectCovered looks for.
        TriangulateFace(input.data(), &contours, 0, 0, nz, output, 7, 8, 2);
        // The triangulator consumes every contour, whatever the outcome.
        EXPECT_EQ(contours.count, 0);
    }
    double TriangleArea(int t) const {
        const PolyTriangle& tri = outTriangles[t];
        const Vector3& a = outVertices[tri.a].position;
        const Vector3& b = outVertices[tri.b].position;
        const Vector3& c = outVertices[tri.c].position;
        // (c - a) x (b - a), the mesh's face normal, taken along +z.
        return ((c.x - a.x) * (b.y - a.y) - (c.y - a.y) * (b.x - a.x)) / 2.0;
    }
    double PolygonArea() const {
        double area = 0;
        // Outer rings are clockwise with negative signed area and add; holes subtract, e.g. 16 - 1
        // = 15 for OneHole.
        for (const Ring& ring : rings) area += std::fabs(SignedArea(ring)) * (SignedArea(ring) < 0 ? 1 : -1);
        return area;
    }
    // Triangles face +z, cover the polygon's area and lie inside it.
    void ExpectCovered(double expectedArea) {
        double area = 0;
        for (int t = 0; t < triangleCount; t++) {
            const PolyTriangle& tri = outTriangles[t];
            // Indices are checked before the positions are read.
            ASSERT_LT(tri.a, static_cast<uint32_t>(vertexCount));
            ASSERT_LT(tri.b, static_cast<uint32_t>(vertexCount));
            ASSERT_LT(tri.c, static_cast<uint32_t>(vertexCount));
            const double a = TriangleArea(t);
            EXPECT_GT(a, 1e-6) << "triangle " << t;
            area += a;
            const Vector3& p = outVertices[tri.a].position;
            const Vector3& q = outVertices[tri.b].position;
            const Vector3& r = outVertices[tri.c].position;
            const double cx = (p.x + q.x + r.x) / 3.0, cy = (p.y + q.y + r.y) / 3.0;
            bool inside = false;
            // XOR over the rings: inside the outer ring and in no hole.
            for (const Ring& ring : rings) inside ^= InsideRing(ring, cx, cy);
            EXPECT_TRUE(inside) << "triangle " << t << " centre " << cx << "," << cy;
            EXPECT_EQ(tri.texture, 7);
            EXPECT_EQ(tri.attribute2, 8);
            EXPECT_EQ(tri.flag, 2);
            // Group 0 because TriangulateFace resets the group before writing.
            EXPECT_EQ(tri.group, 0);
        }
        EXPECT_NEAR(area, expectedArea, 1e-4);
    }
    // Each contour's index list is emptied before the list of contours itself.
    void Clear() {
        for (ListNode<PolyContour>* node = contours.first; node; node = node->next)
            node->data.indices.Clear();
        contours.Clear();
    }
};

struct Triangulation : ::testing::Test, PolygonRun {
    // Empties any contours still listed when a test ends.
    void TearDown() override { Clear(); }
};

TEST_F(Triangulation, TriangleFacingTheNormalGivesOneTriangle) {
    AddRing(Wound({{0, 0}, {1, 0}, {0, 1}}, true));
    Triangulate();
    EXPECT_EQ(vertexCount, 3);
    EXPECT_EQ(triangleCount, 1);
    ExpectCovered(0.5);
    // Output vertices carry position and both coordinate sets.
    EXPECT_EQ(outVertices[1].uv.v, 10 + outVertices[1].position.y);
    EXPECT_EQ(outVertices[2].uv2.u, 20 + outVertices[2].position.x);
}

TEST_F(Triangulation, TriangleFacingAwayGivesNothing) {
    // Wound against the normal, so the closing fan faces away and nothing is written.
    AddRing(Wound({{0, 0}, {1, 0}, {0, 1}}, false));
    Triangulate();
    EXPECT_EQ(triangleCount, 0);
}

TEST_F(Triangulation, ConvexRingIsAFanFromItsFirstVertex) {
    Ring hexagon;
    // Every edge of a convex ring passes the side test at once, so the ear loop cuts nothing and
    // the closing fan from entry 0 writes all four triangles.
    for (int i = 0; i < 6; i++) hexagon.push_back({std::cos(i * 1.0471976f), std::sin(i * 1.0471976f)});
    AddRing(Wound(hexagon, true));
    Triangulate();
    EXPECT_EQ(vertexCount, 6);
    ASSERT_EQ(triangleCount, 4);
    for (int t = 0; t < 4; t++) {
        EXPECT_EQ(outTriangles[t].a, 0u);
        EXPECT_EQ(outTriangles[t].b, static_cast<uint32_t>(t + 1));
        EXPECT_EQ(outTriangles[t].c, static_cast<uint32_t>(t + 2));
    }
    ExpectCovered(PolygonArea());
}

struct ShapeCase {
    std::string name;
    std::vector<Ring> rings;  // the outer ring first
    int triangles;            // -1: not checked
    // Expected number of output vertices, one per distinct input vertex.
    int vertices;
};

// Lets gtest print the case's name instead of its bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class Shapes : public Triangulation, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(Shapes, CoverThePolygonExactly) {
    const ShapeCase& shape = GetParam();
    // The first ring is the outer one and is wound clockwise; the rest are holes.
    for (size_t r = 0; r < shape.rings.size(); r++) AddRing(Wound(shape.rings[r], r == 0));
    Triangulate();
    if (shape.triangles >= 0) {
        EXPECT_EQ(triangleCount, shape.triangles);
    }
    EXPECT_EQ(vertexCount, shape.vertices);
    ExpectCovered(PolygonArea());
}

Ring Square(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Triangle counts follow vertices + 2 x holes - 2, e.g. OneHole: 8 + 2 - 2 = 8.
const ShapeCase kShapes[] = {
    {"Square", {Square(0, 0, 2, 2)}, 2, 4},
    {"LShape", {{{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}}}, 4, 6},
    {"Arrow", {{{0, 0}, {2, 1}, {4, 0}, {2, 4}}}, 2, 4},
    {"Comb",
     {{{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}}},
     10,
     12},
    {"Star",
     {{{0, 3},
       {0.7f, 1},
       {3, 1},
       {1.2f, -0.4f},
       {1.9f, -2.6f},
       {0, -1.2f},
       {-1.9f, -2.6f},
       {-1.2f, -0.4f},
       {-3, 1},
       {-0.7f, 1}}},
     -1,
     10},
    // Points on straight edges give no zero-area triangles.
    {"CollinearPoints",
     {{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1.5f}, {3, 3}, {1.5f, 3}, {0, 3}, {0, 2}, {0, 1}}},
     -1,
     10},
    {"OneHole", {Square(0, 0, 4, 4), Square(1, 1, 2, 2)}, 8, 8},
    {"TwoSlantedHoles",
     {Square(0, 0, 6, 3), {{1, 1}, {2, 0.8f}, {2.2f, 2}, {0.9f, 2.1f}}, {{4, 1.2f}, {5.1f, 1}, {4.6f, 2.2f}}},
     -1,
     11},
    {"HoleInConcaveRing",
     {{{0, 0}, {6, 0}, {6, 6}, {4, 6}, {4, 2}, {2, 2}, {2, 6}, {0, 6}},
      {{0.5f, 1}, {1.5f, 0.5f}, {1.2f, 1.5f}}},
     -1,
     11},
};

// The shape names become the test names.
INSTANTIATE_TEST_SUITE_P(All, Shapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return info.param.name; });

// Random star-shaped rings, every other one with a small square hole well inside it.
TEST(TriangulationProperty, RandomStarPolygonsAreCoveredOnce) {
    std::mt19937 random(7);
    // Values from 0 to 0.999 in steps of 0.001.
    auto unit = [&]() { return static_cast<float>(random() % 1000) / 1000.0f; };
    int checked = 0;
    for (int trial = 0; trial < 400; trial++) {
        // Three to 22 outer vertices.
        const int n = 3 + static_cast<int>(random() % 20);
        Ring outer;
        for (int i = 0; i < n; i++) {
            // Each vertex takes its own angular slot, jittered by under 0.8 of a slot, so the
            // angles increase and the ring is star-shaped around the origin and simple.
            const float t = (i + 0.8f * unit()) * 6.2831855f / n;
            const float r = 1 + 4 * unit();
            outer.push_back({r * std::cos(t), r * std::sin(t)});
        }
        std::vector<Ring> rings = {Wound(outer, true)};
        if (trial % 2) {
            Ring hole;
            for (int i = 0; i < 4; i++) {
                const float t = i * 1.5707964f + 0.3f;
                // A small square centred near (0.1, -0.05), turned by 0.3.
                hole.push_back({0.3f * std::cos(t) + 0.1f, 0.3f * std::sin(t) - 0.05f});
            }
            // Only holes clear of the outer ring by 0.1.
            bool clear = true;
            for (const Point& q : hole) {
                clear = clear && InsideRing(outer, q.x, q.y);
                for (size_t i = 0; i < outer.size(); i++) {
                    const Point& a = outer[i];
                    const Point& b = outer[(i + 1) % outer.size()];
                    const double ex = b.x - a.x, ey = b.y - a.y;
                    // Projects q onto edge a-b, clamps it to the segment and measures the distance
                    // to the nearest point.
                    double t = ((q.x - a.x) * ex + (q.y - a.y) * ey) / (ex * ex + ey * ey);
                    t = std::clamp(t, 0.0, 1.0);
                    clear = clear && std::hypot(a.x + t * ex - q.x, a.y + t * ey - q.y) > 0.1;
                }
            }
            // Skipped trials are not counted; the final check demands more than 300 of the 400.
            if (!clear) continue;
            rings.push_back(Wound(hole, false));
        }
        PolygonRun run;
        for (const Ring& ring : rings) run.AddRing(ring);
        run.Triangulate();
        double sum = 0;
        for (int t = 0; t < run.triangleCount; t++) {
            const double a = run.TriangleArea(t);
            // A slightly negative area is tolerated, covering the slivers noted below.
            EXPECT_GT(a, -1e-4) << "trial " << trial;
            sum += a;
        }
        // Collinear removal may drop nearly straight vertices with a sliver of area.
        EXPECT_NEAR(sum, run.PolygonArea(), 0.01) << "trial " << trial;
        run.Clear();
        checked++;
    }
    // Even trials have no hole and always count, so at most 99 of the 200 hole trials may be
    // skipped.
    EXPECT_GT(checked, 300);
}

TEST_F(Triangulation, TinyHoleIsDropped) {
    AddRing(Wound(Square(0, 0, 4, 4), true));
    // The hole's longest edge is 0.005, under the 0.01 limit below which holes are dropped.
    AddRing(Wound(Square(2, 2, 2.005f, 2.005f), false));
    Triangulate();
    EXPECT_EQ(vertexCount, 4);
    EXPECT_EQ(triangleCount, 2);
    // Without the dropped hole, ExpectCovered checks against the full square.
    rings.pop_back();
    ExpectCovered(16);
}

TEST_F(Triangulation, BridgedHoleKeepsOneOutputVertexPerRingVertex) {
    // The joined ring has 4 + 4 + 2 entries (both bridge ends twice) over 8 distinct vertices.
    AddRing(Wound(Square(0, 0, 4, 4), true));
    AddRing(Wound(Square(1, 1, 3, 3), false));
    Triangulate();
    ASSERT_EQ(vertexCount, 8);
    // 8 + 2 x 1 - 2 triangles.
    EXPECT_EQ(triangleCount, 8);
    ExpectCovered(12);
}

TEST_F(Triangulation, CloseVerticesAreTolerated) {
    // Entries 3 and 4 are 0.0005 apart on a straight edge, below the 0.001 tolerances of the side
    // tests.
    AddRing(Wound({{0, 0}, {2, 0}, {2, 2}, {1.0005f, 2}, {1, 2}, {0, 2}}, true));
    Triangulate();
    double area = 0;
    for (int t = 0; t < triangleCount; t++) area += TriangleArea(t);
    EXPECT_NEAR(area, 4.0, 1e-3);
}

TEST_F(Triangulation, ShortRingsYieldNothing) {
    // Fewer than three entries: the ring is emptied and nothing is written.
    AddRing({{0, 0}, {1, 0}});
    Triangulate();
    EXPECT_EQ(vertexCount, 0);
    EXPECT_EQ(triangleCount, 0);
}

TEST_F(Triangulation, OutputRoomIsNeverExceeded) {
    Ring hexagon;
    for (int i = 0; i < 6; i++) hexagon.push_back({std::cos(i * 1.0471976f), std::sin(i * 1.0471976f)});
    AddRing(Wound(hexagon, true));
    // Room for 2 of the 4 fan triangles; the marker in slot 2 shows nothing is written past the
    // capacity.
    output.triangleCapacity = 2;
    outTriangles[2].a = 99;
    Triangulate();
    EXPECT_EQ(triangleCount, 2);
    EXPECT_EQ(outTriangles[2].a, 99u);

    // Vertices that do not fit skip the ring altogether.
    AddRing(Wound(hexagon, true));
    // 6 vertices already used plus 6 needed exceed 10, so the whole second ring is dropped.
    output.vertexCapacity = 10;
    Triangulate();
    EXPECT_EQ(vertexCount, 6);
    EXPECT_EQ(triangleCount, 2);
}

struct RingTests : ::testing::Test {
    MeshObject mesh;
    List<int32_t> ring;
    const Vector3 up = {0, 0, 1};
    void SetUp() override {
        // A 4 x 4 square (clockwise seen from +z) and points inside, outside and on an edge.
        BuildMesh(
            &mesh,
            {{0, 0, 0}, {0, 4, 0}, {4, 4, 0}, {4, 0, 0}, {1, 2, 0}, {8, 2, 0}, {2, 0, 0}, {0, 0.005f, 0}},
            {});
        for (int32_t i : {0, 1, 2, 3}) ring.AddLast(i);
    }
    void TearDown() override {
        ring.Clear();
        mesh.Release();
    }
};

TEST_F(RingTests, SegmentCrossings) {
    EXPECT_TRUE(SegmentCrossesRing(mesh.vertices, &ring, up, 4, 5));   // inside to outside
    EXPECT_FALSE(SegmentCrossesRing(mesh.vertices, &ring, up, 4, 6));  // ends on an edge, not across
    // The diagonal meets the ring only at its own ends, and edges sharing an end are skipped.
    EXPECT_FALSE(SegmentCrossesRing(mesh.vertices, &ring, up, 0, 2));  // a diagonal from corner to corner
    // A zero-length segment gives a zero side plane, so every distance is 0 and nothing counts as
    // crossed.
    EXPECT_FALSE(SegmentCrossesRing(mesh.vertices, &ring, up, 4, 4));
}

TEST_F(RingTests, VerticesInsideTrianglesAndInFront) {
    ring.AddLast(4);
    // Vertex 4 at (1, 2) lies on the y > x side, inside (0,0), (0,4), (4,4) but not inside (0,0),
    // (4,4), (4,0).
    EXPECT_TRUE(TriangleContainsVertex(mesh.vertices, &ring, up, 0, 1, 2));
    EXPECT_FALSE(TriangleContainsVertex(mesh.vertices, &ring, up, 0, 2, 3));
    // A repeated corner returns false at once.
    EXPECT_FALSE(TriangleContainsVertex(mesh.vertices, &ring, up, 0, 0, 2));
    // The edge 3 -> 0 has its side plane facing -y: nothing of the square is in front of it.
    Vector3 s = up.Cross(-1, 0, 0);
    EXPECT_FALSE(AnyVertexInFront(mesh.vertices, &ring, s.x, s.y, s.z, 0, 3, 0));
    EXPECT_TRUE(AnyVertexInFront(mesh.vertices, &ring, -s.x, -s.y, -s.z, 0, 3, 0));
}

TEST_F(RingTests, CountCoincidentCountsTheFirstEntryTwice) {
    // Vertex 0 matches the first entry once during the walk and once more as the closing entry.
    EXPECT_EQ(CountCoincident(&ring, mesh.vertices, 0), 2);
    EXPECT_EQ(CountCoincident(&ring, mesh.vertices, 7), 2);  // within 0.01 of the first entry
    // Vertex 2 matches one entry; vertex 5 matches none.
    EXPECT_EQ(CountCoincident(&ring, mesh.vertices, 2), 1);
    EXPECT_EQ(CountCoincident(&ring, mesh.vertices, 5), 0);
}

}  // namespace
