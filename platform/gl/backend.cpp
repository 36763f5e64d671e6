/*
 * Runs the calls of one Direct3D 9 device on one OpenGL context. Each entry point first checks
 * that it was given the device that was opened and that the context is live, makes the context
 * current, and then passes the work to the targets, samplers, texture stages, programs and vertex
 * helpers. Open must come before anything else. Shutdown destroys the GL objects while the context
 * can still be made current, and only then closes it. A draw binds the target, the render states,
 * the viewport and the textures, then the programs, and falls back to fixed-function vertex work
 * when no vertex program is bound.
 */
#include "platform/gl/backend.h"

#include <malloc.h>

#include "platform/gl/functions.h"
#include "platform/win32/window.h"

namespace {

// A software GL driver allocates and frees its vertex buffers at every draw. Under the C library's
// default the freed top of the heap goes back to the system each time and the next draw faults every
// page in again, which cost more than the drawing; the heap keeps this much instead.
constexpr int kHeapKeptBytes = 256 << 20;
// Blocks below 32 MiB are served from the heap instead of being mapped and unmapped one by one, so
// the trim threshold keeps them.
constexpr int kLargestHeapBlockBytes = 32 << 20;

void KeepHeapForDraws() {
    // Runs once per process; every later call does nothing.
    static const bool kept = [] {
        mallopt(M_MMAP_THRESHOLD, kLargestHeapBlockBytes);
        return mallopt(M_TRIM_THRESHOLD, kHeapKeptBytes) != 0;
    }();
    (void)kept;
}

// True when at least one enabled light is a point light. Only then does the fixed vertex path need
// the draw's bounds.
bool AnyPointLight(const IDirect3DDevice9& device) {
    for (const auto& [index, entry] : device.Lights()) {
        if (entry.enabled && entry.light.Type == D3DLIGHT_POINT) return true;
    }
    return false;
}

}  // namespace

GlBackend::~GlBackend() {
    Shutdown();
}

bool GlBackend::Open(IDirect3DDevice9& device, const D3DPRESENT_PARAMETERS& pp) {
    // Only one device is served at a time, and a second Open leaves the first device untouched.
    if (device_) {
        lastError_ = "another device is open";
        return false;
    }
    // Without a device window the context makes a hidden window of its own.
    SDL_Window* window = pp.hDeviceWindow ? SdlWindowOf(pp.hDeviceWindow) : nullptr;
    if (!context_.Open(window, static_cast<int>(pp.BackBufferWidth), static_cast<int>(pp.BackBufferHeight))) {
        lastError_ = SDL_GetError();
        return false;
    }
    device_ = &device;
    // Comes after the context opens, so a failed Open leaves the heap settings as they were.
    KeepHeapForDraws();
    // Direct3D's clip space: depth 0 to 1, and row 0 of every surface at the top.
    g_gl.glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Flat shading takes the first vertex's colour, as Direct3D does.
    g_gl.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glDisable(GL_DITHER);
    // Needs the GL entry points that Open loaded, so it must come after the context opens.
    targets_.Create();
    samplers_.Create();
    return true;
}

// The context and every GL object are kept across a Reset; the context is only made current again.
void GlBackend::Reset(IDirect3DDevice9& device, const D3DPRESENT_PARAMETERS&) {
    if (!Ready(device)) return;
    context_.MakeCurrent();
}

// A call for any device other than the open one is ignored.
void GlBackend::Close(IDirect3DDevice9& device) {
    if (device_ == &device) Shutdown();
}

void GlBackend::Shutdown() {
    // GL objects can only be deleted with their context current. With no context open, only the
    // close and the clearing of the device remain.
    if (context_.IsOpen()) {
        context_.MakeCurrent();
        programs_.Destroy();
        stages_.Destroy();
        samplers_.Destroy();
        targets_.Destroy();
    }
    context_.Close();
    device_ = nullptr;
}

void GlBackend::Clear(IDirect3DDevice9& device, std::span<const RECT> rects, DWORD flags, D3DCOLOR color,
                      float z, DWORD stencil) {
    // With no render target there is nothing to clear.
    if (!Ready(device) || !device.RenderTarget()) return;
    context_.MakeCurrent();
    targets_.Clear(device, rects, flags, color, z, stencil);
}

void GlBackend::BindTextures(IDirect3DDevice9& device) {
    // Every stage is visited, so a stage with no texture has 0 bound and does not keep an earlier
    // draw's texture.
    for (DWORD stage = 0; stage < kD3D9TextureStages; ++stage) {
        g_gl.glActiveTexture(GL_TEXTURE0 + stage);
        IDirect3DBaseTexture9* bound = device.BoundTexture(stage);
        glBindTexture(GL_TEXTURE_2D, bound ? EnsureGlTexture(*bound->AsTexture()) : 0);
        // Sampler state is set only on stages that have a texture.
        if (bound) samplers_.Apply(device, stage);
    }
    // Leaves unit 0 active for the GL calls that follow.
    g_gl.glActiveTexture(GL_TEXTURE0);
}

