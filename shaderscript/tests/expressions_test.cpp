#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/tests/test_support.h"

namespace {

using Strings = std::vector<std::string>;
using Vec = std::array<float, 4>;

// ---- what the statements must compute, worked out here from the operators' definitions -------------

Vec Each(const Vec& a, const Vec& b, float (*f)(float, float)) {
    return {f(a[0], b[0]), f(a[1], b[1]), f(a[2], b[2]), f(a[3], b[3])};
}
Vec operator+(const Vec& a, const Vec& b) {
    return Each(a, b, [](float x, float y) { return x + y; });
}
Vec operator-(const Vec& a, const Vec& b) {
    return Each(a, b, [](float x, float y) { return x - y; });
}
Vec operator*(const Vec& a, const Vec& b) {
    return Each(a, b, [](float x, float y) { return x * y; });
}
Vec operator*(const Vec& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s, a[3] * s};
}
Vec Splat(float s) {
    return {s, s, s, s};
}
float Dot3(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
float Length3(const Vec& a) {
    return std::sqrt(Dot3(a, a));
}
// The cross product leaves w at a.w b.w - a.w b.w, nothing.
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0};
}
// lit: diffuse factor x, specular y to the power w, both only on the lit side.
Vec Lit(const Vec& v) {
    const float diffuse = v[0] > 0 ? v[0] : 0;
    const float specular = v[0] > 0 && v[1] > 0 ? std::pow(v[1], v[3]) : 0;
    return {1, diffuse, specular, 1};
}
// A matrix as its four constant rows; *4 takes the four-component dot product with each row, *3 the
// three-component one with the first three and leaves w at 0.
using Rows = std::array<Vec, 4>;
Vec Transform4(const Rows& m, const Vec& v) {
    Vec r;
    for (size_t i = 0; i < 4; i++) r[i] = Dot3(m[i], v) + m[i][3] * v[3];
    return r;
}
Vec Transform3(const Rows& m, const Vec& v) {
    return {Dot3(m[0], v), Dot3(m[1], v), Dot3(m[2], v), 0};
}

// Inputs with distinct components of both signs, w neither 0 nor 1 wherever a division or transform reads
// it, and a|b positive so that lit has a lit side.
const Vec kA = {1.5f, -0.5f, 2.0f, 0.75f};
const Vec kB = {0.5f, 2.0f, 1.25f, -1.5f};
const Vec kC = {-1.0f, 0.25f, 3.0f, 2.0f};
const Rows kM = {{{0.5f, -1.0f, 2.0f, 0.25f},
                  {1.5f, 0.75f, -0.5f, 3.0f},
                  {-2.0f, 1.0f, 0.25f, -1.0f},
                  {0.125f, 2.5f, -1.5f, 0.5f}}};
// The vertex's position, normal and first texture coordinate, in the input registers the vertex layout
// gives them.
const Vec kPosition = {2.0f, -3.0f, 0.5f, 1.25f};
const Vec kNormal = {0.25f, 0.5f, -0.75f, 3.0f};
const Vec kTexture = {0.1f, 0.2f, 0.3f, 0.4f};

std::vector<float> Floats(std::initializer_list<Vec> rows) {
    std::vector<float> out;
    for (const Vec& row : rows) out.insert(out.end(), row.begin(), row.end());
    return out;
}

// Compiles the [POSITION] statements after the declarations (which may end in a [MACROS] section), gives
// the declared names their values and the vertex its inputs, and runs the vertex shader.
VertexEvaluator RunStatements(const std::string& statements, const std::string& defines,
                              const std::map<std::string, std::vector<float>>& values) {
    const std::string script =
        "[DEFINES]\n" + defines + "\n[TECHNIQUE]\n[PASS0]\n[POSITION]\n" + statements + "\n[END]\n";
    CompileResult result = CompileScript(script.c_str(), 0x2);
    EXPECT_TRUE(result.ok) << statements << ": " << result.error;
    VertexEvaluator evaluator;
    evaluator.SetConstantsFrom(result.text);
    evaluator.SetParameters(result.text, values);
    evaluator.registers["v0"] = kPosition;
    evaluator.registers["v3"] = kNormal;
    evaluator.registers["v7"] = kTexture;
    std::string error;
    EXPECT_TRUE(evaluator.Run(ShaderInstructions(result.text), &error)) << statements << ": " << error;
    return evaluator;
}

