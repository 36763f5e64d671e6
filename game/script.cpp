/*
 * Reads the interface script into the variables a descriptor table points at. ReadScript loads the
 * whole file and scans it word by word. A word containing a group's name hands the source to
 * ReadScriptGroup, which skips to the "{" and reads lines up to the "}". Subgroup lines go to
 * ReadScriptSubgroup, and text entries are set when their names start a line. Names are tried
 * longest first, so a name that prefixes another cannot take its lines. Each value is stored
 * through SetScriptText, which owns the copies per target.
 */
#include "game/script.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "engine/packed_text.h"
#include "engine/trace.h"
#include "game/themes.h"
#include "shaderscript/text.h"
#include "shared_state/ui_text.h"

// Null until the script sets a page, which leaves any page it does not mention null.
const char* g_startupPages[kStartupPageCount] = {};

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsLineBreak(char c) {
    return c == '\r' || c == '\n';
}

// The copies the reader made, by the variable that holds each, so that setting an entry again frees
// the earlier copy and nothing else.
std::map<const char**, std::unique_ptr<char[]>>& OwnedTexts() {
    // A function-local static, built on first use whatever order the statics start in.
    static std::map<const char**, std::unique_ptr<char[]>> texts;
    return texts;
}

void TraceFormatted(const char* format, const char* text) {
    // 64 spare bytes hold the format around a full script line, and snprintf cuts anything longer.
    char line[kScriptLineSize + 64];
    std::snprintf(line, sizeof line, format, text);
    Trace(line);
}

// Descriptor indices of kind, ordered longest name first so that THEME10 is tested before THEME1 and
// ERR10 before ERR1.
void SortLongestFirst(const std::vector<ScriptVar>& table, std::vector<size_t>* indices) {
    // stable_sort keeps table order among names of equal length.
    std::stable_sort(indices->begin(), indices->end(), [&table](size_t a, size_t b) {
        return std::strlen(table[a].name) > std::strlen(table[b].name);
    });
}

void CutAtComment(char* line) {
    const int hash = FindCharIndex(line, '#');
    if (hash >= 0) line[hash] = '\0';
}

// The element index a subgroup line carries after its first ":", 0 without one.
long ElementIndex(const char* line) {
    const char* colon = std::strchr(line, ':');
    if (!colon) return 0;
    char* end = nullptr;
    const long value = std::strtol(colon + 1, &end, 10);
    // No digits after the colon, as in "THEME3:" or "THEME3:x", gives element 0.
    if (end == colon + 1) return 0;
    // Clamped so the cast to int in ReadBlock keeps the sign. A huge ":99999999999" becomes
    // INT_MAX, which the room check then refuses.
    return std::clamp<long>(value, INT_MIN, INT_MAX);
}

// The line holding "{" is consumed whole, so nothing after the brace on it is read as a statement.
void SkipToOpenBrace(TextSource& source) {
    char line[kScriptLineSize];
    while (source.ReadLine(line, sizeof line))
        if (HasOpenBrace(line)) return;
}

// The statements of a block up to and including its line with "}": entries set in element
// elementIndex of their targets; subgroups (only in a group) read on their own.
void ReadBlock(TextSource& source, const std::vector<ScriptVar>& table, const std::vector<size_t>& entries,
               const std::vector<size_t>& subgroups, long elementIndex, const char* matchTrace) {
    // previous starts empty so the first test passes. The "}" line itself is still matched below,
    // so a line like NAME = "x" } sets NAME before the block ends.
    char previous[kScriptLineSize] = "";
    char line[kScriptLineSize];
    // AtEnd ends an unclosed block at the end of the file.
    while (!source.AtEnd() && !HasCloseBrace(previous)) {
        if (!source.ReadLine(line, sizeof line)) break;
        // The closing brace counts before the comment is cut: a "}" in a comment ends the block.
        std::memcpy(previous, line, sizeof line);
        CutAtComment(line);
        Trace(line);
        bool matched = false;
        // Subgroup names may appear anywhere in the line, and they are tried before entries, which
        // must start the line.
        for (size_t s : subgroups) {
            if (!ContainsText(line, table[s].name)) continue;
            const long element = ElementIndex(line);
            Trace("  SousGroupe");
            // The subgroup consumes its own block up to its "}", and this loop then continues
            // after it.
            ReadScriptSubgroup(source, table, s, table[s].name, static_cast<int>(element));
            Trace("  FinSousGroupe");
            matched = true;
            break;
        }
        if (matched) continue;
        for (size_t e : entries) {
            // The first (longest) matching name ends the search, even when the line has no "=" and
            // so sets nothing.
            if (!StartsWithIgnoringBlanks(line, table[e].name)) continue;
            Trace(matchTrace);
            if (FindCharIndex(line, '=') >= 0 && table[e].kind == kScriptText && table[e].target)
                SetScriptText(table[e].target + elementIndex, QuotedString(line));
            break;
        }
    }
}

}  // namespace

