/*
 * Translates render-state settings between script keywords, numeric slot and value codes, and
 * effect-file text. A [RENDER_STATE] section's keywords are looked up in kStateRows to get a slot.
 * Its values are looked up in kValueRows to get a code, or read as two-digit hex. A block stored
 * per technique and pass is later printed by WriteRenderStates, which reverses both lookups to
 * emit "State = Value;" lines and then expands the stencil and render-target slots into canned
 * line groups. RenderValueKeyword returns a static buffer for hex codes, so its result must be
 * used before the next call.
 */
#include "shaderscript/render_state.h"

#include <cstdio>
#include <cstring>

#include "shaderscript/compiler.h"

// Shared working block: ParseRenderStateSection writes into it, and WriteRenderStates overwrites
// it with a stored block before printing.
RenderStateBlock g_renderStateBlock;
// Holds only the most recent "Error: RS:'word'" message; each rejected value or texture name
// overwrites it.
char g_renderStateError[1024];

namespace {

// Maps a script state keyword to its index in RenderStateBlock::slots and to the effect state it
// prints as; a null effectName means the slot never prints as a plain line.
struct StateRow {
    const char* keyword;
    int slot;
    const char* effectName;
};

// Each slot 0 to 54 appears exactly once, so slot-to-keyword lookups are unambiguous. Alpha rows
// interleave so that ALPHAOP[s] is slot s, ALPHAARG1[s] is 4+s and ALPHAARG2[s] is 8+s. Color rows
// follow the same pattern from 12. The static_assert below checks only the row count.
const StateRow kStateRows[] = {
    {"MAG[0]", 32, "MagFilter[0]"},
    {"MAG[1]", 33, "MagFilter[1]"},
    {"MAG[2]", 34, "MagFilter[2]"},
    {"MAG[3]", 35, "MagFilter[3]"},
    {"MIN[0]", 36, "MinFilter[0]"},
    {"MIN[1]", 37, "MinFilter[1]"},
    {"MIN[2]", 38, "MinFilter[2]"},
    {"MIN[3]", 39, "MinFilter[3]"},
    {"MIP[0]", 28, "MipFilter[0]"},
    {"MIP[1]", 29, "MipFilter[1]"},
    {"MIP[2]", 30, "MipFilter[2]"},
    {"MIP[3]", 31, "MipFilter[3]"},
    {"COLOROP[0]", 12, "ColorOp[0]"},
    {"COLORARG1[0]", 16, "ColorArg1[0]"},
    {"COLORARG2[0]", 20, "ColorArg2[0]"},
    {"ALPHAOP[0]", 0, "AlphaOp[0]"},
    {"ALPHAARG1[0]", 4, "AlphaArg1[0]"},
    {"ALPHAARG2[0]", 8, "AlphaArg2[0]"},
    {"COLOROP[1]", 13, "ColorOp[1]"},
    {"COLORARG1[1]", 17, "ColorArg1[1]"},
    {"COLORARG2[1]", 21, "ColorArg2[1]"},
    {"ALPHAOP[1]", 1, "AlphaOp[1]"},
    {"ALPHAARG1[1]", 5, "AlphaArg1[1]"},
    {"ALPHAARG2[1]", 9, "AlphaArg2[1]"},
    {"COLOROP[2]", 14, "ColorOp[2]"},
    {"COLORARG1[2]", 18, "ColorArg1[2]"},
    {"COLORARG2[2]", 22, "ColorArg2[2]"},
    {"ALPHAOP[2]", 2, "AlphaOp[2]"},
    {"ALPHAARG1[2]", 6, "AlphaArg1[2]"},
    {"ALPHAARG2[2]", 10, "AlphaArg2[2]"},
    {"COLOROP[3]", 15, "ColorOp[3]"},
    {"COLORARG1[3]", 19, "ColorArg1[3]"},
    {"COLORARG2[3]", 23, "ColorArg2[3]"},
    {"ALPHAOP[3]", 3, "AlphaOp[3]"},
    {"ALPHAARG1[3]", 7, "AlphaArg1[3]"},
    {"ALPHAARG2[3]", 11, "AlphaArg2[3]"},
    {"TEXTURECOORDINATE[0]", 24, "TexCoordIndex[0]"},
    {"TEXTURECOORDINATE[1]", 25, "TexCoordIndex[1]"},
    {"TEXTURECOORDINATE[2]", 26, "TexCoordIndex[2]"},
    {"TEXTURECOORDINATE[3]", 27, "TexCoordIndex[3]"},
    {"BLEND", 40, "AlphaBlendEnable"},
    {"SRCBLEND", 41, "SrcBlend"},
    {"DSTBLEND", 42, "DestBlend"},
    {"CULL", 52, "CullMode"},
    {"ZBUFFER", 43, "ZEnable"},
    {"ZBUFFERWRITE", 44, "ZWriteEnable"},
    {"RENDERTARGET", 53, nullptr},
    {"STENCIL", 54, nullptr},
    {"ZBIAS", 45, "Zbias"},
    {"SHADEMODE", 46, "ShadeMode"},
    {"ZFUNC", 47, "ZFunc"},
    {"ALPHATEST", 48, "AlphaTestEnable"},
    {"ALPHAREF", 49, "AlphaRef"},
    {"ALPHAFUNC", 50, "AlphaFunc"},
    {"DITHER", 51, "DitherEnable"},
};
static_assert(sizeof kStateRows / sizeof kStateRows[0] == kRenderStateSlotCount);

// Maps a value keyword to its code and to the text printed after "State = "; every code is 500 or
// more, clear of the 0 to 255 hex range.
struct ValueRow {
    const char* keyword;
    int code;
    const char* effectName;
};

// UNDEFINED carries 500, the same code as kRenderValueUnset, so writing UNDEFINED leaves a slot
// treated as unset and unprinted.
const ValueRow kValueRows[] = {
    {"UNDEFINED", 500, ""},
    {"MODULATE", 501, "Modulate"},
    {"ADD", 502, "Add"},
    {"DOT3", 503, "DotProduct3"},
    {"DIFFUSE", 511, "Diffuse"},
    {"SPECULAR", 512, "Specular"},
    {"TEXTURE", 510, "Texture"},
    {"CURRENT", 513, "Current"},
    {"DISABLE", 504, "Disable"},
    {"TRUE", 508, "True"},
    {"FALSE", 509, "False"},
    {"ZERO", 517, "Zero"},
    {"ONE", 518, "One"},
    {"INVSRCALPHA", 520, "InvSrcAlpha"},
    {"SRCALPHA", 519, "SrcAlpha"},
    {"INVDSTALPHA", 524, "InvDestAlpha"},
    {"DSTALPHA", 523, "DestAlpha"},
    {"INVSRCCOLOR", 522, "InvSrcColor"},
    {"SRCCOLOR", 521, "SrcColor"},
    {"INVDSTCOLOR", 526, "invDestColor"},
    {"DSTCOLOR", 525, "DestColor"},
    {"NONE", 514, "None"},
    {"CW", 515, "Cw"},
    {"CCW", 516, "Ccw"},
    {"ADDSIGNED", 505, "AddSigned"},
    {"MODULATE2X", 506, "Modulate2x"},
    {"SUBTRACT", 507, "Subtract"},
    {"TEXCOO0", 527, "0"},
    {"TEXCOO1", 528, "1"},
    {"TEXCOO2", 529, "2"},
    {"STENCIL", 530, ""},
    {"RENDER", 531, ""},
    {"BOTH", 532, ""},
    {"STENCIL_NOZTEST", 533, ""},
    {"ZBUFFER", 534, ""},
    {"INCREMENT", 535, ""},
    {"DECREMENT", 536, ""},
    {"SET_ONE", 537, ""},
    {"EQUAL_ZERO", 538, ""},
    {"EQUAL_ONE", 539, ""},
    {"ALWAYS", 540, "Always"},
    {"NOT_ONE", 541, ""},
    {"NOT_ZERO", 542, ""},
    {"LEQUAL_ONE", 543, ""},
    {"GEQUAL_ONE", 544, ""},
    {"SMOOTH", 547, "Gouraud"},
    {"FLAT", 548, "Flat"},
    {"OFFSET_0", 549, "0"},
    {"OFFSET_1", 550, "1"},
    {"OFFSET_2", 551, "2"},
    {"OFFSET_3", 552, "3"},
    {"OFFSET_4", 553, "4"},
    {"OFFSET_5", 554, "5"},
    {"OFFSET_6", 555, "6"},
    {"OFFSET_7", 556, "7"},
    {"NEVER", 557, "Never"},
    {"LESS", 558, "Less"},
    {"EQUAL", 559, "Equal"},
    {"LEQUAL", 560, "LessEqual"},
    {"GREATER", 561, "Greater"},
    {"NOTEQUAL", 562, "NotEqual"},
    {"GEQUAL", 563, "GreaterEqual"},
    {"SELECTARG1", 564, "SelectArg1"},
    {"SELECTARG2", 565, "SelectArg2"},
    {"LINEAR", 566, "Linear"},
};
static_assert(sizeof kValueRows / sizeof kValueRows[0] == 65);

// One canned group of effect lines for a value code; entries of lines left out of an initializer
// are null and skipped.
struct PresetRow {
    int code;
    const char* lines[10];
};

// Groups for the STENCIL slot (54), keyed by the codes of INCREMENT through GEQUAL_ONE (535 to
// 544).
const PresetRow kStencilPresets[] = {
    {535,
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
      "StencilPass = Incr;"}},
    {536,
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
      "StencilPass = Decr;"}},
    {537,
     {"StencilRef = 0x1;", "StencilMask = 0xffffffff;", "StencilWriteMask = 0xffffffff;",
      "StencilPass = Replace;"}},
    {538, {"StencilRef = 0x0;", "StencilFunc = Equal;", "StencilPass = Replace;"}},
    {539, {"StencilRef = 0x1;", "StencilFunc = Equal;", "StencilPass = Replace;"}},
    {540, {"StencilRef = 0x1;", "StencilFunc = Always;", "StencilPass = Replace;"}},
    {541, {"StencilRef = 0x1;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
    {542, {"StencilRef = 0x0;", "StencilFunc = NotEqual;", "StencilPass = Replace;"}},
    {543, {"StencilRef = 0x1;", "StencilFunc = LessEqual;", "StencilPass = Replace;"}},
    {544, {"StencilRef = 0x1;", "StencilFunc = GreaterEqual;", "StencilPass = Replace;"}},
};

// Groups for the RENDERTARGET slot (53), keyed by the codes of the STENCIL, RENDER, BOTH,
// STENCIL_NOZTEST and ZBUFFER values (530 to 534).
const PresetRow kRenderTargetPresets[] = {
    {530,
     {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
      "StencilZFail = Keep;", "StencilFail = Keep;", "ZWriteEnable = False;", "StencilEnable = True;",
      "ShadeMode = Flat;"}},
    {531, {"ZWriteEnable = True;", "StencilEnable = False;", "ShadeMode = Gouraud;"}},
    {532,
     {"ZWriteEnable = False;", "StencilEnable = True;", "StencilZFail = Keep;", "StencilFail = Keep;",
      "ShadeMode = Gouraud;"}},
    {533,
     {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "StencilFunc = Always;",
      "StencilZFail = Replace;", "StencilFail = Keep;", "ZWriteEnable = False;", "StencilEnable = True;",
      "ShadeMode = Flat;"}},
    {534, {"AlphaBlendEnable = True;", "SrcBlend = Zero;", "DestBlend = One;", "ZWriteEnable = True;"}},
};

}  // namespace

