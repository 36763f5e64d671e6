/*
 * Tests the compiler's symbol tables: constant declarations with FindDefine, the pixel-constant
 * table, the register name maps built by SetupRegisterNames, temporary numbering, and the opcode
 * and source-modifier tables. FindDefine reports a hit through foundIndex and foundSize rather
 * than through its return value, so tests read those fields right after each call. Flag 0x2 builds
 * the effect-text names and flag 0x1 the ARB names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/tests/test_support.h"
#include "shaderscript/text.h"

namespace {

using Strings = std::vector<std::string>;

using Symbols = CompilerFixture;

TEST_F(Symbols, DeclarationsTakeRegistersInOrder) {
    Declare("WORLD", kDefineMatrix);
    Declare("VIEWPROJ", kDefineMatrix);
    Declare("Light", kDefineVector);
    Declare("count", kDefineDword);
    Declare("one", kDefineVector);
    // Matrices take four registers, and vectors and DWORDs take one each: 4+4+1+1+1 = 11.
    EXPECT_EQ(compiler->nextConstRegister, 11);
    struct Case {
        const char* name;
        int reg, size;
    } cases[] = {{"WORLD", 0, 4}, {"VIEWPROJ", 4, 4}, {"Light", 8, 1}, {"count", 9, 1}, {"one", 10, 1}};
    for (const Case& c : cases) {
        ASSERT_NE(compiler->FindDefine(c.name), nullptr) << c.name;
        EXPECT_EQ(compiler->foundIndex, c.reg) << c.name;
        EXPECT_EQ(compiler->foundSize, c.size) << c.name;
    }
    EXPECT_EQ(compiler->defineNames[1], nullptr);
}

TEST_F(Symbols, LaterDeclarationOfTheSameNameWinsAndAFailedLookupLeavesNoStaleIndex) {
    Declare("a", kDefineVector);
    Declare("b", kDefineVector);
    Declare("a", kDefineMatrix);
    ASSERT_NE(compiler->FindDefine("a"), nullptr);
    // The later a, a matrix, was placed after b at register 2, and lookup finds it rather than the
    // vector at 0.
    EXPECT_EQ(compiler->foundIndex, 2);
    EXPECT_EQ(compiler->foundSize, 4);

    EXPECT_EQ(compiler->FindDefine("missing"), nullptr);
    // A miss resets foundIndex to -1, so no earlier hit's register is left behind.
    EXPECT_EQ(compiler->foundIndex, -1);
    EXPECT_EQ(compiler->SetConstText("missing", strdup("1")), -1);
    // SetConstText on an unknown name returns -1 and stores no text in any slot.
    for (char* text : compiler->constTexts) EXPECT_EQ(text, nullptr);
    EXPECT_EQ(compiler->SetPsConstText("missing", strdup("1")), -1);
}

TEST_F(Symbols, TablesRefuseDeclarationsBeyondTheirSize) {
    for (int i = 0; i < 24; i++) Declare(("m" + std::to_string(i)).c_str(), kDefineMatrix);
    // 24 matrices of four rows fill all 96 constant registers.
    EXPECT_EQ(compiler->nextConstRegister, 96);
    EXPECT_FALSE(compiler->failed);
    EXPECT_FALSE(compiler->AddDefine(strdup("one_more"), kDefineVector));
    // A refused declaration sets failed and the error text but leaves the register count
    // unchanged.
    EXPECT_TRUE(compiler->failed);
    EXPECT_EQ(compiler->nextConstRegister, 96);
    EXPECT_STREQ(compiler->errorText, "Error: too many constant registers");

    for (int i = 0; i < 8; i++) EXPECT_TRUE(compiler->AddPsConst(strdup("p")));
    // The pixel-constant table holds eight entries; the ninth is refused and the count stays 8.
    EXPECT_FALSE(compiler->AddPsConst(strdup("p")));
    EXPECT_EQ(compiler->psConstCount, 8);
}

TEST_F(Symbols, RegisterNamesOfTheEffectAndArbTargets) {
    compiler->SetupRegisterNames(0x2);
    EXPECT_EQ(compiler->vertexMapCount, 12);
    EXPECT_EQ(compiler->pixelMapCount, 15);
    struct Case {
        const char* name;
        const char* vertex;
        const char* pixel;
    } cases[] = {{"iPos", "v0", nullptr},       {"iPos2", "v1", nullptr},     {"iWeights", "v1", nullptr},
                 {"iTexture2", "v9", nullptr},  {"Address", "a0.x", nullptr}, {"oSpecular", nullptr, "oD1"},
                 {"oTexture4", nullptr, "oT4"}, {"Diffuse", nullptr, "v0"},   {"Tex3", nullptr, "t3"},
                 {"Out", nullptr, nullptr}};
    // iPos2 and iWeights both name v1. Names such as oSpecular, Diffuse and Tex3 are found only in
    // the pixel map, and Out has no effect-text register.
    for (const Case& c : cases) {
        const RegisterNamePair* v = compiler->FindVertexRegister(c.name);
        const RegisterNamePair* p = compiler->FindPixelRegister(c.name);
        EXPECT_EQ(v ? std::string(v->registerText) : "", c.vertex ? c.vertex : "") << c.name;
        EXPECT_EQ(p ? std::string(p->registerText) : "", c.pixel ? c.pixel : "") << c.name;
    }

    ShaderScriptCompiler* arb = new ShaderScriptCompiler();
    arb->Reset();
    arb->SetupRegisterNames(0x1);
    // The ARB pixel map has one more entry, Out as result.color, and ARB vertex names such as
    // iNorm map to themselves.
    EXPECT_EQ(arb->pixelMapCount, 16);
    EXPECT_STREQ(arb->FindPixelRegister("Out")->registerText, "result.color");
    EXPECT_STREQ(arb->FindPixelRegister("Tex2")->registerText, "fragment.texcoord[2]");
    EXPECT_STREQ(arb->FindVertexRegister("Address")->registerText, "A0.x");
    EXPECT_STREQ(arb->FindVertexRegister("iNorm")->registerText, "iNorm");
    EXPECT_FALSE(arb->failed);
    delete arb;
}

TEST_F(Symbols, TemporariesCountFromTheNamedOnesAndRestartAfterClearing) {
    compiler->SetupRegisterNames(0x2);
    compiler->currentOutput = &compiler->effectLines;
    EXPECT_STREQ(compiler->ResolveOperand("tPos"), "r0");
    EXPECT_STREQ(compiler->ResolveOperand("tNorm.xyz"), "r1.xyz");
    EXPECT_STREQ(compiler->ResolveOperand("tPos"), "r0");
    // Two named temporaries make tempBase 2, so unnamed ones start after them.
    EXPECT_EQ(compiler->tempBase, 2);
    compiler->nextTemp = compiler->tempBase;
    compiler->tempHighWater = 0;
    EXPECT_EQ(compiler->NewTemp(), 2);
    EXPECT_EQ(compiler->NewTemp(), 3);
    // tempHighWater is one past the highest temporary handed out, so r3 gives 4.
    EXPECT_EQ(compiler->tempHighWater, 4);
    compiler->ClearSymbolCache();
    EXPECT_EQ(compiler->tempBase, 0);
    // Clearing forgets the named temporaries, so a new word takes r0 again.
    EXPECT_STREQ(compiler->ResolveOperand("other"), "r0");
}

TEST(OpcodeTable, EffectAndArbMnemonics) {
    const char* const rows[17][2] = {
        {"mul", "MUL"}, {"dp3", "DP3"},  {"dp4", "DP4"}, {"rsq", "RSQ"}, {"rcp", "RCP"}, {"add", "ADD"},
        {"sub", "SUB"}, {"max", "MAX"},  {"min", "MIN"}, {"mov", "MOV"}, {"sge", "SGE"}, {"exp", "EX2"},
        {"log", "LG2"}, {"expp", "EXP"}, {"mad", "MAD"}, {"slt", "SLT"}, {"lit", "LIT"}};
    // Each row index is an opcode number. Besides case, the ARB spellings differ for exp, log and
    // expp.
    for (int row = 0; row < 17; row++) {
        EXPECT_STREQ(OpcodeName(row, CompileTarget::Effect), rows[row][0]) << row;
        EXPECT_STREQ(OpcodeName(row, CompileTarget::Arb), rows[row][1]) << row;
    }
}

TEST(SourceModifier, Prefixes) {
    ResetScratchTexts();
    EXPECT_STREQ(ApplySourceModifier("c1", 0), "c1");
    EXPECT_STREQ(ApplySourceModifier("c1", 1), "-c1");
    // Modifier 1 negates and modifier 2 takes the complement from 1.
    EXPECT_STREQ(ApplySourceModifier("t0", 2), "1-t0");
}

}  // namespace
