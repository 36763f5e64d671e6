/*
 * Turns effect text into an EffectDesc by recursive descent over a small tokenizer. SkipSpace,
 * Next and Peek cut the text into words, numbers and one-character punctuation. Run dispatches
 * parameter declarations and techniques, a technique reads passes, and a pass reads assignments.
 * State names and symbolic values come from kStates and kValueWords, matched without regard to
 * case, while assembly bodies are cut out unchanged and passed to AssembleShader. A pass can refer
 * only to parameters declared above it, since FindParam resolves each reference at the point of
 * use, and the first error stops the parse with "line N: ..." in the error string.
 */
#include "platform/d3dx/effect_parser.h"

#include <bit>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>

namespace {

// Chooses which kValueWords rows a state accepts and how a numeric literal is read. Number keeps
// the DWORD, Float stores a float's bits, and BiasLevel converts an integer level to a depth
// offset.
enum class ValueKind {
    Bool,
    Compare,
    Blend,
    Cull,
    Shade,
    StencilOp,
    TextureOp,
    TextureArg,
    Filter,
    Address,
    VertexBlend,
    Number,
    Float,
    BiasLevel,
};

// One row of kStates: the name written in the effect, which device call family it targets, the
// device enum to set, and how its value is read.
struct StateInfo {
    const char* name;
    StateTarget target;
    DWORD state;
    ValueKind kind;
};

// Assignment scans this whole table and keeps the last row whose name matches without regard to
// case. The names here differ even ignoring case, so at most one row matches. Zbias and DepthBias
// both set D3DRS_DEPTHBIAS but read their values differently.
const StateInfo kStates[] = {
    {"ZEnable", StateTarget::Render, D3DRS_ZENABLE, ValueKind::Bool},
    {"ZWriteEnable", StateTarget::Render, D3DRS_ZWRITEENABLE, ValueKind::Bool},
    {"ZFunc", StateTarget::Render, D3DRS_ZFUNC, ValueKind::Compare},
    {"CullMode", StateTarget::Render, D3DRS_CULLMODE, ValueKind::Cull},
    {"ShadeMode", StateTarget::Render, D3DRS_SHADEMODE, ValueKind::Shade},
    {"AlphaBlendEnable", StateTarget::Render, D3DRS_ALPHABLENDENABLE, ValueKind::Bool},
    {"SrcBlend", StateTarget::Render, D3DRS_SRCBLEND, ValueKind::Blend},
    {"DestBlend", StateTarget::Render, D3DRS_DESTBLEND, ValueKind::Blend},
    {"AlphaTestEnable", StateTarget::Render, D3DRS_ALPHATESTENABLE, ValueKind::Bool},
    {"AlphaRef", StateTarget::Render, D3DRS_ALPHAREF, ValueKind::Number},
    {"AlphaFunc", StateTarget::Render, D3DRS_ALPHAFUNC, ValueKind::Compare},
    {"Lighting", StateTarget::Render, D3DRS_LIGHTING, ValueKind::Bool},
    {"SpecularEnable", StateTarget::Render, D3DRS_SPECULARENABLE, ValueKind::Bool},
    {"Ambient", StateTarget::Render, D3DRS_AMBIENT, ValueKind::Number},
    {"DepthBias", StateTarget::Render, D3DRS_DEPTHBIAS, ValueKind::Float},
    {"SlopeScaleDepthBias", StateTarget::Render, D3DRS_SLOPESCALEDEPTHBIAS, ValueKind::Float},
    {"Zbias", StateTarget::Render, D3DRS_DEPTHBIAS, ValueKind::BiasLevel},
    {"StencilEnable", StateTarget::Render, D3DRS_STENCILENABLE, ValueKind::Bool},
    {"StencilFunc", StateTarget::Render, D3DRS_STENCILFUNC, ValueKind::Compare},
    {"StencilRef", StateTarget::Render, D3DRS_STENCILREF, ValueKind::Number},
    {"StencilMask", StateTarget::Render, D3DRS_STENCILMASK, ValueKind::Number},
    {"StencilWriteMask", StateTarget::Render, D3DRS_STENCILWRITEMASK, ValueKind::Number},
    {"StencilPass", StateTarget::Render, D3DRS_STENCILPASS, ValueKind::StencilOp},
    {"StencilFail", StateTarget::Render, D3DRS_STENCILFAIL, ValueKind::StencilOp},
    {"StencilZFail", StateTarget::Render, D3DRS_STENCILZFAIL, ValueKind::StencilOp},
    {"DitherEnable", StateTarget::Render, D3DRS_DITHERENABLE, ValueKind::Bool},
    {"Clipping", StateTarget::Render, D3DRS_CLIPPING, ValueKind::Bool},
    {"Wrap0", StateTarget::Render, D3DRS_WRAP0, ValueKind::Number},
    {"Wrap1", StateTarget::Render, D3DRS_WRAP1, ValueKind::Number},
    {"VertexBlend", StateTarget::Render, D3DRS_VERTEXBLEND, ValueKind::VertexBlend},
    {"TweenFactor", StateTarget::Render, D3DRS_TWEENFACTOR, ValueKind::Float},
    {"ColorOp", StateTarget::Stage, D3DTSS_COLOROP, ValueKind::TextureOp},
    {"ColorArg1", StateTarget::Stage, D3DTSS_COLORARG1, ValueKind::TextureArg},
    {"ColorArg2", StateTarget::Stage, D3DTSS_COLORARG2, ValueKind::TextureArg},
    {"AlphaOp", StateTarget::Stage, D3DTSS_ALPHAOP, ValueKind::TextureOp},
    {"AlphaArg1", StateTarget::Stage, D3DTSS_ALPHAARG1, ValueKind::TextureArg},
    {"AlphaArg2", StateTarget::Stage, D3DTSS_ALPHAARG2, ValueKind::TextureArg},
    {"TexCoordIndex", StateTarget::Stage, D3DTSS_TEXCOORDINDEX, ValueKind::Number},
    {"MagFilter", StateTarget::Sampler, D3DSAMP_MAGFILTER, ValueKind::Filter},
    {"MinFilter", StateTarget::Sampler, D3DSAMP_MINFILTER, ValueKind::Filter},
    {"MipFilter", StateTarget::Sampler, D3DSAMP_MIPFILTER, ValueKind::Filter},
    {"AddressU", StateTarget::Sampler, D3DSAMP_ADDRESSU, ValueKind::Address},
    {"AddressV", StateTarget::Sampler, D3DSAMP_ADDRESSV, ValueKind::Address},
};

struct ValueWord {
    ValueKind kind;
    const char* word;
    DWORD value;
};

// A word may appear under several kinds, such as "Zero" for Blend and StencilOp, "None" for Cull
// and Filter, and "Disable" for TextureOp and VertexBlend. Matching checks the kind first, so the
// state being assigned decides which value the word yields.
const ValueWord kValueWords[] = {
    {ValueKind::Bool, "True", 1},
    {ValueKind::Bool, "False", 0},
    {ValueKind::Compare, "Never", D3DCMP_NEVER},
    {ValueKind::Compare, "Less", D3DCMP_LESS},
    {ValueKind::Compare, "Equal", D3DCMP_EQUAL},
    {ValueKind::Compare, "LessEqual", D3DCMP_LESSEQUAL},
    {ValueKind::Compare, "Greater", D3DCMP_GREATER},
    {ValueKind::Compare, "NotEqual", D3DCMP_NOTEQUAL},
    {ValueKind::Compare, "GreaterEqual", D3DCMP_GREATEREQUAL},
    {ValueKind::Compare, "Always", D3DCMP_ALWAYS},
    {ValueKind::Blend, "Zero", D3DBLEND_ZERO},
    {ValueKind::Blend, "One", D3DBLEND_ONE},
    {ValueKind::Blend, "SrcColor", D3DBLEND_SRCCOLOR},
    {ValueKind::Blend, "InvSrcColor", D3DBLEND_INVSRCCOLOR},
    {ValueKind::Blend, "SrcAlpha", D3DBLEND_SRCALPHA},
    {ValueKind::Blend, "InvSrcAlpha", D3DBLEND_INVSRCALPHA},
    {ValueKind::Blend, "DestAlpha", D3DBLEND_DESTALPHA},
    {ValueKind::Blend, "InvDestAlpha", D3DBLEND_INVDESTALPHA},
    {ValueKind::Blend, "DestColor", D3DBLEND_DESTCOLOR},
    {ValueKind::Blend, "InvDestColor", D3DBLEND_INVDESTCOLOR},
    {ValueKind::Cull, "None", D3DCULL_NONE},
    {ValueKind::Cull, "Cw", D3DCULL_CW},
    {ValueKind::Cull, "Ccw", D3DCULL_CCW},
    {ValueKind::Shade, "Flat", D3DSHADE_FLAT},
    {ValueKind::Shade, "Gouraud", D3DSHADE_GOURAUD},
    {ValueKind::StencilOp, "Keep", D3DSTENCILOP_KEEP},
    {ValueKind::StencilOp, "Zero", D3DSTENCILOP_ZERO},
    {ValueKind::StencilOp, "Replace", D3DSTENCILOP_REPLACE},
    {ValueKind::StencilOp, "IncrSat", D3DSTENCILOP_INCRSAT},
    {ValueKind::StencilOp, "DecrSat", D3DSTENCILOP_DECRSAT},
    {ValueKind::StencilOp, "Incr", D3DSTENCILOP_INCR},
    {ValueKind::StencilOp, "Decr", D3DSTENCILOP_DECR},
    {ValueKind::TextureOp, "Disable", D3DTOP_DISABLE},
    {ValueKind::TextureOp, "SelectArg1", D3DTOP_SELECTARG1},
    {ValueKind::TextureOp, "SelectArg2", D3DTOP_SELECTARG2},
    {ValueKind::TextureOp, "Modulate", D3DTOP_MODULATE},
    {ValueKind::TextureOp, "Modulate2x", D3DTOP_MODULATE2X},
    {ValueKind::TextureOp, "Add", D3DTOP_ADD},
    {ValueKind::TextureOp, "AddSigned", D3DTOP_ADDSIGNED},
    {ValueKind::TextureOp, "Subtract", D3DTOP_SUBTRACT},
    {ValueKind::TextureOp, "DotProduct3", D3DTOP_DOTPRODUCT3},
    {ValueKind::TextureArg, "Diffuse", D3DTA_DIFFUSE},
    {ValueKind::TextureArg, "Current", D3DTA_CURRENT},
    {ValueKind::TextureArg, "Texture", D3DTA_TEXTURE},
    {ValueKind::TextureArg, "Specular", D3DTA_SPECULAR},
    {ValueKind::Filter, "None", D3DTEXF_NONE},
    {ValueKind::Filter, "Point", D3DTEXF_POINT},
    {ValueKind::Filter, "Linear", D3DTEXF_LINEAR},
    {ValueKind::Address, "Wrap", D3DTADDRESS_WRAP},
    {ValueKind::Address, "Clamp", D3DTADDRESS_CLAMP},
    {ValueKind::VertexBlend, "Disable", D3DVBF_DISABLE},
    {ValueKind::VertexBlend, "Tweening", D3DVBF_TWEENING},
};

// Inclusive upper bound for stage and sampler indices, so stages 0 to 7 are accepted.
constexpr DWORD kMaxStage = 7;
// Exclusive bound on constant registers: c0 to c95 are valid, and a block of count registers must
// end at or before c95.
constexpr int kMaxConstant = 96;

// ASCII comparison that ignores case. Each char is cast to unsigned char before tolower, so bytes
// above 127 are never passed as negative values. Because the lengths must match, a prefix never
// counts as equal.
bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Reads decimal, or hex after "0x"/"0X", and the whole view must be consumed. "12a", "-1", "+5"
// and values past 32 bits all give nullopt. The size > 2 test keeps a bare "0x" in decimal, where
// from_chars stops at 'x' and the end check rejects it.
std::optional<DWORD> ParseDword(std::string_view s) {
    DWORD value = 0;
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

// End is also a Token's default type, so a token built at the end of the text needs no further
// setup.
enum class TokenType { End, Word, Number, Punct };

struct Token {
    TokenType type = TokenType::End;
    // A view into the text given to ParseEffect, valid only while that text lives.
    std::string_view text;
    // The line where the token starts, counted after the whitespace and comments before it.
    int line = 1;
};

// pos_ and line_ are the parser's only moving state. Peek saves and restores both, which gives one
// token of lookahead.
class EffectParser {
public:
    EffectParser(std::string_view text, EffectDesc* effect, std::string* error)
        : text_(text), effect_(effect), error_(error) {}
    bool Run();

private:
    // Always returns false, so callers can write "return Fail(...)". The message is cut at 255
    // characters by snprintf. Views are printed with "%.*s" and an int length because they are not
    // NUL-terminated.
    bool Fail(int line, const char* format, auto... args) {
        char text[256];
        std::snprintf(text, sizeof(text), format, args...);
        char head[32];
        std::snprintf(head, sizeof(head), "line %d: ", line);
        *error_ = std::string(head) + text;
        return false;
    }
    // Sends fixed messages through "%s", so a '%' in them is printed rather than read as a
    // conversion.
    bool Fail(int line, const char* text) { return Fail(line, "%s", text); }

    void SkipSpace();
    Token Next();
    Token Peek();
    bool Expect(char punct);
    bool ExpectWord(Token* token);
    // Punct tokens are always exactly one character, so text[0] is in range once the type test
    // passes.
    bool IsPunct(const Token& t, char c) const { return t.type == TokenType::Punct && t.text[0] == c; }

    bool Declaration(EffectParamType type);
    bool Technique();
    bool Pass(EffectTechnique* technique);
    bool Assignment(EffectPass* pass);
    bool ParamReference(int* param, int line);
    bool Constant(EffectPass* pass, std::string_view name, int reg, int line);
    bool VertexShader(EffectPass* pass);
    bool PixelShader(EffectPass* pass);
    bool DeclBlock(AsmShader* shader);
    bool AsmBlock(std::string_view* body, int* firstLine);

    std::string_view text_;
    // Byte offset of the next unread character in text_.
    size_t pos_ = 0;
    // 1-based line of pos_. It advances only where a '\n' is stepped over.
    int line_ = 1;
    EffectDesc* effect_;
    std::string* error_;
};

void EffectParser::SkipSpace() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        // Tested before isspace, because isspace would also accept '\n' and the line would go
        // uncounted.
        if (c == '\n') {
            ++line_;
            ++pos_;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++pos_;
        } else if (text_.substr(pos_).starts_with("//")) {
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
        } else if (text_.substr(pos_).starts_with("/*")) {
            pos_ += 2;
            // A newline inside a block comment still advances the line count.
            while (pos_ < text_.size() && !text_.substr(pos_).starts_with("*/")) {
                if (text_[pos_] == '\n') ++line_;
                ++pos_;
            }
            // An unterminated block comment runs to the end of the text. min keeps pos_ in range,
            // and the next token is End.
            pos_ = std::min(pos_ + 2, text_.size());
        } else {
            break;
        }
    }
}

