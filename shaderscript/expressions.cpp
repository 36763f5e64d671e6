/*
 * Turns one expression of the shader script into instructions for the compile's target: either
 * lines of effect or ARB assembly appended to the list that `out` points at, or instructions
 * recorded in cpuProgram through EmitCpu. CompileExpression tries the forms in a fixed order: an
 * additive split, a multiplicative operator, a built-in function, a macro call, a lone digit, and
 * finally a plain operand. It recurses through CompileOperand for sub-expressions. Most steps
 * return, as ScratchPrintf text, the name of the register holding their value, which may be the
 * destination or a temporary from NewTemp. Floor and the trigonometric functions become series of
 * basic instructions for the text targets and single opcodes for the CPU target.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

namespace {

// Rows of the opcode table in the order OpcodeName indexes them; kCpuOfRow below must keep the
// same order.
enum OpcodeRow {
    kOpMul,
    kOpDp3,
    kOpDp4,
    kOpRsq,
    kOpRcp,
    kOpAdd,
    kOpSub,
    kOpMax,
    kOpMin,
    kOpMov,
    kOpSge,
    kOpExp,
    kOpLog,
    kOpExpp,
    kOpMad,
    kOpSlt,
    kOpLit
};

// The CPU opcode for each row, or -1 where the CPU program has none (dp4, expp, mad).
// EmitInstruction records nothing for those rows, so every path using them first branches off for
// the CPU target.
const int kCpuOfRow[17] = {kCpuMul, kCpuDp3, -1,      kCpuRsq, kCpuRcp, kCpuAdd, kCpuSub, kCpuMax, kCpuMin,
                           kCpuMov, kCpuSge, kCpuExp, kCpuLog, -1,      -1,      kCpuSlt, kCpuLit};

bool IsMasked(const char* text) {
    return FindCharIndex(text, '.') >= 0;
}

// Where the swizzle of an operand starts: the first '.' after any bracket.
int SwizzlePoint(const char* operand) {
    int start = 0;
    for (int i = 0; operand[i]; i++)
        if (operand[i] == ']') start = i + 1;
    int point = FindCharIndex(operand + start, '.');
    return point < 0 ? -1 : start + point;
}

int ComponentIndex(char c) {
    switch (c) {
        case 'x':
        case 'r':
            return 0;
        case 'y':
        case 'g':
            return 1;
        case 'z':
        case 'b':
            return 2;
        case 'w':
        case 'a':
            return 3;
        default:
            return -1;
    }
}

// The operand read through a component selection. An operand that already carries a swizzle gets the
// composition of both, so that "r1.x" read as ".w" stays one valid swizzle instead of "r1.x.w".
char* Component(const char* operand, const char* select) {
    int point = SwizzlePoint(operand);
    if (point < 0) return ScratchPrintf("%s.%s", operand, select);
    const char* swizzle = operand + point + 1;
    int length = int(strlen(swizzle));
    char composed[8] = {};
    // Example: Component("r1.xy","w") gives "r1.y", since a short swizzle repeats its last letter;
    // Component("r1.zw","x") gives "r1.z", and Component("r2","yzxw") gives "r2.yzxw". A selector
    // letter outside xyzw and rgba returns the operand unchanged, and only the first four letters
    // count.
    for (int i = 0; select[i] && i < 4; i++) {
        int index = ComponentIndex(select[i]);
        if (length == 0 || index < 0) return ScratchPrintf("%s", operand);
        composed[i] = swizzle[index < length ? index : length - 1];
    }
    return ScratchPrintf("%.*s.%s", point, operand, composed);
}

// A destination restricted to one component, or null when its own write mask excludes it.
char* DestinationComponent(const char* destination, const char* component) {
    int point = SwizzlePoint(destination);
    if (point < 0) return ScratchPrintf("%s.%s", destination, component);
    // Example: "r1.xz" with "z" gives "r1.z", and with "y" gives null. Callers either test for
    // null or pass an unmasked destination.
    if (FindCharIndex(destination + point, component[0]) < 0) return nullptr;
    return ScratchPrintf("%.*s.%s", point, destination, component);
}

// Toggles a leading minus: "-c3" gives "c3", so negating twice restores the operand.
char* Negated(const char* operand) {
    if (operand[0] == '-') return ScratchPrintf("%s", operand + 1);
    return ScratchPrintf("-%s", operand);
}

bool IsOutputRegister(const char* operand) {
    return operand[0] == 'o';
}

}  // namespace

void ShaderScriptCompiler::EmitCpu(uint32_t opcode, const char* destination, const char* source1,
                                   const char* source2) {
    // Does nothing when no CPU program is attached. An instruction the program refuses (it is
    // full, or an operand names no register) fails the compile with its text, cut to 255
    // characters.
    if (!cpuProgram) return;
    if (!cpuProgram->Emit(opcode, destination, source1, source2)) {
        char message[256];
        snprintf(message, sizeof message, "Error: CPU instruction %s %s,%s%s%s not recorded",
                 kCpuOperationNames[opcode], destination, source1, source2 ? "," : "",
                 source2 ? source2 : "");
        Fail(message);
    }
}

void ShaderScriptCompiler::EmitInstruction(int row, const char* d, const char* a, const char* b,
                                           const char* c) {
    // The third source is dropped, since CPU instructions take at most two, and rows mapped to -1
    // record nothing.
    if (target == CompileTarget::Cpu) {
        if (kCpuOfRow[row] >= 0) EmitCpu(uint32_t(kCpuOfRow[row]), d, a, b);
        return;
    }
    char line[kOutputLineSize + 64];
    const char* name = OpcodeName(row, target);
    if (c)
        snprintf(line, sizeof line, "%s %s,%s,%s,%s", name, d, a, b, c);
    else if (b)
        snprintf(line, sizeof line, "%s %s,%s,%s", name, d, a, b);
    else
        snprintf(line, sizeof line, "%s %s,%s", name, d, a);
    // `out` must already point at a list, as CompileExpression arranges.
    EmitLine(*out, line);
}

void ShaderScriptCompiler::EmitFormatted(const char* format, ...) {
    // Formatted text has no CPU form, so for the CPU target the line is dropped; paths that need a
    // CPU result record it with EmitCpu before reaching here.
    if (target == CompileTarget::Cpu) return;
    char line[kOutputLineSize + 64];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    EmitLine(*out, line);
}

char* ShaderScriptCompiler::FreshTemp() {
    return ScratchPrintf("r%d", NewTemp());
}

// A simple term is resolved; anything else is compiled into the given destination (a fresh temporary
// when none is given).
char* ShaderScriptCompiler::CompileOperand(const char* text, const char* destination) {
    // Example: "c3" is only resolved to a register name, while "a*b" with no destination is
    // compiled into a fresh rN, and that name is returned.
    if (IsSimpleTerm(text)) return ResolveOperand(text);
    OutputLineList* list = out;
    char* result = CompileExpression(text, destination ? destination : FreshTemp(), *list);
    // The nested compile repoints `out` to the list it is given; restoring the saved pointer keeps
    // the caller writing where it was.
    out = list;
    return result;
}

char* ShaderScriptCompiler::CompileAdditive(const char* left, const char* right, int operatorKind,
                                            const char* destination) {
    // Temporaries of this level follow the destination's write mask. A single component keeps the ".x"
    // temporaries; a wider mask needs all of its components carried through the chain.
    auto levelTemp = [&]() -> char* {
        // Example: destination "oPos" gives a fresh "r5", "r0.x" gives "r5.x", and "r0.xyz" gives
        // "r5.xyz".
        int point = FindCharIndex(destination, '.');
        if (point < 0) return FreshTemp();
        const char* mask = destination + point + 1;
        if (strlen(mask) <= 1) return ScratchPrintf("r%d.x", NewTemp());
        return ScratchPrintf("r%d.%s", NewTemp(), mask);
    };
    // A simple right side needs one instruction, destination = left ± right, with a compound left
    // compiled into a level temporary.
    if (IsSimpleTerm(right)) {
        char* l = IsSimpleTerm(left) ? ResolveOperand(left) : CompileOperand(left, levelTemp());
        char* r = ResolveOperand(right);
        EmitInstruction(operatorKind == 1 ? kOpSub : kOpAdd, destination, l, r);
        return ScratchPrintf("%s", destination);
    }
    // Otherwise the sum is built in acc, with t receiving each compound term. Both are allocated
    // before `remembered`, so rewinding nextTemp never hands them out again.
    char* t = levelTemp();
    char* acc = levelTemp();
    char* l = IsSimpleTerm(left) ? ResolveOperand(left) : CompileOperand(left, t);
    EmitInstruction(kOpMov, acc, l);
    // Each term's own temporaries are released after its ADD or SUB by rewinding nextTemp to here,
    // so a chain needs only the temporaries of its largest term besides t and acc.
    int remembered = nextTemp;
    std::string rest = right;
    int op = operatorKind;
    for (;;) {
        char *first, *remainder;
        // The operator in front of a term applies to that term only. "a-b*c+d" emits MOV acc,a,
        // then SUB acc,acc,t with t = b*c, then ADD acc,acc,d, which is (a − b·c) + d.
        int split = SplitAdditive(rest.c_str(), first, remainder);
        const char* partText = split ? first : rest.c_str();
        char* part = IsSimpleTerm(partText) ? ResolveOperand(partText) : CompileOperand(partText, t);
        nextTemp = remembered;
        EmitInstruction(op == 1 ? kOpSub : kOpAdd, acc, acc, part);
        if (!split) break;
        op = split;
        rest = remainder;
    }
    // The sum is left in acc, not in destination; the returned name tells the caller where it is.
    return acc;
}

void ShaderScriptCompiler::EmitTransformRows(const char* dp, const char* d, const char* v, const char* m,
                                             int rows) {
    char prefix[kScratchTextSize];
    // One dot product per written component, where row i of the matrix is register index + i: with
    // 4 rows, d.x to d.w take rows index to index+3.
    int index = 0;
    SplitArrayOperand(m, prefix, sizeof prefix, index);
    static const char components[] = "xyzw";
    for (int i = 0; i < rows; i++)
        EmitFormatted("%s %s.%c,%s,%s%d]", dp, d, components[i], v, prefix, index + i);
}

char* ShaderScriptCompiler::CompileMultiplicative(const char* e, const char* destination, bool& done) {
    enum { kDiv, kMulOp, kDot, kCross, kM4, kM3 };
    done = false;
    // The expression is split at the first operator whose two sides both have balanced brackets,
    // so an operator inside c[...] is skipped; the right side is then compiled as one
    // sub-expression.
    for (int i = 0; e[i]; i++) {
        char c = e[i], n = e[i + 1];
        int kind = -1, length = 1;
        // A '*' immediately followed by 3 or 4 is read as a matrix product, as in "v*4m", never as
        // a multiplication by that digit.
        if (c == '/')
            kind = kDiv;
        else if (c == '*' && n != '3' && n != '4')
            kind = kMulOp;
        else if (c == '|')
            kind = kDot;
        else if (c == '^')
            kind = kCross;
        else if (c == '*' && n == '4')
            kind = kM4, length = 2;
        else if (c == '*' && n == '3')
            kind = kM3, length = 2;
        if (kind < 0) continue;
        std::string left(e, size_t(i));
        std::string right(e + i + length);
        if (!BracketsBalanced(left.c_str()) || !BracketsBalanced(right.c_str())) continue;
        done = true;

        if (kind == kM4 || kind == kM3) {
            char* v = CompileOperand(left.c_str(), nullptr);
            // The matrix must be a plain name or register, because its rows are addressed by
            // register number.
            if (!IsSimpleTerm(right.c_str())) {
                Fail("Error: matrix operand is not a name");
                return ScratchPrintf("%s", destination);
            }
            char* m = ResolveOperand(right.c_str());
            // A destination equal to the vector gets a fresh temporary, because the ARB rows write
            // d.x before the later rows read v again.
            char* d = strcmp(destination, v) == 0 ? FreshTemp() : ScratchPrintf("%s", destination);
            if (target == CompileTarget::Cpu) {
                EmitCpu(kind == kM4 ? kCpuM4x4 : kCpuM3x3, d, v, m);
            } else if (target == CompileTarget::Arb) {
                EmitTransformRows(kind == kM4 ? "DP4" : "DP3", d, v, m, kind == kM4 ? 4 : 3);
                // A 3×3 product leaves w unwritten, so w is filled from trigo_cst.x; in effect
                // text this happens only when the destination's mask includes w.
                if (kind == kM3) EmitFormatted("MOV %s.w,%s.x", d, ResolveOperand("trigo_cst"));
            } else {
                EmitFormatted("%s %s,%s,%s", kind == kM4 ? "m4x4" : "m3x3", d, v, m);
                if (kind == kM3)
                    if (char* dw = DestinationComponent(d, "w"))
                        EmitInstruction(kOpMov, dw, ResolveOperand("trigo_cst.x"));
            }
            return d;
        }

        // Compound sides compile into separate fresh temporaries, so neither overwrites the other
        // before the instruction reads them.
        char* a = CompileOperand(left.c_str(), nullptr);
        char* b = CompileOperand(right.c_str(), nullptr);
        switch (kind) {
            case kDot:
                EmitInstruction(kOpDp3, destination, a, b);
                return ScratchPrintf("%s", destination);
            case kMulOp:
                EmitInstruction(kOpMul, destination, a, b);
                return ScratchPrintf("%s", destination);
            // Division divides by the w of b: "x/c3" emits RCP t,c3.w then MUL d,x,t, while
            // "x/r1.y" uses r1.y, as Component keeps a one-letter swizzle.
            case kDiv: {
                char* t = FreshTemp();
                EmitInstruction(kOpRcp, t, Component(b, "w"));
                EmitInstruction(kOpMul, destination, a, t);
                return ScratchPrintf("%s", destination);
            }
            default: {  // cross product
                char* t = FreshTemp();
                char* d = strcmp(destination, a) == 0 || strcmp(destination, b) == 0
                              ? FreshTemp()
                              : ScratchPrintf("%s", destination);
                if (target == CompileTarget::Cpu) {
                    EmitCpu(kCpuCross, d, a, b);
                    return d;
                }
                // The pair computes a.yzx·b.zxy − a.zxy·b.yzx. The w parts cancel (a.w·b.w −
                // a.w·b.w), so w ends 0, as in the CPU CROSS.
                EmitInstruction(kOpMul, t, Component(a, "yzxw"), Component(b, "zxyw"));
                EmitInstruction(kOpMad, d, Negated(Component(a, "zxyw")), Component(b, "yzxw"), t);
                return d;
            }
        }
    }
    // No operator at bracket level zero: done stays false, and the caller tries a function call
    // next.
    return nullptr;
}

char* ShaderScriptCompiler::CompileFloor(const char* x, const char* d) {
    if (target == CompileTarget::Cpu) {
        EmitCpu(kCpuFloor, d, x, nullptr);
        return ScratchPrintf("%s", d);
    }
    // The text targets take floor as x − frac(x), where frac is the y of EXPP, the fractional part
    // of its scalar source. So 2.75 gives 2.75 − 0.75 = 2, and -2.25 gives -2.25 − 0.75 = -3.
    bool maskedX = IsMasked(x), maskedD = IsMasked(d);
    if (!maskedX && maskedD) {
        // Not one of the written forms: floor into a whole temporary, which the statement then moves.
        char* w = FreshTemp();
        return CompileFloor(x, w);
    }
    char* t = FreshTemp();
    char* ty = Component(t, "y");
    // An unmasked source is floored per component with four EXPP and ADD pairs. A one-component
    // source is floored once, then copied to y, z and w when the destination is whole.
    if (!maskedX) {
        for (const char* c : {"x", "y", "z", "w"}) {
            EmitInstruction(kOpExpp, ty, Component(x, c));
            EmitInstruction(kOpAdd, DestinationComponent(d, c), Negated(ty), Component(x, c));
        }
    } else if (!maskedD) {
        EmitInstruction(kOpExpp, ty, x);
        EmitInstruction(kOpAdd, DestinationComponent(d, "x"), Negated(ty), Component(x, "x"));
        EmitInstruction(kOpMov, ScratchPrintf("%s.yzw", d), DestinationComponent(d, "x"));
    } else {
        EmitInstruction(kOpExpp, ty, x);
        EmitInstruction(kOpAdd, d, Negated(ty), Component(x, "x"));
    }
    return ScratchPrintf("%s", d);
}

// The series' working temporary A, the argument's one component and the destination.
struct ShaderScriptCompiler::SeriesRegisters {
    char* A;
    const char* x;
    const char* d;
    char* a(const char* c) const { return Component(A, c); }
};

char* ShaderScriptCompiler::CompileTrigonometry(const char* name, const char* x, const char* d) {
    // The CPU program has one opcode per function; a name outside these six records nothing.
    if (target == CompileTarget::Cpu) {
        static const struct {
            const char* name;
            uint32_t opcode;
        } ops[] = {{"sin", kCpuSin},   {"cos", kCpuCos},   {"tan", kCpuTan},
                   {"asin", kCpuAsin}, {"acos", kCpuAcos}, {"atan", kCpuAtan}};
        for (const auto& op : ops)
            if (strcmp(op.name, name) == 0) EmitCpu(op.opcode, d, x, nullptr);
        return ScratchPrintf("%s", d);
    }
    // The argument is cut to one component: an unmasked x is read as x.x, and a masked one as
    // written. A is a fresh temporary that each series uses as scratch.
    const SeriesRegisters r{FreshTemp(), IsMasked(x) ? x : Component(x, "x"), d};
    if (strcmp(name, "sin") == 0 || strcmp(name, "cos") == 0) {
        EmitSineCosine(name[0] == 's', r);
    } else if (strcmp(name, "tan") == 0) {
        EmitTangent(r);
    } else if (strcmp(name, "atan") == 0) {
        // Every name other than sin, cos, tan and atan is taken as asin or acos.
        // CompileOneArgumentCall sends only the six trigonometric names here.
        EmitArcTangent(r);
    } else {
        EmitArcSineCosine(strcmp(name, "asin") == 0, r);
    }
    return ScratchPrintf("%s", d);
}

// The last step writes the result: x alone for a whole destination, then copied to y, z and w.
void ShaderScriptCompiler::FinishSeries(const SeriesRegisters& r, int row, const char* s1, const char* s2,
                                        const char* s3) {
    if (IsMasked(r.d)) {
        EmitInstruction(row, r.d, s1, s2, s3);
        return;
    }
    EmitInstruction(row, DestinationComponent(r.d, "x"), s1, s2, s3);
    EmitInstruction(kOpMov, ScratchPrintf("%s.yzw", r.d), DestinationComponent(r.d, "x"));
}

// y + K.x y^3 + K.y y^5 + K.z y^7 on A.x, leaving the powers' last step to the caller.
void ShaderScriptCompiler::EmitOddSeries(const SeriesRegisters& r, const char* kx, const char* ky) {
    // With A.x = y, the powers land as A.y = y², A.z = y³, A.w = y⁵ and finally A.y = y⁷, which
    // the caller multiplies by K.z. A.x gathers y + K.x y³ + K.y y⁵.
    EmitInstruction(kOpMul, r.a("y"), r.a("x"), r.a("x"));
    EmitInstruction(kOpMul, r.a("z"), r.a("y"), r.a("x"));
    EmitInstruction(kOpMul, r.a("w"), r.a("z"), r.a("y"));
    EmitInstruction(kOpMul, r.a("y"), r.a("w"), r.a("y"));
    EmitInstruction(kOpMad, r.a("x"), ResolveOperand(kx), r.a("z"), r.a("x"));
    EmitInstruction(kOpMad, r.a("x"), ResolveOperand(ky), r.a("w"), r.a("x"));
}

void ShaderScriptCompiler::EmitSineCosine(bool sine, const SeriesRegisters& r) {
    auto k = [&](const char* operand) { return ResolveOperand(operand); };
    auto a = [&](const char* c) { return r.a(c); };
    char* B = FreshTemp();
    auto b = [&](const char* c) { return Component(B, c); };
    // Range reduction: sine and cosine differ only in the offset added first. After scaling by
    // trigo_mod.y, EXPP's y gives the fractional part, which trigo_mod.z and trigo_mod.x map back
    // to an angle in B.w.
    EmitInstruction(kOpAdd, b("x"), r.x, k(sine ? "trigo_mod.x" : "trigo_mod.w"));
    EmitInstruction(kOpMul, b("x"), b("x"), k("trigo_mod.y"));
    EmitInstruction(kOpExpp, a("y"), b("x"));
    EmitInstruction(kOpMad, b("w"), a("y"), k("trigo_mod.z"), k("-trigo_mod.x"));
    EmitInstruction(kOpSge, b("x"), b("w"), k("trigo_cst.x"));
    EmitInstruction(kOpAdd, a("y"), k("trigo_cst.z"), Negated(b("x")));
    // Each MAD with a 0/1 mask m and trigo_cst.z − m blends two values by the mask. Here it
    // produces A.x from B.w, and then B.y from A.x and trigo_cst.w − A.x, folding the angle before
    // the series.
    EmitInstruction(kOpMul, a("x"), b("w"), b("x"));
    EmitInstruction(kOpMad, a("x"), Negated(b("w")), a("y"), a("x"));
    EmitInstruction(kOpSge, a("y"), a("x"), k("trigo_cst.y"));
    EmitInstruction(kOpAdd, a("z"), k("trigo_cst.w"), Negated(a("x")));
    EmitInstruction(kOpAdd, a("w"), k("trigo_cst.z"), Negated(a("y")));
    EmitInstruction(kOpMul, b("y"), a("x"), a("w"));
    EmitInstruction(kOpMad, b("y"), a("z"), a("y"), b("y"));
    // B.x was the 0/1 mask B.w >= trigo_cst.x. Subtracting the SLT of the same comparison makes it
    // exactly +1 or −1, the sign that the last multiply applies.
    EmitInstruction(kOpSlt, b("z"), b("w"), k("trigo_cst.x"));
    EmitInstruction(kOpAdd, b("x"), b("x"), Negated(b("z")));
    // Polynomial in the folded angle y = B.y: A.x = y², A.y = y³, A.z = y⁵, then A.x = y −
    // trigo_cst2.x·y³ + trigo_cst2.y·y⁵.
    EmitInstruction(kOpMul, a("x"), b("y"), b("y"));
    EmitInstruction(kOpMul, a("y"), a("x"), b("y"));
    EmitInstruction(kOpMul, a("z"), a("x"), a("y"));
    EmitInstruction(kOpMad, a("x"), Negated(a("y")), k("trigo_cst2.x"), b("y"));
    EmitInstruction(kOpMad, a("x"), a("z"), k("trigo_cst2.y"), a("x"));
    FinishSeries(r, kOpMul, b("x"), a("x"), nullptr);
}

// tan has period pi: bring the angle into [-pi/2, pi/2), fold |y| above pi/4 onto pi/2 - |y| and take
// the reciprocal there, so that the series only sees [0, pi/4].
void ShaderScriptCompiler::EmitTangent(const SeriesRegisters& r) {
    auto k = [&](const char* operand) { return ResolveOperand(operand); };
    auto a = [&](const char* c) { return r.a(c); };
    char* B = FreshTemp();
    auto b = [&](const char* c) { return Component(B, c); };
    // The reduction adds trigo_cst.y, scales by trigo_mod.y and doubles. EXPP's fraction, mapped
    // by trigo_cst.w and trigo_cst.y, is then the reduced angle in A.x.
    EmitInstruction(kOpAdd, a("x"), r.x, k("trigo_cst.y"));
    EmitInstruction(kOpMul, a("x"), a("x"), k("trigo_mod.y"));
    EmitInstruction(kOpAdd, a("x"), a("x"), a("x"));
    EmitInstruction(kOpExpp, a("y"), a("x"));
    EmitInstruction(kOpMad, a("x"), a("y"), k("trigo_cst.w"), k("-trigo_cst.y"));
    // B.x becomes the ±1 sign of the reduced angle, and B.z its magnitude. B.w is the folded value
    // trigo_cst.y − B.z, and B.y the fold flag f = B.z >= B.w. The series runs on the smaller of
    // B.z and B.w.
    EmitInstruction(kOpSlt, b("y"), a("x"), k("trigo_cst.x"));
    EmitInstruction(kOpSge, b("x"), a("x"), k("trigo_cst.x"));
    EmitInstruction(kOpAdd, b("x"), b("x"), Negated(b("y")));
    EmitInstruction(kOpMul, b("z"), a("x"), b("x"));
    EmitInstruction(kOpAdd, b("w"), k("trigo_cst.y"), Negated(b("z")));
    EmitInstruction(kOpSge, b("y"), b("z"), b("w"));
    EmitInstruction(kOpMin, a("x"), b("z"), b("w"));
    EmitOddSeries(r, "trigo_cst3.x", "trigo_cst3.y");
    EmitInstruction(kOpMad, a("x"), k("trigo_cst3.z"), a("y"), a("x"));
    // 1 / (t + 1 - f): the unfolded side never takes the reciprocal of 0.
    EmitInstruction(kOpAdd, a("w"), k("trigo_cst.z"), Negated(b("y")));
    EmitInstruction(kOpAdd, a("w"), a("w"), a("x"));
    EmitInstruction(kOpRcp, a("z"), a("w"));
    EmitInstruction(kOpAdd, a("z"), a("z"), Negated(a("x")));
    // A.x = t + f·(1/A.w − t), which is t when f is 0 and 1/A.w when f is 1.
    EmitInstruction(kOpMad, a("x"), b("y"), a("z"), a("x"));
    FinishSeries(r, kOpMul, b("x"), a("x"), nullptr);
}

// atan(|x|) for |x| >= 1 is pi/2 - atan(1/|x|); the remaining [0, 1] is halved once more with
// atan(z) = 2 atan(z / (1 + sqrt(1 + z^2))) before the series.
void ShaderScriptCompiler::EmitArcTangent(const SeriesRegisters& r) {
    auto k = [&](const char* operand) { return ResolveOperand(operand); };
    auto a = [&](const char* c) { return r.a(c); };
    char* B = FreshTemp();
    auto b = [&](const char* c) { return Component(B, c); };
    EmitInstruction(kOpMov, a("x"), r.x);
    // B.x becomes the ±1 sign, B.z = |x|, and B.y the fold flag |x| >= trigo_cst.z. A.x then takes
    // the smaller of |x| and its reciprocal.
    EmitInstruction(kOpSlt, b("y"), a("x"), k("trigo_cst.x"));
    EmitInstruction(kOpSge, b("x"), a("x"), k("trigo_cst.x"));
    EmitInstruction(kOpAdd, b("x"), b("x"), Negated(b("y")));
    EmitInstruction(kOpMul, b("z"), a("x"), b("x"));
    EmitInstruction(kOpSge, b("y"), b("z"), k("trigo_cst.z"));
    EmitInstruction(kOpRcp, b("w"), b("z"));
    EmitInstruction(kOpMin, a("x"), b("z"), b("w"));
    EmitInstruction(kOpMul, a("y"), a("x"), a("x"));
    EmitInstruction(kOpAdd, a("y"), a("y"), k("trigo_cst.z"));
    // RSQ then RCP gives the square root, so A.y becomes 1/(sqrt(z² + trigo_cst.z) + trigo_cst.z),
    // and A.x the halved argument z·A.y.
    EmitInstruction(kOpRsq, a("y"), a("y"));
    EmitInstruction(kOpRcp, a("y"), a("y"));
    EmitInstruction(kOpAdd, a("y"), a("y"), k("trigo_cst.z"));
    EmitInstruction(kOpRcp, a("y"), a("y"));
    EmitInstruction(kOpMul, a("x"), a("x"), a("y"));
    EmitOddSeries(r, "trigo_cst4.x", "trigo_cst4.y");
    EmitInstruction(kOpMad, a("x"), k("trigo_cst4.z"), a("y"), a("x"));
    // The series result is doubled to undo the halving. A.y = trigo_cst.y − 2·A.x, and the MAD
    // adds B.y times it: trigo_cst.y − A.x on the folded side, A.x elsewhere.
    EmitInstruction(kOpAdd, a("x"), a("x"), a("x"));
    EmitInstruction(kOpAdd, a("y"), k("trigo_cst.y"), Negated(a("x")));
    EmitInstruction(kOpAdd, a("y"), a("y"), Negated(a("x")));
    EmitInstruction(kOpMad, a("x"), b("y"), a("y"), a("x"));
    FinishSeries(r, kOpMul, b("x"), a("x"), nullptr);
}

// asin and acos: x + x^3/6 + 3x^5/40 + 5x^7/112. The predefined constants hold 1/6, 1/120 and 1/5040;
// 3/40 is 9/120 and 5/112 is 225/5040, the factors coming from multipliers1 and multipliers2.
void ShaderScriptCompiler::EmitArcSineCosine(bool sine, const SeriesRegisters& r) {
    auto k = [&](const char* operand) { return ResolveOperand(operand); };
    auto a = [&](const char* c) { return r.a(c); };
    EmitInstruction(kOpMov, a("x"), r.x);
    EmitInstruction(kOpMul, a("y"), a("x"), a("x"));
    EmitInstruction(kOpMul, a("z"), a("y"), a("x"));
    EmitInstruction(kOpMul, a("w"), a("z"), a("y"));
    EmitInstruction(kOpMul, a("y"), a("w"), a("y"));
    EmitInstruction(kOpMad, a("x"), k("trigo_cst2.x"), a("z"), a("x"));
    // The x⁵ term is trigo_cst2.y·x⁵·multipliers2.w, and the x⁷ term is
    // trigo_cst2.z·x⁷·multipliers2.w·multipliers1.w·multipliers1.w. A lone digit 9 compiles to
    // multipliers2.w and 5 to multipliers1.w, which gives the factors 9 and 9·25 = 225.
    EmitInstruction(kOpMul, a("z"), a("w"), k("trigo_cst2.y"));
    EmitInstruction(kOpMad, a("x"), a("z"), k("multipliers2.w"), a("x"));
    EmitInstruction(kOpMul, a("y"), a("y"), k("trigo_cst2.z"));
    EmitInstruction(kOpMul, a("y"), a("y"), k("multipliers2.w"));
    EmitInstruction(kOpMul, a("y"), a("y"), k("multipliers1.w"));
    if (sine) {
        FinishSeries(r, kOpMad, a("y"), k("multipliers1.w"), a("x"));
    } else {
        // acos is trigo_cst.y minus the asin series, so the series is completed in A.x before the
        // final subtraction.
        EmitInstruction(kOpMad, a("x"), a("y"), k("multipliers1.w"), a("x"));
        FinishSeries(r, kOpAdd, k("trigo_cst.y"), Negated(a("x")), nullptr);
    }
}

// A call's name and its arguments: the whole argument text and its first three comma-separated parts.
struct ShaderCall {
    // name points into CallName's table, so Is compares whole names: a call read as "mul_x2" does
    // not match "mul".
    const char* name;
    std::string all;
    std::string arg[3];
    bool Is(const char* n) const { return strcmp(name, n) == 0; }
};

namespace {

const char* CallName(const char* e) {
    static const char* const kNames[] = {"sample", "mul_x2",        "mul_sat",
                                         "mul",    "dot_sat",       "dotbx2",
                                         "dot",    "lerp_sat",      "lerp",
                                         "coord",  "rsq",           "normalise",
                                         "norme",  "inv",           "lit",
                                         "log2",   "exp2",          "tgt",
                                         "floor",  "atan",          "tan",
                                         "asin",   "sin",           "acos",
                                         "cos",    "interpolation", "normal_interpolation",
                                         "max",    "min",           "sge"};
    // Matching is by prefix in table order, so longer names must come before their prefixes
    // (mul_x2 and mul_sat before mul, dot_sat and dotbx2 before dot, lerp_sat before lerp). Any
    // expression that merely begins with one of these names, such as an operand called minimum, is
    // taken as that call.
    for (const char* candidate : kNames)
        if (StartsWith(e, candidate)) return candidate;
    return nullptr;
}

ShaderCall SplitCall(const char* name, const char* e) {
    ShaderCall call{name, {}, {}};
    const char* contents = ParenContents(e);
    call.all = contents ? contents : "";
    const std::string& args = call.all;
    // Commas are found without regard to parentheses: arg[0] runs to the first comma, arg[1] to
    // the second, and arg[2] keeps the rest. So "interpolation(a,b,c,d,e)" leaves "c,d,e" in
    // arg[2], which is why CompileInterpolation splits `all` again. Text without parentheses gives
    // empty arguments.
    int first = FindCharIndex(args.c_str(), ',');
    if (first < 0) {
        call.arg[0] = args;
    } else {
        call.arg[0] = args.substr(0, size_t(first));
        std::string rest = args.substr(size_t(first) + 1);
        int second = FindCharIndex(rest.c_str(), ',');
        call.arg[1] = second < 0 ? rest : rest.substr(0, size_t(second));
        if (second >= 0) call.arg[2] = rest.substr(size_t(second) + 1);
    }
    return call;
}

}  // namespace

char* ShaderScriptCompiler::CompileSample(const ShaderCall& call, char* dest) {
    // A stage that does not start with a number stays 0.
    int stage = 0;
    sscanf(call.arg[0].c_str(), "%d", &stage);
    char* coordinate = CompileOperand(call.arg[1].c_str(), nullptr);
    // The CPU target has no texture reads; the coordinate is still compiled, and dest is returned
    // unwritten.
    if (target == CompileTarget::Cpu) return dest;
    if (target == CompileTarget::Arb) {
        EmitFormatted("TEX %s,%s,texture[%d],2D", dest, coordinate, stage);
        return dest;
    }
    if (stage < 0 || stage > 2) {
        Fail("Error: sample stage must be 0, 1 or 2");
        return dest;
    }
    // A read whose coordinate is a temporary is a dependent read, which ps.1.4 allows only after
    // the phase marker. Only the first such read writes the marker, while phaseWritten stays set.
    if (coordinate[0] == 'r' && !phaseWritten) {
        EmitFormatted("phase");
        phaseWritten = 1;
    }
    // ps.1.4 texld writes the register numbered like its stage, so the value is in rN rather than
    // dest: "sample(1,t0)" emits texld r1,t0 and returns r1.
    EmitFormatted("texld r%d,%s", stage, coordinate);
    return ScratchPrintf("r%d", stage);
}

char* ShaderScriptCompiler::CompilePixelOp(const ShaderCall& call, char* dest) {
    static const struct {
        const char* name;
        const char* effect;
        const char* arb;
        int args;
    } kPixelOps[] = {{"mul_x2", "mul_x2", "MUL", 2}, {"mul_sat", "mul_sat", "MUL_SAT", 2},
                     {"mul", "mul", "MUL", 2},       {"dot_sat", "dp3_sat", "DP3_SAT", 2},
                     {"dot", "dp3", "DP3", 2},       {"lerp_sat", "lrp_sat", "LRP_SAT", 3},
                     {"lerp", "lrp", "LRP", 3}};
    for (const auto& op : kPixelOps) {
        // Compound arguments compile into fresh temporaries. For the CPU target EmitFormatted
        // records nothing, so these operations have no CPU form.
        if (!call.Is(op.name)) continue;
        char* a = CompileOperand(call.arg[0].c_str(), nullptr);
        char* b = CompileOperand(call.arg[1].c_str(), nullptr);
        char* c = op.args == 3 ? CompileOperand(call.arg[2].c_str(), nullptr) : nullptr;
        const char* mnemonic = target == CompileTarget::Arb ? op.arb : op.effect;
        if (c)
            EmitFormatted("%s %s,%s,%s,%s", mnemonic, dest, a, b, c);
        else
            EmitFormatted("%s %s,%s,%s", mnemonic, dest, a, b);
        return dest;
    }
    // Null tells CompileCall to try the remaining families.
    return nullptr;
}

char* ShaderScriptCompiler::CompileDotBx2(const ShaderCall& call, char* dest) {
    char* a = CompileOperand(call.arg[0].c_str(), nullptr);
    char* b = CompileOperand(call.arg[1].c_str(), nullptr);
    // ARB text has no _bx2 source modifier, so each operand becomes 2·(x − half_predef) through a
    // SUB and a self-ADD before the DP3.
    if (target == CompileTarget::Arb) {
        char* t1 = FreshTemp();
        char* t2 = FreshTemp();
        EmitFormatted("SUB %s,%s,half_predef", t1, a);
        EmitFormatted("SUB %s,%s,half_predef", t2, b);
        EmitFormatted("ADD %s,%s,%s", t1, t1, t1);
        EmitFormatted("ADD %s,%s,%s", t2, t2, t2);
        EmitFormatted("DP3 %s,%s,%s", dest, t1, t2);
    } else {
        EmitFormatted("dp3 %s,%s_bx2,%s_bx2", dest, a, b);
    }
    return dest;
}

char* ShaderScriptCompiler::CompileCoord(const ShaderCall& call, char* dest) {
    // The argument is resolved, not compiled, so it must be a simple term. An unmasked effect
    // destination is written as .rgb.
    char* x = ResolveOperand(call.arg[0].c_str());
    if (target == CompileTarget::Arb)
        EmitFormatted("MOV %s,%s", dest, x);
    else
        EmitFormatted(IsMasked(dest) ? "texcrd %s,%s" : "texcrd %s.rgb,%s", dest, x);
    return dest;
}

char* ShaderScriptCompiler::CompileNormalise(const ShaderCall& call, char* dest) {
    char* x = CompileOperand(call.arg[0].c_str(), nullptr);
    char* t = FreshTemp();
    // t holds the squared length x·x in every component. For x = (3,4,0) that is 25, so inv gives
    // 0.2, normalise gives (0.6,0.8,0), and norme gives the length 5.
    EmitInstruction(kOpDp3, t, x, x);
    if (call.Is("inv")) {
        EmitInstruction(kOpRsq, dest, Component(t, "w"));
        return dest;
    }
    EmitInstruction(kOpRsq, t, Component(t, "w"));
    if (call.Is("normalise"))
        EmitInstruction(kOpMul, dest, x, t);
    else
        EmitInstruction(kOpRcp, dest, Component(t, "w"));
    return dest;
}

char* ShaderScriptCompiler::CompileComparison(const ShaderCall& call, char* dest) {
    bool simpleA = IsSimpleTerm(call.arg[0].c_str()), simpleB = IsSimpleTerm(call.arg[1].c_str());
    char* a = CompileOperand(call.arg[0].c_str(), nullptr);
    char* b = CompileOperand(call.arg[1].c_str(), nullptr);
    // The result goes to dest for sge, or when both arguments are simple. Otherwise max, min and
    // tgt write over the temporary of the first compound argument and return that name instead of
    // dest.
    char* d = call.Is("sge") || (simpleA && simpleB) ? dest : !simpleA ? a : b;
    if (call.Is("sge"))
        EmitInstruction(kOpSge, d, a, b);
    else if (call.Is("max"))
        EmitInstruction(kOpMax, d, a, b);
    else if (call.Is("min"))
        EmitInstruction(kOpMin, d, a, b);
    else if (target == CompileTarget::Cpu)
        EmitCpu(kCpuTgt, d, a, b);
    else {
        // tgt computes a − (a·b)b as one DP3 and a MAD with the negated dot, matching the CPU TGT.
        char* t = FreshTemp();
        EmitInstruction(kOpDp3, t, a, b);
        EmitInstruction(kOpMad, d, Negated(t), b, a);
    }
    return d;
}

char* ShaderScriptCompiler::CompileInterpolation(const ShaderCall& call, char* dest) {
    char* parts[5] = {};
    // All five arguments come from `all`, since arg[2] would hold the last three joined.
    int count = SplitArguments(call.all.c_str(), parts, 5);
    if (count < 5) {
        Fail("Error: interpolation needs five arguments");
        return dest;
    }
    char* v[5];
    // Each argument is resolved, not compiled, so all five must be simple terms; v[4] names the
    // matrix.
    for (int i = 0; i < 5; i++) v[i] = ResolveOperand(parts[i]);
    bool normal = call.Is("normal_interpolation");
    char* t = FreshTemp();
    if (target == CompileTarget::Cpu) {
        // The CPU program has no MAD, so the second product goes through t2 and an ADD; t = v0·v2
        // + v1·v3 component by component.
        char* t2 = FreshTemp();
        EmitCpu(kCpuMul, t, v[0], v[2]);
        EmitCpu(kCpuMul, t2, v[1], v[3]);
        EmitCpu(kCpuAdd, t, t, t2);
        EmitCpu(normal ? kCpuM3x3 : kCpuM4x4, dest, t, v[4]);
        return dest;
    }
    // normal_interpolation blends and transforms only xyz, then sets w from trigo_cst.x, as a 3×3
    // product does.
    char* tw = normal ? Component(t, "xyz") : t;
    EmitInstruction(kOpMul, tw, v[0], v[2]);
    EmitInstruction(kOpMad, tw, v[1], v[3], t);
    if (target == CompileTarget::Arb) {
        EmitTransformRows(normal ? "DP3" : "DP4", dest, t, v[4], normal ? 3 : 4);
        if (normal) EmitFormatted("MOV %s.w,%s.x", dest, ResolveOperand("trigo_cst"));
    } else {
        EmitFormatted("%s %s,%s,%s", normal ? "m3x3" : "m4x4", dest, t, v[4]);
        if (normal)
            if (char* dw = DestinationComponent(dest, "w"))
                EmitInstruction(kOpMov, dw, ResolveOperand("trigo_cst.x"));
    }
    return dest;
}

char* ShaderScriptCompiler::CompileOneArgumentCall(const ShaderCall& call, char* dest) {
    // One-argument functions compute in their destination and read it back; an output register cannot be
    // read in a vertex shader, so they then work in a temporary that the statement moves out last.
    char* work = IsOutputRegister(dest) ? FreshTemp() : dest;
    // A compound argument compiles straight into work, so lit, log2, exp2 and floor read and write
    // the same register.
    char* x = CompileOperand(call.arg[0].c_str(), work);
    if (call.Is("rsq")) {
        char* t = FreshTemp();
        // rsq writes a fresh temporary and returns it, leaving work holding the compiled argument.
        EmitInstruction(kOpRsq, t, Component(x, "w"));
        return t;
    }
    if (call.Is("lit")) {
        EmitInstruction(kOpLit, work, x);
        return work;
    }
    if (call.Is("log2") || call.Is("exp2")) {
        EmitInstruction(call.Is("log2") ? kOpLog : kOpExp, work, x);
        return work;
    }
    if (call.Is("floor")) return CompileFloor(x, work);
    return CompileTrigonometry(call.name, x, work);
}

char* ShaderScriptCompiler::CompileCall(const char* e, const char* destination, bool& matched) {
    matched = false;
    // The phase marker is written for effect text whenever the expression begins with "phase",
    // before any call is matched. "phase" is not in CallName's table, so no call matches it.
    if (StartsWith(e, "phase") && target == CompileTarget::Effect) EmitFormatted("phase");
    const char* name = CallName(e);
    if (!name) return nullptr;
    matched = true;
    const ShaderCall call = SplitCall(name, e);
    char* dest = ScratchPrintf("%s", destination);
    // Dispatch by family; every name that none of these tests claims falls to the one-argument
    // functions.
    if (call.Is("sample")) return CompileSample(call, dest);
    if (char* result = CompilePixelOp(call, dest)) return result;
    if (call.Is("dotbx2")) return CompileDotBx2(call, dest);
    if (call.Is("coord")) return CompileCoord(call, dest);
    if (call.Is("normalise") || call.Is("norme") || call.Is("inv")) return CompileNormalise(call, dest);
    if (call.Is("tgt") || call.Is("max") || call.Is("min") || call.Is("sge"))
        return CompileComparison(call, dest);
    if (call.Is("interpolation") || call.Is("normal_interpolation")) return CompileInterpolation(call, dest);
    return CompileOneArgumentCall(call, dest);
}

char* ShaderScriptCompiler::CompileExpression(const char* expression, const char* destination,
                                              OutputLineList& list) {
    out = &list;
    char e[kWordBufferSize];
    const char* source = expression;
    // One outer pair of parentheses is stripped: "(a+b)" compiles as "a+b".
    if (IsParenthesized(expression)) {
        const char* inner = ParenContents(expression);
        source = inner ? inner : expression + 1;
    }
    // Text too long for the buffer fails the compile, but the truncated text is still compiled.
    if (snprintf(e, sizeof e, "%s", source) >= int(sizeof e)) Fail("Error: expression too long");
    // An empty expression yields the name "null" and emits nothing.
    if (e[0] == 0) return ScratchPrintf("null");
    char dest[kScratchTextSize];
    snprintf(dest, sizeof dest, "%s", destination);

    // Additive operators bind loosest: the first '+' or '-' outside brackets splits the
    // expression, so "a*b+c" compiles a*b as the left term. Multiplicative operators are tried
    // only when no such split exists.
    if (strpbrk(e, "+^-*/|")) {
        for (int i = 0; e[i]; i++) {
            if (e[i] != '-' && e[i] != '+') continue;
            std::string left(e, size_t(i));
            if (!BracketsBalanced(left.c_str()) || !BracketsBalanced(e + i + 1)) continue;
            std::string right(e + i + 1);
            char* result = CompileAdditive(left.c_str(), right.c_str(), e[i] == '-' ? 1 : 2, dest);
            // Each branch resets `out` to this call's list, since the nested compiles repoint it.
            out = &list;
            return result;
        }
        bool done = false;
        char* result = CompileMultiplicative(e, dest, done);
        out = &list;
        if (done) return result;
    }
    bool matched = false;
    char* result = CompileCall(e, dest, matched);
    out = &list;
    if (matched) return result;

    int open = FindCharIndex(e, '(');
    if (open > 0) {
        std::string name(e, size_t(open));
        // A macro is found by the exact text before '(', and the value ExpandMacroCall returns is
        // copied before returning.
        for (const List<ShaderMacro>::Node* node = macros.first; node; node = node->next) {
            const ShaderMacro& macro = node->data;
            if (name != macro.name) continue;
            const char* contents = ParenContents(e);
            std::string arguments = contents ? contents : "";
            char* value = ExpandMacroCall(macro, arguments.c_str(), list);
            out = &list;
            return ScratchPrintf("%s", value);
        }
    }
    // A lone digit 2 to 9 is read from the multipliers registers, digit n being component n − 2 in
    // order: "3" resolves to multipliers1.y and "9" to multipliers2.w.
    if (e[0] >= '2' && e[0] <= '9' && e[1] == 0) {
        static const char* const kDigits[] = {"multipliers1.x", "multipliers1.y", "multipliers1.z",
                                              "multipliers1.w", "multipliers2.x", "multipliers2.y",
                                              "multipliers2.z", "multipliers2.w"};
        return ResolveOperand(kDigits[e[0] - '2']);
    }
    // Anything left is taken as a plain operand and resolved to its register name.
    return ResolveOperand(e);
}
