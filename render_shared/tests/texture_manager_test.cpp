/*
 * Checks TextureManager, which maps handles in a table of kSlots slots to TextureObjects that are
 * also kept in a linked list, objects, with count, first and last. The fixture opens a facade
 * device and gives the manager a Renderer on it with the 32-bit texture option at 0, so creation
 * uses the 16-bit path. Create makes a 4 x 4 texture from a 2 x 2 grey picture. Handles go to the
 * lowest free slot, groups are deleted by tag text, and out-of-range handles are refused.
 */
#include "renderer_interface.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "render_shared/tests/device_fixture.h"

namespace {

class TextureManagerTest : public FacadeDeviceTest {
protected:
    void SetUp() override {
        Open();
        owner = std::make_unique<Renderer>();
        owner->device = device;
        // Value 0 selects the 16-bit creator; ThirtyTwoBitOptionChoosesTheWideCreator sets it to
        // 1.
        owner->options.Add(kOptionTexture32Bits)->value = 0;
        manager.SetRenderer(owner.get());
    }
    void TearDown() override {
        // Textures are deleted while their renderer and device still exist.
        manager.DeleteAll();
        owner.reset();
        FacadeDeviceTest::TearDown();
    }

    int Create(int flags = 0) { return manager.CreateFromPixels(4, 4, picture.data(), 2, 2, flags); }
    int Count() const { return manager.objects.count; }

    // Two by two RGBA texels, every byte 0x80.
    std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(2 * 2 * 4, 0x80);
    std::unique_ptr<Renderer> owner;
    TextureManager manager;
};

TEST_F(TextureManagerTest, CreatesInTheFirstFreeSlot) {
    for (int i = 0; i < 10; i++) EXPECT_EQ(Create(), i);
    manager.Delete(5);
    EXPECT_EQ(manager.Get(5), nullptr);
    EXPECT_EQ(Count(), 9);
    // Slot 5 is the lowest free one; after it, 0 to 9 are all taken, so the next handle is 10.
    EXPECT_EQ(Create(), 5);
    EXPECT_EQ(Create(), 10);
    TextureObject* object = manager.Get(5);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->slot, 5);
    EXPECT_EQ(object->device, device);
    EXPECT_NE(object->GetDeviceTexture(), nullptr);
}

TEST_F(TextureManagerTest, NothingBeforeTheFirstCreate) {
    // The slot table does not exist until the first create, and every call on the empty manager
    // does nothing.
    EXPECT_EQ(manager.slots, nullptr);
    EXPECT_EQ(manager.Get(0), nullptr);
    manager.Delete(0);
    manager.DeleteGroup();
    manager.UpdateRegionRgba(0, 0, 0, 1, 1, picture.data());
    EXPECT_EQ(Count(), 0);
}

TEST_F(TextureManagerTest, FlagsChooseAlphaClampMipmapAndDither) {
    struct Case {
        int flags;
        int formatCode, clamp, mipmapped, levels;
    };
    // A mipmapped 4 x 4 texture has 3 levels: 4, 2 and 1. The extra bit 0x100 changes none of the
    // results.
    const Case cases[] = {
        {0, kFormatR5G6B5, 0, 0, 1},
        {kTextureAlpha, kFormatA4R4G4B4, 0, 0, 1},
        {kTextureClamp, kFormatR5G6B5, 1, 0, 1},
        {kTextureMipmap, kFormatR5G6B5, 0, 1, 3},
        {kTextureAlpha | kTextureClamp | kTextureMipmap | 0x100, kFormatA4R4G4B4, 1, 1, 3},
    };
    for (const Case& c : cases) {
        TextureObject* object = manager.Get(Create(c.flags));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->formatCode, c.formatCode) << c.flags;
        EXPECT_EQ(object->clamp, c.clamp) << c.flags;
        EXPECT_EQ(object->mipmapped, c.mipmapped) << c.flags;
        EXPECT_EQ(object->GetDeviceTexture()->GetLevelCount(), static_cast<DWORD>(c.levels)) << c.flags;
    }
    // Dither raises red 0x84 (f = 4) to 0x88 in every cell.
    std::vector<std::uint8_t> red(2 * 2 * 4, 0);
    // Sets red, the first byte of each RGBA texel.
    for (int i = 0; i < 4; i++) red[i * 4] = 0x84;
    const int plain = manager.CreateFromPixels(2, 2, red.data(), 2, 2, 0);
    const int dithered = manager.CreateFromPixels(2, 2, red.data(), 2, 2, kTextureDither);
    // The plain texture keeps 5-bit red 0x84 >> 3 = 16. With dither, 0x88 >> 3 = 17.
    EXPECT_EQ(Texel(manager.Get(plain)->GetDeviceTexture(), 0, 1, 0) >> 11, 0x84u >> 3);
    EXPECT_EQ(Texel(manager.Get(dithered)->GetDeviceTexture(), 0, 1, 0) >> 11, 0x88u >> 3);
}

