#pragma once
// The CPU output form of the compiler: each instruction is recorded with pointers into the program's own
// float registers and the function that computes it.
#include <cstdint>

struct CpuProgram;
struct CpuInstruction;
using CpuHandler = void (*)(CpuProgram& program, const CpuInstruction& instruction);

enum CpuOpcode : uint32_t {
    kCpuMov,
    kCpuAdd,
    kCpuSub,
    kCpuMul,
    kCpuRcp,
    kCpuRsq,
    kCpuSge,
    kCpuSlt,
    kCpuM4x4,
    kCpuM3x3,
    kCpuCross,
    kCpuMax,
    kCpuMin,
    kCpuDp3,
    kCpuSin,
    kCpuCos,
    kCpuTan,
    kCpuAsin,
    kCpuAcos,
    kCpuAtan,
    kCpuExp,
    kCpuLog,
    kCpuTgt,
    kCpuFloor,
    kCpuLit,
    kCpuOpcodeCount
};

extern const char* const kCpuOperationNames[kCpuOpcodeCount];

constexpr int kCpuMaxInstructions = 128;
constexpr int kCpuTemporaries = 12;
constexpr int kCpuConstants = 96;
constexpr int kCpuFixedRegisters = 18;

struct CpuInstruction {
    uint32_t opcode;
    CpuHandler handler;
    float* destination;
    float* source1;
    float* source2;
    float* source2Matrix;
    uint32_t destinationMask;
    uint32_t source1Select;
    uint32_t source2Select;
    uint8_t relativeFlags;  // 1 source 1, 2 source 2: the register is displaced by a0.x when computed
    uint8_t negateFlags;    // 1 source 1, 2 source 2
};

struct CpuOperand {
    int kind;  // negative for a negated operand
    int index;
    uint32_t mask;
};
extern CpuOperand g_cpuOperand;

struct CpuProgram {
    CpuInstruction instructions[kCpuMaxInstructions];
    uint32_t instructionCount = 0;
    float fixedRegisters[kCpuFixedRegisters][4] = {};
    float matrices[kCpuConstants][16] = {};
    float constants[kCpuConstants][4] = {};
    float temporaries[kCpuTemporaries][4] = {};
    uint8_t constantSet[kCpuConstants] = {};
    void* workBuffers[5] = {};

    int AllocBuffers();
    void FreeBuffers();
    void SetConstant(int reg, float x, float y, float z, float w);
    float* OperandPointer(int kind, int index);
    float* MatrixPointer(int reg);
    // Records one instruction; false when the program is full or an operand names no register.
    bool Emit(uint32_t opcode, const char* destination, const char* source1, const char* source2);
    void Run();  // computes the recorded instructions in order
};

void ParseCpuOperand(const char* text);
float AbsFloat(float x);