// Words are a letter or '_' followed by letters, digits and '_'. Numbers start with a digit, a
// '.', or a sign directly before a digit or '.'. Anything else is a single punctuation char.
Token EffectParser::Next() {
    SkipSpace();
    Token t;
    t.line = line_;
    if (pos_ >= text_.size()) return t;
    const size_t start = pos_;
    // Returns '\0' past the end, so lookahead and look-behind never read outside the text.
    const auto at = [&](size_t i) { return i < text_.size() ? text_[i] : '\0'; };
    const char c = text_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        while (std::isalnum(static_cast<unsigned char>(at(pos_))) || at(pos_) == '_') ++pos_;
        t.type = TokenType::Word;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
               ((c == '-' || c == '+') &&
                (std::isdigit(static_cast<unsigned char>(at(pos_ + 1))) || at(pos_ + 1) == '.'))) {
        ++pos_;
        // A sign stays in the number only right after e or E. "-1.5e-3" is one token, "0x1F" is
        // one token because letters are allowed, and "1.2.3" is one token that the value parsers
        // later reject. pos_ - 1 is always at or after start here, so the look-behind stays inside
        // the token.
        while (std::isalnum(static_cast<unsigned char>(at(pos_))) || at(pos_) == '.' ||
               ((at(pos_) == '-' || at(pos_) == '+') && (at(pos_ - 1) == 'e' || at(pos_ - 1) == 'E')))
            ++pos_;
        t.type = TokenType::Number;
    } else {
        ++pos_;
        t.type = TokenType::Punct;
    }
    t.text = text_.substr(start, pos_ - start);
    return t;
}