// Exact, case-sensitive match, so callers pass uppercased words as ParseRenderStateSection does.
int FindRenderStateSlot(const char* keyword) {
    for (const StateRow& row : kStateRows)
        if (strcmp(row.keyword, keyword) == 0) return row.slot;
    return -1;
}

// Returns null both for unknown keywords and for RENDERTARGET and STENCIL, which have no single
// effect state.
const char* RenderStateEffectName(const char* keyword) {
    for (const StateRow& row : kStateRows)
        if (strcmp(row.keyword, keyword) == 0) return row.effectName;
    return nullptr;
}

// Inverse of FindRenderStateSlot, used by WriteRenderStates to go from a stored slot back to its
// keyword and then to its effect name.
const char* RenderStateKeywordOfSlot(int slot) {
    for (const StateRow& row : kStateRows)
        if (row.slot == slot) return row.keyword;
    return nullptr;
}

// Only '0' to '9' and uppercase 'A' to 'F' count; any other character, lowercase included, reads
// as 0, so ParseRenderValue expects uppercased text.
int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Masks to the low four bits, so any int yields a digit character.
char HexDigitChar(int value) {
    return "0123456789ABCDEF"[value & 15];
}

// Keywords are tried first. Failing that, "0X" followed by two uppercase hex digits gives a code 0
// to 255, e.g. "0X1F" gives 16*1 + 15 = 31; characters past the fourth are ignored. Any other word
// yields -1.
int ParseRenderValue(const char* word) {
    for (const ValueRow& row : kValueRows)
        if (strcmp(row.keyword, word) == 0) return row.code;
    // "0X" alone carries no digit; reading on would run past the end of the word.
    if (word[0] == '0' && word[1] == 'X' && word[2] != 0)
        return 16 * HexDigitValue(word[2]) + HexDigitValue(word[3]);
    return -1;
}

