#include "platform/win32/virtual_keys.h"

#include <SDL.h>

namespace {

// The keys outside the letter, digit, keypad-digit and function rows, by position.
constexpr struct {
    SDL_Scancode code;
    UINT key;
} kOtherKeys[] = {
    {SDL_SCANCODE_KP_0, VK_NUMPAD0},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY},
    {SDL_SCANCODE_KP_PLUS, VK_ADD},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN},
    {SDL_SCANCODE_RETURN, VK_RETURN},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE},
    {SDL_SCANCODE_BACKSPACE, VK_BACK},
    {SDL_SCANCODE_TAB, VK_TAB},
    {SDL_SCANCODE_SPACE, VK_SPACE},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL},
    // Both shift keys arrive as the generic shift code in key messages.
    {SDL_SCANCODE_LSHIFT, VK_SHIFT},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT},
    {SDL_SCANCODE_END, VK_END},
    {SDL_SCANCODE_HOME, VK_HOME},
    {SDL_SCANCODE_LEFT, VK_LEFT},
    {SDL_SCANCODE_UP, VK_UP},
    {SDL_SCANCODE_RIGHT, VK_RIGHT},
    {SDL_SCANCODE_DOWN, VK_DOWN},
    {SDL_SCANCODE_GRAVE, VK_OEM_7},
    {SDL_SCANCODE_MINUS, VK_OEM_4},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_1},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_3},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    {SDL_SCANCODE_COMMA, VK_OEM_PERIOD},
    {SDL_SCANCODE_PERIOD, VK_OEM_2},
    {SDL_SCANCODE_SLASH, VK_OEM_8},
};

}  // namespace

UINT FrenchVirtualKey(int sdlScancode) {
    const auto code = static_cast<SDL_Scancode>(sdlScancode);
    // Letters: AZERTY swaps A/Q and Z/W, and M sits where QWERTY has the semicolon.
    switch (code) {
        case SDL_SCANCODE_Q:
            return 'A';
        case SDL_SCANCODE_A:
            return 'Q';
        case SDL_SCANCODE_W:
            return 'Z';
        case SDL_SCANCODE_Z:
            return 'W';
        case SDL_SCANCODE_SEMICOLON:
            return 'M';
        case SDL_SCANCODE_M:
            return VK_OEM_COMMA;
        default:
            break;
    }
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) return 'A' + (code - SDL_SCANCODE_A);
    // The digit row sends the digit codes whatever characters it prints.
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return '1' + (code - SDL_SCANCODE_1);
    if (code == SDL_SCANCODE_0) return '0';
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return VK_NUMPAD0 + 1 + (code - SDL_SCANCODE_KP_1);
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) return VK_F1 + (code - SDL_SCANCODE_F1);
    for (const auto& entry : kOtherKeys)
        if (entry.code == code) return entry.key;
    return 0;
}

bool IsFrenchLayout(int keycodeOfDigitOne) {
    return keycodeOfDigitOne == '&';
}

namespace {

bool IsLetter(int keycode) {
    return keycode >= 'a' && keycode <= 'z';
}

// Keys that type a character on some layout but are neither letters, the space bar nor the numeric pad.
bool IsTypingKey(SDL_Scancode code) {
    return (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) || (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) ||
           (code >= SDL_SCANCODE_MINUS && code <= SDL_SCANCODE_SLASH) || code == SDL_SCANCODE_NONUSBACKSLASH;
}

}  // namespace

UINT LayoutVirtualKey(int sdlScancode, int layoutKeycode) {
    const auto code = static_cast<SDL_Scancode>(sdlScancode);
    if (IsTypingKey(code) && IsLetter(layoutKeycode)) return 'A' + (layoutKeycode - 'a');
    const UINT french = FrenchVirtualKey(sdlScancode);
    // A position that carries a letter on the French layout but none on this one (a German umlaut, the
    // US semicolon) sends a punctuation code, never another letter's.
    if (french >= 'A' && french <= 'Z') return VK_OEM_8;
    return french;
}

bool TypesLayoutText(int sdlScancode, int layoutKeycode, bool frenchLayout, bool altGr) {
    const auto code = static_cast<SDL_Scancode>(sdlScancode);
    if (!IsTypingKey(code)) return false;
    return altGr || (!frenchLayout && !IsLetter(layoutKeycode));
}

bool TextReplacesTableCharacter(UINT virtualKey, const char* utf8) {
    if (virtualKey < 'A' || virtualKey > 'Z' || !utf8) return false;
    const bool ownLetter = (utf8[0] == static_cast<char>(virtualKey) ||
                            utf8[0] == static_cast<char>(virtualKey + ('a' - 'A'))) &&
                           utf8[1] == '\0';
    return !ownLetter;
}

int32_t WindowsCharacterOf(const char* utf8) {
    if (!utf8 || !utf8[0]) return kNoLayoutCharacter;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8);
    if (bytes[0] < 0x80) return bytes[1] == 0 ? static_cast<int32_t>(bytes[0]) : kNoLayoutCharacter;
    // Two-byte forms up to U+00FF are Windows-1252's upper half (its 0x80-0x9F block holds other
    // characters, which the game never types).
    if ((bytes[0] == 0xC2 || bytes[0] == 0xC3) && (bytes[1] & 0xC0) == 0x80 && bytes[2] == 0) {
        const int codePoint = ((bytes[0] & 0x1F) << 6) | (bytes[1] & 0x3F);
        if (codePoint >= 0xA0) return static_cast<int32_t>(static_cast<signed char>(codePoint));
    }
    return kNoLayoutCharacter;
}

int ScancodeOfVirtualKey(UINT key) {
    if (key == 0) return SDL_SCANCODE_UNKNOWN;
    for (int code = SDL_SCANCODE_A; code < SDL_NUM_SCANCODES; code++)
        if (LayoutVirtualKey(code, SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(code))) == key) return code;
    return SDL_SCANCODE_UNKNOWN;
}
