/*
 * Turns one shader-script operand, such as "-pos.xy" or "1-lights[i].w", into the register text
 * that the chosen target expects. ResolveOperand runs three steps in order: SplitOperand peels off
 * the source modifier and swizzle, ResolveArrayIndex rewrites a bracketed index, and LookupOperand
 * maps the base name to a register. A name is matched against the symbol caches, then declared
 * constants, then the pixel and vertex register names; failing all of those, it becomes a new
 * temporary. Each first lookup is recorded in symbolCache or macroSymbolCache, so later uses of
 * the same name reuse that register.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

namespace {

// One opcode row: the effect mnemonic and its ARB mnemonic.
struct OpcodePair {
    const char* effect;
    const char* arb;
};

}  // namespace

// Most ARB names are just the uppercased effect names, but "exp", "log" and "expp" map to EX2, LG2
// and EXP.
const OpcodePair kOpcodeTable[17] = {
    {"mul", "MUL"}, {"dp3", "DP3"},  {"dp4", "DP4"}, {"rsq", "RSQ"}, {"rcp", "RCP"}, {"add", "ADD"},
    {"sub", "SUB"}, {"max", "MAX"},  {"min", "MIN"}, {"mov", "MOV"}, {"sge", "SGE"}, {"exp", "EX2"},
    {"log", "LG2"}, {"expp", "EXP"}, {"mad", "MAD"}, {"slt", "SLT"}, {"lit", "LIT"}};

// Row must lie within the table's 17 rows; every target other than Arb, Cpu included, gets the
// effect name.
const char* OpcodeName(int row, CompileTarget target) {
    return target == CompileTarget::Arb ? kOpcodeTable[row].arb : kOpcodeTable[row].effect;
}

// A line of kOutputLineSize characters or more is rejected so the terminator still fits, and then
// nothing is appended.
void ShaderScriptCompiler::EmitLine(OutputLineList& list, const char* line) {
    if (strlen(line) >= kOutputLineSize) {
        Fail("Error: output line too long");
        return;
    }
    strcpy(list.AddLast()->data.text, line);
}

// Puts the modifier that SplitOperand removed back in front of the resolved text, e.g. modifier 2
// on "c4.x" gives "1-c4.x".
char* ApplySourceModifier(const char* text, int modifier) {
    if (modifier == 1) return ScratchPrintf("-%s", text);
    if (modifier == 2) return ScratchPrintf("1-%s", text);
    return ScratchPrintf("%s", text);
}

namespace {

// Linear scan that returns the first entry with the name, so an earlier entry shadows any later
// duplicate.
const SymbolEntry* FindSymbol(const SymbolList& list, const char* name) {
    for (const SymbolList::Node* node = list.first; node; node = node->next)
        if (strcmp(node->data.name, name) == 0) return &node->data;
    return nullptr;
}

// The entry is appended before the lengths are checked, so an over-long name or register text
// stays in the list truncated after Fail is reported.
void AddSymbol(ShaderScriptCompiler& compiler, SymbolList& list, const char* name, uint32_t kind,
                      const char* registerText) {
    SymbolEntry& entry = list.AddLast(0)->data;
    entry.kind = kind;
    if (snprintf(entry.registerText, sizeof entry.registerText, "%s", registerText) >=
            int(sizeof entry.registerText) ||
        snprintf(entry.name, sizeof entry.name, "%s", name) >= int(sizeof entry.name))
        compiler.Fail("Error: name too long");
}

}  // namespace

// An operand's text taken apart: the source modifier, the register or array name, the swizzle and
// how an array element is indexed.
struct ShaderScriptCompiler::OperandParts {
    int modifier = 0;  // 0 none, 1 negated, 2 one minus
    // Register or array name with any index still attached; the swizzle is cut off only when there
    // is no bracket.
    char base[512] = "";
    char swizzle[128] = "";
    // relative means the index is an expression loaded into the address register; constantIndex
    // means a numeric index kept separate for the ARB text.
    bool relative = false, constantIndex = false;
    int index = 0;
};

void ShaderScriptCompiler::SplitOperand(const char* operand, OperandParts& parts) {
    const char* bodyStart = operand;
    // "-" is tested first, so "-1-x" is a plain negation of "1-x".
    if (operand[0] == '-') {
        parts.modifier = 1;
        bodyStart = operand + 1;
    } else if (operand[0] == '1' && operand[1] == '-') {
        parts.modifier = 2;
        bodyStart = operand + 2;
    }
    char body[128];
    // Bodies of 128 characters or more are truncated and reported.
    if (snprintf(body, sizeof body, "%s", bodyStart) >= int(sizeof body)) Fail("Error: operand too long");

    int point = FindCharIndex(body, '.');
    // With a bracket present the whole body stays in base, and ResolveArrayIndex later takes the
    // swizzle from after the closing bracket.
    if (point >= 0 && FindCharIndex(body, '[') < 0) {
        CopySubstring(body, 0, point, parts.base, sizeof parts.base);
        // The swizzle keeps its dot: "pos.xyz" gives base "pos" and swizzle ".xyz".
        snprintf(parts.swizzle, sizeof parts.swizzle, "%s", body + point);
    } else {
        snprintf(parts.base, sizeof parts.base, "%s", body);
    }
}

void ShaderScriptCompiler::ResolveArrayIndex(OperandParts& parts) {
    char* base = parts.base;
    int bracket = FindCharIndex(base, '[');
    if (bracket < 0) return;
    char indexText[kWordBufferSize];
    const char* contents = BracketContents(base);
    snprintf(indexText, sizeof indexText, "%s", contents ? contents : "");
    char arrayName[512];
    CopySubstring(base, 0, bracket, arrayName, sizeof arrayName);
    int close = FindCharIndex(base, ']');
    if (close >= 0) {
        // after is an offset from the closing bracket, so "m[2].xy" yields the swizzle ".xy".
        int after = FindCharIndex(base + close, '.');
        if (after >= 0) snprintf(parts.swizzle, sizeof parts.swizzle, "%s", base + close + after);
    }
    // Numeric index, e.g. "c[3]": the ARB target keeps base "c" with index 3, while other targets
    // fold it into the name "c3".
    if (IsAllDigits(indexText)) {
        sscanf(indexText, "%d", &parts.index);
        if (target == CompileTarget::Arb) {
            snprintf(base, sizeof parts.base, "%s", arrayName);
            parts.constantIndex = true;
        } else {
            if (snprintf(base, sizeof parts.base, "%s%d", arrayName, parts.index) >= int(sizeof parts.base))
                Fail("Error: operand too long");
        }
        return;
    }
    // Any other index is compiled into a new temporary, and the resulting text is moved into a0.x.
    char temp[16];
    snprintf(temp, sizeof temp, "r%d", NewTemp());
    OutputLineList& list = currentOutput ? *currentOutput : effectLines;
    // out is saved and restored around CompileExpression so the caller's output stream is left as
    // it was.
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
    parts.relative = true;
    // Other targets look up element 0 of the array ("name0"), whose register becomes the base of
    // the relative address.
    if (target == CompileTarget::Arb)
        snprintf(base, sizeof parts.base, "%s", arrayName);
    else if (snprintf(base, sizeof parts.base, "%s0", arrayName) >= int(sizeof parts.base))
        Fail("Error: operand too long");
}

char* ShaderScriptCompiler::LookupOperand(const OperandParts& parts) {
    const char* base = parts.base;
    const char* swizzle = parts.swizzle;
    // Element of a constant-indexed array in the ARB text: its first register within the declaration.
    auto elementNumber = [&]() {
        FindDefine(base);
        // First register of the element, e.g. index 2 in a declaration of size 4 gives element 8.
        return parts.index * (foundSize > 0 ? foundSize : 1);
    };
    auto formatHit = [&](const char* e) -> char* {
        if (parts.relative) {
            if (target == CompileTarget::Arb) return ScratchPrintf("%s[A0.x]%s", e, swizzle);
            // Drops the register text's first character, so "c12" becomes "c[12+a0.x]".
            return ScratchPrintf("c[%s+a0.x]%s", e[0] ? e + 1 : e, swizzle);
        }
        if (parts.constantIndex) return ScratchPrintf("%s[%d]%s", e, elementNumber(), swizzle);
        return ScratchPrintf("%s%s", e, swizzle);
    };

    // Names seen before in this section (or this macro).
    if (!inMacro) {
        if (const SymbolEntry* hit = FindSymbol(symbolCache, base)) return formatHit(hit->registerText);
    } else {
        // Inside a macro its own names are tried first, so they shadow names of the enclosing
        // section.
        const SymbolEntry* hit = FindSymbol(macroSymbolCache, base);
        if (!hit) hit = FindSymbol(symbolCache, base);
        if (hit) return formatHit(hit->registerText);
    }

    // Declared constants.
    char registerText[sizeof parts.base];
    // Pixel shaders outside macros search their own constant table; otherwise the defines are
    // searched. Either way foundIndex is read right after.
    bool found = (pixelShaderMode && !inMacro) ? FindPsConst(base) != nullptr : FindDefine(base) != nullptr;
    if (found) {
        int reg = foundIndex;
        if (target == CompileTarget::Arb)
            snprintf(registerText, sizeof registerText, "%s", base);
        else
            snprintf(registerText, sizeof registerText, "c%d", reg);
        AddSymbol(*this, symbolCache, base, kSymbolConstant, registerText);
        if (parts.relative)
            return target == CompileTarget::Arb ? ScratchPrintf("%s[A0.x]%s", base, swizzle)
                                                : ScratchPrintf("c[%d+a0.x]%s", reg, swizzle);
        if (parts.constantIndex) return ScratchPrintf("%s[%d]%s", base, elementNumber(), swizzle);
        return ScratchPrintf("%s%s", registerText, swizzle);
    }

    // The shaders' input and output register names.
    if (const RegisterNamePair* pair = FindPixelRegister(base)) {
        AddSymbol(*this, symbolCache, base, kSymbolPixelMap, pair->registerText);
        return ScratchPrintf("%s%s", pair->registerText, swizzle);
    }
    if (const RegisterNamePair* pair = FindVertexRegister(base)) {
        AddSymbol(*this, symbolCache, base, kSymbolVertexMap, pair->registerText);
        return ScratchPrintf("%s%s", pair->registerText, swizzle);
    }

    // Anything else is a new temporary.
    if (!inMacro) {
        // Outside macros, temporaries are numbered in order of first use from tempBase.
        snprintf(registerText, sizeof registerText, "r%d", tempBase);
        tempBase++;
        AddSymbol(*this, symbolCache, base, kSymbolTemporary, registerText);
    } else {
        // "ifelse" is always pinned to r11, and tempHighWater is set to 12 to cover it.
        if (strcmp(base, "ifelse") == 0) {
            snprintf(registerText, sizeof registerText, "r11");
            tempHighWater = 12;
        } else {
            snprintf(registerText, sizeof registerText, "r%d", NewTemp());
        }
        AddSymbol(*this, macroSymbolCache, base, kSymbolTemporary, registerText);
    }
    return ScratchPrintf("%s%s", registerText, swizzle);
}

char* ShaderScriptCompiler::ResolveOperand(const char* operand) {
    OperandParts parts;
    SplitOperand(operand, parts);
    ResolveArrayIndex(parts);
    // The modifier is applied last, so "-pos.xy" with pos defined at constant 4 becomes "-c4.xy"
    // on targets other than ARB.
    return ApplySourceModifier(LookupOperand(parts), parts.modifier);
}
