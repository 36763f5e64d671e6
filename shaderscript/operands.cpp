#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

namespace {

struct OpcodePair {
    const char* effect;
    const char* arb;
};

}  // namespace

const OpcodePair kOpcodeTable[17] = {
    {"mul", "MUL"}, {"dp3", "DP3"},  {"dp4", "DP4"}, {"rsq", "RSQ"}, {"rcp", "RCP"}, {"add", "ADD"},
    {"sub", "SUB"}, {"max", "MAX"},  {"min", "MIN"}, {"mov", "MOV"}, {"sge", "SGE"}, {"exp", "EX2"},
    {"log", "LG2"}, {"expp", "EXP"}, {"mad", "MAD"}, {"slt", "SLT"}, {"lit", "LIT"}};

const char* OpcodeName(int row, CompileTarget target) {
    return target == CompileTarget::Arb ? kOpcodeTable[row].arb : kOpcodeTable[row].effect;
}

void ShaderScriptCompiler::EmitLine(OutputLineList& list, const char* line) {
    if (strlen(line) >= kOutputLineSize) {
        Fail("Error: output line too long");
        return;
    }
    strcpy(list.AddLast()->data.text, line);
}

char* ApplySourceModifier(const char* text, int modifier) {
    if (modifier == 1) return ScratchPrintf("-%s", text);
    if (modifier == 2) return ScratchPrintf("1-%s", text);
    return ScratchPrintf("%s", text);
}

static const SymbolEntry* FindSymbol(const SymbolList& list, const char* name) {
    for (const SymbolList::Node* node = list.first; node; node = node->next)
        if (strcmp(node->data.name, name) == 0) return &node->data;
    return nullptr;
}

static void AddSymbol(ShaderScriptCompiler& compiler, SymbolList& list, const char* name, uint32_t kind,
                      const char* registerText) {
    SymbolEntry& entry = list.AddLast(0)->data;
    entry.kind = kind;
    if (snprintf(entry.registerText, sizeof entry.registerText, "%s", registerText) >=
            int(sizeof entry.registerText) ||
        snprintf(entry.name, sizeof entry.name, "%s", name) >= int(sizeof entry.name))
        compiler.Fail("Error: name too long");
}

