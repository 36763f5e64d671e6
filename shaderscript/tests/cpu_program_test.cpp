/*
 * Tests the CPU interpreter for vertex-shader instructions. ParseCpuOperand stores an operand's
 * kind, index and write mask in the global g_cpuOperand. CpuProgram::Emit records an instruction
 * or refuses one it cannot map, and Run executes the recorded list over registers read back
 * through OperandPointer. Before each test the fixture allocates buffers and fills c0 to c7,
 * leaving c5 valueless, and frees them afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "shaderscript/builtin_scripts.h"
#include "shaderscript/compiler.h"
#include "shaderscript/cpu_program.h"

namespace {

using Vec = std::array<float, 4>;

// Mask bits are x=1, y=2, z=4 and w=8, so .xz gives 5. A leading minus negates the kind, the
// relative c[9+a0.x] keeps index 0, and oT3, oT4, v10 and t0 get kind 0.
TEST(CpuOperands, ParseKindIndexAndMask) {
    struct Case {
        const char* text;
        int kind, index;
        uint32_t mask;
    } cases[] = {
        {"r2.xz", 1, 2, 5},  {"r11", 1, 11, 15},  {"c17", 2, 17, 15},  {"c[9+a0.x].y", 2, 0, 2},
        {"-c3.w", -2, 3, 8}, {"oPos", 10, 0, 15}, {"oD1.w", 13, 0, 8}, {"oT2", 16, 0, 15},
        {"oT3", 0, 0, 15},   {"oT4", 0, 0, 15},   {"v1", 17, 0, 15},   {"v4", 20, 0, 15},
        {"v9.xy", 9, 0, 3},  {"v10", 0, 0, 15},   {"a0.x", 19, 0, 1},  {"t0", 0, 0, 15},
    };
    for (const Case& c : cases) {
        ParseCpuOperand(c.text);
        EXPECT_EQ(g_cpuOperand.kind, c.kind) << c.text;
        EXPECT_EQ(g_cpuOperand.index, c.index) << c.text;
        EXPECT_EQ(g_cpuOperand.mask, c.mask) << c.text;
    }
}

// The fixture owns program: it is created at construction and deleted in TearDown, and
// AllocBuffers runs before any SetConstant.
struct CpuFixture : ::testing::Test {
    CpuProgram* program = new CpuProgram();
    void SetUp() override {
        program->AllocBuffers();
        program->SetConstant(0, 1, 2, 3, 4);
        program->SetConstant(1, -2, 0.5f, 3, 8);
        program->SetConstant(2, 0, 0, 1, 0);
        program->SetConstant(3, 1.7f, -1.7f, 2, -0.2f);
        program->SetConstant(4, 0.5f, 2, 0, 3);
        program->SetConstant(6, 0.5f, 0, 0, 0);
        program->SetConstant(7, -1, 2, 0, 0);
    }
    void TearDown() override {
        program->FreeBuffers();
        delete program;
    }
    Vec Register(const char* name) {
        ParseCpuOperand(name);
        const float* p = program->OperandPointer(g_cpuOperand.kind, g_cpuOperand.index);
        return Vec{p[0], p[1], p[2], p[3]};
    }
};

using CpuOperations = CpuFixture;

TEST_F(CpuOperations, ComputeOnNumbers) {
    const float kSqrt8 = 1.0f / std::sqrt(8.0f);
    // Worked values with c0=(1,2,3,4) and c1=(-2,0.5,3,8). dp3 is -2+1+9=8. rcp, exp and log of c0
    // read w=4, giving 0.25, 16 and 2. rsq of c1 gives 1/sqrt(8). sin of c0.yz takes z. lit of c4
    // gives 0.5 and 2^3=8. log of c2, whose w is 0, gives -1e9.
    struct Case {
        uint32_t opcode;
        const char* source1;
        const char* source2;
        Vec expected;
    } cases[] = {
        {kCpuMov, "c0", nullptr, {1, 2, 3, 4}},
        {kCpuAdd, "c0", "c1", {-1, 2.5f, 6, 12}},
        {kCpuSub, "c0", "c1", {3, 1.5f, 0, -4}},
        {kCpuMul, "c0", "c1", {-2, 1, 9, 32}},
        {kCpuMul, "c0", "c1.y", {0.5f, 1, 1.5f, 2}},
        {kCpuAdd, "-c0", "c1", {-3, -1.5f, 0, 4}},
        {kCpuRcp, "c0", nullptr, {0.25f, 0.25f, 0.25f, 0.25f}},
        {kCpuRsq, "c1", nullptr, {kSqrt8, kSqrt8, kSqrt8, kSqrt8}},
        {kCpuSge, "c0", "c1", {1, 1, 1, 0}},
        {kCpuSlt, "c0", "c1", {0, 0, 0, 1}},
        {kCpuMax, "c0", "c1", {1, 2, 3, 8}},
        {kCpuMin, "c0", "c1", {-2, 0.5f, 3, 4}},
        {kCpuDp3, "c0", "c1", {8, 8, 8, 8}},
        {kCpuCross, "c0", "c1", {4.5f, -9, 4.5f, 0}},
        {kCpuSin, "c0.y", nullptr, {std::sin(2.0f), std::sin(2.0f), std::sin(2.0f), std::sin(2.0f)}},
        {kCpuSin, "c0.yz", nullptr, {std::sin(3.0f), std::sin(3.0f), std::sin(3.0f), std::sin(3.0f)}},
        {kCpuCos, "c0", nullptr, {std::cos(1.0f), std::cos(1.0f), std::cos(1.0f), std::cos(1.0f)}},
        {kCpuTan, "c0.x", nullptr, {std::tan(1.0f), std::tan(1.0f), std::tan(1.0f), std::tan(1.0f)}},
        {kCpuAsin, "c6", nullptr, {std::asin(0.5f), std::asin(0.5f), std::asin(0.5f), std::asin(0.5f)}},
        {kCpuAcos, "c6.x", nullptr, {std::acos(0.5f), std::acos(0.5f), std::acos(0.5f), std::acos(0.5f)}},
        {kCpuAtan, "c1.w", nullptr, {std::atan(8.0f), std::atan(8.0f), std::atan(8.0f), std::atan(8.0f)}},
        {kCpuExp, "c0", nullptr, {16, 16, 16, 16}},
        {kCpuLog, "c0", nullptr, {2, 2, 2, 2}},
        {kCpuLog, "c2", nullptr, {-1e9f, -1e9f, -1e9f, -1e9f}},
        {kCpuTgt, "c0", "c2", {1, 2, 0, 0}},
        {kCpuFloor, "c3", nullptr, {1, -1, 2, 0}},
        {kCpuLit, "c4", nullptr, {1, 0.5f, 8, 1}},
        {kCpuLit, "c7", nullptr, {1, 0, 0, 1}},
    };
    // Resetting instructionCount means Run executes only the instruction just emitted.
    for (const Case& c : cases) {
        program->instructionCount = 0;
        ASSERT_TRUE(program->Emit(c.opcode, "r0", c.source1, c.source2)) << kCpuOperationNames[c.opcode];
        program->Run();
        Vec got = Register("r0");
        // The tolerance is 1e-5 times the expected magnitude, with a floor of 1e-5, so the -1e9
        // log case allows an error of 1e4.
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(got[size_t(i)], c.expected[size_t(i)],
                        1e-5f * std::max(1.0f, std::fabs(c.expected[size_t(i)])))
                << kCpuOperationNames[c.opcode] << " " << c.source1 << " [" << i << "]";
    }
}

TEST_F(CpuOperations, WriteMasksAndMatrices) {
    ASSERT_TRUE(program->Emit(kCpuMov, "r1", "c1", nullptr));
    // Only x and z take c0+c0 = 2 and 6; y and w keep c1's 0.5 and 8.
    ASSERT_TRUE(program->Emit(kCpuAdd, "r1.xz", "c0", "c0"));
    ASSERT_TRUE(program->Emit(kCpuSin, "r2.y", "c2.z", nullptr));
    // c5 is a matrix parameter: no value, so the matrix operations read its 4 x 4 rows.
    float* m = program->MatrixPointer(5);
    // Indices 0, 5, 10 and 15 form the diagonal, and 12 to 14 hold the move (10,20,30).
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 2.0f : 0.0f;
    m[12] = 10;
    m[13] = 20;
    m[14] = 30;
    ASSERT_TRUE(program->Emit(kCpuM4x4, "r3", "c0", "c5"));
    ASSERT_TRUE(program->Emit(kCpuM3x3, "r4", "c0", "c5"));
    program->Run();
    EXPECT_EQ(Register("r1"), (Vec{2, 0.5f, 6, 8}));
    EXPECT_EQ(Register("r2"), (Vec{0, std::sin(1.0f), 0, 0}));
    // m4x4 sums c0's components times the matrix, so x = 1*2 + 4*10 = 42 and w = 4*2 = 8. m3x3
    // skips the move and leaves w at 0.
    EXPECT_EQ(Register("r3"), (Vec{42, 84, 126, 8}));
    EXPECT_EQ(Register("r4"), (Vec{2, 4, 6, 0}));
}

TEST_F(CpuOperations, RelativeOperandsAddressTheConstantA0Selects) {
    program->SetConstant(8, 2.9f, 0, 0, 0);
    // 2.9 gives address 2, as c[1+a0.x] then reads c3.
    ASSERT_TRUE(program->Emit(kCpuMov, "a0.x", "c8.x", nullptr));
    ASSERT_TRUE(program->Emit(kCpuMov, "r0", "c[1+a0.x]", nullptr));
    ASSERT_TRUE(program->Emit(kCpuAdd, "r1", "c0", "c[2+a0.x].y"));
    program->Run();
    EXPECT_EQ(Register("r0"), (Vec{1.7f, -1.7f, 2, -0.2f}));  // c3
    EXPECT_EQ(Register("r1"), (Vec{3, 4, 5, 6}));             // c0 + c4.y

    // Out of the table: zeros rather than a read outside the program.
    program->SetConstant(8, 500, 0, 0, 0);
    // The address comes from c8 at run time, so the same recorded program now reads beyond the
    // table.
    program->Run();
    EXPECT_EQ(Register("r0"), (Vec{0, 0, 0, 0}));
}

TEST_F(CpuOperations, UnrecordableInstructionsAreRefused) {
    // Operands that parse to kind 0 have no CPU register.
    EXPECT_FALSE(program->Emit(kCpuMov, "oT3", "c0", nullptr));
    EXPECT_FALSE(program->Emit(kCpuMov, "r12", "c0", nullptr));
    EXPECT_FALSE(program->Emit(kCpuMov, "r0", "c50", nullptr));  // a constant without a value
    EXPECT_FALSE(program->Emit(kCpuAdd, "r0", "c0", "c50"));
    EXPECT_FALSE(program->Emit(kCpuMov, "r0", "c[200+a0.x]", nullptr));
    EXPECT_FALSE(program->Emit(kCpuMov, "r0", "1-c0", nullptr));
    // Refused emits record nothing. A program holding kCpuMaxInstructions instructions, 128 here,
    // refuses any more.
    EXPECT_EQ(program->instructionCount, 0u);
    for (int i = 0; i < kCpuMaxInstructions; i++) ASSERT_TRUE(program->Emit(kCpuMov, "r0", "c0", nullptr));
    EXPECT_FALSE(program->Emit(kCpuMov, "r0", "c0", nullptr));
    EXPECT_EQ(program->instructionCount, 128u);
}

TEST(CpuTarget, IntroLogoScriptRunsOnNumbers) {
    ShaderScriptCompiler* compiler = new ShaderScriptCompiler();
    compiler->Reset();
    ASSERT_TRUE(compiler->Compile(IntroLogoShaderScript, 0x4000)) << compiler->errorText;
    CpuProgram* program = compiler->cpuPrograms[0];
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->instructionCount, 14u);  // *3 needs no separate w line here
    EXPECT_EQ(compiler->cpuOutputMasks[0], 0x4u | 0x10u | 0x40u);
    // WORLD (c0) scales by 2, VIEWPROJ (c4) moves by (1, 2, 3); alpha c11, color c12.
    for (int i = 0; i < 16; i++) program->MatrixPointer(0)[i] = (i % 5 == 0) ? (i == 15 ? 1.0f : 2.0f) : 0.0f;
    program->MatrixPointer(4)[12] = 1;
    program->MatrixPointer(4)[13] = 2;
    program->MatrixPointer(4)[14] = 3;
    program->SetConstant(11, 0.5f, 0.5f, 0.5f, 0.5f);
    program->SetConstant(12, 1, 0.8f, 0.6f, 0.2f);
    float* v0 = program->OperandPointer(3, 0);
    float* v3 = program->OperandPointer(4, 0);
    v0[0] = 1, v0[1] = 1, v0[2] = 1, v0[3] = 1;
    v3[0] = 0, v3[1] = 0.3f, v3[2] = -0.4f, v3[3] = 0;
    program->Run();
    const float* oPos = program->OperandPointer(10, 0);
    const float* oD0 = program->OperandPointer(12, 0);
    const float* oT0 = program->OperandPointer(14, 0);
    EXPECT_EQ((Vec{oPos[0], oPos[1], oPos[2], oPos[3]}), (Vec{3, 4, 5, 1}));
    EXPECT_EQ((Vec{oD0[0], oD0[1], oD0[2], oD0[3]}), (Vec{0.5f, 0.4f, 0.3f, 1}));
    EXPECT_FLOAT_EQ(oT0[0], 0.5f);
    EXPECT_FLOAT_EQ(oT0[1], 0.5f + 0.5f * 0.6f);
    delete compiler;
}

TEST(CpuTarget, OperandsWithoutACpuRegisterFailTheCompile) {
    ShaderScriptCompiler* compiler = new ShaderScriptCompiler();
    compiler->Reset();
    EXPECT_FALSE(compiler->Compile("[TECHNIQUE]\n[PASS0]\n[MAPPING3]\noTexture3=iTexture0;\n", 0x4000));
    // The error quotes the translated instruction. oT3 has no CPU register, so nothing can be
    // recorded for it.
    EXPECT_EQ(std::string(compiler->errorText), "Error: CPU instruction MOV oT3,v7 not recorded");
    delete compiler;
}

}  // namespace
