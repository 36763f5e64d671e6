/*
 * Maps integer handles 0..kSlots-1 to texture objects that live as nodes of the objects list,
 * allocating the slot array on the first CreateAt. Delete releases an object's resources, unlinks
 * its node and empties its slot. DeleteGroup applies Delete according to the manager's group tag,
 * and DeleteAll then frees the array and the list.
 */
#include "render_d3d9/texture_manager.h"

#include <cstring>

#include "render_d3d9/renderer.h"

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
    // Before the first CreateAt there is no slot array, so every handle yields null.
    if (!slots || !InRange(handle)) return nullptr;
    return slots[handle];
}

void TextureManager::Delete(int handle) {
    TextureObject* object = Get(handle);
    if (!object) return;
    object->Release();
    // The slot holds a pointer into a node's data, so the node is found by address; removing at
    // the cursor ends the walk.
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
        // With no manager tag every object is deleted; with one, only objects whose tag has equal
        // text are deleted, and untagged objects are kept.
        if (groupTag && (!object->groupTag || std::strcmp(object->groupTag, groupTag) != 0)) continue;
        Delete(handle);
    }
}

void TextureManager::DeleteAll() {
    DeleteGroup();
    slots.reset();
    objects.Clear();
}

TextureObject* TextureManager::CreateAt(int handle) {
    if (!InRange(handle)) return nullptr;
    // An array made by make_unique is value-initialized, so every slot starts null.
    if (!slots) slots = std::make_unique<TextureObject*[]>(kSlots);
    if (TextureObject* old = slots[handle]) old->Release();
    TextureObject* object = &objects.AddLast()->data;
    slots[handle] = object;
    object->groupTag = groupTag;
    object->slot = handle;
    object->device = renderer ? renderer->device : nullptr;
    return object;
}

void Renderer::DeleteTextureGroup() {
    textures->DeleteGroup();
}
