// A geometry's own effect from a shader script, its parameters, and the techniques of the built-in bump
// effects.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/services.h"
#include "engine/trace.h"
#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/bump_effects.h"
#include "render_d3d8/render_geometry.h"
#include "render_d3d8/renderer.h"
#include "render_d3d9/shader_param_record.h"
#include "render_d3d9/shared/texture_manager.h"
#include "shaderscript/compiler.h"

namespace {

constexpr int kRenderTargetFlat = 19;  // "Render Target" value under which the bump effects draw flat

void Log(const char* text) {
    if (g_debugLog) Log3D(text);
}

// Effect text whose vertex shaders carry their own decl blocks, plus what the device can do.
std::uint32_t CompileFlags() {
    std::uint32_t bits = kCompileEffect;
    if (g_capsMultitexture) bits |= kCompileMultitexture;
    if (g_capsDot3) bits |= kCompileDot3;
    if (g_capsPixelShader14) bits |= kCompileShaders;
    return bits;
}

// Creates the effect from the compiled text; null on success, else the failure text.
const char* CreateFromText(RenderGeometry& g, const char* text) {
    if (!text) return "ERROR Create Effect";
    g.effect = nullptr;
    if (FAILED(D3DXCreateEffect(g.device, text, static_cast<UINT>(std::strlen(text)), &g.effect))) {
        Log("D3DXCE");
        Log(text);
        g.effect = nullptr;
        return "ERROR Create Effect";
    }
    if (!g.effect) return "ERROR effect=NULL";
    D3DXTECHNIQUE_DESC technique{};
    if (FAILED(g.effect->FindNextValidTechnique(nullptr, &technique))) {
        Log("fnt");
        g.effect->Release();
        g.effect = nullptr;
        return "ERROR find technique";
    }
    g.effect->SetTechnique(technique.Name);
    return nullptr;
}

// The technique that the effect names so; false when the effect has none of that name.
bool SetNamedTechnique(ID3DXEffect* effect, const char* name) {
    D3DXTECHNIQUE_DESC technique{};
    if (FAILED(effect->GetTechniqueDesc(name, &technique))) {
        Trace("bump effect: no technique of that name");
        return false;
    }
    effect->SetTechnique(technique.Name);
    return true;
}

// The first technique after the named one (from the first when null) that the device can draw.
bool SetNextValidTechnique(ID3DXEffect* effect, const char* after) {
    D3DXTECHNIQUE_DESC technique{};
    if (FAILED(effect->FindNextValidTechnique(after, &technique))) return false;
    effect->SetTechnique(technique.Name);
    return true;
}

}  // namespace

ShaderParamRecord::ShaderParamRecord(std::uint32_t recordId, const char* recordName) : id(recordId) {
    std::snprintf(name, sizeof name, "%s", recordName ? recordName : "");
}

const char* RenderGeometry::LoadShader(const char* script) {
    if (!compilerState) {
        compilerState = new ShaderScriptCompiler();
        compilerState->paramRecord = new ShaderParamRecord(1, "");
        compilerState->Reset();
        Log("READ SHADER");
        const bool compiled = script && compilerState->Compile(script, CompileFlags());
        char* text = compiled ? compilerState->GetText(0) : nullptr;
        if (!compiled) Log(compilerState->errorText);
        loadError = CreateFromText(*this, text);
        std::free(text);
        if (loadError) Trace("LoadShader: the effect could not be made from the script");
    }
    // Without an effect the geometry is drawn plainly, and every later load says why.
    if (!effect) return loadError ? loadError : "ERROR effect=NULL";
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
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, address);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, address);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER,
                                     object && object->mipmapped == 1 ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    } else {
        // Only -1..-8 name a render target; anything further binds none.
        const int target = -(handle + 1);
        device->SetTexture(0,
                           target < Renderer::kMaxRenderTargets ? r.renderTargetTextures[target] : nullptr);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
        device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    }
    PassStage0Texture(name);
}

void RenderGeometry::SetEffectLightmap(const char* name, int page) {
    if (!effect || !renderer) return;
    if (page >= 0) {
        TextureObject* object = renderer->lightmapTextures ? renderer->lightmapTextures->Get(page) : nullptr;
        device->SetTexture(0, object ? object->GetDeviceTexture() : nullptr);
        device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    PassStage0Texture(name);
}

// Stage 0's texture goes to the effect, held until the next draw releases it; stage 0 then gets its
// own binding back.
void RenderGeometry::PassStage0Texture(const char* name) {
    IDirect3DBaseTexture8* texture = nullptr;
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

void Renderer::ChooseBumpTechnique() {
    ID3DXEffect* bump = effects[kBumpEffectSlot];
    ID3DXEffect* animated = effects[kAnimatedBumpEffectSlot];
    const bool flat = options.Get(kOptionRenderTarget) == kRenderTargetFlat;
    const int fastDraw = options.Get(kOptionBumpFastDraw);
    if (bump) {
        const char* name =
            BumpTechniqueName(flat, fastDraw, g_capsMultitexture, g_capsDot3, g_capsPixelShader14);
        if (animated) SetNamedTechnique(animated, name);
        SetNamedTechnique(bump, name);
        currentBumpEffect = options.Get(kOptionBumpAnimated) != 0 && animated ? animated : bump;
    }
    ID3DXEffect* joined = effects[kParallaxBumpEffectSlot];
    if (!joined) return;
    char after[16] = {};
    const int enhanced = options.Get(kOptionBumpEnhanced);
    if (flat) {
        // The flat technique is the last one: the search starts before it.
        std::snprintf(after, sizeof after, "T6");
    } else if (fastDraw != 0) {
        std::snprintf(after, sizeof after, "T4");
    } else if (enhanced != 0) {
        std::snprintf(after, sizeof after, "T%d", enhanced);
    }
    bool found = SetNextValidTechnique(joined, after[0] ? after : nullptr);
    // Should the flat technique not draw on this device, any that does will serve.
    if (!found && flat) found = SetNextValidTechnique(joined, nullptr);
    if (!found) {
        Trace("joined bump effect: no technique the device can draw");
        return;
    }
    currentJoinedEffect = joined;
}

const char* BumpTechniqueName(bool flat, int fastDraw, bool multitexture, bool dot3, bool pixelShader14) {
    if (flat) return "T4";
    if (fastDraw == 1 || fastDraw == 2) return multitexture ? "T2" : "T3";
    if (pixelShader14) return "T0";
    if (dot3) return "T1";
    return multitexture ? "T2" : "T3";
}
