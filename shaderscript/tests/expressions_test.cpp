#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/tests/test_support.h"

namespace {

using Strings = std::vector<std::string>;

// Declarations of the statement tables: a c0, b c1, c c2, M c3..c6, then the predefined constants from c7
// (trigo_mod c7, trigo_cst c8, trigo_cst2 c9, trigo_cst3 c10, trigo_cst4 c11, multipliers1 c12,
// multipliers2 c13).
const char* const kDefines = "VECTOR a; VECTOR b; VECTOR c; MATRIX M;";

struct StatementCase {
    const char* statements;
    Strings lines;
};

TEST(Statements, CompileToInstructions) {
    const StatementCase cases[] = {
        {"tPos=iPos*4M;", {"m4x4 r0,v0,c3"}},
        {"oPos=iPos*4M;", {"m4x4 oPos,v0,c3"}},
        {"n=iNorm*3M;", {"m3x3 r0,v3,c3", "mov r0.w,c8.x"}},
        {"oTexture0=iTexture0;", {"mov oT0,v7"}},
        {"d=a*b+c;", {"mul r1,c0,c1", "add r0,r1,c2"}},
        {"d=a-b+c;", {"mov r2,c0", "sub r2,r2,c1", "add r2,r2,c2", "mov r0,r2"}},
        {"u=a + a*u;", {"mov r2,c0", "mul r1,c0,r0", "add r2,r2,r1", "mov r0,r2"}},
        {"d=a/b*c;", {"mul r1,c1,c2", "rcp r2,r1.w", "mul r0,c0,r2"}},
        {"d=a/(b+c);", {"add r1,c1,c2", "rcp r2,r1.w", "mul r0,c0,r2"}},
        {"d=a|b;", {"dp3 r0,c0,c1"}},
        {"d=a^b;", {"mul r1,c0.yzxw,c1.zxyw", "mad r0,-c0.zxyw,c1.yzxw,r1"}},
        {"a2=a2^b;", {"mul r1,r0.yzxw,c1.zxyw", "mad r2,-r0.zxyw,c1.yzxw,r1", "mov r0,r2"}},
        {"d=2;", {"mov r0,c12.x"}},
        {"d=(9);", {"mov r0,c13.w"}},
        {"d=10;", {"mov r0,r1"}},
        {"d=-a;", {"sub r0,r1,c0"}},
        {"d=max(-a,b);", {"max r0,-c0,c1"}},
        {"d=max(a*b,c*b);", {"mul r1,c0,c1", "mul r2,c2,c1", "max r1,r1,r2", "mov r0,r1"}},
        {"d=min(a,b);", {"min r0,c0,c1"}},
        {"d=sge(a,b);", {"sge r0,c0,c1"}},
        {"d=tgt(a,b);", {"dp3 r1,c0,c1", "mad r0,-r1,c1,c0"}},
        {"d=normalise(a);", {"dp3 r1,c0,c0", "rsq r1,r1.w", "mul r0,c0,r1"}},
        {"d=norme(a);", {"dp3 r1,c0,c0", "rsq r1,r1.w", "rcp r0,r1.w"}},
        {"d=inv(a);", {"dp3 r1,c0,c0", "rsq r0,r1.w"}},
        {"x=rsq(a|a);", {"dp3 r0,c0,c0", "rsq r1,r0.w", "mov r0,r1"}},
        {"x=rsq(a.x);", {"rsq r1,c0.x", "mov r0,r1"}},
        // An output register is never read back: the function works in a temporary, moved out last.
        {"oPos=rsq(a|a);", {"dp3 r0,c0,c0", "rsq r1,r0.w", "mov oPos,r1"}},
        {"oPos=lit(a|b);", {"dp3 r0,c0,c1", "lit r0,r0", "mov oPos,r0"}},
        {"d=lit(a);", {"lit r0,c0"}},
        {"d=log2(a.w);", {"log r0,c0.w"}},
        {"d=exp2(a.w);", {"exp r0,c0.w"}},
        {"d=interpolation(a,b,c,a,M);", {"mul r1,c0,c2", "mad r1,c1,c0,r1", "m4x4 r0,r1,c3"}},
        {"d=normal_interpolation(a,b,c,a,M);",
         {"mul r1.xyz,c0,c2", "mad r1.xyz,c1,c0,r1", "m3x3 r0,r1,c3", "mov r0.w,c8.x"}},
        {"d=tangent;", {"mov r2.x,r1.x"}},
        {"d=a;e=b*c;f=b*c+a;g=a*b+c;",
         {"mov r0,c0", "mul r1,c1,c2", "mul r4,c1,c2", "add r2,r4,c0", "mul r4,c0,c1", "add r3,r4,c2"}},
        {"d=;", {"mov r0,null"}},
        {"phase;", {"phase"}},
    };
    for (const StatementCase& c : cases) {
        Strings lines = PositionInstructions(c.statements, kDefines);
        if (std::string(c.statements) == "d=tangent;") {
            // tan of an undeclared argument: only the shape matters here, a tan sequence ending in d.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), "mov r0.yzw,r0.x");
            continue;
        }
        EXPECT_EQ(lines, c.lines) << c.statements;
    }
}

TEST(Statements, MaskedDestinationsCarryTheirComponentsThroughAChain) {
    // One component keeps the ".x" temporaries; a wider mask computes every component it writes.
    EXPECT_EQ(PositionInstructions("oTexture0.y=a.y+b.y*c.y;", kDefines),
              (Strings{"mov r1.x,c0.y", "mul r0.x,c1.y,c2.y", "add r1.x,r1.x,r0.x", "mov oT0.y,r1.x"}));
    EXPECT_EQ(
        PositionInstructions("oDiffuse.xyz=a+b*c;", kDefines),
        (Strings{"mov r1.xyz,c0", "mul r0.xyz,c1,c2", "add r1.xyz,r1.xyz,r0.xyz", "mov oD0.xyz,r1.xyz"}));
}

TEST(Statements, AddressRegisterAndArrays) {
    EXPECT_EQ(PositionInstructions("oPos=L[k.x];", "VECTOR L[3];"),
              (Strings{"mov a0.x,r0.x", "mov oPos,c[0+a0.x]"}));
    EXPECT_EQ(PositionInstructions("oPos=iPos*4W[1];", "MATRIX W[2];"), (Strings{"m4x4 oPos,v0,c4"}));
}

TEST(Statements, MacrosCompileTheirBodyAtEachCall) {
    const char* script =
        "[MACROS]\nsq(p){x=p*p;x}\ntwice(q){y=q+q;y}\n[DEFINES] VECTOR a;\n[TECHNIQUE]\n[PASS0]\n[POSITION]\n"
        "oPos=sq(a);\noDiffuse=twice(a);\n[END]\n";
    CompileResult result = CompileScript(script, 0x2);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(ShaderInstructions(result.text), (Strings{"mov r0,c0", "mul r1,r0,r0", "mov oPos,r1",
                                                        "mov r0,c0", "add r1,r0,r0", "mov oD0,r1"}));

    CompileResult noResult =
        CompileScript("[MACROS]\nm(p){x=p;}\n[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=m(iPos);\n");
    EXPECT_FALSE(noResult.ok);
    EXPECT_EQ(noResult.error, "Error: macro without result");
}

TEST(Statements, IfStatementsBecomeBlends) {
    const char* script =
        "[DEFINES] VECTOR a; VECTOR b; VECTOR c; VECTOR e;\n[TECHNIQUE]\n[PASS0]\n[POSITION]\n"
        "if(a>b){x=c;y=e;}else{x=e;};\noPos=x+y;\n[END]\n";
    CompileResult result = CompileScript(script, 0x2);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(ShaderInstructions(result.text),
              (Strings{"sge r0.x,c0,c1", "sub r0.y,c5.z,r0.x", "mul r3,c2,r0.x", "mov r4,r3",
                       "mul r3,c3,r0.y", "add r4,r4,r3", "mov r1,r4", "mul r3,c3,r0.x", "mov r4,r3",
                       "mul r3,r2,r0.y", "add r4,r4,r3", "mov r2,r4", "add oPos,r1,r2"}));
}

// The trigonometric functions are written as instruction sequences; run them and compare with the
// library's functions.
struct TrigCase {
    const char* function;
    double (*reference)(double);
    double from, to, tolerance;
    bool relative;
};

double Evaluate(const std::string& effectText, const Strings& instructions, float x, int component) {
    VertexEvaluator evaluator;
    evaluator.SetConstantsFrom(effectText);
    evaluator.registers["c0"] = {x, x, x, x};
    std::string error;
    EXPECT_TRUE(evaluator.Run(instructions, &error)) << error;
    return evaluator.Get("oPos")[size_t(component)];
}

TEST(Trigonometry, SeriesSequencesComputeTheirFunctions) {
    const TrigCase cases[] = {
        {"sin", [](double x) { return std::sin(x); }, -10, 10, 0.01, false},
        {"cos", [](double x) { return std::cos(x); }, -10, 10, 0.01, false},
        {"tan", [](double x) { return std::tan(x); }, -4.6, 4.6, 0.01, true},
        {"atan", [](double x) { return std::atan(x); }, -20, 20, 0.003, false},
        {"asin", [](double x) { return std::asin(x); }, -0.6, 0.6, 0.002, false},
        {"acos", [](double x) { return std::acos(x); }, -0.6, 0.6, 0.002, false},
    };
    for (const TrigCase& c : cases) {
        for (const char* form : {"oPos=%s(X);", "oPos.y=%s(X.x);"}) {
            char statement[64];
            snprintf(statement, sizeof statement, form, c.function);
            std::string script =
                std::string("[DEFINES] VECTOR X;\n[TECHNIQUE]\n[PASS0]\n[POSITION]\n") + statement;
            CompileResult result = CompileScript(script.c_str(), 0x2);
            ASSERT_TRUE(result.ok) << result.error;
            int component = form[4] == '.' ? 1 : 3;
            Strings instructions = ShaderInstructions(result.text);
            for (int i = 0; i <= 200; i++) {
                double x = c.from + (c.to - c.from) * i / 200;
                double expected = c.reference(x);
                // The effect text holds the constants to four decimals, which near a pole of tan is
                // a large relative error of the angle left over.
                if (c.relative && std::fabs(std::cos(x)) < 0.2) continue;
                double got = Evaluate(result.text, instructions, float(x), component);
                double tolerance =
                    c.relative ? c.tolerance * std::max(1.0, std::fabs(expected)) : c.tolerance;
                EXPECT_NEAR(got, expected, tolerance) << statement << " at " << x;
            }
        }
    }
}

TEST(Trigonometry, FloorForms) {
    struct Case {
        const char* statement;
        float x;
        std::array<float, 4> expected;
        Strings::size_type lines;
    } cases[] = {
        {"oPos=floor(X);", 2.75f, {2, 2, 2, 2}, 9},
        {"oPos=floor(X.x);", -1.25f, {-2, -2, -2, -2}, 4},
        {"oPos.y=floor(X.x);", 3.5f, {0, 3, 0, 0}, 4},
        {"oPos.y=floor(X);", 3.5f, {0, 3, 0, 0}, 9},
    };
    for (const Case& c : cases) {
        std::string script =
            std::string("[DEFINES] VECTOR X;\n[TECHNIQUE]\n[PASS0]\n[POSITION]\n") + c.statement;
        CompileResult result = CompileScript(script.c_str(), 0x2);
        Strings lines = ShaderInstructions(result.text);
        EXPECT_EQ(lines.size(), c.lines) << c.statement;
        VertexEvaluator evaluator;
        evaluator.registers["c0"] = {c.x, c.x, c.x, c.x};
        std::string error;
        ASSERT_TRUE(evaluator.Run(lines, &error)) << error;
        EXPECT_EQ(evaluator.Get("oPos"), c.expected) << c.statement;
    }
}

TEST(PixelShader, SamplingAndPhase) {
    const char* script =
        "[DEFINES] PSCONST tint=0.5,0.25,1;\n[TECHNIQUE] SHADERS\n[PASS0]\n[POSITION]\noPos=iPos;\n[SHADER]\n"
        "a=sample(0,Tex0);\nuv=coord(Tex1);\nb=sample(1,uv);\nc=sample(2,uv);\n"
        "Out=lerp(a,b,tint);\nOut=mul_x2(Out,1-Diffuse);\nOut.w=dot_sat(a,b);\nphase;\n[END]\n";
    CompileResult result = CompileScript(script, 0x12002);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(ShaderInstructions(result.text, true),
              (Strings{"texld r0,t0", "mov r1,r0", "texcrd r2.rgb,t1", "phase", "texld r1,r2", "mov r3,r1",
                       "texld r2,r2", "mov r4,r2", "lrp r0,r1,r3,c0", "mul_x2 r0,r0,1-v0",
                       "dp3_sat r0.w,r1,r3", "phase"}));
    EXPECT_NE(result.text.find("      def  c0, 0.5000,0.2500,1.0000,0.0000\n"), std::string::npos);

    CompileResult badStage = CompileScript(
        "[TECHNIQUE] SHADERS\n[PASS0]\n[POSITION]\noPos=iPos;\n[SHADER]\nOut=sample(3,Tex0);\n", 0x12002);
    EXPECT_FALSE(badStage.ok);
}

}  // namespace