// Because position and line are both restored, the next Next returns this same token, and Peek can
// be repeated freely.
Token EffectParser::Peek() {
    const size_t pos = pos_;
    const int line = line_;
    Token t = Next();
    pos_ = pos;
    line_ = line;
    return t;
}

// Consumes the token even on a mismatch. The message names what was found, or says the text ended.
bool EffectParser::Expect(char punct) {
    Token t = Next();
    if (!IsPunct(t, punct)) {
        if (t.type == TokenType::End) return Fail(t.line, "expected '%c' before the end of the text", punct);
        return Fail(t.line, "expected '%c' but found '%.*s'", punct, static_cast<int>(t.text.size()),
                    t.text.data());
    }
    return true;
}

// *token holds whatever was read even on failure.
bool EffectParser::ExpectWord(Token* token) {
    *token = Next();
    if (token->type != TokenType::Word) {
        if (token->type == TokenType::End)
            return Fail(token->line, "expected a name before the end of the text");
        return Fail(token->line, "expected a name but found '%.*s'", static_cast<int>(token->text.size()),
                    token->text.data());
    }
    return true;
}

// Declarations and techniques may come in any order, and their keywords ignore case. An empty
// text, or one with only comments, succeeds with an empty EffectDesc.
bool EffectParser::Run() {
    while (true) {
        Token t = Next();
        if (t.type == TokenType::End) return true;
        if (t.type != TokenType::Word)
            return Fail(t.line, "unexpected '%.*s'", static_cast<int>(t.text.size()), t.text.data());
        if (SameWord(t.text, "texture")) {
            if (!Declaration(EffectParamType::Texture)) return false;
        } else if (SameWord(t.text, "matrix")) {
            if (!Declaration(EffectParamType::Matrix)) return false;
        } else if (SameWord(t.text, "vector")) {
            if (!Declaration(EffectParamType::Vector)) return false;
        } else if (SameWord(t.text, "dword")) {
            if (!Declaration(EffectParamType::Dword)) return false;
        } else if (SameWord(t.text, "technique")) {
            if (!Technique()) return false;
        } else {
            return Fail(t.line, "unexpected '%.*s'", static_cast<int>(t.text.size()), t.text.data());
        }
    }
}

