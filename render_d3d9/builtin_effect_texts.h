#pragma once
// The built-in effects' texts, from the files in render_d3d9/effects, built into the program.

#include <string_view>

struct EmbeddedEffectText {
    const char* name;  // the file's name without ".fx"
    const char* text;
};

extern const EmbeddedEffectText kEmbeddedEffectTexts[];
extern const int kEmbeddedEffectTextCount;

// The text of the named effect; empty when the program holds none of that name.
std::string_view EmbeddedEffectTextNamed(std::string_view name);
