#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "render_shared/resource_registry.h"
#include "render_shared/tests/renderer_fixture.h"

namespace {

TEST(ResourceRegistryTest, AddRefusesDuplicatesAndRemoveIgnoresStrangers) {
    ResourceRegistry registry;
    RenderGeometry a, b, stranger;
    registry.Add(&a);
    registry.Add(&b);
    registry.Add(&a);
    EXPECT_EQ(registry.entries.count, 2);
    registry.Remove(&stranger);
    EXPECT_EQ(registry.entries.count, 2);
    registry.Remove(&a);
    EXPECT_EQ(registry.entries.count, 1);
    EXPECT_FALSE(registry.Contains(&a));
    EXPECT_TRUE(registry.Contains(&b));

    auto* other = reinterpret_cast<RenderDevice*>(&stranger);
    a.device = other;
    registry.Add(&a);
    registry.RemoveFirstForDevice(other);
    EXPECT_FALSE(registry.Contains(&a));
    EXPECT_TRUE(registry.Contains(&b));
    registry.entries.Clear();
}

class ResourceRegistryResetTest : public RendererTest {
protected:
    void TearDown() override {
        for (RenderGeometry& g : geometries) g.Release();
        RendererTest::TearDown();
    }

    // A geometry of the flags with each vertex's x set to its number plus base, and triangle t = t, t+1, t+2.
    RenderGeometry& Make(std::uint32_t flags, int vertices, float base) {
        RenderGeometry& g = geometries.emplace_back();
        g.flags = flags;
        g.CreateSingle(vertices, 3);
        g.LockVertices();
        for (int v = 0; v < vertices; v++) g.SetVertexPosition(v, base + static_cast<float>(v), 0.5f, -1.0f);
        g.SetVertexColor(0, 0.0f, 1.0f, 0.0f);
        g.UnlockVertices();
        g.LockIndices();
        g.SetTriangle(0, 0, 1, 2);
        g.UnlockIndices();
        return g;
    }

    static std::vector<BYTE> Bytes(const RenderGeometry& g) {
        auto data = g.vertexBuffer->Data();
        return {data.begin(), data.end()};
    }

    // An effect of two techniques, left on the second so that a reset shows by the first coming back.
    ID3DXEffect* TwoTechniqueEffect() {
        static const char kText[] =
            "TECHNIQUE First\n{\n  PASS P0\n  {\n    ZEnable = True;\n  }\n}\n"
            "TECHNIQUE Second\n{\n  PASS P0\n  {\n    ZEnable = False;\n  }\n}\n";
        ID3DXEffect* effect = nullptr;
        EXPECT_EQ(CreateTestEffect(Device(), kText, sizeof(kText) - 1, &effect), D3D_OK);
        if (effect) SelectTestTechnique(effect, "Second");
        return effect;
    }

    // The technique in force, told by the depth test its pass sets.
    bool OnFirstTechnique(ID3DXEffect* effect) {
        UINT passes = 0;
        effect->Begin(&passes, 0);
        effect->Pass(0);
        const bool first = RenderState(D3DRS_ZENABLE) == TRUE;
        effect->End();
        return first;
    }

    // Loses the device and lets the next frame reset it.
    void LoseAndReset() {
        Device()->LoseDevice(1);
        EXPECT_FALSE(renderer->BeginFrame());
        EXPECT_FALSE(renderer->BeginFrame());
        ASSERT_FALSE(InnerDevice(Device())->IsLost());
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->EndFrame();
    }

    std::deque<RenderGeometry> geometries;
};

TEST_F(ResourceRegistryResetTest, LostDeviceRebuildsEveryGeometryWithItsContents) {
    Open(64, 64);
    ASSERT_TRUE(g_hardwareVertexProcessing);
    // The renderer's own geometry for shadow volumes is registered like every other.
    EXPECT_TRUE(g_resourceRegistry.Contains(&renderer->dynamicGeometry));
    EXPECT_EQ(renderer->shadowGeometry, &renderer->dynamicGeometry);
    EXPECT_EQ(renderer->dynamicGeometry.vertexCapacity, 20000);
    EXPECT_EQ(renderer->dynamicGeometry.formatId, 3);

    RenderGeometry& dynamicOne = Make(0x87, 4, 10.0f);
    RenderGeometry& staticOne = Make(0x8D | kGeometryStatic, 5, 20.0f);
    RenderGeometry& blended = Make(0x8008, 3, 30.0f);
    blended.LockVertices();  // left locked across the loss
    const std::vector<BYTE> before[3] = {Bytes(dynamicOne), Bytes(staticOne), Bytes(blended)};
    renderer->dynamicGeometry.LockVertices();
    renderer->dynamicGeometry.SetVertexPosition(19999, 7, 8, 9);
    renderer->dynamicGeometry.UnlockVertices();

    LoseAndReset();
    // A reset with a default-pool buffer still alive would have failed and left the device unusable.
    EXPECT_FALSE(InnerDevice(Device())->IsLost());
    RenderGeometry* all[3] = {&dynamicOne, &staticOne, &blended};
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        ASSERT_NE(all[i]->vertexBuffer, nullptr);
        ASSERT_NE(all[i]->indexBuffer, nullptr);
        EXPECT_EQ(Bytes(*all[i]), before[i]);
        EXPECT_EQ(all[i]->indexBuffer->Index(2), 2);
    }
    EXPECT_EQ(blended.lockedVertices, nullptr);
    EXPECT_EQ(blended.vertexBuffer->Fvf(), 0x111Eu);
    float z = 0;
    std::memcpy(&z, renderer->dynamicGeometry.vertexBuffer->Data().data() + 19999 * 24 + 8, 4);
    EXPECT_EQ(z, 9.0f);

