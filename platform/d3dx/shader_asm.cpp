/*
 * Turns vertex shader 1.1 or pixel shader 1.4 text into an AsmShader, checking each line against
 * those versions' register, ordering and count limits. AssembleShader builds one Assembler per
 * call; Run cuts the text into lines and strips comments, Line handles the version token and the
 * dcl_, def and phase statements, and Instruction handles the rest, parsing operands through Dest
 * and Source, both built on Register, and checking them with CheckDest, CheckSource and
 * CheckCoIssue. The Assembler's flags and counters build up line by line, so a read before a write
 * or an excess count is caught where it happens, and Finish checks what the whole shader needs.
 * The first failure stops parsing with a "line N:" message in *error.
 */
#include "platform/d3dx/shader_asm.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/d3dx/arb_translate.h"

namespace {

// One row per mnemonic: the op it becomes, how many source operands follow the destination, which
// shader kinds accept it, and the vertex slot cost added to slots_.
struct OpInfo {
    const char* name;
    AsmOp op;
    int sources;
    bool vertex;
    bool pixel;
    int slots;  // vertex shader instruction slots
};

// Instruction finds the base mnemonic here by name; costs add up against kVertexSlots, so 12 exp
// (120 slots) fit but a thirteenth makes 130 and fails.
const OpInfo kOps[] = {
    {"mov", AsmOp::Mov, 1, true, true, 1},      {"add", AsmOp::Add, 2, true, true, 1},
    {"sub", AsmOp::Sub, 2, true, true, 1},      {"mul", AsmOp::Mul, 2, true, true, 1},
    {"mad", AsmOp::Mad, 3, true, true, 1},      {"dp3", AsmOp::Dp3, 2, true, true, 1},
    {"dp4", AsmOp::Dp4, 2, true, false, 1},     {"rsq", AsmOp::Rsq, 1, true, false, 1},
    {"rcp", AsmOp::Rcp, 1, true, false, 1},     {"min", AsmOp::Min, 2, true, false, 1},
    {"max", AsmOp::Max, 2, true, false, 1},     {"sge", AsmOp::Sge, 2, true, false, 1},
    {"slt", AsmOp::Slt, 2, true, false, 1},     {"exp", AsmOp::Exp, 1, true, false, 10},
    {"expp", AsmOp::Expp, 1, true, false, 1},   {"log", AsmOp::Log, 1, true, false, 10},
    {"lit", AsmOp::Lit, 1, true, false, 3},     {"m4x4", AsmOp::M4x4, 2, true, false, 4},
    {"m3x3", AsmOp::M3x3, 2, true, false, 3},   {"lrp", AsmOp::Lrp, 3, false, true, 1},
    {"cmp", AsmOp::Cmp, 3, false, true, 1},     {"cnd", AsmOp::Cnd, 3, false, true, 1},
    {"texld", AsmOp::Texld, 1, false, true, 1}, {"texcrd", AsmOp::Texcrd, 1, false, true, 1},
};

// Register limits of the two versions, checked in Declare, Define, CheckDest, CheckSource and
// Instruction; the two per-phase counts restart at the phase marker.
constexpr int kVertexSlots = 128;
constexpr int kVertexTemps = 12;
constexpr int kVertexInputs = 16;
constexpr int kVertexConsts = 96;
constexpr int kVertexTexCoords = 8;
constexpr int kPixelTemps = 6;
constexpr int kPixelConsts = 8;
constexpr int kPixelTexCoords = 6;
constexpr int kPixelTexPerPhase = 6;
constexpr int kPixelArithPerPhase = 8;

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Succeeds only when the whole text is one decimal int; from_chars takes a leading '-', so "-2"
// gives -2 while "", "+2" and "3a" give nothing.
std::optional<int> ParseInt(std::string_view s) {
    int value = 0;
    if (s.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// Maps xyzw and rgba alike, in either case, to 0 to 3; anything else gives -1, which Source and
// Dest reject.
int ComponentOf(char c) {
    switch (std::tolower(static_cast<unsigned char>(c))) {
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
    }
    return -1;
}

// Holds the state of one parse: the current line for messages plus what has been written and
// counted so far, which later lines are checked against.
class Assembler {
public:
    Assembler(ShaderKind kind, AsmShader* shader, std::string* error)
        : kind_(kind), shader_(shader), error_(error) {}

    bool Run(std::string_view text, int firstLine);

private:
    // Prefixes the formatted text with "line N: " from line_, replaces *error, and returns false
    // so callers can write return Fail(...); the message part is cut at 255 characters.
    bool Fail(const char* format, auto... args) {
        char text[256];
        std::snprintf(text, sizeof(text), format, args...);
        char head[32];
        std::snprintf(head, sizeof(head), "line %d: ", line_);
        *error_ = std::string(head) + text;
        return false;
    }
    // Routed through "%s" so that a '%' in text is printed, not read as a format.
    bool Fail(const char* text) { return Fail("%s", text); }

    bool Line(std::string_view text);
    bool Declare(std::string_view usage, std::string_view operand);
    bool Define(const std::vector<std::string>& operands);
    bool Instruction(std::string_view mnemonic, const std::vector<std::string>& operands);
    bool Register(std::string_view& s, RegFile* file, int* index, bool* relative);
    bool Source(std::string operand, AsmSource* src);
    bool Dest(std::string operand, AsmDest* dest);
    bool CheckSource(const AsmInstruction& in, int i);
    bool CheckDest(const AsmInstruction& in);
    bool CheckCoIssue(const AsmInstruction& in);
    bool Finish();

    ShaderKind kind_;
    AsmShader* shader_;
    std::string* error_;
    int line_ = 0;
    bool versionSeen_ = false;
    // 0 before the pixel shader's phase marker, 1 after it; copied into each instruction.
    int phase_ = 0;
    // Set by the first non-co-issued arithmetic instruction of a phase; any texture instruction
    // after it in that phase is refused.
    bool arithmeticInPhase_ = false;
    int texInPhase_ = 0;
    int arithInPhase_ = 0;
    bool coIssue_ = false;  // the line began with "+"
    // Running total of OpInfo::slots for a vertex shader.
    int slots_ = 0;
    // Bit n is set once rN has been a destination, whatever its mask; it drives the
    // read-before-write check and Finish's r0 check, and is not reset at the phase marker.
    unsigned tempsWritten_ = 0;
    bool addressWritten_ = false;
    bool positionWritten_ = false;
};

// line_ starts at firstLine and rises at each '\n', so messages name lines of the whole effect;
// text after the last newline is still read, and a trailing newline only yields an empty line that
// is skipped.
bool Assembler::Run(std::string_view text, int firstLine) {
    line_ = firstLine;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Both comment forms of the assembler end the statement.
        const size_t slash = line.find("//");
        if (slash != std::string_view::npos) line = line.substr(0, slash);
        const size_t semicolon = line.find(';');
        if (semicolon != std::string_view::npos) line = line.substr(0, semicolon);
        line = Trim(line);
        // Empty lines never reach Line, which relies on text having a first character.
        if (!line.empty() && !Line(line)) return false;
        if (end == text.size()) break;
        start = end + 1;
        ++line_;
    }
    return Finish();
}

bool Assembler::Line(std::string_view text) {
    coIssue_ = text.front() == '+';
    if (coIssue_) {
        text = Trim(text.substr(1));
        if (text.empty()) return Fail("'+' without an instruction");
    }
    // The mnemonic runs to the first whitespace and is lowercased, so "MOV" and "mov" match alike.
    size_t split = 0;
    while (split < text.size() && !std::isspace(static_cast<unsigned char>(text[split]))) ++split;
    const std::string mnemonic = Lower(text.substr(0, split));
    std::vector<std::string> operands;
    std::string_view rest = Trim(text.substr(split));
    // Operands split at commas with all whitespace inside removed, so "r0 . x" reads as "r0.x"; an
    // empty operand between commas or after a trailing comma fails.
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string operand;
        for (char c : rest.substr(0, comma))
            if (!std::isspace(static_cast<unsigned char>(c))) operand += c;
        if (operand.empty()) return Fail("empty operand");
        operands.push_back(std::move(operand));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
        if (Trim(rest).empty()) return Fail("empty operand");
    }

    const bool statement = mnemonic.starts_with("dcl_") || mnemonic == "def" || mnemonic == "phase";
    // A '+' is refused on the version line and on dcl_, def and phase statements.
    if (coIssue_ && (!versionSeen_ || statement))
        return Fail("only an arithmetic instruction can be co-issued");
    // The first non-empty line must be the version token for kind_, in dot or underscore form and
    // without operands.
    if (!versionSeen_) {
        const bool vertex = mnemonic == "vs.1.1" || mnemonic == "vs_1_1";
        const bool pixel = mnemonic == "ps.1.4" || mnemonic == "ps_1_4";
        if (!(kind_ == ShaderKind::Vertex ? vertex : pixel) || !operands.empty())
            return Fail(kind_ == ShaderKind::Vertex ? "expected vs.1.1" : "expected ps.1.4");
        versionSeen_ = true;
        return true;
    }
    if (mnemonic.starts_with("dcl_")) {
        if (kind_ != ShaderKind::Vertex) return Fail("dcl_ in a pixel shader");
        if (operands.size() != 1) return Fail("dcl_ takes one register");
        return Declare(std::string_view(mnemonic).substr(4), operands[0]);
    }
    if (mnemonic == "def") {
        if (kind_ != ShaderKind::Pixel) return Fail("def in a vertex shader");
        return Define(operands);
    }
    if (mnemonic == "phase") {
        if (kind_ != ShaderKind::Pixel) return Fail("phase in a vertex shader");
        if (!operands.empty()) return Fail("phase takes no operands");
        // Only one marker is allowed; resetting the counts gives the second phase its own 6
        // texture and 8 arithmetic instructions.
        if (phase_ == 1) return Fail("a second phase");
        phase_ = 1;
        shader_->hasPhase = true;
        arithmeticInPhase_ = false;
        texInPhase_ = arithInPhase_ = 0;
        return true;
    }
    return Instruction(mnemonic, operands);
}

bool Assembler::Declare(std::string_view usage, std::string_view operand) {
    // Trailing digits of the usage are its index: "texcoord3" gives name texcoord and index 3,
    // "position" gives index 0; an index over 15 fails.
    size_t digits = usage.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1]))) --digits;
    const std::string name(usage.substr(0, digits));
    int usageIndex = 0;
    if (digits < usage.size()) {
        auto parsed = ParseInt(usage.substr(digits));
        if (!parsed || *parsed > 15) return Fail("bad usage index");
        usageIndex = *parsed;
    }
    static const struct {
        const char* name;
        BYTE usage;
    } kUsages[] = {{"position", D3DDECLUSAGE_POSITION},         {"blendweight", D3DDECLUSAGE_BLENDWEIGHT},
                   {"blendindices", D3DDECLUSAGE_BLENDINDICES}, {"normal", D3DDECLUSAGE_NORMAL},
                   {"texcoord", D3DDECLUSAGE_TEXCOORD},         {"color", D3DDECLUSAGE_COLOR}};
    const auto* found =
        std::find_if(std::begin(kUsages), std::end(kUsages), [&](const auto& u) { return name == u.name; });
    if (found == std::end(kUsages)) return Fail("unknown declaration dcl_%s", name.c_str());
    std::string_view s = operand;
    const size_t dot = s.find('.');
    // A write mask after the register is dropped; only the register itself matters here.
    if (dot != std::string_view::npos) s = s.substr(0, dot);
    RegFile file;
    int index;
    bool relative;
    // Register must consume the whole name and find a v register, so "v0x" or "c0" fails.
    if (!Register(s, &file, &index, &relative) || !s.empty() || file != RegFile::Input)
        return Fail("dcl_ needs an input register");
    if (index >= kVertexInputs) return Fail("v%d out of range", index);
    if (!VertexInputBinding(found->usage, static_cast<BYTE>(usageIndex)))
        return Fail("dcl_%s%d is not supported", name.c_str(), usageIndex);
    // inputs may already hold registers named by a declaration block, so a dcl_ of one of those
    // also counts as declared twice.
    for (const VertexInput& input : shader_->inputs)
        if (input.reg == index) return Fail("v%d declared twice", index);
    shader_->inputs.push_back({index, found->usage, static_cast<BYTE>(usageIndex)});
    return true;
}