// The type keyword has already been consumed by Run. Parameter names are compared exactly in
// FindParam, so unlike keywords "Tex" and "tex" are two parameters.
bool EffectParser::Declaration(EffectParamType type) {
    Token name;
    if (!ExpectWord(&name)) return false;
    if (effect_->FindParam(name.text) >= 0)
        return Fail(name.line, "'%.*s' declared twice", static_cast<int>(name.text.size()), name.text.data());
    effect_->params.push_back({std::string(name.text), type});
    return Expect(';');
}

// Technique names are compared with ==, so case matters.
bool EffectParser::Technique() {
    Token name;
    if (!ExpectWord(&name)) return false;
    for (const EffectTechnique& t : effect_->techniques)
        if (t.name == name.text) return Fail(name.line, "technique '%s' declared twice", t.name.c_str());
    EffectTechnique technique;
    technique.name = std::string(name.text);
    if (!Expect('{')) return false;
    while (true) {
        Token t = Next();
        if (IsPunct(t, '}')) break;
        if (t.type != TokenType::Word || !SameWord(t.text, "pass")) {
            if (t.type == TokenType::End)
                return Fail(t.line, "technique '%s' is not closed", technique.name.c_str());
            return Fail(t.line, "expected 'pass' but found '%.*s'", static_cast<int>(t.text.size()),
                        t.text.data());
        }
        if (!Pass(&technique)) return false;
    }
    if (technique.passes.empty())
        return Fail(name.line, "technique '%s' has no pass", technique.name.c_str());
    // A technique is appended only after its closing brace and at least one pass, so a technique
    // that fails to parse never reaches the EffectDesc.
    effect_->techniques.push_back(std::move(technique));
    return true;
}

