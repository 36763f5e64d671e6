// A geometry's own effect compiled from a shader script, its parameters by name, and the textures it
// holds between draws, on the null backend.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/d3dx/d3dx9.h"
#include "render_shared/render_geometry.h"
#include "render_shared/tests/renderer_fixture.h"
#include "render_shared/texture_manager.h"
#include "shaderscript/builtin_scripts.h"

namespace {

using Register = std::array<float, 4>;

// What the effect's pass had given the device when a draw ran.
struct EffectDraw {
    std::array<Register, 96> constants{};
    IDirect3DBaseTexture9* texture0 = nullptr;
};

class ShaderLoadingTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        Open(64, 64, 2);
        backend.onDraw = [this](IDirect3DDevice9& device, const DrawCall&) {
            EffectDraw draw;
            if (device.GetProgramBinding()) draw.constants = device.GetProgramBinding()->vertexConstants;
            draw.texture0 = device.BoundTexture(0);
            draws.push_back(draw);
        };
        ASSERT_TRUE(renderer->BeginFrame());
        geometry.flags = 0x8D;
        geometry.CreateSingle(3, 3);
        renderer->currentObject = &geometry;
    }
    void TearDown() override {
        renderer->EndFrame();
        backend.onDraw = nullptr;
        geometry.Release();
        RendererTest::TearDown();
    }

    // A texture at the handle, one texel of the colour.
    void MakeTexture(int handle, std::uint8_t grey, int flags = 0) {
        std::vector<std::uint8_t> pixels(4 * 4 * 4, grey);
        renderer->CreateTextureAt(handle, 4, pixels.data(), 4, flags);
    }
    IDirect3DBaseTexture9* DeviceTexture(int handle) { return renderer->textures->Get(handle)->GetDeviceTexture(); }
    // The reference count a texture has now.
    static ULONG References(IDirect3DBaseTexture9* texture) {
        texture->AddRef();
        return texture->Release();
    }

    // The first pass's draw of one DrawCurrentObject.
    EffectDraw DrawOnce() {
        draws.clear();
        renderer->DrawCurrentObject();
        EXPECT_FALSE(draws.empty());
        return draws.empty() ? EffectDraw{} : draws.front();
    }

    RenderGeometry geometry;
    std::vector<EffectDraw> draws;
};

std::vector<std::string> LogLines() {
    std::ifstream in("lib3d_log.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST_F(ShaderLoadingTest, ScriptLoadsOnceWithAValidTechniqueAndLogs) {
    ScopedLogFolder folder;
    EXPECT_EQ(geometry.LoadShader(PieceShaderScript), nullptr);
    ASSERT_NE(geometry.effect, nullptr);
    EXPECT_TRUE(geometry.flags & kGeometryEffect);
    D3DXHANDLE first = nullptr;
    ASSERT_EQ(geometry.effect->FindNextValidTechnique(nullptr, &first), D3D_OK);
    EXPECT_EQ(geometry.effect->GetCurrentTechnique(), first);
    const std::vector<std::string> log = LogLines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "READ SHADER");
    EXPECT_EQ(log[1], "READ SHADER OK");

    // A second script is not compiled: the first effect stays.
    ID3DXEffect* effect = geometry.effect;
    EXPECT_EQ(geometry.LoadShader(IntroGlowShaderScript), nullptr);
    EXPECT_EQ(geometry.effect, effect);
}

TEST_F(ShaderLoadingTest, FailedLoadKeepsNothingAndALaterLoadCompiles) {
    ScopedLogFolder folder;
    EXPECT_STREQ(geometry.LoadShader("this is { not a shader script"), "ERROR Create Effect");
    EXPECT_EQ(geometry.effect, nullptr);
    EXPECT_EQ(geometry.compilerState, nullptr);
    EXPECT_FALSE(geometry.flags & kGeometryEffect);
    EXPECT_EQ(geometry.LoadShader(PieceShaderScript), nullptr);
    EXPECT_NE(geometry.effect, nullptr);
    EXPECT_TRUE(geometry.flags & kGeometryEffect);
}