bool GlBackend::BindPrograms(IDirect3DDevice9& device, GlPrograms::Bound& programs) {
    const ProgramBinding* binding = device.GetProgramBinding();
    // With no binding, both programs stay 0 and the fixed-function paths take over.
    if (binding && !programs_.Prepare(*binding, &programs)) {
        lastError_ = programs_.lastError;
        return false;
    }
    // A missing fragment program is replaced by one built from the texture stage states.
    if (!programs.fragment) {
        programs.fragment = stages_.Program(device, programs_);
        if (!programs.fragment) {
            lastError_ = stages_.lastError;
            return false;
        }
    }
    programs_.Use(programs, binding);
    return true;
}

void GlBackend::ApplyFixedVertexWork(IDirect3DDevice9& device, const DrawCall& call, const GlLayout& layout) {
    if (layout.pretransformed) {
        ApplyGlPretransformed(device);
        return;
    }
    GlVertexInputs inputs{layout.normal, layout.diffuse, {}};
    // The bounds are needed only for skipping point lights that are out of range, so they are
    // computed only when lighting is on and a point light is enabled.
    if (device.RenderState(D3DRS_LIGHTING) && AnyPointLight(device))
        inputs.bounds = vertices_.Bounds(device, call);
    ApplyGlTransformAndLighting(device, inputs);
}

void GlBackend::Draw(IDirect3DDevice9& device, const DrawCall& call) {
    if (!Ready(device)) return;
    context_.MakeCurrent();
    // The target is bound first because the render states depend on whether it has depth and
    // stencil.
    const GlTargetInfo target = targets_.Bind(device);
    ApplyGlRenderStates(device, target);
    const GlLayout layout = DescribeGlLayout(device);
    ApplyGlViewport(device, layout.pretransformed);
    BindTextures(device);

    GlPrograms::Bound programs;
    if (!BindPrograms(device, programs)) return;
    // Transform and lighting come from the fixed path only when no vertex program was bound.
    if (!programs.vertex) ApplyFixedVertexWork(device, call, layout);
    vertices_.Draw(device, call, programs.vertex != 0);
}

void GlBackend::Present(IDirect3DDevice9& device) {
    if (!Ready(device)) return;
    context_.MakeCurrent();
    int width = 0, height = 0;
    context_.DrawableSize(&width, &height);
    targets_.Present(*device.BackBuffer(), width, height);
    const UINT interval = device.PresentParameters().PresentationInterval;
    // Any interval not listed below, including the default and ONE, waits for one vertical blank.
    int swapInterval = 1;
    if (interval == D3DPRESENT_INTERVAL_IMMEDIATE) swapInterval = 0;
    if (interval == D3DPRESENT_INTERVAL_TWO) swapInterval = 2;
    if (interval == D3DPRESENT_INTERVAL_THREE) swapInterval = 3;
    context_.Swap(swapInterval);
}

void GlBackend::UploadTexture(IDirect3DTexture9& texture, UINT level, const RECT& rect) {
    if (!Ready(*texture.Device())) return;
    context_.MakeCurrent();
    UploadGlTexture(texture, level, rect);
}

void GlBackend::ReadSurface(IDirect3DSurface9& surface, const RECT& rect) {
    if (!Ready(*surface.Device())) return;
    context_.MakeCurrent();
    targets_.Read(surface, rect);
}

void GlBackend::WriteSurface(IDirect3DSurface9& surface, const RECT& rect) {
    if (!Ready(*surface.Device())) return;
    context_.MakeCurrent();
    targets_.Write(surface, rect);
}

void GlBackend::ResourceDestroyed(D3D9Resource& resource) {
    // Runs even when the device is not ready, so the vertex helper never keeps a pointer to a
    // resource that is gone.
    vertices_.Forget(&resource);
    const std::uintptr_t object = resource.backendObject;
    // Cleared before the readiness check, so the resource keeps no GL name even when nothing can
    // be deleted now.
    resource.backendObject = 0;
    if (!object || !Ready(*resource.Device())) return;
    context_.MakeCurrent();
    targets_.Forget(object);
    GLuint name = GlObjectName(object);
    // Only textures and renderbuffers have a GL object to delete here; other kinds are only
    // forgotten by the targets.
    if (GlObjectKindOf(object) == GlObjectKind::Texture) {
        glDeleteTextures(1, &name);
    } else if (GlObjectKindOf(object) == GlObjectKind::Renderbuffer) {
        g_gl.glDeleteRenderbuffers(1, &name);
    }
}

void GlBackend::ProgramDiscarded(std::uint64_t id) {
    // Needs only an open context, not a particular device, since programs belong to the context.
    if (!context_.IsOpen()) return;
    context_.MakeCurrent();
    programs_.Discard(id);
}
