// The layers of the tree hold: no source includes the header of a layer above its own (a layer's tests
// included, which test their own layer and may reach only the tools' fixtures above it), no source
// re-declares a function that a header declares, which would hide a dependency from the includes, and the
// libraries the build files make include one another without a cycle, each only what it links.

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

bool IsBuildFile(const fs::path& path) {
    return path.filename() == "CMakeLists.txt" || path.extension() == ".cmake";
}

std::vector<SourceFile> ReadFiles(const fs::path& root, bool (*wanted)(const fs::path&)) {
    std::vector<SourceFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), root);
        const std::string top = relative.begin()->string();
        if (it->is_directory() && (top[0] == '.' || top.rfind("build", 0) == 0)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !wanted(it->path())) continue;
        files.push_back({relative.generic_string(), top, ReadText(it->path())});
    }
    std::sort(files.begin(), files.end(),
              [](const SourceFile& a, const SourceFile& b) { return a.relative < b.relative; });
    return files;
}

std::vector<SourceFile> ReadTree(const fs::path& root) {
    return ReadFiles(root, IsSource);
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

// The libraries, read from the build files: a small reading of CMake that follows set, list(APPEND),
// include of a file of the tree, function definitions and their calls, add_library, target_sources and
// target_link_libraries. It runs both branches of every if and every foreach body once, so that a library
// a condition builds is seen as well.

struct CMakeArgument {
    std::string text;
    bool quoted;
};

struct CMakeCommand {
    std::string name;  // in lower case
    std::vector<CMakeArgument> arguments;
};

std::vector<CMakeCommand> CMakeCommands(std::string_view text) {
    std::vector<CMakeCommand> commands;
    size_t i = 0;
    auto isSpace = [&] { return std::isspace(static_cast<unsigned char>(text[i])); };
    auto isName = [&](bool first) {
        const unsigned char c = text[i];
        return std::isalpha(c) || c == '_' || (!first && std::isdigit(c));
    };
    auto skipComment = [&] {
        while (i < text.size() && text[i] != '\n') i++;
    };
    while (i < text.size()) {
        if (text[i] == '#') {
            skipComment();
            continue;
        }
        if (!isName(true)) {
            i++;
            continue;
        }
        CMakeCommand command;
        while (i < text.size() && isName(false))
            command.name += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++])));
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
        if (i >= text.size() || text[i] != '(') continue;
        i++;
        // The parentheses of a condition nest; they hold no argument of their own.
        for (int depth = 1; i < text.size() && depth > 0;) {
            if (isSpace()) {
                i++;
            } else if (text[i] == '#') {
                skipComment();
            } else if (text[i] == '(' || text[i] == ')') {
                depth += text[i++] == '(' ? 1 : -1;
            } else if (text[i] == '"') {
                std::string value;
                for (i++; i < text.size() && text[i] != '"'; i++) {
                    if (text[i] == '\\' && i + 1 < text.size()) i++;
                    value += text[i];
                }
                i++;
                command.arguments.push_back({value, true});
            } else {
                const size_t start = i;
                while (i < text.size() && !isSpace() && text[i] != '(' && text[i] != ')' && text[i] != '"')
                    i++;
                command.arguments.push_back({std::string(text.substr(start, i - start)), false});
            }
        }
        commands.push_back(std::move(command));
    }
    return commands;
}

struct BuildReading {
    std::map<std::string, std::set<std::string>>
        libraries;  // a library: its sources, from the top of the tree
    std::map<std::string, std::vector<std::string>>
        links;  // a target: what it names to link, libraries or not
};

class BuildReader {
public:
    explicit BuildReader(const std::vector<SourceFile>& buildFiles) {
        for (const SourceFile& file : buildFiles) buildFiles_[file.relative] = &file;
    }