// A word right after "pass" becomes the pass name. Peek leaves the '{' of an unnamed pass for
// Expect.
bool EffectParser::Pass(EffectTechnique* technique) {
    EffectPass pass;
    Token t = Peek();
    if (t.type == TokenType::Word) {
        Next();
        pass.name = std::string(t.text);
    }
    if (!Expect('{')) return false;
    while (true) {
        // Peek, not Next, so Assignment reads the state name itself. The End check gives "pass is
        // not closed" instead of Assignment's "expected a name".
        t = Peek();
        if (IsPunct(t, '}')) {
            Next();
            break;
        }
        if (t.type == TokenType::End) return Fail(t.line, "pass is not closed");
        if (!Assignment(&pass)) return false;
    }
    technique->passes.push_back(std::move(pass));
    return true;
}

// Reads "<name>". An undeclared name is reported on the assignment's line, which is the line
// passed in.
bool EffectParser::ParamReference(int* param, int line) {
    if (!Expect('<')) return false;
    Token name;
    if (!ExpectWord(&name)) return false;
    *param = effect_->FindParam(name.text);
    if (*param < 0)
        return Fail(line, "'%.*s' is not declared", static_cast<int>(name.text.size()), name.text.data());
    return Expect('>');
}

// Grammar: Name ['[' n ']'] '=' value ';'. The shader keywords are tried first, then the
// VertexShaderConstant prefix, then Texture, then the kStates table. Each branch decides for
// itself whether an index is required or forbidden.
bool EffectParser::Assignment(EffectPass* pass) {
    Token name;
    if (!ExpectWord(&name)) return false;
    const int line = name.line;
    std::optional<DWORD> index;
    if (IsPunct(Peek(), '[')) {
        Next();
        Token number = Next();
        // A word or a signed number inside the brackets fails ParseDword or the type test and is
        // reported as "bad index".
        index = number.type == TokenType::Number ? ParseDword(number.text) : std::nullopt;
        if (!index) return Fail(line, "bad index");
        if (!Expect(']')) return false;
    }
    if (!Expect('=')) return false;

    if (SameWord(name.text, "VertexShader") || SameWord(name.text, "PixelShader")) {
        if (index) return Fail(line, "a shader takes no index");
        return SameWord(name.text, "VertexShader") ? VertexShader(pass) : PixelShader(pass);
    }
    constexpr std::string_view kConstant = "VertexShaderConstant";
    // A prefix match, so "VertexShaderConstant4[10] = <m>;" reaches Constant with suffix "4" and
    // register 10. A suffix that is not a number fails there as a bad count.
    if (name.text.size() >= kConstant.size() && SameWord(name.text.substr(0, kConstant.size()), kConstant)) {
        if (!index || *index >= kMaxConstant)
            return Fail(line, "a vertex shader constant needs a register 0 to 95");
        return Constant(pass, name.text.substr(kConstant.size()), static_cast<int>(*index), line);
    }
    // Textures accept only a reference to a texture-typed parameter, because ParamReference
    // requires '<'. The stage goes in index, and state stays 0.
    if (SameWord(name.text, "Texture")) {
        if (!index || *index > kMaxStage) return Fail(line, "Texture needs a stage 0 to %u", kMaxStage);
        StateAssignment a;
        a.target = StateTarget::Texture;
        a.index = *index;
        if (!ParamReference(&a.param, line)) return false;
        if (effect_->params[a.param].type != EffectParamType::Texture)
            return Fail(line, "'%s' is not a texture", effect_->params[a.param].name.c_str());
        pass->states.push_back(a);
        return Expect(';');
    }

    const StateInfo* info = nullptr;
    for (const StateInfo& s : kStates)
        if (SameWord(name.text, s.name)) info = &s;
    if (!info)
        return Fail(line, "unknown state '%.*s'", static_cast<int>(name.text.size()), name.text.data());
    StateAssignment a;
    a.target = info->target;
    a.state = info->state;
    // Render states reject an index. Stage and sampler states require one from 0 to 7.
    if (info->target == StateTarget::Render) {
        if (index) return Fail(line, "%s takes no index", info->name);
    } else {
        if (!index || *index > kMaxStage)
            return Fail(line, "%s needs a stage 0 to %u", info->name, kMaxStage);
        a.index = *index;
    }

    Token value = Peek();
    // A "<param>" value must be a DWORD parameter and is recorded only as a.param, leaving a.value
    // at 0.
    if (IsPunct(value, '<')) {
        if (!ParamReference(&a.param, line)) return false;
        if (effect_->params[a.param].type != EffectParamType::Dword)
            return Fail(line, "'%s' is not a DWORD", effect_->params[a.param].name.c_str());
    } else {
        // Consumes the value token that was peeked above.
        Next();
        bool found = false;
        if (value.type == TokenType::Word) {
            // Rows are filtered by the state's kind, so "None" gives D3DCULL_NONE for CullMode but
            // D3DTEXF_NONE for MagFilter. No word rows exist for Number, Float or BiasLevel, so
            // "AlphaRef = True;" fails.
            for (const ValueWord& w : kValueWords) {
                if (w.kind == info->kind && SameWord(value.text, w.word)) {
                    a.value = w.value;
                    found = true;
                }
            }
        } else if (value.type == TokenType::Number) {
            if (info->kind == ValueKind::Float) {
                auto f = ParseFloatLiteral(value.text);
                // The float's bit pattern is kept in the DWORD: "DepthBias = 0.5;" stores
                // 0x3F000000.
                if (f) a.value = std::bit_cast<DWORD>(*f), found = true;
            } else if (info->kind == ValueKind::BiasLevel) {
                // The old integer bias levels pull the surface forward one step of a 16-bit depth each.
                auto level = ParseDword(value.text);
                // Only levels 0 to 16 are accepted. "Zbias = 2;" stores the bits of -2 / 65536,
                // which is -0.000030517578125f.
                if (level && *level <= 16)
                    a.value = std::bit_cast<DWORD>(-static_cast<float>(*level) / 65536.0f), found = true;
            } else {
                // Every other kind, symbolic ones included, also accepts a raw DWORD, so "ZFunc =
                // 4;" stores 4 unchanged.
                auto n = ParseDword(value.text);
                if (n) a.value = *n, found = true;
            }
        }
        // Covers an unknown or wrong-kind word, a number that does not parse, and punctuation in
        // the value position.
        if (!found)
            return Fail(line, "bad value '%.*s' for %s", static_cast<int>(value.text.size()),
                        value.text.data(), info->name);
    }
    pass->states.push_back(a);
    return Expect(';');
}