// Codes 0 to 255 come back as hex text with a lowercase prefix in a static buffer, e.g. 31 gives
// "0x1F", and the next call overwrites it. Other codes map to their value keyword, or to null when
// no row has that code.
const char* RenderValueKeyword(int code) {
    static char hexText[5];
    if (code >= 0 && code < 256) {
        hexText[0] = '0';
        hexText[1] = 'x';
        // code / 16 % 16 gives the high digit: 31 / 16 = 1.
        hexText[2] = HexDigitChar(code / 16 % 16);
        hexText[3] = HexDigitChar(code % 16);
        hexText[4] = 0;
        return hexText;
    }
    for (const ValueRow& row : kValueRows)
        if (row.code == code) return row.keyword;
    return nullptr;
}

// Null in gives null out, which lets WriteRenderStates chain it directly after RenderValueKeyword;
// rows such as RENDER give an empty name rather than null.
const char* RenderValueEffectName(const char* keyword) {
    if (!keyword) return nullptr;
    for (const ValueRow& row : kValueRows)
        if (strcmp(row.keyword, keyword) == 0) return row.effectName;
    return nullptr;
}

// Marks every slot unset and clears every texture reference; the names themselves belong to the
// compiler and are not freed here. Always returns 0.
int ResetRenderStateBlock(RenderStateBlock& block) {
    for (uint32_t& slot : block.slots) slot = kRenderValueUnset;
    for (const char*& texture : block.textures) texture = nullptr;
    return 0;
}