    // Each folder's CMakeLists.txt, then each fragment no build file includes by its path (those a
    // folder includes by a pattern), in the folder whose fragment it is.
    BuildReading ReadAll() && {
        for (const bool lists : {true, false}) {
            for (const auto& [relative, file] : buildFiles_) {
                const bool isLists = fs::path(relative).filename() == "CMakeLists.txt";
                if (isLists != lists || included_.count(relative)) continue;
                const std::string folder = Folder(relative);
                Variables variables = {
                    {"PROJECT_SOURCE_DIR", kTree},        {"CMAKE_SOURCE_DIR", kTree},
                    {"CMAKE_BINARY_DIR", kBuild},         {"CMAKE_CURRENT_BINARY_DIR", kBuild},
                    {"CMAKE_CURRENT_SOURCE_DIR", folder}, {"CMAKE_CURRENT_LIST_DIR", folder}};
                Run(CMakeCommands(file->text), variables);
            }
        }
        return std::move(reading_);
    }

private:
    using Variables = std::map<std::string, std::string>;
    struct Function {
        std::vector<std::string> parameters;
        std::vector<CMakeCommand> body;
    };
    // What the tree's and the build's top folders read as, so that a path can be told to be in the tree.
    static constexpr const char* kTree = "/<tree>";
    static constexpr const char* kBuild = "/<build>";

    static std::string Folder(const std::string& relative) {
        return (fs::path(kTree) / relative).parent_path().generic_string();
    }

    // The path from the top of the tree, or empty for a path outside it (generated, a system file).
    static std::string TreePath(const std::string& path, const Variables& variables) {
        if (path.empty() || path.rfind("$<", 0) == 0) return "";
        const fs::path full =
            path[0] == '/' ? fs::path(path) : fs::path(variables.at("CMAKE_CURRENT_SOURCE_DIR")) / path;
        const std::string normal = full.lexically_normal().generic_string();
        const std::string top = std::string(kTree) + "/";
        return normal.rfind(top, 0) == 0 ? normal.substr(top.size()) : "";
    }

    static std::string Substitute(std::string text, const Variables& variables) {
        // Innermost first, from the right: a value put in is not read again.
        for (size_t limit = text.size(); limit > 0;) {
            const size_t open = text.rfind("${", limit - 1);
            const size_t close = open == std::string::npos ? open : text.find('}', open);
            if (close == std::string::npos) break;
            const auto found = variables.find(text.substr(open + 2, close - open - 2));
            text.replace(open, close + 1 - open, found == variables.end() ? "" : found->second);
            limit = open;
        }
        return text;
    }

    static std::vector<std::string> Words(const std::vector<CMakeArgument>& arguments,
                                          const Variables& variables) {
        std::vector<std::string> words;
        for (const CMakeArgument& argument : arguments) {
            const std::string value = Substitute(argument.text, variables);
            if (argument.quoted) {
                words.push_back(value);
                continue;
            }
            std::istringstream list(value);
            for (std::string word; std::getline(list, word, ';');)
                if (!word.empty()) words.push_back(word);
        }
        return words;
    }

    void Run(const std::vector<CMakeCommand>& commands, Variables& variables) {
        for (size_t i = 0; i < commands.size(); i++) {
            const CMakeCommand& command = commands[i];
            if (command.name == "function" || command.name == "macro") {
                i = Define(commands, i, variables);
                continue;
            }
            const std::vector<std::string> words = Words(command.arguments, variables);
            if (words.empty()) continue;
            if (command.name == "set") {
                std::string value;
                for (size_t w = 1; w < words.size() && words[w] != "CACHE" && words[w] != "PARENT_SCOPE"; w++)
                    value += (value.empty() ? "" : ";") + words[w];
                variables[words[0]] = value;
            } else if (command.name == "list" && words[0] == "APPEND" && words.size() > 1) {
                for (size_t w = 2; w < words.size(); w++)
                    variables[words[1]] += (variables[words[1]].empty() ? "" : ";") + words[w];
            } else if (command.name == "include") {
                Include(TreePath(words[0], variables), variables);
            } else if (command.name == "add_library" || command.name == "target_sources") {
                AddSources(command.name == "add_library", words, variables);
            } else if (command.name == "target_link_libraries") {
                for (size_t w = 1; w < words.size(); w++)
                    if (!IsScopeWord(words[w])) reading_.links[words[0]].push_back(words[w]);
            } else if (const auto function = functions_.find(command.name); function != functions_.end()) {
                Call(function->second, words, variables);
            }
        }
    }

