// The scenes through the Direct3D 9 facade: the reference the older interface's pictures must match.
#include <cstring>
#include <memory>

#include "platform/d3d8/tests/d3d8_gl_scenes.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/formats.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/gl/backend.h"

namespace {

// The backend that the current scene's device draws through. OpenGlBackend replaces it and
// CloseGlBackend destroys it, so at most one exists at a time.
std::unique_ptr<GlBackend> g_glBackend;

// Every scene's device is created with these: a kSceneSize-square (32×32) X8R8G8B8 back buffer,
// which ReadBackBuffer copies out, and a D24S8 automatic depth-stencil, so the Z clear in
// DrawScene has a surface to clear.
D3DPRESENT_PARAMETERS ScenePresentParameters() {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kSceneSize;
    pp.BackBufferHeight = kSceneSize;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    return pp;
}

// Opens a device, runs draw on it inside a scene and reads the picture.
template <class Draw>
Picture DrawScene(Draw draw) {
    Picture picture;
    // The backend must be set before CreateDevice because it is taken for devices created from
    // then on; set later, the device would get its own NullBackend and draw nothing.
    SetD3D9Backend(OpenGlBackend());
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS pp = ScenePresentParameters();
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                         &device))) {
        // Both failure paths leave the picture with no texels and an error that carries the
        // backend's last error text.
        picture.error = "no device: " + GlBackendError();
    } else {
        device->BeginScene();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kSceneClear, 1.0f, 0);
        // draw returns an empty string on success; any text skips the read-back and becomes the
        // scene's result.
        picture.error = draw(device);
        // EndScene runs even after a failed draw, so the scene is closed before the device is
        // released.
        device->EndScene();
        // The read-back replaces the whole picture, so a failed back-buffer lock becomes the
        // reported error.
        if (picture.error.empty()) picture = ReadBackBuffer(device);
        device->Release();
    }
    // The device and the Direct3D object are released before the global backend is cleared and the
    // GL backend destroyed; with the backend cleared, later devices fall back to a NullBackend.
    if (d3d) d3d->Release();
    SetD3D9Backend(nullptr);
    CloseGlBackend();
    return picture;
}

// Copies size bytes into a vertex or index buffer through a lock from offset 0; false when the
// lock fails.
template <class Buffer>
bool Fill(Buffer* buffer, const void* data, UINT size) {
    void* bits = nullptr;
    if (FAILED(buffer->Lock(0, size, &bits, 0))) return false;
    std::memcpy(bits, data, size);
    buffer->Unlock();
    return true;
}

// Makes a 2×2 single-level managed texture from four texels given row by row: top-left, top-right,
// bottom-left, bottom-right.
IDirect3DTexture9* MakeTexture(IDirect3DDevice9* device, const D3DCOLOR* texels) {
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture))) return nullptr;
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (int y = 0; y < 2; ++y)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels + 2 * y, 8);
    texture->UnlockRect(0);
    return texture;
}

}  // namespace

D3D9Backend* OpenGlBackend() {
    g_glBackend = std::make_unique<GlBackend>();
    return g_glBackend.get();
}

void CloseGlBackend() {
    g_glBackend.reset();
}

std::string GlBackendError() {
    // Empty when no backend is open, so it can be called after CloseGlBackend.
    return g_glBackend ? g_glBackend->LastError() : std::string();
}

Picture ReadBackBuffer(IDirect3DDevice9* device) {
    Picture picture;
    IDirect3DSurface9* back = device->BackBuffer();
    D3DLOCKED_RECT locked{};
    if (FAILED(back->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        picture.error = "back buffer lock";
        return picture;
    }
    // One DWORD per pixel, 32×32 = 1024 entries. Rows are packed without the surface's pitch
    // padding: row y starts at texel y*32.
    picture.texels.resize(kSceneSize * kSceneSize);
    for (UINT y = 0; y < kSceneSize; ++y)
        std::memcpy(&picture.texels[y * kSceneSize],
                    static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch, kSceneSize * 4);
    back->UnlockRect();
    return picture;
}

Picture LitTriangleThroughD3D9() {
    return DrawScene([](IDirect3DDevice9* device) -> std::string {
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        // The results of these create calls are not checked one by one; the null test below
        // catches any call that left its pointer empty.
        device->CreateVertexBuffer(sizeof(kLitTriangle), D3DUSAGE_WRITEONLY, kSceneFvf, D3DPOOL_MANAGED, &vb);
        device->CreateIndexBuffer(sizeof(kLitTriangleIndices), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
        IDirect3DTexture9* texture = MakeTexture(device, kLitTexels);
        if (!vb || !ib || !texture) return "resources";
        Fill(vb, kLitTriangle, sizeof(kLitTriangle));
        Fill(ib, kLitTriangleIndices, sizeof(kLitTriangleIndices));

        // A white material under a directional light along +z, with ambient 0. The vertex normals
        // point along -z and face the light head on, so the lit diffuse is the light colour, which
        // stage 0 then modulates with the texture.
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = kLightColour;
        light.Direction = {0, 0, 1};
        D3DMATERIAL9 material{};
        material.Diffuse = {1, 1, 1, 1};
        device->SetLight(0, &light);
        device->LightEnable(0, TRUE);
        device->SetMaterial(&material);
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, 0);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        // Point filtering, no mips and clamped addressing keep each pixel on exactly one of the
        // four texels, with no blending between them.
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetFVF(kSceneFvf);
        device->SetStreamSource(0, vb, 0, sizeof(SceneVertex));
        device->SetIndices(ib);
        // A base vertex of 3 makes indices 0, 1, 2 reach vertices 3 to 5, past the three
        // placeholder vertices at 5,5,5. The device scans the indices itself, so minIndex 0 and
        // numVertices 3 are only passed on.
        const HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kLitTriangleBase, 0, 3, 0, 1);
        // The texture is unbound before it is released, so the device holds no reference to it.
        device->SetTexture(0, nullptr);
        texture->Release();
        ib->Release();
        vb->Release();
        // A failed draw reports "draw"; otherwise the scene reports the backend's last error, and
        // an empty one counts as success.
        return FAILED(hr) ? "draw" : GlBackendError();
    });
}