bool Assembler::Define(const std::vector<std::string>& operands) {
    // For example def c1, 0.5, 0.5, 0.5, 1: the register and four components; a later def of the
    // same constant overwrites the earlier values.
    if (operands.size() != 5) return Fail("def takes a register and four values");
    std::string_view s = operands[0];
    RegFile file;
    int index;
    bool relative;
    if (!Register(s, &file, &index, &relative) || !s.empty() || file != RegFile::Const)
        return Fail("def needs a constant register");
    if (index >= kPixelConsts) return Fail("c%d out of range", index);
    for (int i = 0; i < 4; ++i) {
        auto value = ParseFloatLiteral(operands[i + 1]);
        if (!value) return Fail("bad number '%s'", operands[i + 1].c_str());
        shader_->defs[index][i] = *value;
    }
    shader_->defined[index] = true;
    return true;
}

// Reads a register name from the front of s.
bool Assembler::Register(std::string_view& s, RegFile* file, int* index, bool* relative) {
    *relative = false;
    // Matching uses a lowercased copy with the same offsets as s, so prefixes are found
    // case-insensitively while s is advanced in step.
    const std::string lower = Lower(s);
    // Reads the decimal digits after the prefix as the index, so "r12" gives 12 and a bare "r" has
    // no digits and fails; the range is checked later by CheckDest and CheckSource.
    auto number = [&](size_t prefix) -> bool {
        size_t n = prefix;
        while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
        auto value = ParseInt(s.substr(prefix, n - prefix));
        if (!value) return Fail("bad register '%s'", std::string(s).c_str());
        *index = *value;
        s.remove_prefix(n);
        return true;
    };
    // Vertex-only names are tried before the shared r, v and c, so "c[" is not taken as a plain c
    // with a bad number.
    if (kind_ == ShaderKind::Vertex) {
        if (lower.starts_with("opos")) {
            *file = RegFile::OutPosition;
            *index = 0;
            s.remove_prefix(4);
            return true;
        }
        if (lower.starts_with("od")) return *file = RegFile::OutColor, number(2);
        if (lower.starts_with("ot")) return *file = RegFile::OutTexCoord, number(2);
        if (lower.starts_with("a0")) {
            *file = RegFile::Address;
            *index = 0;
            s.remove_prefix(2);
            return true;
        }
        if (lower.starts_with("c[")) {
            const size_t close = s.find(']');
            if (close == std::string_view::npos) return Fail("missing ]");
            std::string_view inside = s.substr(2, close - 2);
            int offset = 0;
            bool sawNumber = false;
            // Terms split at '+' allow at most one a0.x and one number in either order:
            // "c[a0.x+4]" and "c[4+a0.x]" both give index 4, relative, and "c[a0.x]" gives index
            // 0.
            while (!inside.empty()) {
                const size_t plus = inside.find('+');
                std::string_view term = inside.substr(0, plus);
                if (Lower(term) == "a0.x") {
                    if (*relative) return Fail("a0.x used twice");
                    *relative = true;
                } else {
                    auto value = ParseInt(term);
                    if (!value || sawNumber)
                        return Fail("bad constant index '%s'", std::string(inside).c_str());
                    offset = *value;
                    sawNumber = true;
                }
                if (plus == std::string_view::npos) break;
                inside = inside.substr(plus + 1);
                if (inside.empty()) return Fail("bad constant index");
            }
            *file = RegFile::Const;
            *index = offset;
            s.remove_prefix(close + 1);
            return true;
        }
    } else if (lower.starts_with("t")) {
        // t registers exist only in pixel shaders; in a vertex shader "t0" falls through to
        // unknown register.
        return *file = RegFile::TexCoord, number(1);
    }
    if (lower.starts_with("r")) return *file = RegFile::Temp, number(1);
    if (lower.starts_with("v")) return *file = RegFile::Input, number(1);
    if (lower.starts_with("c")) return *file = RegFile::Const, number(1);
    return Fail("unknown register '%s'", std::string(s).c_str());
}