const char* const kDefines = "VECTOR a; VECTOR b; VECTOR c; MATRIX M;";
const std::map<std::string, std::vector<float>> kValues = {{"a", Floats({kA})},
                                                           {"b", Floats({kB})},
                                                           {"c", Floats({kC})},
                                                           {"M", Floats({kM[0], kM[1], kM[2], kM[3]})}};

void ExpectNear(const Vec& got, const Vec& expected, const std::string& what) {
    for (size_t i = 0; i < 4; i++)
        EXPECT_NEAR(got[i], expected[i], 1e-4f * std::max(1.0f, std::fabs(expected[i])))
            << what << " component "
            << "xyzw"[i];
}

struct ValueCase {
    const char* statements;
    // What each output register holds afterwards.
    std::vector<std::pair<const char*, Vec>> outputs;
};

TEST(Statements, ComputeWhatTheirOperatorsAndFunctionsDefine) {
    const Vec a = kA, b = kB, c = kC;
    const ValueCase cases[] = {
        {"tPos=iPos*4M;oPos=tPos;", {{"oPos", Transform4(kM, kPosition)}}},
        {"oPos=iPos*4M;", {{"oPos", Transform4(kM, kPosition)}}},
        {"n=iNorm*3M;oPos=n;", {{"oPos", Transform3(kM, kNormal)}}},
        {"oTexture0=iTexture0;", {{"oT0", kTexture}}},
        {"d=a*b+c;oPos=d;", {{"oPos", a * b + c}}},
        {"d=a-b+c;oPos=d;", {{"oPos", a - b + c}}},
        {"u=b;u=a + a*u;oPos=u;", {{"oPos", a + a * b}}},
        // The divisor is the w of everything right of the slash.
        {"d=a/b*c;oPos=d;", {{"oPos", a * (1 / (b[3] * c[3]))}}},
        {"d=a/(b+c);oPos=d;", {{"oPos", a * (1 / (b[3] + c[3]))}}},
        {"d=a|b;oPos=d;", {{"oPos", Splat(Dot3(a, b))}}},
        {"d=a^b;oPos=d;", {{"oPos", Cross(a, b)}}},
        {"e=b^a;oPos=e;", {{"oPos", Cross(b, a)}}},
        {"a2=c;a2=a2^b;oPos=a2;", {{"oPos", Cross(c, b)}}},
        {"a2=c;a2=b^a2;oPos=a2;", {{"oPos", Cross(b, c)}}},
        {"d=2;oPos=d;", {{"oPos", Splat(2)}}},
        {"d=(9);oPos=d;", {{"oPos", Splat(9)}}},
        {"d=max(-a,b);oPos=d;",
         {{"oPos", Each(Splat(0) - a, b, [](float x, float y) { return std::max(x, y); })}}},
        {"d=max(a*b,c*b);oPos=d;",
         {{"oPos", Each(a * b, c * b, [](float x, float y) { return std::max(x, y); })}}},
        {"d=min(a,b);oPos=d;", {{"oPos", Each(a, b, [](float x, float y) { return std::min(x, y); })}}},
        {"d=sge(a,b);oPos=d;", {{"oPos", Each(a, b, [](float x, float y) { return x >= y ? 1.0f : 0.0f; })}}},
        {"d=tgt(a,b);oPos=d;", {{"oPos", a - b * Dot3(a, b)}}},
        {"d=normalise(a);oPos=d;", {{"oPos", a * (1 / Length3(a))}}},
        {"d=norme(a);oPos=d;", {{"oPos", Splat(Length3(a))}}},
        {"d=inv(a);oPos=d;", {{"oPos", Splat(1 / Length3(a))}}},
        {"x=rsq(a|a);oPos=x;", {{"oPos", Splat(1 / Length3(a))}}},
        {"x=rsq(a.x);oPos=x;", {{"oPos", Splat(1 / std::sqrt(a[0]))}}},
        {"x=rsq(b.y);oPos=x;", {{"oPos", Splat(1 / std::sqrt(b[1]))}}},
        {"oPos=rsq(a|a);", {{"oPos", Splat(1 / Length3(a))}}},
        {"oPos=lit(a|b);", {{"oPos", Lit(Splat(Dot3(a, b)))}}},
        {"d=lit(a);oPos=d;", {{"oPos", Lit(a)}}},
        {"d=lit(b);oPos=d;", {{"oPos", Lit(b)}}},
        {"d=log2(a.w);oPos=d;", {{"oPos", Splat(std::log2(a[3]))}}},
        {"d=exp2(b.w);oPos=d;", {{"oPos", Splat(std::exp2(b[3]))}}},
        {"d=interpolation(a,b,c,a,M);oPos=d;", {{"oPos", Transform4(kM, a * c + b * a)}}},
        {"d=normal_interpolation(a,b,c,a,M);oPos=d;", {{"oPos", Transform3(kM, a * c + b * a)}}},
        // Each temporary keeps its value while the later statements take registers of their own.
        {"d=a;e=b*c;f=b*c+a;g=a*b+c;oPos=d;oDiffuse=e;oSpecular=f;oTexture0=g;",
         {{"oPos", a}, {"oD0", b * c}, {"oD1", b * c + a}, {"oT0", a * b + c}}},
        {"d=a|b;e=d*c;f=e-d;oPos=d;oDiffuse=e;oTexture0=f;",
         {{"oPos", Splat(Dot3(a, b))}, {"oD0", c * Dot3(a, b)}, {"oT0", c * Dot3(a, b) - Splat(Dot3(a, b))}}},
        // A masked destination computes only its components, the rest of the register untouched.
        {"oTexture0.y=a.y+b.y*c.y;", {{"oT0", {0, a[1] + b[1] * c[1], 0, 0}}}},
        {"oDiffuse.xyz=a+b*c;", {{"oD0", {a[0] + b[0] * c[0], a[1] + b[1] * c[1], a[2] + b[2] * c[2], 0}}}},
        {"oPos=a;oPos.w=b.x-c.z;", {{"oPos", {a[0], a[1], a[2], b[0] - c[2]}}}},
    };
    for (const ValueCase& c : cases) {
        VertexEvaluator evaluator = RunStatements(c.statements, kDefines, kValues);
        for (const auto& [output, expected] : c.outputs)
            ExpectNear(evaluator.Get(output), expected, std::string(c.statements) + " " + output);
    }
}

