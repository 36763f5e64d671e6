#pragma once

#include "engine/list.h"

class IDirect3DDevice9;
class IDirect3DTexture9;

// Texel rectangle of level 0, right and bottom exclusive.
struct DirtyRect {
    int left;
    int top;
    int right;
    int bottom;
};

// Lighting material of a texture handle.
struct TextureMaterial {
    float ambient[4] = {1, 1, 1, 1};
    float diffuse[4] = {1, 1, 1, 1};
    float specular[4] = {1, 1, 1, 1};
    int power = 20;
};

// One texture the renderer holds on the device; a node of its manager's list.
struct TextureObject {
    int slot = 0;
    int clamp = 0;
    int formatCode = 0;
    int largestSide = 0;
    int width = 0;
    int height = 0;
    int mipmapped = 0;
    const char* groupTag = nullptr;  // the manager's tag at creation; not owned
    TextureMaterial* material = nullptr;
    List<DirtyRect> dirtyRects;
    IDirect3DDevice9* device = nullptr;
    IDirect3DTexture9* deviceTexture = nullptr;

    TextureObject() = default;
    TextureObject(const TextureObject&) = delete;
    TextureObject& operator=(const TextureObject&) = delete;
    ~TextureObject();

    // Drops the device texture and the material; the dirty list stays.
    void Release();
    IDirect3DTexture9* GetDeviceTexture() const { return deviceTexture; }
    ListNode<DirtyRect>* AddDirtyRect(int left, int top, int right, int bottom);
};
