/*
 * Helpers for the compiler tests: compiling a whole script, listing output lines, cutting one
 * shader's instructions out of the effect text, and VertexEvaluator, which runs those instructions
 * on a map from register text to four floats. A test compiles with CompileScript, loads constants
 * with SetConstantsFrom and SetParameters, then calls Run on the lines from ShaderInstructions and
 * reads back registers. Run rejects an instruction that reads an unwritten temporary or an output
 * register, or that writes a negated destination. It reports the first such failure through its
 * error text.
 */
#include "shaderscript/tests/test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

// Copies each node's text in list order.
std::vector<std::string> LinesOf(const OutputLineList& list) {
    std::vector<std::string> lines;
    for (const OutputLineList::Node* node = list.first; node; node = node->next)
        lines.push_back(node->data.text);
    return lines;
}

// A trailing newline adds no empty last line, since getline stops at the end of the input.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

CompileResult CompileScript(const char* script, uint32_t flags) {
    ShaderScriptCompiler* compiler = new ShaderScriptCompiler();
    compiler->Reset();
    CompileResult result;
    result.ok = compiler->Compile(script, flags);
    // GetText returns malloc'd text, which is copied into the result and freed; errorText is
    // copied before the compiler is deleted.
    char* text = compiler->GetText(0);
    result.text = text;
    free(text);
    result.error = compiler->errorText;
    delete compiler;
    return result;
}

// Removes leading spaces only; tabs and trailing spaces stay.
static std::string Trim(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    return a == std::string::npos ? "" : s.substr(a);
}

// Passes are counted by vs.1.1 lines. A pixel shader is taken when it follows the vertex shader of
// the wanted pass, so pass 1's pixel shader is the ps.1.4 after the second vs.1.1. Lines up to
// '};' are kept, except empty lines, dcl_ declarations and def constants.
std::vector<std::string> ShaderInstructions(const std::string& effectText, bool pixel, int pass) {
    std::vector<std::string> result;
    const std::string start = pixel ? "ps.1.4" : "vs.1.1";
    int seen = -1;
    bool inside = false;
    for (const std::string& raw : SplitLines(effectText)) {
        std::string line = Trim(raw);
        // The count is raised before the start test, so the first vs.1.1 matches pass 0.
        if (line == "vs.1.1") seen++;
        if (line == start && seen == pass) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line == "};") break;
        if (line.empty() || line.rfind("dcl_", 0) == 0 || line.rfind("def ", 0) == 0) continue;
        result.push_back(line);
    }
    return result;
}

std::vector<std::string> PositionInstructions(const char* statements, const char* defines) {
    // The statements go into pass 0's [POSITION] section after the given [DEFINES], and the script
    // is compiled with flag 0x2.
    std::string script = std::string("[DEFINES]\n") + defines + "\n[TECHNIQUE]\n[PASS0]\n[POSITION]\n" +
                         statements + "\n[END]\n";
    return ShaderInstructions(CompileScript(script.c_str(), 0x2).text);
}

void VertexEvaluator::SetConstantsFrom(const std::string& effectText) {
    for (const std::string& raw : SplitLines(effectText)) {
        std::string line = Trim(raw);
        int count, reg;
        float v[4];
        // Only literal constants with all four floats match. The declared row count is ignored and
        // only c<reg> is set.
        if (sscanf(line.c_str(), "VertexShaderConstant%d[%d] = { %ff,%ff,%ff,%ff };", &count, &reg, &v[0],
                   &v[1], &v[2], &v[3]) == 6)
            registers["c" + std::to_string(reg)] = {v[0], v[1], v[2], v[3]};
    }
}

