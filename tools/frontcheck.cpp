// frontcheck: the front end's data files as the game reads them.
//   frontcheck script FILE [--check RUNTIME]   the interface script's variables, one a line
//   frontcheck options FILE                    the options file's values, one a line
//   frontcheck title FILE                      the title the window gets
//   frontcheck font FILE [--list CHARS]        the font strip's glyphs as the game cuts and packs them
// Exit 1 with a one-line message on a file the game would refuse (or, with --check, lines
// "missing: ..." for unset entries and absent files), 2 on bad usage.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/png.h"
#include "game/glyph_strip.h"
#include "game/image_file.h"
#include "game/options.h"
#include "game/script.h"
#include "game/shell.h"
#include "game/themes.h"
#include "shared_state/ui_text.h"

namespace fs = std::filesystem;

namespace {

// Returns 2, the exit code kept apart for bad usage; a refused file gives 1 instead.
int Usage() {
    std::fprintf(stderr,
                 "usage: frontcheck script FILE [--check RUNTIME] | frontcheck options FILE | "
                 "frontcheck title FILE | frontcheck font FILE [--list CHARS]\n");
    return 2;
}

// A null entry prints as <unset> and an empty one as "", so the listing tells an unset variable
// from one set to nothing.
std::string Quoted(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : "<unset>";
}

// The base carries no extension; the picture counts as present when any of the three names is a
// regular file, so folder/board is found as board.png, board.jp2 or board.j2k.
bool ImageExists(const fs::path& base) {
    for (const char* extension : {".png", ".jp2", ".j2k"})
        if (fs::is_regular_file(base.string() + extension)) return true;
    return false;
}

// ReadScript fills the game's global tables (g_startupPages, g_themes, g_uiText), which the rest
// of this function only reads. Without a runtime folder the only failure is an unreadable script;
// with one, every unset menu text, unusable theme and absent picture or piece set is gathered and
// the result is 1 when any was found.
int CheckScript(const char* path, const char* runtime) {
    // The regular-file test runs first, so a folder or an absent path is refused before ReadScript
    // is called.
    if (!fs::is_regular_file(path) || !ReadScript(GameScriptTable(), path)) {
        std::fprintf(stderr, "frontcheck: %s: cannot be read\n", path);
        return 1;
    }
    std::vector<std::string> missing;
    for (int p = 0; p < kStartupPageCount; p++) {
        std::printf("PRESENTATION PAGE%d %s\n", p + 1, Quoted(g_startupPages[p]).c_str());
        if (runtime && g_startupPages[p] && !ImageExists(fs::path(runtime) / g_startupPages[p]))
            missing.push_back("PAGE" + std::to_string(p + 1) + " picture " + g_startupPages[p]);
    }
    for (int t = 0; t < kThemeSlots; t++) {
        // All five strings of slot t; a slot where every one is null is skipped whole, neither
        // printed nor checked.
        const char* fields[5] = {g_themes.dir[t], g_themes.name[t], g_themes.high[t], g_themes.low[t],
                                 g_themes.ref[t]};
        bool any = false;
        for (const char* f : fields) any = any || f;
        if (!any) continue;
        std::printf("THEME %d DIR %s NAME %s HIGH %s LOW %s REF %s\n", t + 1, Quoted(fields[0]).c_str(),
                    Quoted(fields[1]).c_str(), Quoted(fields[2]).c_str(), Quoted(fields[3]).c_str(),
                    Quoted(fields[4]).c_str());
        if (!runtime) continue;
        const std::string theme = "theme " + std::to_string(t + 1);
        // An unusable theme is reported once and its folder and piece-set checks are skipped,
        // since those join g_themes.dir, high and low into paths.
        if (!ThemeUsable(t)) {
            missing.push_back(theme + " DIR, HIGH or LOW");
            continue;
        }
        // Each theme's ten pictures live under RUNTIME/data/themes/DIR and may have any of the
        // three extensions ImageExists tries.
        const fs::path folder = fs::path(runtime) / "data/themes" / g_themes.dir[t];
        for (const char* picture : {"enviro", "dblanc", "dnoir", "fond", "board", "pblanc", "pnoir", "dblanc_bump",
                                    "dnoir_bump", "board_bump"})
            if (!ImageExists(folder / picture)) missing.push_back(theme + " picture " + (folder / picture).string());
        // Piece sets sit in the shared misc folder and are looked for under their exact names,
        // with no extension added.
        for (const char* set : {g_themes.high[t], g_themes.low[t]}) {
            const fs::path file = fs::path(runtime) / "data/themes/misc" / set;
            if (!fs::is_regular_file(file)) missing.push_back(theme + " piece set " + file.string());
        }
    }
    for (const UiTextEntry& entry : kUiTextEntries) {
        // entry.text is a pointer to a member, choosing which field of g_uiText this entry prints.
        const char* text = g_uiText.*entry.text;
        std::printf("MENUS %s %s\n", entry.name, Quoted(text).c_str());
        if (runtime && !text) missing.push_back(std::string("MENUS ") + entry.name);
    }
    std::printf("themes %d\n", ThemeCount());
    for (const std::string& m : missing) std::printf("missing: %s\n", m.c_str());
    return missing.empty() ? 0 : 1;
}

int CheckOptions(const char* path) {
    std::ifstream in(path, std::ios::binary);
    in.peek();  // a folder opens as a file here and fails only at its first read
    if (!in) {
        std::fprintf(stderr, "frontcheck: %s: cannot be read\n", path);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GameOptions o;
    // Every decode failure is reported as a byte count against kOptionsFileSize; the message names
    // no other cause.
    if (!DecodeOptions(bytes, &o)) {
        std::fprintf(stderr, "frontcheck: %s: %zu bytes, not %d\n", path, bytes.size(), kOptionsFileSize);
        return 1;
    }
    const struct {
        const char* name;
        int32_t value;
    } fields[] = {{"sound_system", o.soundSystem}, {"music", o.music},
                  {"sound_effects", o.soundEffects}, {"music_track", o.musicTrack},
                  {"resolution", o.resolution},     {"theme", o.theme},
                  {"high_detail", o.highDetail},     {"shadows", o.shadows},
                  {"bump", o.bump},                  {"reflections", o.reflections},
                  {"environment", o.environment},    {"glow", o.glow},
                  {"full_screen_effect", o.fullScreenEffect}};
    for (const auto& f : fields) std::printf("%s %d\n", f.name, f.value);
    std::printf("bytes %zu\n", bytes.size());
    return 0;
}

int CheckTitle(const char* path) {
    // ReadTitleFile fills this buffer, and it is then printed with %s.
    char title[kTitleSize];
    if (!ReadTitleFile(path, title)) {
        std::fprintf(stderr, "frontcheck: %s: cannot be read\n", path);
        return 1;
    }
    std::printf("title \"%s\"\n", title);
    return 0;
}

// Slot 2 onwards holds the cursors: the font may use two pages.
constexpr size_t kFontPagesAllowed = 2;

// Glyph i is named by byte i of the list; without --list the 223 codes 33 to 255 are used. The
// list's length is also the number of glyphs CutGlyphStrip is told to cut.
int CheckFont(const char* path, const char* list) {
    std::string characters;
    if (list)
        characters = list;
    else
        for (int c = 33; c <= 255; c++) characters += static_cast<char>(c);
    Image strip;
    // The load's outcome is judged only by strip.pixels below; a grey strip is widened to RGBA
    // before it is cut.
    LoadPngImage(path, &strip, 0);
    ConvertGreyToRgba(&strip);
    if (!strip.pixels) {
        std::fprintf(stderr, "frontcheck: %s: cannot be read\n", path);
        return 1;
    }
    GlyphStripLayout layout;
    std::string fault;
    const bool cut = CutGlyphStrip(strip, static_cast<int>(characters.size()), 0, &layout, &fault);
    // The pixels are freed straight after cutting; only the layout and strip.height are read from
    // here on.
    std::free(strip.pixels);
    if (!cut) {
        std::fprintf(stderr, "frontcheck: %s: %s\n", path, fault.c_str());
        return 1;
    }
    for (size_t i = 0; i < layout.glyphs.size(); i++) {
        const GlyphPlace& g = layout.glyphs[i];
        // Cast through uint8_t so bytes 128 to 255 print as those codes rather than negatives;
        // '%c' shows them as '?'.
        const int code = static_cast<uint8_t>(characters[i]);
        std::printf("glyph %d '%c' x=%d w=%d page=%d px=%d py=%d\n", code, code < 128 ? code : '?', g.stripX, g.width,
                    g.slot, g.pageX, g.pageY);
    }
    std::printf("pages %zu height %u glyphs %zu\n", layout.pages.size(), strip.height, layout.glyphs.size());
    // The listing and page count are printed before this test, so they appear even for a strip
    // refused for its pages.
    if (layout.pages.size() > kFontPagesAllowed) {
        std::fprintf(stderr, "frontcheck: %s: too many pages: %zu\n", path, layout.pages.size());
        return 1;
    }
    return 0;
}

}  // namespace

// script and font accept either just FILE or FILE plus a two-word option, and nothing in between;
// options and title accept exactly FILE.
int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string command = argv[1];
    if (command == "script") {
        if (argc == 3) return CheckScript(argv[2], nullptr);
        if (argc == 5 && std::strcmp(argv[3], "--check") == 0) return CheckScript(argv[2], argv[4]);
        return Usage();
    }
    if (command == "font") {
        if (argc == 3) return CheckFont(argv[2], nullptr);
        if (argc == 5 && std::strcmp(argv[3], "--list") == 0) return CheckFont(argv[2], argv[4]);
        return Usage();
    }
    // Any argument count other than 3 for the remaining commands, or an unknown command, ends in
    // usage.
    if (argc != 3) return Usage();
    if (command == "options") return CheckOptions(argv[2]);
    if (command == "title") return CheckTitle(argv[2]);
    return Usage();
}