TEST(Statements, ArraysIndexByConstantAndByTheAddressRegister) {
    // The elements are declared one by one, each under its own name.
    const Vec first = {1, 2, 3, 4}, second = {-5, 6, -7, 8}, third = {0.5f, -0.25f, 9, 10};
    for (float index : {0.0f, 1.0f, 2.0f, 2.75f}) {
        VertexEvaluator evaluator = RunStatements("oPos=L[k.x];", "VECTOR L[3]; VECTOR k;",
                                                  {{"L0", Floats({first})},
                                                   {"L1", Floats({second})},
                                                   {"L2", Floats({third})},
                                                   {"k", {index, 0, 0, 0}}});
        ExpectNear(evaluator.Get("oPos"),
                   index < 1   ? first
                   : index < 2 ? second
                               : third,
                   "L[k.x] at " + std::to_string(index));
    }
    const Rows other = {{{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 4}}};
    VertexEvaluator evaluator = RunStatements("oPos=iPos*4W[1];", "MATRIX W[2];",
                                              {{"W0", Floats({kM[0], kM[1], kM[2], kM[3]})},
                                               {"W1", Floats({other[0], other[1], other[2], other[3]})}});
    ExpectNear(evaluator.Get("oPos"), Transform4(other, kPosition), "iPos*4W[1]");
}

