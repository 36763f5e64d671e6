// uigen images OUT TTF: writes the interface pictures (see ui_images.h).
// uigen text OUT UI_TEXTS THEMES: lays out the front end's text data in the runtime folder OUT: the
// title file, the folder INI file, the help INI file and the interface script, written from our own
// texts and the themes manifest. Exit 2 with a one-line message on a bad input file.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "chess/file_names.h"
#include "shared_state/ui_text.h"
#include "tools/theme_pictures.h"
#include "tools/ui_images.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTitle = "Orbit Chess 3D";
constexpr int kThemeSlots = 16;
// The script reader cuts lines at 511 characters; keep well inside.
constexpr size_t kLongestValue = 400;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "uigen: %s\n", message.c_str());
    std::exit(2);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    in.peek();  // a folder opens as a file here and fails only at its first read
    if (!in) Fail(path + ": cannot be read");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool IsComment(const std::string& line) {
    return line.empty() || line[0] == '#';
}

// A value the reader takes back unchanged: no quote, no comment, no brace, no line break.
void CheckValue(const std::string& where, const std::string& value) {
    if (value.find_first_of("\"#{}\r\n") != std::string::npos)
        Fail(where + ": a text may not hold \", #, { or }");
    if (value.size() > kLongestValue) Fail(where + ": text too long");
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) Fail(path.string() + ": cannot be written");
}

std::map<std::string, std::string> ReadUiTexts(const std::string& path) {
    std::map<std::string, std::string> texts;
    int number = 0;
    for (const std::string& line : ReadLines(path)) {
        number++;
        if (IsComment(line)) continue;
        const std::string where = path + ":" + std::to_string(number);
        const size_t equals = line.find('=');
        if (equals == std::string::npos) Fail(where + ": expected NAME=text");
        const std::string name = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        bool known = false;
        for (const UiTextEntry& entry : kUiTextEntries) known = known || name == entry.name;
        if (!known) Fail(where + ": no interface entry is named " + name);
        if (texts.count(name)) Fail(where + ": " + name + " is set twice");
        CheckValue(where, value);
        texts[name] = value;
    }
    for (const UiTextEntry& entry : kUiTextEntries)
        if (!texts.count(entry.name)) Fail(path + ": " + entry.name + " is missing");
    // The first five names are also the profiles' file names.
    for (const char* name : {"NOM0", "NOM1", "NOM2", "NOM3", "NOM4"})
        if (!IsSafeFileName(texts[name].c_str())) Fail(path + ": " + name + " is not a safe file name");
    return texts;
}

// The manifest as the theme generator reads it, with what the script needs of each theme on top:
// quotable values, safe file names, REF as the script spells it, at most the script's theme slots.
std::vector<ThemeEntry> ReadThemes(const std::string& path) {
    std::vector<ThemeEntry> themes;
    std::string error;
    if (!ReadThemeManifest(path, &themes, &error)) Fail(error);
    for (const ThemeEntry& theme : themes) {
        const std::string where = path + ": theme " + theme.dir;
        for (const std::string* field : {&theme.dir, &theme.name, &theme.high, &theme.low, &theme.ref}) {
            CheckValue(where, *field);
            if (field->empty()) Fail(where + ": empty field");
        }
        if (theme.ref != "ON" && theme.ref != "OFF") Fail(where + ": REF must be ON or OFF");
        for (const std::string* file : {&theme.dir, &theme.high, &theme.low})
            if (!IsSafeFileName(file->c_str())) Fail(where + ": " + *file + " is not a safe file name");
    }
    if (themes.empty()) Fail(path + ": no theme");
    if (themes.size() > kThemeSlots) Fail(path + ": more than 16 themes");
    return themes;
}

// One group or subgroup keyword a line, its brace on the next; one entry a line.
std::string Script(const std::map<std::string, std::string>& texts, const std::vector<ThemeEntry>& themes) {
    std::string s;
    s += "# Orbit Chess 3D interface script, written by uigen from tools/data/ui_texts.txt and\n";
    s += "# tools/data/themes.txt.\n\n";
    s += "PRESENTATION\n{\nPAGE1 = \"data/gfx/page1\"\n}\n\n";
    s += "THEMES\n{\n";
    for (size_t t = 0; t < themes.size(); t++) {
        const ThemeEntry& theme = themes[t];
        s += "THEME" + std::to_string(t + 1) + "\n{\n";
        s += "DIR = \"" + theme.dir + "\"\n";
        s += "NAME = \"" + theme.name + "\"\n";
        s += "HIGH = \"" + theme.high + "\"\n";
        s += "LOW = \"" + theme.low + "\"\n";
        s += "REF = \"" + theme.ref + "\"\n";
        s += "}\n";
    }
    s += "}\n\nMENUS\n{\n";
    for (const UiTextEntry& entry : kUiTextEntries)
        s += std::string(entry.name) + " = \"" + texts.at(entry.name) + "\"\n";
    s += "}\n";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && argv[2][0] == '-') argc = 0;  // an option where the output folder goes: the usage
    if (argc == 4 && std::strcmp(argv[1], "images") == 0) return WriteUiImages(argv[2], argv[3]) ? 0 : 2;
    if (argc != 5 || std::strcmp(argv[1], "text") != 0) {
        std::fprintf(stderr, "usage: uigen text OUT UI_TEXTS THEMES | uigen images OUT TTF\n");
        return 2;
    }
    const fs::path out = argv[2];
    const auto texts = ReadUiTexts(argv[3]);
    const auto themes = ReadThemes(argv[4]);
    WriteFile(out / "data/txt/nameofgame.ini", std::string(kTitle) + "\n");
    WriteFile(out / "repertoire.ini",
              "[Path]\nGamePath=c:\\ZUM Games\\\nSubDir1=Captures\nSubDir2=Saves\nSubDir3=Players\n");
    WriteFile(out / "data/txt/html.ini", "[Html]\nFileName=index.html\n");
    WriteFile(out / "data/txt/script.txt", Script(texts, themes));
    std::printf("wrote %s\n", (out / "data/txt/script.txt").string().c_str());
    return 0;
}
