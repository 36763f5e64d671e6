/*
 * Release drops the device texture and the material and nulls both, so a second call does nothing
 * more; the destructor also clears the dirty rectangles.
 */
#include "render_d3d9/texture_object.h"

#include "platform/d3d9/d3d9.h"

TextureObject::~TextureObject() {
    Release();
    dirtyRects.Clear();
}

void TextureObject::Release() {
    if (deviceTexture) deviceTexture->Release();
    deviceTexture = nullptr;
    delete material;
    material = nullptr;
}

ListNode<DirtyRect>* TextureObject::AddDirtyRect(int left, int top, int right, int bottom) {
    return dirtyRects.AddLast(left, top, right, bottom);
}
