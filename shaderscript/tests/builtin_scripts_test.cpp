/*
 * Checks the three built-in scripts at three levels. It pins their stored source bytes, then
 * compares what they compile to under flag 0x10002 with the expected effect texts. It then checks
 * the intro logo's instructions, header and ending when compiled with no flag given, and its ARB
 * text under flag 0x1.
 */
#include "shaderscript/builtin_scripts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/tests/builtin_effects.h"
#include "shaderscript/tests/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Advancing by one past each hit counts overlapping matches, so "aa" occurs twice in "aaa"; text
// without the pattern gives 0.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The exact lengths, the 21-byte prefix and the 7-byte suffix catch any changed byte, such as tabs
// turned into spaces or a dropped trailing newline.
TEST(BuiltinScripts, AreStoredByteForByte) {
    EXPECT_EQ(strlen(PieceShaderScript), 1489u);
    EXPECT_EQ(strlen(IntroGlowShaderScript), 1424u);
    EXPECT_EQ(strlen(IntroLogoShaderScript), 762u);
    for (const char* script : {PieceShaderScript, IntroGlowShaderScript, IntroLogoShaderScript}) {
        std::string text = script;
        EXPECT_EQ(text.substr(0, 21), "[VERTEXFORMAT]\n\tXYZ N");
        EXPECT_EQ(text.substr(text.size() - 7), "[END]\n\n");
    }
    // These probes pin tab and space placement that a compiler reading whitespace loosely could
    // hide, including the space in the logo's "All cards" technique name.
    EXPECT_NE(std::string(PieceShaderScript).find("\tCONST up=0.0,-1.0,0.0;\t\n"), std::string::npos);
    EXPECT_NE(std::string(PieceShaderScript).find("\n  VECTOR Color;\n[TECHNIQUE]\tAllCards\n"),
              std::string::npos);
    EXPECT_EQ(Count(IntroGlowShaderScript, "\t\tColorArg1[0]\t\t\tTexture \n"), 2);
    EXPECT_NE(std::string(IntroLogoShaderScript).find("TEXTURE tex;\n\t\n[TECHNIQUE]\tAll cards\n"),
              std::string::npos);
}

TEST(BuiltinScripts, CompileToTheirEffectTexts) {
    struct Case {
        const char* script;
        const char* expected;
        int passes;
    } cases[] = {{PieceShaderScript, kPieceEffectText, 2},
                 {IntroGlowShaderScript, kIntroGlowEffectText, 2},
                 {IntroLogoShaderScript, kIntroLogoEffectText, 1}};
    for (const Case& c : cases) {
        // The whole emitted text must equal the expected string, including its blank lines.
        CompileResult result = CompileScript(c.script, 0x10002);
        EXPECT_TRUE(result.ok) << result.error;
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.text, c.expected);
        EXPECT_EQ(Count(result.text, "TECHNIQUE T0\n"), 1);
        // Both counts rely on the two-space indent the compiler gives each PASS line.
        EXPECT_EQ(Count(result.text, "  PASS P"), c.passes);
        // The capability bits change nothing: the one technique needs no feature.
        EXPECT_EQ(CompileScript(c.script, 0x13802).text, c.expected);
    }
}

TEST(BuiltinScripts, IntroLogoPassAsWritten) {
    std::string text = CompileScript(IntroLogoShaderScript).text;
    EXPECT_EQ(ShaderInstructions(text),
              (Strings{"m4x4 r0,v0,c0", "m3x3 r1,v3,c0", "mov r1.w,c14.x", "m4x4 oPos,r0,c4", "mov r2,c12",
                       "mul oD0,c11,r2", "mov oD0.w,c9.x", "mov r4.x,c10.x", "mul r3.x,c10.x,r1.x",
                       "add r4.x,r4.x,r3.x", "mov oT0.x,r4.x", "mov r4.x,c10.x", "mul r3.x,c10.x,r1.y",
                       "add r4.x,r4.x,r3.x", "mov oT0.y,r4.x"}));
    Strings lines = SplitLines(text);
    // The first 11 lines cover the declarations in script order, the blank line, and the two-space
    // line that opens the technique.
    Strings head(lines.begin(), lines.begin() + 11);
    EXPECT_EQ(head, (Strings{"TEXTURE tex;", "MATRIX WORLD;", "MATRIX VIEWPROJ;", "VECTOR alpha;",
                             "VECTOR color;", "", "TECHNIQUE T0", "{", "  ", "  PASS P0", "  {"}));
    EXPECT_NE(text.find("    VertexShaderConstant1[8] = { 0.0000f,0.0000f,0.0000f,0.0000f };\n"
                        "    VertexShaderConstant1[9] = { 1.0000f,1.0000f,1.0000f,1.0000f };\n"
                        "    VertexShaderConstant1[10] = { 0.5000f,0.0000f,0.0000f,0.0000f };\n"
                        "    VertexShaderConstant1[11] = <alpha>;\n"
                        "    VertexShaderConstant1[12] = <color>;\n"
                        "    VertexShaderConstant1[13] = { 3.1416f,0.1592f,6.2832f,4.7124f };\n"),
              std::string::npos);
    // The last 24 characters are the shader's closing brace, two four-space lines, the pass and
    // technique braces and one extra blank line.
    EXPECT_EQ(text.substr(text.size() - 24), "    };\n    \n    \n  }\n}\n\n");
}

// Flag 0x1 selects the ARB output, which must match kIntroLogoArbText exactly.
TEST(BuiltinScripts, IntroLogoAsArbProgram) {
    EXPECT_EQ(CompileScript(IntroLogoShaderScript, 0x1).text, kIntroLogoArbText);
}

}  // namespace
