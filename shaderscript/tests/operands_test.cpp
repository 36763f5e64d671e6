/*
 * Checks how ResolveOperand turns script words into register text, using the fixture's compiler
 * after declarations and SetupRegisterNames. Declarations take constant registers in order, so
 * WORLD covers c0 to c3, VIEWPROJ c4 to c7, Light c8, and M0, M1 and M2 start at c9, c13 and c17;
 * the expectations below follow from that layout. New words take temporaries from r0 upward, and a
 * repeated word gets the same register again. Static operands write nothing, while a computed
 * index writes an address load into effectLines, which each test sets as currentOutput first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/tests/test_support.h"

namespace {

using Strings = std::vector<std::string>;

using Operands = CompilerFixture;

TEST_F(Operands, ResolveToRegisterTexts) {
    Declare("WORLD", kDefineMatrix);
    Declare("VIEWPROJ", kDefineMatrix);
    Declare("Light", kDefineVector);
    Declare("M0", kDefineMatrix);
    Declare("M1", kDefineMatrix);
    Declare("M2", kDefineMatrix);
    // Flag 0x2 builds the effect-text register names; the ARB test below uses 0x1.
    compiler->SetupRegisterNames(0x2);
    compiler->currentOutput = &compiler->effectLines;
    struct Case {
        const char* operand;
        const char* result;
    } cases[] = {{"Light.xyz", "c8.xyz"},
                 {"-Light", "-c8"},
                 {"1-Light.w", "1-c8.w"},
                 {"iNorm", "v3"},
                 {"oDiffuse.w", "oD0.w"},
                 {"M[1]", "c13"},
                 {"M[2].x", "c17.x"},
                 {"VIEWPROJ", "c4"},
                 {"tPos", "r0"},
                 {"tNorm", "r1"},
                 {"tPos.x", "r0.x"},
                 {"ifelse", "r2"},
                 {"", "r3"},
                 {"", "r3"},
                 {"Address", "a0.x"}};
    // tPos, tNorm and ifelse take r0 to r2, so the empty operand gets r3, and the second empty
    // operand gets r3 again instead of r4.
    for (const Case& c : cases) EXPECT_STREQ(compiler->ResolveOperand(c.operand), c.result) << c.operand;
    // Constant indexes are folded into the register number, so no address-register load is
    // written.
    EXPECT_TRUE(LinesOf(compiler->effectLines).empty());
}

TEST_F(Operands, ComputedIndexLoadsTheAddressRegister) {
    Declare("WORLD", kDefineMatrix);
    Declare("VIEWPROJ", kDefineMatrix);
    Declare("Light", kDefineVector);
    Declare("M0", kDefineMatrix);
    compiler->SetupRegisterNames(0x2);
    compiler->currentOutput = &compiler->effectLines;
    EXPECT_STREQ(compiler->ResolveOperand("k"), "r0");
    // M0 begins at c9, so the index becomes an offset from 9 through a0.x; k is a new word and
    // took r0.
    EXPECT_STREQ(compiler->ResolveOperand("M[k.x]"), "c[9+a0.x]");
    EXPECT_STREQ(compiler->ResolveOperand("M[k.x].y"), "c[9+a0.x].y");
    // The load is written for each computed index and is not cached: two resolutions give two
    // identical lines.
    EXPECT_EQ(LinesOf(compiler->effectLines), (Strings{"mov a0.x,r0.x", "mov a0.x,r0.x"}));
}

TEST_F(Operands, PixelShaderConstantsAndTextureInputs) {
    Declare("Light", kDefineVector);
    // Pixel constants are numbered separately from c0, so glow is c2 and ramp0 is c3, the base
    // that ramp[k.x] indexes from.
    for (const char* name : {"p0", "p1", "glow", "ramp0"}) compiler->AddPsConst(strdup(name));
    compiler->SetupRegisterNames(0x2);
    compiler->currentOutput = &compiler->effectLines;
    compiler->pixelShaderMode = 1;
    EXPECT_STREQ(compiler->ResolveOperand("glow"), "c2");
    EXPECT_STREQ(compiler->ResolveOperand("1-Tex0"), "1-t0");
    EXPECT_STREQ(compiler->ResolveOperand("Light"), "r0");  // vertex declarations are not seen here
    EXPECT_STREQ(compiler->ResolveOperand("k"), "r1");
    EXPECT_STREQ(compiler->ResolveOperand("ramp[k.x]"), "c[3+a0.x]");
}

TEST_F(Operands, InsideAMacroNewWordsTakeExpressionTemporariesAndIfelseIsR11) {
    compiler->SetupRegisterNames(0x2);
    compiler->currentOutput = &compiler->effectLines;
    // Outside a macro, ifelse is an ordinary new word and takes r0.
    EXPECT_STREQ(compiler->ResolveOperand("ifelse"), "r0");
    compiler->nextTemp = 5;
    compiler->inMacro = 1;
    EXPECT_STREQ(compiler->ResolveOperand("p"), "r5");
    EXPECT_STREQ(compiler->ResolveOperand("ifelse.x"), "r0.x");  // the pass's own ifelse is seen first
    compiler->ClearSymbolCache();
    // With the pass's cache cleared, ifelse inside a macro is r11, and the high-water mark moves
    // one past it to 12.
    EXPECT_STREQ(compiler->ResolveOperand("ifelse.y"), "r11.y");
    EXPECT_EQ(compiler->tempHighWater, 12);
    EXPECT_STREQ(compiler->ResolveOperand("p"), "r5");  // the macro cache outlives the pass's cache
}

TEST_F(Operands, ArbTextNamesConstantsAndIndexesArraysByRegister) {
    ShaderScriptCompiler* arb = compiler;
    arb->target = CompileTarget::Arb;
    ASSERT_TRUE(arb->AddDefineArray(strdup("M"), kDefineMatrix, 3));
    Declare("Light", kDefineVector);
    arb->SetupRegisterNames(0x1);
    arb->currentOutput = &arb->effectLines;
    EXPECT_STREQ(arb->ResolveOperand("Light.x"), "Light.x");
    // ARB output keeps names, and an array index counts registers: M[2] of four-row matrices is
    // 2*4 = 8.
    EXPECT_STREQ(arb->ResolveOperand("M[2]"), "M[8]");
    EXPECT_STREQ(arb->ResolveOperand("M[1].x"), "M[4].x");
    EXPECT_STREQ(arb->ResolveOperand("iPos"), "iPos");
    EXPECT_STREQ(arb->ResolveOperand("oDiffuse"), "oDiffuse");
    EXPECT_STREQ(arb->ResolveOperand("k"), "r0");
    // A computed index loads A0.x with ARL instead of mov.
    EXPECT_STREQ(arb->ResolveOperand("M[k.x]"), "M[A0.x]");
    EXPECT_EQ(LinesOf(arb->effectLines), (Strings{"ARL A0.x,r0.x"}));
}

}  // namespace
