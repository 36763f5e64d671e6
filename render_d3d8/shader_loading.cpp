// A geometry's own effect from a shader script, and the techniques of the built-in bump
// effects.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/services.h"
#include "engine/trace.h"
#include "platform/d3dx/d3dx8.h"
#include "render_d3d8/bump_effects.h"
#include "render_shared/render_geometry.h"
#include "render_shared/renderer.h"
#include "render_common/shader_param_record.h"
#include "render_shared/texture_manager.h"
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

const char* RenderGeometry::LoadShader(const char* script) {
    if (!compilerState) {
        compilerState = new ShaderScriptCompiler();
        compilerState->paramRecord = new ShaderParamRecord(1, "");
        compilerState->Reset();
        Log("READ SHADER");
        const bool compiled = script && compilerState->Compile(script, CompileFlags());
        char* text = compiled ? compilerState->GetText(0) : nullptr;
        if (!compiled) Log(compilerState->errorText);
        extras.loadError = CreateFromText(*this, text);
        std::free(text);
        if (extras.loadError) Trace("LoadShader: the effect could not be made from the script");
    }
    // Without an effect the geometry is drawn plainly, and every later load says why.
    if (!effect) return extras.loadError ? extras.loadError : "ERROR effect=NULL";
    flags |= kGeometryEffect;
    return nullptr;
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
