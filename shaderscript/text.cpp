/*
 * Implements the compiler's byte-string helpers on static buffers: NextWord, NextItem and
 * NextStatement all copy into one shared word buffer through TakePiece, ParenContents and
 * BracketContents into a separate bracket buffer, and ParseFloat4 into one float array, so each
 * result holds only until the next call of the same family. Scratch texts come from a fixed pool
 * that ResetScratchTexts rewinds. Every overlong text is cut to its buffer and recorded through
 * SetTextFault, and only the first fault is kept until ClearTextFault.
 */
#include "shaderscript/text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

char s_wordBuffer[kWordBufferSize];
char s_bracketBuffer[kWordBufferSize];
char s_scratch[kScratchTextCount][kScratchTextSize];
// Returned by NextScratchText once the pool is used up; every later request gets this same buffer.
char s_scratchSpare[kScratchTextSize];
int s_scratchCount = 0;
float s_float4[4];
char s_textFault[128];

}  // namespace

void SetTextFault(const char* message) {
    // Keeps only the first message, cut to 127 characters; later faults are dropped until
    // ClearTextFault.
    if (s_textFault[0] == 0) snprintf(s_textFault, sizeof s_textFault, "%s", message);
}

const char* TextFault() {
    return s_textFault[0] ? s_textFault : nullptr;
}

void ClearTextFault() {
    s_textFault[0] = 0;
}

int FindCharIndex(const char* text, char c) {
    // A NUL target would otherwise never be matched, since the loop stops at the terminator;
    // returning -1 makes that explicit.
    if (c == 0) return -1;
    for (int i = 0; text[i]; i++)
        if (text[i] == c) return i;
    return -1;
}

bool StartsWith(const char* text, const char* prefix) {
    // A mismatch at the NUL of a shorter text returns false before anything past it is read; an
    // empty prefix matches any text.
    for (int i = 0; prefix[i]; i++)
        if (text[i] != prefix[i]) return false;
    return true;
}

bool ContainsText(const char* text, const char* word) {
    // An empty text gives false even for an empty word, because the loop never runs; the
    // comparison is case-sensitive.
    for (int i = 0; text[i]; i++)
        if (StartsWith(text + i, word)) return true;
    return false;
}

bool IsAllDigits(const char* text) {
    // An empty text counts as all digits; signs and decimal points do not.
    for (; *text; text++)
        if (*text < '0' || *text > '9') return false;
    return true;
}

void ToUpperInPlace(char* text) {
    // Only ASCII a–z change; bytes above 127 are left as they are.
    for (; *text; text++)
        if (*text >= 'a' && *text <= 'z') *text = char(*text - 'a' + 'A');
}