// The suffix sets how many consecutive registers are written, from 1 to 4, with 1 when there is no
// suffix. The value is either a non-texture parameter or a braced list of floats.
bool EffectParser::Constant(EffectPass* pass, std::string_view suffix, int reg, int line) {
    ConstantAssignment c;
    c.reg = reg;
    if (!suffix.empty()) {
        auto count = ParseDword(suffix);
        if (!count || *count < 1 || *count > 4) return Fail(line, "bad constant count");
        c.count = static_cast<int>(*count);
    }
    // The block must end by c95. Register 92 with count 4 covers c92 to c95 and passes, while
    // register 94 with count 4 fails.
    if (reg + c.count > kMaxConstant) return Fail(line, "constants run past c95");
    if (IsPunct(Peek(), '<')) {
        if (!ParamReference(&c.param, line)) return false;
        if (effect_->params[c.param].type == EffectParamType::Texture)
            return Fail(line, "'%s' is a texture", effect_->params[c.param].name.c_str());
    } else {
        if (!Expect('{')) return false;
        // The list must hold at least one number, because "{}" fails at the first test with
        // "expected a number".
        while (true) {
            Token t = Next();
            if (t.type != TokenType::Number) return Fail(t.line, "expected a number");
            auto f = ParseFloatLiteral(t.text);
            if (!f) return Fail(t.line, "bad number '%.*s'", static_cast<int>(t.text.size()), t.text.data());
            c.values.push_back(*f);
            t = Next();
            if (IsPunct(t, '}')) break;
            if (!IsPunct(t, ',')) return Fail(t.line, "expected ',' or '}'");
        }
        if (c.values.size() > static_cast<size_t>(c.count) * 4) return Fail(line, "too many values");
        // Short lists are padded with zeros. For count 2, "{1, 2, 3}" becomes the eight floats 1,
        // 2, 3, 0, 0, 0, 0, 0.
        c.values.resize(static_cast<size_t>(c.count) * 4, 0.0f);
    }
    pass->constants.push_back(std::move(c));
    return Expect(';');
}

