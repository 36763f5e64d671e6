/*
 * LoadShader turns a shader script into a D3DX effect on the geometry. It compiles the script with
 * the device's capability bits, creates an effect from the compiler's text and selects the
 * effect's first valid technique. It returns null on success or an error string on failure. The
 * compiler state stays on the geometry after a success, so later calls only set kGeometryEffect.
 * Every failure goes through FailLoad, which frees the text, the effect and the compiler state.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/services.h"
#include "engine/trace.h"
#include "platform/d3dx/d3dx9.h"
#include "render_shared/render_geometry.h"
#include "render_shared/renderer.h"
#include "render_common/shader_param_record.h"
#include "render_shared/texture_manager.h"
#include "shaderscript/compiler.h"

namespace {

// Compiling for effect text in the declaration style the effect parser reads.
constexpr std::uint32_t kShaderCompileFlags = 0x10002;

void Log(const char* text) {
    if (g_debugLog) Log3D(text);
}

// Each capability global adds one compile bit, so a device with none of them compiles with only
// kShaderCompileFlags.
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
    // compilerState must be non-null here; every caller reaches FailLoad after LoadShader has
    // created it.
    g.compilerState->Release();
    delete g.compilerState->paramRecord;
    delete g.compilerState;
    g.compilerState = nullptr;
    return result;
}

}  // namespace

const char* RenderGeometry::LoadShader(const char* script) {
    const std::uint32_t capabilities = CapabilityBits();
    // Once compiled, the state is kept, so a repeat call compiles nothing and only marks the
    // geometry again.
    if (compilerState) {
        flags |= kGeometryEffect;
        return nullptr;
    }
    compilerState = new ShaderScriptCompiler();
    compilerState->paramRecord = new ShaderParamRecord(1, "");
    compilerState->Reset();
    Log("READ SHADER");
    // A null script skips Compile, so it fails like a script that does not compile.
    const bool compiled = script && compilerState->Compile(script, kShaderCompileFlags | capabilities);
    Log("READ SHADER OK");
    char* text = compiled ? compilerState->GetText(0) : nullptr;
    if (!text) {
        Log(compilerState->errorText);
        Trace("LoadShader: the shader script does not compile");
        // text is null on this path, so the free in FailLoad has nothing to release.
        return FailLoad(*this, text, "ERROR Create Effect");
    }

    // This clears the old pointer so that FailLoad releases only an effect that D3DXCreateEffect
    // returned.
    effect = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The length comes from strlen, so the compiler text must be NUL-terminated.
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
    // Starting the search from null yields the first technique that validates on this device.
    if (FAILED(effect->FindNextValidTechnique(nullptr, &technique))) {
        Log("fnt");
        Log(text);
        return FailLoad(*this, text, "ERROR find technique");
    }
    effect->SetTechnique(technique);
    // The text is freed only after the effect has been built from it; compilerState is kept, which
    // makes the early return above apply next time.
    std::free(text);
    flags |= kGeometryEffect;
    return nullptr;
}
