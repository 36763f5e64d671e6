/*
 * Records and runs a small register program on the CPU. Emit parses each operand's text with
 * ParseCpuOperand, which leaves its kind, index and mask in the global g_cpuOperand. It turns that
 * into a pointer into the program's own temporaries, constants, matrices or fixed registers, and
 * stores the pointers with a handler chosen for the opcode. Run then calls the handlers in
 * recording order; each one fetches its sources (applying a0.x displacement, component broadcast
 * and negation), computes four floats and stores them through the destination mask. Constants must
 * be given with SetConstant after AllocBuffers and before the instructions that read them are
 * emitted, because Emit consults constantSet.
 */
#include "shaderscript/cpu_program.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shaderscript/text.h"

// Indexed by CpuOpcode, so the order must follow that enum; the compiler puts these names into its
// failure messages.
const char* const kCpuOperationNames[kCpuOpcodeCount] = {
    "MOV", "ADD", "SUB", "MUL", "RCP",  "RSQ",  "SGE",  "SLT", "M4X4", "M3X3", "CROSS", "MAX", "MIN",
    "DP3", "SIN", "COS", "TAN", "ASIN", "ACOS", "ATAN", "EXP", "LOG",  "TGT",  "FLOOR", "LIT"};

// Each ParseCpuOperand call overwrites it, so Emit reads the fields of one operand before parsing
// the next.
CpuOperand g_cpuOperand;

float AbsFloat(float x) {
    return x >= 0 ? x : -x;
}

