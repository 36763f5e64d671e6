// Planar shadows built on the processor, read back from the shadow geometry on the null backend.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/face_tree.h"
#include "engine/mesh.h"
#include "render_shared/render_geometry.h"
#include "render_shared/planar_shadows.h"
#include "render_shared/tests/renderer_fixture.h"

namespace {

// One vertex of the shadow geometry as the tests read it back: a position, a packed colour, then
// texture coordinates; its 24 bytes match the stride the coloured-triangle test expects from the
// device.
struct ShadowVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(ShadowVertex) == 24);

// Area is half the length of the cross product of the two edges from a; for legs of length 1 along
// x and z that gives 0.5.
struct Triangle {
    Vector3 a, b, c;
    float Area() const {
        const Vector3 ab = b.Sub(a.x, a.y, a.z), ac = c.Sub(a.x, a.y, a.z);
        return ab.Cross(ac.x, ac.y, ac.z).Length() / 2;
    }
};

// Each test builds a receiver quad and a caster mesh, has the renderer write their shadow into
// target, then reads target's buffers back.
class ShadowsTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        Open(64, 64);
        backend.onDraw = [this](IDirect3DDevice9& d, const DrawCall&) {
            // The device keeps render states as DWORD bits, so the slope bias is reinterpreted as
            // the float it stores, once per draw.
            slopeBiasAtDraw.push_back(std::bit_cast<float>(d.RenderState(D3DRS_SLOPESCALEDEPTHBIAS)));
        };
        ASSERT_TRUE(renderer->BeginFrame());
        target.flags = 0x87;
        target.CreateSingle(5000, 6000);
        // DrawShadows fills this geometry, so it must be set before any shadow is drawn.
        renderer->shadowGeometry = &target;
        // 0.3 x 255 = 76.5 truncates to 0x4C and 0.4 x 255 = 102 to 0x66, the colour the shadow
        // vertices are expected to carry.
        renderer->SetAmbient(0.3f, 0.3f, 0.4f);
    }
    void TearDown() override {
        renderer->EndFrame();
        backend.onDraw = nullptr;
        target.Release();
        receiver.tree.Free();
        receiverMesh.Release();
        caster.Release();
        RendererTest::TearDown();
    }

    // A square receiver of half size h in the plane y = 0, its texture mapped ((x + 1) / 2, (z + 1) / 2);
    // `side` is the sign of y on the side its faces look to.
    void MakeReceiver(float h, int textureSplit = 0) {
        // Face 0 always gets texture 7; face 1 gets textureSplit when it is non-zero, which makes
        // the shadow span two textures.
        receiverMesh.MakeQuad(h);
        for (int v = 0; v < 4; v++) {
            MeshVertex& vertex = receiverMesh.vertices[v];
            vertex.uv.Set((vertex.position.x + 1) / 2, (vertex.position.z + 1) / 2);
        }
        receiverMesh.faces[0].texture = 7;
        receiverMesh.faces[1].texture = static_cast<int16_t>(textureSplit ? textureSplit : 7);
        for (int f = 0; f < 2; f++) receiverMesh.faces[f].attribute3 = 3;
        receiver.Init(&receiverMesh, 0, 0, 4);
        // Taken from the built face's normal, so casters and lights are placed on the lit side
        // however the quad is wound.
        side = receiverMesh.faces[0].worldNormal.y > 0 ? 1.0f : -1.0f;
    }
    // Puts point light 1 straight above the receiver's centre, height units out along side.
    void SetLight(float height) { renderer->SetPointLight(1, {0, side * height, 0}, 1, 1, 1, 0, 100); }

    std::vector<ShadowVertex> Vertices() {
        std::vector<ShadowVertex> out(static_cast<size_t>(target.vertexCount));
        void* data = nullptr;
        // Offset and size 0 lock the whole buffer; only vertexCount entries are copied out.
        EXPECT_EQ(target.vertexBuffer->Lock(0, 0, &data, 0), D3D_OK);
        if (!out.empty()) std::memcpy(out.data(), data, out.size() * sizeof(ShadowVertex));
        target.vertexBuffer->Unlock();
        return out;
    }
    // Indices are read as a 16-bit triangle list; at() checks each index against the vertices
    // read, so an index past vertexCount fails the test instead of reading stray memory.
    std::vector<Triangle> Triangles() {
        const std::vector<ShadowVertex> v = Vertices();
        std::vector<std::uint16_t> indices(static_cast<size_t>(target.indexCount));
        void* data = nullptr;
        EXPECT_EQ(target.indexBuffer->Lock(0, 0, &data, 0), D3D_OK);
        if (!indices.empty()) std::memcpy(indices.data(), data, indices.size() * 2);
        target.indexBuffer->Unlock();
        std::vector<Triangle> out;
        auto at = [&](std::uint16_t i) { return Vector3{v.at(i).x, v.at(i).y, v.at(i).z}; };
        for (size_t i = 0; i + 2 < indices.size(); i += 3)
            out.push_back({at(indices[i]), at(indices[i + 1]), at(indices[i + 2])});
        return out;
    }
    static float Area(const std::vector<Triangle>& triangles) {
        float sum = 0;
        for (const Triangle& t : triangles) sum += t.Area();
        return sum;
    }

    RenderGeometry target;
    MeshObject receiverMesh;
    MeshInstance receiver;
    MeshObject caster;
    float side = 1;
    std::vector<float> slopeBiasAtDraw;
};

