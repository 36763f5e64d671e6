#pragma once

// The board themes the script's THEMES group names: element t comes from subgroup THEME(t + 1).
inline constexpr int kThemeSlots = 16;

struct ThemeTable {
    const char* dir[kThemeSlots] = {};   // folder under "data/themes/"
    const char* name[kThemeSlots] = {};  // display name
    const char* high[kThemeSlots] = {};  // piece-set files under "data/themes/misc/"
    const char* low[kThemeSlots] = {};
    const char* ref[kThemeSlots] = {};  // "ON" when the theme shows reflections
};

extern ThemeTable g_themes;

// The index of the last theme with a non-empty NAME, plus one.
int ThemeCount();
// A theme the board scene can load: its folder and both piece sets are named.
bool ThemeUsable(int theme);
