#pragma once
// Helpers shared by the compiler's tests: compiling scripts into texts and lines, and a small evaluator of
// the vs.1.1 instructions the compiler writes, to check what the emitted code computes.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

std::vector<std::string> LinesOf(const OutputLineList& list);
std::vector<std::string> SplitLines(const std::string& text);

struct CompileResult {
    bool ok = false;
    std::string text;
    std::string error;
};
CompileResult CompileScript(const char* script, uint32_t flags = 0x10002);

// The instruction lines of pass 0's vertex shader of an effect text (between "vs.1.1" and "};", without
// "dcl_" lines), or of its pixel shader when pixel is set.
std::vector<std::string> ShaderInstructions(const std::string& effectText, bool pixel = false, int pass = 0);

// Compiles [POSITION] statements over the given declarations and returns the vertex instructions.
std::vector<std::string> PositionInstructions(const char* statements, const char* defines = "");

// Runs vs.1.1 instruction lines on named registers of four floats. Reading an output register, or a
// temporary that no line has written, fails the run.
struct VertexEvaluator {
    std::map<std::string, std::array<float, 4>> registers;
    // The predefined constants the effect text sets with values.
    void SetConstantsFrom(const std::string& effectText);
    // The declared names the effect text binds to constant registers ("VertexShaderConstantN[r] = <name>"),
    // given four floats a register: a vector one register, a matrix its four rows.
    void SetParameters(const std::string& effectText,
                       const std::map<std::string, std::vector<float>>& values);
    bool Run(const std::vector<std::string>& lines, std::string* error = nullptr);
    std::array<float, 4> Get(const std::string& name) { return registers[name]; }
};

// A fresh compiler with cleared scratch texts for the tests of its tables and operands.
struct CompilerFixture : ::testing::Test {
    ShaderScriptCompiler* compiler = nullptr;
    void SetUp() override {
        compiler = new ShaderScriptCompiler();
        compiler->Reset();
        ResetScratchTexts();
        ClearTextFault();
    }
    void TearDown() override { delete compiler; }
    void Declare(const char* name, uint32_t kind) { ASSERT_TRUE(compiler->AddDefine(strdup(name), kind)); }
};