char* ShaderScriptCompiler::ResolveOperand(const char* operand) {
    int modifier = 0;
    const char* bodyStart = operand;
    if (operand[0] == '-') {
        modifier = 1;
        bodyStart = operand + 1;
    } else if (operand[0] == '1' && operand[1] == '-') {
        modifier = 2;
        bodyStart = operand + 2;
    }
    char body[128];
    if (snprintf(body, sizeof body, "%s", bodyStart) >= int(sizeof body)) Fail("Error: operand too long");

    char base[512];
    char swizzle[128] = "";
    int point = FindCharIndex(body, '.');
    if (point >= 0 && FindCharIndex(body, '[') < 0) {
        CopySubstring(body, 0, point, base, sizeof base);
        snprintf(swizzle, sizeof swizzle, "%s", body + point);
    } else {
        snprintf(base, sizeof base, "%s", body);
    }

    bool relative = false, constantIndex = false;
    int index = 0;
    int bracket = FindCharIndex(base, '[');
    if (bracket >= 0) {
        char indexText[kWordBufferSize];
        const char* contents = BracketContents(base);
        snprintf(indexText, sizeof indexText, "%s", contents ? contents : "");
        char arrayName[512];
        CopySubstring(base, 0, bracket, arrayName, sizeof arrayName);
        int close = FindCharIndex(base, ']');
        if (close >= 0) {
            int after = FindCharIndex(base + close, '.');
            if (after >= 0) snprintf(swizzle, sizeof swizzle, "%s", base + close + after);
        }
        if (IsAllDigits(indexText)) {
            sscanf(indexText, "%d", &index);
            if (target == CompileTarget::Arb) {
                snprintf(base, sizeof base, "%s", arrayName);
                constantIndex = true;
            } else {
                if (snprintf(base, sizeof base, "%s%d", arrayName, index) >= int(sizeof base))
                    Fail("Error: operand too long");
            }
        } else {
            char temp[16];
            snprintf(temp, sizeof temp, "r%d", NewTemp());
            OutputLineList& list = currentOutput ? *currentOutput : effectLines;
            OutputLineList* savedOut = out;
            const char* x = CompileExpression(indexText, temp, list);
            out = savedOut;
            char line[kOutputLineSize];
            if (target == CompileTarget::Cpu) {
                EmitCpu(kCpuMov, "a0.x", x, nullptr);
            } else {
                snprintf(line, sizeof line, target == CompileTarget::Arb ? "ARL A0.x,%s" : "mov a0.x,%s", x);
                EmitLine(list, line);
            }
            relative = true;
            if (target == CompileTarget::Arb)
                snprintf(base, sizeof base, "%s", arrayName);
            else if (snprintf(base, sizeof base, "%s0", arrayName) >= int(sizeof base))
                Fail("Error: operand too long");
        }
    }

    // Element of a constant-indexed array in the ARB text: its first register within the declaration.
    auto elementNumber = [&]() {
        FindDefine(base);
        return index * (foundSize > 0 ? foundSize : 1);
    };
    auto formatHit = [&](const char* e) -> char* {
        if (relative) {
            if (target == CompileTarget::Arb) return ScratchPrintf("%s[A0.x]%s", e, swizzle);
            return ScratchPrintf("c[%s+a0.x]%s", e[0] ? e + 1 : e, swizzle);
        }
        if (constantIndex) return ScratchPrintf("%s[%d]%s", e, elementNumber(), swizzle);
        return ScratchPrintf("%s%s", e, swizzle);
    };

    char* result = nullptr;
    char registerText[sizeof base];
    if (!inMacro) {
        if (const SymbolEntry* hit = FindSymbol(symbolCache, base)) {
            result = formatHit(hit->registerText);
        }
    } else {
        const SymbolEntry* hit = FindSymbol(macroSymbolCache, base);
        if (!hit) hit = FindSymbol(symbolCache, base);
        if (hit) result = formatHit(hit->registerText);
    }
    if (!result) {
        bool found =
            (pixelShaderMode && !inMacro) ? FindPsConst(base) != nullptr : FindDefine(base) != nullptr;
        if (found) {
            int reg = foundIndex;
            if (target == CompileTarget::Arb)
                snprintf(registerText, sizeof registerText, "%s", base);
            else
                snprintf(registerText, sizeof registerText, "c%d", reg);
            AddSymbol(*this, symbolCache, base, kSymbolConstant, registerText);
            if (relative)
                result = target == CompileTarget::Arb ? ScratchPrintf("%s[A0.x]%s", base, swizzle)
                                     : ScratchPrintf("c[%d+a0.x]%s", reg, swizzle);
            else if (constantIndex)
                result = ScratchPrintf("%s[%d]%s", base, elementNumber(), swizzle);
            else
                result = ScratchPrintf("%s%s", registerText, swizzle);
        }
    }
    if (!result) {
        if (const RegisterNamePair* pair = FindPixelRegister(base)) {
            AddSymbol(*this, symbolCache, base, kSymbolPixelMap, pair->registerText);
            result = ScratchPrintf("%s%s", pair->registerText, swizzle);
        } else if (const RegisterNamePair* pair = FindVertexRegister(base)) {
            AddSymbol(*this, symbolCache, base, kSymbolVertexMap, pair->registerText);
            result = ScratchPrintf("%s%s", pair->registerText, swizzle);
        }
    }
    if (!result) {
        if (!inMacro) {
            snprintf(registerText, sizeof registerText, "r%d", tempBase);
            tempBase++;
            AddSymbol(*this, symbolCache, base, kSymbolTemporary, registerText);
        } else {
            if (strcmp(base, "ifelse") == 0) {
                snprintf(registerText, sizeof registerText, "r11");
                tempHighWater = 12;
            } else {
                snprintf(registerText, sizeof registerText, "r%d", NewTemp());
            }
            AddSymbol(*this, macroSymbolCache, base, kSymbolTemporary, registerText);
        }
        result = ScratchPrintf("%s%s", registerText, swizzle);
    }
    return ApplySourceModifier(result, modifier);
}
