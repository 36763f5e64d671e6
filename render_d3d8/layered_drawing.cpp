// The layered path of the object drawing (geometry with a batch list): the batches pass by pass, each
// with its textures, through the fixed function, the built-in effects or the geometry's own effect.
// The bump formats (7 and 9) walk the same general list until their bump effects are drawn here.

#include "render_d3d8/draw_internal.h"
#include "render_d3d9/shared/texture_manager.h"

namespace {

bool UsableTexture(Renderer& r, int handle) {
    return handle >= 0 && handle < TextureManager::kSlots && r.textures && r.textures->Get(handle);
}

void SetBlendKind(IDirect3DDevice8* device, int kind) {
    if (kind == 1) {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    } else {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
}

void ReleaseHeldEffectTextures(RenderGeometry& g) {
    for (IDirect3DBaseTexture8*& texture : g.effectTextures) {
        if (texture) texture->Release();
        texture = nullptr;
    }
    g.effectTextureCount = 0;
}

void BindBatchTextures(DrawContext& c, const RenderBatch& batch) {
    Renderer& r = c.r;
    auto bind0 = [&](int handle) {
        if (UsableTexture(r, handle)) r.BindTexture(handle);
    };
    auto bind1 = [&](int handle) {
        if (UsableTexture(r, handle)) r.BindTexture1(handle);
    };
    const int base = c.g.formatId;
    if (base == 6) {
        TextureObject* page = r.lightmapTextures ? r.lightmapTextures->Get(batch.lightmapPage) : nullptr;
        c.device->SetTexture(0, page ? page->GetDeviceTexture() : nullptr);
        bind1(batch.texture);
    } else if (base == 4) {
        bind0(batch.texture);
        bind1(batch.texture2);
    } else if (c.g.flags & kDrawEnvironment) {
        bind1(batch.texture);
        if (r.options.Get("MGA : env extern") == 0) bind0(batch.texture2);
    } else {
        bind0(batch.texture);
    }
}

// One batch; false when an effect path stops the whole call.
bool DrawBatch(DrawContext& c, const RenderBatch& batch) {
    if (c.g.flags & kGeometryEffect) {
        if (c.g.effect) {
            c.device->SetIndices(c.g.indexBuffer, 0);
            PassLoop(c, c.g.effect, [&] { DrawBatchRange(c, batch); });
        }
        ReleaseHeldEffectTextures(c.g);
        return true;
    }
    BindBatchTextures(c, batch);
    if (c.g.formatId == 5) SetMaterialFor(c.r, batch.texture);
    if (c.g.flags & kDrawEnvironment) return DrawEnvironment(c, &batch);
    if (c.g.formatId == 4 || c.g.formatId == 6) {
        if (c.r.options.Get("Render Target") == 19) {
            c.device->SetTexture(1, c.r.defaultTexture);
            c.device->SetTexture(0, c.r.defaultTexture);
            c.device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        }
        return DrawTwoTexture(c, &batch);
    }
    if (c.stencilOption) c.device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
    DrawBatchRange(c, batch);
    return true;
}

}  // namespace

bool DrawLayered(DrawContext& c) {
    // "MGA : draw": 0 opaque only, 1 opaque then blended, 2 blended only; other values draw as 1.
    const int mode = c.r.options.Get("MGA : draw");
    const int firstKind = mode == 2 ? 1 : 0;
    const int lastKind = mode == 0 ? 0 : 1;
    c.device->SetIndices(c.g.indexBuffer, 0);
    for (int kind = firstKind; kind <= lastKind; kind++) {
        for (auto* node = c.g.batches.first; node; node = node->next) {
            const RenderBatch& batch = node->data;
            if (batch.blendKind != kind) continue;
            SetBlendKind(c.device, kind);
            if (!DrawBatch(c, batch)) return false;
        }
    }
    return true;
}

// Chooses the techniques of the bump effects that exist; none do yet.
void Renderer::ChooseBumpTechnique() {}