// Accepted order: optional '-', optional "1-" (pixel only), the register, then at most one '_'
// modifier and one '.' swizzle in either order, e.g. "-r0_bx2.a".
bool Assembler::Source(std::string operand, AsmSource* src) {
    std::string_view s = operand;
    if (s.starts_with('-')) {
        src->negate = true;
        s.remove_prefix(1);
    }
    if (s.starts_with("1-")) {
        if (kind_ != ShaderKind::Pixel) return Fail("1- in a vertex shader");
        src->modifier = SrcModifier::Complement;
        s.remove_prefix(2);
    }
    if (!Register(s, &src->file, &src->index, &src->relative)) return false;
    // Modifier and swizzle are accepted in either order: r0_bx2.a and r0.a_bx2.
    bool swizzled = false;
    while (!s.empty()) {
        if (s.front() == '_') {
            const size_t next = s.find_first_of("._", 1);
            const std::string name = Lower(s.substr(1, next == std::string_view::npos ? s.npos : next - 1));
            // One modifier per source, counting "1-", so "1-r0_bx2" is refused, as is any '_'
            // modifier in a vertex shader.
            if (kind_ != ShaderKind::Pixel || src->modifier != SrcModifier::None)
                return Fail("modifier _%s not allowed here", name.c_str());
            if (name == "bx2") {
                src->modifier = SrcModifier::Bx2;
            } else if (name == "x2") {
                src->modifier = SrcModifier::X2;
            } else {
                return Fail("unknown modifier _%s", name.c_str());
            }
            s.remove_prefix(next == std::string_view::npos ? s.size() : next);
        } else if (s.front() == '.' && !swizzled) {
            size_t n = 1;
            while (n < s.size() && s[n] != '_') ++n;
            std::string_view letters = s.substr(1, n - 1);
            if (letters.empty() || letters.size() > 4) return Fail("bad swizzle");
            // A short swizzle repeats its last letter: ".xy" gives components 0 1 1 1 and ".a"
            // gives 3 3 3 3.
            for (size_t i = 0; i < 4; ++i) {
                const int c = ComponentOf(letters[std::min(i, letters.size() - 1)]);
                if (c < 0) return Fail("bad swizzle '.%s'", std::string(letters).c_str());
                src->swizzle[i] = static_cast<std::uint8_t>(c);
            }
            swizzled = true;
            s.remove_prefix(n);
        } else {
            return Fail("bad operand '%s'", operand.c_str());
        }
    }
    return true;
}