    // A function's body is kept for its calls; the index of its end comes back.
    size_t Define(const std::vector<CMakeCommand>& commands, size_t at, const Variables& variables) {
        const std::string end = "end" + commands[at].name;
        const std::vector<std::string> words = Words(commands[at].arguments, variables);
        Function function;
        if (!words.empty()) function.parameters.assign(words.begin() + 1, words.end());
        int depth = 1;
        size_t i = at + 1;
        for (; i < commands.size(); i++) {
            if (commands[i].name == commands[at].name) depth++;
            if (commands[i].name == end && --depth == 0) break;
            function.body.push_back(commands[i]);
        }
        if (!words.empty()) {
            std::string name = words[0];
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            functions_[name] = std::move(function);
        }
        return i;
    }

    void Call(const Function& function, const std::vector<std::string>& words, const Variables& variables) {
        Variables local = variables;
        std::string rest;
        for (size_t w = 0; w < words.size(); w++) {
            if (w < function.parameters.size())
                local[function.parameters[w]] = words[w];
            else
                rest += (rest.empty() ? "" : ";") + words[w];
        }
        local["ARGN"] = rest;
        Run(function.body, local);
    }

    void Include(const std::string& relative, Variables& variables) {
        const auto file = buildFiles_.find(relative);
        if (file == buildFiles_.end()) return;
        included_.insert(relative);
        const std::string listDir = variables["CMAKE_CURRENT_LIST_DIR"];
        variables["CMAKE_CURRENT_LIST_DIR"] = Folder(relative);
        Run(CMakeCommands(file->second->text), variables);
        variables["CMAKE_CURRENT_LIST_DIR"] = listDir;
    }

    static bool IsScopeWord(const std::string& word) {
        static const std::set<std::string> words = {"PUBLIC", "PRIVATE", "INTERFACE", "LINK_PUBLIC",
                                                    "LINK_PRIVATE"};
        return words.count(word) != 0;
    }

    void AddSources(bool adds, const std::vector<std::string>& words, const Variables& variables) {
        static const std::set<std::string> kinds = {"STATIC", "SHARED", "OBJECT", "MODULE",
                                                    "EXCLUDE_FROM_ALL"};
        if (std::find(words.begin(), words.end(), "IMPORTED") != words.end() ||
            std::find(words.begin(), words.end(), "ALIAS") != words.end())
            return;
        if (!adds && !reading_.libraries.count(words[0])) return;  // an executable's sources
        std::set<std::string>& sources = reading_.libraries[words[0]];
        for (size_t w = 1; w < words.size(); w++) {
            if (kinds.count(words[w]) || IsScopeWord(words[w])) continue;
            const std::string source = TreePath(words[w], variables);
            if (!source.empty()) sources.insert(source);
        }
    }

    BuildReading reading_;
    std::map<std::string, const SourceFile*> buildFiles_;
    std::map<std::string, Function> functions_;
    std::set<std::string> included_;
};

BuildReading ReadBuild(const std::vector<SourceFile>& buildFiles) {
    return BuildReader(buildFiles).ReadAll();
}

using Edges = std::map<std::string, std::set<std::string>>;

// What each name reaches along the edges, directly or through others; itself only by a cycle.
Edges Closure(const Edges& edges) {
    Edges reaches;
    for (const auto& [start, next] : edges) {
        std::set<std::string>& reached = reaches[start];
        for (std::vector<std::string> open = {start}; !open.empty();) {
            const auto out = edges.find(open.back());
            open.pop_back();
            if (out == edges.end()) continue;
            for (const std::string& to : out->second)
                if (reached.insert(to).second) open.push_back(to);
        }
    }
    return reaches;
}

bool Reaches(const Edges& reaches, const std::string& from, const std::string& to) {
    const auto reached = reaches.find(from);
    return reached != reaches.end() && reached->second.count(to) != 0;
}

// The include graph between the libraries, of the production sources alone. A file belongs to each
// library whose sources list it; a library built once per program from the same sources (game_ui and
// game_ui_d3d8) is one library here, by its shortest name. A header belongs where its source of the same
// stem is compiled; a header with no such source to the library of its folder, when every source there
// is in the same library (render_d3d9/interface/ reads as render_d3d9, its nearest folder with sources);
// else, in a folder of several libraries, to none: its includes then count for the files that include it.
class LibraryGraph {
public:
    LibraryGraph(const std::vector<SourceFile>& files, const BuildReading& build) {
        for (const SourceFile& file : files) {
            if (IsTest(file.relative)) continue;
            files_.insert(file.relative);
            byName_[fs::path(file.relative).filename().string()].push_back(file.relative);
            includes_[file.relative] = QuotedIncludes(file.text);
        }
        Name(build);
        Own(build);
        Link(build);
    }

