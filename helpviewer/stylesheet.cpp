#include "helpviewer/stylesheet.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/trace.h"
#include "helpviewer/document.h"
#include "helpviewer/html_text.h"
#include "platform/win32/files.h"
#include "shaderscript/text.h"

namespace {

struct SelectorCode {
    const char* word;
    int code;
};

constexpr SelectorCode kSelectorCodes[] = {
    {"P", STYLE_PARAGRAPH}, {"BR", STYLE_BR},     {"HR", STYLE_HR},       {"DIV", STYLE_DIV},
    {"B", STYLE_B},         {"I", STYLE_I},       {"U", STYLE_U},         {"DD", STYLE_DD},
    {"DT", STYLE_DT},       {"DL", STYLE_DL},     {"OL", STYLE_OL},       {"UL", STYLE_UL},
    {"LI", STYLE_LI},       {"TR", STYLE_TR},     {"TD", STYLE_TD},       {"TABLE", STYLE_TABLE},
    {"COL", STYLE_COL},     {"COLGROUP", STYLE_COLGROUP}, {"TBODY", STYLE_TBODY}, {"BODY", STYLE_BODY},
};

StyleRule* NewHead() {
    return new StyleRule();
}

// The words of a stylesheet: runs of non-blank characters (blanks as formatted input knows them), each
// kept to its first kCssWordSize - 1 characters.
class WordReader {
public:
    explicit WordReader(std::vector<char> text) : text_(std::move(text)) {}

    bool Next(char* word) {
        while (at_ < text_.size() && IsSpace(text_[at_])) at_++;
        if (at_ >= text_.size()) return false;
        int length = 0;
        bool cut = false;
        for (; at_ < text_.size() && !IsSpace(text_[at_]); at_++) {
            if (length < kCssWordSize - 1) {
                word[length++] = text_[at_] ? text_[at_] : ' ';
            } else {
                cut = true;
            }
        }
        word[length] = 0;
        if (cut) Trace("css: word cut");
        return true;
    }

private:
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

    std::vector<char> text_;
    size_t at_ = 0;
};

bool ReadWholeFile(std::FILE* file, std::vector<char>* out) {
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        if (out->size() + got > size_t(kMaxPageBytes)) return false;
        out->insert(out->end(), chunk, chunk + got);
    }
    return true;
}

// The value of a margin property: up to four words, of which the second and the fourth count; a word
// with ";" ends the property.
void ReadMargins(WordReader& words, StyleRule* rule, int* mask) {
    char word[kCssWordSize];
    for (int i = 0; i < 4; i++) {
        if (!words.Next(word)) return;
        RemoveBlanks(word);
        if (i == 1) rule->marginLeftPercent = ParsePercent(word, 0);
        if (i == 3) {
            rule->marginRightPercent = ParsePercent(word, 0);
            *mask |= kStyleMargins;
        }
        if (FindCharIndex(word, ';') >= 0) return;
    }
}

// The stylesheet's whole text, when its name stays inside the page's folder and it is no larger than a page.
bool ReadStylesheet(const std::string& folder, const std::string& name, std::vector<char>* content) {
    if (!IsSafeRelativeName(name.c_str())) {
        Trace("css: stylesheet name refused");
        return false;
    }
    std::FILE* file = OpenPath((folder + name).c_str(), "r");
    if (!file) return false;
    const bool whole = ReadWholeFile(file, content);
    std::fclose(file);
    if (!whole) {
        Trace("css: stylesheet too large");
        return false;
    }
    return true;
}

// One property and its value into the rule. Returns false when the stylesheet ends before the value.
bool ReadProperty(WordReader& words, const char* property, StyleRule* rule, const std::string& folder,
                  int* mask) {
    char value[kCssWordSize];
    if (StringContains(property, "background-color")) {
        if (!words.Next(value)) return false;
        RemoveBlanks(value);
        ColorFromName(value, kCssWordSize, rule->backColor);
        *mask |= kStyleBackColor;
    } else if (StringContains(property, "color")) {
        if (!words.Next(value)) return false;
        RemoveBlanks(value);
        ColorFromName(value, kCssWordSize, rule->color);
        *mask |= kStyleColor;
    } else if (StringContains(property, "background-image")) {
        if (!words.Next(value)) return false;
        RemoveBlanks(value);
        const char* picture = ExtractParenthesized(value);
        if (picture && IsSafeRelativeName(picture)) {
            rule->backgroundImage = folder + picture;
            *mask |= kStyleBackImage;
        } else {
            Trace("css: background picture refused");
        }
    } else if (StringContains(property, "border")) {
        rule->border = 2;
        *mask |= kStyleBorder;
    } else if (StringContains(property, "margin")) {
        ReadMargins(words, rule, mask);
    } else if (StringContains(property, "line-height")) {
        if (!words.Next(value)) return false;
        RemoveBlanks(value);
        rule->lineHeightPercent = ParsePercent(value, 0);
        *mask |= kStyleLineHeight;
    }
    return true;
}

