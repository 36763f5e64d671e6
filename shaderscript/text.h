#pragma once
// Text helpers of the shader-script compiler: NUL-terminated byte strings cut into words, statements and
// items, bracket helpers and a pool of short scratch texts. The readers return static buffers that the
// next call overwrites; the compiler is not re-entrant.

constexpr int kWordBufferSize = 1024;
constexpr int kStripBufferSize = 512;
constexpr int kScratchTextSize = 64;
constexpr int kScratchTextCount = 1024;

// The index of the first occurrence of c in text, -1 when absent; the NUL is never found.
int FindCharIndex(const char* text, char c);
bool StartsWith(const char* text, const char* prefix);
bool ContainsText(const char* text, const char* word);
bool IsAllDigits(const char* text);
void ToUpperInPlace(char* text);
void StripBlanks(char* text);

const char* NextWord(const char* text, int& position);
const char* NextStatement(const char* text, int& position);
const char* NextItem(const char* text, int& position, char delimiter);

// How NextBodyWord hands a word over.
enum BodyWordForm : unsigned { kWordAsRead = 0, kWordStripped = 1, kWordUpper = 2 };
// The next word of a section's body into word (kWordBufferSize bytes); false at the end, or at a word
// that begins with '[': a header, left unread for the caller.
bool NextBodyWord(const char* text, int& position, char* word, unsigned form);

const float* ParseFloat4(const char* text);
bool BracketsBalanced(const char* text);
void CopySubstring(const char* source, int start, int length, char* destination, int destinationSize);
bool IsParenthesized(const char* text);
const char* ParenContents(const char* text);
const char* BracketContents(const char* text);
void SplitArrayOperand(const char* name, char* prefix, int prefixSize, int& index);
bool IsSimpleTerm(const char* text);

char* NextScratchText();
void ResetScratchTexts();
// Formats into the next scratch text; a text that does not fit is a text fault.
char* ScratchPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Overlong texts are cut to their buffers and remembered here as a fault, which the compiler turns into a
// failed compile: a silently cut name or statement would compile into a different shader.
void SetTextFault(const char* message);
const char* TextFault();  // null when there is none
void ClearTextFault();
