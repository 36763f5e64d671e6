/*
 * Compiles assignment statements and expands macro calls into output lines for the current target.
 * CompileSection runs twice over a section, first resolving every destination, then compiling each
 * statement. Compiling a statement turns its expression into instructions and adds a move when the
 * result lands somewhere other than the destination. Macro expansion moves arguments into
 * parameter registers, compiles the body in place and returns the operand named by its last
 * non-assignment line. Results from ScratchPrintf and NextScratchText are shared scratch texts
 * that ResetScratchTexts recycles.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

// Opcode number passed to OpcodeName for a register move.
constexpr int kOpMov = 9;

// Pass 0 resolves every statement's destination before pass 1 compiles any expression.
void ShaderScriptCompiler::CompileSection(const char* text, OutputLineList& list) {
    inMacro = 0;
    currentOutput = &list;
    for (int pass = 0; pass < 2; pass++) {
        int position = 0;
        while (const char* word = NextWord(text, position)) {
            char statement[kWordBufferSize];
            snprintf(statement, sizeof statement, "%s", word);
            // Scratch texts are recycled per statement, so nothing returned from one statement's
            // scratch calls may be kept into the next.
            ResetScratchTexts();
            if (pass == 0)
                DeclareStatementTarget(statement, list);
            else
                CompileStatement(statement, list);
        }
    }
}

void ShaderScriptCompiler::DeclareStatementTarget(const char* statement, OutputLineList&) {
    // A statement without '=' declares nothing.
    int equals = FindCharIndex(statement, '=');
    if (equals < 0) return;
    char destination[kWordBufferSize];
    snprintf(destination, sizeof destination, "%s", statement);
    StripBlanks(destination);
    destination[FindCharIndex(destination, '=')] = 0;
    ResolveOperand(destination);
}

// Outside macros each statement restarts temporaries at tempBase. Inside a macro they keep
// counting, so the body does not reuse registers the calling statement still holds.
void ShaderScriptCompiler::CompileStatement(const char* statement, OutputLineList& list) {
    if (FindCharIndex(statement, '=') >= 0) {
        char work[kWordBufferSize];
        if (snprintf(work, sizeof work, "%s", statement) >= int(sizeof work))
            Fail("Error: statement too long");
        StripBlanks(work);
        int equals = FindCharIndex(work, '=');
        work[equals] = 0;
        const char* expression = work + equals + 1;
        char destination[kScratchTextSize];
        snprintf(destination, sizeof destination, "%s", ResolveOperand(work));
        if (!inMacro) nextTemp = tempBase;
        const char* value = CompileExpression(expression, destination, list);
        // When the expression already wrote into destination, no move is needed; a bare operand,
        // for example, comes back as its own text and gets one move.
        if (strcmp(value, destination) != 0) {
            if (target == CompileTarget::Cpu) {
                EmitCpu(kCpuMov, destination, value, nullptr);
            } else {
                char line[kOutputLineSize];
                snprintf(line, sizeof line, "%s %s,%s", OpcodeName(kOpMov, target), destination, value);
                EmitLine(list, line);
            }
        }
    }
    // A "phase" statement passes through as its own line for the effect target.
    if (target == CompileTarget::Effect && strcmp(statement, "phase") == 0) EmitLine(list, "phase");
}

namespace {

// Parameters and arguments are separated by commas or blanks.
std::vector<std::string> SplitNames(const char* text) {
    // Runs of separators count once and empty names are dropped: "a, b" gives {"a","b"}.
    std::vector<std::string> names;
    std::string current;
    for (const char* c = text;; c++) {
        if (*c == 0 || *c == ',' || *c == ' ' || *c == '\t' || *c == '\n') {
            if (!current.empty()) names.push_back(current);
            current.clear();
            if (*c == 0) break;
        } else {
            current += *c;
        }
    }
    return names;
}

}  // namespace

// Each call raises macroDepth, limited to 8. Extra parameters get no move, and extra arguments
// fail while those that fit are still moved. Body lines with '=' compile in place; the last line
// without '=' names the result, returned as a scratch copy.
char* ShaderScriptCompiler::ExpandMacroCall(const ShaderMacro& macro, const char* arguments,
                                            OutputLineList& list) {
    if (macroDepth >= 8) {
        Fail("Error: macro calls nested too deeply");
        return ScratchPrintf("null");
    }
    // An outermost call names its parameters and locals afresh, from the temporaries free now: names kept
    // from an earlier call would hold registers that this statement's own temporaries, or the earlier
    // call's result, may occupy.
    if (macroDepth == 0) macroSymbolCache.Clear();
    macroDepth++;
    currentOutput = &list;
    inMacro = 1;
    std::vector<std::string> parameterRegisters, argumentOperands;
    for (const std::string& name : SplitNames(macro.parameters))
        parameterRegisters.push_back(ResolveOperand(name.c_str()));
    for (const std::string& name : SplitNames(arguments))
        argumentOperands.push_back(ResolveOperand(name.c_str()));
    if (argumentOperands.size() > parameterRegisters.size()) Fail("Error: too many macro arguments");
    for (size_t i = 0; i < argumentOperands.size() && i < parameterRegisters.size(); i++) {
        if (target == CompileTarget::Cpu) {
            EmitCpu(kCpuMov, parameterRegisters[i].c_str(), argumentOperands[i].c_str(), nullptr);
        } else {
            char line[kOutputLineSize];
            snprintf(line, sizeof line, "%s %s,%s", OpcodeName(kOpMov, target), parameterRegisters[i].c_str(),
                     argumentOperands[i].c_str());
            EmitLine(list, line);
        }
    }
    std::string result;
    bool hasResult = false;
    int position = 0;
    while (const char* word = NextWord(macro.body, position)) {
        char statement[kWordBufferSize];
        snprintf(statement, sizeof statement, "%s", word);
        if (FindCharIndex(statement, '=') >= 0) {
            CompileStatement(statement, list);
        } else if (statement[0]) {
            result = ResolveOperand(statement);
            hasResult = true;
        }
    }
    inMacro = 0;
    macroDepth--;
    if (!hasResult) {
        Fail("Error: macro without result");
        return ScratchPrintf("null");
    }
    return ScratchPrintf("%s", result.c_str());
}

// Splits at the first '+' or '-' with balanced brackets on both sides, returning 1 for '-', 2 for
// '+' and 0 when none qualifies. In "(a+b)-c" the '+' leaves "(a" unbalanced, so the split is at
// '-' into "(a+b)" and "c".
int SplitAdditive(const char* text, char*& left, char*& right) {
    left = NextScratchText();
    right = NextScratchText();
    for (int i = 0; text[i]; i++) {
        if (text[i] != '-' && text[i] != '+') continue;
        char leftText[kWordBufferSize];
        CopySubstring(text, 0, i, leftText, kWordBufferSize);
        if (!BracketsBalanced(leftText) || !BracketsBalanced(text + i + 1)) continue;
        CopySubstring(text, 0, i, left, kScratchTextSize);
        CopySubstring(text, i + 1, int(strlen(text + i + 1)), right, kScratchTextSize);
        return text[i] == '-' ? 1 : 2;
    }
    return 0;
}

// Copies each comma-separated item into scratch text; past maxCount an error is reported and the
// rest dropped.
int SplitArguments(const char* text, char** out, int maxCount) {
    int count = 0;
    int position = 0;
    while (const char* item = NextItem(text, position, ',')) {
        if (count == maxCount) {
            SetTextFault("Error: too many arguments");
            break;
        }
        out[count++] = ScratchPrintf("%s", item);
    }
    return count;
}
