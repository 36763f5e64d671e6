// The layers of the tree hold: no source includes the header of a layer above its own (a layer's tests
// included, which test their own layer and may reach only the tools' fixtures above it), and no source
// re-declares a function that a header declares, which would hide a dependency from the includes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each top folder's place: a source may include its own layer and the layers below. The sub-steps
// order what one layer of the architecture holds: chess stands on the shared records, the front end
// (game) on the link, the sound and the help viewer. The renderers' mutual rules are the renderer's own
// layering check.
const std::map<std::string, int>& LayerRanks() {
    static const std::map<std::string, int> ranks = {
        {"platform", 10},    {"engine", 20},        {"shared_state", 30},  {"shaderscript", 30},
        {"chess", 35},       {"render_common", 40}, {"render_shared", 40}, {"render_d3d9", 40},
        {"render_d3d8", 40}, {"net", 50},           {"audio", 50},         {"helpviewer", 50},
        {"game", 55},        {"tools", 60},         {"bench", 60},         {"fuzz", 60},
    };
    return ranks;
}

// What a test may include above its layer: the tools' writers, oracles and servers it plays against,
// and the effect texts the programs compile, which are the effect facade's own test input.
bool TestMayInclude(const std::string& folder, const std::string& header) {
    return folder == "tools" || fs::path(header).filename() == "embedded_effect_texts.h";
}

bool IsSource(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".cpp" || extension == ".h" || extension == ".cc";
}

