// themegen RUNTIME [MANIFEST]: writes the pictures of every theme of the manifest into
// RUNTIME/data/themes/DIR/.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/theme_pictures.h"

#ifndef ORBIT_THEME_MANIFEST
// The default manifest path is relative to the working directory.
#define ORBIT_THEME_MANIFEST "tools/data/themes.txt"
#endif

int main(int argc, char** argv) {
    // Arguments starting with '-' are refused, so an option is never taken as a folder or manifest
    // path.
    if ((argc != 2 && argc != 3) || argv[1][0] == '-' || (argc == 3 && argv[2][0] == '-')) {
        std::fprintf(stderr, "themegen: usage: themegen RUNTIME [MANIFEST]\n");
        return 1;
    }
    std::vector<ThemeEntry> themes;
    std::string error;
    if (!ReadThemeManifest(argc == 3 ? argv[2] : ORBIT_THEME_MANIFEST, &themes, &error)) {
        std::fprintf(stderr, "themegen: %s\n", error.c_str());
        return 1;
    }
    for (const ThemeEntry& theme : themes) {
        const std::filesystem::path folder = std::filesystem::path(argv[1]) / "data" / "themes" / theme.dir;
        std::error_code ignored;
        // Errors are ignored here; a folder that cannot be created shows up when WritePng fails.
        std::filesystem::create_directories(folder, ignored);
        for (const char* name : kThemePictureNames) {
            const std::string path = (folder / (std::string(name) + ".png")).string();
            const ThemePicture picture = MakeThemePicture(theme.recipe, name);
            // Stops at the first picture that cannot be written; pictures already written stay on
            // disk.
            if (!WritePng(path, picture)) {
                std::fprintf(stderr, "themegen: %s: cannot write the picture\n", path.c_str());
                return 1;
            }
        }
        // Printed only once all ten pictures of the theme are written.
        std::printf("wrote %s %s\n", folder.string().c_str(), theme.name.c_str());
    }
    return 0;
}