TEST_F(TextureManagerTest, ThirtyTwoBitOptionChoosesTheWideCreator) {
    // The option is read at each creation, so changing it after SetUp affects the next Create.
    owner->options.Find(kOptionTexture32Bits)->value = 1;
    EXPECT_EQ(manager.Get(Create())->formatCode, kFormatX8R8G8B8);
    EXPECT_EQ(manager.Get(Create(kTextureAlpha))->formatCode, kFormatA8R8G8B8);
}

TEST_F(TextureManagerTest, GroupsDeleteByTagContents) {
    std::string tagA = "A";
    // A tag held at one address; the group is later named by the same text at another address.
    manager.groupTag = tagA.c_str();
    const int a1 = Create();
    const int a2 = Create();
    // A null tag creates the texture with no group.
    manager.groupTag = nullptr;
    const int free = Create();
    manager.groupTag = "B";
    const int b = Create();

    // The same text at another address names the same group.
    const std::string sameText = "A";
    manager.groupTag = sameText.c_str();
    manager.DeleteGroup();
    EXPECT_EQ(manager.Get(a1), nullptr);
    EXPECT_EQ(manager.Get(a2), nullptr);
    EXPECT_NE(manager.Get(free), nullptr);
    EXPECT_NE(manager.Get(b), nullptr);
    EXPECT_EQ(Count(), 2);

    // A tag that matches nothing deletes nothing.
    manager.groupTag = "nothing has this tag";
    manager.DeleteGroup();
    EXPECT_EQ(Count(), 2);

    // A null tag deletes every remaining texture, tagged or not.
    manager.groupTag = nullptr;
    manager.DeleteGroup();
    EXPECT_EQ(manager.Get(free), nullptr);
    EXPECT_EQ(manager.Get(b), nullptr);
    EXPECT_EQ(Count(), 0);
    // Emptying the list resets both ends to null.
    EXPECT_EQ(manager.objects.first, nullptr);
    EXPECT_EQ(manager.objects.last, nullptr);
}

TEST_F(TextureManagerTest, CreateAtAnOccupiedHandleReplacesTheTexture) {
    manager.CreateFromPixelsAt(7, 4, 4, picture.data(), 2, 2, 0);
    TextureObject* old = manager.Get(7);
    ASSERT_NE(old, nullptr);
    RenderTexture* oldTexture = old->GetDeviceTexture();
    // The extra reference lets the test see whether the old object released its own.
    oldTexture->AddRef();
    old->material = new TextureMaterial;

    manager.CreateFromPixelsAt(7, 8, 8, picture.data(), 2, 2, kTextureAlpha);
    TextureObject* replacement = manager.Get(7);
    ASSERT_NE(replacement, old);
    // The new width and the alpha format show the replacement was built from the second call.
    EXPECT_EQ(replacement->width, 8);
    EXPECT_EQ(replacement->formatCode, kFormatA4R4G4B4);
    // The old object gave up its texture and material at once.
    EXPECT_EQ(oldTexture->Release(), 0u);
    EXPECT_EQ(old->material, nullptr);
    // Its node lingers until everything is deleted.
    EXPECT_EQ(Count(), 2);
    // Deletes the replacement. The old object's node stays counted until DeleteAll, which also
    // frees the table.
    manager.Delete(7);
    EXPECT_EQ(Count(), 1);
    manager.DeleteAll();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(manager.slots, nullptr);
}

