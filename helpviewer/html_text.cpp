/*
 * Small byte-level helpers over NUL-terminated Latin-1 text, for the page and stylesheet readers.
 * The in-place ones write through an output pointer that trails the input, so a text only ever
 * keeps its length or shrinks. The readers that copy cut their input to fixed local buffers, and
 * the reference and parenthesis readers trace a cut or an oversize value. References and colours
 * are read either as known names from the two tables or in a numeric form.
 */
#include "helpviewer/html_text.h"

#include <climits>
#include <cstring>

#include "engine/trace.h"
#include "helpviewer/document.h"

namespace {

constexpr int kPercentCopySize = 1024;
constexpr int kParenthesizedSize = 256;

bool IsBlank(unsigned char c) {
    return c == 10 || c == 13 || c == 20 || c == 32 || c == 160;
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Case is folded for ASCII letters only, and both texts must end together, so "nbs" does not match
// "nbsp".
bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (LowerAscii(*a) != LowerAscii(*b)) return false;
    return *a == *b;
}

struct NamedCharacter {
    const char* name;
    unsigned char code;
};

// The lookup ignores case, so "&LT;" also gives '<'; "nbsp" gives a plain space.
constexpr NamedCharacter kNamedCharacters[] = {
    {"nbsp", 32},    {"lt", '<'},     {"gt", '>'},     {"eacute", 233}, {"ocirc", 244},
    {"icirc", 238},  {"igrave", 236}, {"acirc", 226},  {"ecirc", 234},  {"agrave", 224},
    {"egrave", 232}, {"ccedil", 231}, {"ugrave", 249},
};

// The byte a reference stands for, 0 for none.
unsigned char EntityByte(const char* name) {
    if (name[0] == '#') {
        const char* p = name + 1;
        bool negative = false;
        // A sign is consumed; a negative value still has its digits read and then gives 0.
        if (*p == '-' || *p == '+') negative = *p++ == '-';
        if (*p < '0' || *p > '9') return 0;  // no decimal digits, hexadecimal references included
        long value = 0;
        // The value stops at INT_MAX, so a long run of digits cannot overflow: "#233" gives 233.
        for (; *p >= '0' && *p <= '9'; p++) value = value < INT_MAX ? value * 10 + (*p - '0') : INT_MAX;
        if (negative) return 0;
        // These four values would otherwise be cut to their low byte; they give a hyphen, an
        // apostrophe and a double quote instead, while "#300" keeps 300 & 255 = 44.
        if (value == 8211) return '-';
        if (value == 8217) return '\'';
        if (value == 8220 || value == 8221) return '"';
        // A reference whose low byte is 0 would end the text there, so it gives nothing like 1..31.
        return value > 31 ? static_cast<unsigned char>(value & 0xFF) : 0;
    }
    for (const NamedCharacter& named : kNamedCharacters)
        if (EqualNoCase(name, named.name)) return named.code;
    return 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct NamedColour {
    const char* name;
    uint32_t rgb24;
    uint32_t rgb12;
};

constexpr NamedColour kNamedColours[] = {
    {"black", 0x000000, 0x000}, {"white", 0xFFFFFF, 0xFFF}, {"yellow", 0xFFFF00, 0xFF0},
    {"blue", 0x0000FF, 0x00F},  {"red", 0xFF0000, 0xF00},   {"green", 0x00FF00, 0x0F0},
};

}  // namespace

void RemoveBlanks(char* text) {
    char* out = text;
    for (const char* in = text; *in; in++)
        if (!IsBlank(static_cast<unsigned char>(*in))) *out++ = *in;
    *out = 0;
}

void ToUpperAscii(char* text) {
    for (; *text; text++)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}

// "a&lt;b" becomes "a<b". An unknown or zero-valued reference such as the one in "x&foo;y" leaves
// "xy". A "&" with no ";" after it takes the rest of the text as its name.
void DecodeEntity(char* text) {
    char* out = text;
    const char* in = text;
    bool cut = false;
    while (*in) {
        if (*in != '&') {
            *out++ = *in++;
            continue;
        }
        in++;
        char name[kNameBufferSize];
        int length = 0;
        for (; *in && *in != ';'; in++) {
            // Name bytes past 255 are dropped but still scanned up to the ";", and the cut is
            // traced once after the loop.
            if (length < kNameBufferSize - 1) {
                name[length++] = *in;
            } else {
                cut = true;
            }
        }
        name[length] = 0;
        if (*in == ';') in++;
        if (unsigned char byte = EntityByte(name)) *out++ = static_cast<char>(byte);
    }
    *out = 0;
    if (cut) Trace("html: character reference name cut");
}

int ColorFromName(const char* text, int maxLength, uint8_t colour[3]) {
    char value[kNameBufferSize];
    int length = 0;
    int consumed = 0;
    // consumed counts every character up to the quote, including those past the 255 kept, so the
    // caller skips the whole value.
    for (; consumed < maxLength && text[consumed] && text[consumed] != '"'; consumed++)
        if (length < kNameBufferSize - 1) value[length++] = text[consumed];
    value[length] = 0;

    // The form is chosen by the value's length, "#" included. "#fff" (4) is short, and each digit
    // is scaled by 17, so F becomes 255. "#ff8000" (7) is read as 24 bits. A name takes the
    // packing that matches its own length, so "red" (3) and "yellow" (6) both come out right.
    const bool wide = length >= 6;
    uint32_t packed = 0;
    bool known = false;
    for (const NamedColour& named : kNamedColours) {
        if (std::strcmp(value, named.name) == 0) {
            packed = wide ? named.rgb24 : named.rgb12;
            known = true;
        }
    }
    if (!known && value[0] == '#' && HexDigit(value[1]) >= 0) {
        for (const char* p = value + 1; HexDigit(*p) >= 0; p++) packed = (packed << 4) | uint32_t(HexDigit(*p));
        known = true;
    }
    if (!known) {
        Trace("html: unknown colour");
        // colour keeps its old value, yet consumed is still returned so the caller moves past the
        // value.
        return consumed;
    }
    if (wide) {
        colour[0] = uint8_t(packed >> 16);
        colour[1] = uint8_t(packed >> 8);
        colour[2] = uint8_t(packed);
    } else {
        colour[0] = uint8_t(((packed >> 8) & 15) * 17);
        colour[1] = uint8_t(((packed >> 4) & 15) * 17);
        colour[2] = uint8_t((packed & 15) * 17);
    }
    return consumed;
}

// An empty word matches any text that is not empty; a word as long as the text or longer never
// matches.
bool StringContains(const char* text, const char* word) {
    const int textLength = int(std::strlen(text));
    const int wordLength = int(std::strlen(word));
    for (int p = 0; p < textLength - wordLength; p++)
        if (std::strncmp(text + p, word, size_t(wordLength)) == 0) return true;
    return false;
}

// Only the first 127 bytes of text are compared, so a longer prefix never matches, and an empty
// prefix always does.
bool StringStartsWith(const char* text, const char* prefix) {
    char copy[kClassNameCopySize];
    std::strncpy(copy, text, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    return std::strncmp(copy, prefix, std::strlen(prefix)) == 0;
}

// The copy holds 1023 bytes from offset, so a "%" beyond them is not seen. The digits just before
// "%" are walked back to find where they start: "width=45%" gives 45 and "a%" gives 0. The value
// saturates at INT_MAX.
int ParsePercent(const char* text, int offset) {
    if (offset < 0 || offset > int(std::strlen(text))) return 0;
    char copy[kPercentCopySize];
    std::strncpy(copy, text + offset, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    const char* percent = std::strchr(copy, '%');
    if (!percent) return 0;
    const char* start = percent;
    while (start > copy && start[-1] >= '0' && start[-1] <= '9') start--;
    int value = 0;
    for (const char* p = start; p < percent; p++) value = value < INT_MAX / 10 ? value * 10 + (*p - '0') : INT_MAX;
    return value;
}

// Nesting is counted, so "rgb(1,(2),3)" gives "1,(2),3". An unclosed "(" gives null, and so does
// inner text of 256 bytes or more, which is also traced.
const char* ExtractParenthesized(const char* text) {
    static char s_inner[kParenthesizedSize];
    const char* open = std::strchr(text, '(');
    if (!open) return nullptr;
    int depth = 1;
    const char* p = open + 1;
    for (; *p; p++) {
        if (*p == '(') depth++;
        if (*p == ')' && --depth == 0) break;
    }
    if (!*p) return nullptr;
    const long length = p - (open + 1);
    if (length >= kParenthesizedSize) {
        Trace("html: parenthesized text too long");
        return nullptr;
    }
    std::memcpy(s_inner, open + 1, size_t(length));
    s_inner[length] = 0;
    return s_inner;
}

// Each part between "/" or "\" is checked in turn, and only a part that is exactly ".." fails, so
// "a/../b" is refused while "..x" and "a/./b" pass.
bool IsSafeRelativeName(const char* name) {
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return false;
    if (((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z')) && name[1] == ':') return false;
    const char* part = name;
    for (const char* p = name;; p++) {
        if (*p == 0 || *p == '/' || *p == '\\') {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == 0) return true;
            part = p + 1;
        }
    }
}