void VertexEvaluator::SetParameters(const std::string& effectText,
                                    const std::map<std::string, std::vector<float>>& values) {
    for (const std::string& raw : SplitLines(effectText)) {
        int count, reg;
        char name[64];
        // Matches lines that name a parameter in angle brackets, with names of up to 63
        // characters.
        if (sscanf(Trim(raw).c_str(), "VertexShaderConstant%d[%d] = <%63[^>]>;", &count, &reg, name) != 3)
            continue;
        auto found = values.find(name);
        if (found == values.end()) continue;
        // Fills count rows of four values each, from c<reg> upward, and stops at the first row
        // without four values. With reg 0 and count 4, 16 values fill c0 to c3, while 6 values
        // fill only c0.
        for (int row = 0; row < count && size_t(4 * row + 3) < found->second.size(); row++) {
            std::array<float, 4>& target = registers["c" + std::to_string(reg + row)];
            for (int i = 0; i < 4; i++) target[size_t(i)] = found->second[size_t(4 * row + i)];
        }
    }
}

namespace {

// Maps a swizzle letter to its component index, and anything else to -1.
int ComponentOf(char c) {
    switch (c) {
        case 'x':
            return 0;
        case 'y':
            return 1;
        case 'z':
            return 2;
        case 'w':
            return 3;
        default:
            return -1;
    }
}

struct Operand {
    std::string name;
    std::string swizzle;
    bool negate = false;
};

// The swizzle dot is searched for after any ']', so an index containing a0.x is not split:
// -c[9+a0.x].y gives negate, c[9+a0.x] and y.
Operand ParseOperand(std::string text) {
    Operand op;
    if (!text.empty() && text[0] == '-') {
        op.negate = true;
        text = text.substr(1);
    }
    const size_t bracket = text.find(']');
    size_t point = text.find('.', bracket == std::string::npos ? 0 : bracket);
    op.name = text.substr(0, point);
    if (point != std::string::npos) op.swizzle = text.substr(point + 1);
    return op;
}

// A constant register with a relative index, "c[base+a0.x]", made the register it names now.
std::string Relative(const std::string& name, std::map<std::string, std::array<float, 4>>& registers) {
    int base = 0;
    // Any other name is returned unchanged. With a0.x at 2, c[9+a0.x] becomes c11.
    if (sscanf(name.c_str(), "c[%d+a0.x]", &base) != 1) return name;
    return "c" + std::to_string(base + int(registers["a0"][0]));
}

// The register n rows after a constant register: c3 and 2 give c5.
std::string RowOf(const std::string& name, int n) {
    return "c" + std::to_string(std::stoi(name.substr(1)) + n);
}

}  // namespace