// No mask leaves the default 0xF. Mask letters must rise strictly: ".xz" gives 0x5, while ".zx",
// ".xx" or an unknown letter (-1, never above last) fail.
bool Assembler::Dest(std::string operand, AsmDest* dest) {
    std::string_view s = operand;
    bool relative = false;
    if (!Register(s, &dest->file, &dest->index, &relative)) return false;
    if (relative) return Fail("relative destination");
    if (s.empty()) return true;
    if (s.front() != '.' || s.size() < 2 || s.size() > 5) return Fail("bad write mask '%s'", operand.c_str());
    dest->mask = 0;
    int last = -1;
    for (char c : s.substr(1)) {
        const int component = ComponentOf(c);
        if (component <= last) return Fail("bad write mask '%s'", operand.c_str());
        dest->mask |= static_cast<std::uint8_t>(1 << component);
        last = component;
    }
    return true;
}

// Vertex shaders may write r0 to r11, a0 only by mov a0.x, oPos, oD0 and oD1, and oT0 to oT7, but
// not inputs or constants; pixel shaders write only r0 to r5.
bool Assembler::CheckDest(const AsmInstruction& in) {
    const AsmDest& d = in.dest;
    if (kind_ == ShaderKind::Vertex) {
        switch (d.file) {
            case RegFile::Temp:
                if (d.index >= kVertexTemps) return Fail("r%d out of range", d.index);
                return true;
            case RegFile::Address:
                if (in.op != AsmOp::Mov || d.mask != 1) return Fail("a0 is written only by mov a0.x");
                return true;
            case RegFile::OutPosition:
                return true;
            case RegFile::OutColor:
                if (d.index > 1) return Fail("oD%d out of range", d.index);
                return true;
            case RegFile::OutTexCoord:
                if (d.index >= kVertexTexCoords) return Fail("oT%d out of range", d.index);
                return true;
            default:
                return Fail("register not writable");
        }
    }
    if (d.file != RegFile::Temp) return Fail("only r registers are written in a pixel shader");
    if (d.index >= kPixelTemps) return Fail("r%d out of range", d.index);
    return true;
}