// A unit cube 1.5 above the receiver, the light 10 above: the cube's far face throws the largest
// square, of half size 0.5 x 10 / 8 = 0.625.
TEST_F(ShadowsTest, CubeThrowsItsSquareInTheAmbientColourWithTheReceiversTexture) {
    MakeReceiver(1);
    caster.MakeCube(1, 1, 1);
    caster.position.Set(0, side * 1.5f, 0);
    SetLight(10);
    renderer->DrawShadows(1, &caster, &receiver);

    ASSERT_EQ(target.batched, 1);
    const std::vector<Triangle> triangles = Triangles();
    ASSERT_FALSE(triangles.empty());
    // The thrown square is 2 x 0.625 = 1.25 on a side, so its area is 1.25 x 1.25 = 1.5625.
    EXPECT_NEAR(Area(triangles), 1.5625f, 2e-3f);
    const Vector3 light{0, side * 10, 0};
    for (const Triangle& t : triangles) {
        // The corners a, c, b of each clipped piece: wound clockwise seen from the light.
        const Vector3 ab = t.b.Sub(t.a.x, t.a.y, t.a.z), ac = t.c.Sub(t.a.x, t.a.y, t.a.z);
        const Vector3 n = ac.Cross(ab.x, ab.y, ab.z);
        // Slivers of near-zero area have no reliable normal, so only larger pieces are checked.
        if (t.Area() > 1e-6f) { EXPECT_GT(n.Dot(light.x, light.y, light.z), 0.0f); }
    }
    for (const ShadowVertex& v : Vertices()) {
        EXPECT_NEAR(v.y, 0.0f, 1e-5f);
        EXPECT_LE(std::abs(v.x), 0.625f + 1e-4f);
        EXPECT_NEAR(v.u, (v.x + 1) / 2, 1e-5f);
        EXPECT_NEAR(v.v, (v.z + 1) / 2, 1e-5f);
        EXPECT_EQ(v.colour, 0xFF4C4C66u);  // the ambient (0.3, 0.3, 0.4), truncated
    }
    ASSERT_EQ(target.batches.count, 1);
    const RenderBatch& batch = target.batches.first->data;
    EXPECT_EQ(batch.firstIndex, 0);
    EXPECT_EQ(batch.endIndex, target.indexCount);
    EXPECT_EQ(batch.firstVertex, -1);
    EXPECT_EQ(batch.vertexEnd, -1);
    EXPECT_EQ(batch.texture, 7);
    EXPECT_EQ(batch.lightmapPage, 2);
    EXPECT_EQ(batch.blendKind, 0);
    // Drawn at once with the slope bias, which is put back after.
    ASSERT_FALSE(slopeBiasAtDraw.empty());
    EXPECT_EQ(slopeBiasAtDraw.front(), -2.0f);
    EXPECT_EQ(std::bit_cast<float>(RenderState(D3DRS_SLOPESCALEDEPTHBIAS)), 0.0f);
}