namespace {

// Operand kinds shared by ParseCpuOperand and OperandPointer. kKindAddress is the last entry of
// kFixedKinds, so a0 lives in the last fixed register, which is the one Displace reads.
constexpr int kKindTemporary = 1;
constexpr int kKindConstant = 2;
constexpr int kKindAddress = 19;
// Fixed registers in storage order, by register kind.
constexpr int kFixedKinds[kCpuFixedRegisters] = {3,  4,  5,  6,  7,  8,  9,  17, 18,
                                                 20, 10, 11, 12, 13, 14, 15, 16, 19};

struct Vec4 {
    float v[4];
};

// A relative operand addresses the constant (or matrix) a0.x registers after the recorded one; outside the
// table it reads zeros.
const float* Displace(CpuProgram& program, const float* base, bool relative, bool matrix) {
    if (!relative || !base) return base;
    // The register number is recovered from the pointer's distance to the start of its table: 4
    // floats per constant, 16 per matrix. Example: a source recorded as constants[9] with a0.x =
    // 2.7 floors to 2 and reads constants[11]; with a0.x = -0.5 it floors to -1 and reads
    // constants[8].
    int offset = int(std::floor(program.fixedRegisters[kCpuFixedRegisters - 1][0]));
    static const float zeros[16] = {};
    if (matrix) {
        long reg = (base - &program.matrices[0][0]) / 16 + offset;
        return reg >= 0 && reg < kCpuConstants ? program.matrices[reg] : zeros;
    }
    long reg = (base - &program.constants[0][0]) / 4 + offset;
    return reg >= 0 && reg < kCpuConstants ? program.constants[reg] : zeros;
}

Vec4 Fetch(CpuProgram& program, const CpuInstruction& in, int which) {
    const float* p = which == 1 ? in.source1 : in.source2;
    uint32_t select = which == 1 ? in.source1Select : in.source2Select;
    p = Displace(program, p, in.relativeFlags & which, false);
    Vec4 r{};
    // A missing source reads as zeros.
    if (!p) return r;
    // A select naming exactly one component broadcasts it, so .y reads (y,y,y,y). Any other mask,
    // including the full 15 and multi-letter ones such as .xy (3), reads the four components in
    // place.
    int single = select == 1 ? 0 : select == 2 ? 1 : select == 4 ? 2 : select == 8 ? 3 : -1;
    for (int i = 0; i < 4; i++) r.v[i] = single >= 0 ? p[single] : p[i];
    if (in.negateFlags & which)
        for (float& f : r.v) f = -f;
    return r;
}

// The component that the trigonometric operations read: x for a full select, else the last one selected.
float SelectedComponent(CpuProgram& program, const CpuInstruction& in) {
    Vec4 a = Fetch(program, in, 1);
    if (in.source1Select == 15) return a.v[0];
    // Example: select .xz is mask 5, whose highest bit picks z. A one-letter select was already
    // broadcast by Fetch, so any index gives that letter.
    for (int i = 3; i >= 0; i--)
        if (in.source1Select & (1u << i)) return a.v[i];
    return a.v[0];
}

void Store(const CpuInstruction& in, const Vec4& r, bool masked) {
    // Without the mask every component is written, which FullHandler and LitHandler rely on.
    for (int i = 0; i < 4; i++)
        if (!masked || (in.destinationMask & (1u << i))) in.destination[i] = r.v[i];
}

template <typename F>
Vec4 PerComponent(CpuProgram& program, const CpuInstruction& in, F f) {
    Vec4 a = Fetch(program, in, 1), b = Fetch(program, in, 2), r;
    for (int i = 0; i < 4; i++) r.v[i] = f(a.v[i], b.v[i]);
    return r;
}

Vec4 Splat(float f) {
    return Vec4{{f, f, f, f}};
}

Vec4 Compute(CpuProgram& program, const CpuInstruction& in) {
    // Source 1 is fetched for every opcode; opcodes with a second source fetch it in their own
    // case.
    Vec4 a = Fetch(program, in, 1);
    switch (in.opcode) {
        case kCpuMov:
            return a;
        case kCpuAdd:
            return PerComponent(program, in, [](float x, float y) { return x + y; });
        case kCpuSub:
            return PerComponent(program, in, [](float x, float y) { return x - y; });
        case kCpuMul:
            return PerComponent(program, in, [](float x, float y) { return x * y; });
        case kCpuRcp:
            // RCP, RSQ, EXP and LOG read the w of source 1, and a one-component select such as .x
            // has already been broadcast into w by Fetch. RSQ takes the absolute value first, so
            // -4 gives 0.5.
            return Splat(1.0f / a.v[3]);
        case kCpuRsq:
            return Splat(1.0f / std::sqrt(AbsFloat(a.v[3])));
        case kCpuSge:
            return PerComponent(program, in, [](float x, float y) { return x >= y ? 1.0f : 0.0f; });
        case kCpuSlt:
            return PerComponent(program, in, [](float x, float y) { return x < y ? 1.0f : 0.0f; });
        case kCpuMax:
            return PerComponent(program, in, [](float x, float y) { return x > y ? x : y; });
        case kCpuMin:
            return PerComponent(program, in, [](float x, float y) { return x < y ? x : y; });
        case kCpuM4x4:
        case kCpuM3x3: {
            // The matrix is read as four floats per row, and result component col sums
            // a[row]·m[row][col]. M3X3 uses the top-left 3×3 and leaves w at 0.
            const float* m = Displace(program, in.source2Matrix, in.relativeFlags & 2, true);
            Vec4 r{};
            int n = in.opcode == kCpuM4x4 ? 4 : 3;
            for (int col = 0; col < n; col++)
                for (int row = 0; row < n; row++) r.v[col] += a.v[row] * m[row * 4 + col];
            return r;
        }
        case kCpuCross: {
            Vec4 b = Fetch(program, in, 2);
            // The w of the result is 0.
            return Vec4{{a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
                         a.v[0] * b.v[1] - a.v[1] * b.v[0], 0}};
        }
        case kCpuDp3: {
            Vec4 b = Fetch(program, in, 2);
            return Splat(a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2]);
        }
        case kCpuSin:
            return Splat(std::sin(SelectedComponent(program, in)));
        case kCpuCos:
            return Splat(std::cos(SelectedComponent(program, in)));
        case kCpuTan:
            return Splat(std::tan(SelectedComponent(program, in)));
        case kCpuAsin:
            return Splat(std::asin(SelectedComponent(program, in)));
        case kCpuAcos:
            return Splat(std::acos(SelectedComponent(program, in)));
        case kCpuAtan:
            return Splat(std::atan(SelectedComponent(program, in)));
        case kCpuExp:
            return Splat(std::exp2(a.v[3]));
        case kCpuLog:
            // LOG of 0 returns -1e9 instead of log2's minus infinity; other inputs use |w|, so -8
            // gives 3.
            return Splat(a.v[3] == 0 ? -1000000000.0f : std::log2(AbsFloat(a.v[3])));
        case kCpuTgt: {
            Vec4 b = Fetch(program, in, 2);
            float d = a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
            // Removes from a its part along b, a − (a·b)b over xyz with w 0: a = (1,1,0) and b =
            // (1,0,0) give (0,1,0).
            return Vec4{{a.v[0] - d * b.v[0], a.v[1] - d * b.v[1], a.v[2] - d * b.v[2], 0}};
        }
        case kCpuFloor:
            // Each component is truncated toward zero: 2.7 gives 2 and -2.7 gives -2.
            return Vec4{{std::trunc(a.v[0]), std::trunc(a.v[1]), std::trunc(a.v[2]), std::trunc(a.v[3])}};
        case kCpuLit: {
            // Result (1, diffuse, specular, 1): a = (0.5, 0.25, 0, 2) gives (1, 0.5, 0.0625, 1).
            // The exponent in w is clamped to ±127.9961; both middle terms stay 0 when a.x is not
            // positive, and the specular term also when a.y is not.
            Vec4 r{{1, 0, 0, 1}};
            if (a.v[0] > 0) {
                r.v[1] = a.v[0];
                if (a.v[1] > 0) {
                    float power = a.v[3] > 127.9961f ? 127.9961f : a.v[3] < -127.9961f ? -127.9961f : a.v[3];
                    r.v[2] = std::pow(a.v[1], power);
                }
            }
            return r;
        }
        default:
            return a;
    }
}

