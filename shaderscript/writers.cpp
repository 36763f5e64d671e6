/*
 * Writes the framing lines of an effect text, or the ATTRIB and OUTPUT header of an ARB vertex
 * program, into the compiler's output line lists. In effect mode everything goes into effectLines,
 * and braces opened and closed by the pass writers later drive GetText's indentation. In ARB mode
 * the per-pass header goes into arbPassLines[pass]. WriteArbText then replaces effectLines with
 * the assembled "!!ARBvp1.0" program before GetText flattens the list into one newly allocated
 * string.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

void ShaderScriptCompiler::BeginPass(int pass) {
    char line[32];
    snprintf(line, sizeof line, "PASS P%d", pass);
    EmitLine(effectLines, line);
    EmitLine(effectLines, "{");
}

void ShaderScriptCompiler::EndVertexShader() {
    EmitLine(effectLines, "};");
    EmitLine(effectLines, "");
}

void ShaderScriptCompiler::EndPixelShader() {
    EmitLine(effectLines, "};");
}

void ShaderScriptCompiler::EndPass() {
    EmitLine(effectLines, "");
    EmitLine(effectLines, "}");
}

void ShaderScriptCompiler::WriteVertexShader(int pass, uint32_t formatFlags, uint32_t sectionMask) {
    // Resets the temporary high-water mark for the shader about to be written.
    tempHighWater = 0;
    char line[kOutputLineSize];
    if (formatFlags & kCompileEffect) {
        EmitLine(effectLines, "");
        for (int r = 0; r < kConstRegisterCount; r++) {
            if (!defineNames[r]) continue;
            // Maps the low two bits of a define's kind to the count in the constant's name: 1
            // gives 4 registers, 2 or 3 give 1, and 0 gives 0.
            static const int counts[4] = {0, 4, 1, 1};
            int n = counts[defineKinds[r] & 3];
            // A define with a constant text is written as a literal vector; otherwise the register
            // is bound by name in angle brackets.
            if (constTexts[r])
                snprintf(line, sizeof line, "VertexShaderConstant%d[%d] = { %s };", n, r, constTexts[r]);
            else
                snprintf(line, sizeof line, "VertexShaderConstant%d[%d] = <%s>;", n, r, defineNames[r]);
            EmitLine(effectLines, line);
        }
        EmitLine(effectLines, "");
        for (const char* text : {"VertexShader =", "decl", "{"}) EmitLine(effectLines, text);
        bool dcl = formatFlags & kCompileDeclarations;
        // Without kCompileDeclarations the inputs are described by the decl block's stream and
        // type lines; with it, dcl_ lines follow "vs.1.1" instead.
        if (!dcl) {
            if (formatFlags & kFormatMorph) {
                // Morph input takes two streams: position, normal and first texture coordinates in
                // stream 0, their second copies in stream 1.
                for (const char* text : {"stream 0;", "float v0[3];", "float v3[3];", "float v7[2];",
                                         "stream 1;", "float v1[3];", "float v4[3];", "float v8[2];"})
                    EmitLine(effectLines, text);
            } else {
                if (formatFlags & kFormatXyz) EmitLine(effectLines, "float v0[3];");
                if (formatFlags & kFormatBlend) {
                    EmitLine(effectLines, "float v1[4];");
                    EmitLine(effectLines, "ubyte v2[4];");
                }
                if (formatFlags & kFormatNormal) EmitLine(effectLines, "float v3[3];");
                if (formatFlags & kFormatDiffuse) EmitLine(effectLines, "d3dcolor v5[1];");
                if (formatFlags & kFormatSpecular) EmitLine(effectLines, "d3dcolor v6[1];");
                if (formatFlags & kFormatTex0) EmitLine(effectLines, "float v7[2];");
                if (formatFlags & kFormatTex1) EmitLine(effectLines, "float v8[2];");
                if (formatFlags & kFormatTex2) EmitLine(effectLines, "float v9[2];");
            }
        }
        for (const char* text : {"}", "asm", "{", "vs.1.1"}) EmitLine(effectLines, text);
        if (dcl) {
            if (formatFlags & kFormatMorph) {
                for (const char* text : {"dcl_position0 v0", "dcl_position1 v1", "dcl_normal0 v3",
                                         "dcl_normal1 v4", "dcl_texcoord v7"})
                    EmitLine(effectLines, text);
            } else {
                if (formatFlags & kFormatXyz) EmitLine(effectLines, "dcl_position v0");
                if (formatFlags & kFormatBlend) {
                    EmitLine(effectLines, "dcl_blendweight v1");
                    EmitLine(effectLines, "dcl_blendindices v2");
                }
                if (formatFlags & kFormatNormal) EmitLine(effectLines, "dcl_normal v3");
                if (formatFlags & kFormatDiffuse) EmitLine(effectLines, "dcl_color0 v5");
                if (formatFlags & kFormatSpecular) EmitLine(effectLines, "dcl_color1 v6");
                if (formatFlags & kFormatTex0) EmitLine(effectLines, "dcl_texcoord0 v7");
                if (formatFlags & kFormatTex1) EmitLine(effectLines, "dcl_texcoord1 v8");
                if (formatFlags & kFormatTex2) EmitLine(effectLines, "dcl_texcoord2 v9");
            }
        }
        // Effect compiles stop here, so arbPassLines is left untouched.
        return;
    }

    OutputLineList& lines = arbPassLines[pass];
    if (formatFlags & kFormatMorph) {
        for (const char* text : {"ATTRIB iPos = vertex.attrib[0]", "ATTRIB iPos2 = vertex.attrib[1]",
                                 "ATTRIB iNorm = vertex.attrib[2]", "ATTRIB iNorm2 = vertex.attrib[3]",
                                 "ATTRIB iTexture0 = vertex.attrib[8]"})
            EmitLine(lines, text);
    } else {
        if (formatFlags & kFormatXyz) EmitLine(lines, "ATTRIB iPos = vertex.attrib[0]");
        if (formatFlags & kFormatBlend) {
            EmitLine(lines, "ATTRIB iWeights = vertex.attrib[1]");
            EmitLine(lines, "ATTRIB iWIndices = vertex.attrib[6]");
        }
        if (formatFlags & kFormatNormal) EmitLine(lines, "ATTRIB iNorm = vertex.attrib[2]");
        if (formatFlags & kFormatDiffuse) EmitLine(lines, "ATTRIB iDiffuse = vertex.attrib[3]");
        if (formatFlags & kFormatSpecular) EmitLine(lines, "ATTRIB iSpecular = vertex.attrib[4]");
        if (formatFlags & kFormatTex0) EmitLine(lines, "ATTRIB iTexture0 = vertex.attrib[8]");
        if (formatFlags & kFormatTex1) EmitLine(lines, "ATTRIB iTexture1 = vertex.attrib[9]");
        if (formatFlags & kFormatTex2) EmitLine(lines, "ATTRIB iTexture2 = vertex.attrib[10]");
    }
    EmitLine(lines, "");
    if (sectionMask & kFormatXyz) EmitLine(lines, "OUTPUT oPos = result.position");
    // With both colours in the section the diffuse output is result.color.primary; with diffuse
    // alone it is the plain result.color.
    if ((sectionMask & kFormatDiffuse) && (sectionMask & kFormatSpecular)) {
        EmitLine(lines, "OUTPUT oDiffuse = result.color.primary");
        EmitLine(lines, "OUTPUT oSpecular = result.color.secondary");
    } else if (sectionMask & kFormatDiffuse) {
        EmitLine(lines, "OUTPUT oDiffuse = result.color");
    } else if (sectionMask & kFormatSpecular) {
        EmitLine(lines, "OUTPUT oSpecular = result.color.secondary");
    }
    // Checks up to five texture outputs as successive bits starting at kFormatTex0.
    for (int i = 0; i < 5; i++) {
        if (!(sectionMask & (kFormatTex0 << i))) continue;
        snprintf(line, sizeof line, "OUTPUT oTexture%d = result.texcoord[%d]", i, i);
        EmitLine(lines, line);
    }
    EmitLine(lines, "");
    EmitLine(lines, "ADDRESS A0");
    EmitLine(lines, "");
}

void ShaderScriptCompiler::WritePixelShader(int, uint32_t formatFlags, uint32_t) {
    tempHighWater = 0;
    // Non-effect targets emit no pixel shader, though the high-water mark is still reset.
    if (!(formatFlags & kCompileEffect)) return;
    for (const char* text : {"PixelShader =", "asm", "{", "ps.1.4", ""}) EmitLine(effectLines, text);
    // Symbol cache and scratch pool are cleared before "Out" is resolved, and the temporary
    // counter and written-phase mask are reset after it, so the pixel shader starts from the pixel
    // temporaries' base.
    ClearSymbolCache();
    ResetScratchTexts();
    ResolveOperand("Out");
    nextTemp = tempBase;
    phaseWritten = 0;
    char line[kOutputLineSize];
    for (int i = 0; i < kPsConstCount; i++) {
        // Only constants with both a name and a value text get a def line.
        if (!psConstNames[i] || !psConstTexts[i]) continue;
        snprintf(line, sizeof line, "def  c%d, %s", i, psConstTexts[i]);
        EmitLine(effectLines, line);
    }
    EmitLine(effectLines, "");
}

char* ShaderScriptCompiler::GetText(int pass) {
    // For an Effect target this does nothing, so effectLines is used as written.
    WriteArbText(pass);
    size_t size = 0;
    int indent = 0;
    // First pass only measures. A line starting with '}' is outdented before it is counted, and
    // one starting with '{' indents the lines after it by two more; a negative indent counts as
    // none.
    for (const OutputLineList::Node* node = effectLines.first; node; node = node->next) {
        const OutputLine& line = node->data;
        if (line.text[0] == '}') indent -= 2;
        size += size_t(indent > 0 ? indent : 0) + strlen(line.text) + 1;
        if (line.text[0] == '{') indent += 2;
    }
    // The caller owns the malloc'd text; null on allocation failure. For example, "PASS P0", "{",
    // "x", "}" become "PASS P0\n{\n  x\n}\n".
    char* text = static_cast<char*>(malloc(size + 1));
    if (!text) return nullptr;
    char* at = text;
    indent = 0;
    for (const OutputLineList::Node* node = effectLines.first; node; node = node->next) {
        const OutputLine& line = node->data;
        if (line.text[0] == '}') indent -= 2;
        for (int i = 0; i < indent; i++) *at++ = ' ';
        size_t length = strlen(line.text);
        memcpy(at, line.text, length);
        at += length;
        *at++ = '\n';
        if (line.text[0] == '{') indent += 2;
    }
    *at = 0;
    return text;
}

void ShaderScriptCompiler::WriteArbText(int pass) {
    // Clears effectLines and rebuilds it as an ARB program, in this order: the header lines, the
    // chosen pass's temporaries, its statements and "END". An out-of-range pass falls back to pass
    // 0.
    if (target == CompileTarget::Effect) return;
    if (pass < 0 || pass >= kPassSlots) pass = 0;
    effectLines.Clear();
    EmitLine(effectLines, "!!ARBvp1.0");
    for (const OutputLineList::Node* node = arbHeaderLines.first; node; node = node->next)
        effectLines.AddLast(node->data);
    for (const OutputLineList::Node* node = arbTempLines[pass].first; node; node = node->next)
        effectLines.AddLast(node->data);
    // One byte longer than an output line, so a full line still fits in this buffer with its ';'
    // added.
    char text[kOutputLineSize + 1];
    for (const OutputLineList::Node* node = arbPassLines[pass].first; node; node = node->next) {
        const OutputLine& line = node->data;
        // Blank lines stay bare; every other pass line gets the ARB statement terminator ';'.
        if (line.text[0] == 0) {
            EmitLine(effectLines, "");
            continue;
        }
        snprintf(text, sizeof text, "%s;", line.text);
        EmitLine(effectLines, text);
    }
    EmitLine(effectLines, "END");
}
