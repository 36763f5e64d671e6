/*
 * Turns Direct3D assembly shaders held as AsmShader into OpenGL ARB program text.
 * TranslateVertexShader emits !!ARBvp1.0 and TranslatePixelShader emits !!ARBfp1.0, each appending
 * lines to one string while walking shader.code in order. Operand helpers render register names,
 * swizzles and write masks. Helpers that need setup instructions append them to the same string
 * before returning the operand, so those lines land ahead of the instruction that reads them. Both
 * programs declare k = {0, 0.5, 1, 2} for the constants the expansions use.
 */
#include "platform/d3dx/arb_translate.h"

#include <cstdio>

namespace {

// Indices 0..3 map to x, y, z, w, and swizzle and mask entries index into this string.
constexpr char kComponents[] = "xyzw";
// ARB relative addressing reaches only -64..63 around the base of the array, and the driver we run on
// takes one relatively addressed array per program: farther constants are copied out with the address
// moved by a multiple of this step.
constexpr int kRelativeStep = 64;

// snprintf into 160 bytes, so longer text is cut to 159 characters rather than overflowing.
std::string Format(const char* format, auto... args) {
    char text[160];
    std::snprintf(text, sizeof(text), format, args...);
    return text;
}

// An identity swizzle prints nothing and a replicated one prints a single letter: {1,1,1,1} gives
// ".y" and {3,2,1,0} gives ".wzyx".
std::string SwizzleText(const std::array<std::uint8_t, 4>& s) {
    if (s[0] == 0 && s[1] == 1 && s[2] == 2 && s[3] == 3) return "";
    if (s[0] == s[1] && s[1] == s[2] && s[2] == s[3]) return std::string(".") + kComponents[s[0]];
    std::string text = ".";
    for (std::uint8_t c : s) text += kComponents[c];
    return text;
}

// Bit i selects component i: 0xF gives "" and 0x5 gives ".xz".
std::string MaskText(std::uint8_t mask) {
    if (mask == 0xF) return "";
    std::string text = ".";
    for (int i = 0; i < 4; ++i)
        if (mask & (1 << i)) text += kComponents[i];
    return text;
}

// True for -64..63, the offsets written straight into c[a0.x + n] or c[a0.x - n].
bool NearOffset(int index) {
    return index >= -kRelativeStep && index < kRelativeStep;
}

// The constant register as an operand; a far relative one is first copied into scratch register
// "sc<slot>" by lines appended to out.
std::string ConstText(int index, bool relative, int slot, std::string* out) {
    if (!relative) return Format("c[%d]", index);
    if (NearOffset(index)) return index < 0 ? Format("c[a0.x - %d]", -index) : Format("c[a0.x + %d]", index);
    // For a far index, shift truncates to a multiple of 64. Index 130 gives shift 128: a0 is
    // loaded from aVal + 128, sc<slot> takes c[a0.x + 2], and a0 is then reloaded from aVal so
    // later relative reads see the shader's own address.
    const int shift = (index / kRelativeStep) * kRelativeStep;
    *out += Format("ADD s0.x, aVal.x, %d;\n", shift);
    *out += "ARL a0.x, s0.x;\n";
    *out += Format("MOV sc%d, c[a0.x + %d];\n", slot, index - shift);
    *out += "ARL a0.x, aVal.x;\n";
    return Format("sc%d", slot);
}

// Temps and inputs render as r<n> and v<n>, and any other file is treated as a constant.
std::string VertexRegister(const AsmSource& s, int slot, std::string* out) {
    switch (s.file) {
        case RegFile::Temp:
            return Format("r%d", s.index);
        case RegFile::Input:
            return Format("v%d", s.index);
        default:
            return ConstText(s.index, s.relative, slot, out);
    }
}

// slot picks which sc register a far constant lands in, so each source of one instruction can use
// its own.
std::string VertexSource(const AsmSource& s, int slot, std::string* out) {
    return (s.negate ? "-" : "") + VertexRegister(s, slot, out) + SwizzleText(s.swizzle);
}

// Direct3D's scalar instructions read the last component of the swizzle: .w when none is written.
std::string ScalarSource(const AsmSource& s, std::string* out) {
    // Always slot 0, so a far constant read by a scalar op goes through sc0.
    return (s.negate ? "-" : "") + VertexRegister(s, 0, out) + "." + kComponents[s.swizzle[3]];
}

// Position goes to temporary hPos, which is copied to result.position at the end. The address file
// falls to the default and is named a0.
std::string VertexDest(const AsmDest& d, std::uint8_t mask) {
    std::string name;
    switch (d.file) {
        case RegFile::Temp:
            name = Format("r%d", d.index);
            break;
        case RegFile::OutPosition:
            name = "hPos";
            break;
        case RegFile::OutColor:
            name = d.index == 0 ? "result.color.primary" : "result.color.secondary";
            break;
        case RegFile::OutTexCoord:
            name = Format("result.texcoord[%d]", d.index);
            break;
        default:
            name = "a0";
            break;
    }
    return name + MaskText(mask);
}

// Exp maps to EX2 and Expp to EXP. Ops without a case here get an empty name.
const char* VertexOpName(AsmOp op) {
    switch (op) {
        case AsmOp::Mov:
            return "MOV";
        case AsmOp::Add:
            return "ADD";
        case AsmOp::Sub:
            return "SUB";
        case AsmOp::Mul:
            return "MUL";
        case AsmOp::Mad:
            return "MAD";
        case AsmOp::Dp3:
            return "DP3";
        case AsmOp::Dp4:
            return "DP4";
        case AsmOp::Min:
            return "MIN";
        case AsmOp::Max:
            return "MAX";
        case AsmOp::Sge:
            return "SGE";
        case AsmOp::Slt:
            return "SLT";
        case AsmOp::Lit:
            return "LIT";
        case AsmOp::Rsq:
            return "RSQ";
        case AsmOp::Rcp:
            return "RCP";
        case AsmOp::Exp:
            return "EX2";
        case AsmOp::Expp:
            return "EXP";
        default:
            return "";
    }
}

}  // namespace

