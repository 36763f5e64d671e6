/*
 * Maps the device's render target and depth-stencil surfaces onto one draw framebuffer, and uses a
 * second framebuffer for reading back and presenting. A surface without a texture container gets a
 * lazily created GL texture or renderbuffer, whose tagged name lives in surface.backendObject.
 * Bind remembers the attached colour texture, level, depth renderbuffer and stencil flag, and
 * reattaches only on change. Forget clears these when an object is released, so a reused GL name
 * is not mistaken for the attached one.
 */
#include "platform/gl/targets.h"

#include "platform/d3d9/formats.h"
#include "platform/gl/functions.h"
#include "platform/gl/textures.h"

void GlTargets::Create() {
    g_gl.glGenFramebuffers(1, &framebuffer_);
    g_gl.glGenFramebuffers(1, &readFramebuffer_);
    // Nothing is attached to the new framebuffer, so the remembered attachments start empty to
    // match.
    color_ = depth_ = 0;
    colorLevel_ = 0;
    stencil_ = false;
}

void GlTargets::Destroy() {
    if (framebuffer_) g_gl.glDeleteFramebuffers(1, &framebuffer_);
    if (readFramebuffer_) g_gl.glDeleteFramebuffers(1, &readFramebuffer_);
    framebuffer_ = readFramebuffer_ = 0;
}

GLuint GlTargets::ColorTexture(IDirect3DSurface9& surface) {
    // A surface of a texture uses that texture's GL object, so rendering into it feeds later
    // sampling; Level selects the mip.
    if (IDirect3DTexture9* container = surface.Container()) return EnsureGlTexture(*container);
    if (surface.backendObject) return GlObjectName(surface.backendObject);
    GLuint name = 0;
    glGenTextures(1, &name);
    g_gl.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    const GlFormat f = GlFormatOf(surface.Format());
    glTexImage2D(GL_TEXTURE_2D, 0, f.internalFormat, static_cast<GLsizei>(surface.Width()),
                 static_cast<GLsizei>(surface.Height()), 0, f.format, f.type, nullptr);
    // Only level 0 exists, so capping the max level keeps the texture complete for sampling
    // without mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    surface.backendObject = TagGlObject(name, GlObjectKind::Texture);
    return name;
}

GLuint GlTargets::DepthRenderbuffer(IDirect3DSurface9& surface) {
    if (surface.backendObject) return GlObjectName(surface.backendObject);
    GLuint name = 0;
    g_gl.glGenRenderbuffers(1, &name);
    g_gl.glBindRenderbuffer(GL_RENDERBUFFER, name);
    // A format with stencil bits gets packed depth-stencil, D16 gets 16-bit depth, and every other
    // format gets 24-bit depth.
    GLenum format = GL_DEPTH_COMPONENT24;
    if (FormatStencilBits(surface.Format()) > 0) {
        format = GL_DEPTH24_STENCIL8;
    } else if (surface.Format() == D3DFMT_D16) {
        format = GL_DEPTH_COMPONENT16;
    }
    g_gl.glRenderbufferStorage(GL_RENDERBUFFER, format, static_cast<GLsizei>(surface.Width()),
                               static_cast<GLsizei>(surface.Height()));
    surface.backendObject = TagGlObject(name, GlObjectKind::Renderbuffer);
    return name;
}

GlTargetInfo GlTargets::Bind(IDirect3DDevice9& device) {
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    IDirect3DSurface9* target = device.RenderTarget();
    const GLuint color = ColorTexture(*target);
    const GLint level = static_cast<GLint>(target->Level());
    if (color != color_ || level != colorLevel_) {
        g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, level);
        color_ = color;
        colorLevel_ = level;
    }
    IDirect3DSurface9* depthSurface = device.DepthStencil();
    const GLuint depth = depthSurface ? DepthRenderbuffer(*depthSurface) : 0;
    // Stencil is attached only for a format with stencil bits; the same renderbuffer then serves
    // both attachments.
    const bool stencil = depthSurface && FormatStencilBits(depthSurface->Format()) > 0;
    if (depth != depth_ || stencil != stencil_) {
        g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                       stencil ? depth : 0);
        depth_ = depth;
        stencil_ = stencil;
    }
    GlTargetInfo info;
    info.hasDepth = depth != 0;
    info.hasStencil = stencil;
    // Matches the storage DepthRenderbuffer picks: 16 only for D16, otherwise 24, which also holds
    // when no depth surface is bound.
    info.depthBits = depthSurface && depthSurface->Format() == D3DFMT_D16 ? 16 : 24;
    return info;
}