TEST_F(TextureManagerTest, DeleteUnlinksFirstMiddleAndLastNodes) {
    for (int i = 0; i < 4; i++) Create();
    // This order removes a middle node, then the head, then the tail, leaving only handle 2.
    manager.Delete(1);  // middle
    manager.Delete(0);  // first
    manager.Delete(3);  // last
    ASSERT_EQ(Count(), 1);
    EXPECT_EQ(manager.objects.first, manager.objects.last);
    EXPECT_EQ(&manager.objects.first->data, manager.Get(2));
    EXPECT_EQ(manager.objects.first->prev, nullptr);
    EXPECT_EQ(manager.objects.first->next, nullptr);
    manager.Delete(2);
    EXPECT_EQ(manager.objects.first, nullptr);
    EXPECT_EQ(manager.objects.last, nullptr);
}

TEST_F(TextureManagerTest, DeleteAllIgnoresTheTagAndDropsTheTable) {
    manager.groupTag = "G";
    Create();
    manager.groupTag = nullptr;
    Create();
    manager.groupTag = "H";
    manager.DeleteAll();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(manager.slots, nullptr);
    // After DeleteAll the table is rebuilt and numbering restarts at 0.
    EXPECT_EQ(Create(), 0);
}

TEST_F(TextureManagerTest, HandlesOutsideTheTableAreRefused) {
    Create();
    // kSlots is one past the last slot. A negative handle, one beyond the table and any larger one
    // are all refused by every call, and none adds an object.
    for (int handle : {-1, -555, TextureManager::kSlots, 5000}) {
        EXPECT_EQ(manager.Get(handle), nullptr) << handle;
        EXPECT_EQ(manager.CreateAt(handle), nullptr) << handle;
        manager.CreateFromPixelsAt(handle, 4, 4, picture.data(), 2, 2, 0);
        manager.Delete(handle);
        manager.UpdateRegionRgb(handle, 0, 0, 1, 1, picture.data());
        manager.UpdateRegionRgba(handle, 0, 0, 1, 1, picture.data());
    }
    EXPECT_EQ(Count(), 1);
    // An empty slot inside the table takes no update either.
    manager.UpdateRegionRgba(3, 0, 0, 1, 1, picture.data());
    EXPECT_EQ(Count(), 1);
}

TEST_F(TextureManagerTest, FullTableReportsNoSlot) {
    const std::vector<std::uint8_t> texel(4, 0xFF);
    for (int i = 0; i < TextureManager::kSlots; i++) {
        // Handles are handed out in order 0 to kSlots minus one.
        ASSERT_EQ(manager.CreateFromPixels(1, 1, texel.data(), 1, 1, 0), i);
    }
    // A full table returns handle -1 and a null object.
    EXPECT_EQ(manager.CreateFromPixels(1, 1, texel.data(), 1, 1, 0), -1);
    EXPECT_EQ(manager.CreateInFreeSlot(), nullptr);
    EXPECT_EQ(Count(), TextureManager::kSlots);
    manager.Delete(1000);
    // Freeing slot 1000 makes it the only free slot, so the next create lands there.
    EXPECT_EQ(manager.CreateFromPixels(1, 1, texel.data(), 1, 1, 0), 1000);
}

TEST_F(TextureManagerTest, RegionUpdatesReachTheSlotsObject) {
    // The alpha flag gives A4R4G4B4.
    const int handle = Create(kTextureAlpha);
    const std::vector<std::uint8_t> rgb = {0xFF, 0x00, 0x00};
    const std::vector<std::uint8_t> rgba = {0x00, 0xFF, 0x00, 0x00};
    // RGB input is made opaque: red 0xFF with alpha 0xF gives 0xFF00. The RGBA texel (0, 0xFF, 0,
    // 0) keeps alpha 0 and gives 0x00F0.
    manager.UpdateRegionRgb(handle, 0, 0, 1, 1, rgb.data());
    manager.UpdateRegionRgba(handle, 1, 0, 1, 1, rgba.data());
    TextureObject* object = manager.Get(handle);
    EXPECT_EQ(Texel(object->GetDeviceTexture(), 0, 0, 0), 0xFF00u);
    EXPECT_EQ(Texel(object->GetDeviceTexture(), 0, 1, 0), 0x00F0u);
    // Each update adds one dirty rectangle.
    EXPECT_EQ(object->dirtyRects.count, 2);
}

}  // namespace
