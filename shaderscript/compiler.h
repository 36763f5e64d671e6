#pragma once
// The state of one compile of one shader script, and the compiler's operations on it.
#include <cstdint>

#include "engine/list.h"
#include "shaderscript/cpu_program.h"
#include "shaderscript/render_state.h"

constexpr int kOutputLineSize = 512;
constexpr int kMaxTechniques = 4;
constexpr int kMaxPasses = 4;
constexpr int kConstRegisterCount = 96;
constexpr int kPsConstCount = 8;
constexpr int kTextureNameCount = 16;
constexpr int kRegisterMapSize = 16;
constexpr int kPassSlots = 8;

struct OutputLine {
    char text[kOutputLineSize];
};
using OutputLineList = List<OutputLine>;

enum SymbolKind : uint32_t {
    kSymbolConstant = 1,
    kSymbolTemporary = 2,
    kSymbolVertexMap = 3,
    kSymbolPixelMap = 4
};

struct SymbolEntry {
    uint32_t kind;
    char registerText[132];
    char name[512];
};
using SymbolList = SimpleList<SymbolEntry>;

struct ShaderMacro {
    char name[1024];
    char parameters[1024];
    char body[2176];
};

struct RegisterNamePair {
    char* scriptName;
    char* registerText;
};

enum DefineKind : uint32_t { kDefineNone = 0, kDefineMatrix = 1, kDefineVector = 2, kDefineDword = 3 };

// Owned by the renderer's shader loading; the compiler only carries the pointer.
struct ShaderParamRecord;
struct ShaderCall;

// The bits of a compile's flags. The vertex-format bits name the vertex's inputs in a
// [VERTEXFORMAT] section; the same bits name the outputs that a pass's sections write.
enum CompileFlag : uint32_t {
    kCompileArb = 0x1,
    kCompileEffect = 0x2,
    kFormatXyz = 0x4,
    kFormatNormal = 0x8,
    kFormatDiffuse = 0x10,
    kFormatSpecular = 0x20,
    kFormatTex0 = 0x40,  // kFormatTex0 << n for texture coordinates n, up to 4 for the outputs
    kFormatTex1 = 0x80,
    kFormatTex2 = 0x100,
    kCompileMultitexture = 0x800,
    kCompileDot3 = 0x1000,
    kCompileShaders = 0x2000,
    kCompileCpu = 0x4000,
    kFormatBlend = 0x8000,
    kCompileDeclarations = 0x10000,
    kFormatMorph = 0x20000,
};

// What a compile writes: effect text (vs.1.1 and ps.1.4 assembly), ARB vertex-program text, or a
// program for the CPU interpreter.
enum class CompileTarget { Effect, Arb, Cpu };

struct ShaderScriptCompiler {
    CompileTarget target = CompileTarget::Effect;
    int foundIndex = 0,
        foundSize = 0;  // what the last FindDefine or FindPsConst found: its register, its size
    int tempBase = 0;
    int nextTemp = 0;
    OutputLineList effectLines;
    OutputLineList arbPassLines[kPassSlots];
    OutputLineList arbPixelLines[kPassSlots];
    OutputLineList arbHeaderLines;
    OutputLineList arbTrailerLines;
    OutputLineList arbTempLines[kPassSlots];
    int passCount = 0;
    int tempHighWater = 0;
    CpuProgram* cpuPrograms[kPassSlots] = {};
    CpuProgram* cpuProgram = nullptr;
    uint32_t cpuOutputMasks[kPassSlots] = {};
    uint8_t inMacro = 0;
    char* psConstNames[kPsConstCount] = {};
    char* psConstTexts[kPsConstCount] = {};
    char* constTexts[kConstRegisterCount] = {};
    float constValues[kConstRegisterCount][4] = {};
    char* defineNames[kConstRegisterCount] = {};
    uint32_t defineKinds[kConstRegisterCount] = {};
    int nextConstRegister = 0;
    char* textureNames[kTextureNameCount] = {};
    int textureCount = 0;
    RegisterNamePair vertexMap[kRegisterMapSize] = {};
    int vertexMapCount = 0;
    RegisterNamePair pixelMap[kRegisterMapSize] = {};
    int pixelMapCount = 0;
    ShaderParamRecord* paramRecord = nullptr;
    SymbolList symbolCache;
    SymbolList macroSymbolCache;
    RenderStateBlock renderStates[kMaxTechniques * kMaxPasses];
    OutputLineList* currentOutput = nullptr;
    int chosenTechnique = -1;
    char errorText[2048] = {};
    List<ShaderMacro> macros;
    int phaseWritten = 0;
    uint8_t pixelShaderMode = 0;
    int psConstCount = 0;
    // Set by the first fault of a compile (a table or text that would overflow, a construct that cannot be
    // compiled); the compile then reports failure with errorText.
    bool failed = false;
    int macroDepth = 0;  // calls of macros inside macro bodies, bounded so that recursion ends

    ShaderScriptCompiler();
    ~ShaderScriptCompiler();
    ShaderScriptCompiler(const ShaderScriptCompiler&) = delete;
    ShaderScriptCompiler& operator=(const ShaderScriptCompiler&) = delete;

    void Reset();
    bool Compile(const char* text, uint32_t flags);
    char* GetText(int pass);
    void WriteArbText(int pass);
    void Release();
    void Fail(const char* message);

