/*
 * Checks the vertex format table and the RenderGeometry paths built on it. The table covers
 * stride, FVF and the offsets of the normal, colour and UV sets, and the flag bits choose a format
 * from it. The geometry tests cover creation, the per-vertex writers and locking, FromMesh and
 * FromMeshEdges, Release, and the refusal of meshes that 16-bit indices cannot hold. Each geometry
 * test fills the fixture's geometry and reads the written bytes back through ReadAt at the offsets
 * the table gives.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/mesh.h"
#include "render_common/vertex_formats.h"
#include "render_shared/tests/render_geometry_fixture.h"
#include "renderer_interface.h"
#include "renderer_test_device.h"

namespace {

// An offset of -1 means the format has no such part.
struct FormatCase {
    int id;
    DWORD fvf;
    int stride;
    int normal;
    int colour;
    int uv[4];
};

// The twenty formats: FVF, stride and where each part lies.
constexpr FormatCase kFormats[] = {
    {0, 0x142, 24, -1, 12, {16, -1, -1, -1}},   {1, 0x142, 24, -1, 12, {16, -1, -1, -1}},
    {2, 0x42, 16, -1, 12, {-1, -1, -1, -1}},    {3, 0x142, 24, -1, 12, {16, -1, -1, -1}},
    {4, 0x242, 32, -1, 12, {16, 24, -1, -1}},   {5, 0x112, 32, 12, -1, {24, -1, -1, -1}},
    {6, 0x242, 32, -1, 12, {16, 24, -1, -1}},   {7, 0x342, 40, -1, 12, {16, 24, 32, -1}},
    {8, 0x252, 44, 12, 24, {28, 36, -1, -1}},   {9, 0x452, 60, 12, 24, {28, 36, 44, 52}},
    {32, 0x114E, 44, -1, 32, {36, -1, -1, -1}}, {33, 0x114E, 44, -1, 32, {36, -1, -1, -1}},
    {34, 0x104E, 36, -1, 32, {-1, -1, -1, -1}}, {35, 0x114E, 44, -1, 32, {36, -1, -1, -1}},
    {36, 0x124E, 52, -1, 32, {36, 44, -1, -1}}, {37, 0x111E, 52, 32, -1, {44, -1, -1, -1}},
    {38, 0x124E, 52, -1, 32, {36, 44, -1, -1}}, {39, 0x134E, 60, -1, 32, {36, 44, 52, -1}},
    {40, 0x125E, 64, 32, 44, {48, 56, -1, -1}}, {41, 0x145E, 80, 32, 44, {48, 56, 64, 72}},
};

// Format 7 shows how the table is built. Its FVF is XYZ (0x2), DIFFUSE (0x40) and TEX3 (0x300),
// giving 0x342. The stride is 40: 12 bytes of position, 4 of colour, then three UV pairs at 16, 24
// and 32. Formats from 32 up add five blend values with UBYTE4 indices (0x100E), which pushes the
// colour to 32.
TEST(VertexFormatTest, EveryFormatHasItsStrideFvfAndPartOffsets) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(VertexStride(c.id), c.stride);
        EXPECT_EQ(VertexFvf(c.id), c.fvf);
        EXPECT_EQ(NormalOffset(c.id), c.normal);
        EXPECT_EQ(ColourOffset(c.id), c.colour);
        for (int set = 0; set < 4; set++) EXPECT_EQ(UvOffset(c.id, set), c.uv[set]) << "set " << set;
    }
    // For any id not in the table, VertexStride returns the id itself.
    for (int other : {10, 12, 31, 42, 100}) EXPECT_EQ(VertexStride(other), other);
}

TEST(VertexFormatTest, FlagsChooseTheFormat) {
    // Adding 0x8000 raises the format by 32: 0x8008 gives 37 (5 + 32) and 0x8687 gives 39 (7 +
    // 32). 0x40408 gives 9, but 0x40400 stays at 7.
    const struct {
        std::uint32_t flags;
        int format;
    } cases[] = {
        {0x0, 0},     {0x4, 1},     {0x2, 2},     {0x6, 3},      {0x87, 3},    {0x40, 4},
        {0x8D, 5},    {0x88D, 5},   {0x200, 6},   {0x687, 7},    {0x400, 7},   {0x40408, 9},
        {0x8000, 32}, {0x8008, 37}, {0x8687, 39}, {0x48408, 41}, {0x40400, 7},
    };
    for (const auto& c : cases) EXPECT_EQ(GeometryFormatForFlags(c.flags), c.format) << std::hex << c.flags;
    // Format 37 is 52 bytes: 12 position, 16 weights, 4 indices, 12 normal and 8 UV.
    EXPECT_EQ(VertexStride(GeometryFormatForFlags(0x8008)), 52);
}

TEST_F(RenderGeometryTest, CreationMakesRegisteredBuffersFilledWhite) {
    geometry.flags = 0x87;
    // Flags 0x87 choose format 3, with a stride of 24. Five vertices take 120 bytes, and nine
    // 16-bit indices take 18 bytes.
    geometry.CreateSingle(5, 9);
    EXPECT_EQ(geometry.formatId, 3);
    EXPECT_EQ(geometry.device, Device());
    EXPECT_TRUE(g_resourceRegistry.Contains(&geometry));
    ASSERT_NE(geometry.vertexBuffer, nullptr);
    ASSERT_NE(geometry.indexBuffer, nullptr);
    EXPECT_EQ(geometry.vertexBuffer->Length(), 5u * 24);
    EXPECT_EQ(geometry.vertexBuffer->Fvf(), 0x142u);
    EXPECT_EQ(geometry.indexBuffer->Length(), 18u);
    EXPECT_EQ(geometry.vertexCount, 5);
    EXPECT_EQ(geometry.indexCount, 9);
    // The colour at offset 12 of every vertex starts as opaque white.
    for (int v = 0; v < 5; v++) EXPECT_EQ(ReadAt<std::uint32_t>(Vertices(), v * 24 + 12), 0xFFFFFFFFu);
    // The copy that survives a reset holds the same.
    ASSERT_NE(geometry.vertexCopy, nullptr);
    // The system-memory copy must match the device buffer byte for byte.
    EXPECT_EQ(std::memcmp(geometry.vertexCopy, Vertices().data(), 5 * 24), 0);

    // A second creation replaces the buffers and adds no second entry.
    const int entries = g_resourceRegistry.entries.count;
    // Creating again on the same geometry replaces its buffers, and the registry count stays the
    // same.
    geometry.CreateSingle(2, 3);
    EXPECT_EQ(g_resourceRegistry.entries.count, entries);
    EXPECT_EQ(geometry.vertexBuffer->Length(), 2u * 24);
}

TEST_F(RenderGeometryTest, BlendedCreationClearsWeightsAndIndices) {
    geometry.flags = 0x8000 | 0x8;
    geometry.CreateSingle(3, 3);
    ASSERT_EQ(geometry.formatId, 37);
    EXPECT_EQ(geometry.vertexBuffer->Length(), 3u * 52);
    for (int v = 0; v < 3; v++) {
        // In format 37 the four weights sit at 12 to 27 and the packed index dword at 28, all zero
        // after creation.
        for (int k = 0; k < 4; k++) EXPECT_EQ(ReadAt<float>(Vertices(), v * 52 + 12 + 4 * k), 0.0f);
        EXPECT_EQ(ReadAt<std::uint32_t>(Vertices(), v * 52 + 28), 0u);
    }
}

TEST_F(RenderGeometryTest, WritersTruncateColoursAndSkipPartsTheFormatLacks) {
    geometry.flags = 0;
    // Format 0 has no normal, no blend weights and only UV set 0, so those writes below must leave
    // both 24-byte vertices unchanged.
    geometry.CreateSingle(2, 3);
    geometry.LockVertices();
    geometry.SetVertexColor(0, 1.0f, 0.5f, 0.0f);
    geometry.SetVertexColorRgba(1, 0.0f, 1.0f, 0.5f, 0.5f);
    std::vector<BYTE> before(geometry.lockedVertices, geometry.lockedVertices + 48);
    geometry.SetVertexNormal(0, 9, 9, 9);
    geometry.SetVertexUv1(0, 9, 9);
    geometry.SetVertexUv2(1, 9, 9);
    geometry.SetVertexUv3(1, 9, 9);
    geometry.SetBlendWeight(0, 0, 9);
    // Index 2 is past the two vertices created, so this write is dropped.
    geometry.SetVertexPosition(2, 9, 9, 9);  // past the capacity
    geometry.UnlockVertices();
    EXPECT_EQ(std::memcmp(before.data(), Vertices().data(), 48), 0);
    // Channels are scaled by 255 and truncated: 0.5 becomes 0x7F. The dword is laid out as alpha,
    // red, green, blue from the top byte, with alpha FF when none is given.
    EXPECT_EQ(ReadAt<std::uint32_t>(Vertices(), 12), 0xFFFF7F00u);
    // (0, 1, 0.5) with alpha 0.5 gives alpha 7F, red 00, green FF, blue 7F.
    EXPECT_EQ(ReadAt<std::uint32_t>(Vertices(), 24 + 12), 0x7F00FF7Fu);
    EXPECT_EQ(geometry.lastVertex, -1);
    EXPECT_EQ(geometry.lockedVertices, nullptr);
}

// Both locks write into one buffer. The first vertex's z at offset 8 must survive the second lock,
// and the second vertex's y sits at 24 + 4.
TEST_F(RenderGeometryTest, DynamicLockKeepsEarlierContentsThroughTheDiscard) {
    geometry.flags = 0x87;
    geometry.CreateSingle(3, 3);
    geometry.LockVertices();
    geometry.SetVertexPosition(0, 1, 2, 3);
    geometry.UnlockVertices();
    geometry.LockVertices();
    geometry.SetVertexPosition(1, 4, 5, 6);
    geometry.UnlockVertices();
    EXPECT_EQ(ReadAt<float>(Vertices(), 8), 3.0f);
    EXPECT_EQ(ReadAt<float>(Vertices(), 24 + 4), 5.0f);
}

// FromMesh in each format that the flags can choose: every part lands where the format puts it.
TEST_F(RenderGeometryTest, FromMeshWritesEveryPartAtItsOffset) {
    // The list covers each format the flags can pick, with and without world data (0x100) and
    // blending (0x8000).
    const std::uint32_t kFlags[] = {0x2,  0x6,    0x4,    0x87,   0x8D,   0x88D,   0xC7,    0x287, 0x687,
                                    0x22, 0x8002, 0x8087, 0x808D, 0x80C7, 0x40409, 0x4048D, 0x18D};
    for (std::uint32_t flags : kFlags) {
        SCOPED_TRACE(::testing::Message() << std::hex << flags);
        MeshObject* mesh = SmallMesh();
        EXPECT_EQ(geometry.FromMesh(mesh, flags), D3D_OK);
        const int format = geometry.formatId;
        EXPECT_EQ(format, GeometryFormatForFlags(flags));
        const int stride = VertexStride(format);
        ASSERT_EQ(geometry.vertexBuffer->Length(), static_cast<UINT>(4 * stride));
        EXPECT_EQ(geometry.vertexBuffer->Fvf(), VertexFvf(format));
        for (int i = 0; i < 4; i++) {
            const MeshVertex& v = mesh->vertices[i];
            const size_t at = static_cast<size_t>(i) * stride;
            // Flag 0x100 takes the world position and normal instead of the local ones.
            const Vector3& p = (flags & 0x100) ? v.worldPosition : v.position;
            EXPECT_EQ(ReadAt<float>(Vertices(), at), p.x);
            EXPECT_EQ(ReadAt<float>(Vertices(), at + 8), p.z);
            if (flags & 0x8) {
                const Vector3& n = (flags & 0x100) ? v.worldNormal : v.normal;
                EXPECT_EQ(ReadAt<float>(Vertices(), at + NormalOffset(format) + 8), n.z);
                EXPECT_EQ(ReadAt<float>(Vertices(), at + NormalOffset(format)), n.x);
            }
            if (ColourOffset(format) >= 0) {
                const std::uint32_t colour = ReadAt<std::uint32_t>(Vertices(), at + ColourOffset(format));
                EXPECT_EQ(colour, ExpectedMeshColour(flags));
            }
            // 0x80 takes the per-vertex UV, and 0x40 adds UV2 as the next set.
            if (flags & 0x80) {
                EXPECT_EQ(ReadAt<float>(Vertices(), at + UvOffset(format, 0)), v.uv.u);
                if (flags & 0x40) {
                    EXPECT_EQ(ReadAt<float>(Vertices(), at + UvOffset(format, 1) + 4), v.uv2.v);
                }
            }
            if (flags & 0x8000) {
                // Weight 2 lies at 12 + 8, and the fourth index byte at 28 + 3. For vertex i that
                // byte is 10i + 3.
                EXPECT_EQ(ReadAt<float>(Vertices(), at + 12 + 8), v.blendWeight[2]);
                EXPECT_EQ(ReadAt<std::uint8_t>(Vertices(), at + 28 + 3), v.blendIndex[3]);
            }
        }
        // Without per-vertex UVs but with 0x4, each face corner's UV goes to that corner's vertex.
        // So (0.5, 0.6) goes to vertex 2, (0.7, 0.8) to vertex 0 and (0.9, 1.0) to vertex 1.
        if (!(flags & 0x80) && (flags & 0x4)) {
            // Corner (u, v) pairs go to the face's vertices 2, 0, 1.
            EXPECT_EQ(ReadAt<float>(Vertices(), 2 * stride + UvOffset(format, 0)), 0.5f);
            EXPECT_EQ(ReadAt<float>(Vertices(), 0 * stride + UvOffset(format, 0) + 4), 0.8f);
            EXPECT_EQ(ReadAt<float>(Vertices(), 1 * stride + UvOffset(format, 0)), 0.9f);
        }
        ASSERT_EQ(geometry.indexBuffer->IndexCount(), 3u);
        EXPECT_EQ(geometry.indexBuffer->Index(0), 2);
        EXPECT_EQ(geometry.indexBuffer->Index(1), 0);
        EXPECT_EQ(geometry.indexBuffer->Index(2), 1);
        // FromMesh makes no batches.
        EXPECT_EQ(geometry.batched, 0);
        // The same geometry is filled again on the next pass, so it is released first.
        geometry.Release();
        mesh->Release();
        delete mesh;
    }
}

MeshObject* Cube() {
    auto* mesh = new MeshObject;
    mesh->Allocate(8, 12);
    for (int i = 0; i < 8; i++) {
        // Bit 0 of i picks x, bit 1 picks y and bit 2 picks z. For example, i = 5 gives (1, -1,
        // 1).
        mesh->vertices[i].position.Set((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f,
                                       (i & 4) ? 1.0f : -1.0f);
    }
    // Outward, counter-clockwise seen from outside; two triangles per side.
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    for (int q = 0; q < 6; q++) {
        const int tris[2][3] = {{quads[q][0], quads[q][1], quads[q][2]},
                                {quads[q][0], quads[q][2], quads[q][3]}};
        for (int t = 0; t < 2; t++) {
            MeshFace& face = mesh->faces[2 * q + t];
            for (int c = 0; c < 3; c++) face.vertexIndex[c] = tris[t][c];
            face.normal.Set(normals[q][0], normals[q][1], normals[q][2]);
        }
    }
    return mesh;
}

TEST_F(RenderGeometryTest, EdgesOfAClosedCubeBecomeEighteenQuads) {
    MeshObject* mesh = Cube();
    // The cube has 12 edges plus 6 side diagonals, so 18 edges. Each becomes a quad of 4 vertices
    // and 6 indices: 72 and 108. Format 5 holds position at 0, normal at 12 and UV at 24 in 32
    // bytes.
    geometry.FromMeshEdges(mesh, 0x8D);
    EXPECT_EQ(geometry.vertexCapacity, 72);
    EXPECT_EQ(geometry.indexCapacity, 108);
    ASSERT_EQ(geometry.formatId, 5);
    for (int e = 0; e < 18; e++) {
        const size_t base = static_cast<size_t>(4 * e) * 32;
        // Ends a, b, b, a; the first half takes the normal of the face with a -> b, the second the
        // face with b -> a.
        for (int k = 0; k < 3; k++) {
            // Corner 0 repeats at corner 3 (offset 96), and corner 1 at corner 2 (offset 64).
            EXPECT_EQ(ReadAt<float>(Vertices(), base + 4 * k), ReadAt<float>(Vertices(), base + 96 + 4 * k));
            EXPECT_EQ(ReadAt<float>(Vertices(), base + 32 + 4 * k),
                      ReadAt<float>(Vertices(), base + 64 + 4 * k));
        }
        Vector3 a, b, na, nb;
        std::memcpy(&a, Vertices().data() + base, 12);
        std::memcpy(&b, Vertices().data() + base + 32, 12);
        std::memcpy(&na, Vertices().data() + base + 12, 12);
        std::memcpy(&nb, Vertices().data() + base + 64 + 12, 12);
        // Corners 0 and 1 share the first face's normal.
        EXPECT_EQ(ReadAt<float>(Vertices(), base + 32 + 12 + 4 * 2), na.z);
        // Both neighbouring faces hold both ends of the edge.
        for (const Vector3& n : {na, nb}) {
            // On this ±1 cube, every point of a side with normal n has n·p = 1.
            const float da = n.x * a.x + n.y * a.y + n.z * a.z;
            const float db = n.x * b.x + n.y * b.y + n.z * b.z;
            EXPECT_EQ(da, 1.0f);
            EXPECT_EQ(db, 1.0f);
        }
        EXPECT_EQ(ReadAt<float>(Vertices(), base + 64 + 24), 1.0f);  // (1, 1) on the third corner
        EXPECT_EQ(ReadAt<float>(Vertices(), base + 96 + 28), 1.0f);  // (0, 1) on the fourth
    }
    ASSERT_EQ(geometry.indexBuffer->IndexCount(), 108u);
    // The last quad's indices point into its own vertices, 68 to 71.
    EXPECT_EQ(geometry.indexBuffer->Index(6 * 17 + 3), 68);
    EXPECT_EQ(geometry.indexBuffer->Index(6 * 17 + 5), 71);
    mesh->Release();
    delete mesh;
}

// An edge with a face on one side only takes that face's normal on both halves of its quad.
TEST_F(RenderGeometryTest, EdgesOfAnOpenMeshUseTheFaceTheyHave) {
    MeshObject* mesh = SmallMesh();
    // The single triangle's three edges make 12 vertices. Each edge has only the face normal (0,
    // 1, 0), so y is 1 at offset 16 and x is 0 at offset 12.
    geometry.FromMeshEdges(mesh, 0x8D);
    ASSERT_EQ(geometry.vertexCapacity, 12);
    for (int v = 0; v < 12; v++) {
        EXPECT_EQ(ReadAt<float>(Vertices(), v * 32 + 12 + 4), 1.0f) << v;
        EXPECT_EQ(ReadAt<float>(Vertices(), v * 32 + 12), 0.0f) << v;
    }
    mesh->Release();
    delete mesh;
}

TEST_F(RenderGeometryTest, ReleaseFreesEverythingAndLeavesTheRegistry) {
    auto* linked = new RenderGeometry;
    linked->flags = 0x2;
    linked->CreateSingle(3, 3);
    geometry.flags = 0x87;
    geometry.CreateSingle(3, 3);
    geometry.linkedGeometry = linked;
    geometry.batches.AddLast();
    geometry.workBuffers[0] = std::malloc(16);
    // Releasing the geometry also releases the linked geometry and takes both out of the registry.
    // The linked object itself still has to be deleted here.
    geometry.Release();
    EXPECT_FALSE(g_resourceRegistry.Contains(&geometry));
    EXPECT_FALSE(g_resourceRegistry.Contains(linked));
    EXPECT_EQ(geometry.vertexBuffer, nullptr);
    EXPECT_EQ(geometry.indexBuffer, nullptr);
    EXPECT_EQ(geometry.vertexCopy, nullptr);
    EXPECT_EQ(geometry.workBuffers[0], nullptr);
    EXPECT_EQ(geometry.linkedGeometry, nullptr);
    EXPECT_EQ(geometry.batches.count, 0);
    EXPECT_EQ(linked->vertexBuffer, nullptr);
    delete linked;
}

TEST_F(RenderGeometryTest, NewBatchCoversTheWholeVertexRange) {
    RenderBatch& batch = geometry.batches.AddLast()->data;
    // A new batch's vertexEnd of -1 means it covers the whole vertex range. A fresh geometry
    // starts with lightChoice and lastVertex at -1.
    EXPECT_EQ(batch.vertexEnd, -1);
    RenderGeometry empty;
    EXPECT_EQ(empty.lightChoice, -1);
    EXPECT_EQ(empty.lastVertex, -1);
    EXPECT_EQ(empty.vertexBuffer, nullptr);
}

// Meshes that 16-bit indices cannot draw, or whose faces name missing vertices, make no buffers.
TEST_F(RenderGeometryTest, MeshesOutsideSixteenBitIndicesAreRefused) {
    MeshObject* mesh = SmallMesh();
    // Index 4 names a vertex past the four in the mesh, and -1 is negative. 65537 vertices is one
    // more than 16-bit indices can reach. Each case returns D3DERR_INVALIDCALL and creates no
    // buffer.
    mesh->faces[0].vertexIndex[1] = 4;
    EXPECT_EQ(geometry.FromMesh(mesh, 0x87), D3DERR_INVALIDCALL);
    EXPECT_EQ(geometry.vertexBuffer, nullptr);
    mesh->faces[0].vertexIndex[1] = -1;
    EXPECT_EQ(geometry.FromMesh(mesh, 0x87), D3DERR_INVALIDCALL);
    mesh->Release();
    mesh->Allocate(65537, 1);
    EXPECT_EQ(geometry.FromMesh(mesh, 0x87), D3DERR_INVALIDCALL);
    EXPECT_EQ(geometry.vertexBuffer, nullptr);
    mesh->Release();
    delete mesh;
}

}  // namespace
