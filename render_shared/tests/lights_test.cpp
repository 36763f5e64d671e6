/*
 * Tests the renderer's light slots in two ways. LightSearchTest writes slot positions straight
 * into a device-less Renderer and checks the static nearest-light searches: only slots 0 to 63,
 * only an enabled flag of exactly 1, and the lower slot on ties. LightSlotTest opens a device and
 * checks that SetPointLight, SetDirectionalLight, EnableLight and DisableLight update both the
 * renderer's slot arrays and the device's light list. It also checks that a second InitDevice
 * sends every used light again, switched off.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render_shared/tests/renderer_fixture.h"
#include "renderer_interface.h"
#include "renderer_test_device.h"

namespace {

class LightSearchTest : public ::testing::Test {
protected:
    // Only position and the enabled flag are written; every other slot field keeps its default.
    void Place(int slot, float x, float y, float z, int enabled = 1) {
        LightSlot& light = renderer->lights[slot];
        light.x = x;
        light.y = y;
        light.z = z;
        light.enabled = enabled;
    }
    int Nearest(Vector3 p) { return Renderer::NearestLight(renderer.get(), p); }
    int NearestExcept(int except, Vector3 p) {
        return Renderer::NearestLightExcept(renderer.get(), except, p);
    }

    std::unique_ptr<Renderer> renderer = std::make_unique<Renderer>();
};

// Slots 64 and 500 are enabled at the query point, yet the search still finds nothing, because it
// looks only at slots 0 to 63.
TEST_F(LightSearchTest, NearestEnabledLightAmongTheFirst64) {
    EXPECT_EQ(Nearest({0, 0, 0}), -1);
    Place(64, 0, 0, 0);
    Place(500, 0, 0, 0);
    EXPECT_EQ(Nearest({0, 0, 0}), -1);

    Place(3, 10, 0, 0);
    Place(7, 0, 5, 0, 0);  // disabled
    Place(9, 0, 0, -4);
    Place(12, 3, 0, 0, 2);  // only an enabled flag of exactly 1 counts
    // From the origin, slot 9 is 4 away and slot 3 is 10 away. Slot 7 (5 away) is disabled and
    // slot 12 (3 away) has enabled 2, so neither counts.
    EXPECT_EQ(Nearest({0, 0, 0}), 9);
    // From (9, 0, 0), slot 3 is 1 away and slot 9 is about 9.85 away.
    EXPECT_EQ(Nearest({9, 0, 0}), 3);
    EXPECT_EQ(NearestExcept(9, {0, 0, 0}), 3);
    EXPECT_EQ(NearestExcept(3, {9, 0, 0}), 9);
}

// All three lights are 2 from the origin. Slot 6 wins whatever the placement order, and without 6,
// slot 20 beats 40.
TEST_F(LightSearchTest, EqualDistancesKeepTheLowerSlot) {
    Place(20, 0, 0, 2);
    Place(6, 0, 2, 0);
    Place(40, 2, 0, 0);
    EXPECT_EQ(Nearest({0, 0, 0}), 6);
    EXPECT_EQ(NearestExcept(6, {0, 0, 0}), 20);
    // From (0, 0, 0.5), slot 20 is 1.5 away, nearer than slot 40 at about 2.06.
    EXPECT_EQ(NearestExcept(6, {0, 0, 0.5f}), 20);
    Place(20, 0, 0, 2, 0);
    Place(40, 2, 0, 0, 0);
    // With only the excluded light still enabled, the result is -1.
    EXPECT_EQ(NearestExcept(6, {0, 0, 0}), -1);
}

class LightSlotTest : public RendererTest {
protected:
    // at() throws for a slot never sent to the device, which fails the test plainly.
    const IDirect3DDevice9::LightEntry& DeviceLight(DWORD slot) const {
        return InnerDevice(Device())->Lights().at(slot);
    }
};

TEST_F(LightSlotTest, SetLightsFillTheSlotAndTheDevice) {
    Open();
    // Setting a light marks its slot in use but leaves it switched off, both in the renderer and
    // on the device. The device copy gets alpha 0, no ambient, Attenuation0 fixed at 1 and
    // Attenuation2 at 0.
    renderer->SetPointLight(2, {1, 2, 3}, 1.0f, 0.5f, 0.25f, 0.1f, 50.0f);
    renderer->SetDirectionalLight(7, {0, 0, -4}, 0.2f, 0.4f, 0.6f);

    const LightSlot& point = renderer->lights[2];
    EXPECT_EQ(renderer->lightInUse[2], 1);
    EXPECT_EQ(point.directional, 0);
    EXPECT_EQ(point.enabled, 0);
    EXPECT_EQ(point.baseColor[3], 1.0f);
    EXPECT_EQ(point.color[1], 0.5f);
    EXPECT_EQ(point.specular[0], 1.0f);
    const RenderLight& p = DeviceLight(2).light;
    EXPECT_EQ(p.Type, D3DLIGHT_POINT);
    EXPECT_EQ(p.Diffuse.r, 1.0f);
    EXPECT_EQ(p.Diffuse.b, 0.25f);
    EXPECT_EQ(p.Diffuse.a, 0.0f);
    EXPECT_EQ(p.Specular.g, 1.0f);
    EXPECT_EQ(p.Specular.a, 0.0f);
    EXPECT_EQ(p.Ambient.r, 0.0f);
    EXPECT_EQ(p.Position.z, 3.0f);
    EXPECT_EQ(p.Range, 50.0f);
    EXPECT_EQ(p.Attenuation0, 1.0f);
    EXPECT_EQ(p.Attenuation1, 0.1f);
    EXPECT_EQ(p.Attenuation2, 0.0f);
    EXPECT_FALSE(DeviceLight(2).enabled);

    const RenderLight& d = DeviceLight(7).light;
    EXPECT_EQ(renderer->lights[7].directional, 1);
    EXPECT_EQ(d.Type, D3DLIGHT_DIRECTIONAL);
    // The direction (0, 0, -4) arrives normalised as (0, 0, -1).
    EXPECT_EQ(d.Direction.z, -1.0f);  // normalised
    EXPECT_EQ(d.Diffuse.g, 0.4f);
    EXPECT_EQ(d.Range, 0.0f);
    EXPECT_EQ(d.Attenuation0, 0.0f);
}

TEST_F(LightSlotTest, DisableThenEnableGivesTheSameLight) {
    Open();
    renderer->SetPointLight(0, {4, 5, 6}, 0.3f, 0.6f, 0.9f, 0.01f, 80.0f);
    renderer->EnableLight(0);
    const RenderLight before = DeviceLight(0).light;
    EXPECT_TRUE(DeviceLight(0).enabled);
    EXPECT_EQ(renderer->lights[0].enabled, 1);

    renderer->DisableLight(0);
    EXPECT_FALSE(DeviceLight(0).enabled);
    EXPECT_EQ(renderer->lights[0].enabled, 0);
    EXPECT_EQ(renderer->lightInUse[0], 1);
    renderer->EnableLight(0);
    const RenderLight after = DeviceLight(0).light;
    EXPECT_TRUE(DeviceLight(0).enabled);
    // Disabling keeps the slot in use and its data, so enabling again sends a light identical byte
    // for byte.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// A change of resolution resets the device: every light in use comes back, switched off.
TEST_F(LightSlotTest, SecondInitDeviceIssuesEveryLightDisabled) {
    // Slot 300 shows that slots beyond the searched 64 still reach the device.
    Open();
    renderer->SetPointLight(1, {1, 1, 1}, 1, 1, 1, 0, 10);
    renderer->EnableLight(1);
    renderer->SetDirectionalLight(300, {1, 0, 0}, 0.5f, 0.5f, 0.5f);
    renderer->EnableLight(300);
    ASSERT_EQ(renderer->InitDevice(640, 480, 1), 1);
    // Only the two slots in use are sent again.
    ASSERT_EQ(InnerDevice(Device())->Lights().size(), 2u);
    EXPECT_FALSE(DeviceLight(1).enabled);
    EXPECT_FALSE(DeviceLight(300).enabled);
    EXPECT_EQ(DeviceLight(300).light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_EQ(DeviceLight(1).light.Range, 10.0f);
    EXPECT_EQ(renderer->lights[1].enabled, 0);
    // Every enabled flag was cleared, so the search finds nothing until a light is enabled again.
    EXPECT_EQ(Renderer::NearestLight(renderer.get(), {1, 1, 1}), -1);
    renderer->EnableLight(1);
    EXPECT_EQ(Renderer::NearestLight(renderer.get(), {0, 0, 0}), 1);
}

}  // namespace
