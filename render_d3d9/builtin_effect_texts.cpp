/*
 * Looks up an embedded effect's text by name with a linear scan of the built-in table.
 */
#include "render_d3d9/builtin_effect_texts.h"

std::string_view EmbeddedEffectTextNamed(std::string_view name) {
    for (int i = 0; i < kEmbeddedEffectTextCount; i++) {
        if (name == kEmbeddedEffectTexts[i].name) return kEmbeddedEffectTexts[i].text;
    }
    return {};
}