void FullHandler(CpuProgram& program, const CpuInstruction& in) {
    Store(in, Compute(program, in), false);
}
void MaskedHandler(CpuProgram& program, const CpuInstruction& in) {
    Store(in, Compute(program, in), true);
}
// LIT stores all four components whatever the destination mask.
void LitHandler(CpuProgram& program, const CpuInstruction& in) {
    Store(in, Compute(program, in), false);
}

bool IsMatrixOp(uint32_t opcode) {
    return opcode == kCpuM4x4 || opcode == kCpuM3x3;
}

// The opcodes for which Emit requires a vector source 2.
bool IsBinaryOp(uint32_t opcode) {
    switch (opcode) {
        case kCpuAdd:
        case kCpuSub:
        case kCpuMul:
        case kCpuSge:
        case kCpuSlt:
        case kCpuCross:
        case kCpuMax:
        case kCpuMin:
        case kCpuDp3:
        case kCpuTgt:
            return true;
        default:
            return false;
    }
}

// The register offset written inside the brackets of a relative operand: "c[9+a0.x]" gives 9.
int RelativeOffset(const char* text) {
    // Only a number directly after '[' is read; text that starts otherwise gives 0.
    int open = FindCharIndex(text, '[');
    int n = 0;
    sscanf(text + open + 1, "%d", &n);
    return n;
}

}  // namespace

