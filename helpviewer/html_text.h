#pragma once
// Text helpers of the page and stylesheet readers. Texts are NUL-terminated bytes; the characters of a
// page are Latin-1.

#include <cstdint>

// Removes every line feed, carriage return, byte 20, space and byte 160 in place.
void RemoveBlanks(char* text);
// a..z to A..Z in place; other bytes stay.
void ToUpperAscii(char* text);
// Replaces the character references of a text in place; the text never grows.
void DecodeEntity(char* text);
// Reads a colour name or "#hex" up to the next double quote, the NUL or maxLength characters, into
// colour (r, g, b) and returns the characters consumed. A value that is neither leaves colour alone.
int ColorFromName(const char* text, int maxLength, uint8_t colour[3]);

// True when word occurs at a position p with 0 <= p < length(text) - length(word): the word can never
// end at the very end of the text.
bool StringContains(const char* text, const char* word);
bool StringStartsWith(const char* text, const char* prefix);
// The number written directly before the first "%" at or after offset; 0 without "%" or digits.
int ParsePercent(const char* text, int offset);
// The characters between the first "(" and its matching ")" in a static buffer that the next call
// overwrites, or null when there is none or it does not fit.
const char* ExtractParenthesized(const char* text);

// Page, picture and stylesheet names come from pages: only plain names below the help folder are
// opened, never absolute ones or ones that climb out of it with "..".
bool IsSafeRelativeName(const char* name);