    // Symbols and registers.
    bool AddDefine(char* name, uint32_t kind);
    bool AddDefineArray(char* name, uint32_t kind, int count);
    const char* FindDefine(const char* name);
    int SetConstText(const char* name, char* valueText);
    bool AddPsConst(char* name);
    const char* FindPsConst(const char* name);
    int SetPsConstText(const char* name, char* valueText);
    void AddVertexRegisterName(const char* scriptName, const char* registerText);
    void AddPixelRegisterName(const char* scriptName, const char* registerText);
    const RegisterNamePair* FindVertexRegister(const char* name) const;
    const RegisterNamePair* FindPixelRegister(const char* name) const;
    void SetupRegisterNames(uint32_t flags);
    int NewTemp();
    void ClearSymbolCache();

    // Operands and emission.
    void EmitLine(OutputLineList& list, const char* line);
    char* ResolveOperand(const char* operand);

    // Statements and expressions.
    void CompileSection(const char* text, OutputLineList& list);
    void DeclareStatementTarget(const char* statement, OutputLineList& list);
    void CompileStatement(const char* statement, OutputLineList& list);
    char* ExpandMacroCall(const ShaderMacro& macro, const char* arguments, OutputLineList& list);
    char* CompileExpression(const char* expression, const char* destination, OutputLineList& list);
    void ParseMacros(const char* text);

    // Writers.
    void WriteRenderStates(int technique, int pass);
    void BeginPass(int pass);
    void EndVertexShader();
    void EndPixelShader();
    void EndPass();
    void WriteVertexShader(int pass, uint32_t formatFlags, uint32_t sectionMask);
    void WritePixelShader(int pass, uint32_t formatFlags, uint32_t sectionMask);

private:
    struct ParsedScript;
    struct OperandParts;
    // An operand is resolved in three phases: its text taken apart, an array index made a register
    // offset (emitting the address load for a computed one), then the name looked up or given a register.
    void SplitOperand(const char* operand, OperandParts& parts);
    void ResolveArrayIndex(OperandParts& parts);
    char* LookupOperand(const OperandParts& parts);
    bool ParseScript(const char* text, bool effectConstants, ParsedScript& script);
    void ChooseTechnique(const ParsedScript& script, uint32_t flags);
    void EmitEffectPass(const ParsedScript& script, int pass, const char* const* sections, uint32_t flags);
    void EmitArbPass(const ParsedScript& script, int pass, const char* const* sections, uint32_t flags);
    void EmitCpuPass(int pass, const char* const* sections);
    void EmitChosenTechnique(const ParsedScript& script, uint32_t flags);
    void ReadDefines(const char* text, int& position, bool effectConstants);
    void AddPredefinedConstants(bool effectConstants);
    void WriteDeclarations();
    void EmitCpu(uint32_t opcode, const char* destination, const char* source1, const char* source2);
    void EmitInstruction(int opcodeRow, const char* destination, const char* a, const char* b = nullptr,
                         const char* c = nullptr);
    void EmitFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    char* CompileOperand(const char* text, const char* destination);
    char* FreshTemp();
    char* CompileAdditive(const char* left, const char* right, int operatorKind, const char* destination);
    char* CompileMultiplicative(const char* e, const char* destination, bool& done);
    // A function call: its name and arguments are read, then one compiler per family of functions
    // writes it.
    char* CompileCall(const char* e, const char* destination, bool& matched);
    char* CompileSample(const ShaderCall& call, char* dest);
    char* CompilePixelOp(const ShaderCall& call, char* dest);  // null when `call` is none of them
    char* CompileDotBx2(const ShaderCall& call, char* dest);
    char* CompileCoord(const ShaderCall& call, char* dest);
    char* CompileNormalise(const ShaderCall& call, char* dest);
    char* CompileComparison(const ShaderCall& call, char* dest);
    char* CompileInterpolation(const ShaderCall& call, char* dest);
    char* CompileOneArgumentCall(const ShaderCall& call, char* dest);
    // The trigonometric functions are series of instructions: a reduction of the argument, the series,
    // and a last step that writes the destination.
    struct SeriesRegisters;
    char* CompileTrigonometry(const char* name, const char* argument, const char* destination);
    void EmitSineCosine(bool sine, const SeriesRegisters& r);
    void EmitTangent(const SeriesRegisters& r);
    void EmitArcTangent(const SeriesRegisters& r);
    void EmitArcSineCosine(bool sine, const SeriesRegisters& r);
    void EmitOddSeries(const SeriesRegisters& r, const char* kx, const char* ky);
    void FinishSeries(const SeriesRegisters& r, int row, const char* s1, const char* s2, const char* s3);
    char* CompileFloor(const char* x, const char* destination);
    void EmitTransformRows(const char* dp, const char* d, const char* v, const char* m, int rows);
    OutputLineList* out = nullptr;  // the list that the running expression writes into
};

// Readers of the script's sections.
char* ReadSectionStatements(const char* text, int& position);
char* ReadMacroSection(const char* text, int& position);
char* RewriteIfStatements(const char* text);
bool ParseRenderStateSection(const char* text, int& position, ShaderScriptCompiler& compiler);

// Splitters used by the expression compiler.
int SplitAdditive(const char* text, char*& left, char*& right);
int SplitArguments(const char* text, char** out, int maxCount);

char* ApplySourceModifier(const char* text, int modifier);
// Mnemonic of an opcode-table row (0 mul .. 16 lit) in effect text or ARB text.
const char* OpcodeName(int row, CompileTarget target);
