#pragma once

#include <memory>

#include "engine/list.h"
#include "render_d3d9/texture_object.h"

struct Renderer;

// A list of texture objects that owns them, indexed by a table of 1,024 handles.
struct TextureManager {
    static constexpr int kSlots = 1024;

    List<TextureObject> objects;
    std::unique_ptr<TextureObject*[]> slots;  // made by the first create
    const char* groupTag = nullptr;           // not owned
    Renderer* renderer = nullptr;

    TextureManager() = default;
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;
    ~TextureManager();

    void SetRenderer(Renderer* owner);
    // Null for an empty slot, a missing table or a handle outside 0..1023.
    TextureObject* Get(int handle);
    void Delete(int handle);
    // With a tag, the objects bearing it; without one, every object a slot names.
    void DeleteGroup();
    void DeleteAll();
    // A new empty object at the handle; one already there is released first. Null outside 0..1023.
    TextureObject* CreateAt(int handle);
};