bool TextSource::ReadLine(char* buffer, int size) {
    if (AtEnd() || size <= 0) return false;
    size_t end = position;
    while (end < text.size() && !IsLineBreak(text[end])) end++;
    // A line longer than the buffer is cut, and its remainder is dropped because position still
    // moves to the line's end.
    const size_t length = std::min(end - position, static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data() + position, length);
    buffer[length] = '\0';
    position = end;
    while (position < text.size() && IsLineBreak(text[position])) position++;
    return true;
}

bool TextSource::ReadWord(char* buffer, int size, bool* lineEnded) {
    while (position < text.size() && IsBlank(text[position])) position++;
    const size_t start = position;
    while (position < text.size() && !IsBlank(text[position])) position++;
    // A word that runs to the very end of the text is not taken, as nothing remains after it.
    if (position >= text.size() || size <= 0) return false;
    const size_t length = std::min(position - start, static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data() + start, length);
    buffer[length] = '\0';
    *lineEnded = IsLineBreak(text[position]);
    position++;
    return true;
}

bool HasOpenBrace(const char* text) {
    return FindCharIndex(text, '{') >= 0;
}

bool HasCloseBrace(const char* text) {
    return FindCharIndex(text, '}') >= 0;
}

bool StartsWithIgnoringBlanks(const char* text, const char* prefix) {
    std::string packed;
    for (const char* c = text; *c; c++)
        if (!IsBlank(*c)) packed += *c;
    // Blanks are removed before comparing, so "N A M E = ..." is tried as "NAME=...".
    return StartsWith(packed.c_str(), prefix);
}

const char* QuotedString(const char* text) {
    static char value[kScriptLineSize];
    value[0] = '\0';
    const char* open = std::strchr(text, '"');
    if (!open) return value;
    const char* close = std::strchr(open + 1, '"');
    // Without a closing quote, the rest of the line is taken.
    const size_t length = close ? static_cast<size_t>(close - open - 1) : std::strlen(open + 1);
    const size_t kept = std::min(length, sizeof value - 1);
    std::memcpy(value, open + 1, kept);
    value[kept] = '\0';
    return value;
}

void SetScriptText(const char** target, const char* value) {
    const size_t length = std::strlen(value);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), value, length + 1);
    *target = copy.get();
    OwnedTexts()[target] = std::move(copy);
}

void ReadScriptSubgroup(TextSource& source, const std::vector<ScriptVar>& table, size_t subgroupIndex,
                        const char*, int elementIndex) {
    std::vector<size_t> entries;
    bool inside = true;
    // Only the text descriptors between this subgroup and its end marker are collected.
    for (size_t i = subgroupIndex + 1; i < table.size() && table[i].kind != kScriptSubgroupEnd; i++) {
        if (table[i].kind != kScriptText) continue;
        entries.push_back(i);
        // An index that would put any value outside its array refuses the whole block.
        if (elementIndex < 0 || elementIndex >= table[i].room) inside = false;
    }
    // The brace is skipped before refusing, so that a refused block is still consumed up to its
    // "}".
    SkipToOpenBrace(source);
    if (!inside) {
        Trace("  element index outside the table: block skipped");
        // With no entries, ReadBlock reads through the block and sets nothing.
        entries.clear();
    }
    // Subgroups do not nest: a subgroup's block tests no subgroup names.
    ReadBlock(source, table, entries, {}, elementIndex, "  Sous-groupe:read Var");
}