void ParseCpuOperand(const char* text) {
    // Example: "-r2.xy" leaves kind -1 (a negated temporary), index 2 and mask 3; with no swizzle
    // the mask stays 15.
    g_cpuOperand = {0, 0, 15};
    int sign = 1;
    if (text[0] == '-') {
        sign = -1;
        text++;
    }
    // The swizzle is looked for after any ']', so the '.' of a0.x inside c[9+a0.x] is not read as
    // one.
    int close = FindCharIndex(text, ']');
    const char* swizzle = close >= 0 ? text + close : text;
    int point = FindCharIndex(swizzle, '.');
    if (point >= 0) {
        uint32_t mask = 0;
        // Letters are ORed into the mask, so order and repeats are lost: .zx and .xzz both give 5.
        // The letters rgba are not recognised here.
        for (const char* c = swizzle + point + 1; *c; c++) {
            if (*c == 'x' || *c == 'X') mask |= 1;
            if (*c == 'y' || *c == 'Y') mask |= 2;
            if (*c == 'z' || *c == 'Z') mask |= 4;
            if (*c == 'w' || *c == 'W') mask |= 8;
        }
        g_cpuOperand.mask = mask;
    }
    char name[64];
    int length = 0;
    while (text[length] && text[length] != '[' && text[length] != '.' && length < 63) length++;
    memcpy(name, text, size_t(length));
    name[length] = 0;
    int kind = 0, index = 0;
    // A name matching no case keeps kind 0, which OperandPointer maps to no register, so Emit
    // rejects it.
    switch (name[0]) {
        case 'r':
            kind = kKindTemporary;
            sscanf(name + 1, "%d", &index);
            break;
        case 'c':
            kind = kKindConstant;
            // For a relative constant the index stays 0; Emit takes the base register from
            // RelativeOffset instead.
            if (close < 0) sscanf(name + 1, "%d", &index);
            break;
        case 'o':
            if (strcmp(name, "oPos") == 0) kind = 10;
            if (strcmp(name, "oD0") == 0) kind = 12;
            if (strcmp(name, "oD1") == 0) kind = 13;
            if (strcmp(name, "oT0") == 0) kind = 14;
            if (strcmp(name, "oT1") == 0) kind = 15;
            if (strcmp(name, "oT2") == 0) kind = 16;
            break;
        case 'v': {
            int n = -1;
            sscanf(name + 1, "%d", &n);
            // vN maps to a register kind through this table; numbers outside 0..9 leave kind 0.
            static const int kinds[10] = {3, 17, 18, 4, 20, 5, 6, 7, 8, 9};
            if (n >= 0 && n <= 9) kind = kinds[n];
            break;
        }
        case 'a':
            kind = kKindAddress;
            break;
        default:
            break;
    }
    g_cpuOperand.kind = kind * sign;
    g_cpuOperand.index = index;
}

int CpuProgram::AllocBuffers() {
    static const size_t sizes[5] = {240000, 320000, 320000, 160000, 160000};
    for (int i = 0; i < 5; i++) workBuffers[i] = malloc(sizes[i]);
    // Clears every constantSet flag, so constants must be given again with SetConstant before Emit
    // can use them as vector sources.
    memset(constantSet, 0, sizeof constantSet);
    return 0;
}

void CpuProgram::FreeBuffers() {
    for (void*& buffer : workBuffers) {
        free(buffer);
        buffer = nullptr;
    }
    // Discards the recorded instructions too; constants and registers keep their values.
    instructionCount = 0;
}

// Registers outside 0..95 are ignored without notice. Setting one marks it, which lets Emit accept
// it as a vector operand.
void CpuProgram::SetConstant(int reg, float x, float y, float z, float w) {
    if (reg < 0 || reg >= kCpuConstants) return;
    constants[reg][0] = x;
    constants[reg][1] = y;
    constants[reg][2] = z;
    constants[reg][3] = w;
    constantSet[reg] = 1;
}

// Constants never set yield null, which makes Emit reject them as vector sources. Fixed registers
// are found by their kind's position in kFixedKinds.
float* CpuProgram::OperandPointer(int kind, int index) {
    if (kind == kKindTemporary) return index >= 0 && index < kCpuTemporaries ? temporaries[index] : nullptr;
    if (kind == kKindConstant)
        return index >= 0 && index < kCpuConstants && constantSet[index] ? constants[index] : nullptr;
    for (int i = 0; i < kCpuFixedRegisters; i++)
        if (kFixedKinds[i] == kind) return fixedRegisters[i];
    return nullptr;
}

