// shaderc [--flags HEX] FILE: compiles a shader script and prints the effect text (or the ARB text with
// flag 0x1); FILE "-" reads standard input, "--builtin piece|glow|logo" takes a script held in the program.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "shaderscript/builtin_scripts.h"
#include "shaderscript/compiler.h"

static int Usage() {
    fprintf(stderr, "usage: shaderc [--flags HEX] FILE|-|--builtin piece|glow|logo\n");
    return 2;
}

int main(int argc, char** argv) {
    unsigned long flags = 0x10002;
    std::string script;
    bool haveScript = false;
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--flags" && i + 1 < argc) {
            char* end = nullptr;
            flags = strtoul(argv[++i], &end, 16);
            if (!end || *end) {
                fprintf(stderr, "shaderc: bad flags '%s'\n", argv[i]);
                return 2;
            }
        } else if (arg == "--builtin" && i + 1 < argc) {
            std::string name = argv[++i];
            if (name == "piece")
                script = PieceShaderScript;
            else if (name == "glow")
                script = IntroGlowShaderScript;
            else if (name == "logo")
                script = IntroLogoShaderScript;
            else {
                fprintf(stderr, "shaderc: no built-in script '%s'\n", name.c_str());
                return 2;
            }
            haveScript = true;
        } else if (arg == "-") {
            script.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
            haveScript = true;
        } else if (!arg.empty() && arg[0] != '-') {
            std::ifstream file(arg, std::ios::binary);
            file.peek();  // a folder opens as a file here and fails only at its first read
            if (!file) {
                fprintf(stderr, "shaderc: cannot read '%s'\n", arg.c_str());
                return 2;
            }
            script.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            haveScript = true;
        } else {
            return Usage();
        }
    }
    if (!haveScript) return Usage();
    // The language is NUL-terminated text: anything after a NUL byte is not part of the script.
    ShaderScriptCompiler* compiler = new ShaderScriptCompiler();
    compiler->Reset();
    bool ok = compiler->Compile(script.c_str(), uint32_t(flags));
    if (!ok) {
        fprintf(stderr, "%s\n", compiler->errorText);
        delete compiler;
        return 1;
    }
    char* text = compiler->GetText(0);
    fputs(text ? text : "", stdout);
    free(text);
    delete compiler;
    return 0;
}
