#pragma once

#include "engine/list.h"

struct RendererOption {
    char name[64];
    int hash;  // byte sum of the name
    int value;

    int NameHash() const;
};

// The renderer's named integer options, in the order they were first added; nothing is removed.
struct RendererOptions {
    static constexpr int kMissing = -666;

    List<RendererOption> options;

    RendererOption* Find(const char* name);
    // The existing option of that name unchanged, or a new one with value 0.
    RendererOption* Add(const char* name);
    // The option's value, or kMissing.
    int Get(const char* name);
};