bool Assembler::CheckSource(const AsmInstruction& in, int i) {
    const AsmSource& s = in.src[i];
    const bool texture = in.op == AsmOp::Texld || in.op == AsmOp::Texcrd;
    switch (s.file) {
        case RegFile::Temp:
            if (s.index >= (kind_ == ShaderKind::Vertex ? kVertexTemps : kPixelTemps))
                return Fail("r%d out of range", s.index);
            // tempsWritten_ does not yet include this instruction's own destination, so "add r0,
            // r0, c0" as the first write of r0 fails.
            if (!(tempsWritten_ & (1u << s.index))) return Fail("r%d is read before it is written", s.index);
            // A texld from an r register is a dependent read and needs the phase marker first.
            if (texture && phase_ == 0) return Fail("a dependent read needs the phase marker first");
            if (in.op == AsmOp::Texcrd) return Fail("texcrd reads a t register");
            return true;
        case RegFile::Input:
            if (kind_ == ShaderKind::Vertex) {
                if (s.index >= kVertexInputs) return Fail("v%d out of range", s.index);
                for (const VertexInput& input : shader_->inputs)
                    if (input.reg == s.index) return true;
                return Fail("v%d is not declared", s.index);
            }
            // Pixel shaders read v0 and v1, and only in arithmetic instructions.
            if (s.index > 1) return Fail("v%d out of range", s.index);
            if (texture) return Fail("texture instructions read t or r registers");
            return true;
        case RegFile::Const:
            if (kind_ == ShaderKind::Vertex) {
                // A relative read is checked on its base index only, and a0 must have been written
                // earlier in the text.
                if (s.index < 0 || s.index >= kVertexConsts) return Fail("c%d out of range", s.index);
                if (s.relative && !addressWritten_) return Fail("a0 is read before it is written");
            } else if (s.index >= kPixelConsts) {
                return Fail("c%d out of range", s.index);
            }
            if (texture) return Fail("texture instructions read t or r registers");
            return true;
        case RegFile::TexCoord:
            if (s.index >= kPixelTexCoords) return Fail("t%d out of range", s.index);
            // t registers feed only texld and texcrd, which in turn read only t registers, or r
            // registers after the marker.
            if (!texture) return Fail("t registers are read only by texld and texcrd");
            return true;
        default:
            return Fail("register not readable");
    }
}

