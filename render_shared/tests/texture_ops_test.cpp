/*
 * Exercises the renderer's texture operations on a device: size limits, options and flags, handle
 * reuse and replacement, group deletion, materials, binding to stages 0 and 1 with their sampler
 * states, and region updates. Each test creates textures through the renderer. It then checks the
 * TextureObject the manager holds, or the texture and sampler state the inner device recorded.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render_shared/tests/renderer_on_device.h"
#include "render_shared/texture_manager.h"

namespace {

class TextureOpsTest : public RendererOnDeviceTest {
protected:
    // Render target textures are made straight on the device by NegativeHandleBindsARenderTarget.
    // They are released and nulled here, before the base teardown, so the renderer's array keeps
    // no pointer to a released texture.
    void TearDown() override {
        for (RenderTexture*& target : renderer->renderTargetTextures) {
            if (target) target->Release();
            target = nullptr;
        }
        RendererOnDeviceTest::TearDown();
    }

    // Makes a 4-wide texture from the 2x2 picture below and returns its handle for lookups in the
    // manager.
    int Create(int flags = 0) { return renderer->CreateTexture(4, picture.data(), 2, flags); }
    DWORD Sampler(DWORD stage, D3DSAMPLERSTATETYPE type) const {
        return InnerDevice(device)->SamplerState(stage, type);
    }
    // Writes straight into the named option, and later creates and binds read it. Tests switch an
    // option off again when the next create must not see it.
    void SetOption(const char* name, int value) { renderer->options.Find(name)->value = value; }

    // A 2x2 RGBA picture: 16 bytes, every byte 0x40.
    std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(2 * 2 * 4, 0x40);
};

// Each texel of the 512x512 source holds its own x and y in its first two bytes. Texel (3,5) of
// the halved 256-wide result therefore comes from source texel (6,10), whose bytes are 6, 10, 0,
// 255.
TEST_F(TextureOpsTest, SizeIsLimitedByTheMaximumWidth) {
    SetOption(kOptionTexture32Bits, 1);
    std::vector<std::uint8_t> source;
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) source.insert(source.end(), {std::uint8_t(x), std::uint8_t(y), 0, 255});
    }
    const int handle = renderer->CreateTexture(512, source.data(), 512, 0);
    TextureObject* object = renderer->textures->Get(handle);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->width, 256);
    EXPECT_EQ(object->height, 256);
    // Every second texel, from the first.
    EXPECT_EQ(Texel(object->GetDeviceTexture(), 0, 3, 5), 0xFF060A00u);

    // With the limit at 64, a requested 128 is cut to 64, while 32 is below the limit and is kept.
    SetOption(kOptionTextureMaxWidth, 64);
    renderer->CreateTextureAt(40, 128, source.data(), 512, 0);
    EXPECT_EQ(renderer->textures->Get(40)->width, 64);
    renderer->CreateTextureAt(41, 32, source.data(), 512, 0);
    EXPECT_EQ(renderer->textures->Get(41)->width, 32);
}

// The third texture is made with both options off, so its clamping comes from the caller's flag
// alone. The mipmapped 4-wide texture has levels of 4, 2 and 1, hence 3.
TEST_F(TextureOpsTest, OptionsAddMipmapAndClamp) {
    SetOption(kOptionTextureMipmap, 1);
    TextureObject* mipmapped = renderer->textures->Get(Create());
    SetOption(kOptionTextureMipmap, 0);
    SetOption(kOptionTextureClamp, 1);
    TextureObject* clamped = renderer->textures->Get(Create());
    SetOption(kOptionTextureClamp, 0);
    TextureObject* plain = renderer->textures->Get(Create(kTextureClamp));
    EXPECT_EQ(mipmapped->mipmapped, 1);
    EXPECT_EQ(mipmapped->GetDeviceTexture()->GetLevelCount(), 3u);
    EXPECT_EQ(clamped->clamp, 1);
    EXPECT_EQ(clamped->mipmapped, 0);
    EXPECT_EQ(plain->clamp, 1);  // the caller's own flag stays
}

// The tag is stamped at creation, so a1 and a2 belong to A and free has none. Deleting with A set
// removes only those two, and the next create in A gets back the lowest freed slot, a1. With no
// tag set, deletion takes every texture.
TEST_F(TextureOpsTest, GroupsAndDeletion) {
    renderer->SetTextureGroup("A");
    const int a1 = Create();
    const int a2 = Create();
    renderer->SetTextureGroup(nullptr);
    const int free = Create();

    renderer->SetTextureGroup("A");
    renderer->DeleteTextureGroup();
    renderer->SetTextureGroup(nullptr);
    EXPECT_EQ(renderer->textures->Get(a1), nullptr);
    EXPECT_EQ(renderer->textures->Get(a2), nullptr);
    EXPECT_NE(renderer->textures->Get(free), nullptr);

    renderer->SetTextureGroup("A");
    EXPECT_EQ(Create(), a1);
    renderer->SetTextureGroup(nullptr);
    renderer->DeleteTextureGroup();
    EXPECT_EQ(renderer->textures->objects.count, 0);
}

// Handles are handed out from 0 upward. The second delete of 5 finds the slot empty and does
// nothing, and 5 is then the lowest free slot. Creating at the occupied handle 3 puts a new object
// there, and the alpha flag limits its format to the one with alpha.
TEST_F(TextureOpsTest, FreedHandleIsReusedAndOccupiedHandleReplaced) {
    for (int i = 0; i < 10; i++) ASSERT_EQ(Create(), i);
    renderer->DeleteTexture(5);
    renderer->DeleteTexture(5);
    EXPECT_EQ(Create(), 5);

    TextureObject* before = renderer->textures->Get(3);
    renderer->CreateTextureAt(3, 8, picture.data(), 2, kTextureAlpha);
    TextureObject* after = renderer->textures->Get(3);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->width, 8);
    EXPECT_EQ(after->formatCode, kFormatA4R4G4B4);
}

// The first lookup makes the material with power 20, and later lookups return the same one, so a
// changed power stays. An empty slot, -1 and 4096 give null. Re-creating the texture releases the
// old material, so the power is back at 20.
TEST_F(TextureOpsTest, MaterialIsMadeOnceWithItsDefaults) {
    const int handle = Create();
    TextureMaterial* material = renderer->GetTextureMaterial(handle);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->ambient[0], 1.0f);
    EXPECT_EQ(material->diffuse[3], 1.0f);
    EXPECT_EQ(material->specular[1], 1.0f);
    EXPECT_EQ(material->power, 20);
    TextureMaterial::SetPower(material, 50);
    EXPECT_EQ(renderer->GetTextureMaterial(handle), material);
    EXPECT_EQ(renderer->GetTextureMaterial(handle)->power, 50);
    EXPECT_EQ(renderer->GetTextureMaterial(handle + 1), nullptr);
    EXPECT_EQ(renderer->GetTextureMaterial(-1), nullptr);
    EXPECT_EQ(renderer->GetTextureMaterial(4096), nullptr);
    // A texture made again at the handle starts without one.
    renderer->CreateTextureAt(handle, 4, picture.data(), 2, 0);
    EXPECT_EQ(renderer->GetTextureMaterial(handle)->power, 20);
}

// Point min and mag filters are set first to show that binding changes only addressing and the mip
// filter. Binding on stage 1 leaves stage 0 as it was.
TEST_F(TextureOpsTest, BindingSetsTheTextureAndItsSamplerStates) {
    const int wrapped = Create();
    SetOption(kOptionTextureMipmap, 1);
    const int clampedMipmapped = Create(kTextureClamp);
    SetStageSampler(device, 0, StageSampler::MinFilter, D3DTEXF_POINT);
    SetStageSampler(device, 0, StageSampler::MagFilter, D3DTEXF_POINT);

    renderer->BindTexture(clampedMipmapped);
    EXPECT_EQ(InnerDevice(device)->BoundTexture(0),
              renderer->textures->Get(clampedMipmapped)->GetDeviceTexture());
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(0, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));

    renderer->BindTexture(wrapped);
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(Sampler(0, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
    EXPECT_EQ(Sampler(0, D3DSAMP_MINFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(Sampler(0, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_POINT));
    EXPECT_EQ(renderer->boundTexture0, wrapped);

    // Stage 1 on its own.
    renderer->BindTexture1(clampedMipmapped);
    EXPECT_EQ(InnerDevice(device)->BoundTexture(1),
              renderer->textures->Get(clampedMipmapped)->GetDeviceTexture());
    EXPECT_EQ(Sampler(1, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(1, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(renderer->boundTexture1, clampedMipmapped);
}

// After a real texture is bound, each of these handles unbinds stage 0: an empty slot, the table
// size, a value far beyond it and two negatives. Addressing stays at clamp, so unbinding resets no
// sampler state, and the requested handle is still recorded.
TEST_F(TextureOpsTest, EmptyOrUnknownHandleUnbindsTheStage) {
    const int handle = Create(kTextureClamp);
    for (int empty : {handle + 1, TextureManager::kSlots, 70000, -9, -555}) {
        renderer->BindTexture(handle);
        renderer->BindTexture(empty);
        EXPECT_EQ(InnerDevice(device)->BoundTexture(0), nullptr) << empty;
        EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP)) << empty;
        EXPECT_EQ(renderer->boundTexture0, empty);
    }
}

// A negative handle names a render target: -1 is index 0 and -3 is index 2. Stage 1's mip filter
// is set to linear first, so the checks show that binding turns it off.
TEST_F(TextureOpsTest, NegativeHandleBindsARenderTarget) {
    ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                    &renderer->renderTargetTextures[0]),
              D3D_OK);
    ASSERT_EQ(device->CreateTexture(32, 32, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                    &renderer->renderTargetTextures[2]),
              D3D_OK);
    SetStageSampler(device, 1, StageSampler::MipFilter, D3DTEXF_LINEAR);
    renderer->BindTexture(-1);
    EXPECT_EQ(InnerDevice(device)->BoundTexture(0), renderer->renderTargetTextures[0]);
    renderer->BindTexture1(-3);
    EXPECT_EQ(InnerDevice(device)->BoundTexture(1), renderer->renderTargetTextures[2]);
    for (DWORD stage : {0u, 1u}) {
        EXPECT_EQ(Sampler(stage, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(Sampler(stage, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(Sampler(stage, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_NONE));
        EXPECT_EQ(Sampler(stage, D3DSAMP_MINFILTER), DWORD(D3DTEXF_LINEAR));
        EXPECT_EQ(Sampler(stage, D3DSAMP_MAGFILTER), DWORD(D3DTEXF_LINEAR));
    }
    EXPECT_EQ(renderer->boundTexture0, -1);
    EXPECT_EQ(renderer->boundTexture1, -3);
}

// Writes a white 2x2 RGBA block at (1,1). Texel (1,1) changes, texel (0,0) keeps the fill, and one
// dirty rectangle is recorded. The last call targets an empty slot and must change nothing.
TEST_F(TextureOpsTest, RegionUpdateGoesToTheMainManager) {
    const int handle = Create();
    const std::vector<std::uint8_t> white(4 * 4, 0xFF);
    renderer->UpdateTextureRegion(handle, 1, 1, 2, 2, white.data());
    TextureObject* object = renderer->textures->Get(handle);
    EXPECT_EQ(Texel(object->GetDeviceTexture(), 0, 1, 1), 0xFFFFu);
    EXPECT_EQ(Texel(object->GetDeviceTexture(), 0, 0, 0), 0x4208u);
    EXPECT_EQ(object->dirtyRects.count, 1);
    renderer->UpdateTextureRegion(handle + 1, 0, 0, 2, 2, white.data());
}

}  // namespace
