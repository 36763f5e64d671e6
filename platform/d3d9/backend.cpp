/*
 * Turns every call a device hands its backend into text, and holds the one process-wide choice of
 * backend for devices created later. NullBackend builds each log line with Format, PrimitiveName,
 * RectText and SurfaceName, and appends it only while recording is set. A colour clear is still
 * written into the render target's memory, so a read-back shows it. Draw is the one call with a
 * hook: onDraw runs at every draw, whether or not recording is on.
 */
#include "platform/d3d9/backend.h"

#include <cstdio>
#include <cstring>

#include "platform/d3d9/formats.h"

namespace {

// Not owned; null leaves each new device to make its own NullBackend, as the device constructor
// does when it is given none.
D3D9Backend* g_d3d9Backend = nullptr;

// Names only the three primitive types the device accepts; any other logs as "?".
const char* PrimitiveName(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_TRIANGLELIST:
            return "TRIANGLELIST";
        case D3DPT_TRIANGLEFAN:
            return "TRIANGLEFAN";
        case D3DPT_LINELIST:
            return "LINELIST";
    }
    return "?";
}

// snprintf cuts any output longer than 255 characters, so a long log line is truncated rather than
// overflowing.
std::string Format(const char* format, auto... args) {
    char text[256];
    std::snprintf(text, sizeof(text), format, args...);
    return text;
}

std::string RectText(const RECT& r) {
    return Format("%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
}

std::string SurfaceName(const IDirect3DSurface9& surface) {
    switch (surface.GetKind()) {
        case IDirect3DSurface9::Kind::BackBuffer:
            return "backbuffer";
        case IDirect3DSurface9::Kind::DepthStencil:
            return "depthstencil";
        case IDirect3DSurface9::Kind::TextureLevel:
            return Format("level%u", surface.Level());
    }
    return "?";
}

}  // namespace

// Skipped entirely while recording is false, which a device's own NullBackend sets so its log
// never grows.
void NullBackend::Record(std::string line) {
    if (recording) log.push_back(std::move(line));
}

void SetD3D9Backend(D3D9Backend* backend) {
    g_d3d9Backend = backend;
}
D3D9Backend* GetD3D9Backend() {
    return g_d3d9Backend;
}

bool NullBackend::Open(IDirect3DDevice9&, const D3DPRESENT_PARAMETERS& pp) {
    Record(Format("Open %ux%u format=%u depth=%u", pp.BackBufferWidth, pp.BackBufferHeight,
                  pp.BackBufferFormat, pp.EnableAutoDepthStencil ? pp.AutoDepthStencilFormat : 0u));
    return !failOpen;
}

void NullBackend::Reset(IDirect3DDevice9&, const D3DPRESENT_PARAMETERS& pp) {
    Record(Format("Reset %ux%u format=%u depth=%u", pp.BackBufferWidth, pp.BackBufferHeight,
                  pp.BackBufferFormat, pp.EnableAutoDepthStencil ? pp.AutoDepthStencilFormat : 0u));
}

void NullBackend::Close(IDirect3DDevice9&) {
    Record("Close");
}

void NullBackend::Clear(IDirect3DDevice9& device, std::span<const RECT> rects, DWORD flags, D3DCOLOR color,
                        float z, DWORD stencil) {
    // Logged before the clear and even when no render target is bound.
    Record(
        Format("Clear 0x%x color=0x%08x z=%g stencil=%u rects=%zu", flags, color, z, stencil, rects.size()));
    IDirect3DSurface9* target = device.RenderTarget();
    // Depth and stencil flags are only logged; only a target clear touches memory.
    if (!(flags & D3DCLEAR_TARGET) || !target) return;
    const UINT bpp = FormatBytesPerPixel(target->Format());
    // The colour is packed once in the target's format, and its first bpp bytes are copied into
    // each pixel, e.g. 4 bytes for X8R8G8B8.
    const DWORD texel = PackColor(target->Format(), color);
    std::span<BYTE> bits = target->Bits();
    // The device has already clipped the rectangles to the viewport, so x and y stay inside the
    // surface.
    for (const RECT& r : rects) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            BYTE* row = bits.data() + static_cast<size_t>(y) * target->Pitch();
            for (LONG x = r.left; x < r.right; ++x)
                std::memcpy(row + static_cast<size_t>(x) * bpp, &texel, bpp);
        }
    }
}

void NullBackend::Draw(IDirect3DDevice9& device, const DrawCall& call) {
    // The text is built only when recording, since Record would drop it anyway.
    if (recording) {
        std::string text = Format("Draw %s %u", PrimitiveName(call.type), call.primitiveCount);
        if (call.userVertices) {
            text += Format(" up stride=%u", call.userStride);
        } else if (call.indexed) {
            text += Format(" indexed base=%d min=%u vertices=%u start=%u", call.baseVertexIndex,
                           call.minIndex, call.numVertices, call.startIndex);
        } else {
            text += Format(" start=%u", call.startVertex);
        }
        // A bound declaration takes precedence over the FVF, as in the device's VertexElements.
        text += device.BoundDeclaration() ? std::string(" declaration") : Format(" fvf=0x%x", device.Fvf());
        log.push_back(std::move(text));
    }
    // Runs even when recording is off.
    if (onDraw) onDraw(device, call);
}

void NullBackend::Present(IDirect3DDevice9&) {
    Record("Present");
}

void NullBackend::UploadTexture(IDirect3DTexture9&, UINT level, const RECT& rect) {
    Record(Format("Upload level=%u rect=%s", level, RectText(rect).c_str()));
}

void NullBackend::ReadSurface(IDirect3DSurface9& surface, const RECT& rect) {
    Record("Read " + SurfaceName(surface) + " rect=" + RectText(rect));
}

void NullBackend::WriteSurface(IDirect3DSurface9& surface, const RECT& rect) {
    Record("Write " + SurfaceName(surface) + " rect=" + RectText(rect));
}

void NullBackend::ResourceDestroyed(D3D9Resource&) {
    // Counted whatever recording is set to, so destruction can be checked with the log off.
    ++destroyedResources;
}

void NullBackend::ProgramDiscarded(std::uint64_t id) {
    Record(Format("Discard program %llu", static_cast<unsigned long long>(id)));
}