bool IsTest(const fs::path& relative) {
    return std::any_of(relative.begin(), relative.end(),
                       [](const fs::path& part) { return part == "tests"; });
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The code alone: comments, string and character literals and preprocessor lines become blanks, so that
// only declarations and braces remain to be read.
std::string CodeOnly(std::string_view text) {
    std::string code;
    code.reserve(text.size());
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); i++) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0 || (lineStart && c == '#')) {
            // A preprocessor line may go on over escaped newlines.
            while (i < text.size() && text[i] != '\n') {
                if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') i++;
                i++;
            }
            code += '\n';
            lineStart = true;
            continue;
        }
        if (text.compare(i, 2, "/*") == 0) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 1;
            code += ' ';
            continue;
        }
        if (c == 'R' && text.compare(i, 2, "R\"") == 0 &&
            (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
            const size_t open = text.find('(', i);
            const std::string close = ")" + std::string(text.substr(i + 2, open - i - 2)) + "\"";
            const size_t end = text.find(close, open);
            i = end == std::string_view::npos ? text.size() : end + close.size() - 1;
            code += "\"\"";
            continue;
        }
        if (c == '"' || (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
            size_t j = i + 1;
            while (j < text.size() && text[j] != c && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
            i = j;
            code += c;
            code += c;
            continue;
        }
        code += c;
        if (c == '\n')
            lineStart = true;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            lineStart = false;
    }
    return code;
}

struct Declaration {
    std::string name;
    std::string signature;  // the name and its parameters' types: overloads differ
    bool prototype;         // ends with ";", not a definition
    bool internal;          // static, or inside an unnamed namespace: a function of this file alone
};

const std::set<std::string>& Keywords() {
    static const std::set<std::string> words = {"if",      "for",      "while",         "switch",
                                                "return",  "sizeof",   "void",          "decltype",
                                                "alignof", "operator", "static_assert", "noexcept"};
    return words;
}

bool IsTypeWord(const std::string& word) {
    static const std::set<std::string> words = {"int",    "char",  "short",   "long", "unsigned",
                                                "signed", "float", "double",  "bool", "void",
                                                "auto",   "const", "volatile"};
    return words.count(word) != 0;
}

// The parameters' types, their names and default values dropped: "const char* name, int n = 0" reads
// "const char * , int".
std::string ParameterTypes(const std::string& parameters) {
    static const std::regex kToken(R"(\w+|::|[^\w\s])");
    std::vector<std::vector<std::string>> list(1);
    int depth = 0;
    bool defaulted = false;
    for (auto it = std::sregex_iterator(parameters.begin(), parameters.end(), kToken);
         it != std::sregex_iterator(); ++it) {
        const std::string token = it->str();
        if (token == "<" || token == "(" || token == "[") depth++;
        if (token == ">" || token == ")" || token == "]") depth--;
        if (depth == 0 && token == ",") {
            list.emplace_back();
            defaulted = false;
            continue;
        }
        if (depth == 0 && token == "=") defaulted = true;
        if (!defaulted) list.back().push_back(token);
    }
    std::string types;
    for (std::vector<std::string>& tokens : list) {
        const bool named =
            tokens.size() >= 2 &&
            (std::isalpha(static_cast<unsigned char>(tokens.back()[0])) || tokens.back()[0] == '_') &&
            !IsTypeWord(tokens.back());
        if (named) tokens.pop_back();
        if (!types.empty()) types += " , ";
        for (size_t i = 0; i < tokens.size(); i++) types += (i ? " " : "") + tokens[i];
    }
    return types == "void" ? "" : types;
}

// A statement at namespace scope read as a function's declaration: its signature ("Name(types)"), when
// it is one.
std::string FunctionSignature(const std::string& statement) {
    static const std::regex kFunction(
        R"(^(?:template\s*<[^;{}]*>\s*)?(?:(?:static|extern|inline|constexpr|\[\[\w+\]\])\s+)*[A-Za-z_][\w:<>,\s\*&]*?[\s\*&]([A-Za-z_]\w*)\s*\(([^;{}]*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>\*&\s]+)?$)");
    static const std::regex kNotFunction(R"(^\s*(using|typedef|friend|namespace|return)\b)");
    std::smatch match;
    // A "=" before the parameters makes a variable; after them it is a default value.
    if (std::regex_search(statement, kNotFunction) ||
        statement.substr(0, statement.find('(')).find('=') != std::string::npos)
        return "";
    if (!std::regex_match(statement, match, kFunction)) return "";
    const std::string name = match[1];
    return Keywords().count(name) ? "" : name + "(" + ParameterTypes(match[2]) + ")";
}

// The functions declared or defined at namespace scope, read from the code's braces: a brace after
// "namespace ..." or 'extern "C"' keeps the scope, any other brace opens a body that is skipped.
std::vector<Declaration> NamespaceFunctions(const std::string& code) {
    static const std::regex kNamespace(R"((^|\s)(inline\s+)?namespace(\s+[\w:]+)?\s*$|extern\s*""\s*$)");
    static const std::regex kNamedNamespace(R"(namespace\s+[\w:]+\s*$|extern)");
    struct Scope {
        bool isNamespace;
        bool unnamed;
    };
    std::vector<Scope> scopes;
    std::vector<Declaration> found;
    std::string statement;
    auto atNamespaceScope = [&] {
        return std::all_of(scopes.begin(), scopes.end(), [](const Scope& s) { return s.isNamespace; });
    };
    auto inUnnamed = [&] {
        return std::any_of(scopes.begin(), scopes.end(), [](const Scope& s) { return s.unnamed; });
    };
    auto take = [&](bool prototype) {
        std::string text = std::regex_replace(statement, std::regex(R"(\s+)"), " ");
        text.erase(0, text.find_first_not_of(' '));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        const std::string signature = FunctionSignature(text);
        if (signature.empty()) return;
        found.push_back({signature.substr(0, signature.find('(')), signature, prototype,
                         inUnnamed() || text.rfind("static ", 0) == 0});
    };
    for (const char c : code) {
        if (c == '{') {
            const bool isNamespace = atNamespaceScope() && std::regex_search(statement, kNamespace);
            if (atNamespaceScope() && !isNamespace) take(false);
            scopes.push_back({isNamespace, isNamespace && !std::regex_search(statement, kNamedNamespace)});
            statement.clear();
        } else if (c == '}') {
            if (!scopes.empty()) scopes.pop_back();
            statement.clear();
        } else if (c == ';') {
            if (atNamespaceScope()) take(true);
            statement.clear();
        } else {
            statement += c;
        }
    }
    return found;
}

std::vector<std::string> QuotedIncludes(std::string_view text) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> includes;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, kInclude)) includes.push_back(match[1]);
    }
    return includes;
}

