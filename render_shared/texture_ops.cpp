/*
 * Carries out the Renderer's texture calls. Creation first adds the mipmap and clamp flags that
 * the options ask for and cuts the size to the maximum-width option, then hands the work to the
 * texture manager. Binding puts a texture on stage 0 or stage 1 and sets that stage's sampler
 * states. A non-negative handle names a managed texture and a negative one names a render target.
 * Binding stage 0 flushes the queued 2D quads first, but only when the handle changes.
 */
#include <cstdint>

#include "renderer_interface.h"

namespace {

// A missing option reads as -666, which counts as set.
bool OptionSet(RendererOptions& options, const char* name) {
    return options.Get(name) != 0;
}

int ClampedTextureSize(Renderer& renderer, int size) {
    // The limit is read again on every call. For example, size 1024 with a maximum of 512 gives
    // 512. Only the target size is cut: the source size is passed on unchanged.
    const int max = *renderer.OptionValueRef(kOptionTextureMaxWidth);
    return size > max ? max : size;
}

int TextureCreationFlags(Renderer& renderer, int flags) {
    // Options can only add flags; the flags the caller passed are always kept.
    if (OptionSet(renderer.options, kOptionTextureMipmap)) flags |= kTextureMipmap;
    if (OptionSet(renderer.options, kOptionTextureClamp)) flags |= kTextureClamp;
    return flags;
}

void BindStage(Renderer& renderer, DWORD stage, int handle) {
    RenderDevice* device = renderer.device;
    if (handle >= 0) {
        TextureObject* object = renderer.textures->Get(handle);
        // A handle with no object leaves the stage empty and does not touch its sampler states.
        if (!object) {
            device->SetTexture(stage, nullptr);
            return;
        }
        device->SetTexture(stage, object->GetDeviceTexture());
        // The address mode follows the object's clamp field. The mip filter is linear only when
        // mipmapped is exactly 1. Min and mag filters are set only on the render-target path, so a
        // managed texture keeps whatever filters the stage already had.
        const DWORD address = object->clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        SetStageSampler(device, stage, StageSampler::AddressU, address);
        SetStageSampler(device, stage, StageSampler::AddressV, address);
        SetStageSampler(device, stage, StageSampler::MipFilter,
                        object->mipmapped == 1 ? D3DTEXF_LINEAR : D3DTEXF_NONE);
        return;
    }
    // -k names render target k - 1; a handle past the targets names no texture.
    const int target = -handle - 1;
    // For example, handle -1 gives target 0 and handle -3 gives target 2.
    if (target >= Renderer::kMaxRenderTargets) {
        device->SetTexture(stage, nullptr);
        return;
    }
    device->SetTexture(stage, renderer.renderTargetTextures[target]);
    SetStageSampler(device, stage, StageSampler::AddressU, D3DTADDRESS_CLAMP);
    SetStageSampler(device, stage, StageSampler::AddressV, D3DTADDRESS_CLAMP);
    SetStageSampler(device, stage, StageSampler::MipFilter, D3DTEXF_NONE);
    SetStageSampler(device, stage, StageSampler::MinFilter, D3DTEXF_LINEAR);
    SetStageSampler(device, stage, StageSampler::MagFilter, D3DTEXF_LINEAR);
}

}  // namespace

void Renderer::CreateTextureAt(int handle, int size, const std::uint8_t* pixels, int sourceSize, int flags) {
    flags = TextureCreationFlags(*this, flags);
    size = ClampedTextureSize(*this, size);
    textures->CreateFromPixelsAt(handle, size, size, pixels, sourceSize, sourceSize, flags);
}

int Renderer::CreateTexture(int size, const std::uint8_t* pixels, int sourceSize, int flags) {
    flags = TextureCreationFlags(*this, flags);
    size = ClampedTextureSize(*this, size);
    return textures->CreateFromPixels(size, size, pixels, sourceSize, sourceSize, flags);
}

void Renderer::DeleteTexture(int handle) {
    textures->Delete(handle);
}

void Renderer::DeleteTextureGroup() {
    textures->DeleteGroup();
}

void Renderer::SetTextureGroup(const char* name) {
    textures->groupTag = name;
}

TextureMaterial* Renderer::GetTextureMaterial(int handle) {
    TextureObject* object = textures->Get(handle);
    if (!object) return nullptr;
    // The material is made on first request and kept by the object, so later calls return the same
    // one. An unknown handle gives null.
    if (!object->material) object->material = new TextureMaterial;
    return object->material;
}

void Renderer::UpdateTextureRegion(int handle, int x, int y, int width, int height,
                                   const std::uint8_t* pixels) {
    textures->UpdateRegionRgba(handle, x, y, width, height, pixels);
}

void Renderer::BindTexture(int handle) {
    // Without a device nothing is bound, and boundTexture0 keeps its old handle.
    if (!device) return;
    // Queued quads keep the texture they were queued with.
    if (handle != boundTexture0) Flush2D();
    BindStage(*this, 0, handle);
    boundTexture0 = handle;
}

void Renderer::BindTexture1(int handle) {
    if (!device) return;
    // Unlike stage 0, binding stage 1 never flushes queued quads.
    BindStage(*this, 1, handle);
    boundTexture1 = handle;
}
