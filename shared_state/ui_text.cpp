/*
 * Defines the null-filled text set and its keyword table, in name-list order.
 */
#include "shared_state/ui_text.h"

UiText g_uiText;

#define ORBIT_UI_TEXT_ENTRY(name) UiTextEntry{#name, &UiText::name},
const std::array<UiTextEntry, kUiTextCount> kUiTextEntries = {ORBIT_UI_TEXT_NAMES(ORBIT_UI_TEXT_ENTRY)};
#undef ORBIT_UI_TEXT_ENTRY