void GlTargets::Clear(IDirect3DDevice9& device, std::span<const RECT> rects, DWORD flags, D3DCOLOR color,
                      float z, DWORD stencil) {
    // Clearing goes to the device's current targets, so these are attached first; info then tells
    // which buffers exist to clear.
    const GlTargetInfo info = Bind(device);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) {
        // glClear honours write masks that render states may have narrowed, so each cleared
        // buffer's mask is opened first.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // D3DCOLOR packs A8R8G8B8: 0x80FF0000 gives red 1, green 0, blue 0 and alpha 128/255.
        glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                     (color >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_ZBUFFER) && info.hasDepth) {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if ((flags & D3DCLEAR_STENCIL) && info.hasStencil) {
        glStencilMask(0xFF);
        glClearStencil(static_cast<GLint>(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (!mask) return;
    // Each rect limits its clear through the scissor; an empty span clears nothing.
    glEnable(GL_SCISSOR_TEST);
    for (const RECT& r : rects) {
        glScissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
        glClear(mask);
    }
    glDisable(GL_SCISSOR_TEST);
}

void GlTargets::Read(IDirect3DSurface9& surface, const RECT& rect) {
    const GLuint color = ColorTexture(surface);
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    g_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color,
                                static_cast<GLint>(surface.Level()));
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    const GlFormat f = GlFormatOf(surface.Format());
    const UINT bpp = FormatBytesPerPixel(surface.Format());
    // Points at the rect's first pixel inside the surface's memory; the pitch is in bytes.
    BYTE* bits = surface.Bits().data() + static_cast<size_t>(rect.top) * surface.Pitch() +
                 static_cast<size_t>(rect.left) * bpp;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row length is counted in pixels, so the byte pitch is divided by bpp: a pitch of 1024 at 4
    // bytes a pixel gives 256, letting GL step rows as the surface does.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(surface.Pitch() / bpp));
    glReadPixels(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, f.format, f.type, bits);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (surface.Format() == D3DFMT_X1R5G5B5) {
        // GL fills the unused bit; the device's memory keeps it clear, as PackColor writes it.
        for (LONG y = rect.top; y < rect.bottom; ++y) {
            BYTE* row = surface.Bits().data() + static_cast<size_t>(y) * surface.Pitch();
            // Pixel x occupies bytes 2x and 2x+1; the mask clears the high bit of its second byte.
            for (LONG x = rect.left; x < rect.right; ++x) row[2 * static_cast<size_t>(x) + 1] &= 0x7F;
        }
    }
    // The attachment is dropped and reads return to the draw framebuffer, leaving the bindings as
    // Bind expects.
    g_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
}

void GlTargets::Write(IDirect3DSurface9& surface, const RECT& rect) {
    const GLuint color = ColorTexture(surface);
    const GlFormat f = GlFormatOf(surface.Format());
    const UINT bpp = FormatBytesPerPixel(surface.Format());
    const BYTE* bits = surface.Bits().data() + static_cast<size_t>(rect.top) * surface.Pitch() +
                       static_cast<size_t>(rect.left) * bpp;
    // Unit 0 serves as scratch for the upload, so whatever was bound there is replaced.
    g_gl.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, color);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(surface.Pitch() / bpp));
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(surface.Level()), rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, f.format, f.type, bits);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlTargets::Present(IDirect3DSurface9& backBuffer, int windowWidth, int windowHeight) {
    const GLuint color = ColorTexture(backBuffer);
    g_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer_);
    g_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    // Framebuffer 0 is the window's own.
    g_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const GLint width = static_cast<GLint>(backBuffer.Width()),
                height = static_cast<GLint>(backBuffer.Height());
    // Equal sizes copy pixels 1:1 with nearest filtering; any scaling uses linear filtering.
    const bool same = width == windowWidth && height == windowHeight;
    // The window's row 0 is its bottom.
    g_gl.glBlitFramebuffer(0, 0, width, height, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT,
                           same ? GL_NEAREST : GL_LINEAR);
    g_gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    // Read and draw both return to the draw framebuffer; Bind's remembered attachments still hold,
    // since only the read framebuffer was changed.
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void GlTargets::Forget(std::uintptr_t backendObject) {
    const GLuint name = GlObjectName(backendObject);
    const GlObjectKind kind = GlObjectKindOf(backendObject);
    // Bound first, because detaching acts on whichever framebuffer is bound to GL_FRAMEBUFFER.
    g_gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // The kind is checked as well as the name, since GL numbers textures and renderbuffers
    // independently.
    if (kind == GlObjectKind::Texture && name == color_) {
        g_gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        color_ = 0;
        colorLevel_ = 0;
    }
    if (kind == GlObjectKind::Renderbuffer && name == depth_) {
        g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        g_gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        depth_ = 0;
        stencil_ = false;
    }
}
