/*
 * Reads the global theme table to count named slots and check whether a slot can be loaded.
 */
#include "game/themes.h"

ThemeTable g_themes;

namespace {
bool Named(const char* text) {
    return text && text[0];
}
}  // namespace

int ThemeCount() {
    // Gaps still count: names only in slots 0 and 3 give 4.
    int count = 0;
    for (int t = 0; t < kThemeSlots; t++)
        if (Named(g_themes.name[t])) count = t + 1;
    return count;
}

bool ThemeUsable(int theme) {
    if (theme < 0 || theme >= kThemeSlots) return false;
    return Named(g_themes.dir[theme]) && Named(g_themes.high[theme]) && Named(g_themes.low[theme]);
}
