#pragma once

#include <cstdint>
#include <memory>

#include "engine/list.h"
#include "render_shared/texture_object.h"
#include "renderer_device.h"

struct Renderer;

// Creation flags of the texture operations (only the low byte counts).
constexpr int kTextureAlpha = 1;
constexpr int kTextureDither = 2;
constexpr int kTextureClamp = 4;
constexpr int kTextureMipmap = 16;

// A list of texture objects that owns them, indexed by a table of 1,024 handles.
struct TextureManager {
    static constexpr int kSlots = 1024;

    List<TextureObject> objects;
    std::unique_ptr<TextureObject*[]> slots;  // made by the first create
    const char* groupTag = nullptr;           // not owned: the caller keeps the text alive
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
    // Null when every slot is taken.
    TextureObject* CreateInFreeSlot();
    // The slot of the new texture, or -1 when every slot is taken.
    int CreateFromPixels(int width, int height, const std::uint8_t* pixels, int sourceWidth, int sourceHeight,
                         int flags);
    void CreateFromPixelsAt(int handle, int width, int height, const std::uint8_t* pixels, int sourceWidth,
                            int sourceHeight, int flags);
    // Empty slots and handles outside the table are left alone.
    void UpdateRegionRgb(int handle, int x, int y, int width, int height, const std::uint8_t* pixels);
    void UpdateRegionRgba(int handle, int x, int y, int width, int height, const std::uint8_t* pixels);

private:
    TextureObject* NewObject(int handle);
    void Build(TextureObject* object, int width, int height, const std::uint8_t* pixels, int sourceWidth,
               int sourceHeight, int flags);
};
