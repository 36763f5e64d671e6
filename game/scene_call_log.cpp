/*
 * Records what reaches the device from the board scene while passing every call on unchanged.
 * SceneCallLog sits in front of another backend: its Clear and Draw append a SceneCall while
 * recording is set, then forward to the inner backend. TargetOf and TextureHandleOf turn the
 * device's current render target and bound textures into the renderer's indices. Lines and
 * TargetSequence then read the recorded list.
 */
#include "game/scene_call_log.h"

#include <cstdio>
#include <cstring>

#include "renderer_interface.h"

namespace {

constexpr int kNoHandle = -555;
constexpr int kTextureSlots = 1024;
constexpr int kBackBuffer = -1;

// Index of the renderer's render target surface bound on the device, or -1 for any other surface,
// including none.
int TargetOf(IDirect3DDevice9& device) {
    IDirect3DSurface9* surface = device.RenderTarget();
    for (int k = 0; k < Renderer::kMaxRenderTargets; k++) {
        if (surface && surface == g_renderer.renderTargetSurfaces[k]) return k;
    }
    return kBackBuffer;
}

std::string TargetName(int target) {
    return target == kBackBuffer ? "BB" : "RT" + std::to_string(target);
}

}  // namespace

// Render targets are searched before the texture manager, so the texture of render target 2 gives
// -3; manager slots 0..1023 are then compared by their device texture.
int TextureHandleOf(IDirect3DBaseTexture9* texture) {
    if (!texture) return kNoHandle;
    for (int k = 0; k < Renderer::kMaxRenderTargets; k++) {
        if (texture == g_renderer.renderTargetTextures[k]) return -(k + 1);
    }
    if (!g_renderer.textures) return kNoHandle;
    for (int slot = 0; slot < kTextureSlots; slot++) {
        TextureObject* object = g_renderer.textures->Get(slot);
        if (object && object->GetDeviceTexture() == texture) return slot;
    }
    return kNoHandle;
}

void SceneCallLog::Clear(IDirect3DDevice9& device, std::span<const RECT> rects, DWORD flags, D3DCOLOR color,
                         float z, DWORD stencil) {
    if (recording) {
        SceneCall call;
        call.kind = SceneCall::kClear;
        call.target = TargetOf(device);
        calls.push_back(call);
    }
    inner_->Clear(device, rects, flags, color, z, stencil);
}

void SceneCallLog::Draw(IDirect3DDevice9& device, const DrawCall& draw) {
    if (recording) {
        SceneCall call;
        call.target = TargetOf(device);
        call.primitives = static_cast<int>(draw.primitiveCount);
        call.texture = TextureHandleOf(device.BoundTexture(0));
        call.texture1 = TextureHandleOf(device.BoundTexture(1));
        call.blend = device.RenderState(D3DRS_ALPHABLENDENABLE) != 0;
        call.sourceBlend = device.RenderState(D3DRS_SRCBLEND);
        call.destinationBlend = device.RenderState(D3DRS_DESTBLEND);
        call.fvf = device.Fvf();
        call.effect = device.GetProgramBinding() != nullptr;
        call.world = device.Transform(D3DTS_WORLD);
        // Only user-pointer draws with the 2D vertex layout and stride are split into quads; any
        // other draw is recorded as one entry.
        if (draw.userVertices && draw.userStride == sizeof(Vertex2D) && device.Fvf() == kFvf2D) {
            // The 2D batch: a fan of four corners, or a list of six per quad.
            const auto* v = static_cast<const Vertex2D*>(draw.userVertices);
            const bool fan = draw.type == D3DPT_TRIANGLEFAN;
            // A list of N triangles gives N/2 quads of six vertices each: 4 triangles make 2
            // quads, the second read from vertex 6, and an odd last triangle adds none.
            const UINT quads = fan ? 1 : draw.primitiveCount / 2;
            for (UINT q = 0; q < quads; q++) {
                const Vertex2D* a = fan ? v : v + q * 6;
                // Each quad copies the draw's target, textures and blending.
                SceneCall quad = call;
                quad.kind = SceneCall::kQuad;
                // Corners 0 and 2 are taken as opposite corners, so w and h are their differences;
                // the colour is that of corner 0.
                quad.x = a[0].x;
                quad.y = a[0].y;
                quad.w = a[2].x - a[0].x;
                quad.h = a[2].y - a[0].y;
                quad.u0 = a[0].u;
                quad.v0 = a[0].v;
                quad.u1 = a[2].u;
                quad.v1 = a[2].v;
                quad.color = a[0].color;
                calls.push_back(quad);
            }
        } else {
            calls.push_back(call);
        }
    }
    inner_->Draw(device, draw);
}

std::vector<std::string> SceneCallLog::Lines() const {
    std::vector<std::string> lines;
    // -2 matches no target, since targets are -1 or an index from 0, so the first call always
    // prints its target line.
    int target = -2;
    char text[200];
    for (const SceneCall& c : calls) {
        if (c.target != target) {
            target = c.target;
            lines.push_back("target " + TargetName(target));
        }
        switch (c.kind) {
            case SceneCall::kClear:
                lines.push_back("clear");
                break;
            case SceneCall::kDraw:
                // The blend pair prints as source,destination numbers or as off; the line is cut
                // at 199 characters.
                std::snprintf(text, sizeof text, "draw tris %d tex %d tex1 %d blend %s%s", c.primitives, c.texture,
                              c.texture1,
                              c.blend ? (std::to_string(c.sourceBlend) + "," + std::to_string(c.destinationBlend)).c_str()
                                      : "off",
                              c.effect ? " effect" : "");
                lines.push_back(text);
                break;
            case SceneCall::kQuad:
                std::snprintf(text, sizeof text, "quad2d %g %g %g %g uv %g %g %g %g tex %d argb %08x", c.x, c.y, c.w,
                              c.h, c.u0, c.v0, c.u1, c.v1, c.texture, c.color);
                lines.push_back(text);
                break;
        }
    }
    return lines;
}

std::vector<int> SceneCallLog::TargetSequence() const {
    std::vector<int> targets;
    for (const SceneCall& c : calls) {
        // Runs of one target collapse to one entry: targets 1, 1, -1, 1 give 1, -1, 1.
        if (targets.empty() || targets.back() != c.target) targets.push_back(c.target);
    }
    return targets;
}
