/*
 * Runs CompileScript on small scripts and checks the effect text it returns. The checks cover
 * which technique a flag set picks, how declarations, constant registers and vertex declarations
 * are printed, what later passes inherit, and which overflowing input becomes which error string.
 * Damaged scripts are also compiled so the sanitizer build can catch out-of-bounds access. Helpers
 * such as ShaderInstructions and SplitLines pull lines out of the text. The OutputAssembly tests
 * use a compiler object directly: Reset comes first, then EmitLine and GetText, and each buffer
 * GetText returns is released with free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shaderscript/builtin_scripts.h"
#include "shaderscript/compiler.h"
#include "shaderscript/tests/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Each search resumes one character after the previous hit, so overlapping matches count too:
// "aaa" contains "aa" twice.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// A script of three techniques, most demanding first, each marked by its own position statement.
const char* const kThreeTechniques =
    "[DEFINES] VECTOR a; VECTOR b; VECTOR c;\n"
    "[TECHNIQUE] Best SHADERS\n[PASS0]\n[POSITION]\noPos=a;\n"
    "[TECHNIQUE] Cards DOT3 MULTITEXTURE\n[PASS0]\n[POSITION]\noPos=b;\n"
    "[technique] All cards\n[PASS0]\n[POSITION]\noPos=c;\n[END]\n";

// a, b and c take c0, c1 and c2, so the register in the single position move shows which technique
// won. In these cases only flag sets containing 0x2000 reach Best, 0x1802 reaches Cards, and 0x2,
// 0x1002 and 0x0802 fall through to the lowercase-tagged last technique.
TEST(CompileDriver, ChoosesTheFirstTechniqueTheDeviceMeets) {
    struct Case {
        uint32_t flags;
        const char* position;
    } cases[] = {{0x2, "mov oPos,c2"},    {0x1802, "mov oPos,c1"}, {0x1002, "mov oPos,c2"},
                 {0x0802, "mov oPos,c2"}, {0x2002, "mov oPos,c0"}, {0x3802, "mov oPos,c0"}};
    for (const Case& c : cases) {
        CompileResult result = CompileScript(kThreeTechniques, c.flags);
        EXPECT_EQ(ShaderInstructions(result.text), Strings{c.position}) << std::hex << c.flags;
        // Whichever technique wins, it is emitted as the only block, named T0.
        EXPECT_EQ(Count(result.text, "TECHNIQUE T0"), 1);
    }
}

TEST(CompileDriver, WithoutAQualifyingTechniqueOnlyDeclarationsRemain) {
    CompileResult shadersOnly = CompileScript(
        "[DEFINES] MATRIX W; TEXTURE t;\n[TECHNIQUE] SHADERS\n[PASS0]\n[POSITION]\noPos=iPos;\n");
    EXPECT_TRUE(shadersOnly.ok);
    // The texture line comes before the matrix line even though W was declared first, and ok stays
    // true although no technique is emitted.
    EXPECT_EQ(shadersOnly.text, "TEXTURE t;\nMATRIX W;\n\n\n");

    // Without declarations the predefined constants start at register 0.
    CompileResult bare = CompileScript("[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=iPos;\n");
    EXPECT_NE(bare.text.find("\n    VertexShaderConstant1[0] = { 3.1416f,0.1592f,6.2832f,4.7124f };\n"),
              std::string::npos);
    // Without declarations the text opens with a blank line and then the technique block.
    EXPECT_EQ(bare.text.substr(0, 15), "\nTECHNIQUE T0\n{");

    // A pass with no [TECHNIQUE] heading emits nothing beyond the declaration and the trailing
    // blank lines.
    CompileResult noTechnique = CompileScript("[DEFINES] VECTOR v;\n[PASS0]\n[POSITION]\noPos=iPos;\n");
    EXPECT_EQ(noTechnique.text, "VECTOR v;\n\n\n");
    EXPECT_EQ(CompileScript("").text, "\n\n");
}

TEST(CompileDriver, LaterPassesInheritMissingVertexSectionsButNotShadersOrStates) {
    const char* script =
        "[TECHNIQUE] SHADERS\n[PASS0]\n[POSITION]\noPos=iPos;\n[DIFFUSE]\noDiffuse=iDiffuse;\n"
        "[MAPPING0]\noTexture0=iTexture0;\n[SHADER]\nOut=Diffuse;\n[RENDER_STATE]\nCull Cw\n"
        "[PASS1]\n[POSITION]\noPos=iNorm;\n[RENDER_STATE]\nCull Ccw\n[END]\n";
    CompileResult result = CompileScript(script, 0x12002);
    EXPECT_TRUE(result.ok);
    // Pass 1 writes only [POSITION], so it keeps pass 0's diffuse and mapping moves, and its
    // position comes from iNorm in v3.
    EXPECT_EQ(ShaderInstructions(result.text, false, 0),
              (Strings{"mov oPos,v0", "mov oD0,v5", "mov oT0,v7"}));
    EXPECT_EQ(ShaderInstructions(result.text, false, 1),
              (Strings{"mov oPos,v3", "mov oD0,v5", "mov oT0,v7"}));
    // [SHADER] and [RENDER_STATE] are not inherited: one pixel shader and one cull line per pass.
    EXPECT_EQ(Count(result.text, "PixelShader ="), 1);
    EXPECT_EQ(Count(result.text, "CullMode = Cw;"), 1);
    EXPECT_EQ(Count(result.text, "CullMode = Ccw;"), 1);
    EXPECT_EQ(ShaderInstructions(result.text, true), (Strings{"mov r0,v0"}));
}

TEST(CompileDriver, DeclarationsAndConstants) {
    const char* script =
        "[defines]\n  CONST zero; CONST zero2=; CONST half=0.5; PSCONST p=1,2;\n  MATRIX M[3]; VECTOR V[2]; "
        "DWORD n;\n"
        "  TEXTURE tex; UNKNOWN thing;\n[TECHNIQUE]\n[pass0]\n[position]\noPos=iPos*4M[2];\n[render_state]\n"
        "texture[0] tex\n[END]\n";
    CompileResult result = CompileScript(script, 0x10002);
    EXPECT_TRUE(result.ok) << result.error;
    Strings lines = SplitLines(result.text);
    // Arrays expand into one numbered line per element. CONST, PSCONST and the unknown type print
    // no line, and the declarations end at the first blank line.
    EXPECT_EQ(Strings(lines.begin(), lines.begin() + 8),
              (Strings{"TEXTURE tex;", "MATRIX M0;", "MATRIX M1;", "MATRIX M2;", "VECTOR V0;", "VECTOR V1;",
                       "DWORD n;", ""}));
    // Three CONSTs take c0 to c2, with a missing or empty value giving zeros. Each matrix then
    // takes four rows, so M0 starts at 3 and M2 at 3+2*4=11. V0 and V1 take 15 and 16, and n takes
    // 17.
    for (const char* line :
         {"VertexShaderConstant1[0] = { 0.0000f,0.0000f,0.0000f,0.0000f };",
          "VertexShaderConstant1[1] = { 0.0000f,0.0000f,0.0000f,0.0000f };",
          "VertexShaderConstant1[2] = { 0.5000f,0.0000f,0.0000f,0.0000f };",
          "VertexShaderConstant4[3] = <M0>;", "VertexShaderConstant4[11] = <M2>;",
          "VertexShaderConstant1[16] = <V1>;", "VertexShaderConstant1[17] = <n>;",
          "VertexShaderConstant1[24] = { 6.0000f,7.0000f,8.0000f,9.0000f };", "Texture[0] = <tex>;"})
        EXPECT_NE(result.text.find(line), std::string::npos) << line;
    // M[2] starts at c11, so iPos*4M[2] compiles to one m4x4 against it.
    EXPECT_EQ(ShaderInstructions(result.text), Strings{"m4x4 oPos,v0,c11"});

    // Flag 0x1 prints the ARB form instead. Matrix M becomes one PARAM array of 12 env rows, so
    // M[2] is rows 8 to 11, and one DP4 is written per component from x to w.
    CompileResult arb = CompileScript(script, 0x1);
    for (const char* line : {"PARAM zero = { 0.0000,0.0000,0.0000,0.0000 };",
                             "PARAM M[12] = { program.env[0..11] };", "PARAM V[2] = { program.env[12..13] };",
                             "PARAM n;", "DP4 oPos.x,iPos,M[8];", "DP4 oPos.w,iPos,M[11];"})
        EXPECT_NE(arb.text.find(line), std::string::npos) << line;
}

TEST(CompileDriver, VertexDeclarations) {
    struct Case {
        const char* format;
        uint32_t flags;
        Strings lines;
    } cases[] = {
        {"", 0x10002, {"decl", "{", "}", "asm", "{", "vs.1.1", "mov oPos,v0"}},
        {"XYZ NORMAL DIFFUSE SPECULAR TEX0 TEX1 TEX2 BLEND",
         0x2,
         {"decl", "{", "float v0[3];", "float v1[4];", "ubyte v2[4];", "float v3[3];", "d3dcolor v5[1];",
          "d3dcolor v6[1];", "float v7[2];", "float v8[2];", "float v9[2];", "}", "asm", "{", "vs.1.1",
          "mov oPos,v0"}},
        {"XYZ BLEND SPECULAR TEX2",
         0x10002,
         {"decl", "{", "}", "asm", "{", "vs.1.1", "dcl_position v0", "dcl_blendweight v1",
          "dcl_blendindices v2", "dcl_color1 v6", "dcl_texcoord2 v9", "mov oPos,v0"}},
        {"MORPH XYZ",
         0x2,
         {"decl", "{", "stream 0;", "float v0[3];", "float v3[3];", "float v7[2];", "stream 1;",
          "float v1[3];", "float v4[3];", "float v8[2];", "}", "asm", "{", "vs.1.1", "mov oPos,v0"}},
        {"morph",
         0x10002,
         {"decl", "{", "}", "asm", "{", "vs.1.1", "dcl_position0 v0", "dcl_position1 v1", "dcl_normal0 v3",
          "dcl_normal1 v4", "dcl_texcoord v7", "mov oPos,v0"}},
    };
    // Each format goes into a minimal script. The lines from decl up to, but not including, the
    // closing "};" are collected with their leading spaces removed.
    for (const Case& c : cases) {
        std::string script =
            std::string("[VERTEXFORMAT] ") + c.format + "\n[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=iPos;\n";
        Strings lines = SplitLines(CompileScript(script.c_str(), c.flags).text);
        Strings got;
        bool inside = false;
        for (const std::string& line : lines) {
            // A line that is empty or all spaces becomes empty. Passing npos to substr would
            // throw.
            std::string trimmed = line.substr(
                line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
            // inside is set before the filter, so the decl line itself is kept.
            if (trimmed == "decl") inside = true;
            if (!inside) continue;
            if (trimmed == "};") break;
            got.push_back(trimmed);
        }
        EXPECT_EQ(got, c.lines) << c.format;
    }
}

TEST(CompileDriver, RenderStateErrorsFailTheCompileButTheOutputIsComplete) {
    const char* script =
        "[DEFINES] TEXTURE Tex;\n[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=iPos;\n[RENDER_STATE]\nCull Cw\n"
        "[RENDER_STATE]\nShadeMode Shiny\nTexture[0] tex\n[END]\n";
    CompileResult result = CompileScript(script);
    EXPECT_FALSE(result.ok);
    // The error names tex, which differs only in letter case from the declared Tex.
    EXPECT_EQ(result.error, "Error: RS:'tex'");
    EXPECT_EQ(Count(result.text, "CullMode = Cw;"), 1);  // the failing section left the pass's block alone
    EXPECT_EQ(Count(result.text, "ShadeMode"), 0);
    // Despite ok being false, the vertex shader is still emitted.
    EXPECT_EQ(ShaderInstructions(result.text), Strings{"mov oPos,v0"});
}

TEST(CompileDriver, TablesAndTextsBeyondTheirLimitsFailTheCompile) {
    // Each script oversteps a single limit: too many techniques, registers, textures or
    // pixel-shader constants, or a statement, operand, macro or output line that is too long.
    std::string techniques;
    for (int i = 0; i < 5; i++) techniques += "[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=iPos;\n";
    std::string constants = "[DEFINES]";
    for (int i = 0; i < 90; i++) constants += " VECTOR v" + std::to_string(i) + ";";
    std::string textures = "[DEFINES]";
    for (int i = 0; i < 17; i++) textures += " TEXTURE t" + std::to_string(i) + ";";
    std::string psConstants = "[DEFINES]";
    for (int i = 0; i < 9; i++) psConstants += " PSCONST p" + std::to_string(i) + "=1;";
    std::string longStatement = "[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=" + std::string(600, 'a') + ";\n";
    std::string longName = "[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=" + std::string(200, 'b') + ";\n";
    std::string longMacro = "[MACROS]\nm(p){" + std::string(300, 'x') + "=p;" + std::string(300, 'x') + "}\n";
    // A huge array count must be reported as the same register error.
    std::string arrayCount = "[DEFINES] MATRIX M[100000];\n";
    std::string longBody = "[MACROS]\nm(p){";
    // The body grows through many 200-character lines rather than through one long line.
    for (int i = 0; i < 12; i++) longBody += "\n" + std::string(200, 'y') + "=p;";
    longBody += "\ny}\n";
    std::string longTexture = "[DEFINES] TEXTURE " + std::string(505, 't') + ";\n";
    struct Case {
        std::string script;
        const char* error;
    } cases[] = {
        {techniques, "Error: too many techniques"},
        {constants, "Error: too many constant registers"},
        {"[DEFINES] MATRIX M[24]; VECTOR v;", "Error: too many constant registers"},
        {arrayCount, "Error: too many constant registers"},
        {textures, "Error: too many textures"},
        {psConstants, "Error: too many pixel-shader constants"},
        {longStatement, "Error: text too long"},
        {longName, "Error: operand too long"},
        {"[TECHNIQUE]\n[PASS0]\n[POSITION]\nif(a){x=b;};\n", "Error: if condition needs > or <"},
        {longMacro, "Error: text too long"},
        {longBody, "Error: macro body too long"},
        {longTexture, "Error: output line too long"},
        {"[MACROS]\nm(p){x=m(p);x}\n[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=m(iPos);\n",
         "Error: macro calls nested too deeply"},
    };
    for (const Case& c : cases) {
        CompileResult result = CompileScript(c.script.c_str());
        EXPECT_FALSE(result.ok) << c.error;
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(CompileDriver, DamagedScriptsNeverCrash) {
    // Every prefix of the built-in scripts, and copies with one byte replaced: whatever they compile to,
    // the compiler stays inside its buffers (the sanitizer build checks that).
    for (const char* script : {PieceShaderScript, IntroGlowShaderScript, IntroLogoShaderScript}) {
        std::string full = script;
        // Prefixes are taken in 7-byte steps, starting from the empty string.
        for (size_t length = 0; length < full.size(); length += 7)
            CompileScript(full.substr(0, length).c_str());
        // The fixed seed of this linear congruential generator makes the damage the same on every
        // run. Bits from 8 up pick the position, and bits from 20 up pick the replacement.
        uint32_t seed = 12345;
        for (int i = 0; i < 120; i++) {
            std::string damaged = full;
            seed = seed * 1103515245u + 12345u;
            size_t at = (seed >> 8) % damaged.size();
            static const char kReplacements[] = "[];(){}=,.-+*|^/01 \n\tx";
            // Subtracting one from sizeof leaves out the terminating zero, so a copy is never cut
            // short.
            damaged[at] = kReplacements[(seed >> 20) % (sizeof kReplacements - 1)];
            CompileScript(damaged.c_str());
            // Every copy is compiled for the default target and for 0x1, and every fourth one also
            // for 0x4000.
            CompileScript(damaged.c_str(), 0x1);
            if (i % 4 == 0) CompileScript(damaged.c_str(), 0x4000);
        }
    }
}

TEST(OutputAssembly, IndentationFollowsBracesAndSizeMatchesText) {
    ShaderScriptCompiler* compiler = new ShaderScriptCompiler();
    compiler->Reset();
    // Depth trace: the first } goes to -1, the { after a returns to 0, and the next { goes to 1,
    // so only c is indented by two spaces. Then }; and } go back to 0 and -1.
    for (const char* line : {"}", "a", "{", "", "b", "{", "c", "};", "}", "d"})
        compiler->EmitLine(compiler->effectLines, line);
    char* text = compiler->GetText(0);
    // Closing braces without openers make the indentation negative: such lines get no spaces.
    EXPECT_STREQ(text, "}\na\n{\n\nb\n{\n  c\n};\n}\nd\n");
    // A second GetText returns the same text, and each returned buffer is released with free.
    char* again = compiler->GetText(0);
    EXPECT_STREQ(again, text);
    free(text);
    free(again);
    // After Clear, GetText returns an empty string rather than a null pointer.
    compiler->effectLines.Clear();
    text = compiler->GetText(0);
    EXPECT_STREQ(text, "");
    free(text);
    delete compiler;
}

TEST(OutputAssembly, ArbTextOfTheCpuTargetIsEmpty) {
    EXPECT_EQ(CompileScript(IntroLogoShaderScript, 0x4000).text, "!!ARBvp1.0\nEND\n");
    // Target flags: 0x4000 wins over 0x1, 0x1 over 0x2.
    EXPECT_EQ(CompileScript(IntroLogoShaderScript, 0x4003).text, "!!ARBvp1.0\nEND\n");
    // 0x3 holds both 0x1 and 0x2, so the ARB target applies.
    std::string arb = CompileScript(IntroLogoShaderScript, 0x3).text;
    EXPECT_EQ(arb.substr(0, 11), "!!ARBvp1.0\n");
    // Flag 0x2 still decides how constant values are printed.
    EXPECT_NE(arb.find("PARAM one = 1.0000f,1.0000f,1.0000f,1.0000f;\n"), std::string::npos);
}

}  // namespace
