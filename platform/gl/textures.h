#pragma once
// Textures on GL textures: formats, storage of every level, uploads of dirty regions, and the sampler
// states of each stage on sampler objects.

#include <array>
#include <cstdint>

#include <SDL2/SDL_opengl.h>

#include "platform/d3d9/d3d9.h"

struct GlFormat {
    GLint internalFormat;
    GLenum format;  // how the device's memory holds a texel
    GLenum type;
};

// The GL side of a colour format; the memory layouts match Direct3D's byte for byte.
GlFormat GlFormatOf(D3DFORMAT format);

// What a resource's backendObject holds: a GL name and the kind of object it names.
enum class GlObjectKind : std::uintptr_t { None = 0, Texture = 1, Renderbuffer = 2 };
inline std::uintptr_t TagGlObject(GLuint name, GlObjectKind kind) {
    return static_cast<std::uintptr_t>(name) << 2 | static_cast<std::uintptr_t>(kind);
}
inline GLuint GlObjectName(std::uintptr_t tagged) {
    return static_cast<GLuint>(tagged >> 2);
}
inline GlObjectKind GlObjectKindOf(std::uintptr_t tagged) {
    return static_cast<GlObjectKind>(tagged & 3);
}

// The texture's GL texture, made with storage for every level on first use.
GLuint EnsureGlTexture(IDirect3DTexture9& texture);
// Copies a rectangle of a level from the texture's memory.
void UploadGlTexture(IDirect3DTexture9& texture, UINT level, const RECT& rect);

// One sampler object per stage, changed only when the stage's sampler states change.
class GlSamplers {
public:
    void Create();
    void Destroy();
    // Binds the sampler of a texture unit with the device's states for that stage.
    void Apply(const IDirect3DDevice9& device, DWORD stage);

private:
    struct Key {
        DWORD addressU = 0, addressV = 0, mag = 0, min = 0, mip = 0;
        bool operator==(const Key&) const = default;
    };
    std::array<GLuint, 8> samplers_{};
    std::array<Key, 8> keys_{};
};
