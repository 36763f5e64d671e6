#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/services.h"
#include "engine/trace.h"
#include "platform/d3dx/d3dx9.h"
#include "render_d3d9/render_geometry.h"
#include "render_d3d9/renderer.h"
#include "render_d3d9/shader_param_record.h"
#include "render_d3d9/shared/texture_manager.h"
#include "shaderscript/compiler.h"

namespace {

// Compiling for effect text in the declaration style the effect parser reads.
constexpr std::uint32_t kShaderCompileFlags = 0x10002;

void Log(const char* text) {
    if (g_debugLog) Log3D(text);
}

std::uint32_t CapabilityBits() {
    std::uint32_t bits = 0;
    if (g_capsMultitexture) bits |= kCompileMultitexture;
    if (g_capsDot3) bits |= kCompileDot3;
    if (g_capsPixelShader14) bits |= kCompileShaders;
    return bits;
}

// A failed load leaves nothing behind, so that a later load compiles again.
const char* FailLoad(RenderGeometry& g, char* effectText, const char* result) {
    std::free(effectText);
    if (g.effect) g.effect->Release();
    g.effect = nullptr;
    g.compilerState->Release();
    delete g.compilerState->paramRecord;
    delete g.compilerState;
    g.compilerState = nullptr;
    return result;
}

}  // namespace

ShaderParamRecord::ShaderParamRecord(std::uint32_t recordId, const char* recordName) : id(recordId) {
    std::snprintf(name, sizeof name, "%s", recordName ? recordName : "");
}

const char* RenderGeometry::LoadShader(const char* script) {
    const std::uint32_t capabilities = CapabilityBits();
    if (compilerState) {
        flags |= kGeometryEffect;
        return nullptr;
    }
    compilerState = new ShaderScriptCompiler();
    compilerState->paramRecord = new ShaderParamRecord(1, "");
    compilerState->Reset();
    Log("READ SHADER");
    const bool compiled = script && compilerState->Compile(script, kShaderCompileFlags | capabilities);
    Log("READ SHADER OK");
    char* text = compiled ? compilerState->GetText(0) : nullptr;
    if (!text) {
        Log(compilerState->errorText);
        Trace("LoadShader: the shader script does not compile");
        return FailLoad(*this, text, "ERROR Create Effect");
    }

    effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT created = D3DXCreateEffect(device, text, static_cast<UINT>(std::strlen(text)), nullptr,
                                             nullptr, 0, nullptr, &effect, &errors);
    if (FAILED(created)) {
        Log("D3DXCE");
        if (errors) Log(static_cast<const char*>(errors->GetBufferPointer()));
        Log(text);
        if (errors) errors->Release();
        return FailLoad(*this, text, "ERROR Create Effect");
    }
    if (errors) errors->Release();
    if (!effect) {
        Log("Effect==NULL");
        Log(text);
        return FailLoad(*this, text, "ERROR effect=NULL");
    }
    D3DXHANDLE technique = nullptr;
    if (FAILED(effect->FindNextValidTechnique(nullptr, &technique))) {
        Log("fnt");
        Log(text);
        return FailLoad(*this, text, "ERROR find technique");
    }
    effect->SetTechnique(technique);
    std::free(text);
    flags |= kGeometryEffect;
    return nullptr;
}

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
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER,
                                object && object->mipmapped == 1 ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    } else {
        const int target = -handle - 1;
        device->SetTexture(0,
                           target < Renderer::kMaxRenderTargets ? r.renderTargetTextures[target] : nullptr);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    PassStage0Texture(name);
}

void RenderGeometry::SetEffectLightmap(const char* name, int page) {
    if (!effect || !renderer) return;
    if (page >= 0) {
        TextureObject* object = renderer->lightmapTextures ? renderer->lightmapTextures->Get(page) : nullptr;
        device->SetTexture(0, object ? object->GetDeviceTexture() : nullptr);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    PassStage0Texture(name);
}

// Stage 0's texture goes to the effect, held until the next draw releases it; stage 0 then gets its
// own binding back.
void RenderGeometry::PassStage0Texture(const char* name) {
    IDirect3DBaseTexture9* texture = nullptr;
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
