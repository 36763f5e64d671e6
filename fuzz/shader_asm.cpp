// Shader assembly as a vertex and as a pixel shader; what assembles is translated to ARB program text.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/d3dx/arb_translate.h"
#include "platform/d3dx/shader_asm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (ShaderKind kind : {ShaderKind::Vertex, ShaderKind::Pixel}) {
        AsmShader shader;
        std::string error;
        if (!AssembleShader(text, 1, kind, &shader, &error)) continue;
        if (kind == ShaderKind::Vertex)
            TranslateVertexShader(shader);
        else
            TranslatePixelShader(shader);
    }
    return 0;
}
