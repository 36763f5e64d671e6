// Planar shadows drawn by the GL backend, headless: the shadow geometry writes the stencil where it
// is drawn, and the stencil read back through two full-screen quads is compared, pixel by pixel, with
// the receiver points that the caster hides from the light.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/face_tree.h"
#include "engine/mesh.h"
#include "engine/services.h"
#include "platform/d3dx/d3dx9.h"
#include "render_shared/renderer.h"
#include "render_shared/tests/gl_renderer_fixture.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr float kReceiverZ = 10;
constexpr float kCasterZ = 5;

struct Vec {
    float x, y, z;
};

// Where the segment from the light to p first meets the box |x - c| <= h, or nothing: slabs.
bool SegmentHitsBox(Vec l, Vec p, Vec c, float h) {
    float t0 = 0, t1 = 1;
    const float from[3] = {l.x - c.x, l.y - c.y, l.z - c.z};
    const float along[3] = {p.x - l.x, p.y - l.y, p.z - l.z};
    for (int i = 0; i < 3; i++) {
        if (std::abs(along[i]) < 1e-9f) {
            if (std::abs(from[i]) > h) return false;
            continue;
        }
        float a = (-h - from[i]) / along[i], b = (h - from[i]) / along[i];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    }
    return t0 <= t1;
}

bool SegmentHitsSphere(Vec l, Vec p, Vec c, float r) {
    const Vec d{p.x - l.x, p.y - l.y, p.z - l.z};
    const Vec m{l.x - c.x, l.y - c.y, l.z - c.z};
    const float t = std::clamp(-(m.x * d.x + m.y * d.y + m.z * d.z) / (d.x * d.x + d.y * d.y + d.z * d.z), 0.0f, 1.0f);
    const Vec q{m.x + t * d.x, m.y + t * d.y, m.z + t * d.z};
    return q.x * q.x + q.y * q.y + q.z * q.z <= r * r;
}

enum class Caster { Cube, Sphere };