TEST_F(ShadowsTest, SmallReceiverClipsTheShadowAndTwoTexturesMakeTwoBatches) {
    MakeReceiver(0.5f);
    caster.MakeCube(1, 1, 1);
    caster.position.Set(0, side * 1.5f, 0);
    SetLight(10);
    renderer->DrawShadows(1, &caster, &receiver);
    // The receiver is now 1 x 1, smaller than the 1.25 square, so the clipped shadow covers
    // exactly the receiver's area 1.
    EXPECT_NEAR(Area(Triangles()), 1.0f, 2e-3f);

    // The tree refers to the old mesh, so both are let go before a new receiver is made.
    receiver.tree.Free();
    receiverMesh.Release();
    // Faces with textures 7 and 9 make two batches, the second starting where the first ends; the
    // total area is the unclipped 1.5625 again.
    MakeReceiver(1, 9);
    renderer->DrawShadows(1, &caster, &receiver);
    ASSERT_EQ(target.batches.count, 2);
    const RenderBatch& first = target.batches.first->data;
    const RenderBatch& second = target.batches.first->next->data;
    EXPECT_EQ(first.firstIndex, 0);
    EXPECT_EQ(second.firstIndex, first.endIndex);
    EXPECT_EQ(second.endIndex, target.indexCount);
    EXPECT_NE(first.texture, second.texture);
    EXPECT_NEAR(Area(Triangles()), 1.5625f, 2e-3f);
}