Picture TweenEffectThroughD3D9() {
    return DrawScene([](IDirect3DDevice9* device) -> std::string {
        // The Direct3D 9 form of the effect. dcl lines in the shader map v0, v3 and v7 to stream
        // 0's position, normal and texture coordinate, and v1 to the second position; no input
        // list comes before asm.
        static const char kText[] = ORBIT_TWEEN_EFFECT(
            "",
            "      dcl_position0 v0\n      dcl_normal0 v3\n      dcl_texcoord0 v7\n      dcl_position1 v1\n");
        ID3DXEffect* effect = nullptr;
        ID3DXBuffer* errors = nullptr;
        // sizeof(kText) - 1 leaves out the terminating NUL. On failure the compiler's error text,
        // when there is one, becomes the scene's error.
        if (FAILED(D3DXCreateEffect(device, kText, sizeof(kText) - 1, nullptr, nullptr, 0, nullptr, &effect,
                                    &errors)))
            return errors ? static_cast<const char*>(errors->GetBufferPointer()) : "effect";
        // All four texels are the same, so the sampled colour does not depend on where the
        // coordinates land.
        const D3DCOLOR texels[4] = {kTweenTexel, kTweenTexel, kTweenTexel, kTweenTexel};
        IDirect3DTexture9* texture = MakeTexture(device, texels);
        TweenTarget targets[6];
        // The targets are the quad's positions shifted right by kTweenShift (0.4). With a tween of
        // 0.25, a vertex at x = -0.5 is moved to -0.5 + 0.25 × 0.4 = -0.4.
        for (int i = 0; i < 6; ++i)
            targets[i] = {kTweenQuad[i].x + kTweenShift, kTweenQuad[i].y, kTweenQuad[i].z};
        IDirect3DVertexBuffer9* quad = nullptr;
        IDirect3DVertexBuffer9* target = nullptr;
        device->CreateVertexBuffer(sizeof(kTweenQuad), 0, 0, D3DPOOL_MANAGED, &quad);
        device->CreateVertexBuffer(sizeof(targets), 0, 0, D3DPOOL_MANAGED, &target);
        if (!texture || !quad || !target) return "resources";
        Fill(quad, kTweenQuad, sizeof(kTweenQuad));
        Fill(target, targets, sizeof(targets));
        // Stream 0's elements sit at offsets 0, 12 and 24 of the 32-byte SceneVertex. Stream 1
        // carries only the 12-byte target as POSITION index 1, which the declaration check accepts
        // because its usage index differs from the first position's.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            {1, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 1},
            D3DDECL_END(),
        };
        IDirect3DVertexDeclaration9* declaration = nullptr;
        device->CreateVertexDeclaration(elements, &declaration);

        D3DXMATRIX identity;
        for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
        const D3DXVECTOR4 tween{kTweenFactor, 0, 0, 0};
        effect->SetMatrix("matWorldViewProj", &identity);
        effect->SetVector("tween", &tween);
        effect->SetTexture("tex", texture);
        D3DXHANDLE technique = nullptr;
        // Passing null starts the search at the first technique, so the first one that validates
        // is used.
        effect->FindNextValidTechnique(nullptr, &technique);
        effect->SetTechnique(technique);
        device->SetVertexDeclaration(declaration);
        // Strides of 32 and 12 make the six vertices of the two-triangle draw fit exactly: stream
        // 0 ends at 5×32+32 = 192 bytes and stream 1 at 5×12+12 = 72, the sizes of the two
        // buffers.
        device->SetStreamSource(0, quad, 0, sizeof(SceneVertex));
        device->SetStreamSource(1, target, 0, sizeof(TweenTarget));
        std::string error;
        UINT passes = 0;
        effect->Begin(&passes, 0);
        // Each pass is drawn in turn. A failed draw sets the error, but the remaining passes still
        // run and End is always reached.
        for (UINT p = 0; p < passes; ++p) {
            effect->Pass(p);
            if (FAILED(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2))) error = "draw";
        }
        effect->End();
        if (error.empty()) error = GlBackendError();
        effect->Release();
        declaration->Release();
        texture->Release();
        quad->Release();
        target->Release();
        return error;
    });
}