// Returns nullptr for usages or indices with no binding. Second positions and normals go to
// generic attributes 6 and 7, and texcoords 0..7 bind straight through, so TEXCOORD 3 gives
// "vertex.texcoord[3]".
const char* VertexInputBinding(BYTE usage, BYTE usageIndex) {
    static const char* const kTexCoords[] = {"vertex.texcoord[0]", "vertex.texcoord[1]", "vertex.texcoord[2]",
                                             "vertex.texcoord[3]", "vertex.texcoord[4]", "vertex.texcoord[5]",
                                             "vertex.texcoord[6]", "vertex.texcoord[7]"};
    switch (usage) {
        case D3DDECLUSAGE_POSITION:
            return usageIndex == 0 ? "vertex.position" : usageIndex == 1 ? "vertex.attrib[6]" : nullptr;
        case D3DDECLUSAGE_NORMAL:
            return usageIndex == 0 ? "vertex.normal" : usageIndex == 1 ? "vertex.attrib[7]" : nullptr;
        case D3DDECLUSAGE_COLOR:
            return usageIndex == 0 ? "vertex.color" : usageIndex == 1 ? "vertex.color.secondary" : nullptr;
        case D3DDECLUSAGE_TEXCOORD:
            return usageIndex < 8 ? kTexCoords[usageIndex] : nullptr;
        // Blend weights and indices are laid out but never blended; a shader that reads them gets the
        // attributes that alias GL's weight and fog coordinate, which nothing else uses.
        case D3DDECLUSAGE_BLENDWEIGHT:
            return usageIndex == 0 ? "vertex.attrib[1]" : nullptr;
        case D3DDECLUSAGE_BLENDINDICES:
            return usageIndex == 0 ? "vertex.attrib[5]" : nullptr;
    }
    return nullptr;
}

