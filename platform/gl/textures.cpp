/*
 * Maps Direct3D texture formats to GL upload parameters, creates GL textures from Direct3D
 * textures on first use, copies rectangles of their system-memory levels into them, and keeps one
 * GL sampler object per stage in step with the device's sampler states. UploadGlTexture calls
 * EnsureGlTexture first, which allocates storage for every level once and caches the name in
 * backendObject; both bind on texture unit 0. GlSamplers needs Create before Apply, and caches the
 * last key per stage so unchanged states cost only a bind.
 */
#include "platform/gl/textures.h"

#include "platform/d3d9/formats.h"
#include "platform/gl/functions.h"

// Each case gives internal format, pixel format and type. BGRA with the reversed packed types
// reads a 32- or 16-bit word whose top bits are alpha, matching ARGB word order; formats without
// alpha get internal formats without alpha, so they sample with alpha 1 whatever memory holds.
GlFormat GlFormatOf(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        case D3DFMT_X8R8G8B8:
            return {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        case D3DFMT_R8G8B8:
            return {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        case D3DFMT_R5G6B5:
            // R5G6B5 already keeps red in the top bits, so plain RGB with 5_6_5 needs no swizzle.
            return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        case D3DFMT_X1R5G5B5:
            return {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        case D3DFMT_A4R4G4B4:
            return {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        default:
            // Any other format is uploaded as A8R8G8B8.
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
    }
}

GLuint EnsureGlTexture(IDirect3DTexture9& texture) {
    // An existing backend object means storage was made before; its name is returned without
    // touching GL state.
    if (texture.backendObject) return GlObjectName(texture.backendObject);
    GLuint name = 0;
    glGenTextures(1, &name);
    // Binding on unit 0 leaves unit 0 pointing at this texture afterwards.
    g_gl.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    const GlFormat f = GlFormatOf(texture.Format());
    const UINT levels = texture.GetLevelCount();
    // Storage for every level is allocated with no data; contents arrive later through
    // UploadGlTexture.
    for (UINT level = 0; level < levels; ++level) {
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), f.internalFormat,
                     static_cast<GLsizei>(texture.Width(level)), static_cast<GLsizei>(texture.Height(level)),
                     0, f.format, f.type, nullptr);
    }
    // A chain shorter than the full one is still complete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    // The name is cached and tagged as a texture, so later calls take the early return.
    texture.backendObject = TagGlObject(name, GlObjectKind::Texture);
    return name;
}

void UploadGlTexture(IDirect3DTexture9& texture, UINT level, const RECT& rect) {
    const GLuint name = EnsureGlTexture(texture);
    const GlFormat f = GlFormatOf(texture.Format());
    const UINT bpp = FormatBytesPerPixel(texture.Format());
    // Points at the rectangle's first texel in the level's memory. Example: R5G6B5 with rect {1,
    // 0, 2, 1} starts 2 bytes in and sends one texel.
    const BYTE* bits = texture.Bits(level).data() + static_cast<size_t>(rect.top) * texture.Pitch(level) +
                       static_cast<size_t>(rect.left) * bpp;
    g_gl.glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name);
    // Alignment 1 and a row length of pitch / bpp texels make GL step rows by the level's pitch,
    // whatever the rectangle's width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(texture.Pitch(level) / bpp));
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, f.format, f.type, bits);
    // Row length is reset because it would otherwise apply to later uploads; the alignment stays
    // at 1.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlSamplers::Create() {
    g_gl.glGenSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
    // The cached keys are reset along with the new objects, because Apply skips parameter calls
    // whenever a stage's key equals its cached one.
    keys_.fill(Key{});
}

void GlSamplers::Destroy() {
    // A zero first name means Create has not run, or Destroy already did.
    if (samplers_[0]) g_gl.glDeleteSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
    samplers_.fill(0);
}

namespace {

GLint AddressMode(DWORD mode) {
    // Only CLAMP maps to clamp-to-edge; every other mode repeats.
    return mode == D3DTADDRESS_CLAMP ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

// Combines the minification and mip filters into one GL mode. Any min filter but LINEAR counts as
// nearest, and a mip filter other than POINT or LINEAR turns mipmapping off, so only level 0 is
// sampled.
GLint MinFilter(DWORD min, DWORD mip) {
    const bool linear = min == D3DTEXF_LINEAR;
    switch (mip) {
        case D3DTEXF_POINT:
            return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        case D3DTEXF_LINEAR:
            return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
        default:
            return linear ? GL_LINEAR : GL_NEAREST;
    }
}

}  // namespace

void GlSamplers::Apply(const IDirect3DDevice9& device, DWORD stage) {
    // Key of the five sampler states this backend maps; other sampler states are not read here.
    const Key key{device.SamplerState(stage, D3DSAMP_ADDRESSU), device.SamplerState(stage, D3DSAMP_ADDRESSV),
                  device.SamplerState(stage, D3DSAMP_MAGFILTER),
                  device.SamplerState(stage, D3DSAMP_MINFILTER),
                  device.SamplerState(stage, D3DSAMP_MIPFILTER)};
    const GLuint sampler = samplers_[stage];
    // Parameters are rewritten only when the key differs from the cached one.
    if (!(key == keys_[stage])) {
        g_gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(key.addressU));
        g_gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(key.addressV));
        g_gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                                 key.mag == D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
        g_gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(key.min, key.mip));
        keys_[stage] = key;
    }
    // Binding happens on every call, to texture unit stage, so stage must index within samplers_.
    g_gl.glBindSampler(stage, sampler);
}
