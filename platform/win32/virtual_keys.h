#pragma once
// Virtual-key codes as Windows sends them in WM_KEYDOWN and WM_KEYUP, from SDL's physical scancodes and
// the player's keyboard layout. A letter key sends the code of the letter the layout puts on it; every
// other key sends the code the French (AZERTY) layout gives its position, the codes whose characters the
// window procedure's own table knows. On every other layout the digit row and the punctuation keys type
// the layout's own characters, and on every layout so do keys pressed with AltGr and letters composed
// with a dead key; those characters come with the key message (TakeLayoutCharacter in window.h).

#include "platform/win32/base_types.h"

constexpr UINT VK_BACK = 8;
constexpr UINT VK_TAB = 9;
constexpr UINT VK_RETURN = 13;
constexpr UINT VK_SHIFT = 16;
constexpr UINT VK_CAPITAL = 20;
constexpr UINT VK_ESCAPE = 27;
constexpr UINT VK_SPACE = 32;
constexpr UINT VK_PRIOR = 33;
constexpr UINT VK_NEXT = 34;
constexpr UINT VK_END = 35;
constexpr UINT VK_HOME = 36;
constexpr UINT VK_LEFT = 37;
constexpr UINT VK_UP = 38;
constexpr UINT VK_RIGHT = 39;
constexpr UINT VK_DOWN = 40;
// '0' to '9' are 48 to 57 and 'A' to 'Z' are 65 to 90, as their characters.
constexpr UINT VK_NUMPAD0 = 96;  // to VK_NUMPAD0 + 9
constexpr UINT VK_MULTIPLY = 106;
constexpr UINT VK_ADD = 107;
constexpr UINT VK_SUBTRACT = 109;
constexpr UINT VK_DECIMAL = 110;
constexpr UINT VK_DIVIDE = 111;
constexpr UINT VK_F1 = 112;  // to VK_F12
constexpr UINT VK_F9 = 120;
constexpr UINT VK_F12 = 123;
constexpr UINT VK_LSHIFT = 160;
constexpr UINT VK_RSHIFT = 161;
constexpr UINT VK_OEM_1 = 186;       // "$" key right of the P row
constexpr UINT VK_OEM_PLUS = 187;    // "=" key
constexpr UINT VK_OEM_COMMA = 188;   // "," key
constexpr UINT VK_OEM_PERIOD = 190;  // ";" key
constexpr UINT VK_OEM_2 = 191;       // ":" key
constexpr UINT VK_OEM_3 = 192;       // "u grave" key
constexpr UINT VK_OEM_4 = 219;       // ")" key
constexpr UINT VK_OEM_5 = 220;       // "*" key
constexpr UINT VK_OEM_6 = 221;       // "^" key
constexpr UINT VK_OEM_7 = 222;       // "2 superscript" key left of 1
constexpr UINT VK_OEM_8 = 223;       // "!" key
constexpr UINT VK_OEM_102 = 226;     // "<" key
constexpr UINT VK_PACKET = 231;      // a character typed without a key of its own

// A typed character the game cannot hold, or a key press that typed nothing.
constexpr int32_t kNoLayoutCharacter = -1000;

// The French layout's virtual-key code of a physical key given as an SDL_Scancode value; 0 for a key the
// game never sees.
UINT FrenchVirtualKey(int sdlScancode);

// The layout is the French one when its "1" key (keycode given) types "&".
bool IsFrenchLayout(int keycodeOfDigitOne);

// The virtual-key code of a key (SDL_Scancode value) whose unshifted character on the active layout is
// layoutKeycode (an SDL_Keycode value); 0 for a key the game never sees.
UINT LayoutVirtualKey(int sdlScancode, int layoutKeycode);

// Whether the key's character comes from the layout's text: the digit row and the keys that type
// neither a letter nor a control, on every layout but the French one; and on every layout, any of these
// keys or a letter pressed with AltGr (altGr), whose characters no table knows.
bool TypesLayoutText(int sdlScancode, int layoutKeycode, bool frenchLayout, bool altGr);

// Whether the text typed by the press of a key whose character is the table's (virtual-key code given)
// is a character of its own, which then replaces the table's: a letter key's text that is not its
// letter in either case, as a dead key's accent composed with the letter gives.
bool TextReplacesTableCharacter(UINT virtualKey, const char* utf8);

// The UTF-8 text of one key press as the game holds a character: ASCII as it is, the other characters of
// Windows-1252's upper half as signed bytes (e acute -23); kNoLayoutCharacter for none, several
// characters or one Windows-1252 lacks.
int32_t WindowsCharacterOf(const char* utf8);

// The other way, for tests that type: the SDL scancode of a physical key that gives the virtual-key
// code on the active layout (the main block's key before the numeric pad's); 0 when no key gives it.
int ScancodeOfVirtualKey(UINT key);