struct SourceFile {
    std::string relative;  // from the top of the tree, with "/"
    std::string folder;    // its top folder
    std::string text;
};

std::vector<SourceFile> ReadTree(const fs::path& root) {
    std::vector<SourceFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), root);
        const std::string top = relative.begin()->string();
        if (it->is_directory() && (top[0] == '.' || top.rfind("build", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !IsSource(it->path())) continue;
        files.push_back({relative.generic_string(), top, ReadText(it->path())});
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    return files;
}

// The top folder of an included header: named by the path, or found beside the including file, or
// found by its name wherever the include paths may reach it (the lowest such folder); empty when the
// header is not in the tree (a system or generated header).
std::string HeaderFolder(const std::string& header, const SourceFile& from,
                         const std::vector<SourceFile>& files) {
    const std::string top = header.substr(0, header.find('/'));
    if (header.find('/') != std::string::npos && LayerRanks().count(top)) return top;
    const std::string beside =
        (fs::path(from.relative).parent_path() / header).lexically_normal().generic_string();
    std::string lowest;
    for (const SourceFile& file : files) {
        if (file.relative == beside) return file.folder;
        const bool named =
            file.relative.size() > header.size() &&
            file.relative.compare(file.relative.size() - header.size(), header.size(), header) == 0 &&
            file.relative[file.relative.size() - header.size() - 1] == '/';
        if (named && LayerRanks().count(file.folder) &&
            (lowest.empty() || LayerRanks().at(file.folder) < LayerRanks().at(lowest)))
            lowest = file.folder;
    }
    return lowest;
}

std::vector<std::string> LayerBreaks(const std::vector<SourceFile>& files) {
    std::vector<std::string> breaks;
    for (const SourceFile& file : files) {
        const auto own = LayerRanks().find(file.folder);
        if (own == LayerRanks().end()) {
            breaks.push_back(file.relative + ": folder " + file.folder + " has no place among the layers");
            continue;
        }
        const bool test = IsTest(file.relative);
        for (const std::string& header : QuotedIncludes(file.text)) {
            const std::string folder = HeaderFolder(header, file, files);
            if (folder.empty() || LayerRanks().at(folder) <= own->second) continue;
            if (test && TestMayInclude(folder, header)) continue;
            breaks.push_back(file.relative + " includes " + header + ": " + (test ? "a test of " : "") +
                             file.folder + " reaches up to " + folder);
        }
    }
    return breaks;
}

// Each program links one renderer: that both declare a function is no hidden dependency of one on the
// other.
bool InOneProgramEach(const std::string& a, const std::string& b) {
    const std::set<std::string> renderers = {"render_d3d9", "render_d3d8"};
    const std::string folderA = a.substr(0, a.find('/')), folderB = b.substr(0, b.find('/'));
    return folderA != folderB && renderers.count(folderA) && renderers.count(folderB);
}

std::vector<std::string> Redeclarations(const std::vector<SourceFile>& files) {
    std::map<std::string, std::string> declaredIn;  // signature: the first header that declares it
    std::map<std::string, std::vector<Declaration>> functions;
    for (const SourceFile& file : files) {
        functions[file.relative] = NamespaceFunctions(CodeOnly(file.text));
        if (fs::path(file.relative).extension() != ".h") continue;
        for (const Declaration& d : functions[file.relative])
            if (!d.internal) declaredIn.emplace(d.signature, file.relative);
    }
    std::vector<std::string> found;
    for (const SourceFile& file : files) {
        for (const Declaration& d : functions[file.relative]) {
            const auto header = declaredIn.find(d.signature);
            if (!d.prototype || d.internal || header == declaredIn.end() || header->second == file.relative ||
                InOneProgramEach(header->second, file.relative))
                continue;
            found.push_back(file.relative + " re-declares " + d.name + ", declared in " + header->second);
        }
    }
    return found;
}

TEST(LayerCheck, NoSourceReachesAboveItsLayer) {
    const std::vector<SourceFile> files = ReadTree(ORBIT_SOURCE_DIR);
    for (const std::string& found : LayerBreaks(files)) ADD_FAILURE() << found;
    // Enough files that the tree was really read.
    EXPECT_GT(files.size(), 300u);
}

TEST(LayerCheck, NoSourceRedeclaresAHeadersFunction) {
    for (const std::string& found : Redeclarations(ReadTree(ORBIT_SOURCE_DIR))) ADD_FAILURE() << found;
}

TEST(LayerCheck, ReadsDeclarationsAtNamespaceScopeOnly) {
    const std::string code = CodeOnly(R"(
#include "x.h"
#define CALL(x) \
    void Macro();
bool OnData(Event* event);
static int Local(int);
namespace { void Hidden(); }
namespace orbit::net {
inline std::uint16_t Wire(std::uint16_t value) { return value; }
const char* Name(int type) noexcept;
}
struct Link { bool Member(int k); void Body() { Helper(1); } };
extern void (*g_hook)();
Link g_link{};
auto text = "void Quoted();";  // void Commented();
template <typename T> T Twice(T value);
int Pick(const std::vector<int>& values, int start = 0);
)");
    std::vector<std::string> seen;
    for (const Declaration& d : NamespaceFunctions(code))
        seen.push_back(d.signature + (d.prototype ? ";" : "{") + (d.internal ? " internal" : ""));
    EXPECT_EQ(seen, (std::vector<std::string>{"OnData(Event *);", "Local(int); internal",
                                              "Hidden(); internal", "Wire(std :: uint16_t){", "Name(int);",
                                              "Twice(T);", "Pick(const std :: vector < int > & , int);"}));
}

// A tree with one break of each kind, beside what is allowed, is reported file by file.
TEST(LayerCheck, ReportsPlantedBreaks) {
    const fs::path root = fs::temp_directory_path() / ("orbit-layer-check-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::vector<std::pair<std::string, std::string>> planted = {
        {"game/board_scene.h", "void TakeRebuiltPosition();\n"},
        {"net/net_link.h", "struct NetDataEvent;\nbool OnNetData(NetDataEvent* event);\n"},
        {"net/net_link.cpp", "#include \"net/net_link.h\"\nbool OnNetData(NetDataEvent* event);\n"},
        {"net/game_messages.cpp",
         "#include \"net/net_link.h\"\nbool OnNetData(NetDataEvent*) { return true; }\n"},
        {"net/lobby.cpp", "#include \"game/board_scene.h\"\nnamespace { bool OnNetData(int); }\n"},
        {"chess/record.cpp", "#include \"record.h\"\n#include \"engine/list.h\"\n"},
        {"chess/record.h", "static void Local(int);\n"},
        {"chess/tests/record_test.cpp",
         "#include \"game/board_scene.h\"\n#include \"tools/scene_writer.h\"\n"},
        {"engine/list.h", "#include \"board_scene.h\"\n"},
        {"tools/scene_writer.h", "#include \"game/board_scene.h\"\n"},
        {"game/planted.cpp",
         "#include \"net/net_link.h\"\n#include \"tools/scene_writer.h\"\nbool OnNetData(int port);\n"},
        {"render_d3d9/draw.h", "void DrawShadows(int pass);\n"},
        {"render_d3d8/draw.h", "void DrawShadows(int);\n"},
        {"stray/odd.cpp", "int x;\n"},
    };
    for (const auto& [name, text] : planted) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    }
    const std::vector<SourceFile> files = ReadTree(root);
    const std::vector<std::string> breaks = LayerBreaks(files);
    const std::vector<std::string> redeclarations = Redeclarations(files);
    fs::remove_all(root);
    EXPECT_EQ(
        breaks,
        (std::vector<std::string>{
            "chess/tests/record_test.cpp includes game/board_scene.h: a test of chess reaches up to game",
            "engine/list.h includes board_scene.h: engine reaches up to game",
            "game/planted.cpp includes tools/scene_writer.h: game reaches up to tools",
            "net/lobby.cpp includes game/board_scene.h: net reaches up to game",
            "stray/odd.cpp: folder stray has no place among the layers",
        }));
    EXPECT_EQ(
        redeclarations,
        (std::vector<std::string>{"net/net_link.cpp re-declares OnNetData, declared in net/net_link.h"}));
}

}  // namespace
