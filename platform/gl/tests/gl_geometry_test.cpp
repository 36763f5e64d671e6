/*
 * Exercises how the GL-backed Direct3D 9 device turns geometry into pixels. It covers vertex and
 * index buffers through a perspective projection, line lists, two-stream tweening, cylindrical
 * texture wrap, depth bias, viewports, program bindings that replace the fixed function, writes to
 * a locked back buffer, Reset, presenting to a window, and point-light range after a buffer is
 * rewritten. ColorVertex with kColorFvf carries an untransformed position and a diffuse colour,
 * and MakeVertexBuffer fills a managed buffer from an initializer list. Results are read back from
 * the device's buffer, or from the window in the Present test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include <SDL2/SDL.h>

#include "platform/gl/functions.h"
#include "platform/gl/tests/gl_test_device.h"
#include "platform/win32/window.h"

namespace {

using GlGeometryTest = GlDeviceTest;

// Laid out in FVF order for XYZ | DIFFUSE: three floats and then the packed colour.
struct ColorVertex {
    float x, y, z;
    DWORD color;
};
constexpr DWORD kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Sizes the buffer from the list, locks the whole of it (offset and size 0) and copies the list's
// contiguous elements. It uses EXPECT rather than ASSERT because gtest's ASSERT macros need a void
// function. Pass fvf 0 when a vertex declaration describes the layout, as the tweening test does.
template <class T>
IDirect3DVertexBuffer9* MakeVertexBuffer(IDirect3DDevice9* device, std::initializer_list<T> vertices,
                                         DWORD fvf) {
    IDirect3DVertexBuffer9* vb = nullptr;
    EXPECT_EQ(device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(T)), D3DUSAGE_WRITEONLY,
                                         fvf, D3DPOOL_MANAGED, &vb),
              D3D_OK);
    void* data = nullptr;
    vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.begin(), vertices.size() * sizeof(T));
    vb->Unlock();
    return vb;
}

TEST_F(GlGeometryTest, IndexedAndBufferDrawsThroughAPerspectiveProjection) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Left-handed perspective, near 1, far 10: at depth 2 the square [-1, 1] spans the middle half.
    D3DMATRIX projection{};
    projection._11 = projection._22 = 1.0f;
    // These are the left-handed terms: _33 = far / (far - near), _43 = -near x far / (far - near),
    // and _34 = 1 copies z into w. The square sits at z = 2, so x / w spans -0.5..0.5, which is
    // pixels 8..24, and its depth is (20/9 - 10/9) / 2 = 0.556.
    projection._33 = 10.0f / 9.0f;
    projection._34 = 1.0f;
    projection._43 = -10.0f / 9.0f;
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DMATRIX world = Identity();
    world._43 = 1.0f;  // moved one unit away
    device->SetTransform(D3DTS_WORLD, &world);
    // Two unused vertices first: the draw starts at base vertex 2.
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer<ColorVertex>(device,
                                                               {{0, 0, 0, 0},
                                                                {0, 0, 0, 0},
                                                                {-1, 1, 1, 0xFFFF0000},
                                                                {1, 1, 1, 0xFFFF0000},
                                                                {1, -1, 1, 0xFF0000FF},
                                                                {-1, -1, 1, 0xFF0000FF}},
                                                               kColorFvf);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib),
              D3D_OK);
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    void* data = nullptr;
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    device->SetFVF(kColorFvf);
    device->SetStreamSource(0, vb, 0, sizeof(ColorVertex));
    device->SetIndices(ib);
    // The arguments are base vertex 2, minimum index 0, four vertices, start index 0 and two
    // triangles. Index 0 therefore reads buffer vertex 2, the red top-left corner; the 12-byte
    // index buffer holds the six 16-bit indices.
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 2), D3D_OK);
    // Pixels 6 and 25 lie outside the 8..24 span, and 9 and 22 lie just inside it.
    EXPECT_EQ(Pixel(6, 16), 0xFF000000u);
    EXPECT_EQ(Pixel(25, 16), 0xFF000000u);
    EXPECT_EQ(Pixel(16, 6), 0xFF000000u);
    EXPECT_NE(Pixel(9, 16), 0xFF000000u);
    EXPECT_NE(Pixel(22, 16), 0xFF000000u);
    // World +y is the top of the picture.
    const Rgb top = RgbOf(Pixel(16, 9)), bottom = RgbOf(Pixel(16, 22));
    EXPECT_GT(top.r, top.b);
    EXPECT_GT(bottom.b, bottom.r);

    // The same square as a fan straight from the buffer, behind the first: hidden by depth.
    world._43 = 1.5f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 2, 2), D3D_OK);
    EXPECT_EQ(RgbOf(Pixel(16, 9)).r, top.r);
    // ALWAYS removes the depth test, so the same fan now replaces the first square's colours.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLEFAN, 2, 2), D3D_OK);
    // Flat shading: triangle i of a fan takes the colour of its vertex i + 1: red above the diagonal,
    // blue below.
    EXPECT_TRUE(Near(Pixel(20, 12), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(12, 20), {0, 0, 255}, 0));
    vb->Release();
    ib->Release();
}

TEST_F(GlGeometryTest, LineListsLightTheRowTheyRunAlong) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    UseVertexColor();
    // Two lines in pre-transformed screen coordinates: a white one along y = 10 from x 2 to 30,
    // and a red one down x = 20.
    const ScreenVertex lines[4] = {{2, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                   {30, 10, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                   {20, 2, 0.5f, 1, 0xFFFF0000, 0, 0},
                                   {20, 30, 0.5f, 1, 0xFFFF0000, 0, 0}};
    device->SetFVF(kScreenFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 2, lines, sizeof(ScreenVertex)), D3D_OK);
    // Each line must light exactly one row or column, with the neighbours on either side left
    // black.
    EXPECT_EQ(Pixel(8, 10), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(8, 9), 0xFF000000u);
    EXPECT_EQ(Pixel(8, 11), 0xFF000000u);
    EXPECT_EQ(Pixel(20, 24), 0xFFFF0000u);
    EXPECT_EQ(Pixel(19, 24), 0xFF000000u);
    EXPECT_EQ(Pixel(21, 24), 0xFF000000u);
}

TEST_F(GlGeometryTest, TweeningBlendsTheTwoStreams) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    struct Position {
        float x, y, z;
    };
    // A triangle in the left quarter (stream 0) and the same in the right quarter (stream 1).
    IDirect3DVertexBuffer9* from =
        MakeVertexBuffer<Position>(device, {{-1, 1, 0.5f}, {-0.5f, 1, 0.5f}, {-1, -1, 0.5f}}, 0);
    IDirect3DVertexBuffer9* to =
        MakeVertexBuffer<Position>(device, {{0.5f, 1, 0.5f}, {1, 1, 0.5f}, {0.5f, -1, 0.5f}}, 0);
    // Stream 0 supplies POSITION usage index 0 and stream 1 usage index 1, the second position
    // that tweening blends toward.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {1, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 1},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, from, 0, sizeof(Position));
    device->SetStreamSource(1, to, 0, sizeof(Position));
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_TWEENING);
    // Render states are DWORDs, so the float factor travels as its bit pattern.
    device->SetRenderState(D3DRS_TWEENFACTOR, std::bit_cast<DWORD>(0.5f));
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    // Halfway: x from -0.25 to 0.
    EXPECT_EQ(Pixel(13, 8), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(2, 8), 0xFF000000u);
    EXPECT_EQ(Pixel(28, 8), 0xFF000000u);
    declaration->Release();
    from->Release();
    to->Release();
}

TEST_F(GlGeometryTest, CylindricalWrapTakesTheShortWayRound) {
    Open();
    IDirect3DTexture9* texture =
        MakeTexture(4, 1, D3DFMT_X8R8G8B8, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    device->SetTexture(0, texture);
    device->SetFVF(kScreenFvf);
    // u from 0.9 on the left to 0.1 on the right.
    const ScreenVertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0.9f, 0},
                                  {32, 0, 0.5f, 1, 0xFFFFFFFF, 0.1f, 0},
                                  {32, 32, 0.5f, 1, 0xFFFFFFFF, 0.1f, 1},
                                  {0, 32, 0.5f, 1, 0xFFFFFFFF, 0.9f, 1}};
    struct Case {
        DWORD wrap;
        Rgb quarter, threeQuarters;
    };
    // Default point sampling picks texel floor(4u). Unwrapped, u runs from 0.9 down to 0.1: pixel
    // 8 gets u = 0.69 (blue) and pixel 24 gets 0.29 (green). With D3DWRAP_U the short way runs
    // from 0.9 up to 1.1: 0.95 gives white, and 1.05 wraps to 0.05, red.
    for (const Case& c : {Case{0, {0, 0, 255}, {0, 255, 0}}, Case{D3DWRAP_U, {255, 255, 255}, {255, 0, 0}}}) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->SetRenderState(D3DRS_WRAP0, c.wrap);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex)), D3D_OK);
        EXPECT_TRUE(Near(Pixel(8, 16), c.quarter, 0)) << "wrap " << c.wrap;
        EXPECT_TRUE(Near(Pixel(24, 16), c.threeQuarters, 0)) << "wrap " << c.wrap;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlGeometryTest, DepthBiasPullsCoplanarDrawsForward) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    UseVertexColor();
    // LESS rather than the default LESSEQUAL, so a coplanar draw fails and green stays hidden
    // behind red.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawRect(0, 0, 32, 32, 0xFFFF0000);
    DrawRect(0, 0, 16, 32, 0xFF00FF00);
    // A negative bias, passed as float bits, moves the blue draw just far enough toward the viewer
    // to pass LESS against the coplanar red.
    device->SetRenderState(D3DRS_DEPTHBIAS, std::bit_cast<DWORD>(-0.001f));
    DrawRect(16, 0, 32, 32, 0xFF0000FF);
    EXPECT_TRUE(Near(Pixel(8, 16), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(24, 16), {0, 0, 255}, 0));
}

TEST_F(GlGeometryTest, ViewportPlacesClearsAndDraws) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // X 16, Y 8 with 16 x 16: the viewport covers pixels x 16..31 and y 8..23.
    const D3DVIEWPORT9 viewport{16, 8, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    // With no rectangles, Clear fills only the viewport, so red lands there and the rest stays
    // black.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // The left half of clip space, in the viewport's left half.
    const ColorVertex triangle[3] = {
        {-1, 1, 0.5f, 0xFF00FF00}, {0, 1, 0.5f, 0xFF00FF00}, {-1, -3, 0.5f, 0xFF00FF00}};
    device->SetFVF(kColorFvf);
    // Clip x -1..0 maps to viewport pixels x 16..23, over rows 8..23. The viewport's right half
    // keeps the red clear, and everything outside the viewport stays black.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 16), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(20, 4), {0, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(17, 9), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(Pixel(17, 23), {0, 255, 0}, 0));
    EXPECT_TRUE(Near(Pixel(28, 16), {255, 0, 0}, 0));
    EXPECT_TRUE(Near(Pixel(20, 28), {0, 0, 0}, 0));
}

TEST_F(GlGeometryTest, ProgramBindingReplacesTheFixedFunction) {
    Open();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ProgramBinding binding;
    binding.id = 7;
    // The row-vector convention: c0..c3 hold the transposed matrix, one column a register.
    binding.vertexProgram =
        "!!ARBvp1.0\n"
        "PARAM c[96] = { program.env[0..95] };\n"
        "DP4 result.position.x, c[0], vertex.position;\n"
        "DP4 result.position.y, c[1], vertex.position;\n"
        "DP4 result.position.z, c[2], vertex.position;\n"
        "DP4 result.position.w, c[3], vertex.position;\n"
        "MOV result.color, vertex.color;\n"
        "END\n";
    binding.fragmentProgram =
        "!!ARBfp1.0\n"
        "MUL result.color, fragment.color, program.env[0];\n"
        "END\n";
    // Halves x: the left half of clip space lands in the second quarter.
    binding.vertexConstants[0] = {0.5f, 0, 0, 0};
    binding.vertexConstants[1] = {0, 1, 0, 0};
    binding.vertexConstants[2] = {0, 0, 1, 0};
    binding.vertexConstants[3] = {0, 0, 0, 1};
    // The fragment program multiplies the white vertex colour by (1, 0.5, 0, 1), giving about
    // (255, 128, 0), with one step of slack for rounding 127.5.
    binding.fragmentConstants[0] = {1, 0.5f, 0, 1};
    device->SetProgramBinding(&binding);
    const ColorVertex triangle[3] = {
        {-1, 1, 0.5f, 0xFFFFFFFF}, {0, 1, 0.5f, 0xFFFFFFFF}, {-1, -3, 0.5f, 0xFFFFFFFF}};
    device->SetFVF(kColorFvf);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex)), D3D_OK);
    // Halving x puts the triangle at clip -0.5..0, which is pixels 8..15, so (12, 4) is drawn and
    // (4, 4) is not.
    EXPECT_TRUE(Near(Pixel(12, 4), {255, 128, 0}, 1));
    EXPECT_TRUE(Near(Pixel(4, 4), {0, 0, 0}, 0));

    // A text GL refuses drops the draw and says why.
    ProgramBinding broken;
    broken.id = 8;
    broken.fragmentProgram = "!!ARBfp1.0\nNOT_AN_OPCODE result.color;\nEND\n";
    device->SetProgramBinding(&broken);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The draw still reports D3D_OK; only the black pixel and the backend's error text show that
    // it was dropped.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(12, 4), {0, 0, 0}, 0));
    EXPECT_FALSE(backend.LastError().empty());
    device->SetProgramBinding(nullptr);
    // Programs are released by id once no binding is set.
    device->DiscardProgram(7);
    device->DiscardProgram(8);

    // The fixed function is back.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // With lighting off, the fixed function passes the white vertex colour through, and without
    // the halving, (4, 4) is covered again.
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(ColorVertex)), D3D_OK);
    EXPECT_TRUE(Near(Pixel(4, 4), {255, 255, 255}, 0));
}

TEST_F(GlGeometryTest, BackBufferWritesSurviveLaterDraws) {
    Open(D3DFMT_R5G6B5, D3DFMT_D16);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Covers x 2..3 on row 3, one row of two 16-bit texels, so a single two-WORD copy fills it
    // whatever the pitch.
    const RECT rect{2, 3, 4, 4};
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, &rect, 0), D3D_OK);
    const WORD texels[2] = {0xF800, 0x07E0};
    std::memcpy(locked.pBits, texels, sizeof(texels));
    ASSERT_EQ(back->UnlockRect(), D3D_OK);
    back->Release();
    UseVertexColor();
    DrawRect(16, 16, 32, 32, 0xFF0000FF);
    // Both written texels must survive the later draw, and (4, 3), just past the rectangle, keeps
    // the cleared 0. The draw itself writes 0x001F, blue in R5G6B5.
    EXPECT_EQ(Texel(2, 3), 0xF800u);
    EXPECT_EQ(Texel(3, 3), 0x07E0u);
    EXPECT_EQ(Texel(4, 3), 0u);
    EXPECT_EQ(Texel(20, 20), 0x001Fu);
}

TEST_F(GlGeometryTest, ResetGivesANewBackBuffer) {
    Open();
    // Reset happens outside a scene, and a new scene begins after it.
    device->EndScene();
    // A 16 x 8 R5G6B5 back buffer replaces the 32 x 32 one.
    D3DPRESENT_PARAMETERS pp = TestPresentParameters(16, 8, D3DFMT_R5G6B5, D3DFMT_D16);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0);
    UseVertexColor();
    DrawRect(8, 0, 16, 8, 0xFFFF0000);
    // (15, 7) is the new buffer's last pixel, red from the right-half rect. (0, 0) keeps the green
    // clear, which is 0x07E0 in R5G6B5.
    EXPECT_EQ(Texel(15, 7), 0xF800u);
    EXPECT_EQ(Texel(0, 0), 0x07E0u);
}

// Hands every message to DefWindowProcA; the test needs only a window to present into.
LRESULT TestWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(GlGeometryTest, PresentScalesOntoTheDeviceWindow) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = TestWindowProcedure;
    windowClass.lpszClassName = "GlPresentTest";
    RegisterClassA(&windowClass);
    HWND window =
        CreateWindowExA(0, "GlPresentTest", "", WS_POPUP, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Builds the device by hand instead of calling Open, so that it presents to this 64 x 48
    // window.
    SetD3D9Backend(&backend);
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = TestPresentParameters(32, 32, D3DFMT_X8R8G8B8, D3DFMT_D24S8);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3D_OK)
        << backend.LastError();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    const D3DRECT topLeft{0, 0, 16, 16};
    device->Clear(1, &topLeft, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Present must leave no GL error behind.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The offscreen driver keeps the presented picture readable; a desktop's may not.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0) {
        // The 32x32 buffer stretched onto 64x48, its top-left quarter red; GL rows count from the bottom.
        auto windowPixel = [](int x, int yFromTop) {
            BYTE rgba[4] = {};
            g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glReadBuffer(GL_BACK);
            glReadPixels(x, 47 - yFromTop, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            return Rgb{rgba[0], rgba[1], rgba[2]};
        };
        // Scaling is 2 across and 1.5 down. Window (16, 11) maps to buffer (8, 7), inside the red
        // quarter; (48, 11) and (16, 35) map to (24, 7) and (8, 23), both green.
        const Rgb topLeftPixel = windowPixel(16, 11), topRight = windowPixel(48, 11),
                  bottom = windowPixel(16, 35);
        EXPECT_EQ(topLeftPixel.r, 255);
        EXPECT_EQ(topRight.g, 255);
        EXPECT_EQ(bottom.g, 255);
        EXPECT_EQ(windowPixel(30, 22).r, 255);  // buffer pixel (15, 14)
        EXPECT_EQ(windowPixel(33, 22).g, 255);  // buffer pixel (16, 14)
    }
    // The device is closed before its window is destroyed.
    Close();
    DestroyWindow(window);
}

}  // namespace

namespace {

// Light, material and transforms stay the same throughout, so only the rewritten positions can
// move the centre's red from 0 to above 200.
TEST_F(GlGeometryTest, PointLightRangeFollowsTheBufferContents) {
    Open();
    struct LitVertex {
        float x, y, z, nx, ny, nz;
    };
    // A small triangle around the centre, 8.5 from the light and reaching 0.3 of it: beyond range 7.
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer<LitVertex>(
        device, {{-0.1f, 0.1f, 0.5f, 0, 0, -1}, {0.3f, 0.1f, 0.5f, 0, 0, -1}, {-0.1f, -0.3f, 0.5f, 0, 0, -1}},
        D3DFVF_XYZ | D3DFVF_NORMAL);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    const WORD indices[3] = {0, 1, 2};
    void* data = nullptr;
    ib->Lock(0, 0, &data, 0);
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    D3DMATERIAL9 material{};
    // Only a diffuse material colour is set and the ambient state is left at its default of 0, so
    // a pixel is black unless the point light reaches it.
    material.Diffuse = {1, 1, 1, 1};
    device->SetMaterial(&material);
    D3DLIGHT9 point{};
    point.Type = D3DLIGHT_POINT;
    point.Diffuse = {1, 1, 1, 1};
    point.Position = {0, 0, -8};
    point.Range = 7;
    point.Attenuation0 = 1;
    ASSERT_EQ(device->SetLight(0, &point), D3D_OK);
    device->LightEnable(0, TRUE);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    device->SetStreamSource(0, vb, 0, sizeof(LitVertex));
    device->SetIndices(ib);
    auto centre = [&] {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3D_OK);
        return RgbOf(Pixel(16, 16)).r;
    };
    EXPECT_EQ(centre(), 0);
    // The same buffer rewritten ten times larger: it now reaches within range.
    LitVertex* vertices = nullptr;
    // Rewrites x and y in place through a whole-buffer lock, leaving z and the normals unchanged.
    ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&vertices), 0), D3D_OK);
    for (int i = 0; i < 3; ++i) vertices[i].x *= 10, vertices[i].y *= 10;
    vb->Unlock();
    EXPECT_GT(centre(), 200);
    vb->Release();
    ib->Release();
}

}  // namespace