bool VertexEvaluator::Run(const std::vector<std::string>& lines, std::string* error) {
    for (const std::string& line : lines) {
        // The opcode is the text before the first space, and the operands after it are split on
        // commas.
        size_t space = line.find(' ');
        std::string op = line.substr(0, space);
        std::vector<std::string> args;
        std::stringstream rest(line.substr(space + 1));
        std::string arg;
        while (std::getline(rest, arg, ',')) args.push_back(arg);
        auto fail = [&](const std::string& why) {
            if (error) *error = why + ": " + line;
            return false;
        };
        if (args.empty()) return fail("no operands");
        std::string unwritten;
        // Reads one source. It resolves a relative index and notes a temporary not yet in the map.
        // It then repeats the swizzle's last letter until there are four, so .x becomes xxxx and
        // .xy becomes xyyy, and negates if asked. Unknown registers read as zeros and are added to
        // the map.
        auto read = [&](const std::string& text) -> std::array<float, 4> {
            Operand o = ParseOperand(text);
            o.name = Relative(o.name, registers);
            if (o.name[0] == 'r' && !registers.count(o.name)) unwritten = o.name;
            std::array<float, 4> r = registers[o.name], out;
            std::string s = o.swizzle.empty() ? "xyzw" : o.swizzle;
            while (s.size() < 4) s += s.back();
            for (int i = 0; i < 4; i++)
                out[size_t(i)] = r[size_t(ComponentOf(s[size_t(i)]))] * (o.negate ? -1.0f : 1.0f);
            return out;
        };
        Operand d = ParseOperand(args[0]);
        if (d.negate) return fail("negated destination");
        for (size_t i = 1; i < args.size(); i++)
            if (ParseOperand(args[i]).name[0] == 'o') return fail("reads an output register");
        std::array<float, 4> a{}, b{}, c{}, r{};
        if (args.size() > 1) a = read(args[1]);
        if (args.size() > 2) b = read(args[2]);
        if (args.size() > 3) c = read(args[3]);
        // This is checked after all sources are read, so any of them can set it.
        if (!unwritten.empty()) return fail("reads the unwritten " + unwritten);
        // Matrix row n is the register n after the third operand's, so m4x4 r0,v0,c4 uses c4 to
        // c7.
        auto row = [&](int n) { return registers[RowOf(ParseOperand(args[2]).name, n)]; };
        auto each = [&](auto f) {
            for (int i = 0; i < 4; i++) r[size_t(i)] = f(a[size_t(i)], b[size_t(i)], c[size_t(i)]);
        };
        // Scalar instructions below take w of the swizzled source, so rcp r1,r0.x uses x through
        // the repeated swizzle.
        if (op == "mov")
            r = a;
        else if (op == "add")
            each([](float x, float y, float) { return x + y; });
        else if (op == "sub")
            each([](float x, float y, float) { return x - y; });
        else if (op == "mul")
            each([](float x, float y, float) { return x * y; });
        else if (op == "mad")
            each([](float x, float y, float z) { return x * y + z; });
        else if (op == "min")
            each([](float x, float y, float) { return x < y ? x : y; });
        else if (op == "max")
            each([](float x, float y, float) { return x > y ? x : y; });
        else if (op == "sge")
            each([](float x, float y, float) { return x >= y ? 1.0f : 0.0f; });
        else if (op == "slt")
            each([](float x, float y, float) { return x < y ? 1.0f : 0.0f; });
        else if (op == "dp3")
            r.fill(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
        else if (op == "rcp")
            r.fill(1.0f / a[3]);
        else if (op == "rsq")
            r.fill(1.0f / std::sqrt(std::fabs(a[3])));
        else if (op == "expp")
            r = {std::exp2(std::floor(a[3])), a[3] - std::floor(a[3]), std::exp2(a[3]), 1.0f};
        else if (op == "exp")
            r.fill(std::exp2(a[3]));
        else if (op == "log")
            r.fill(std::log2(std::fabs(a[3])));
        else if (op == "lit") {
            // x and w are 1. y is a.x if positive, else 0. z is a.y raised to a.w clamped to ±128,
            // but only when a.x and a.y are both positive, else 0.
            const float power = std::clamp(a[3], -128.0f, 128.0f);
            r = {1.0f, a[0] > 0 ? a[0] : 0.0f, a[0] > 0 && a[1] > 0 ? std::pow(a[1], power) : 0.0f, 1.0f};
        } else if (op == "m4x4" || op == "m3x3") {
            const int rows = op == "m4x4" ? 4 : 3;
            // Starting from the destination's current value keeps the components the matrix does
            // not compute.
            r = registers[d.name];
            for (int i = 0; i < rows; i++) {
                const std::array<float, 4> m = row(i);
                r[size_t(i)] = a[0] * m[0] + a[1] * m[1] + a[2] * m[2] + (rows == 4 ? a[3] * m[3] : 0.0f);
            }
            if (rows == 3 && d.swizzle.empty()) d.swizzle = "xyz";  // m3x3 leaves w alone
        } else
            return fail("unknown instruction");
        // Only masked components are written; with no mask all four are written.
        std::array<float, 4>& target = registers[d.name];
        for (int i = 0; i < 4; i++)
            if (d.swizzle.empty() || d.swizzle.find("xyzw"[i]) != std::string::npos)
                target[size_t(i)] = r[size_t(i)];
        // The address register holds the whole number below its value.
        if (d.name == "a0") target[0] = std::floor(target[0]);
    }
    return true;
}