TEST(Statements, MacrosCompileTheirBodyAtEachCall) {
    VertexEvaluator evaluator = RunStatements("oPos=sq(a);\noDiffuse=twice(b);\noTexture0=sq(c)+twice(a);",
                                              "VECTOR a; VECTOR b; VECTOR c;\n[MACROS]\nsq(p){x=p*p;x}\n"
                                              "twice(q){y=q+q;y}",
                                              kValues);
    ExpectNear(evaluator.Get("oPos"), kA * kA, "sq(a)");
    ExpectNear(evaluator.Get("oD0"), kB + kB, "twice(b)");
    ExpectNear(evaluator.Get("oT0"), kC * kC + kA + kA, "sq(c)+twice(a)");
    // Each call's names hold their own values, apart from another call's in the same statement.
    evaluator = RunStatements("oPos=sq(a)*sq(b);", "VECTOR a; VECTOR b;\n[MACROS]\nsq(p){x=p*p;x}", kValues);
    ExpectNear(evaluator.Get("oPos"), kA * kA * kB * kB, "sq(a)*sq(b)");

    CompileResult noResult =
        CompileScript("[MACROS]\nm(p){x=p;}\n[TECHNIQUE]\n[PASS0]\n[POSITION]\noPos=m(iPos);\n");
    EXPECT_FALSE(noResult.ok);
    EXPECT_EQ(noResult.error, "Error: macro without result");
}

TEST(Statements, IfStatementsBlendTheirBranchesByTheFirstComponents) {
    // a>b holds where a.x >= b.x and a<b where b.x >= a.x, so equal values take both; y, which the else
    // branch leaves, and z without an else keep their values.
    const Vec e = {7, -8, 9, -10};
    struct Case {
        Vec a, b;
        bool greater, less;
    } cases[] = {
        {{2, -5, -5, -5}, {1, 5, 5, 5}, true, false},
        {{1, 5, 5, 5}, {2, -5, -5, -5}, false, true},
        {{3, 0, 0, 0}, {3, 1, 1, 1}, true, true},
    };
    for (const Case& t : cases) {
        VertexEvaluator evaluator = RunStatements(
            "y=b;\nif(a>b){x=c;y=e;}else{x=e;};\noPos=x+y;\nz=e;\nif(a<b){z=c;};\noDiffuse=z;",
            "VECTOR a; VECTOR b; VECTOR c; VECTOR e;",
            {{"a", Floats({t.a})}, {"b", Floats({t.b})}, {"c", Floats({kC})}, {"e", Floats({e})}});
        ExpectNear(evaluator.Get("oPos"), t.greater ? kC + e : e + t.b, "if(a>b)");
        ExpectNear(evaluator.Get("oD0"), t.less ? kC : e, "if(a<b)");
    }
}

// Emissions that are the compiler's own reading of odd texts rather than values: a number outside the
// multiplier tables is a name (an unwritten temporary), a leading '-' subtracts from an empty operand, an
// empty right side moves "null", a name that begins with a function's name calls that function, and
// "phase" alone writes the phase line.
TEST(Statements, OddTextsCompileAsTheCompilerReadsThem) {
    EXPECT_EQ(PositionInstructions("d=10;", kDefines), (Strings{"mov r0,r1"}));
    EXPECT_EQ(PositionInstructions("d=-a;", kDefines), (Strings{"sub r0,r1,c0"}));
    EXPECT_EQ(PositionInstructions("d=;", kDefines), (Strings{"mov r0,null"}));
    EXPECT_EQ(PositionInstructions("phase;", kDefines), (Strings{"phase"}));
    Strings tangent = PositionInstructions("d=tangent;", kDefines);
    ASSERT_FALSE(tangent.empty());
    EXPECT_EQ(tangent.back(), "mov r0.yzw,r0.x");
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
