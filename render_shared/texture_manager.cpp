/*
 * Keeps texture objects in an owning list and maps handles 0..1023 to them through a slot table
 * that the first create allocates. Every create goes through NewObject: it appends a node, points
 * the slot at it and stamps the current group tag, the slot and the device. Build then fills the
 * object as 16- or 32-bit, as the renderer's option says. Deletion releases the object, unlinks
 * its node and empties its slot.
 */
#include "render_shared/texture_manager.h"

#include <cstring>

#include "engine/trace.h"
#include "renderer_interface.h"

namespace {

bool InRange(int handle) {
    return handle >= 0 && handle < TextureManager::kSlots;
}

}  // namespace

TextureManager::~TextureManager() {
    DeleteAll();
}

void TextureManager::SetRenderer(Renderer* owner) {
    renderer = owner;
    groupTag = nullptr;
}

TextureObject* TextureManager::Get(int handle) {
    if (!slots || !InRange(handle)) return nullptr;
    return slots[handle];
}

// The node is found by comparing addresses in a linear walk. The slot is cleared last, so a second
// Delete on the handle finds nothing and returns.
void TextureManager::Delete(int handle) {
    TextureObject* object = Get(handle);
    if (!object) return;
    object->Release();
    objects.cachedIndex = -1;
    for (auto* node = objects.First(); node; node = objects.Next()) {
        if (&node->data == object) {
            objects.RemoveAtCursor();
            break;
        }
    }
    slots[handle] = nullptr;
}

void TextureManager::DeleteGroup() {
    if (!slots) return;
    for (int handle = 0; handle < kSlots; handle++) {
        TextureObject* object = slots[handle];
        if (!object) continue;
        // Tags are compared as text, so an equal string at another address still matches. While a
        // tag is set, an object made without a tag is never deleted.
        if (groupTag && (!object->groupTag || std::strcmp(object->groupTag, groupTag) != 0)) continue;
        Delete(handle);
    }
}

// DeleteGroup honours the current tag, so with a tag set only that group's slots are emptied one
// by one. Dropping the table then makes Get return null for every handle until the next create.
void TextureManager::DeleteAll() {
    DeleteGroup();
    slots.reset();
    // Nodes that no slot names any more (replaced by a create at their handle) go here.
    objects.Clear();
}

TextureObject* TextureManager::NewObject(int handle) {
    // make_unique of an array value-initialises it, so every slot starts null.
    if (!slots) slots = std::make_unique<TextureObject*[]>(kSlots);
    TextureObject* object = &objects.AddLast()->data;
    slots[handle] = object;
    // Only the pointer is stored, so the tag text must outlive the object.
    object->groupTag = groupTag;
    object->slot = handle;
    object->device = renderer ? renderer->device : nullptr;
    return object;
}

TextureObject* TextureManager::CreateAt(int handle) {
    if (!InRange(handle)) {
        Trace("TextureManager: handle outside the table");
        return nullptr;
    }
    // The old object's texture and material are released, but its node stays in the list until
    // DeleteAll clears it.
    if (TextureObject* old = Get(handle)) old->Release();
    return NewObject(handle);
}

TextureObject* TextureManager::CreateInFreeSlot() {
    for (int handle = 0; handle < kSlots; handle++) {
        // Takes the lowest empty handle, or handle 0 when no table exists yet.
        if (!slots || !slots[handle]) return NewObject(handle);
    }
    Trace("TextureManager: every texture slot is taken");
    return nullptr;
}

void TextureManager::Build(TextureObject* object, int width, int height, const std::uint8_t* pixels,
                           int sourceWidth, int sourceHeight, int flags) {
    const int alpha = flags & kTextureAlpha ? 1 : 0;
    const int dither = flags & kTextureDither ? 1 : 0;
    const int clamp = flags & kTextureClamp ? 1 : 0;
    const int mipmap = flags & kTextureMipmap ? 1 : 0;
    // Without a renderer the option cannot be read, so the 16-bit path is used.
    const bool wide = renderer && renderer->options.Get(kOptionTexture32Bits) != 0;
    if (wide) {
        object->Create32(width, height, pixels, sourceWidth, sourceHeight, alpha, clamp, mipmap, dither);
    } else {
        object->Create16(width, height, pixels, sourceWidth, sourceHeight, alpha, clamp, mipmap, dither);
    }
}

int TextureManager::CreateFromPixels(int width, int height, const std::uint8_t* pixels, int sourceWidth,
                                     int sourceHeight, int flags) {
    TextureObject* object = CreateInFreeSlot();
    if (!object) return -1;
    Build(object, width, height, pixels, sourceWidth, sourceHeight, flags);
    return object->slot;
}

void TextureManager::CreateFromPixelsAt(int handle, int width, int height, const std::uint8_t* pixels,
                                        int sourceWidth, int sourceHeight, int flags) {
    // A handle outside the table gives null, so nothing is built.
    TextureObject* object = CreateAt(handle);
    if (object) Build(object, width, height, pixels, sourceWidth, sourceHeight, flags);
}

void TextureManager::UpdateRegionRgb(int handle, int x, int y, int width, int height,
                                     const std::uint8_t* pixels) {
    if (TextureObject* object = Get(handle)) object->UpdateRegionRgb(x, y, width, height, pixels);
}

void TextureManager::UpdateRegionRgba(int handle, int x, int y, int width, int height,
                                      const std::uint8_t* pixels) {
    if (TextureObject* object = Get(handle)) object->UpdateRegionRgba(x, y, width, height, pixels);
}