bool Assembler::Instruction(std::string_view mnemonic, const std::vector<std::string>& operands) {
    // Modifiers follow the base name: "mul_x2_sat" gives base mul with _x2 and _sat, each allowed
    // once and only in pixel shaders.
    const size_t underscore = mnemonic.find('_');
    const std::string base(mnemonic.substr(0, underscore));
    const OpInfo* info = nullptr;
    for (const OpInfo& op : kOps)
        if (base == op.name) info = &op;
    if (!info || !(kind_ == ShaderKind::Vertex ? info->vertex : info->pixel))
        return Fail("unknown instruction '%s'", std::string(mnemonic).c_str());

    AsmInstruction in;
    in.op = info->op;
    in.line = line_;
    in.phase = phase_;
    in.sourceCount = info->sources;
    std::string_view mods = underscore == std::string_view::npos ? "" : mnemonic.substr(underscore);
    while (!mods.empty()) {
        const size_t next = mods.find('_', 1);
        const std::string_view mod = mods.substr(1, next == std::string_view::npos ? mods.npos : next - 1);
        if (kind_ != ShaderKind::Pixel) return Fail("instruction modifier in a vertex shader");
        if (mod == "x2" && !in.times2) {
            in.times2 = true;
        } else if (mod == "sat" && !in.saturate) {
            in.saturate = true;
        } else {
            return Fail("bad instruction modifier in '%s'", std::string(mnemonic).c_str());
        }
        mods.remove_prefix(next == std::string_view::npos ? mods.size() : next);
    }
    // The operand count is the destination plus the sources, so mad takes four.
    if (static_cast<int>(operands.size()) != info->sources + 1)
        return Fail("%s takes %d operands", info->name, info->sources + 1);
    // The destination is checked first but recorded in tempsWritten_ only at the end, after every
    // check has passed.
    if (!Dest(operands[0], &in.dest) || !CheckDest(in)) return false;
    for (int i = 0; i < info->sources; ++i)
        if (!Source(operands[i + 1], &in.src[i]) || !CheckSource(in, i)) return false;

    if (kind_ == ShaderKind::Vertex) {
        if (in.op == AsmOp::M4x4 || in.op == AsmOp::M3x3) {
            if (in.src[1].file != RegFile::Const) return Fail("%s needs a constant matrix", info->name);
            // m4x4 reads four consecutive constants from its base and m3x3 three, so the highest
            // base for m4x4 is c92 (92 + 4 = 96); a relative base is not checked here.
            if (in.src[1].index + (in.op == AsmOp::M4x4 ? 4 : 3) > kVertexConsts && !in.src[1].relative)
                return Fail("matrix runs past c%d", kVertexConsts - 1);
            if (in.dest.file == RegFile::Temp && in.src[0].file == RegFile::Temp &&
                in.dest.index == in.src[0].index)
                return Fail("%s cannot write its own source", info->name);
        }
        // Slots accumulate per instruction: exp and log cost 10, lit 3, m4x4 4, m3x3 3, the others
        // 1.
        slots_ += info->slots;
        if (slots_ > kVertexSlots) return Fail("more than %d instruction slots", kVertexSlots);
        if (in.dest.file == RegFile::Address) addressWritten_ = true;
        if (in.dest.file == RegFile::OutPosition) positionWritten_ = true;
    } else {
        // Within each phase every texture instruction comes before arithmetic. A co-issued
        // instruction shares its partner's slot, so it neither adds to arithInPhase_ nor sets
        // arithmeticInPhase_, which the partner already did.
        const bool texture = in.op == AsmOp::Texld || in.op == AsmOp::Texcrd;
        if (texture) {
            if (in.saturate || in.times2) return Fail("modifiers on a texture instruction");
            if (in.src[0].negate || in.src[0].modifier != SrcModifier::None)
                return Fail("source modifier on a texture instruction");
            if (arithmeticInPhase_) return Fail("texture instruction after arithmetic in the same phase");
            if (++texInPhase_ > kPixelTexPerPhase)
                return Fail("more than %d texture instructions", kPixelTexPerPhase);
            if (in.op == AsmOp::Texcrd && in.dest.mask != 0xF && in.dest.mask != 0x7 && in.dest.mask != 0x3)
                return Fail("texcrd writes .rgb, .rg or all");
        } else if (coIssue_) {
            if (!CheckCoIssue(in)) return false;
            in.coIssued = true;
        } else {
            arithmeticInPhase_ = true;
            if (++arithInPhase_ > kPixelArithPerPhase)
                return Fail("more than %d arithmetic instructions", kPixelArithPerPhase);
        }
    }
    if (in.dest.file == RegFile::Temp) tempsWritten_ |= 1u << in.dest.index;
    // '+' in a vertex shader is refused here, after the operands are checked, because Line lets it
    // through for any instruction.
    if (coIssue_ && kind_ == ShaderKind::Vertex) return Fail("co-issue in a vertex shader");
    shader_->code.push_back(in);
    return true;
}