class GlShadowsTest : public GlRendererTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenRenderer(kWidth, kHeight, 2, true));
        *renderer->OptionValueRef("Stencil : Replace at End") = 1;
        target.flags = 0x87;
        target.CreateSingle(20000, 20000);
        renderer->shadowGeometry = &target;
        MakeReceiver();
    }
    void TearDown() override {
        target.Release();
        plane.Release();
        receiver.tree.Free();
        receiverMesh.Release();
        caster.Release();
        CloseRenderer();
    }

    // A 16 x 16 wall at z = 10 looking at the eye, and the same wall as drawable geometry.
    void MakeReceiver() {
        receiverMesh.Allocate(4, 2);
        const float corners[4][2] = {{-8, -8}, {-8, 8}, {8, 8}, {8, -8}};
        for (int v = 0; v < 4; v++) {
            receiverMesh.vertices[v].position.Set(corners[v][0], corners[v][1], kReceiverZ);
            receiverMesh.vertices[v].uv.Set((corners[v][0] + 8) / 16, (corners[v][1] + 8) / 16);
        }
        receiverMesh.SetQuadFaces(0, 0, 1, 2, 3);
        receiverMesh.LinkFaceVertices();
        receiverMesh.ComputeVertexNormals(-1);
        receiverMesh.UpdateWorldCoords();
        // Its faces must look towards the lights, which stand near the eye.
        if (receiverMesh.faces[0].worldNormal.z > 0) {
            receiverMesh.SetQuadFaces(0, 3, 2, 1, 0);
            receiverMesh.LinkFaceVertices();
            receiverMesh.ComputeVertexNormals(-1);
        }
        receiver.Init(&receiverMesh, 0, 0, 4);
        plane.flags = 0x87;
        plane.CreateSingle(4, 6);
        plane.LockVertices();
        plane.LockIndices();
        for (int v = 0; v < 4; v++) {
            plane.SetVertexPosition(v, corners[v][0], corners[v][1], kReceiverZ);
            plane.SetVertexColor(v, 1, 1, 1);
        }
        // Clockwise on the screen once the view mirrors y.
        plane.SetTriangle(0, 0, 2, 1);
        plane.SetTriangle(1, 0, 3, 2);
        plane.UnlockVertices();
        plane.UnlockIndices();
    }

    void MakeCaster(Caster kind) {
        caster.Release();
        caster = MeshObject();
        if (kind == Caster::Cube) {
            caster.MakeCube(2, 2, 2);
        } else {
            caster.MakeSphere(1.2f, 24);
        }
        caster.position.Set(0, 0, kCasterZ);
    }

    // One frame: the receiver, then each light's shadow of the caster, writing 1 into the stencil.
    bool DrawFrame(const std::vector<Vec>& lights) {
        if (!renderer->BeginFrame()) return false;
        IDirect3DDevice9* d = renderer->device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0, 1.0f, 0);
        D3DXMATRIX identity, projection;
        for (int i = 0; i < 4; i++) identity.m[i][i] = 1;
        D3DXMatrixPerspectiveFovLH(&projection, std::numbers::pi_v<float> / 2, float(kWidth) / kHeight, 0.5f, 100);
        // The renderer's own view: its y mirrored, so the screen's up is the engine's -y. The shadow
        // triangles are wound for it, and pass the default culling.
        renderer->SetViewMatrix(Matrix4());
        d->SetTransform(D3DTS_WORLD, &identity);
        d->SetTransform(D3DTS_PROJECTION, &projection);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        renderer->currentObject = &plane;
        renderer->DrawCurrentObject();
        d->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        d->SetRenderState(D3DRS_STENCILREF, 1);
        for (size_t i = 0; i < lights.size(); i++) {
            renderer->SetPointLight(static_cast<int>(i), {lights[i].x, lights[i].y, lights[i].z}, 1, 1, 1, 0, 100);
            renderer->DrawShadows(static_cast<int>(i), &caster, &receiver);
            EXPECT_GT(target.indexCount, 0);
        }
        ShowStencil();
        EXPECT_EQ(backend.LastError(), "");
        renderer->EndFrame();
        return true;
    }

    // Red where the stencil holds 1, green where 0.
    void ShowStencil() {
        struct Screen {
            float x, y, z, rhw;
            DWORD colour;
        };
        IDirect3DDevice9* d = renderer->device;
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        d->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        d->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        d->SetRenderState(D3DRS_STENCILMASK, 0xFF);
        d->SetTexture(0, nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        for (auto [ref, colour] : {std::pair{1u, 0xFFFF0000u}, {0u, 0xFF00FF00u}}) {
            d->SetRenderState(D3DRS_STENCILREF, ref);
            const Screen quad[4] = {{0, 0, 0.5f, 1, colour},
                                    {float(kWidth), 0, 0.5f, 1, colour},
                                    {float(kWidth), float(kHeight), 0.5f, 1, colour},
                                    {0, float(kHeight), 0.5f, 1, colour}};
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(Screen));
        }
        d->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
    }

    std::vector<std::uint32_t> Picture() {
        std::vector<std::uint32_t> pixels(kWidth * kHeight);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(renderer->backBuffer->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < kHeight; y++)
            std::memcpy(&pixels[y * kWidth], static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, kWidth * 4);
        renderer->backBuffer->UnlockRect();
        return pixels;
    }

    // Every 6th pixel: counted (red) exactly where some light's ray to the receiver point crosses
    // the caster; a margin around the outline is left out, where the facets and the pixel grid decide.
    void CheckStencil(const std::vector<std::uint32_t>& picture, Caster kind, const std::vector<Vec>& lights) {
        const float margin = 0.06f;
        int inside = 0, wrong = 0;
        for (int y = 3; y < kHeight; y += 6) {
            for (int x = 3; x < kWidth; x += 6) {
                // With a 90-degree field of view and y mirrored, the ray through the pixel centre
                // reaches z = 10 at:
                const float aspect = float(kWidth) / kHeight;
                const Vec p{((x + 0.5f) / kWidth * 2 - 1) * aspect * kReceiverZ,
                            -(1 - (y + 0.5f) / kHeight * 2) * kReceiverZ, kReceiverZ};
                bool surely = false, maybe = false;
                for (const Vec& l : lights) {
                    const Vec c{0, 0, kCasterZ};
                    if (kind == Caster::Cube) {
                        surely |= SegmentHitsBox(l, p, c, 1 - margin);
                        maybe |= SegmentHitsBox(l, p, c, 1 + margin);
                    } else {
                        surely |= SegmentHitsSphere(l, p, c, 1.2f * std::cos(std::numbers::pi_v<float> / 24) - margin);
                        maybe |= SegmentHitsSphere(l, p, c, 1.2f + margin);
                    }
                }
                if (maybe && !surely) continue;
                const std::uint32_t seen = picture[y * kWidth + x] & 0xFFFFFF;
                inside += surely;
                if (seen != (surely ? 0xFF0000u : 0x00FF00u) && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << ", " << y << (surely ? " should be in" : " should be out");
            }
        }
        EXPECT_GT(inside, 200);
        EXPECT_EQ(wrong, 0);
    }

    RenderGeometry target;
    RenderGeometry plane;
    MeshObject receiverMesh;
    MeshInstance receiver;
    MeshObject caster;
};

TEST_F(GlShadowsTest, CubeAndSphereUnderOneAndTwoLightsAndAfterALostDevice) {
    const std::vector<Vec> one = {{0.6f, 0.4f, 0}};
    const std::vector<Vec> two = {{0.6f, 0.4f, 0}, {-1.5f, -0.8f, 1}};
    for (Caster kind : {Caster::Cube, Caster::Sphere}) {
        MakeCaster(kind);
        for (const auto* lights : {&one, &two}) {
            SCOPED_TRACE(testing::Message() << (kind == Caster::Cube ? "cube" : "sphere") << ", lights "
                                            << lights->size());
            ASSERT_TRUE(DrawFrame(*lights));
            CheckStencil(Picture(), kind, *lights);
        }
    }
    // The same frame once the device has been lost and reset.
    const std::vector<std::uint32_t> before = Picture();
    renderer->device->LoseDevice(1);
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());
    ASSERT_TRUE(DrawFrame(two));
    EXPECT_TRUE(Picture() == before);
}

}  // namespace
