// One door for files: outside platform/ (and the tools, benchmarks, fuzzers and tests, which may reach
// files as they like) no source opens, tests, lists, makes, renames or removes a file itself. Those
// calls are the file layer's (platform/win32/files.h), which maps the game's Windows paths to the
// player's folders; a call that bypasses it works on the unmapped path and misses the player's files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folders of the tree whose sources may reach files directly.
bool MayReachFiles(const fs::path& relative) {
    static const std::vector<std::string> kTopFolders = {"platform", "tools", "bench", "fuzz"};
    const std::string top = relative.begin()->string();
    if (top.empty() || top[0] == '.' || top.rfind("build", 0) == 0) return true;
    if (std::find(kTopFolders.begin(), kTopFolders.end(), top) != kTopFolders.end()) return true;
    return std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == "tests"; });
}

// The text without its comments, so that a comment may name a call.
std::string WithoutComments(std::string_view text) {
    std::string code;
    code.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            if (i == std::string_view::npos) break;
            code += '\n';
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            if (i == std::string_view::npos) break;
            i++;
            code += ' ';
        } else {
            code += text[i];
        }
    }
    return code;
}

bool IsNamePart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Words split so that this file does not read as a call of them.
const std::vector<std::string>& FileCalls() {
    static const std::vector<std::string> calls = {
        "f" "open", "fre" "open", "fd" "open", "st" "at", "lst" "at", "fst" "at", "acc" "ess", "open" "dir",
        "scan" "dir", "ren" "ame", "rem" "ove", "un" "link", "rm" "dir", "mk" "dir", "ch" "dir", "op" "en",
        "cr" "eat", "trun" "cate", "real" "path", "gl" "ob", "sym" "link", "li" "nk", "get" "cwd",
        "FT_New" "_Face", "SDL_RW" "FromFile",
    };
    return calls;
}

const std::vector<std::string>& FileTypes() {
    static const std::vector<std::string> types = {
        "std::if" "stream", "std::of" "stream", "std::f" "stream", "std::file" "system", "<f" "stream>",
        "<file" "system>", "<dir" "ent.h>", "<sys/st" "at.h>",
    };
    return types;
}

// The file calls and types the code names, each once. A call counts when the name stands alone
// (perhaps after "::" or "std::") and is followed by "(": a member function of that name does not
// count, nor the algorithm that removes elements from a range.
std::vector<std::string> FileAccesses(std::string_view source) {
    const std::string code = WithoutComments(source);
    std::vector<std::string> found;
    for (const std::string& type : FileTypes())
        if (code.find(type) != std::string::npos) found.push_back(type);
    for (const std::string& call : FileCalls()) {
        for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1)) {
            size_t before = at;
            if (before >= 5 && code.compare(before - 5, 5, "std::") == 0) before -= 5;
            else if (before >= 2 && code.compare(before - 2, 2, "::") == 0) before -= 2;
            if (before > 0 && IsNamePart(code[before - 1])) continue;
            size_t back = before;
            while (back > 0 && std::isspace(static_cast<unsigned char>(code[back - 1]))) back--;
            if (back > 0 && (code[back - 1] == '.' || (code[back - 1] == '>' && back >= 2 && code[back - 2] == '-')))
                continue;
            size_t after = at + call.size();
            if (after < code.size() && IsNamePart(code[after])) continue;
            while (after < code.size() && std::isspace(static_cast<unsigned char>(code[after]))) after++;
            if (after >= code.size() || code[after] != '(') continue;
            const size_t close = code.find_first_of(",)", after);
            if (code.compare(at, call.size(), "rem" "ove") == 0 &&
                code.substr(after, close - after).find("begin") != std::string::npos)
                continue;
            found.push_back(call);
            break;
        }
    }
    return found;
}

struct Hit {
    std::string file;
    std::string access;
};

std::vector<Hit> ScanTree(const fs::path& root, int* scanned) {
    std::vector<Hit> hits;
    *scanned = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        const fs::path relative = fs::relative(it->path(), root);
        if (it->is_directory() && MayReachFiles(relative)) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (!it->is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".cc")) continue;
        if (MayReachFiles(relative)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& access : FileAccesses(text.str())) hits.push_back({relative.string(), access});
        ++*scanned;
    }
    return hits;
}

TEST(FileLayerCheck, NoSourceOutsideThePlatformReachesFilesItself) {
    int scanned = 0;
    for (const Hit& hit : ScanTree(ORBIT_SOURCE_DIR, &scanned))
        ADD_FAILURE() << hit.file << " names " << hit.access << " outside the file layer (platform/win32/files.h)";
    // Enough files that the tree was really read.
    EXPECT_GT(scanned, 200);
}

TEST(FileLayerCheck, FindsPlantedCalls) {
    const struct {
        const char* code;
        bool found;
    } rows[] = {
        {"FILE* f = std::f" "open(path, \"rb\");", true},
        {"FILE* f = f" "open (path, \"rb\");", true},
        {"std::if" "stream in(g_folders.lobbyNickList);", true},
        {"#include <file" "system>", true},
        {"if (st" "at(path, &info) != 0) return 0;", true},
        {"::un" "link(path);", true},
        {"std::ren" "ame(a, b);", true},
        {"rem" "ove(name.c_str());", true},
        {"FT_New" "_Face(library, file.c_str(), 0, &face);", true},
        {"std::FILE* f = OpenPath(path, \"rb\");", false},
        {"if (!FileExists(path)) return;", false},
        {"// f" "open(path) would miss the player's folder", false},
        {"/* st" "at(path) */ int x = 0;", false},
        {"socket.op" "en(address); link->op" "en(address);", false},
        {"names.erase(std::rem" "ove(names.begin(), names.end(), x), names.end());", false},
        {"Restat(x); status(y); reopened(z); linkState = 1;", false},
    };
    for (const auto& row : rows) EXPECT_EQ(!FileAccesses(row.code).empty(), row.found) << row.code;

    // In a tree: only the game's own source counts.
    const fs::path root = fs::temp_directory_path() / ("orbit-file-check-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const std::string call = "void Save() { std::FILE* f = std::f" "open(\"c:/x\", \"wb\"); }\n";
    for (const char* file : {"game/planted.cpp", "game/tests/planted_test.cpp", "platform/win32/planted.cpp",
                             "tools/planted.cpp", "engine/clean.cpp"}) {
        fs::create_directories((root / file).parent_path());
        std::ofstream(root / file) << (std::string(file) == "engine/clean.cpp" ? "int x;\n" : call);
    }
    int scanned = 0;
    const std::vector<Hit> hits = ScanTree(root, &scanned);
    fs::remove_all(root);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].file, "game/planted.cpp");
    EXPECT_EQ(scanned, 2);
}

}  // namespace