// Reads "asm { body };". The body runs unchanged up to the first '}', so the body itself cannot
// contain '}' outside a "//" comment. firstLine is the line of the opening brace, which is where
// the body text starts, so AssembleShader can number its errors from there.
bool EffectParser::AsmBlock(std::string_view* body, int* firstLine) {
    Token word;
    if (!ExpectWord(&word)) return false;
    if (!SameWord(word.text, "asm")) return Fail(word.line, "expected 'asm'");
    if (!Expect('{')) return false;
    *firstLine = line_;
    const size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '}') {
        if (text_.substr(pos_).starts_with("//")) {
            while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            // The newline that ends the comment is left for the next iteration to count.
            continue;
        }
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
    if (pos_ >= text_.size()) return Fail(*firstLine, "asm block is not closed");
    *body = text_.substr(start, pos_ - start);
    // Steps over the closing '}' before the ';' that must follow it.
    ++pos_;
    return Expect(';');
}

// The declaration block of the older form: "stream n;" and "type vN[count];" lines. Registers take the
// usage that the fixed vertex layout gives them; the second stream's v1 and v4 are the tweened position
// and normal.
bool EffectParser::DeclBlock(AsmShader* shader) {
    if (!Expect('{')) return false;
    // A "stream n;" entry applies to every entry after it until the next one. Entries before any
    // such line read stream 0, and only streams 0 and 1 are accepted.
    DWORD stream = 0;
    while (true) {
        Token t = Next();
        if (IsPunct(t, '}')) return true;
        if (t.type != TokenType::Word) return Fail(t.line, "bad decl entry");
        if (SameWord(t.text, "stream")) {
            Token n = Next();
            auto value = n.type == TokenType::Number ? ParseDword(n.text) : std::nullopt;
            if (!value || *value > 1) return Fail(t.line, "bad stream");
            stream = *value;
            if (!Expect(';')) return false;
            continue;
        }
        // The type is checked before the register, so an unknown type is reported by its own name.
        if (!SameWord(t.text, "float") && !SameWord(t.text, "d3dcolor") && !SameWord(t.text, "ubyte"))
            return Fail(t.line, "unknown decl type '%.*s'", static_cast<int>(t.text.size()), t.text.data());
        Token reg;
        if (!ExpectWord(&reg)) return false;
        auto number = reg.text.size() > 1 && (reg.text[0] == 'v' || reg.text[0] == 'V')
                          ? ParseDword(reg.text.substr(1))
                          : std::nullopt;
        // Registers run from v0 to v12.
        if (!number || *number > 12) return Fail(t.line, "bad decl register");
        if (!Expect('[')) return false;
        Token count = Next();
        auto n = count.type == TokenType::Number ? ParseDword(count.text) : std::nullopt;
        if (!n || *n < 1 || *n > 4) return Fail(t.line, "bad decl count");
        // Short-circuit, so ';' is not read once ']' is missing.
        if (!Expect(']') || !Expect(';')) return false;
        VertexInput input;
        input.reg = static_cast<int>(*number);
        input.stream = static_cast<BYTE>(stream);
        if (SameWord(t.text, "float")) {
            // Assumes the FLOAT1 to FLOAT4 declaration types are consecutive: "float v7[2];" gives
            // FLOAT2. d3dcolor is accepted only with [1] and ubyte only with [4].
            input.type = static_cast<BYTE>(D3DDECLTYPE_FLOAT1 + (*n - 1));
        } else if (SameWord(t.text, "d3dcolor") && *n == 1) {
            input.type = D3DDECLTYPE_D3DCOLOR;
        } else if (SameWord(t.text, "ubyte") && *n == 4) {
            input.type = D3DDECLTYPE_UBYTE4;
        } else {
            return Fail(t.line, "bad decl count");
        }
        // v0 is position, v2 blend indices and v3 normal. v1 is blend weight on stream 0 but
        // position 1 on stream 1. v5 and v6 are colors 0 and 1, and v7 to v12 are texcoords 0 to
        // 5, so v9 is TEXCOORD2.
        switch (*number) {
            case 0:
                input.usage = D3DDECLUSAGE_POSITION;
                break;
            case 1:
                input.usage = stream ? D3DDECLUSAGE_POSITION : D3DDECLUSAGE_BLENDWEIGHT;
                input.usageIndex = stream ? 1 : 0;
                break;
            case 2:
                input.usage = D3DDECLUSAGE_BLENDINDICES;
                break;
            case 3:
                input.usage = D3DDECLUSAGE_NORMAL;
                break;
            case 4:
                if (!stream) return Fail(t.line, "v4 is read only from the second stream");
                input.usage = D3DDECLUSAGE_NORMAL;
                input.usageIndex = 1;
                break;
            case 5:
            case 6:
                input.usage = D3DDECLUSAGE_COLOR;
                input.usageIndex = static_cast<BYTE>(*number - 5);
                break;
            default:
                input.usage = D3DDECLUSAGE_TEXCOORD;
                input.usageIndex = static_cast<BYTE>(*number - 7);
                break;
        }
        // Registers must be unique across both streams, not only within one.
        for (const VertexInput& other : shader->inputs)
            if (other.reg == input.reg) return Fail(t.line, "v%d declared twice", input.reg);
        shader->inputs.push_back(input);
    }
}

