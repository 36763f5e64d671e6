#pragma once
// Our own board themes: the manifest that lists them and the procedural pictures of each.

#include <cstdint>
#include <string>
#include <vector>

struct ThemeEntry {
    std::string dir, name, high, low, ref, recipe;
};

// The manifest's lines "DIR|NAME|HIGH|LOW|REF|recipe" ('#' starts a comment line). False, with the
// reason, on a line that is not six fields or names an unknown recipe.
bool ReadThemeManifest(const std::string& path, std::vector<ThemeEntry>* themes, std::string* error);
bool IsThemeRecipe(const std::string& recipe);

// The ten pictures the board scene loads from a theme folder, without their ".png".
extern const char* const kThemePictureNames[10];
constexpr int kThemePictureSide = 256;

struct ThemePicture {
    int side = 0;
    bool grey = false;           // one byte per pixel (height maps), else RGB
    std::vector<uint8_t> pixels;  // rows top to bottom
};

ThemePicture MakeThemePicture(const std::string& recipe, const std::string& name);
// An 8-bit, non-interlaced PNG: grey or RGB.
bool WritePng(const std::string& path, const ThemePicture& picture);