namespace {

bool IsBlank(char c) {
    // Unlike NextWord, this set includes '\r'.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

// Compacts in place; the write index never overtakes the read index. The cap is kStripBufferSize -
// 1 = 511 characters whatever the real buffer size, so 600 characters end at 511 and raise a
// fault.
void StripBlanks(char* text) {
    int out = 0;
    for (int i = 0; text[i]; i++) {
        if (IsBlank(text[i])) continue;
        if (out == kStripBufferSize - 1) {
            SetTextFault("Error: text too long");
            break;
        }
        text[out++] = text[i];
    }
    text[out] = 0;
}

namespace {

// Copies text[start, end) into the word buffer, cut to its size.
const char* TakePiece(const char* text, int start, int end) {
    int length = end - start;
    // The cut keeps kWordBufferSize - 1 characters; the caller still advances past the whole
    // piece.
    if (length > kWordBufferSize - 1) {
        SetTextFault("Error: text too long");
        length = kWordBufferSize - 1;
    }
    memcpy(s_wordBuffer, text + start, size_t(length));
    s_wordBuffer[length] = 0;
    return s_wordBuffer;
}

}  // namespace

const char* NextWord(const char* text, int& position) {
    // Null only when the position already rests on the NUL. Trailing blanks can still yield an
    // empty word: in "abc  " the second call skips the last blank and returns "".
    if (text[position] == 0) return nullptr;
    while (text[position] == '\n' || text[position] == ' ' || text[position] == '\t') position++;
    int end = position;
    while (text[end] && text[end] != '\n' && text[end] != ' ' && text[end] != '\t') end++;
    const char* word = TakePiece(text, position, end);
    // Steps over the one delimiter that ended the word, but never past the terminator.
    position = text[end] ? end + 1 : end;
    return word;
}

const char* NextItem(const char* text, int& position, char delimiter) {
    // No blanks are skipped, so adjacent delimiters give an empty item; a trailing delimiter
    // leaves the position on the NUL, so no extra empty item follows.
    if (text[position] == 0) return nullptr;
    int end = position;
    while (text[end] && text[end] != delimiter) end++;
    const char* item = TakePiece(text, position, end);
    position = text[end] ? end + 1 : end;
    return item;
}

bool NextBodyWord(const char* text, int& position, char* word, unsigned form) {
    int remembered = position;
    const char* next = NextWord(text, position);
    if (!next) return false;
    // Copies the word out of the shared word buffer into the caller's storage before the stripping
    // and upper-casing change it.
    snprintf(word, kWordBufferSize, "%s", next);
    if (form & kWordStripped) StripBlanks(word);
    if (form & kWordUpper) ToUpperInPlace(word);
    // The '[' test runs on the transformed word. Rewinding makes the caller's next read start at
    // the header.
    if (word[0] == '[') {
        position = remembered;
        return false;
    }
    return true;
}

const char* NextStatement(const char* text, int& position) {
    return NextItem(text, position, ';');
}

const float* ParseFloat4(const char* text) {
    // Missing values stay 0. Items after the fourth are never read, and an item that sscanf cannot
    // read leaves its slot at 0, so "x,2" gives {0, 2, 0, 0}.
    for (float& f : s_float4) f = 0;
    int position = 0;
    for (int i = 0; i < 4; i++) {
        const char* item = NextItem(text, position, ',');
        if (!item) break;
        float value;
        if (sscanf(item, "%f", &value) == 1) s_float4[i] = value;
    }
    return s_float4;
}

bool BracketsBalanced(const char* text) {
    // Only the totals are compared, not the order, so ")(" balances.
    int parens = 0, squares = 0;
    for (; *text; text++) {
        if (*text == '(') parens++;
        if (*text == ')') parens--;
        if (*text == '[') squares++;
        if (*text == ']') squares--;
    }
    return parens == 0 && squares == 0;
}

void CopySubstring(const char* source, int start, int length, char* destination, int destinationSize) {
    // A negative length gives an empty result; start is not checked against the source length.
    if (length < 0) length = 0;
    if (length > destinationSize - 1) {
        SetTextFault("Error: text too long");
        length = destinationSize - 1;
    }
    memcpy(destination, source + start, size_t(length));
    destination[length] = 0;
}

bool IsParenthesized(const char* text) {
    if (text[0] != '(') return false;
    // A single "(" is accepted without scanning.
    if (strlen(text) < 2) return true;
    int depth = 1;
    for (int i = 1; text[i]; i++) {
        if (text[i] == '(') depth++;
        if (text[i] == ')') depth--;
        // The first return to depth 0 decides: it must be the final character, so "(a)(b)" fails
        // at index 2; a text that never closes falls through to true.
        if (depth == 0) return text[i + 1] == 0;
    }
    return true;
}

namespace {

// Starts at the first opener and finds its matching closer by depth, so nested pairs of the same
// kind stay inside; null when the opener is missing or never closed.
const char* EnclosedContents(const char* text, char open, char close) {
    int start = FindCharIndex(text, open);
    if (start < 0) return nullptr;
    int depth = 1;
    for (int i = start + 1; text[i]; i++) {
        if (text[i] == open) depth++;
        if (text[i] == close) depth--;
        if (depth == 0) {
            CopySubstring(text, start + 1, i - start - 1, s_bracketBuffer, kWordBufferSize);
            return s_bracketBuffer;
        }
    }
    return nullptr;
}

}  // namespace

const char* ParenContents(const char* text) {
    return EnclosedContents(text, '(', ')');
}

const char* BracketContents(const char* text) {
    return EnclosedContents(text, '[', ']');
}

void SplitArrayOperand(const char* name, char* prefix, int prefixSize, int& index) {
    int bracket = FindCharIndex(name, '[');
    if (bracket < 0) {
        if (snprintf(prefix, size_t(prefixSize), "%s[", name) >= prefixSize)
            SetTextFault("Error: text too long");
        index = 0;
        return;
    }
    char indexText[kWordBufferSize];
    const char* contents = BracketContents(name);
    // An unclosed bracket leaves the index text empty, which IsAllDigits accepts, so "M[a" gives
    // prefix "M[" and index 0.
    snprintf(indexText, sizeof indexText, "%s", contents ? contents : "");
    char arrayName[kWordBufferSize];
    CopySubstring(name, 0, bracket, arrayName, kWordBufferSize);
    int written;
    if (IsAllDigits(indexText)) {
        index = 0;
        sscanf(indexText, "%d", &index);
        written = snprintf(prefix, size_t(prefixSize), "%s[", arrayName);
    } else {
        index = 0;
        // A non-numeric index such as "i.x" becomes an A0.x-relative prefix with offset 0.
        written = snprintf(prefix, size_t(prefixSize), "%s[A0.x+", arrayName);
    }
    if (written >= prefixSize) SetTextFault("Error: text too long");
}

bool IsSimpleTerm(const char* text) {
    // Allows one leading "-" or "1-" before the operator check, so "1-a" is simple but "1-a-b" is
    // not; an empty text is simple.
    if (text[0] == '-')
        text++;
    else if (text[0] == '1' && text[1] == '-')
        text += 2;
    for (; *text; text++)
        if (strchr("+-*/|(^", *text)) return false;
    return true;
}

char* NextScratchText() {
    // Past kScratchTextCount the spare buffer is shared by every further caller, so its contents
    // do not survive the next request.
    if (s_scratchCount >= kScratchTextCount) {
        SetTextFault("Error: expression too complex");
        return s_scratchSpare;
    }
    return s_scratch[s_scratchCount++];
}

void ResetScratchTexts() {
    // Contents are not cleared; pointers handed out earlier will be handed out again.
    s_scratchCount = 0;
}

char* ScratchPrintf(const char* format, ...) {
    char* text = NextScratchText();
    va_list args;
    va_start(args, format);
    int written = vsnprintf(text, kScratchTextSize, format, args);
    va_end(args);
    // vsnprintf reports the full length, so anything at or above kScratchTextSize means the text
    // was cut to 63 characters.
    if (written >= kScratchTextSize) SetTextFault("Error: operand too long");
    return text;
}
