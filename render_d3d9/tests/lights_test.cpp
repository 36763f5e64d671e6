/*
 * Checks the renderer's two static light searches, the nearest enabled light to a point and the
 * nearest apart from one slot. Only slots 0 to 63 are searched, only an enabled value of exactly 1
 * counts, equal distances keep the lower slot and -1 means none was found.
 */
#include <gtest/gtest.h>

#include <memory>

#include "render_d3d9/renderer.h"

namespace {

class LightSearchTest : public ::testing::Test {
protected:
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

TEST_F(LightSearchTest, NearestEnabledLightAmongTheFirst64) {
    EXPECT_EQ(Nearest({0, 0, 0}), -1);
    // Slots 64 and 500 lie past the searched range, so even at distance 0 they are not found.
    Place(64, 0, 0, 0);
    Place(500, 0, 0, 0);
    EXPECT_EQ(Nearest({0, 0, 0}), -1);

    Place(3, 10, 0, 0);
    Place(7, 0, 5, 0, 0);  // disabled
    Place(9, 0, 0, -4);
    Place(12, 3, 0, 0, 2);  // only an enabled flag of exactly 1 counts
    EXPECT_EQ(Nearest({0, 0, 0}), 9);
    EXPECT_EQ(Nearest({9, 0, 0}), 3);
    EXPECT_EQ(NearestExcept(9, {0, 0, 0}), 3);
    EXPECT_EQ(NearestExcept(3, {9, 0, 0}), 9);
}

TEST_F(LightSearchTest, EqualDistancesKeepTheLowerSlot) {
    Place(20, 0, 0, 2);
    Place(6, 0, 2, 0);
    Place(40, 2, 0, 0);
    EXPECT_EQ(Nearest({0, 0, 0}), 6);
    EXPECT_EQ(NearestExcept(6, {0, 0, 0}), 20);
    // From (0, 0, 0.5) slot 20 is 1.5 away and slot 40 about 2.06, so 20 wins without a tie.
    EXPECT_EQ(NearestExcept(6, {0, 0, 0.5f}), 20);
    Place(20, 0, 0, 2, 0);
    Place(40, 2, 0, 0, 0);
    EXPECT_EQ(NearestExcept(6, {0, 0, 0}), -1);
}

}  // namespace