// The pair runs in one slot: one instruction writes colour, the other alpha, and neither sees the other's
// result. Read one after the other, the second would see the first's, so such a read is refused.
bool Assembler::CheckCoIssue(const AsmInstruction& in) {
    // Bit 3 is alpha and bits 0 to 2 are colour, as in AsmDest::mask.
    constexpr std::uint8_t kAlpha = 0x8;
    constexpr std::uint8_t kColour = 0x7;
    // The partner is the instruction appended last; it must be arithmetic, in the same phase and
    // not itself co-issued, so at most two share a slot.
    const AsmInstruction* partner = shader_->code.empty() ? nullptr : &shader_->code.back();
    if (!partner || partner->phase != in.phase || partner->coIssued || partner->op == AsmOp::Texld ||
        partner->op == AsmOp::Texcrd)
        return Fail("'+' needs an arithmetic instruction before it");
    // One of the pair must write exactly .a and the other only colour channels: partner r0.rgb
    // (0x7) with +r1.a (0x8) passes, while r0.rgb with +r1.ba (0xC) does not.
    const bool split = (partner->dest.mask == kAlpha && !(in.dest.mask & ~kColour)) ||
                       (in.dest.mask == kAlpha && !(partner->dest.mask & ~kColour));
    if (!split) return Fail("a co-issued pair writes colour and alpha apart");
    for (int i = 0; i < in.sourceCount; ++i) {
        const AsmSource& s = in.src[i];
        if (s.file != RegFile::Temp || s.index != partner->dest.index) continue;
        std::uint8_t read = 0;
        for (int c = 0; c < 4; ++c) {
            // dp3 reads the first three swizzle entries whatever its mask; other ops read the
            // entries of the channels they write. After partner mul r0.rgb, '+mov r1.a, r0.a'
            // reads 0x8 and passes, while '+mov r1.a, r0.r' reads 0x1 and fails.
            const bool used = in.op == AsmOp::Dp3 ? c < 3 : (in.dest.mask >> c) & 1;
            if (used) read |= 1u << s.swizzle[c];
        }
        if (read & partner->dest.mask) return Fail("a co-issued instruction reads what its partner writes");
    }
    return true;
}

// Whole-shader checks once the text ends: empty text still needs the version line, a vertex shader
// must write oPos and a pixel shader r0.
bool Assembler::Finish() {
    if (!versionSeen_) return Fail(kind_ == ShaderKind::Vertex ? "expected vs.1.1" : "expected ps.1.4");
    if (kind_ == ShaderKind::Vertex && !positionWritten_) return Fail("oPos is never written");
    if (kind_ == ShaderKind::Pixel && !(tempsWritten_ & 1u)) return Fail("r0 is never written");
    return true;
}

}  // namespace

// shader is not cleared, so inputs from a declaration block stay and code is appended; after a
// failure it may hold the lines accepted so far.
bool AssembleShader(std::string_view text, int firstLine, ShaderKind kind, AsmShader* shader,
                    std::string* error) {
    shader->kind = kind;
    Assembler assembler(kind, shader, error);
    return assembler.Run(text, firstLine);
}

// Removes one trailing f or F and then one leading '+', which from_chars does not accept: "+2.0f"
// becomes "2.0" and gives 2, while "f" alone gives nothing.
std::optional<float> ParseFloatLiteral(std::string_view s) {
    if (!s.empty() && (s.back() == 'f' || s.back() == 'F')) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    float value = 0;
    if (s.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}
