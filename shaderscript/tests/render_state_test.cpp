/*
 * Tests the render-state vocabulary and the [RENDER_STATE] reader and writer. Keywords map to slot
 * numbers and effect state names, value words map to codes and effect spellings, and 0X-prefixed
 * words map to byte values. ReadAndWrite runs a section through ParseRenderStateSection, which
 * fills the shared g_renderStateBlock and g_renderStateError, then copies the block into a fresh
 * compiler and writes it with WriteRenderStates. For this reason the block and the error buffer
 * are reset before each run. Texture lines come first in the written output, then plain states in
 * slot order, then preset expansions, and every expected output ends with an empty line.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/render_state.h"
#include "shaderscript/tests/test_support.h"

namespace {

using Strings = std::vector<std::string>;

TEST(RenderStateVocabulary, KeywordsMapToSlotsAndEffectStates) {
    struct Case {
        const char* keyword;
        int slot;
        const char* effectName;
    } cases[] = {
        {"ALPHAOP[0]", 0, "AlphaOp[0]"},
        {"COLORARG2[3]", 23, "ColorArg2[3]"},
        {"TEXTURECOORDINATE[1]", 25, "TexCoordIndex[1]"},
        {"MIP[3]", 31, "MipFilter[3]"},
        {"MAG[0]", 32, "MagFilter[0]"},
        {"MIN[2]", 38, "MinFilter[2]"},
        {"DSTBLEND", 42, "DestBlend"},
        {"ZBIAS", 45, "Zbias"},
        {"DITHER", 51, "DitherEnable"},
        {"CULL", 52, "CullMode"},
        {"RENDERTARGET", 53, nullptr},
        {"STENCIL", 54, nullptr},
        {"colorop[0]", -1, nullptr},
        {"FOG", -1, nullptr},
    };
    // Keywords are matched in upper case exactly, so lowercase colorop[0] is not found, and FOG
    // has no slot. RENDERTARGET and STENCIL have slots but no single effect name, because they
    // expand into several states.
    for (const Case& c : cases) {
        EXPECT_EQ(FindRenderStateSlot(c.keyword), c.slot) << c.keyword;
        const char* name = RenderStateEffectName(c.keyword);
        EXPECT_EQ(name ? std::string(name) : "(none)", c.effectName ? c.effectName : "(none)") << c.keyword;
        if (c.slot >= 0) {
            // Slot-to-keyword lookup is the inverse of keyword-to-slot lookup.
            EXPECT_STREQ(RenderStateKeywordOfSlot(c.slot), c.keyword);
        }
    }
    // Every slot below kRenderStateSlotCount has a keyword.
    for (int slot = 0; slot < kRenderStateSlotCount; slot++)
        EXPECT_NE(RenderStateKeywordOfSlot(slot), nullptr) << slot;
}

TEST(RenderStateVocabulary, ValueWordsMapToCodesAndEffectValues) {
    struct Case {
        const char* word;
        int code;
        const char* effectValue;
    } cases[] = {
        {"MODULATE", 501, "Modulate"},  {"DOT3", 503, "DotProduct3"},
        {"SMOOTH", 547, "Gouraud"},     {"INVDSTCOLOR", 526, "invDestColor"},
        {"DSTCOLOR", 525, "DestColor"}, {"TEXCOO2", 529, "2"},
        {"OFFSET_3", 552, "3"},         {"OFFSET_7", 556, "7"},
        {"INCREMENT", 535, ""},         {"ALWAYS", 540, "Always"},
        {"LINEAR", 566, "Linear"},      {"UNDEFINED", 500, ""},
    };
    // Word, code and keyword round-trip. INCREMENT and UNDEFINED have an empty effect spelling,
    // whereas an unknown word gives null.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseRenderValue(c.word), c.code) << c.word;
        EXPECT_STREQ(RenderValueKeyword(c.code), c.word);
        EXPECT_STREQ(RenderValueEffectName(c.word), c.effectValue) << c.word;
    }
    EXPECT_EQ(RenderValueEffectName("NOPE"), nullptr);
    // A code between known ones, such as 545, has no keyword.
    EXPECT_EQ(RenderValueKeyword(545), nullptr);
}

TEST(RenderStateVocabulary, HexadecimalValues) {
    EXPECT_EQ(ParseRenderValue("0X80"), 128);
    EXPECT_EQ(ParseRenderValue("0XFF"), 255);
    // Hex values are read as one two-digit byte, and a single digit is the high one with zero as
    // the low one: 8 gives 0x80.
    EXPECT_EQ(ParseRenderValue("0X8"), 0x80);
    // Digits after the second are ignored, so 0X1234 reads as 0x12.
    EXPECT_EQ(ParseRenderValue("0X1234"), 0x12);
    // A non-hex character counts as zero, so G then 1 gives 0x01.
    EXPECT_EQ(ParseRenderValue("0XG1"), 1);
    // No digit after the prefix: unknown, never a read past the word.
    EXPECT_EQ(ParseRenderValue("0X"), -1);
    // The prefix must be upper case, so lowercase 0x is unknown; a known word with extra letters
    // is unknown too.
    EXPECT_EQ(ParseRenderValue("0x80"), -1);
    EXPECT_EQ(ParseRenderValue("SMOOTHLY"), -1);
    // Written values use a lowercase prefix and two uppercase digits, so 10 becomes 0x0A.
    EXPECT_STREQ(RenderValueKeyword(128), "0x80");
    EXPECT_STREQ(RenderValueKeyword(10), "0x0A");
    for (char c : std::string("0123456789ABCDEF")) EXPECT_EQ(HexDigitChar(HexDigitValue(c)), c);
    EXPECT_EQ(HexDigitValue('g'), 0);
}

// Runs one [RENDER_STATE] body through the reader and the writer, with textures Tex and Phong declared.
struct RenderStateRun {
    bool ok;
    std::string error;
    Strings lines;
    // Offset in the section where the reader stopped; rest holds the text from there on.
    int position;
    std::string rest;
};

RenderStateRun ReadAndWrite(const char* section) {
    ShaderScriptCompiler* compiler = new ShaderScriptCompiler();
    compiler->Reset();
    compiler->textureNames[0] = strdup("Tex");
    compiler->textureNames[1] = strdup("Phong");
    compiler->textureCount = 2;
    // The reader writes into the shared block and error buffer, so both are cleared; otherwise an
    // earlier run would leak into this one.
    ResetRenderStateBlock(g_renderStateBlock);
    g_renderStateError[0] = 0;
    RenderStateRun run;
    run.position = 0;
    run.ok = ParseRenderStateSection(section, run.position, *compiler);
    run.error = g_renderStateError;
    run.rest = section + run.position;
    // The writer takes the states from renderStates[0], so the parsed block is copied there before
    // WriteRenderStates(0, 0).
    compiler->renderStates[0] = g_renderStateBlock;
    compiler->WriteRenderStates(0, 0);
    run.lines = LinesOf(compiler->effectLines);
    delete compiler;
    return run;
}

TEST(RenderStateWriter, WritesTexturesThenStatesInSlotOrder) {
    RenderStateRun run = ReadAndWrite(
        "\t\tShadeMode\t\t\t\tSmooth\n\t\tTexture[0]"
        "\t\t\t\tTex\n\t\tBlend\t\t\t\t\tTrue\n\t\tSrcBlend\t\t\t\tDstColor\n"
        "\t\tDstBlend\t\t\t\tZero\n\t\tColorOp[0]\t\t\t\tModulate\n\t\tColorArg1[0]\t\t\tDiffuse\n"
        "\t\tColorArg2[0]\t\t\tTexture\n\t\tAlphaOp[0]\t\t\t\tDisable\n\t\tAlphaOp[1]\t\t\t\tDisable\n"
        "\t\tColorOp[1]\t\t\t\tDisable\n\t\tZBuffer\t\t\t\t\tTrue\n\t\tZBufferWrite\t\t\tTrue\n"
        "\t\tTextureCoordinate[0]\tTexCoo0\n[PASS1]\n");
    EXPECT_TRUE(run.ok);
    // Input order does not matter. Texture lines come first, then states by slot number, so
    // ShadeMode is written last although it was read first.
    EXPECT_EQ(run.lines,
              (Strings{"Texture[0] = <Tex>;", "AlphaOp[0] = Disable;", "AlphaOp[1] = Disable;",
                       "ColorOp[0] = Modulate;", "ColorOp[1] = Disable;", "ColorArg1[0] = Diffuse;",
                       "ColorArg2[0] = Texture;", "TexCoordIndex[0] = 0;", "AlphaBlendEnable = True;",
                       "SrcBlend = DestColor;", "DestBlend = Zero;", "ZEnable = True;",
                       "ZWriteEnable = True;", "ShadeMode = Gouraud;", ""}));
    // The reader stops at the next header and leaves it unread.
    EXPECT_EQ(run.rest, "[PASS1]\n");
}

TEST(RenderStateWriter, SingleStateLines) {
    struct Case {
        const char* section;
        Strings lines;
    } cases[] = {
        {"", {""}},
        {"AlphaRef 0x80", {"AlphaRef = 0x80;", ""}},
        {"alpharef 0x8", {"AlphaRef = 0x80;", ""}},
        {"ZBias Offset_3", {"Zbias = 3;", ""}},
        {"Cull CCW", {"CullMode = Ccw;", ""}},
        {"DstBlend InvDstColor", {"DestBlend = invDestColor;", ""}},
        {"Texture[1] Phong Texture[0] Tex", {"Texture[0] = <Tex>;", "Texture[1] = <Phong>;", ""}},
        {"Fog True", {""}},
        {"Stencil Set_One",
         {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
          "StencilPass = Replace;", ""}},
        {"Stencil Modulate", {""}},
        {"RenderTarget Render",
         {"ZWriteEnable = True;", "StencilEnable = False;", "ShadeMode = Gouraud;", ""}},
        // A preset word as a plain state's value has no effect spelling; the line is written empty.
        {"ZFunc Increment", {"ZFunc = ;", ""}},
    };
    // An empty section writes only the final empty line. Keywords are case-insensitive, and hex
    // values come out as two digits. Fog is read without error but writes nothing, and Stencil
    // with a non-preset word such as Modulate also writes nothing.
    for (const Case& c : cases) {
        RenderStateRun run = ReadAndWrite(c.section);
        EXPECT_TRUE(run.ok) << c.section;
        EXPECT_EQ(run.lines, c.lines) << c.section;
    }
}

TEST(RenderStateWriter, StencilPresetComesBeforeRenderTargetPreset) {
    // The plain ZWriteEnable slot line comes first. The Stencil preset expands before the
    // RenderTarget preset although RenderTarget was read first, and the preset's ZWriteEnable =
    // False follows the plain one.
    RenderStateRun run = ReadAndWrite("RenderTarget Stencil Stencil Increment ZBufferWrite True");
    EXPECT_EQ(run.lines,
              (Strings{"ZWriteEnable = True;", "StencilRef = 0x1;", "StencilMask = 0xffffffff;",
                       "StencilWriteMask = 0xffffffff;", "StencilPass = Incr;", "AlphaBlendEnable = True;",
                       "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
                       "StencilZFail = Keep;", "StencilFail = Keep;", "ZWriteEnable = False;",
                       "StencilEnable = True;", "ShadeMode = Flat;", ""}));
}

TEST(RenderStateReader, UnknownValuesAndTexturesAreErrorsAndReadingGoesOn) {
    struct Case {
        const char* section;
        const char* error;
        Strings lines;
    } cases[] = {
        {"ShadeMode Shiny Cull Cw", "Error: RS:'SHINY'", {"CullMode = Cw;", ""}},
        {"Texture[0] tex Cull Cw", "Error: RS:'tex'", {"CullMode = Cw;", ""}},
        {"Texture[16] Tex", "Error: RS:'TEXTURE[16]'", {""}},
        {"AlphaRef 0X", "Error: RS:'0X'", {""}},
    };
    // An error names the bad word in upper case. Texture names are the exception and are kept as
    // written, since lowercase tex does not match the declared Tex. The run fails, yet later pairs
    // such as Cull Cw are still read.
    for (const Case& c : cases) {
        RenderStateRun run = ReadAndWrite(c.section);
        EXPECT_FALSE(run.ok) << c.section;
        EXPECT_EQ(run.error, c.error) << c.section;
        EXPECT_EQ(run.lines, c.lines) << c.section;
    }
}

TEST(RenderStateReader, AKeywordWithoutValueEndsTheSectionUnchanged) {
    // A keyword at the end with no value is dropped without error.
    RenderStateRun last = ReadAndWrite("Cull Cw ShadeMode");
    EXPECT_TRUE(last.ok);
    EXPECT_EQ(last.lines, (Strings{"CullMode = Cw;", ""}));

    RenderStateRun beforeHeader = ReadAndWrite("Cull Cw\nShadeMode\n[PASS1] [POSITION]");
    EXPECT_TRUE(beforeHeader.ok);
    EXPECT_EQ(beforeHeader.lines, (Strings{"CullMode = Cw;", ""}));
    // Before a header the reader also skips the newline after the last keyword, so rest starts at
    // [PASS1].
    EXPECT_EQ(beforeHeader.rest, "[PASS1] [POSITION]");

    RenderStateRun texture = ReadAndWrite("Texture[0]");
    EXPECT_TRUE(texture.ok);
    EXPECT_EQ(texture.lines, (Strings{""}));
}

}  // namespace