// Nothing between the light and the receiver, or a light on the receiver's far side: an empty shadow,
// and no draw.
TEST_F(ShadowsTest, NoShadowLeavesAnEmptyBatchedTarget) {
    MakeReceiver(1);
    caster.MakeCube(1, 1, 1);
    struct Case {
        float casterHeight, lightHeight;
        int light;
    };
    // Cases in order: light under the receiver, caster under it, light indices -1 and 2000 that
    // SetLight never set, and a light in the receiver's own plane.
    for (Case c :
         {Case{1.5f, -10, 1}, Case{-3, 10, 1}, Case{1.5f, 10, -1}, Case{1.5f, 10, 2000}, Case{1.5f, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.casterHeight << " " << c.lightHeight << " " << c.light);
        caster.position.Set(0, side * c.casterHeight, 0);
        SetLight(c.lightHeight);
        slopeBiasAtDraw.clear();
        renderer->DrawShadows(c.light, &caster, &receiver);
        EXPECT_EQ(target.batched, 1);
        EXPECT_EQ(target.vertexCount, 0);
        EXPECT_EQ(target.indexCount, 0);
        EXPECT_EQ(target.batches.count, 0);
        EXPECT_TRUE(slopeBiasAtDraw.empty());
    }
    // A directional light has no position to throw from.
    renderer->SetDirectionalLight(3, {0, 1, 0}, 1, 1, 1);
    caster.position.Set(0, side * 1.5f, 0);
    renderer->DrawShadows(3, &caster, &receiver);
    EXPECT_EQ(target.indexCount, 0);
}

TEST_F(ShadowsTest, OnlyTheValueZeroOfTheOptionKeepsTheShadowUndrawn) {
    MakeReceiver(1);
    caster.MakeCube(1, 1, 1);
    caster.position.Set(0, side * 1.5f, 0);
    SetLight(10);
    *renderer->OptionValueRef("Shadows : draw") = 0;
    renderer->DrawShadows(1, &caster, &receiver);
    EXPECT_GT(target.indexCount, 0);
    EXPECT_TRUE(slopeBiasAtDraw.empty());
    *renderer->OptionValueRef("Shadows : draw") = -666;
    renderer->DrawShadows(1, &caster, &receiver);
    EXPECT_FALSE(slopeBiasAtDraw.empty());
}

// A caster with more vertices than the fixed tables held and a target too small for its shadow:
// the shadow stops where it no longer fits, with every count inside the geometry.
TEST_F(ShadowsTest, LargeCasterIntoSmallTargetsStaysInsideEveryTable) {
    MakeReceiver(4);
    caster.MakeSphere(1, 120);  // 14,282 vertices, 28,560 faces
    ASSERT_GT(caster.vertexCount, 10000);
    caster.ComputeVertexNormals(-1);
    caster.position.Set(0, side * 1.5f, 0);
    SetLight(10);
    // Both rooms are too small for the whole shadow; the build must stop inside them rather than
    // write past them.
    for (int room : {60, 5000}) {
        SCOPED_TRACE(room);
        target.Release();
        target.flags = 0x87;
        target.CreateSingle(room, room);
        renderer->DrawShadows(1, &caster, &receiver);
        EXPECT_LE(target.vertexCount, room);
        EXPECT_LE(target.indexCount, room);
        for (auto* node = target.batches.first; node; node = node->next) EXPECT_LE(node->data.endIndex, room);
    }
    // With room enough, the disc's shadow: a little under pi (1 x 10 / 8.5)^2, inside its circle.
    target.Release();
    target.flags = 0x87;
    target.CreateSingle(60000, 60000);
    renderer->DrawShadows(1, &caster, &receiver);
    // The sphere's centre is 8.5 below the light and 1.5 above the receiver, so its outline
    // spreads by 10 / 8.5 on the receiver; the area may differ by 5% since the sphere is faceted.
    const float radius = 10.0f / 8.5f;
    const float area = Area(Triangles());
    EXPECT_GT(area, 0.95f * 3.14159f * radius * radius);
    EXPECT_LT(area, 1.05f * 3.14159f * radius * radius);
}

TEST(SolveQuadraticTest, RootsAndDiscriminant) {
    struct Case {
        float a, b, c;
        float d, r1, r2;
        bool roots;
    };
    // Case one: d = 9 - 8 = 1 and the roots are (3 + 1) / 2 = 2 then (3 - 1) / 2 = 1, the larger
    // first. Where there are no roots the 99s must stay unwritten, though d is still b squared
    // minus 4ac.
    const Case cases[] = {
        {1, -3, 2, 1, 2, 1, true},
        {1, 2, 1, 0, -1, -1, true},
        {1, 0, 1, -4, 0, 0, false},
        {0, 2, 1, 4, 0, 0, false},  // not a quadratic: the roots would divide by 0
    };
    for (const Case& c : cases) {
        float r1 = 99, r2 = 99, d = 99;
        SolveQuadratic(c.a, c.b, c.c, &r1, &r2, &d);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(r1, c.roots ? c.r1 : 99);
        EXPECT_EQ(r2, c.roots ? c.r2 : 99);
    }
}

TEST_F(ShadowsTest, ColouredTriangleIsOneDrawOfTheFacesCornersInItsColour) {
    MakeReceiver(1);
    MeshFace& face = receiverMesh.faces[0];
    // 0.5 x 255 = 127.5 truncates to 0x7F, giving 0xFFFF7F00 with full alpha and red.
    face.colour.Set(1.0f, 0.5f, 0.0f, 1.0f);
    std::vector<std::uint32_t> colours;
    // Every draw must be one triangle in the shadow vertex format; colours counts the draws.
    backend.onDraw = [&](IDirect3DDevice9& d, const DrawCall& call) {
        EXPECT_EQ(d.Fvf(), 0x142u);
        EXPECT_EQ(d.Stream(0).stride, 24u);
        EXPECT_EQ(call.primitiveCount, 1u);
        colours.push_back(0);
    };
    DrawColoredTriangle(*renderer, &face);
    ASSERT_EQ(colours.size(), 1u);
    void* data = nullptr;
    ASSERT_EQ(renderer->triangleVertexBuffer->Lock(0, 0, &data, 0), D3D_OK);
    ShadowVertex v[3];
    std::memcpy(v, data, sizeof v);
    renderer->triangleVertexBuffer->Unlock();
    EXPECT_EQ(v[0].colour, 0xFFFF7F00u);
    EXPECT_EQ(v[1].x, face.vertex[1]->position.x);
    EXPECT_EQ(v[2].u, face.vertex[2]->uv.u);
    // A face whose corners are not linked draws nothing.
    MeshFace loose;
    DrawColoredTriangle(*renderer, &loose);
    EXPECT_EQ(colours.size(), 1u);
}

}  // namespace