std::string TranslateVertexShader(const AsmShader& shader) {
    // First pass: bit n of temps marks r<n> as written, so only those temps (0..31) are declared,
    // and the address register is declared only if some instruction writes it.
    unsigned temps = 0;
    bool address = false;
    for (const AsmInstruction& in : shader.code) {
        if (in.dest.file == RegFile::Temp) temps |= 1u << in.dest.index;
        if (in.dest.file == RegFile::Address) address = true;
    }

    std::string out = "!!ARBvp1.0\n";
    // Binds c[0..95] to env parameters so that every relative form indexes one array.
    out += "PARAM c[96] = { program.env[0..95] };\n";
    out += "PARAM k = { 0, 0.5, 1, 2 };\n";
    for (const VertexInput& input : shader.inputs)
        out += Format("ATTRIB v%d = %s;\n", input.reg, VertexInputBinding(input.usage, input.usageIndex));
    // s0 holds address arithmetic and Log's absolute value. sc0..sc2 receive far constants, one
    // per source slot.
    out += "TEMP hPos, s0, sc0, sc1, sc2;\n";
    for (int r = 0; r < 32; ++r)
        if (temps & (1u << r)) out += Format("TEMP r%d;\n", r);
    if (address) out += "ADDRESS a0;\nTEMP aVal;\n";
    // hPos starts as k.xxxz = (0, 0, 0, 1), so a shader that never writes position still outputs a
    // defined point.
    out += "MOV hPos, k.xxxz;\n";

    for (const AsmInstruction& in : shader.code) {
        const AsmSource* s = in.src.data();
        switch (in.op) {
            case AsmOp::Mov: {
                if (in.dest.file == RegFile::Address) {
                    // The address is kept as a value too, so that far constants can move it and put it back.
                    const std::string src = ScalarSource(s[0], &out);
                    out += "MOV aVal.x, " + src + ";\n";
                    // ARL loads a0 from the value just kept in aVal.
                    out += "ARL a0.x, aVal.x;\n";
                } else {
                    const std::string src = VertexSource(s[0], 0, &out);
                    out += "MOV " + VertexDest(in.dest, in.dest.mask) + ", " + src + ";\n";
                }
                break;
            }
            case AsmOp::Rsq:
            case AsmOp::Rcp:
            case AsmOp::Exp:
            case AsmOp::Expp: {
                // The one component chosen by ScalarSource feeds the op, whose result ARB
                // replicates into every masked component.
                const std::string src = ScalarSource(s[0], &out);
                out += std::string(VertexOpName(in.op)) + " " + VertexDest(in.dest, in.dest.mask) + ", " +
                       src + ";\n";
                break;
            }
            case AsmOp::Log: {
                // Direct3D takes the logarithm of the absolute value.
                const std::string src = ScalarSource(s[0], &out);
                out += "ABS s0.x, " + src + ";\n";
                out += "LG2 " + VertexDest(in.dest, in.dest.mask) + ", s0.x;\n";
                break;
            }
            case AsmOp::M4x4:
            case AsmOp::M3x3: {
                // One dot product per row enabled in the write mask, each writing only its own
                // component. m4x4 with mask 0xF and matrix c4 gives DP4 into dest.x through dest.w
                // against c[4] through c[7]. Matrix rows use slot 1 and the vector slot 0, so both
                // can be far constants.
                const int rows = in.op == AsmOp::M4x4 ? 4 : 3;
                for (int row = 0; row < rows; ++row) {
                    if (!(in.dest.mask & (1 << row))) continue;
                    const std::string vector = VertexSource(s[0], 0, &out);
                    const std::string matrixRow = ConstText(s[1].index + row, s[1].relative, 1, &out);
                    out += Format("%s ", rows == 4 ? "DP4" : "DP3") +
                           VertexDest(in.dest, static_cast<std::uint8_t>(1 << row)) + ", " + vector + ", " +
                           matrixRow + ";\n";
                }
                break;
            }
            default: {
                // Remaining ops map one to one, with source i rendered through scratch slot i.
                std::string line = std::string(VertexOpName(in.op)) + " " + VertexDest(in.dest, in.dest.mask);
                for (int i = 0; i < in.sourceCount; ++i) line += ", " + VertexSource(s[i], i, &out);
                out += line + ";\n";
                break;
            }
        }
    }
    // The only write to result.position.
    out += "MOV result.position, hPos;\n";
    out += "END\n";
    return out;
}

namespace {

// Input 0 is the primary colour and any other index the secondary. Files not listed render as
// c<n>.
std::string PixelRegister(const AsmSource& s) {
    switch (s.file) {
        case RegFile::Temp:
            return Format("r%d", s.index);
        case RegFile::Input:
            return s.index == 0 ? "fragment.color.primary" : "fragment.color.secondary";
        case RegFile::TexCoord:
            return Format("fragment.texcoord[%d]", s.index);
        default:
            return Format("c%d", s.index);
    }
}

// Emits what a source modifier needs into scratch register i and returns the operand to read.
std::string PixelSource(const AsmSource& s, int i, std::string* out) {
    // Complement gives 1 - x, Bx2 gives 2x - 1 and X2 gives x + x. Negation applies to the result,
    // so each source index needs its own scratch s<i>.
    std::string base = PixelRegister(s) + SwizzleText(s.swizzle);
    const std::string scratch = Format("s%d", i);
    switch (s.modifier) {
        case SrcModifier::Complement:
            *out += "SUB " + scratch + ", k.z, " + base + ";\n";
            base = scratch;
            break;
        case SrcModifier::Bx2:
            *out += "MAD " + scratch + ", " + base + ", k.w, -k.z;\n";
            base = scratch;
            break;
        case SrcModifier::X2:
            *out += "ADD " + scratch + ", " + base + ", " + base + ";\n";
            base = scratch;
            break;
        case SrcModifier::None:
            break;
    }
    return (s.negate ? "-" : "") + base;
}

}  // namespace

