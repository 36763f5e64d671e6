#pragma once
// Vertex shader 1.1 and pixel shader 1.4 assembly: parsed into instructions and checked against the
// rules of those versions, so that the ARB translation can trust what it is given.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d9/types.h"

enum class ShaderKind { Vertex, Pixel };

enum class AsmOp {
    Mov,
    Add,
    Sub,
    Mul,
    Mad,
    Dp3,
    Dp4,
    Rsq,
    Rcp,
    Min,
    Max,
    Sge,
    Slt,
    Exp,
    Expp,
    Log,
    Lit,
    M4x4,
    M3x3,
    Lrp,
    Cmp,
    Cnd,
    Texld,
    Texcrd,
};

enum class RegFile : std::uint8_t {
    Temp,         // r
    Input,        // v
    Const,        // c
    Address,      // a0
    TexCoord,     // t (pixel shader)
    OutPosition,  // oPos
    OutColor,     // oD
    OutTexCoord,  // oT
};

enum class SrcModifier : std::uint8_t { None, Complement, Bx2, X2 };

struct AsmSource {
    RegFile file = RegFile::Temp;
    int index = 0;
    bool relative = false;  // c[index + a0.x]
    std::array<std::uint8_t, 4> swizzle{0, 1, 2, 3};
    bool negate = false;
    SrcModifier modifier = SrcModifier::None;
};

struct AsmDest {
    RegFile file = RegFile::Temp;
    int index = 0;
    std::uint8_t mask = 0xF;  // bit 0 x/r .. bit 3 w/a
};

struct AsmInstruction {
    AsmOp op = AsmOp::Mov;
    AsmDest dest;
    std::array<AsmSource, 3> src;
    int sourceCount = 0;
    bool saturate = false;
    bool times2 = false;
    int phase = 0;  // 1 for the instructions after a pixel shader's phase marker
    bool coIssued = false;  // "+": shares the arithmetic slot of the instruction before it
    int line = 0;
};

// A vertex input register and the vertex element it reads. A decl block also gives its stream and type.
struct VertexInput {
    int reg = 0;
    BYTE usage = 0;
    BYTE usageIndex = 0;
    BYTE stream = 0;
    BYTE type = D3DDECLTYPE_UNUSED;
};

struct AsmShader {
    ShaderKind kind = ShaderKind::Vertex;
    std::vector<AsmInstruction> code;
    std::vector<VertexInput> inputs;
    std::array<bool, 8> defined{};  // pixel shader constants given by def
    std::array<std::array<float, 4>, 8> defs{};
    bool hasPhase = false;
    bool hasDeclBlock = false;  // the inputs, in order, lay out the streams
};

// Parses text as the kind of shader given; shader->inputs may already hold the registers that a
// declaration block outside the text names. firstLine is the line of the text's first character in the
// whole effect, so that an error names the line the author sees. On failure error holds
// "line N: what is wrong".
bool AssembleShader(std::string_view text, int firstLine, ShaderKind kind, AsmShader* shader,
                    std::string* error);

// A number as effect texts and def lines write it ("1", "-0.5", "2.0f"); nothing unless the whole text is
// one.
std::optional<float> ParseFloatLiteral(std::string_view s);
