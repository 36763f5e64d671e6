/*
 * Keeps the compiler's symbol tables: vertex-shader constant defines placed by register,
 * pixel-shader constants, and the script-name-to-register maps for each output target. Define and
 * constant lookups set foundIndex and foundSize, which the Set*Text calls then use to store value
 * text at the found slot. The add and set calls take ownership of the strings passed in and free
 * them when they fail. NewTemp and ClearSymbolCache manage the temporary counter that statement
 * compilation restarts from tempBase.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

namespace {

// Registers per kind, indexed by the low two bits: kind 0 takes none, 1 takes four, 2 and 3 take
// one.
const int kKindRegisterCount[4] = {0, 4, 1, 1};

int RegisterCountOf(uint32_t kind) {
    // The element count kept in the high bits is masked off, so this gives the per-element
    // register count.
    return kKindRegisterCount[(kind & 0xFFFF) & 3];
}

}  // namespace

bool ShaderScriptCompiler::AddDefine(char* name, uint32_t kind) {
    return AddDefineArray(name, kind, 0);
}

// A count of 0 is a single declaration; the record keeps the name either way.
bool ShaderScriptCompiler::AddDefineArray(char* name, uint32_t kind, int count) {
    // Example: kind 1 with count 3 takes 4 × 3 = 12 registers starting at nextConstRegister.
    int registers = RegisterCountOf(kind) * (count > 0 ? count : 1);
    if (count < 0 || count > 0xFFFF || nextConstRegister + registers > kConstRegisterCount ||
        nextConstRegister >= kConstRegisterCount) {
        free(name);
        Fail("Error: too many constant registers");
        return false;
    }
    // The record sits at the define's first register; any name already there is freed and
    // replaced.
    free(defineNames[nextConstRegister]);
    defineNames[nextConstRegister] = name;
    // Packs the element count into the high 16 bits and the kind into the low 16: kind 1, count 3
    // gives 0x30001.
    defineKinds[nextConstRegister] = (uint32_t(count) << 16) + (kind & 0xFFFF);
    nextConstRegister += registers;
    return true;
}

// Scans only registers handed out so far, and with duplicate names the last one wins; foundSize is
// the per-element register count.
const char* ShaderScriptCompiler::FindDefine(const char* name) {
    const char* found = nullptr;
    foundIndex = -1;
    foundSize = 0;
    for (int r = 0; r < nextConstRegister && r < kConstRegisterCount; r++) {
        if (!defineNames[r] || strcmp(defineNames[r], name) != 0) continue;
        found = defineNames[r];
        foundIndex = r;
        foundSize = RegisterCountOf(defineKinds[r]);
    }
    return found;
}

// Takes ownership of valueText, freeing it when the name is not defined; returns the register
// index or -1.
int ShaderScriptCompiler::SetConstText(const char* name, char* valueText) {
    if (!FindDefine(name)) {
        free(valueText);
        return -1;
    }
    free(constTexts[foundIndex]);
    constTexts[foundIndex] = valueText;
    return foundIndex;
}

// Takes ownership of name and frees it when the table is full.
bool ShaderScriptCompiler::AddPsConst(char* name) {
    if (psConstCount >= kPsConstCount) {
        free(name);
        Fail("Error: too many pixel-shader constants");
        return false;
    }
    free(psConstNames[psConstCount]);
    psConstNames[psConstCount++] = name;
    return true;
}

// Same scan as FindDefine, with one register per constant.
const char* ShaderScriptCompiler::FindPsConst(const char* name) {
    const char* found = nullptr;
    foundIndex = -1;
    foundSize = 0;
    for (int i = 0; i < psConstCount && i < kPsConstCount; i++) {
        if (!psConstNames[i] || strcmp(psConstNames[i], name) != 0) continue;
        found = psConstNames[i];
        foundIndex = i;
        foundSize = 1;
    }
    return found;
}

int ShaderScriptCompiler::SetPsConstText(const char* name, char* valueText) {
    if (!FindPsConst(name)) {
        free(valueText);
        return -1;
    }
    free(psConstTexts[foundIndex]);
    psConstTexts[foundIndex] = valueText;
    return foundIndex;
}

namespace {

// Stores copies of both strings; when the map is full it fails and adds nothing.
void AddPair(ShaderScriptCompiler& compiler, RegisterNamePair* map, int& count, const char* scriptName,
                    const char* registerText) {
    if (count >= kRegisterMapSize) {
        compiler.Fail("Error: too many register names");
        return;
    }
    map[count].scriptName = strdup(scriptName);
    map[count].registerText = strdup(registerText);
    count++;
}

}  // namespace

void ShaderScriptCompiler::AddVertexRegisterName(const char* scriptName, const char* registerText) {
    AddPair(*this, vertexMap, vertexMapCount, scriptName, registerText);
}

void ShaderScriptCompiler::AddPixelRegisterName(const char* scriptName, const char* registerText) {
    AddPair(*this, pixelMap, pixelMapCount, scriptName, registerText);
}

namespace {

// The last match wins, so a name registered again later overrides its earlier register.
const RegisterNamePair* FindPair(const RegisterNamePair* map, int count, const char* name) {
    const RegisterNamePair* found = nullptr;
    for (int i = 0; i < count; i++)
        if (strcmp(map[i].scriptName, name) == 0) found = &map[i];
    return found;
}

}  // namespace

const RegisterNamePair* ShaderScriptCompiler::FindVertexRegister(const char* name) const {
    return FindPair(vertexMap, vertexMapCount, name);
}

const RegisterNamePair* ShaderScriptCompiler::FindPixelRegister(const char* name) const {
    return FindPair(pixelMap, pixelMapCount, name);
}

// With both effect/CPU and ARB flags set, the ARB names come later and win, e.g. "Diffuse"
// resolves to "fragment.color" rather than "v0". In the effect/CPU set, iPos2 and iWeights share
// v1.
void ShaderScriptCompiler::SetupRegisterNames(uint32_t flags) {
    char name[32], reg[32];
    if (flags & (kCompileEffect | kCompileCpu)) {
        static const char* const inputs[][2] = {{"iPos", "v0"},      {"iPos2", "v1"},     {"iWeights", "v1"},
                                                {"iWIndices", "v2"}, {"iNorm", "v3"},     {"iNorm2", "v4"},
                                                {"iDiffuse", "v5"},  {"iSpecular", "v6"}, {"iTexture0", "v7"},
                                                {"iTexture1", "v8"}, {"iTexture2", "v9"}};
        for (const auto& pair : inputs) AddVertexRegisterName(pair[0], pair[1]);
        AddPixelRegisterName("oPos", "oPos");
        AddPixelRegisterName("oDiffuse", "oD0");
        AddPixelRegisterName("oSpecular", "oD1");
        // oTexture0 to oTexture4 map to oT0 to oT4.
        for (int i = 0; i < 5; i++) {
            snprintf(name, sizeof name, "oTexture%d", i);
            snprintf(reg, sizeof reg, "oT%d", i);
            AddPixelRegisterName(name, reg);
        }
        AddPixelRegisterName("Diffuse", "v0");
        AddPixelRegisterName("Specular", "v1");
        for (int i = 0; i < 5; i++) {
            snprintf(name, sizeof name, "Tex%d", i);
            snprintf(reg, sizeof reg, "t%d", i);
            AddPixelRegisterName(name, reg);
        }
        AddVertexRegisterName("Address", "a0.x");
    }
    if (flags & kCompileArb) {
        static const char* const inputs[] = {"iPos",      "iNorm",     "iPos2",     "iNorm2",
                                             "iDiffuse",  "iSpecular", "iTexture0", "iTexture1",
                                             "iTexture2", "iWeights",  "iWIndices"};
        for (const char* input : inputs) AddVertexRegisterName(input, input);
        AddVertexRegisterName("Address", "A0.x");
        static const char* const outputs[] = {"oPos", "oDiffuse", "oSpecular"};
        for (const char* output : outputs) AddPixelRegisterName(output, output);
        for (int i = 0; i < 5; i++) {
            snprintf(name, sizeof name, "oTexture%d", i);
            AddPixelRegisterName(name, name);
        }
        AddPixelRegisterName("Out", "result.color");
        for (int i = 0; i < 5; i++) {
            snprintf(name, sizeof name, "Tex%d", i);
            snprintf(reg, sizeof reg, "fragment.texcoord[%d]", i);
            AddPixelRegisterName(name, reg);
        }
        AddPixelRegisterName("Diffuse", "fragment.color");
        AddPixelRegisterName("Specular", "fragment.color.secondary");
    }
}

// Returns the current number and records the highest value nextTemp has reached.
int ShaderScriptCompiler::NewTemp() {
    int number = nextTemp++;
    if (nextTemp > tempHighWater) tempHighWater = nextTemp;
    return number;
}

// Also resets tempBase, so later statements start their temporaries from 0.
void ShaderScriptCompiler::ClearSymbolCache() {
    symbolCache.Clear();
    tempBase = 0;
}
