// Shader scripts through the compiler, as effect text (with declarations and every device ability), as
// ARB program text of each pass or as CPU programs: the input's size picks one, as the CPU programs'
// large work buffers make a run that compiles all three slow. The language is NUL-terminated text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "shaderscript/compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint32_t kFlags[] = {
        kCompileEffect | kCompileDeclarations | kCompileMultitexture | kCompileDot3 | kCompileShaders,
        kCompileArb | kCompileMultitexture | kCompileDot3 | kCompileShaders,
        kCompileCpu,
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto compiler = std::make_unique<ShaderScriptCompiler>();
    compiler->Reset();
    if (!compiler->Compile(text.c_str(), kFlags[size % std::size(kFlags)])) return 0;
    for (int pass = 0; pass < std::max(compiler->passCount, 1); ++pass) std::free(compiler->GetText(pass));
    return 0;
}
