#pragma once
// What the device draws into: the back buffer (a texture in the device's format), render-target texture
// levels and depth-stencil surfaces (renderbuffers), joined in one framebuffer object. Everything is
// drawn with row 0 at the top, as Direct3D lays out its surfaces, so read-backs and render-target
// textures need no flipping; only Present turns the picture over for the window.

#include <span>

#include <SDL2/SDL_opengl.h>

#include "platform/d3d9/d3d9.h"
#include "platform/gl/fixed_function.h"

class GlTargets {
public:
    void Create();
    void Destroy();

    // Binds the device's render target and depth-stencil surface for drawing.
    GlTargetInfo Bind(IDirect3DDevice9& device);
    void Clear(IDirect3DDevice9& device, std::span<const RECT> rects, DWORD flags, D3DCOLOR color, float z,
               DWORD stencil);
    // Back buffer pixels to and from the surface's memory.
    void Read(IDirect3DSurface9& surface, const RECT& rect);
    void Write(IDirect3DSurface9& surface, const RECT& rect);
    // The back buffer scaled onto the window's drawable.
    void Present(IDirect3DSurface9& backBuffer, int windowWidth, int windowHeight);
    // A GL object is going away: stop naming it in the framebuffer.
    void Forget(std::uintptr_t backendObject);

private:
    GLuint ColorTexture(IDirect3DSurface9& surface);
    GLuint DepthRenderbuffer(IDirect3DSurface9& surface);

    GLuint framebuffer_ = 0;
    GLuint readFramebuffer_ = 0;
    GLuint color_ = 0;
    GLint colorLevel_ = 0;
    GLuint depth_ = 0;
    bool stencil_ = false;
};