std::string TranslatePixelShader(const AsmShader& shader) {
    std::string out = "!!ARBfp1.0\n";
    out += "PARAM k = { 0, 0.5, 1, 2 };\n";
    // Eight constants. A defined one becomes a literal printed with %.9g, which is enough digits
    // to restore a float exactly; the rest read program.env[i].
    for (int i = 0; i < 8; ++i) {
        const auto& d = shader.defs[i];
        if (shader.defined[i]) {
            out += Format("PARAM c%d = { %.9g, %.9g, %.9g, %.9g };\n", i, d[0], d[1], d[2], d[3]);
        } else {
            out += Format("PARAM c%d = program.env[%d];\n", i, i);
        }
    }
    // The temps r0..r5 are declared whatever the shader writes. sc serves CND and sx holds a
    // result awaiting doubling.
    out += "TEMP r0, r1, r2, r3, r4, r5, s0, s1, s2, sc, sx;\n";

    for (const AsmInstruction& in : shader.code) {
        const AsmSource* s = in.src.data();
        // Every destination is a temporary, and r0 becomes the output colour at the end.
        const std::string dest = Format("r%d", in.dest.index) + MaskText(in.dest.mask);
        // Samples texture unit dest.index into r<dest.index>, with coordinates from a texcoord
        // register or a temp.
        if (in.op == AsmOp::Texld) {
            const std::string coord =
                s[0].file == RegFile::TexCoord ? PixelRegister(s[0]) : Format("r%d", s[0].index);
            out += Format("TEX %s, %s, texture[%d], 2D;\n", dest.c_str(), coord.c_str(), in.dest.index);
            continue;
        }
        if (in.op == AsmOp::Texcrd) {
            const std::string coord = PixelRegister(s[0]);
            // A full-mask texcrd copies xyz and sets w to 1 (k.z).
            if (in.dest.mask == 0xF) {
                out += Format("MOV r%d.xyz, %s;\n", in.dest.index, coord.c_str());
                out += Format("MOV r%d.w, k.z;\n", in.dest.index);
            } else {
                out += "MOV " + dest + ", " + coord + ";\n";
            }
            continue;
        }
        std::string src[3];
        for (int i = 0; i < in.sourceCount; ++i) src[i] = PixelSource(s[i], i, &out);
        // With times2 the op writes sx and the MUL at the end doubles it into dest. _SAT moves
        // onto that MUL, so clamping follows the doubling: 0.7 doubles to 1.4 and saturates to 1.
        const std::string target = in.times2 ? "sx" : dest;
        const std::string sat = in.saturate && !in.times2 ? "_SAT" : "";
        switch (in.op) {
            case AsmOp::Mov:
                out += "MOV" + sat + " " + target + ", " + src[0] + ";\n";
                break;
            case AsmOp::Add:
                out += "ADD" + sat + " " + target + ", " + src[0] + ", " + src[1] + ";\n";
                break;
            case AsmOp::Sub:
                out += "SUB" + sat + " " + target + ", " + src[0] + ", " + src[1] + ";\n";
                break;
            case AsmOp::Mul:
                out += "MUL" + sat + " " + target + ", " + src[0] + ", " + src[1] + ";\n";
                break;
            case AsmOp::Mad:
                out += "MAD" + sat + " " + target + ", " + src[0] + ", " + src[1] + ", " + src[2] + ";\n";
                break;
            case AsmOp::Dp3:
                out += "DP3" + sat + " " + target + ", " + src[0] + ", " + src[1] + ";\n";
                break;
            case AsmOp::Lrp:
                out += "LRP" + sat + " " + target + ", " + src[0] + ", " + src[1] + ", " + src[2] + ";\n";
                break;
            case AsmOp::Cmp:
                // Direct3D picks the second source where the first is >= 0; CMP picks it where < 0.
                out += "CMP" + sat + " " + target + ", " + src[0] + ", " + src[2] + ", " + src[1] + ";\n";
                break;
            case AsmOp::Cnd:
                // CND picks src1 where src0 > 0.5, because sc = 0.5 - src0 is then negative. src0
                // = 0.7 gives -0.2 and src1; src0 exactly 0.5 gives 0 and src2.
                out += "SUB sc, k.y, " + src[0] + ";\n";
                out += "CMP" + sat + " " + target + ", sc, " + src[1] + ", " + src[2] + ";\n";
                break;
            default:
                break;
        }
        if (in.times2) out += "MUL" + std::string(in.saturate ? "_SAT " : " ") + dest + ", sx, k.w;\n";
    }
    // r0 is the colour the program returns.
    out += "MOV result.color, r0;\n";
    out += "END\n";
    return out;
}