float* CpuProgram::MatrixPointer(int reg) {
    return reg >= 0 && reg < kCpuConstants ? matrices[reg] : nullptr;
}

// The stored pointers address this object's own arrays, so a copy of the CpuProgram would still
// read and write the original's registers. When Emit returns false nothing is recorded and
// instructionCount is unchanged.
bool CpuProgram::Emit(uint32_t opcode, const char* destination, const char* source1, const char* source2) {
    if (instructionCount >= kCpuMaxInstructions || opcode >= kCpuOpcodeCount) return false;
    CpuInstruction in{};
    in.opcode = opcode;
    ParseCpuOperand(destination);
    in.destination = OperandPointer(g_cpuOperand.kind, g_cpuOperand.index);
    in.destinationMask = g_cpuOperand.mask;
    if (!in.destination) return false;

    bool relative = FindCharIndex(source1, '[') >= 0;
    int offset = relative ? RelativeOffset(source1) : 0;
    ParseCpuOperand(source1);
    if (g_cpuOperand.kind < 0) in.negateFlags |= 1;
    int kind = g_cpuOperand.kind < 0 ? -g_cpuOperand.kind : g_cpuOperand.kind;
    // A relative source 1 must be a constant. Its pointer is the base constants[offset] whether or
    // not that constant is set, and a0.x is added when it runs. Any other relative kind, or an
    // offset outside 0..95, leaves the source null and fails.
    if (relative) {
        in.relativeFlags |= 1;
        in.source1 =
            kind == kKindConstant ? constants[offset >= 0 && offset < kCpuConstants ? offset : 0] : nullptr;
        if (offset < 0 || offset >= kCpuConstants) in.source1 = nullptr;
    } else {
        in.source1 = OperandPointer(kind, g_cpuOperand.index);
    }
    in.source1Select = g_cpuOperand.mask;
    if (!in.source1) return false;

    if (source2) {
        relative = FindCharIndex(source2, '[') >= 0;
        offset = relative ? RelativeOffset(source2) : 0;
        ParseCpuOperand(source2);
        if (g_cpuOperand.kind < 0) in.negateFlags |= 2;
        kind = g_cpuOperand.kind < 0 ? -g_cpuOperand.kind : g_cpuOperand.kind;
        int reg = relative ? offset : g_cpuOperand.index;
        if (relative) in.relativeFlags |= 2;
        // Example: "M4X4 r0,v0,c4" takes matrices[4] in every case, but "DP3 r0,r1,c4" needs c4
        // set, since an unset constant gives no vector and the binary check below then fails.
        if (kind == kKindConstant) {
            if (reg < 0 || reg >= kCpuConstants) return false;
            // A constant without a value (a matrix parameter) is read through its matrix.
            in.source2 = constantSet[reg] ? constants[reg] : nullptr;
            if (!constantSet[reg] || IsMatrixOp(opcode)) in.source2Matrix = matrices[reg];
        } else if (!relative) {
            in.source2 = OperandPointer(kind, g_cpuOperand.index);
        }
        in.source2Select = g_cpuOperand.mask;
    }
    // Matrix opcodes need a constant as source 2, since only that branch sets source2Matrix;
    // binary opcodes need a vector source 2.
    if (IsMatrixOp(opcode) && !in.source2Matrix) return false;
    if (IsBinaryOp(opcode) && !in.source2) return false;

    // Operations up to DP3 have a faster handler for a full write mask; the others honour the mask.
    if (opcode == kCpuLit)
        in.handler = LitHandler;
    else
        in.handler = opcode <= kCpuDp3 && in.destinationMask == 15 ? FullHandler : MaskedHandler;
    instructions[instructionCount++] = in;
    return true;
}

void CpuProgram::Run() {
    // Instructions run in recording order, so a later one sees the results that earlier ones left
    // in shared temporaries.
    for (uint32_t i = 0; i < instructionCount; i++) instructions[i].handler(*this, instructions[i]);
}