// The properties of one rule up to its "}", read into rule (or skipped when it is null). Returns false
// when the stylesheet ends first.
bool ReadDeclarations(WordReader& words, StyleRule* rule, const std::string& folder, int* mask) {
    char word[kCssWordSize];
    while (words.Next(word)) {
        if (FindCharIndex(word, '}') >= 0) return true;
        RemoveBlanks(word);
        if (!rule) continue;
        if (!ReadProperty(words, word, rule, folder, mask)) return false;
    }
    return false;
}

}  // namespace

StyleRule* StyleRule::Find(StyleRule* head, int code, int classIndex) {
    StyleRule* exact = nullptr;
    StyleRule* loose = nullptr;
    // The head itself is no selector step.
    for (StyleRule* r = head ? head->next : nullptr; r; r = r->next) {
        if (r->code != code) continue;
        if (r->classIndex == classIndex) exact = r;
        if (r->classIndex == -1 || r->classIndex == classIndex) loose = r;
    }
    return exact ? exact : loose;
}

StyleRule* StyleRule::Last(StyleRule* record) {
    while (record && record->next) record = record->next;
    return record;
}

int StyleCodeFromSelector(const char* word) {
    char copy[kClassNameCopySize];
    std::strncpy(copy, word, sizeof copy - 1);
    copy[sizeof copy - 1] = 0;
    ToUpperAscii(copy);
    int code = copy[0] == 'H' ? STYLE_HEADER : -1;
    for (const SelectorCode& entry : kSelectorCodes)
        if (std::strcmp(copy, entry.word) == 0) code = entry.code;
    return code;
}

void FreeStyleTree(StyleRule* root) {
    std::vector<StyleRule*> pending;
    if (root) pending.push_back(root);
    while (!pending.empty()) {
        StyleRule* rule = pending.back();
        pending.pop_back();
        if (rule->next) pending.push_back(rule->next);
        if (rule->child) pending.push_back(rule->child);
        delete rule;
    }
}

void HtmlDocument::ClearStyles() {
    FreeStyleTree(styleRoot);
    styleRoot = nullptr;
    classCount = kKnownClassCount;
}

StyleRule* HtmlDocument::LookupStyle(const int* codes, const int* classes, int from, int to) const {
    StyleRule* level = styleRoot;
    if (from >= to) return level;
    StyleRule* record = nullptr;
    for (int i = from; i < to && level; i++) {
        record = StyleRule::Find(level, codes[i], classes[i]);
        if (!record) return nullptr;
        level = record->child;
    }
    return level;
}

int HtmlDocument::ParseCssProperty() {
    std::vector<char> content;
    if (!ReadStylesheet(baseFolder, stylesheetPath, &content)) return 0;
    // A second stylesheet of one page replaces the first.
    FreeStyleTree(styleRoot);
    styleRoot = NewHead();
    WordReader words(std::move(content));
    StyleRule* current = styleRoot;
    char word[kCssWordSize];
    while (words.Next(word)) {
        const int brace = FindCharIndex(word, '{');
        if (brace >= 0) word[brace] = 0;
        current = SelectorStep(current, word);
        if (brace < 0) continue;
        int mask = 0;
        if (!ReadDeclarations(words, current, baseFolder, &mask)) {
            Trace("css: rule not closed at the end of the stylesheet");
        }
        if (current) {
            if ((mask & kStyleBorder) && !(mask & kStyleMargins)) {
                current->marginLeftPercent = kBorderMarginPercent;
                current->marginRightPercent = kBorderMarginPercent;
                mask |= kStyleMargins;
            }
            current->mask = mask;
        }
        current = styleRoot;
    }
    return 1;
}

// One word of a selector ("DIV", "DIV.section"): the rule below current that it names, made if new, or
// null when it names a class the page does not know (the rule's properties are then skipped).
StyleRule* HtmlDocument::SelectorStep(StyleRule* current, char* word) {
    const char* className = nullptr;
    if (const int dot = FindCharIndex(word, '.'); dot >= 0) {
        word[dot] = 0;
        className = word + dot + 1;
    }
    if (!word[0] || !current) return current;
    const int code = StyleCodeFromSelector(word);
    const int classIndex = className ? FindClassIndex(className) : -1;
    if (className && classIndex < 0) return nullptr;
    // An exact match only: the looser match of lookups would pour "DIV.section" into an earlier plain
    // "DIV" rule and overwrite it.
    StyleRule* found = StyleRule::Find(current, code, classIndex);
    if (found && found->classIndex != classIndex) found = nullptr;
    if (!found) {
        found = new StyleRule();
        found->code = code;
        found->classIndex = classIndex;
        StyleRule::Last(current)->next = found;
    }
    if (!found->child) found->child = NewHead();
    return found->child;
}