    // A second loss works the same from the rebuilt buffers.
    LoseAndReset();
    EXPECT_EQ(Bytes(dynamicOne), before[0]);
}

// A new size resets the device through the same walkers.
TEST_F(ResourceRegistryResetTest, ResizeKeepsGeometryAndSucceeds) {
    Open(64, 64);
    RenderGeometry& g = Make(0x87, 4, 3.0f);
    const std::vector<BYTE> before = Bytes(g);
    ASSERT_EQ(renderer->InitDevice(320, 240, 1), 1);
    EXPECT_FALSE(InnerDevice(Device())->IsLost());
    EXPECT_EQ(InnerDevice(Device())->PresentParameters().BackBufferWidth, 320u);
    EXPECT_EQ(Bytes(g), before);
    EXPECT_NE(renderer->dynamicGeometry.vertexBuffer, nullptr);
}

TEST_F(ResourceRegistryResetTest, ResetReselectsOwnedEffectsAndLeavesSharedOnesAlone) {
    Open(64, 64);
    RenderGeometry& owner = Make(0x87 | kGeometryEffect, 3, 1.0f);
    RenderGeometry& sharer = Make(0x87 | kGeometryEffect, 3, 2.0f);
    owner.effect = TwoTechniqueEffect();
    sharer.effect = TwoTechniqueEffect();
    sharer.sharedEffect = 1;
    ASSERT_TRUE(owner.effect && sharer.effect);
    LoseAndReset();
    EXPECT_TRUE(OnFirstTechnique(owner.effect));
    EXPECT_FALSE(OnFirstTechnique(sharer.effect));
    // Its buffers are restored all the same.
    EXPECT_NE(sharer.vertexBuffer, nullptr);
    // The owner's effect goes with the geometry; the shared one stays with whoever owns it.
    ID3DXEffect* shared = sharer.effect;
    sharer.Release();
    shared->AddRef();
    EXPECT_EQ(shared->Release(), 1u);
    shared->Release();
    sharer.effect = nullptr;
}

TEST_F(ResourceRegistryResetTest, SoftwareVertexProcessingKeepsManagedBuffers) {
    AdapterProfile profile = DefaultAdapterProfile();
    profile.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    UseAdapter(profile);
    Open(64, 64);
    ASSERT_FALSE(g_hardwareVertexProcessing);
    RenderGeometry& g = Make(0x87 | kGeometryEffect, 4, 1.0f);
    g.effect = TwoTechniqueEffect();
    ASSERT_NE(g.effect, nullptr);
    EXPECT_TRUE(g_resourceRegistry.Contains(&g));
    EXPECT_EQ(g.vertexCopy, nullptr);
    const RenderVertexBuffer* buffer = g.vertexBuffer;
    const std::vector<BYTE> before = Bytes(g);
    LoseAndReset();
    // Still told of the reset, though its buffers were never dropped.
    EXPECT_TRUE(OnFirstTechnique(g.effect));
    EXPECT_EQ(g.vertexBuffer, buffer);
    EXPECT_EQ(Bytes(g), before);
}

TEST_F(ResourceRegistryResetTest, WalkersLeaveAnotherDevicesEntriesAlone) {
    Open(64, 64);
    RenderGeometry& mine = Make(0x87, 3, 1.0f);
    RenderGeometry& theirs = Make(0x87, 3, 2.0f);
    RenderVertexBuffer* theirBuffer = theirs.vertexBuffer;
    theirs.device = reinterpret_cast<RenderDevice*>(&theirs);
    g_resourceRegistry.ReleaseBuffers(Device());
    EXPECT_EQ(mine.vertexBuffer, nullptr);
    EXPECT_EQ(theirs.vertexBuffer, theirBuffer);
    g_resourceRegistry.RestoreBuffers(Device());
    EXPECT_NE(mine.vertexBuffer, nullptr);
    EXPECT_EQ(theirs.vertexBuffer, theirBuffer);
    theirs.device = Device();
}

}  // namespace
