/*
 * Exercises the renderer's 2D drawing against a recording device. Unbatched quads are drawn at
 * once as triangle fans, with colours packed into bytes by truncation. Lines are always drawn at
 * once and never join the batch. With batching on, quads queue as triangle lists until a flush, a
 * full batch, a texture change or certain state changes. Draw2DTest reads back the recorded draws
 * and their vertices. BatchFlushTest opens a fresh renderer for each case and logs only the
 * primitive type of every draw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/tests/renderer_on_device.h"
#include "render_shared/texture_manager.h"

namespace {

// Vertex layout read back from line draws: four floats plus one 32-bit colour, which is the
// 20-byte stride the line test expects.
struct LineVertex {
    float x, y, z, rhw;
    std::uint32_t color;
};

// Quads drawn through these helpers are 30 wide and 40 high at (x, 20), so their corners span
// x..x+30 and 20..60.
class Draw2DTest : public RendererOnDeviceTest {
protected:
    // With batching on, 2D quads are queued rather than sent to the device.
    void BatchOn() { renderer->SetState(kStateBatch2D, kStateOn); }
    // White, with full texture coordinates; x varies so that batched quads can be told apart by
    // the x of their vertices.
    void Quad(float x = 10) { renderer->DrawQuad2D(x, 20, 30, 40, 0, 0, 1, 1, 1, 1, 1); }
};

// Without batching the quad reaches the device at once as one fan of two triangles, with a 28-byte
// stride of seven 4-byte fields.
TEST_F(Draw2DTest, QuadWithoutBatchIsOneFanAtOnce) {
    renderer->nearClip = 1.0f;
    renderer->farClip = 3.0f;
    renderer->DrawQuad2DAlpha(10, 20, 30, 40, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 0.5f, 0.0f, 0.5f);
    ASSERT_EQ(draws.size(), 1u);
    const RecordedDraw& draw = draws[0];
    EXPECT_EQ(draw.type, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw.primitives, 2u);
    EXPECT_EQ(draw.fvf, 0x144u);
    EXPECT_EQ(draw.stride, 28u);
    struct Corner {
        float x, y, u, v;
    };
    // Fan order runs clockwise from the top-left corner: (x, y), (x+w, y), (x+w, y+h), (x, y+h),
    // e.g. (10, 20) to (40, 60) for width 30 and height 40.
    const Corner corners[4] = {
        {10, 20, 0.25f, 0.5f}, {40, 20, 0.75f, 0.5f}, {40, 60, 0.75f, 1.0f}, {10, 60, 0.25f, 1.0f}};
    for (size_t i = 0; i < 4; i++) {
        const auto v = VertexOf<Vertex2D>(draw, i);
        EXPECT_EQ(v.x, corners[i].x) << i;
        EXPECT_EQ(v.y, corners[i].y) << i;
        EXPECT_EQ(v.u, corners[i].u) << i;
        EXPECT_EQ(v.v, corners[i].v) << i;
        EXPECT_FLOAT_EQ(v.z, 0.01f);
        EXPECT_FLOAT_EQ(v.rhw, 0.5f);  // 2 / (near + far)
        // Alpha 0.5, red 1, green 0.5 and blue 0 pack as ARGB bytes 7F, FF, 7F, 00.
        EXPECT_EQ(v.color, 0x7FFF7F00u);
    }
}

// Each channel becomes the byte from its value times 255 with the fraction dropped: 0.999 gives
// 254.7, so FE; 0.004 gives 1.02, so 01; 0.0039 gives 0.99, so 00.
TEST_F(Draw2DTest, ColoursAreTruncatedBytes) {
    struct Case {
        float r, g, b, a;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {1.0f, 0.5f, 0.0f, 0.5f, 0x7FFF7F00u},
        {0.2f, 0.4f, 0.6f, 1.0f, 0xFF336699u},
        {0.999f, 0.004f, 0.0039f, 0.0f, 0x00FE0100u},
    };
    for (const Case& c : cases) {
        // Cleared on each pass so that draws[0] is always this case's quad.
        draws.clear();
        renderer->DrawQuad2DAlpha(0, 0, 1, 1, 0, 0, 1, 1, c.r, c.g, c.b, c.a);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(VertexOf<Vertex2D>(draws[0], 0).color, c.argb);
    }
    draws.clear();
    // The overload without alpha packs an alpha byte of FF, checked here on the last corner.
    renderer->DrawQuad2D(0, 0, 1, 1, 0, 0, 1, 1, 0.2f, 0.4f, 0.6f);
    EXPECT_EQ(VertexOf<Vertex2D>(draws[0], 3).color, 0xFF336699u);
}

// A quad is queued first, so a line that joined or flushed the batch would show up as more than
// one draw.
TEST_F(Draw2DTest, LineIsDrawnAtOnceAndNeverJoinsTheBatch) {
    BatchOn();
    Quad();
    renderer->nearClip = 0.5f;
    renderer->farClip = 3.5f;
    renderer->DrawLine2D(1, 2, 3, 4, 0.0f, 1.0f, 0.5f);
    ASSERT_EQ(draws.size(), 1u);
    const RecordedDraw& line = draws[0];
    EXPECT_EQ(line.type, D3DPT_LINELIST);
    EXPECT_EQ(line.primitives, 1u);
    EXPECT_EQ(line.fvf, 0x44u);
    EXPECT_EQ(line.stride, 20u);
    const auto a = VertexOf<LineVertex>(line, 0);
    const auto b = VertexOf<LineVertex>(line, 1);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(b.x, 3);
    EXPECT_EQ(b.y, 4);
    EXPECT_FLOAT_EQ(a.z, 0.5f);
    // rhw is 2 / (0.5 + 3.5), the same rule as for quads.
    EXPECT_FLOAT_EQ(a.rhw, 0.5f);
    // Red 0, green 1 and blue 0.5 give bytes 00, FF, 7F under an alpha of FF.
    EXPECT_EQ(a.color, 0xFF00FF7Fu);
    // The quad queued before it is drawn after it, so it covers the line.
    EXPECT_EQ(renderer->batch2D.triangleCount, 2);
    // Only now is the queued quad drawn, as a triangle list.
    renderer->Flush2D();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].type, D3DPT_TRIANGLELIST);
}

// Batched quads are split into triangles (0, 1, 2) and (0, 2, 3) of the fan corners, so one quad
// yields six vertices.
TEST_F(Draw2DTest, BatchedQuadsAreTwoTrianglesEach) {
    BatchOn();
    renderer->nearClip = 0.4f;
    renderer->DrawQuad2DAlpha(10, 20, 30, 40, 0.25f, 0.5f, 0.75f, 1.0f, 1, 1, 1, 1);
    EXPECT_TRUE(draws.empty());
    renderer->Flush2D();
    ASSERT_EQ(draws.size(), 1u);
    const RecordedDraw& draw = draws[0];
    EXPECT_EQ(draw.type, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.primitives, 2u);
    EXPECT_EQ(draw.fvf, 0x144u);
    struct Corner {
        float x, y, u, v;
    };
    const Corner corners[6] = {{10, 20, 0.25f, 0.5f}, {40, 20, 0.75f, 0.5f}, {40, 60, 0.75f, 1.0f},
                               {10, 20, 0.25f, 0.5f}, {40, 60, 0.75f, 1.0f}, {10, 60, 0.25f, 1.0f}};
    for (size_t i = 0; i < 6; i++) {
        const auto v = VertexOf<Vertex2D>(draw, i);
        EXPECT_EQ(v.x, corners[i].x) << i;
        EXPECT_EQ(v.y, corners[i].y) << i;
        EXPECT_EQ(v.u, corners[i].u) << i;
        EXPECT_EQ(v.v, corners[i].v) << i;
        EXPECT_FLOAT_EQ(v.rhw, 0.5f);  // near + 0.1
        EXPECT_FLOAT_EQ(v.z, 0.01f);
    }
    // A flush empties the batch.
    EXPECT_EQ(renderer->batch2D.triangleCount, 0);
}

// The batch holds 512 triangles, which is 256 quads; the 257th quad first draws all 512 and then
// starts a new batch with its own two.
TEST_F(Draw2DTest, FullBatchFlushesBeforeTheNextQuad) {
    BatchOn();
    for (int i = 0; i < 256; i++) Quad(float(i));
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(renderer->batch2D.triangleCount, 512);
    Quad(1000);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitives, 512u);
    // Vertex 511 * 3 opens the last triangle, the second half of quad 255, whose first corner has
    // x 255.
    EXPECT_EQ(VertexOf<Vertex2D>(draws[0], 511 * 3).x, 255.0f);
    EXPECT_EQ(renderer->batch2D.triangleCount, 2);
    renderer->Flush2D();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].primitives, 2u);
    EXPECT_EQ(VertexOf<Vertex2D>(draws[1], 0).x, 1000.0f);
}

// The vertex format is set to a known value first, so a flush of an empty batch must leave it
// unchanged and must not draw.
TEST_F(Draw2DTest, EmptyFlushIssuesNoDeviceCall) {
    BatchOn();
    SetVertexFormat(device, 0x002);
    backend.log.clear();
    renderer->Flush2D();
    EXPECT_TRUE(draws.empty());
    EXPECT_EQ(InnerDevice(device)->Fvf(), 0x002u);
}

// Changing the stage-0 texture draws the queued quads while the old texture is still bound.
TEST_F(Draw2DTest, TextureChangeDrawsQueuedQuadsWithTheirTexture) {
    const std::vector<std::uint8_t> picture(4 * 4, 0x80);
    const int first = renderer->CreateTexture(2, picture.data(), 2, 0);
    const int second = renderer->CreateTexture(2, picture.data(), 2, 0);
    RenderTexture* firstTexture = renderer->textures->Get(first)->GetDeviceTexture();
    RenderTexture* secondTexture = renderer->textures->Get(second)->GetDeviceTexture();
    BatchOn();
    renderer->BindTexture(first);
    Quad();
    Quad();
    renderer->BindTexture(first);  // the same handle again: nothing to flush
    EXPECT_TRUE(draws.empty());
    renderer->BindTexture(second);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].primitives, 4u);
    // Both queued quads, four triangles, go out with the first texture.
    EXPECT_EQ(draws[0].texture0, firstTexture);
    Quad();
    renderer->BindTexture1(first);  // stage 1 never flushes
    EXPECT_EQ(draws.size(), 1u);
    renderer->Flush2D();
    ASSERT_EQ(draws.size(), 2u);
    // The quad queued after the change is drawn with the second texture.
    EXPECT_EQ(draws[1].texture0, secondTexture);
}

}  // namespace

namespace {

// Which calls draw the quads queued before them, on a renderer whose device InitDevice made.
class BatchFlushTest : public RendererTest {
protected:
    // Only the primitive type of each draw is kept, enough to count triangle-list flushes.
    void SetUp() override {
        RendererTest::SetUp();
        backend.onDraw = [this](IDirect3DDevice9&, const DrawCall& call) { drawn.push_back(call.type); };
    }
    // Each case gets a new renderer and device so that no state or queued quad carries over, with
    // a stencil buffer only when asked.
    void Fresh(bool stencil) {
        if (renderer->device) renderer->Shutdown();
        renderer = std::make_unique<Renderer>();
        Open(64, 64, 0, stencil);
    }

    std::vector<D3DPRIMITIVETYPE> drawn;
};

// Each case queues one quad of two triangles and then makes one call; a flush shows as exactly one
// triangle-list draw and an empty batch.
TEST_F(BatchFlushTest, EachFlushingCallDrawsThePendingQuadsFirst) {
    struct Case {
        const char* name;
        bool stencil;
        std::function<void(Renderer&)> call;
        bool flushes;
    };
    const std::vector<std::uint8_t> picture(4 * 4, 0x80);
    const Case cases[] = {
        {"cull 0", false, [](Renderer& r) { r.SetState(kStateCulling, kCullNone); }, true},
        {"cull 1, which sets nothing", false, [](Renderer& r) { r.SetState(kStateCulling, kCullKeep); }, true},
        {"stage 0", false, [](Renderer& r) { r.SetState(kStateTextureStage0, kStageArguments); }, true},
        {"wrap", false, [](Renderer& r) { r.SetState(kStateTextureStage0, kWrapOn); }, true},
        {"blending", false, [](Renderer& r) { r.SetState(kStateBlending, kBlendAdditive); }, true},
        {"back buffer", false, [](Renderer& r) { r.SetState(kStateDrawTarget, kDrawBackBuffer); }, true},
        {"lighting", false, [](Renderer& r) { r.SetState(kStateLighting, kStateOn); }, true},
        {"stencil", true, [](Renderer& r) { r.SetState(kStateStencil, kStencilReplaceOne); }, true},
        {"alpha reference", false, [](Renderer& r) { r.SetState(kStateAlphaTest, 128); }, true},
        {"alpha test", false, [](Renderer& r) { r.SetState(kStateAlphaTest, kTestOn); }, true},
        {"texture change", false, [](Renderer& r) { r.BindTexture(3); }, true},
        {"end of frame", false, [](Renderer& r) { r.EndFrame(); }, true},
        {"flush", false, [](Renderer& r) { r.Flush2D(); }, true},
        {"stencil without a stencil buffer", false,
         [](Renderer& r) { r.SetState(kStateStencil, kStencilReplaceOne); }, false},
        {"depth", false, [](Renderer& r) { r.SetState(kStateDepthBuffer, kStateOff); }, false},
        {"depth bias", false, [](Renderer& r) { r.SetState(kStateDepthBias, 4); }, false},
        {"stage 1", false, [](Renderer& r) { r.SetState(kStateTextureStage1, kStageArguments); }, false},
        {"specular", false, [](Renderer& r) { r.SetState(kStateSpecular, kStateOn); }, false},
        {"same texture", false, [](Renderer& r) { r.BindTexture(r.boundTexture0); }, false},
        {"stage 1 texture", false, [](Renderer& r) { r.BindTexture1(3); }, false},
        {"texture creation", false, [&](Renderer& r) { r.CreateTexture(2, picture.data(), 2, 0); }, false},
        {"line", false, [](Renderer& r) { r.DrawLine2D(0, 0, 5, 5, 1, 1, 1); }, false},
    };
    for (const Case& c : cases) {
        Fresh(c.stencil);
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->SetState(kStateBatch2D, kStateOn);
        renderer->DrawQuad2D(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
        ASSERT_TRUE(drawn.empty()) << c.name;
        c.call(*renderer);
        // Only triangle lists count, so the line case's own line-list draw is not mistaken for a
        // flush.
        const bool flushed = std::count(drawn.begin(), drawn.end(), D3DPT_TRIANGLELIST) == 1;
        EXPECT_EQ(flushed, c.flushes) << c.name;
        // Calls that don't flush leave the quad's two triangles queued.
        EXPECT_EQ(renderer->batch2D.triangleCount, c.flushes ? 0 : 2) << c.name;
        drawn.clear();
    }
}

// Setting the batch state again, whether off or on, discards the queued quad, so even the end of
// the frame draws nothing.
TEST_F(BatchFlushTest, TurningTheBatchOffOrOnAgainDropsPendingQuads) {
    for (StateSwitch value : {kStateOff, kStateOn}) {
        Fresh(false);
        ASSERT_TRUE(renderer->BeginFrame());
        renderer->SetState(kStateBatch2D, kStateOn);
        renderer->DrawQuad2D(0, 0, 8, 8, 0, 0, 1, 1, 1, 1, 1);
        renderer->SetState(kStateBatch2D, value);
        renderer->EndFrame();
        EXPECT_TRUE(drawn.empty()) << value;
    }
}

}  // namespace
