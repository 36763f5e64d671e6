#pragma once
// A renderer's built-in effect texts: the .fx files of its effects/ folder, built into the program as one
// table by embed_effects.cmake. Each program's renderer holds its own table.

#include <string_view>

struct EmbeddedEffectText {
    const char* name;  // the file's name without ".fx"
    const char* text;
};

extern const EmbeddedEffectText kEmbeddedEffectTexts[];
extern const int kEmbeddedEffectTextCount;

// The text of the named effect; empty when the program holds none of that name.
inline std::string_view EmbeddedEffectTextNamed(std::string_view name) {
    for (int i = 0; i < kEmbeddedEffectTextCount; i++) {
        if (name == kEmbeddedEffectTexts[i].name) return kEmbeddedEffectTexts[i].text;
    }
    return {};
}
