/*
 * Drives the shader assembler and ARB translator end to end. Assemble runs AssembleShader with
 * line numbering from 1 and returns either the ARB text for the shader's kind or the assembler's
 * message prefixed "error: ". Two parameterised suites feed instruction bodies and require the
 * expected ARB lines to appear in the given order. A third suite requires each bad source to fail
 * with a message that starts with the right line number. The remaining tests check instruction
 * limits, co-issued pairs, and the parsed fields for case, comments and modifier order.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/d3dx/arb_translate.h"
#include "platform/d3dx/shader_asm.h"

namespace {

// A caller-supplied shader lets a test inspect the parsed instructions afterwards; otherwise a
// local one is used and discarded.
std::string Assemble(ShaderKind kind, const std::string& text, AsmShader* shader = nullptr) {
    AsmShader local;
    AsmShader* target = shader ? shader : &local;
    std::string error;
    if (!AssembleShader(text, 1, kind, target, &error)) return "error: " + error;
    // An assembly error returns text that fails the "!!ARB" prefix assertions, so the message
    // appears in the failure output.
    return kind == ShaderKind::Vertex ? TranslateVertexShader(*target) : TranslatePixelShader(*target);
}

struct TranslationCase {
    const char* body;                   // instructions after the version line
    std::vector<const char*> expected;  // lines the ARB text must hold, in this order
};

class VertexTranslation : public ::testing::TestWithParam<TranslationCase> {};

// The three declarations are the ones the first case expects as ATTRIB lines. Each body is
// followed by "mov oPos, v0", since a vertex shader that never writes oPos is rejected.
const char* kVertexHead =
    "vs.1.1\n"
    "dcl_position v0\n"
    "dcl_normal v3\n"
    "dcl_texcoord1 v8\n";

TEST_P(VertexTranslation, KeepsDirect3DMeaning) {
    const TranslationCase& c = GetParam();
    const std::string text =
        Assemble(ShaderKind::Vertex, std::string(kVertexHead) + c.body + "\nmov oPos, v0\n");
    ASSERT_TRUE(text.starts_with("!!ARBvp1.0\n")) << text;
    ASSERT_TRUE(text.ends_with("END\n")) << text;
    // Each search starts at the previous match, so the expected lines must appear in order but may
    // have other lines between them.
    size_t at = 0;
    for (const char* line : c.expected) {
        const size_t found = text.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = found;
    }
}

// m3x3 with mask xy emits only the x and y dot products, while a full mask adds z. log first takes
// the absolute value into s0. In the address case, c[70+a0.x] lies beyond the offset ARB allows,
// so the expected text adds 64 to the saved address aVal, reloads a0, reads offset 6 (64 + 6 = 70)
// into sc1, and reloads a0 from aVal before the next indexed read.
INSTANTIATE_TEST_SUITE_P(
    Instructions, VertexTranslation,
    ::testing::Values(
        // Inputs reach the attributes of their usage.
        TranslationCase{"",
                        {"ATTRIB v0 = vertex.position;", "ATTRIB v3 = vertex.normal;",
                         "ATTRIB v8 = vertex.texcoord[1];"}},
        // m4x4 dots the row vector with four consecutive constants.
        TranslationCase{"m4x4 oPos, v0, c4",
                        {"DP4 hPos.x, v0, c[4];", "DP4 hPos.y, v0, c[5];", "DP4 hPos.z, v0, c[6];",
                         "DP4 hPos.w, v0, c[7];", "MOV result.position, hPos;"}},
        TranslationCase{"m3x3 r1.xy, v3, c0", {"DP3 r1.x, v3, c[0];", "DP3 r1.y, v3, c[1];"}},
        TranslationCase{"m3x3 r1, v3, c0\nmov oT0, r1",
                        {"DP3 r1.z, v3, c[2];", "MOV result.texcoord[0], r1;"}},
        // A short swizzle repeats its last letter; one letter replicates; negation stays in front.
        TranslationCase{"mul r0.xz, v0.yx, -c1.z\nmov oD0, r0",
                        {"MUL r0.xz, v0.yxxx, -c[1].z;", "MOV result.color.primary, r0;"}},
        // Scalar instructions read the replicated component, or w without a swizzle.
        TranslationCase{"rsq r0, v0\nrcp r1, v3.y\nexp r2, r1.x\nexpp r3.y, v0.z\nmov oD1, r3",
                        {"RSQ r0, v0.w;", "RCP r1, v3.y;", "EX2 r2, r1.x;", "EXP r3.y, v0.z;",
                         "MOV result.color.secondary, r3;"}},
        TranslationCase{"log r0.x, -v0.y\nmov oT1, r0", {"ABS s0.x, -v0.y;", "LG2 r0.x, s0.x;"}},
        TranslationCase{
            "lit r0, v0\nmad r1, r0, c2, -v3\nsge r2, r1, c0\nslt r3, r1, c0\nmin r4, r2, r3\nmax "
            "r5, r4, c1\ndp3 r6, r5, r5\ndp4 r7.w, r6, c3\nsub oT2, r7, v0",
            {"LIT r0, v0;", "MAD r1, r0, c[2], -v3;", "SGE r2, r1, c[0];", "SLT r3, r1, c[0];",
             "MIN r4, r2, r3;", "MAX r5, r4, c[1];", "DP3 r6, r5, r5;", "DP4 r7.w, r6, c[3];",
             "SUB result.texcoord[2], r7, v0;"}},
        // The address register: mov a0.x becomes ARL; a constant beyond ARB's reach is fetched with the
        // address moved and put back.
        TranslationCase{
            "mov a0.x, v0.x\nmov r0, c[a0.x + 5]\nadd r1, r0, -c[70+a0.x]\nm4x4 oT0, r1, c[a0.x]",
            {"ADDRESS a0;", "MOV aVal.x, v0.x;", "ARL a0.x, aVal.x;", "MOV r0, c[a0.x + 5];",
             "ADD s0.x, aVal.x, 64;", "ARL a0.x, s0.x;", "MOV sc1, c[a0.x + 6];", "ARL a0.x, aVal.x;",
             "ADD r1, r0, -sc1;", "DP4 result.texcoord[0].w, r1, c[a0.x + 3];"}}));

class PixelTranslation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(PixelTranslation, KeepsDirect3DMeaning) {
    const TranslationCase& c = GetParam();
    // The body is appended to a ps.1.4 header, and the final value of r0 becomes the fragment
    // colour in the trailer checked below.
    const std::string text = Assemble(ShaderKind::Pixel, std::string("ps.1.4\n") + c.body);
    ASSERT_TRUE(text.starts_with("!!ARBfp1.0\n")) << text;
    ASSERT_TRUE(text.ends_with("MOV result.color, r0;\nEND\n")) << text;
    size_t at = 0;
    for (const char* line : c.expected) {
        const size_t found = text.find(std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << text;
        at = found;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, PixelTranslation,
    ::testing::Values(
        // texld into rN samples stage N; defined constants are written into the text, others are zero.
        TranslationCase{"def c2, 0.25, 0.5, 1.0, 0\ntexld r0, t0\ntexld r3, t1\nmul r0, r0, c2",
                        {"PARAM c1 = program.env[1];", "PARAM c2 = { 0.25, 0.5, 1, 0 };",
                         "TEX r0, fragment.texcoord[0], texture[0], 2D;",
                         "TEX r3, fragment.texcoord[1], texture[3], 2D;", "MUL r0, r0, c2;"}},
        // _bx2 expands 0..1 to -1..1 before the dot product.
        TranslationCase{"texld r1, t0\ntexld r2, t1\ndp3 r0, r1_bx2, r2_bx2",
                        {"MAD s0, r1, k.w, -k.z;", "MAD s1, r2, k.w, -k.z;", "DP3 r0, s0, s1;"}},
        // Complement of a replicated alpha; _x2 then _sat on the result, under the write mask.
        TranslationCase{"texld r1, t0\nmul_x2_sat r0.rgb, r1, 1-r1.a\nmov r0.a, -v0.b",
                        {"SUB s1, k.z, r1.w;", "MUL sx, r1, s1;", "MUL_SAT r0.xyz, sx, k.w;",
                         "MOV r0.w, -fragment.color.primary.z;"}},
        TranslationCase{"texld r1, t0\nadd_sat r0, r1_x2, v1",
                        {"ADD s0, r1, r1;", "ADD_SAT r0, s0, fragment.color.secondary;"}},
        // cmp picks the second source where the first is >= 0, cnd where it is > 0.5.
        TranslationCase{
            "texld r1, t0\ntexld r2, t1\ncmp r3, r1, r2, v0\ncnd r0, r3.a, r1, r2",
            {"CMP r3, r1, fragment.color.primary, r2;", "SUB sc, k.y, r3.w;", "CMP r0, sc, r1, r2;"}},
        TranslationCase{"texld r1, t0\ntexld r2, t1\nlrp r0, v0.a, r1, r2",
                        {"LRP r0, fragment.color.primary.w, r1, r2;"}},
        // Coordinates as data, then a dependent read in the second phase.
        TranslationCase{
            "texcrd r1.rgb, t3\ntexcrd r2, t0\nadd r2.rgb, r2, r1\nphase\ntexld r0, r2\ntexld r4, t1\nmul "
            "r0, r0, r4",
            {"MOV r1.xyz, fragment.texcoord[3];", "MOV r2.xyz, fragment.texcoord[0];", "MOV r2.w, k.z;",
             "ADD r2.xyz, r2, r1;", "TEX r0, r2, texture[0], 2D;",
             "TEX r4, fragment.texcoord[1], texture[4], 2D;"}}));

struct ErrorCase {
    ShaderKind kind;
    const char* text;
    int line;  // with the text's first line numbered 10
    const char* message;
};

class AssemblyErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(AssemblyErrors, NameTheLine) {
    const ErrorCase& c = GetParam();
    AsmShader shader;
    std::string error;
    ASSERT_FALSE(AssembleShader(c.text, 10, c.kind, &shader, &error));
    EXPECT_TRUE(error.starts_with("line " + std::to_string(c.line) + ": ")) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
}

const auto V = ShaderKind::Vertex;
const auto P = ShaderKind::Pixel;

INSTANTIATE_TEST_SUITE_P(
    Cases, AssemblyErrors,
    ::testing::Values(
        ErrorCase{V, "ps.1.4\nmov r0, v0", 10, "expected vs.1.1"}, ErrorCase{V, "", 10, "expected vs.1.1"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\n\nmov oPos, r3", 13, "r3 is read before"},
        ErrorCase{V, "vs.1.1\nmov oPos, v0", 11, "v0 is not declared"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov oPos, c96", 12, "c96 out of range"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov r12, v0", 12, "r12 out of range"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov oPos, c[a0.x]", 12, "a0 is read before"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov a0, v0", 12, "mov a0.x"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov r0, v0", 12, "oPos is never written"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nlrp oPos, v0, v0, v0", 12, "unknown instruction"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov oPos, v0.xq", 12, "bad swizzle"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov oPos.yx, v0", 12, "bad write mask"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nadd oPos, v0", 12, "takes 3 operands"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov r0, v0\nm4x4 r0, r0, c0", 13, "its own source"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c93", 12, "runs past"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\ndcl_normal v0", 12, "declared twice"},
        ErrorCase{V, "vs.1.1\ndcl_fog v1", 11, "unknown declaration"},
        ErrorCase{V, "vs.1.1\ndcl_texcoord8 v1", 11, "dcl_texcoord8 is not supported"},
        ErrorCase{V, "vs.1.1\ndcl_position2 v1", 11, "dcl_position2 is not supported"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov_sat oPos, v0", 12, "modifier"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov oPos, 1-v0", 12, "1-"},
        ErrorCase{P, "ps.1.4\ntexld r0, t0\nmov r1, r0\ntexld r2, t1", 13, "after arithmetic"},
        ErrorCase{P, "ps.1.4\ntexcrd r1, t0\ntexld r0, r1", 12, "phase marker"},
        ErrorCase{P, "ps.1.4\ntexld r0, t0\nphase\nphase", 13, "a second phase"},
        ErrorCase{P, "ps.1.4\nmov r0, t0", 11, "t registers are read only"},
        ErrorCase{P, "ps.1.4\ntexld r6, t0", 11, "r6 out of range"},
        ErrorCase{P, "ps.1.4\ntexld r1, t0", 11, "r0 is never written"},
        ErrorCase{P, "ps.1.4\nmov r0, c8", 11, "c8 out of range"},
        ErrorCase{P, "ps.1.4\ntexld r0, t0\nmov r0, r0_bias", 12, "unknown modifier"},
        ErrorCase{P, "ps.1.4\ntexld r0, t0\nmul_x4 r0, r0, r0", 12, "bad instruction modifier"},
        ErrorCase{P, "ps.1.4\ndef c0, 1, 2, 3", 11, "four values"},
        ErrorCase{P, "ps.1.4\ndef c0, 1, 2, x, 4", 11, "bad number"},
        ErrorCase{P, "ps.1.4\ndef c8, 1, 1, 1, 1", 11, "c8 out of range"},
        ErrorCase{P, "ps.1.4\ndef c100000, 1, 1, 1, 1", 11, "c100000 out of range"},
        ErrorCase{P, "ps.1.4\nm4x4 r0, v0, c0", 11, "unknown instruction"},
        ErrorCase{P, "ps.1.4\nmov r0, v0,", 11, "empty operand"},
        // Co-issue: a colour and an alpha half sharing one slot, neither reading the other's result.
        ErrorCase{P, "ps.1.4\n+mov r0, v0", 11, "needs an arithmetic instruction before it"},
        ErrorCase{P, "ps.1.4\ntexld r0, t0\n+mov r0.a, v0", 12, "needs an arithmetic instruction"},
        ErrorCase{P, "ps.1.4\nmov r0.rgb, v0\n+mov r1, v1", 12, "colour and alpha apart"},
        ErrorCase{P, "ps.1.4\nmov r0.a, v0\n+mov r1.a, v1", 12, "colour and alpha apart"},
        ErrorCase{P, "ps.1.4\nmov r0.rgb, v0\n+mov r0.a, r0.b", 12, "reads what its partner writes"},
        ErrorCase{P, "ps.1.4\nmov r0.rgb, v0\n+dp3 r0.a, r0, v1", 12, "reads what its partner writes"},
        ErrorCase{P, "ps.1.4\nmov r0.rgb, v0\n+mov r1.a, v0\n+mov r2.a, v1", 13, "needs an arithmetic"},
        ErrorCase{P, "ps.1.4\nmov r0, v0\nphase\n+mov r0.a, v1", 13, "needs an arithmetic"},
        ErrorCase{P, "ps.1.4\n+def c0, 1, 2, 3, 4", 11, "only an arithmetic instruction"},
        ErrorCase{P, "ps.1.4\nmov r0, v0\n+", 12, "'+' without an instruction"},
        ErrorCase{V, "vs.1.1\ndcl_position v0\nmov oPos, v0\n+mov oD0, v0", 13, "co-issue"}));

TEST(AssemblyLimits, VertexSlotsAndPixelArithmeticPerPhase) {
    std::string vs = "vs.1.1\ndcl_position v0\n";
    // 128 instructions assemble, and a 129th fails with a message naming 128.
    for (int i = 0; i < 128; ++i) vs += "mov oPos, v0\n";
    AsmShader shader;
    std::string error;
    EXPECT_TRUE(AssembleShader(vs, 1, ShaderKind::Vertex, &shader, &error)) << error;
    vs += "mov oPos, v0\n";
    shader = AsmShader();
    EXPECT_FALSE(AssembleShader(vs, 1, ShaderKind::Vertex, &shader, &error));
    EXPECT_NE(error.find("128"), std::string::npos) << error;

    std::string ps = "ps.1.4\ntexld r0, t0\n";
    // Eight arithmetic instructions fill the first phase. The limit is per phase, so the mov after
    // the phase marker is accepted.
    for (int i = 0; i < 8; ++i) ps += "add r0, r0, v0\n";
    shader = AsmShader();
    EXPECT_TRUE(
        AssembleShader(ps + "phase\ntexld r1, r0\nmov r0, r1\n", 1, ShaderKind::Pixel, &shader, &error))
        << error;
    shader = AsmShader();
    EXPECT_FALSE(AssembleShader(ps + "mov r0, v0\n", 1, ShaderKind::Pixel, &shader, &error));
    EXPECT_EQ(error, "line 11: more than 8 arithmetic instructions");
}

TEST(AssemblyLimits, CoIssuedPairsShareOneArithmeticSlot) {
    std::string ps = "ps.1.4\ntexld r0, t0\n";
    // Each colour/alpha pair takes one arithmetic slot, so eight pairs fill the phase.
    for (int i = 0; i < 8; ++i) ps += "mul r1.rgb, r0, v0\n + add r1.a, r0.a, v1\n";
    AsmShader shader;
    std::string error;
    // A third '+' half after a complete pair is rejected.
    EXPECT_FALSE(AssembleShader(ps + "+mov r2.a, v0\n", 1, ShaderKind::Pixel, &shader, &error));
    shader = AsmShader();
    ASSERT_TRUE(AssembleShader(ps, 1, ShaderKind::Pixel, &shader, &error)) << error;
    // One texld plus sixteen halves gives 17 instructions. Only the second half of each pair is
    // marked coIssued, and the r1.a mask is stored as 0x8.
    ASSERT_EQ(shader.code.size(), 17u);
    EXPECT_FALSE(shader.code[1].coIssued);
    EXPECT_TRUE(shader.code[2].coIssued);
    EXPECT_EQ(shader.code[2].dest.mask, 0x8);
    // The alpha half may read the colour half's source register, and the colour half its partner's.
    shader = AsmShader();
    EXPECT_TRUE(AssembleShader("ps.1.4\ntexld r0, t0\nmul r0.rgb, r0, r0.a\n+mov r0.a, r0.a\n", 1,
                               ShaderKind::Pixel, &shader, &error))
        << error;
    shader = AsmShader();
    // A ninth instruction after eight pairs exceeds the slot count.
    EXPECT_FALSE(AssembleShader(ps + "mov r2, v0\n", 1, ShaderKind::Pixel, &shader, &error));
    EXPECT_NE(error.find("more than 8 arithmetic instructions"), std::string::npos) << error;
}

TEST(AssemblySyntax, CommentsCaseAndModifierOrder) {
    AsmShader shader;
    std::string error;
    ASSERT_TRUE(
        AssembleShader("PS_1_4 // header\n; a comment line\nTEXLD R1, T0\nMUL r0, r1.a_bx2, r1_BX2.b ; tail",
                       1, ShaderKind::Pixel, &shader, &error))
        << error;
    // Comment-only lines produce no instruction, leaving texld and mul.
    ASSERT_EQ(shader.code.size(), 2u);
    const AsmInstruction& mul = shader.code[1];
    EXPECT_EQ(mul.src[0].modifier, SrcModifier::Bx2);
    // A single-letter swizzle replicates its component index: .a is 3 in all four slots and .b is
    // 2.
    EXPECT_EQ(mul.src[0].swizzle, (std::array<std::uint8_t, 4>{3, 3, 3, 3}));
    EXPECT_EQ(mul.src[1].modifier, SrcModifier::Bx2);
    EXPECT_EQ(mul.src[1].swizzle, (std::array<std::uint8_t, 4>{2, 2, 2, 2}));
    EXPECT_EQ(mul.line, 4);
}

}  // namespace
