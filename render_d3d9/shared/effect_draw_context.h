#pragma once
// What each renderer's drawing of the current object shares with its built-in effect paths: the call's
// context, the draws, the effect pass loop and the stage textures an effect path takes as its inputs.

#include <cstdint>

#include "renderer_interface.h"

constexpr std::uint32_t kDrawEnvironment = 0x800;
constexpr std::uint32_t kDrawShadowVolume = 0x1000;

// The object about to be drawn and what the call read once at its start.
struct DrawContext {
    Renderer& r;
    RenderGeometry& g;
    RenderDevice* device;
    bool stencilOption;  // "Stencil : Replace at End" is not 0
};

// The whole object, or one batch's index range over its vertex range (all vertices when it has none).
inline void DrawWhole(DrawContext& c) {
    DrawIndexedTriangles(c.device, 0, static_cast<UINT>(c.g.vertexCount), 0,
                         static_cast<UINT>(c.g.indexCount / 3));
}

inline void DrawBatchRange(DrawContext& c, const RenderBatch& batch) {
    UINT minIndex = 0;
    UINT vertices = static_cast<UINT>(c.g.vertexCount);
    if (batch.vertexEnd >= 0) {
        minIndex = static_cast<UINT>(batch.firstVertex);
        vertices = static_cast<UINT>(batch.vertexEnd - batch.firstVertex);
    }
    DrawIndexedTriangles(c.device, minIndex, vertices, static_cast<UINT>(batch.firstIndex),
                         static_cast<UINT>((batch.endIndex - batch.firstIndex) / 3));
}

// The effect's passes around one draw; with the stencil option only the last pass replaces.
template <class Draw>
void PassLoop(DrawContext& c, ID3DXEffect* effect, Draw draw) {
    UINT passes = 0;
    if (FAILED(effect->Begin(&passes, 0))) return;
    for (UINT i = 0; i < passes; i++) {
        if (c.stencilOption) {
            c.device->SetRenderState(D3DRS_STENCILPASS,
                                     i + 1 == passes ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
        }
        effect->Pass(i);
        draw();
    }
    effect->End();
}

// The device textures of stages read into the renderer's effect input textures; every reference taken
// is let go when the path ends, however it ends.
struct EffectInputTextures {
    Renderer& r;
    int taken = 0;

    explicit EffectInputTextures(Renderer& owner) : r(owner) {}
    ~EffectInputTextures() {
        for (int i = 0; i < taken; i++) {
            if (r.effectInputTextures[i]) r.effectInputTextures[i]->Release();
            r.effectInputTextures[i] = nullptr;
        }
    }
    EffectInputTextures(const EffectInputTextures&) = delete;
    EffectInputTextures& operator=(const EffectInputTextures&) = delete;

    RenderBaseTexture* Take(DWORD stage) {
        RenderBaseTexture*& slot = r.effectInputTextures[taken++];
        slot = nullptr;
        r.device->GetTexture(stage, &slot);
        return slot;
    }
};