namespace {

// Emits every row whose code matches, in table order, so a code with no row, such as unset 500,
// adds nothing.
void AppendPreset(ShaderScriptCompiler& compiler, const PresetRow* rows, int rowCount, uint32_t code) {
    for (int i = 0; i < rowCount; i++) {
        if (uint32_t(rows[i].code) != code) continue;
        for (const char* line : rows[i].lines)
            if (line) compiler.EmitLine(compiler.effectLines, line);
    }
}

}  // namespace

// Loads the block stored for this technique and pass (four pass entries per technique) into
// g_renderStateBlock and prints it. Texture bindings come first, then each set slot as "State =
// Value;", then the stencil and render-target groups, then a blank line.
void ShaderScriptCompiler::WriteRenderStates(int technique, int pass) {
    g_renderStateBlock = renderStates[technique * 4 + pass];
    char line[kOutputLineSize];
    for (int n = 0; n < kRenderTextureSlotCount; n++) {
        if (!g_renderStateBlock.textures[n]) continue;
        snprintf(line, sizeof line, "Texture[%d] = <%s>;", n, g_renderStateBlock.textures[n]);
        EmitLine(effectLines, line);
    }
    // Stops at 52: slots 53 and 54 have no effect name and print only through the preset groups
    // below.
    for (int slot = 0; slot <= 52; slot++) {
        uint32_t code = g_renderStateBlock.slots[slot];
        if (code == kRenderValueUnset) continue;
        const char* stateName = RenderStateEffectName(RenderStateKeywordOfSlot(slot));
        // Hex codes print as the hex text itself. Larger codes go code to keyword to effect name,
        // e.g. slot 40 (BLEND) holding 508 gives "TRUE" and then "True", printing
        // "AlphaBlendEnable = True;".
        const char* value =
            code < 256 ? RenderValueKeyword(int(code)) : RenderValueEffectName(RenderValueKeyword(int(code)));
        if (!stateName) continue;
        snprintf(line, sizeof line, "%s = %s;", stateName, value ? value : "");
        EmitLine(effectLines, line);
    }
    AppendPreset(*this, kStencilPresets, int(sizeof kStencilPresets / sizeof kStencilPresets[0]),
                 g_renderStateBlock.slots[kStencilSlot]);
    AppendPreset(*this, kRenderTargetPresets,
                 int(sizeof kRenderTargetPresets / sizeof kRenderTargetPresets[0]),
                 g_renderStateBlock.slots[kRenderTargetSlot]);
    EmitLine(effectLines, "");
}
