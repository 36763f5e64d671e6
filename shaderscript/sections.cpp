/*
 * Turns raw script section text into compiler-ready statement text and parses macro and
 * render-state sections. The section readers collect blank-stripped statements up to the next '['
 * header, joined by ';'. RewriteIfStatements then replaces each if/else with branch-free
 * arithmetic and returns newline-separated statements in a strdup'd buffer the caller frees.
 * ParseMacros splits macro definitions into name, parameters and body, and ParseRenderStateSection
 * fills the global render-state block from keyword/value pairs. Readers take position by reference
 * and leave it where the next section's header can be read.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shaderscript/compiler.h"
#include "shaderscript/text.h"

// Longest collected section text, in characters, before an error is reported.
constexpr size_t kSectionLimit = 65535;

namespace {

// One destination assigned inside an if/else: the text it gets in the then branch and in the else
// branch, null where a branch leaves it alone.
struct BranchAssignment {
    char* thenValue;
    char* elseValue;
    char name[512];
};

// Reports oversize text but still returns a heap copy, which the caller frees.
char* CopyText(const std::string& text) {
    if (text.size() > kSectionLimit) SetTextFault("Error: section too long");
    return strdup(text.c_str());
}

// Records "dest=value" from one branch statement and ignores statements without '='. Blanks are
// stripped before splitting at the first '=', so "c = d+e" records name "c" and value "d+e". A
// repeated destination in the same branch frees and replaces the earlier value.
void RecordBranchAssignment(const char* statement, SimpleList<BranchAssignment>& list, int thenFlag) {
    if (FindCharIndex(statement, '=') < 0) return;
    std::string copy = statement;
    std::vector<char> work(copy.begin(), copy.end());
    work.push_back(0);
    StripBlanks(work.data());
    int equals = FindCharIndex(work.data(), '=');
    if (equals < 0) return;
    work[size_t(equals)] = 0;
    const char* destination = work.data();
    const char* value = work.data() + equals + 1;
    BranchAssignment* node = nullptr;
    for (SimpleList<BranchAssignment>::Node* entry = list.first; entry; entry = entry->next)
        if (strcmp(entry->data.name, destination) == 0) node = &entry->data;
    if (!node) {
        node = &list.AddLast(0)->data;
        node->thenValue = node->elseValue = nullptr;
        // Names longer than 511 characters are truncated and an error is reported.
        if (snprintf(node->name, sizeof node->name, "%s", destination) >= int(sizeof node->name))
            SetTextFault("Error: name too long");
    }
    char*& slot = thenFlag ? node->thenValue : node->elseValue;
    free(slot);
    slot = strdup(value);
}

// Everything up to and including the first '{' is dropped, so the "if(...)" head is not read as an
// assignment.
void RecordBlock(const char* block, SimpleList<BranchAssignment>& list, int thenFlag) {
    std::string text = block;
    int brace = FindCharIndex(text.c_str(), '{');
    std::string statements = brace >= 0 ? text.substr(size_t(brace) + 1) : text;
    int position = 0;
    while (const char* statement = NextStatement(statements.c_str(), position)) {
        std::string copy = statement;
        RecordBranchAssignment(copy.c_str(), list, thenFlag);
    }
}

// The raw piece up to the next ';' and whether it starts a new section once blanks are removed. Only the
// first character matters for that, so a long render-state section between statements is never cut.
bool PieceStartsHeader(const char* text, int position) {
    // Stops at ';' or the end of text, so a piece of only blanks does not count as a header.
    for (int i = position; text[i] && text[i] != ';'; i++) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        return c == '[';
    }
    return false;
}

}  // namespace

// Stops before a piece that begins with '[' or at the end of text. Each piece is blank-stripped,
// cut to kWordBufferSize, and ended with ';' before the if-rewrite.
char* ReadSectionStatements(const char* text, int& position) {
    std::string collected;
    for (;;) {
        if (text[position] == 0 || PieceStartsHeader(text, position)) break;
        const char* piece = NextStatement(text, position);
        if (!piece) break;
        char stripped[kWordBufferSize];
        snprintf(stripped, sizeof stripped, "%s", piece);
        StripBlanks(stripped);
        collected += stripped;
        collected += ';';
        if (collected.size() > kSectionLimit) {
            SetTextFault("Error: section too long");
            break;
        }
    }
    return RewriteIfStatements(collected.c_str());
}

// Reads line by line instead: each non-empty line becomes one ';'-ended statement.
char* ReadMacroSection(const char* text, int& position) {
    std::string collected;
    for (;;) {
        int remembered = position;
        const char* line = NextItem(text, position, '\n');
        if (!line) break;
        char stripped[kWordBufferSize];
        snprintf(stripped, sizeof stripped, "%s", line);
        StripBlanks(stripped);
        // Rewinds to the start of the header line so the caller reads it next.
        if (stripped[0] == '[') {
            position = remembered;
            break;
        }
        if (stripped[0] == 0) continue;
        collected += stripped;
        collected += ';';
        if (collected.size() > kSectionLimit) {
            SetTextFault("Error: section too long");
            break;
        }
    }
    return RewriteIfStatements(collected.c_str());
}

// Statements without "if(" pass through, each ended by '\n' instead of ';'. An if statement is
// re-read from its start: up to '{' for the parenthesised condition, up to '}' for the then block,
// and, when "else" follows, up to the next '}' for the else block.
char* RewriteIfStatements(const char* text) {
    std::string collected;
    SimpleList<BranchAssignment> branches;
    int position = 0;
    for (;;) {
        int remembered = position;
        const char* piece = NextStatement(text, position);
        if (!piece) break;
        std::string statement = piece;
        if (!ContainsText(statement.c_str(), "if(")) {
            collected += statement;
            collected += '\n';
            continue;
        }
        position = remembered;
        const char* head = NextItem(text, position, '{');
        const char* inside = head ? ParenContents(head) : nullptr;
        std::string condition = inside ? inside : "";
        position = remembered;
        const char* ifBlock = NextItem(text, position, '}');
        std::string block = ifBlock ? ifBlock : "";
        RecordBlock(block.c_str(), branches, 1);
        // Checked exactly where reading of the then block stopped; without "else" there, the
        // statement has no else branch.
        if (strncmp(text + position, "else", 4) == 0) {
            const char* elseBlock = NextItem(text, position, '}');
            block = elseBlock ? elseBlock : "";
            RecordBlock(block.c_str(), branches, 0);
        }
        // "a>b" gives sge(a,b) and "a<b" gives sge(b,a), so the side that should be larger comes
        // first either way; '>' is checked first.
        std::string a, b;
        int greater = FindCharIndex(condition.c_str(), '>');
        int less = FindCharIndex(condition.c_str(), '<');
        if (greater >= 0) {
            a = condition.substr(0, size_t(greater));
            b = condition.substr(size_t(greater) + 1);
        } else if (less >= 0) {
            a = condition.substr(size_t(less) + 1);
            b = condition.substr(0, size_t(less));
        } else {
            SetTextFault("Error: if condition needs > or <");
        }
        // Example: if(a>b){c=d;} yields "ifelse.x=sge(a,b)", "ifelse.y=trigo_cst.z-ifelse.x" and
        // "c=(d)*ifelse.x+(c)*ifelse.y". A destination missing from one branch uses its own name
        // there, keeping its old value.
        collected += "ifelse.x=sge(" + a + "," + b + ")\n";
        collected += "ifelse.y=trigo_cst.z-ifelse.x\n";
        for (SimpleList<BranchAssignment>::Node* entry = branches.first; entry; entry = entry->next) {
            BranchAssignment& node = entry->data;
            collected += std::string(node.name) + "=(" + (node.thenValue ? node.thenValue : node.name) +
                         ")*ifelse.x+(" + (node.elseValue ? node.elseValue : node.name) + ")*ifelse.y\n";
            // Values are freed and the list cleared so each if statement starts with no recorded
            // destinations.
            free(node.thenValue);
            free(node.elseValue);
        }
        branches.Clear();
    }
    return CopyText(collected);
}

// Scans for top-level brace pairs, with nested braces only raising depth. The text before each
// '{', back to the end of the previous definition, is the header, split at '(' into name and at
// ')' into parameters. In the body ';' becomes '\n', so "sq(x){r=x*x;r}" gives name "sq",
// parameters "x" and body "r=x*x\nr".
void ShaderScriptCompiler::ParseMacros(const char* text) {
    int depth = 0;
    int headerStart = 0;
    int bodyStart = 0;
    ShaderMacro* current = nullptr;
    for (int i = 0; text[i]; i++) {
        if (text[i] == '{') {
            if (depth > 0) {
                depth++;
                continue;
            }
            std::string header(text + headerStart, size_t(i - headerStart));
            int open = FindCharIndex(header.c_str(), '(');
            std::string name = open >= 0 ? header.substr(0, size_t(open)) : header;
            std::string parameters;
            if (open >= 0) {
                std::string rest = header.substr(size_t(open) + 1);
                int close = FindCharIndex(rest.c_str(), ')');
                parameters = close >= 0 ? rest.substr(0, size_t(close)) : rest;
            }
            current = &macros.AddLast()->data;
            if (snprintf(current->name, sizeof current->name, "%s", name.c_str()) >=
                    int(sizeof current->name) ||
                snprintf(current->parameters, sizeof current->parameters, "%s", parameters.c_str()) >=
                    int(sizeof current->parameters))
                Fail("Error: macro header too long");
            current->body[0] = 0;
            depth = 1;
            bodyStart = i + 1;
        } else if (text[i] == '}' && depth > 0) {
            depth--;
            if (depth > 0) continue;
            std::string body(text + bodyStart, size_t(i - bodyStart));
            for (char& c : body)
                if (c == ';') c = '\n';
            if (current && snprintf(current->body, sizeof current->body, "%s", body.c_str()) >=
                               int(sizeof current->body))
                Fail("Error: macro body too long");
            current = nullptr;
            // The next definition's header starts after the separators that follow this brace.
            headerStart = i + 1;
            while (text[headerStart] == ';' || text[headerStart] == '\n') headerStart++;
        }
    }
}

// Reads keyword/value pairs, uppercased, into g_renderStateBlock; slots and textures not named
// keep what they held. A bad value or texture name stores a message in g_renderStateError and
// makes the result false, but reading goes on. Returns at the end of text or at a header.
bool ParseRenderStateSection(const char* text, int& position, ShaderScriptCompiler& compiler) {
    bool result = true;
    char word[kWordBufferSize];
    // A header in place of a value ends the section: the keyword had none, and the header belongs to the
    // caller.
    auto readWord = [&](bool upper) {
        return NextBodyWord(text, position, word, kWordStripped | (upper ? kWordUpper : 0u));
    };
    for (;;) {
        if (!readWord(true)) return result;
        // "TEXTURECOORDINATE[0]" holds no "TEXTURE[" and so goes to the state table.
        if (!ContainsText(word, "TEXTURE[")) {
            int slot = FindRenderStateSlot(word);
            // An unknown keyword is skipped alone, so the word after it is read as the next
            // keyword.
            if (slot < 0) continue;
            if (!readWord(true)) return result;
            int code = ParseRenderValue(word);
            if (code < 0) {
                // %.1000s keeps the message inside the 1024-byte buffer.
                snprintf(g_renderStateError, sizeof g_renderStateError, "Error: RS:'%.1000s'", word);
                result = false;
            } else {
                g_renderStateBlock.slots[slot] = uint32_t(code);
            }
            continue;
        }
        // Only TEXTURE[0] to TEXTURE[15] are accepted.
        int stage = -1;
        for (int n = 0; n < kRenderTextureSlotCount; n++) {
            char keyword[32];
            snprintf(keyword, sizeof keyword, "TEXTURE[%d]", n);
            if (strcmp(word, keyword) == 0) stage = n;
        }
        if (stage < 0) {
            snprintf(g_renderStateError, sizeof g_renderStateError, "Error: RS:'%.1000s'", word);
            result = false;
            continue;
        }
        // Texture names keep their case and must match one of the compiler's texture names
        // exactly.
        if (!readWord(false)) return result;
        const char* match = nullptr;
        for (char* name : compiler.textureNames)
            if (name && strcmp(name, word) == 0) match = name;
        // Stores the compiler's own string, not a copy; an unmatched name clears the binding.
        g_renderStateBlock.textures[stage] = match;
        if (!match) {
            snprintf(g_renderStateError, sizeof g_renderStateError, "Error: RS:'%.1000s'", word);
            result = false;
        }
    }
}
