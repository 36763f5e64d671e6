// A geometry's own effect's parameters: matrices and vectors from the device's transforms, and textures
// passed from stage 0 with the addressing and filtering their flags ask for.

#include <cstring>

#include "engine/trace.h"
#include "renderer_interface.h"

void RenderGeometry::SetEffectMatrix(const char* name, Matrix4 m) {
    if (!effect) return;
    D3DXMATRIX value;
    std::memcpy(value.m, m.m, sizeof value.m);
    effect->SetMatrix(name, &value);
}

void RenderGeometry::SetEffectViewProjection(const char* name) {
    if (!effect) return;
    D3DXMATRIX view, projection, product;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMatrixMultiply(&product, &view, &projection);
    effect->SetMatrix(name, &product);
}

void RenderGeometry::SetEffectWorld(const char* name) {
    if (!effect) return;
    D3DXMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    effect->SetMatrix(name, &world);
}

void RenderGeometry::SetEffectVector(const char* name, float x, float y, float z) {
    if (!effect) return;
    const D3DXVECTOR4 value{x, y, z, 0.0f};
    effect->SetVector(name, &value);
}

void RenderGeometry::SetEffectScalar(const char* name, float v) {
    SetEffectVector(name, v, v, v);
}

void RenderGeometry::SetEffectTexture(const char* name, int handle) {
    if (!effect || !renderer) return;
    Renderer& r = *renderer;
    if (handle >= 0) {
        // An empty slot binds no texture and samples as an unflagged one would.
        TextureObject* object = r.textures ? r.textures->Get(handle) : nullptr;
        device->SetTexture(0, object ? object->GetDeviceTexture() : nullptr);
        const DWORD address = object && object->clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        SetStageSampler(device, 0, StageSampler::AddressU, address);
        SetStageSampler(device, 0, StageSampler::AddressV, address);
        SetStageSampler(device, 0, StageSampler::MipFilter,
                        object && object->mipmapped == 1 ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    } else {
        // Only -1..-8 name a render target; anything further binds none.
        const int target = -(handle + 1);
        device->SetTexture(0,
                           target < Renderer::kMaxRenderTargets ? r.renderTargetTextures[target] : nullptr);
        SetStageSampler(device, 0, StageSampler::AddressU, D3DTADDRESS_CLAMP);
        SetStageSampler(device, 0, StageSampler::AddressV, D3DTADDRESS_CLAMP);
        SetStageSampler(device, 0, StageSampler::MipFilter, D3DTEXF_NONE);
        SetStageSampler(device, 0, StageSampler::MinFilter, D3DTEXF_LINEAR);
        SetStageSampler(device, 0, StageSampler::MagFilter, D3DTEXF_LINEAR);
    }
    PassStage0Texture(name);
}

void RenderGeometry::SetEffectLightmap(const char* name, int page) {
    if (!effect || !renderer) return;
    if (page >= 0) {
        TextureObject* object = renderer->lightmapTextures ? renderer->lightmapTextures->Get(page) : nullptr;
        device->SetTexture(0, object ? object->GetDeviceTexture() : nullptr);
        SetStageSampler(device, 0, StageSampler::AddressU, D3DTADDRESS_CLAMP);
        SetStageSampler(device, 0, StageSampler::AddressV, D3DTADDRESS_CLAMP);
    }
    PassStage0Texture(name);
}

// Stage 0's texture goes to the effect, held until the next draw releases it; stage 0 then gets its
// own binding back.
void RenderGeometry::PassStage0Texture(const char* name) {
    RenderBaseTexture* texture = nullptr;
    device->GetTexture(0, &texture);
    effect->SetTexture(name, texture);
    if (effectTextureCount < kHeldEffectTextures) {
        effectTextures[effectTextureCount++] = texture;
    } else if (texture) {
        // The effect keeps its own hold; only the seventh and later references are let go at once.
        Trace("SetEffectTexture: more textures than a draw holds");
        texture->Release();
    }
    if (renderer->boundTexture0 != Renderer::kNoTexture) renderer->BindTexture(renderer->boundTexture0);
}
