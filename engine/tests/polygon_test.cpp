/*
 * Checks the index-list helpers used for polygon outlines: copying one list over another, splicing
 * a hole ring into an outer ring, pruning collinear, spike and coincident vertices against mesh
 * positions, and moving edge records to a discard array. Lists are built from vectors and read
 * back by walking node links, so each test checks order as well as count and tail.
 */
#include "engine/polygon.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/tests/mesh_fixtures.h"

namespace {

List<int32_t> MakeList(const std::vector<int32_t>& values) {
    List<int32_t> list;
    for (int32_t v : values) list.AddLast(v);
    return list;
}

std::vector<int32_t> Values(const List<int32_t>& list) {
    std::vector<int32_t> values;
    // Walks from first along next until null, so it reads the links rather than trusting count,
    // which the tests check separately.
    for (ListNode<int32_t>* node = list.first; node; node = node->next) values.push_back(node->data);
    return values;
}

TEST(IndexPolygon, CopyIndexListReplacesTheDestination) {
    List<int32_t> source = MakeList({4, 5, 6});
    List<int32_t> destination = MakeList({1, 2});
    // The old destination contents are dropped rather than appended to, and the source keeps its
    // nodes.
    CopyIndexList(&destination, &source);
    EXPECT_EQ(Values(destination), (std::vector<int32_t>{4, 5, 6}));
    EXPECT_EQ(destination.count, 3);
    EXPECT_EQ(Values(source), (std::vector<int32_t>{4, 5, 6}));
    source.Clear();
    destination.Clear();
}

TEST(IndexPolygon, SpliceHoleIntoPolygon) {
    struct Case {
        std::vector<int32_t> outer;
        int32_t i;
        std::vector<int32_t> hole;
        int32_t j;
        std::vector<int32_t> expected;
    };
    // The hole is entered at hole[j], walked once round back to hole[j], and the outline returns
    // through a second copy of outer[i]; e.g. i = 1, j = 1 inserts 11, 12, 10, 11, 1 after vertex
    // 1, so the count grows by the hole size plus two.
    const Case cases[] = {
        {{0, 1, 2, 3}, 1, {10, 11, 12}, 1, {0, 1, 11, 12, 10, 11, 1, 2, 3}},
        {{0, 1, 2, 3}, 0, {10, 11, 12}, 0, {0, 10, 11, 12, 10, 0, 1, 2, 3}},
        {{0, 1, 2, 3}, 3, {10, 11, 12}, 2, {0, 1, 2, 3, 12, 10, 11, 12, 3}},
        // Nothing to join: the outline stays as it was.
        {{0, 1, 2}, 1, {}, 0, {0, 1, 2}},
        {{0, 1, 2}, 5, {7, 8, 9}, 0, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        List<int32_t> outer = MakeList(c.outer);
        List<int32_t> hole = MakeList(c.hole);
        SpliceHoleIntoPolygon(&outer, c.i, &hole, c.j);
        EXPECT_EQ(Values(outer), c.expected);
        EXPECT_EQ(outer.count, static_cast<int>(c.expected.size()));
        // The third case ends on the duplicated outer[i], so this checks that the tail pointer
        // follows an append at the end.
        EXPECT_EQ(outer.last->data, c.expected.back());
        outer.Clear();
        hole.Clear();
    }
}

struct Collinear : ::testing::Test {
    MeshObject mesh;
    void SetUp() override {
        // 0-3 a unit square, 4 the middle of its bottom edge, 5 a point just off that edge, 6 a copy
        // of corner 1, 7 beyond corner 1 on the bottom edge's line (a spike), 8 a copy of corner 0
        // closer than the tolerance.
        BuildMesh(&mesh,
                  {{0, 0, 0},
                   {1, 0, 0},
                   {1, 1, 0},
                   {0, 1, 0},
                   {0.5f, 0, 0},
                   {0.5f, 0.01f, 0},
                   {1, 0, 0},
                   {2, 0, 0},
                   {0.000001f, 0, 0}},
                  {});
    }
    void TearDown() override { mesh.Release(); }
};

TEST_F(Collinear, RemovesStraightRunsSpikesAndCoincidentPoints) {
    struct Case {
        std::vector<int32_t> ring;
        std::vector<int32_t> expected;
    };
    // A middle point on the line is dropped (4), one 0.01 off it is kept (5), a repeated position
    // keeps the later copy (6), a spike and its return collapse (7), and rings left with under
    // three points become empty.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 3}},
        {{0, 4, 1, 2, 3}, {0, 1, 2, 3}},
        {{0, 5, 1, 2, 3}, {0, 5, 1, 2, 3}},
        {{0, 1, 6, 2, 3}, {0, 6, 2, 3}},
        {{0, 1, 7, 1, 2, 3}, {0, 1, 2, 3}},
        {{8, 0, 1, 2, 3}, {0, 1, 2, 3}},
        {{0, 4, 1}, {}},
        {{2, 2}, {}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        List<int32_t> ring = MakeList(c.ring);
        RemoveCollinearVertices(&ring, mesh.vertices);
        EXPECT_EQ(Values(ring), c.expected);
        ring.Clear();
    }
}

TEST(IndexPolygon, RecordArrayTakeMovesToTheDiscards) {
    RecordArray edges;
    // Take(i) removes records[i], keeping the rest in order, and appends it to discarded.
    edges.records = {{1, 2, 0}, {2, 3, 0}, {3, 1, 1}};
    edges.Take(1);
    ASSERT_EQ(edges.records.size(), 2u);
    EXPECT_EQ(edges.records[0].from, 1);
    EXPECT_EQ(edges.records[1].from, 3);
    ASSERT_EQ(edges.discarded.size(), 1u);
    EXPECT_EQ(edges.discarded[0].to, 3);
    // Indices past the end or negative do nothing.
    edges.Take(5);
    edges.Take(-1);
    EXPECT_EQ(edges.records.size(), 2u);
    EXPECT_EQ(edges.discarded.size(), 1u);
    // Taking index 0 repeatedly drains the array front first.
    edges.Take(0);
    edges.Take(0);
    edges.Take(0);
    EXPECT_TRUE(edges.records.empty());
    EXPECT_EQ(edges.discarded.size(), 3u);
}

}  // namespace
