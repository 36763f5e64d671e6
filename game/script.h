#pragma once
// The interface script "data/txt/script.txt": every text the interface shows, the board themes and
// the start-up pictures, read once at start-up into the variables of a descriptor table.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kScriptFile = "data/txt/script.txt";
inline constexpr int kScriptLineSize = 512;
inline constexpr int kStartupPageCount = 4;

enum ScriptVarKind : int32_t {
    kScriptEnd = 0,
    kScriptGroup = 1,
    kScriptText = 2,
    kScriptGroupEnd = 6,
    kScriptSubgroup = 7,
    kScriptSubgroupEnd = 8,
};

// One descriptor. A text entry's target is the char* that receives its value; room counts the
// elements from the target to the end of its array, so a subgroup's ":n" stays inside it.
struct ScriptVar {
    int32_t kind;
    const char* name;
    const char** target = nullptr;
    int32_t room = 1;
};

// The image names of the start-up pictures (PRESENTATION PAGE1 to PAGE4).
extern const char* g_startupPages[kStartupPageCount];

// The game's table: PRESENTATION, THEMES (THEME1 to THEME16) and MENUS (every UiText entry).
const std::vector<ScriptVar>& GameScriptTable();

// A text the reader works on: the whole script in memory, plain or unpacked.
struct TextSource {
    std::string text;
    size_t position = 0;

    bool AtEnd() const { return position >= text.size(); }
    // The next line without its line break, cut to size - 1 characters; empty lines after it are
    // skipped. False, leaving the buffer as it was, at the end of the text.
    bool ReadLine(char* buffer, int size);
    // The next word between blanks, cut to size - 1 characters; false when none is left. lineEnded
    // tells whether the blank that ended it was a line break.
    bool ReadWord(char* buffer, int size, bool* lineEnded);
};

// Reads the script at path (plain or packed) into the table's variables. An entry set again frees its
// earlier value; entries the script does not set keep theirs. False, with a Trace, when the file
// cannot be read.
bool ReadScript(const std::vector<ScriptVar>& table, const char* path);
void ReadScriptGroup(TextSource& source, const std::vector<ScriptVar>& table, size_t groupIndex,
                     const char* groupName);
void ReadScriptSubgroup(TextSource& source, const std::vector<ScriptVar>& table, size_t subgroupIndex,
                        const char* subgroupName, int elementIndex);

bool HasOpenBrace(const char* text);
bool HasCloseBrace(const char* text);
bool StartsWithIgnoringBlanks(const char* text, const char* prefix);
// The text between the line's first two double quotes; with only one quote, the rest of the line;
// with none, "". A static buffer that the next call overwrites.
const char* QuotedString(const char* text);

// Sets a text variable to a copy of value, freeing the copy it held from an earlier call.
void SetScriptText(const char** target, const char* value);
