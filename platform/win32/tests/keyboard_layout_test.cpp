#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/win32/virtual_keys.h"
#include "platform/win32/window.h"

namespace {

// What the window procedure gets for one key press: the virtual-key code, and the character of the
// layout's text, or kTable when its own character table gives the character.
constexpr int32_t kTable = 1 << 20;

int32_t TypedCharacter(int scancode, int layoutKeycode, bool french, bool altGr, const char* text) {
    if (TypesLayoutText(scancode, layoutKeycode, french, altGr)) return WindowsCharacterOf(text);
    if (TextReplacesTableCharacter(LayoutVirtualKey(scancode, layoutKeycode), text)) return WindowsCharacterOf(text);
    return kTable;
}

enum Layout { US, UK, DE, FR };
const char* const kLayoutNames[] = {"US", "UK", "DE", "FR"};
// The keycode of each layout's "1" key, by which the facade knows the French layout.
const int kDigitOne[] = {'1', '1', '1', '&'};

struct Press {
    Layout layout;
    SDL_Scancode scancode;
    int layoutKeycode;  // the key's unshifted character on that layout, as SDL gives it
    const char* text;   // what the layout types with this press (shifted where the row says so)
    UINT virtualKey;
    int32_t character;
    bool altGr = false;  // held with the press
};

constexpr int kUUmlaut = 0xFC, kOUmlaut = 0xF6, kSharpS = 0xDF, kEAcuteKey = 0xE9;

TEST(KeyboardLayout, EachLayoutTypesItsOwnCharacters) {
    const Press presses[] = {
        // Letters by the letter the layout prints on the key; the window procedure makes the character.
        {US, SDL_SCANCODE_Q, 'q', "q", 'Q', kTable},
        {US, SDL_SCANCODE_A, 'a', "A", 'A', kTable},  // shifted
        {US, SDL_SCANCODE_M, 'm', "m", 'M', kTable},
        {UK, SDL_SCANCODE_W, 'w', "w", 'W', kTable},
        {DE, SDL_SCANCODE_Y, 'z', "z", 'Z', kTable},
        {DE, SDL_SCANCODE_Z, 'y', "Y", 'Y', kTable},
        {FR, SDL_SCANCODE_Q, 'a', "a", 'A', kTable},
        {FR, SDL_SCANCODE_A, 'q', "q", 'Q', kTable},
        {FR, SDL_SCANCODE_W, 'z', "z", 'Z', kTable},
        {FR, SDL_SCANCODE_SEMICOLON, 'm', "m", 'M', kTable},
        // The digit row: the digit codes, and the layout's characters, shifted or not.
        {US, SDL_SCANCODE_1, '1', "1", '1', '1'},
        {US, SDL_SCANCODE_1, '1', "!", '1', '!'},
        {US, SDL_SCANCODE_2, '2', "@", '2', '@'},
        {US, SDL_SCANCODE_9, '9', "(", '9', '('},
        {US, SDL_SCANCODE_0, '0', ")", '0', ')'},
        {UK, SDL_SCANCODE_2, '2', "\"", '2', '"'},
        {UK, SDL_SCANCODE_3, '3', "\xC2\xA3", '3', -93},  // pound sign, Windows-1252 0xA3
        {DE, SDL_SCANCODE_7, '7', "/", '7', '/'},
        {DE, SDL_SCANCODE_8, '8', "(", '8', '('},
        {DE, SDL_SCANCODE_0, '0', "0", '0', '0'},
        // The French digit row keeps the table's characters: digits, and e acute and so on with shift.
        {FR, SDL_SCANCODE_1, '&', "&", '1', kTable},
        {FR, SDL_SCANCODE_2, kEAcuteKey, "2", '2', kTable},
        {FR, SDL_SCANCODE_0, 0xE0, "0", '0', kTable},
        // Punctuation: the layout's characters wherever its keys sit.
        {US, SDL_SCANCODE_PERIOD, '.', ".", VK_OEM_2, '.'},
        {US, SDL_SCANCODE_PERIOD, '.', ">", VK_OEM_2, '>'},
        {US, SDL_SCANCODE_COMMA, ',', ",", VK_OEM_PERIOD, ','},
        {US, SDL_SCANCODE_SLASH, '/', "?", VK_OEM_8, '?'},
        {US, SDL_SCANCODE_SEMICOLON, ';', ":", VK_OEM_8, ':'},
        {US, SDL_SCANCODE_APOSTROPHE, '\'', "'", VK_OEM_3, '\''},
        {US, SDL_SCANCODE_MINUS, '-', "-", VK_OEM_4, '-'},
        {US, SDL_SCANCODE_EQUALS, '=', "+", VK_OEM_PLUS, '+'},
        {UK, SDL_SCANCODE_APOSTROPHE, '\'', "@", VK_OEM_3, '@'},
        {UK, SDL_SCANCODE_NONUSHASH, '#', "#", VK_OEM_5, '#'},
        {UK, SDL_SCANCODE_NONUSBACKSLASH, '\\', "|", VK_OEM_102, '|'},
        {DE, SDL_SCANCODE_PERIOD, '.', ":", VK_OEM_2, ':'},
        {DE, SDL_SCANCODE_COMMA, ',', ";", VK_OEM_PERIOD, ';'},
        {DE, SDL_SCANCODE_MINUS, kSharpS, "?", VK_OEM_4, '?'},
        {DE, SDL_SCANCODE_MINUS, kSharpS, "\xC3\x9F", VK_OEM_4, -33},
        {DE, SDL_SCANCODE_SEMICOLON, kOUmlaut, "\xC3\xB6", VK_OEM_8, -10},
        {DE, SDL_SCANCODE_LEFTBRACKET, kUUmlaut, "\xC3\x9C", VK_OEM_6, -36},
        {DE, SDL_SCANCODE_RIGHTBRACKET, '+', "*", VK_OEM_1, '*'},
        {DE, SDL_SCANCODE_SLASH, '-', "_", VK_OEM_8, '_'},
        {DE, SDL_SCANCODE_GRAVE, '^', "", VK_OEM_7, kNoLayoutCharacter},  // a dead key types nothing yet
        {US, SDL_SCANCODE_GRAVE, '`', "\xE2\x82\xAC", VK_OEM_7, kNoLayoutCharacter},  // no such character
        // The French punctuation keys keep their codes, whose characters are the table's.
        {FR, SDL_SCANCODE_M, ',', ",", VK_OEM_COMMA, kTable},
        {FR, SDL_SCANCODE_COMMA, ';', ";", VK_OEM_PERIOD, kTable},
        {FR, SDL_SCANCODE_PERIOD, ':', ":", VK_OEM_2, kTable},
        {FR, SDL_SCANCODE_SLASH, '!', "!", VK_OEM_8, kTable},
        {FR, SDL_SCANCODE_MINUS, ')', ")", VK_OEM_4, kTable},
        {FR, SDL_SCANCODE_EQUALS, '=', "+", VK_OEM_PLUS, kTable},
        // AltGr: the layout's character, or none, on every layout; never the key's letter or digit.
        {DE, SDL_SCANCODE_Q, 'q', "@", 'Q', '@', true},
        {DE, SDL_SCANCODE_E, 'e', "\xE2\x82\xAC", 'E', kNoLayoutCharacter, true},  // euro sign
        {DE, SDL_SCANCODE_7, '7', "{", '7', '{', true},
        {FR, SDL_SCANCODE_0, 0xE0, "@", '0', '@', true},
        {FR, SDL_SCANCODE_2, kEAcuteKey, "", '2', kNoLayoutCharacter, true},  // a dead tilde
        {US, SDL_SCANCODE_Q, 'q', "q", 'Q', 'q', true},  // the right Alt key, typing its letter
        // A letter after a dead key: the composed letter, on every layout.
        {DE, SDL_SCANCODE_E, 'e', "\xC3\xA9", 'E', -23},
        {DE, SDL_SCANCODE_A, 'a', "\xC3\xA0", 'A', -32},
        {FR, SDL_SCANCODE_LEFTBRACKET, '^', "", VK_OEM_6, kTable},  // the dead circumflex keeps its code
        {FR, SDL_SCANCODE_E, 'e', "\xC3\xAA", 'E', -22},
        {US, SDL_SCANCODE_Q, 'q', "Q", 'Q', kTable},  // its own letter in either case
        // The numeric pad, the space bar and the controls send their codes on every layout.
        {US, SDL_SCANCODE_KP_1, SDLK_KP_1, "1", VK_NUMPAD0 + 1, kTable},
        {DE, SDL_SCANCODE_KP_PERIOD, SDLK_KP_DECIMAL, ",", VK_DECIMAL, kTable},
        {FR, SDL_SCANCODE_KP_0, SDLK_KP_0, "0", VK_NUMPAD0, kTable},
        {UK, SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, "+", VK_ADD, kTable},
        {DE, SDL_SCANCODE_SPACE, ' ', " ", VK_SPACE, kTable},
        {US, SDL_SCANCODE_RETURN, SDLK_RETURN, "", VK_RETURN, kTable},
        {FR, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, "", VK_BACK, kTable},
        {UK, SDL_SCANCODE_F9, SDLK_F9, "", VK_F9, kTable},
        {DE, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, "", VK_SHIFT, kTable},
    };
    for (const Press& press : presses) {
        SCOPED_TRACE(::testing::Message() << kLayoutNames[press.layout] << (press.altGr ? " AltGr+" : " ")
                                          << SDL_GetScancodeName(press.scancode) << " \"" << press.text << "\"");
        const bool french = IsFrenchLayout(kDigitOne[press.layout]);
        EXPECT_EQ(french, press.layout == FR);
        EXPECT_EQ(LayoutVirtualKey(press.scancode, press.layoutKeycode), press.virtualKey);
        EXPECT_EQ(TypedCharacter(press.scancode, press.layoutKeycode, french, press.altGr, press.text),
                  press.character);
    }
}

TEST(KeyboardLayout, TextBecomesOneWindowsCharacterOrNone) {
    EXPECT_EQ(WindowsCharacterOf("a"), 'a');
    EXPECT_EQ(WindowsCharacterOf("\xC3\xA9"), -23);  // e acute, as the game holds it
    EXPECT_EQ(WindowsCharacterOf("\xC2\xA7"), -89);  // section sign
    EXPECT_EQ(WindowsCharacterOf(""), kNoLayoutCharacter);
    EXPECT_EQ(WindowsCharacterOf(nullptr), kNoLayoutCharacter);
    EXPECT_EQ(WindowsCharacterOf("ab"), kNoLayoutCharacter);          // a composed pair
    EXPECT_EQ(WindowsCharacterOf("\xC2\x85"), kNoLayoutCharacter);    // a C1 control
    EXPECT_EQ(WindowsCharacterOf("\xC3"), kNoLayoutCharacter);        // cut short
    EXPECT_EQ(WindowsCharacterOf("\xC3\xA9x"), kNoLayoutCharacter);   // more than one
    EXPECT_EQ(WindowsCharacterOf("\xE2\x82\xAC"), kNoLayoutCharacter);  // beyond U+00FF
}

}  // namespace