    // Every include between two libraries, in the order of the files and their includes.
    struct Include {
        std::string file, header, from, to;
        bool code;  // reaches a header whose own source is compiled into `to`, which `from` must link
    };
    std::vector<Include> Includes() const {
        std::vector<Include> found;
        for (const std::string& relative : files_) {
            const auto owners = owners_.find(relative);
            if (owners == owners_.end()) continue;
            for (const std::string& header : includes_.at(relative)) {
                for (const std::string& from : owners->second) {
                    std::map<std::string, bool> reached;
                    std::set<std::string> seen;
                    Reach(header, relative, from, seen, reached);
                    for (const auto& [to, code] : reached)
                        if (to != from) found.push_back({relative, header, from, to, code});
                }
            }
        }
        return found;
    }

    // Every library a library links, directly or through the libraries it links.
    const Edges& Links() const { return links_; }
    size_t LibraryCount() const { return libraryCount_; }

private:
    void Name(const BuildReading& build) {
        std::map<std::set<std::string>, std::string> bySources;
        for (const auto& [name, sources] : build.libraries) {
            if (sources.empty()) continue;
            const auto [it, fresh] = bySources.emplace(sources, name);
            if (!fresh && name.size() < it->second.size()) it->second = name;
        }
        for (const auto& [name, sources] : build.libraries)
            names_[name] = sources.empty() ? name : bySources.at(sources);
        std::set<std::string> distinct;
        for (const auto& [name, known] : names_) distinct.insert(known);
        libraryCount_ = distinct.size();
    }

    void Own(const BuildReading& build) {
        std::map<std::string, std::vector<std::set<std::string>>> byFolder;  // a folder's sources' libraries
        for (const auto& [name, sources] : build.libraries)
            for (const std::string& source : sources)
                if (files_.count(source)) owners_[source].insert(names_.at(name));
        for (const auto& [source, owners] : owners_)
            byFolder[fs::path(source).parent_path().generic_string()].push_back(owners);
        std::map<std::string, std::set<std::string>> headers;
        for (const std::string& relative : files_) {
            if (fs::path(relative).extension() != ".h" || owners_.count(relative)) continue;
            const auto stem = owners_.find(fs::path(relative).replace_extension(".cpp").generic_string());
            if (stem != owners_.end()) {
                headers[relative] = stem->second;
                continue;
            }
            for (fs::path folder = fs::path(relative).parent_path(); !folder.empty();
                 folder = folder.parent_path()) {
                const auto sources = byFolder.find(folder.generic_string());
                if (sources == byFolder.end()) continue;
                const std::vector<std::set<std::string>>& sets = sources->second;
                if (std::all_of(sets.begin(), sets.end(), [&](const auto& s) { return s == sets.front(); })) {
                    headers[relative] = sets.front();
                    folderOwned_.insert(relative);
                }
                break;
            }
        }
        owners_.insert(headers.begin(), headers.end());
    }

    void Link(const BuildReading& build) {
        Edges direct;
        for (const auto& [target, linked] : build.links) {
            const auto from = names_.find(target);
            if (from == names_.end()) continue;
            for (const std::string& name : linked)
                if (const auto to = names_.find(name); to != names_.end())
                    direct[from->second].insert(to->second);
        }
        links_ = Closure(direct);
    }

    // The files an include may name: beside the including file, from the top of the tree, or by its name
    // wherever the include paths may reach it.
    std::vector<std::string> Candidates(const std::string& header, const std::string& file) const {
        const std::string beside =
            (fs::path(file).parent_path() / header).lexically_normal().generic_string();
        if (files_.count(beside)) return {beside};
        if (files_.count(header)) return {header};
        std::vector<std::string> named;
        const auto list = byName_.find(fs::path(header).filename().string());
        if (list == byName_.end()) return named;
        for (const std::string& path : list->second)
            if (path.size() > header.size() &&
                path.compare(path.size() - header.size(), header.size(), header) == 0 &&
                path[path.size() - header.size() - 1] == '/')
                named.push_back(path);
        return named;
    }