void ReadScriptGroup(TextSource& source, const std::vector<ScriptVar>& table, size_t groupIndex, const char*) {
    std::vector<size_t> subgroups, entries;
    for (size_t i = groupIndex + 1; i < table.size(); i++) {
        const int32_t kind = table[i].kind;
        // A group's descriptors end at its end marker, or at the table's end if the marker is
        // absent.
        if (kind == kScriptGroupEnd || kind == kScriptEnd) break;
        if (kind == kScriptSubgroup) {
            subgroups.push_back(i);
            while (i + 1 < table.size() && table[i].kind != kScriptSubgroupEnd) i++;
        } else if (kind == kScriptText) {
            entries.push_back(i);
        }
    }
    SortLongestFirst(table, &subgroups);
    SortLongestFirst(table, &entries);
    SkipToOpenBrace(source);
    // Group entries are plain variables, so element 0 writes their target itself.
    ReadBlock(source, table, entries, subgroups, 0, " Groupe:read Var");
}

bool ReadScript(const std::vector<ScriptVar>& table, const char* path) {
    TraceFormatted("reading:%s", path);
    std::vector<size_t> groups;
    // Groups are collected only up to kScriptEnd.
    for (size_t i = 0; i < table.size() && table[i].kind != kScriptEnd; i++)
        if (table[i].kind == kScriptGroup) groups.push_back(i);
    SortLongestFirst(table, &groups);

    // Plain or packed, the whole script is read into memory and every read below is bounded.
    TextSource source;
    if (!ReadPackedText(path, &source.text)) {
        Trace("script cannot be read");
        return false;
    }
    char word[kScriptLineSize];
    bool lineEnded = false;
    while (source.ReadWord(word, sizeof word, &lineEnded)) {
        if (FindCharIndex(word, '#') >= 0) {
            // The rest of the comment's line; when the word itself ended the line there is none, and
            // reading on would swallow the next line.
            char rest[kScriptLineSize];
            if (!lineEnded) source.ReadLine(rest, sizeof rest);
            word[0] = '\0';
        }
        Trace(word);
        if (!word[0]) continue;
        for (size_t g : groups) {
            // A word that contains the group name starts that group, and other words are skipped.
            if (!ContainsText(word, table[g].name)) continue;
            Trace(" Groupe");
            ReadScriptGroup(source, table, g, table[g].name);
            Trace(" Fin groupe");
            break;
        }
    }
    Trace("END OF SCRIPTING");
    return true;
}

const std::vector<ScriptVar>& GameScriptTable() {
    // Built once on the first call and shared by every later call.
    static const std::vector<ScriptVar> table = [] {
        static const char* const kPageNames[kStartupPageCount] = {"PAGE1", "PAGE2", "PAGE3", "PAGE4"};
        static const char* const kThemeNames[kThemeSlots] = {
            "THEME1", "THEME2",  "THEME3",  "THEME4",  "THEME5",  "THEME6",  "THEME7",  "THEME8",
            "THEME9", "THEME10", "THEME11", "THEME12", "THEME13", "THEME14", "THEME15", "THEME16"};
        std::vector<ScriptVar> t;
        t.push_back({kScriptGroup, "PRESENTATION"});
        for (int p = 0; p < kStartupPageCount; p++) t.push_back({kScriptText, kPageNames[p], &g_startupPages[p]});
        t.push_back({kScriptGroupEnd, ""});
        t.push_back({kScriptGroup, "THEMES"});
        for (int s = 0; s < kThemeSlots; s++) {
            // Counts the slots from s to the array's end. THEME1 (s 0) gets 16 and THEME16 gets 1.
            const int32_t room = kThemeSlots - s;
            t.push_back({kScriptSubgroup, kThemeNames[s]});
            // Each subgroup's entries point at their own slot, which ":n" then shifts.
            t.push_back({kScriptText, "DIR", &g_themes.dir[s], room});
            t.push_back({kScriptText, "NAME", &g_themes.name[s], room});
            t.push_back({kScriptText, "HIGH", &g_themes.high[s], room});
            t.push_back({kScriptText, "LOW", &g_themes.low[s], room});
            t.push_back({kScriptText, "REF", &g_themes.ref[s], room});
            t.push_back({kScriptSubgroupEnd, ""});
        }
        t.push_back({kScriptGroupEnd, ""});
        t.push_back({kScriptGroup, "MENUS"});
        for (const UiTextEntry& entry : kUiTextEntries)
            t.push_back({kScriptText, entry.name, &(g_uiText.*entry.text)});
        t.push_back({kScriptGroupEnd, ""});
        // Ends the table for ReadScript's group scan.
        t.push_back({kScriptEnd, ""});
        return t;
    }();
    return table;
}
