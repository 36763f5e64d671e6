/*
 * Compiles a shader script into one of three targets: effect text, ARB program line lists, or CPU
 * programs. Compile picks the target, and ParseScript splits the script into sections for each
 * technique and pass while collecting defines, macros and render states. Predefined constants and
 * register names are then added, declarations are written, and the first technique whose
 * requirements the flags meet is emitted pass by pass. Every step shares the compiler's register
 * tables (defineNames, defineKinds, constTexts, constValues) and its output line lists. Faults go
 * through Fail or the text-fault record, which Compile folds into its result.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

namespace {

// The vertex sections come before kShader. kShader is used as the number of vertex sections, both
// as the size of kSectionOutputBits and as the loop bound wherever vertex sections are compiled.
enum SectionKind {
    kPosition,
    kDiffuse,
    kSpecular,
    kMapping0,
    kMapping1,
    kMapping2,
    kMapping3,
    kMapping4,
    kShader,
    kSectionKinds
};

// These strings are compared against words already turned to upper case, in the same order as
// SectionKind.
const char* const kSectionHeaders[kSectionKinds] = {"[POSITION]", "[DIFFUSE]",  "[SPECULAR]",
                                                    "[MAPPING0]", "[MAPPING1]", "[MAPPING2]",
                                                    "[MAPPING3]", "[MAPPING4]", "[SHADER]"};
// The output each vertex section writes, as its vertex-format bit.
const uint32_t kSectionOutputBits[kShader] = {kFormatXyz,       kFormatDiffuse,   kFormatSpecular,
                                              kFormatTex0,      kFormatTex0 << 1, kFormatTex0 << 2,
                                              kFormatTex0 << 3, kFormatTex0 << 4};

// Maps each word of a [VERTEXFORMAT] section to its format bit.
struct VertexFormatWord {
    const char* word;
    uint32_t bit;
};
const VertexFormatWord kVertexFormatWords[] = {
    {"XYZ", kFormatXyz},           {"NORMAL", kFormatNormal}, {"DIFFUSE", kFormatDiffuse},
    {"SPECULAR", kFormatSpecular}, {"TEX0", kFormatTex0},     {"TEX1", kFormatTex1},
    {"TEX2", kFormatTex2},         {"BLEND", kFormatBlend},   {"MORPH", kFormatMorph}};

// Technique requirement bits. ChooseTechnique checks them against the compile flags.
constexpr uint32_t kNeedsDot3 = 1, kNeedsMultitexture = 2, kNeedsShaders = 4;

// Always returns a fresh 128-byte malloc buffer. A name of 128 characters or more is cut to 127
// and recorded as a text fault, which Compile later turns into Fail.
char* CopyName(const char* name) {
    char* copy = static_cast<char*>(malloc(128));
    if (snprintf(copy, 128, "%s", name) >= 128) SetTextFault("Error: name too long");
    return copy;
}

}  // namespace

// Reads the declarations of a [DEFINES] section up to the next header.
void ShaderScriptCompiler::ReadDefines(const char* text, int& position, bool effectConstants) {
    char word[kWordBufferSize];
    while (NextBodyWord(text, position, word, kWordUpper)) {
        std::string keyword = word;
        // Any other word is skipped, so only these six keywords start a declaration.
        if (keyword != "MATRIX" && keyword != "VECTOR" && keyword != "DWORD" && keyword != "CONST" &&
            keyword != "PSCONST" && keyword != "TEXTURE")
            continue;
        // The rest of the statement is copied into a bounded buffer (empty when there is none),
        // stripped of blanks and cut at its first semicolon.
        const char* rest = NextStatement(text, position);
        char declaration[kWordBufferSize];
        snprintf(declaration, sizeof declaration, "%s", rest ? rest : "");
        StripBlanks(declaration);
        int semicolon = FindCharIndex(declaration, ';');
        if (semicolon >= 0) declaration[semicolon] = 0;

        if (keyword == "MATRIX" || keyword == "VECTOR") {
            uint32_t kind = keyword == "MATRIX" ? kDefineMatrix : kDefineVector;
            int bracket = FindCharIndex(declaration, '[');
            if (bracket < 0) {
                AddDefine(CopyName(declaration), kind);
                continue;
            }
            // The count comes from inside the brackets and stays 0 if none can be read. ARB gets
            // one array define. Other targets get one define per element, named with its index, so
            // "lights[3]" becomes lights0, lights1 and lights2. They stop at the first define
            // refused, and a count of 0 adds nothing.
            int count = 0;
            const char* inside = BracketContents(declaration);
            if (inside) sscanf(inside, "%d", &count);
            declaration[bracket] = 0;
            if (target == CompileTarget::Arb) {
                AddDefineArray(CopyName(declaration), kind, count);
                continue;
            }
            for (int i = 0; i < count; i++) {
                char name[kWordBufferSize + 16];
                snprintf(name, sizeof name, "%s%d", declaration, i);
                if (!AddDefine(CopyName(name), kind)) break;
            }
        } else if (keyword == "DWORD") {
            AddDefine(CopyName(declaration), kDefineDword);
        } else if (keyword == "CONST" || keyword == "PSCONST") {
            // Without '=' the whole declaration is the name and ParseFloat4 gets an empty string.
            int equals = FindCharIndex(declaration, '=');
            const char* values = "";
            if (equals >= 0) {
                declaration[equals] = 0;
                values = declaration + equals + 1;
            }
            float v[4];
            memcpy(v, ParseFloat4(values), sizeof v);
            char* valueText = static_cast<char*>(malloc(256));
            bool isConst = keyword == "CONST";
            // Effect CONST text puts an 'f' after each value, so 1 becomes "1.0000f". Effect
            // PSCONST text is plain. Other targets get a braced list such as "{
            // 1.0000,1.0000,1.0000,1.0000 }".
            const char* format = effectConstants
                                     ? (isConst ? "%2.4ff,%2.4ff,%2.4ff,%2.4ff" : "%2.4f,%2.4f,%2.4f,%2.4f")
                                     : "{ %2.4f,%2.4f,%2.4f,%2.4f }";
            snprintf(valueText, 256, format, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
            // A CONST takes a vector register. Outside effect output its numbers are also kept in
            // constValues, which EmitCpuPass loads into CPU programs. valueText is freed here only
            // when the define is refused.
            if (isConst) {
                if (!AddDefine(CopyName(declaration), kDefineVector)) {
                    free(valueText);
                    continue;
                }
                int reg = SetConstText(declaration, valueText);
                if (!effectConstants && reg >= 0) memcpy(constValues[reg], v, sizeof v);
            } else {
                if (!AddPsConst(CopyName(declaration))) {
                    free(valueText);
                    continue;
                }
                SetPsConstText(declaration, valueText);
            }
        } else {  // TEXTURE
            // Going past the texture limit fails the compile, but reading goes on.
            if (textureCount >= kTextureNameCount) {
                Fail("Error: too many textures");
                continue;
            }
            // Any name already in the slot is freed before it is replaced.
            free(textureNames[textureCount]);
            textureNames[textureCount++] = strdup(declaration);
        }
    }
}

// Compile runs this after parsing, so these constants take registers after the script's own
// defines. They always get CONST-style text, and stop at the first define refused.
void ShaderScriptCompiler::AddPredefinedConstants(bool effectConstants) {
    static const struct {
        const char* name;
        float v[4];
    } kPredefined[] = {
        {"trigo_mod", {float(M_PI), float(1 / (2 * M_PI)), float(2 * M_PI), float(3 * M_PI / 2)}},
        {"trigo_cst", {0.0f, float(M_PI / 2), 1.0f, float(M_PI)}},
        {"trigo_cst2", {float(1.0 / 6), float(1.0 / 120), float(1.0 / 5040), 0.0f}},
        {"trigo_cst3", {float(1.0 / 3), float(2.0 / 15), float(17.0 / 315), 0.0f}},
        {"trigo_cst4", {float(-1.0 / 3), float(1.0 / 5), float(-1.0 / 7), 0.0f}},
        {"multipliers1", {2, 3, 4, 5}},
        {"multipliers2", {6, 7, 8, 9}},
    };
    for (const auto& constant : kPredefined) {
        if (!AddDefine(CopyName(constant.name), kDefineVector)) break;
        char* valueText = static_cast<char*>(malloc(256));
        snprintf(valueText, 256,
                 effectConstants ? "%2.4ff,%2.4ff,%2.4ff,%2.4ff" : "{ %2.4f,%2.4f,%2.4f,%2.4f }",
                 double(constant.v[0]), double(constant.v[1]), double(constant.v[2]), double(constant.v[3]));
        int reg = SetConstText(constant.name, valueText);
        if (!effectConstants && reg >= 0) memcpy(constValues[reg], constant.v, sizeof constant.v);
    }
}

// Parameter declarations: effect-text lines, or the ARB header and trailer.
void ShaderScriptCompiler::WriteDeclarations() {
    // Room beyond an output line leaves space for the keyword around a full-length name.
    char line[kOutputLineSize + 64];
    if (target == CompileTarget::Effect) {
        for (char* name : textureNames) {
            if (!name) continue;
            snprintf(line, sizeof line, "TEXTURE %s;", name);
            EmitLine(effectLines, line);
        }
        for (int r = 0; r < nextConstRegister; r++) {
            // Registers that have constant text, and empty registers, get no line here. The low
            // two bits choose the keyword. Kind 0, and any kind above 3 in the low 16 bits, are
            // skipped.
            if (constTexts[r] || !defineNames[r]) continue;
            static const char* const kFormats[4] = {nullptr, "MATRIX %s;", "VECTOR %s;", "DWORD %s;"};
            const char* format = kFormats[defineKinds[r] & 3];
            if ((defineKinds[r] & 0xFFFF) > 3 || !format) continue;
            snprintf(line, sizeof line, format, defineNames[r]);
            EmitLine(effectLines, line);
        }
    } else if (target == CompileTarget::Arb) {
        // Matrices without a count take state.matrix.program slots in order. Arrays and plain
        // vectors take program.env slots in register order. For example, "MATRIX bones[2]" with
        // environment at 0 writes "PARAM bones[8] = { program.env[0..7] };" and moves environment
        // to 8.
        int matrixCounter = 0, environment = 0;
        for (int r = 0; r < nextConstRegister; r++) {
            if (!defineNames[r]) continue;
            uint32_t kind = defineKinds[r] & 0xFFFF;
            // The element count sits in the high 16 bits of the kind.
            int count = int(defineKinds[r] >> 16);
            const char* name = defineNames[r];
            line[0] = 0;
            if (kind == kDefineMatrix && count == 0) {
                snprintf(line, sizeof line, "PARAM %s[4] = { state.matrix.program[%d] };", name,
                         matrixCounter++);
            } else if (kind == kDefineMatrix) {
                snprintf(line, sizeof line, "PARAM %s[%d] = { program.env[%d..%d] };", name, 4 * count,
                         environment, environment + 4 * count - 1);
                environment += 4 * count;
            } else if (kind == kDefineVector && constTexts[r]) {
                snprintf(line, sizeof line, "PARAM %s = %s;", name, constTexts[r]);
            } else if (kind == kDefineVector && count == 0) {
                snprintf(line, sizeof line, "PARAM %s = program.env[%d];", name, environment++);
            } else if (kind == kDefineVector) {
                snprintf(line, sizeof line, "PARAM %s[%d] = { program.env[%d..%d] };", name, count,
                         environment, environment + count - 1);
                environment += count;
            } else if (kind == kDefineDword) {
                snprintf(line, sizeof line, "PARAM %s;", name);
            } else {
                continue;
            }
            EmitLine(arbHeaderLines, line);
        }
        // Pixel-shader constants go to the trailer lines, not the header.
        for (int i = 0; i < psConstCount; i++) {
            if (!psConstNames[i] || !psConstTexts[i]) continue;
            snprintf(line, sizeof line, "PARAM %s = %s;", psConstNames[i], psConstTexts[i]);
            EmitLine(arbTrailerLines, line);
        }
    }
}

// Each section text is malloc'd and freed in the destructor, so copying is deleted to keep any
// text from being freed twice.
struct ShaderScriptCompiler::ParsedScript {
    struct Technique {
        uint32_t requirements = 0;
        int passCount = 0;
        char* sections[kMaxPasses][kSectionKinds] = {};
    };
    Technique techniques[kMaxTechniques];
    int techniqueCount = 0;
    uint32_t vertexFormat = 0;

    ParsedScript() = default;
    ParsedScript(const ParsedScript&) = delete;
    ParsedScript& operator=(const ParsedScript&) = delete;
    ~ParsedScript() {
        for (Technique& t : techniques)
            for (auto& passSections : t.sections)
                for (char* section : passSections) free(section);
    }
};

// Reads the script's headers and what they hold: techniques and their requirements, the vertex format,
// the sections of each pass, defines, macros and render states. False when a render-state section
// failed.
bool ShaderScriptCompiler::ParseScript(const char* text, bool effectConstants, ParsedScript& script) {
    bool result = true;
    int technique = 0, pass = 0;
    bool tooManyTechniques = false;
    int position = 0;
    char word[kWordBufferSize];
    while (const char* next = NextWord(text, position)) {
        snprintf(word, sizeof word, "%s", next);
        StripBlanks(word);
        ToUpperInPlace(word);
        // Words that come before any [TECHNIQUE] header go to technique 0, which the first
        // [TECHNIQUE] also takes. passCount is raised on the word after a [PASSn] header, so a
        // header at the very end of the text counts no pass.
        ParsedScript::Technique& current = script.techniques[technique];
        if (current.passCount < pass + 1) current.passCount = pass + 1;
        if (word[0] != '[') continue;

        if (strcmp(word, "[TECHNIQUE]") == 0) {
            // Going past the technique limit stops parsing the whole script; the Fail call comes
            // after the loop.
            if (script.techniqueCount == kMaxTechniques) {
                tooManyTechniques = true;
                break;
            }
            technique = script.techniqueCount++;
            ParsedScript::Technique& added = script.techniques[technique];
            added.requirements = 0;
            pass = 0;
            // Words other than the three requirement names are ignored.
            while (NextBodyWord(text, position, word, kWordStripped | kWordUpper)) {
                if (strcmp(word, "MULTITEXTURE") == 0) added.requirements |= kNeedsMultitexture;
                if (strcmp(word, "DOT3") == 0) added.requirements |= kNeedsDot3;
                if (strcmp(word, "SHADERS") == 0) added.requirements |= kNeedsShaders;
            }
            continue;
        }
        // Only [PASS0] to [PASS3] are recognised. Any other "[PASS" header falls through and is
        // ignored like an unknown header.
        if (strncmp(word, "[PASS", 5) == 0 && word[5] >= '0' && word[5] <= '3' &&
            strcmp(word + 6, "]") == 0) {
            pass = word[5] - '0';
            continue;
        }
        if (strcmp(word, "[VERTEXFORMAT]") == 0) {
            // The format is cleared at each header, so the last [VERTEXFORMAT] wins and every
            // technique shares it.
            script.vertexFormat = 0;
            while (NextBodyWord(text, position, word, kWordStripped | kWordUpper))
                for (const VertexFormatWord& entry : kVertexFormatWords)
                    if (strcmp(word, entry.word) == 0) script.vertexFormat |= entry.bit;
            continue;
        }
        if (strcmp(word, "[DEFINES]") == 0) {
            ReadDefines(text, position, effectConstants);
            continue;
        }
        int section = -1;
        for (int k = 0; k < kSectionKinds; k++)
            if (strcmp(word, kSectionHeaders[k]) == 0) section = k;
        if (section >= 0) {
            // A section repeated in the same pass replaces the earlier text, which is freed.
            char*& slot = current.sections[pass][section];
            free(slot);
            slot = ReadSectionStatements(text, position);
            continue;
        }
        if (strcmp(word, "[MACROS]") == 0) {
            char* macroText = ReadMacroSection(text, position);
            ParseMacros(macroText);
            free(macroText);
            continue;
        }
        if (strcmp(word, "[RENDER_STATE]") == 0) {
            // The shared block is cleared and then filled by the parser. On success it is copied
            // to slot technique * 4 + pass. A failure does not set failed: it only makes the
            // result false, and records the parser's message if no fault came earlier.
            ResetRenderStateBlock(g_renderStateBlock);
            bool ok = ParseRenderStateSection(text, position, *this);
            result = result && ok;
            if (ok)
                renderStates[technique * 4 + pass] = g_renderStateBlock;
            else if (!failed)
                snprintf(errorText, sizeof errorText, "%s", g_renderStateError);
            continue;
        }
    }
    if (tooManyTechniques) Fail("Error: too many techniques");
    return result;
}

// The first technique whose requirements the flags meet; -1 when none does.
void ShaderScriptCompiler::ChooseTechnique(const ParsedScript& script, uint32_t flags) {
    // A technique with no requirements is always accepted, so script order is the order of
    // preference.
    chosenTechnique = -1;
    for (int t = 0; t < script.techniqueCount && chosenTechnique < 0; t++) {
        uint32_t needs = script.techniques[t].requirements;
        if ((needs & kNeedsShaders) && !(flags & kCompileShaders)) continue;
        if ((needs & kNeedsMultitexture) && !(flags & kCompileMultitexture)) continue;
        if ((needs & kNeedsDot3) && !(flags & kCompileDot3)) continue;
        chosenTechnique = t;
    }
}

namespace {

// The outputs that a pass's vertex sections write.
uint32_t SectionOutputs(const char* const* sections) {
    // For example, a pass with POSITION and MAPPING1 gives kFormatXyz | (kFormatTex0 << 1).
    uint32_t mask = 0;
    for (int k = 0; k < kShader; k++)
        if (sections[k]) mask |= kSectionOutputBits[k];
    return mask;
}

}  // namespace

void ShaderScriptCompiler::EmitEffectPass(const ParsedScript& script, int pass, const char* const* sections,
                                          uint32_t flags) {
    EmitLine(effectLines, "");
    BeginPass(pass);
    WriteRenderStates(chosenTechnique, pass);
    const uint32_t mask = SectionOutputs(sections);
    // The declarations flag goes only to the vertex shader. Vertex sections are compiled in
    // SectionKind order.
    WriteVertexShader(pass, script.vertexFormat | kCompileEffect | (flags & kCompileDeclarations), mask);
    pixelShaderMode = 0;
    for (int k = 0; k < kShader; k++)
        if (sections[k]) CompileSection(sections[k], effectLines);
    EndVertexShader();
    if (sections[kShader]) {
        // The pixel shader starts from a cleared symbol cache so that vertex-stage names do not
        // carry over. The mode is set back to 0 afterwards.
        pixelShaderMode = 1;
        ClearSymbolCache();
        WritePixelShader(pass, script.vertexFormat | kCompileEffect, mask);
        CompileSection(sections[kShader], effectLines);
        EndPixelShader();
        pixelShaderMode = 0;
    }
    EndPass();
}

void ShaderScriptCompiler::EmitArbPass(const ParsedScript& script, int pass, const char* const* sections,
                                       uint32_t flags) {
    WriteVertexShader(pass, script.vertexFormat | kCompileArb | (flags & kCompileDeclarations),
                      SectionOutputs(sections));
    // Temp counters start fresh for each pass.
    tempBase = 0;
    tempHighWater = 0;
    for (int k = 0; k < kShader; k++)
        if (sections[k]) CompileSection(sections[k], arbPassLines[pass]);
    // The TEMP count is the larger of the high-water mark and tempBase. For example, a high-water
    // mark of 3 writes TEMP r0, r1 and r2, then a blank line.
    if (tempHighWater < tempBase) tempHighWater = tempBase;
    char line[kOutputLineSize];
    for (int r = 0; r < tempHighWater; r++) {
        snprintf(line, sizeof line, "TEMP r%d;", r);
        EmitLine(arbTempLines[pass], line);
    }
    EmitLine(arbTempLines[pass], "");
    if (!sections[kShader]) return;
    ClearSymbolCache();
    pixelShaderMode = 1;
    CompileSection(sections[kShader], arbPixelLines[pass]);
    // Uses tempBase as the pixel compile left it. The cursor is cleared before each insert, so
    // every line is placed relative to a null cursor.
    for (int r = 0; r < tempBase; r++) {
        OutputLine temp;
        snprintf(temp.text, sizeof temp.text, "TEMP r%d", r);
        arbPixelLines[pass].cursor = nullptr;
        arbPixelLines[pass].InsertAfterCursor(temp);
    }
    pixelShaderMode = 0;
}

void ShaderScriptCompiler::EmitCpuPass(int pass, const char* const* sections) {
    cpuOutputMasks[pass] = SectionOutputs(sections);
    CpuProgram* program = new CpuProgram();
    // i % 5 == 0 puts 1 at indices 0, 5, 10 and 15, so each 4x4 matrix starts as the identity.
    for (float(&matrix)[16] : program->matrices)
        for (int i = 0; i < 16; i++) matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    program->AllocBuffers();
    // The new program replaces any earlier one for the pass. It also becomes cpuProgram, which
    // CompileSection writes into.
    delete cpuPrograms[pass];
    cpuPrograms[pass] = program;
    cpuProgram = program;
    for (int r = 0; r < nextConstRegister; r++) {
        // Registers with constant text get their stored values. Plain vector defines start at
        // zero. Array defines carry a count in the high bits, so they fail the exact kind test and
        // are not set.
        if (constTexts[r])
            program->SetConstant(r, constValues[r][0], constValues[r][1], constValues[r][2],
                                 constValues[r][3]);
        else if (defineNames[r] && defineKinds[r] == kDefineVector)
            program->SetConstant(r, 0, 0, 0, 0);
    }
    for (int k = 0; k < kShader; k++)
        if (sections[k]) CompileSection(sections[k], effectLines);
}

void ShaderScriptCompiler::EmitChosenTechnique(const ParsedScript& script, uint32_t flags) {
    const ParsedScript::Technique& chosen = script.techniques[chosenTechnique];
    if (target == CompileTarget::Effect) {
        EmitLine(effectLines, "TECHNIQUE T0");
        EmitLine(effectLines, "{");
        // Effect output always writes a single technique named T0 and sets the pass count member
        // to 1.
        passCount = 1;
    } else {
        passCount = chosen.passCount;
    }
    // Sections a pass lacks are borrowed from the previous pass; the technique keeps owning them.
    const char* passSections[kMaxPasses][kSectionKinds] = {};
    // Borrowing chains: pass 2 can take a section that pass 1 itself took from pass 0. SHADER
    // sections are never borrowed.
    for (int p = 0; p < chosen.passCount && p < kMaxPasses; p++)
        for (int k = 0; k < kSectionKinds; k++) {
            passSections[p][k] = chosen.sections[p][k];
            if (!passSections[p][k] && p > 0 && k != kShader) passSections[p][k] = passSections[p - 1][k];
        }

    for (int p = 0; p < chosen.passCount && p < kMaxPasses; p++) {
        // Both symbol caches are cleared for each pass so that names resolved in one pass do not
        // carry into the next.
        symbolCache.Clear();
        ClearSymbolCache();
        switch (target) {
            case CompileTarget::Effect:
                EmitEffectPass(script, p, passSections[p], flags);
                break;
            case CompileTarget::Arb:
                EmitArbPass(script, p, passSections[p], flags);
                break;
            case CompileTarget::Cpu:
                EmitCpuPass(p, passSections[p]);
                break;
        }
    }
    if (target == CompileTarget::Effect) EmitLine(effectLines, "}");
}

bool ShaderScriptCompiler::Compile(const char* text, uint32_t flags) {
    // Cpu wins over Arb, and Arb over Effect. Without any of these flags the target from the last
    // compile stays. Compile clears no output lists or registers itself; Reset does that.
    if (flags & kCompileCpu)
        target = CompileTarget::Cpu;
    else if (flags & kCompileArb)
        target = CompileTarget::Arb;
    else if (flags & kCompileEffect)
        target = CompileTarget::Effect;
    const bool effectConstants = flags & kCompileEffect;
    psConstCount = 0;
    failed = false;
    ClearTextFault();

    // The order matters. Parsed defines take registers first, predefined constants follow, and
    // declarations are written from both before any pass is emitted.
    ParsedScript script;
    const bool parsed = ParseScript(text, effectConstants, script);
    AddPredefinedConstants(effectConstants);
    SetupRegisterNames(target == CompileTarget::Effect ? kCompileEffect
                       : target == CompileTarget::Arb  ? kCompileArb
                                                       : kCompileCpu);
    WriteDeclarations();
    ChooseTechnique(script, flags);
    if (target == CompileTarget::Effect) EmitLine(effectLines, "");
    if (chosenTechnique >= 0) EmitChosenTechnique(script, flags);
    if (target == CompileTarget::Arb) EmitLine(arbHeaderLines, "");
    if (target == CompileTarget::Effect) EmitLine(effectLines, "");
    // A text fault still pending turns into a failure. The result is true only when parsing
    // succeeded and nothing failed.
    if (const char* fault = TextFault()) Fail(fault);
    return parsed && !failed;
}