    // The libraries that library `from` reaches by including `header` in `file`, each marked when a header
    // reached has a source of its own. Of headers of one name in several libraries (each renderer's
    // renderer_interface.h), a library that holds one includes its own.
    void Reach(const std::string& header, const std::string& file, const std::string& from,
               std::set<std::string>& seen, std::map<std::string, bool>& reached) const {
        const std::vector<std::string> candidates = Candidates(header, file);
        const auto own = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& c) {
            const auto owners = owners_.find(c);
            return owners != owners_.end() && owners->second.count(from);
        });
        if (own != candidates.end()) return;
        for (const std::string& candidate : candidates) {
            if (const auto owners = owners_.find(candidate); owners != owners_.end()) {
                for (const std::string& to : owners->second) reached[to] |= !folderOwned_.count(candidate);
            } else if (seen.insert(candidate).second) {
                for (const std::string& next : includes_.at(candidate))
                    Reach(next, candidate, from, seen, reached);
            }
        }
    }

    std::set<std::string> files_;  // the production sources, from the top of the tree
    std::map<std::string, std::vector<std::string>> byName_;
    std::map<std::string, std::vector<std::string>> includes_;
    std::map<std::string, std::string> names_;  // a library's name: the name it is known by here
    std::map<std::string, std::set<std::string>> owners_;
    std::set<std::string> folderOwned_;  // headers that belong to a library by their folder alone
    Edges links_;
    size_t libraryCount_ = 0;
};

// An include that closes a cycle between libraries, or that reaches a library its own does not link. Of
// the includes of a cycle, those against the direction of linking close it; where the libraries link each
// other both ways, every include of the cycle does.
std::vector<std::string> LibraryBreaks(const LibraryGraph& graph) {
    const std::vector<LibraryGraph::Include> includes = graph.Includes();
    Edges direct;
    for (const LibraryGraph::Include& include : includes) direct[include.from].insert(include.to);
    const Edges reaches = Closure(direct);
    std::vector<std::string> breaks;
    for (const LibraryGraph::Include& include : includes) {
        const std::string& from = include.from;
        const std::string& to = include.to;
        const bool links = Reaches(graph.Links(), from, to);
        const bool alongLinks = links && !Reaches(graph.Links(), to, from);
        std::string found;
        if (Reaches(reaches, to, from) && !alongLinks)
            found = from + " reaches " + to + ", which reaches " + from;
        else if (include.code && !links)
            found = from + " does not link " + to;
        else
            continue;
        const std::string line = include.file + " includes " + include.header + ": " + found;
        if (std::find(breaks.begin(), breaks.end(), line) == breaks.end()) breaks.push_back(line);
    }
    return breaks;
}

TEST(LayerCheck, NoSourceReachesAboveItsLayer) {
    const std::vector<SourceFile> files = ReadTree(ORBIT_SOURCE_DIR);
    for (const std::string& found : LayerBreaks(files)) ADD_FAILURE() << found;
    // Enough files that the tree was really read.
    EXPECT_GT(files.size(), 300u);
}