// The piece script keeps LIGHT in c7..c10, WORLD in c11..c14, VIEWPROJ in c15..c18, Camera in c19 and
// Color in c20; a matrix reaches its registers as columns.
TEST_F(ShaderLoadingTest, EverySetterReachesItsRegistersAndSurvivesALostDevice) {
    ASSERT_EQ(geometry.LoadShader(PieceShaderScript), nullptr);
    Matrix4 view, world, light;
    view.m[12] = 3.0f;
    view.m[1] = 0.5f;
    world.m[13] = -2.0f;
    for (int i = 0; i < 16; i++) light.m[i] = static_cast<float>(i + 1);
    renderer->SetViewMatrix(view);
    renderer->SetWorldMatrix(world);
    renderer->SetProjection();
    D3DXMATRIX v, p, product;
    Device()->GetTransform(D3DTS_VIEW, &v);
    Device()->GetTransform(D3DTS_PROJECTION, &p);
    D3DXMatrixMultiply(&product, &v, &p);

    geometry.SetEffectMatrix("LIGHT", light);
    geometry.SetEffectWorld("WORLD");
    geometry.SetEffectViewProjection("VIEWPROJ");
    geometry.SetEffectVector("Camera", 1.0f, 2.0f, 3.0f);
    geometry.SetEffectScalar("Color", 0.5f);
    geometry.SetEffectScalar("NoSuchName", 9.0f);
    const EffectDraw first = DrawOnce();
    const auto& c = first.constants;
    for (int column = 0; column < 4; column++) {
        for (int row = 0; row < 4; row++) {
            EXPECT_EQ(c[7 + column][row], light.m[row * 4 + column]) << row << ", " << column;
            EXPECT_EQ(c[15 + column][row], product.m[row][column]) << row << ", " << column;
        }
    }
    D3DXMATRIX w;
    Device()->GetTransform(D3DTS_WORLD, &w);
    for (int column = 0; column < 4; column++) {
        for (int row = 0; row < 4; row++) EXPECT_EQ(c[11 + column][row], w.m[row][column]);
    }
    EXPECT_EQ(c[19], (Register{1, 2, 3, 0}));
    EXPECT_EQ(c[20], (Register{0.5f, 0.5f, 0.5f, 0}));

    // The values outlive a lost device; the programs are let go with it and built again.
    Device()->LoseDevice(1);
    renderer->EndFrame();
    EXPECT_FALSE(renderer->BeginFrame());
    backend.log.clear();
    EXPECT_FALSE(renderer->BeginFrame());
    const bool discarded = std::any_of(backend.log.begin(), backend.log.end(),
                                       [](const std::string& line) { return line.starts_with("Discard program"); });
    EXPECT_TRUE(discarded);
    ASSERT_TRUE(renderer->BeginFrame());
    const EffectDraw after = DrawOnce();
    EXPECT_EQ(after.constants[20], (Register{0.5f, 0.5f, 0.5f, 0}));
    EXPECT_EQ(after.constants[19], (Register{1, 2, 3, 0}));
}

TEST_F(ShaderLoadingTest, TextureSettersBindTheirSamplingAndGiveStageZeroBack) {
    ASSERT_EQ(geometry.LoadShader(PieceShaderScript), nullptr);
    MakeTexture(3, 200, kTextureClamp | kTextureMipmap);
    MakeTexture(5, 100);

    // A render target with nothing bound: the target stays on stage 0, sampled clamped and unfiltered
    // between mip levels.
    renderer->boundTexture0 = Renderer::kNoTexture;
    Device()->SetTexture(0, nullptr);
    geometry.SetEffectTexture("Tex", -2);
    EXPECT_EQ(Device()->BoundTexture(0), renderer->renderTargetTextures[1]);
    EXPECT_EQ(Device()->SamplerState(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Device()->SamplerState(0, D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Device()->SamplerState(0, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_NONE));
    EXPECT_EQ(Device()->SamplerState(0, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(DrawOnce().texture0, renderer->renderTargetTextures[1]);

    // A handle while texture 5 is bound: stage 0 goes back to texture 5 with its own sampling.
    renderer->BindTexture(5);
    geometry.SetEffectTexture("Tex", 3);
    EXPECT_EQ(Device()->BoundTexture(0), DeviceTexture(5));
    EXPECT_EQ(Device()->SamplerState(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_WRAP));
    EXPECT_EQ(DrawOnce().texture0, DeviceTexture(3));

    // A negative lightmap page passes what stage 0 holds; an empty slot and a target past the last
    // pass no texture.
    geometry.SetEffectLightmap("Tex", -1);
    EXPECT_EQ(DrawOnce().texture0, DeviceTexture(5));
    geometry.SetEffectTexture("Tex", 700);
    EXPECT_EQ(DrawOnce().texture0, nullptr);
    geometry.SetEffectTexture("Tex", -40);
    EXPECT_EQ(DrawOnce().texture0, nullptr);
}

TEST_F(ShaderLoadingTest, MoreTextureSettersThanHeldEntriesKeepTheCountsBalanced) {
    ASSERT_EQ(geometry.LoadShader(PieceShaderScript), nullptr);
    MakeTexture(4, 50);
    renderer->BindTexture(4);
    IDirect3DBaseTexture9* texture = DeviceTexture(4);
    const ULONG before = References(texture);
    for (int i = 0; i < 7; i++) geometry.SetEffectTexture("Tex", 4);
    EXPECT_EQ(geometry.effectTextureCount, RenderGeometry::kHeldEffectTextures);
    EXPECT_EQ(References(texture), before + RenderGeometry::kHeldEffectTextures);
    renderer->DrawCurrentObject();
    EXPECT_EQ(geometry.effectTextureCount, 0);
    EXPECT_EQ(References(texture), before);
}

// Batched geometry with its own effect hands each batch's texture to the parameter the geometry names.
TEST_F(ShaderLoadingTest, BatchesPassTheirTexturesUnderTheNamedParameters) {
    ASSERT_EQ(geometry.LoadShader(PieceShaderScript), nullptr);
    MakeTexture(1, 10);
    MakeTexture(2, 20);
    static const char kName[] = "Tex";
    geometry.extra[1] = reinterpret_cast<std::uintptr_t>(kName);
    geometry.batched = 1;
    for (int texture : {2, 1}) {
        RenderBatch& batch = geometry.batches.AddLast()->data;
        batch.endIndex = 3;
        batch.texture = texture;
    }
    renderer->DrawCurrentObject();
    // Each batch runs every pass; the first pass of each shows its texture.
    ASSERT_EQ(draws.size() % 2, 0u);
    const size_t passes = draws.size() / 2;
    EXPECT_EQ(draws[0].texture0, DeviceTexture(2));
    EXPECT_EQ(draws[passes].texture0, DeviceTexture(1));
    EXPECT_EQ(geometry.effectTextureCount, 0);
    geometry.extra[1] = 0;
}

}  // namespace