// At most one vertex shader per pass. An optional "decl { ... }" before the asm block fills inputs
// in the same AsmShader that AssembleShader then fills. hasVertexShader is set only after assembly
// succeeds.
bool EffectParser::VertexShader(EffectPass* pass) {
    // The shader's name token is not passed in, so the error uses the current line, which is the
    // line of the '='.
    if (pass->hasVertexShader) return Fail(line_, "a second vertex shader in one pass");
    Token t = Peek();
    if (t.type == TokenType::Word && SameWord(t.text, "decl")) {
        Next();
        if (!DeclBlock(&pass->vertexShader)) return false;
        // An empty block leaves the layout to the caller.
        pass->vertexShader.hasDeclBlock = !pass->vertexShader.inputs.empty();
    }
    std::string_view body;
    int firstLine = 0;
    if (!AsmBlock(&body, &firstLine)) return false;
    if (!AssembleShader(body, firstLine, ShaderKind::Vertex, &pass->vertexShader, error_)) return false;
    pass->hasVertexShader = true;
    return true;
}

// Same as VertexShader but without a decl block. At most one pixel shader per pass.
bool EffectParser::PixelShader(EffectPass* pass) {
    if (pass->hasPixelShader) return Fail(line_, "a second pixel shader in one pass");
    std::string_view body;
    int firstLine = 0;
    if (!AsmBlock(&body, &firstLine)) return false;
    if (!AssembleShader(body, firstLine, ShaderKind::Pixel, &pass->pixelShader, error_)) return false;
    pass->hasPixelShader = true;
    return true;
}

}  // namespace

// Exact, case-sensitive linear search that returns -1 when the name is absent. Declaration refuses
// duplicates, so at most one entry matches.
int EffectDesc::FindParam(std::string_view name) const {
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].name == name) return static_cast<int>(i);
    return -1;
}

// The desc is reset first, so a reused EffectDesc keeps nothing from an earlier parse. On failure
// it keeps the parameters declared before the error, and error is written only on failure.
bool ParseEffect(std::string_view text, EffectDesc* effect, std::string* error) {
    *effect = EffectDesc();
    EffectParser parser(text, effect, error);
    return parser.Run();
}