TEST(LayerCheck, NoLibraryIncludeClosesACycleOrLacksItsLink) {
    const fs::path root = ORBIT_SOURCE_DIR;
    const LibraryGraph graph(ReadTree(root), ReadBuild(ReadFiles(root, IsBuildFile)));
    for (const std::string& found : LibraryBreaks(graph)) ADD_FAILURE() << found;
    // Enough libraries that the build files were really read.
    EXPECT_GT(graph.LibraryCount(), 30u);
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

using PlantedTree = std::vector<std::pair<std::string, std::string>>;  // each file's path and text

fs::path Plant(const PlantedTree& planted) {
    const fs::path root = fs::temp_directory_path() / ("orbit-layer-check-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const auto& [name, text] : planted) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name) << text;
    }
    return root;
}

// A tree with one break of each kind, beside what is allowed, is reported file by file.
TEST(LayerCheck, ReportsPlantedBreaks) {
    const PlantedTree planted = {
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
    const fs::path root = Plant(planted);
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

// Two libraries of one folder, built once per program by a function of the folder's build file, and two
// renderers that compile one shared source each against its own interface: an include against the
// libraries' links closes a cycle, directly or through a header of no library, and a library that includes
// the code of one it does not link is reported; a header of value types alone needs no link.
TEST(LayerCheck, ReportsPlantedLibraryCycles) {
    const PlantedTree planted = {
        {"game/CMakeLists.txt", R"(add_library(game_front STATIC shell.cpp)
set(board_scene_sources board_scene.cpp scene_passes.cpp)
set(game_ui_sources
  run_game.cpp  # the main loop (a comment)
  widgets.cpp)
function(orbit_front_end suffix renderer)
  add_library(board_scene${suffix} STATIC ${board_scene_sources})
  target_link_libraries(board_scene${suffix} PUBLIC game_front ${renderer})
  add_library(game_ui${suffix} STATIC ${game_ui_sources})
  target_link_libraries(game_ui${suffix} PUBLIC board_scene${suffix})
endfunction()
orbit_front_end("" render_d3d9)
if(ORBIT_SECOND_FRONT_END)
  orbit_front_end(_d3d8 render_d3d8)
endif()
)"},
        {"game/shell.h", ""},
        {"game/shell.cpp", "#include \"game/shell.h\"\n#include \"game/camera.h\"\n"},
        {"game/camera.h", "#include \"game/board_scene.h\"\n"},
        {"game/scene_internal.h", "#include \"game/shell.h\"\n"},
        {"game/board_scene.h", ""},
        {"game/board_scene.cpp",
         "#include \"game/board_scene.h\"\n#include \"game/scene_internal.h\"\n#include "
         "\"renderer_interface.h\"\n"},
        {"game/scene_passes.cpp", "#include \"game/board_scene.h\"\n#include \"game/run_game.h\"\n"},
        {"game/run_game.h", "#include \"game/board_scene.h\"\n"},
        {"game/run_game.cpp", "#include \"game/run_game.h\"\n"},
        {"game/widgets.cpp", "#include \"game/scene_internal.h\"\n"},
        {"game/tests/scene_test.cpp", "#include \"game/run_game.h\"\n"},
        {"render_shared/sources.cmake", "set(render_shared_sources ${CMAKE_CURRENT_LIST_DIR}/camera.cpp)\n"},
        {"render_shared/camera.cpp",
         "#include \"renderer_interface.h\"\n#include \"platform/d3d9/types.h\"\n"},
        {"render_d3d9/CMakeLists.txt", R"(include(${PROJECT_SOURCE_DIR}/render_shared/sources.cmake)
add_library(render_d3d9 STATIC ${render_shared_sources} device.cpp)
target_link_libraries(render_d3d9 PUBLIC platform_d3d9)
)"},
        {"render_d3d9/device.cpp", "#include \"platform/d3d9/device.h\"\n"},
        {"render_d3d9/interface/renderer_interface.h", "#include \"platform/d3d9/types.h\"\n"},
        {"render_d3d8/CMakeLists.txt", R"(include(${PROJECT_SOURCE_DIR}/render_shared/sources.cmake)
add_library(render_d3d8 STATIC ${render_shared_sources} device.cpp)
)"},
        {"render_d3d8/device.cpp", "#include \"platform/d3d9/device.h\"\n"},
        {"render_d3d8/interface/renderer_interface.h", ""},
        {"platform/d3d9/CMakeLists.txt", "add_library(platform_d3d9 STATIC device.cpp)\n"},
        {"platform/d3d9/device.h", "#include \"types.h\"\n"},
        {"platform/d3d9/device.cpp", "#include \"device.h\"\n"},
        {"platform/d3d9/types.h", ""},
    };
    const fs::path root = Plant(planted);
    const LibraryGraph graph(ReadTree(root), ReadBuild(ReadFiles(root, IsBuildFile)));
    const std::vector<std::string> breaks = LibraryBreaks(graph);
    fs::remove_all(root);
    EXPECT_EQ(graph.LibraryCount(), 6u);
    EXPECT_EQ(
        breaks,
        (std::vector<std::string>{
            "game/scene_passes.cpp includes game/run_game.h: board_scene reaches game_ui, which reaches "
            "board_scene",
            "game/shell.cpp includes game/camera.h: game_front reaches board_scene, which reaches game_front",
            "render_d3d8/device.cpp includes platform/d3d9/device.h: render_d3d8 does not link platform_d3d9",
        }));
}

}  // namespace
