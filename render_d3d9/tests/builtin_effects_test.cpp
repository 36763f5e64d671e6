// The order in which this program's built-in effects hear of a lost device and of its reset. What
// both programs' effects do alike is tested in render_shared/tests/builtin_effects_test.cpp.
#include <gtest/gtest.h>

#include <vector>

#include "render_d3d9/builtin_effects.h"
#include "render_shared/tests/builtin_effects_fixture.h"

namespace {

using DeviceEventOrderTest = BuiltInEffectsTest;

TEST_F(DeviceEventOrderTest, LossAndResetReachEveryEffectInOrder) {
    Start();
    ASSERT_TRUE(CreateEnvironmentEffects(*renderer));
    ASSERT_TRUE(CreateTwoTextureEffects(*renderer));
    ASSERT_TRUE(CreateShadowEffects(*renderer));
    Device()->LoseDevice(1);
    renderer->EndFrame();
    EXPECT_FALSE(renderer->BeginFrame());
    EXPECT_FALSE(renderer->BeginFrame());
    const std::vector<int> order = {0, 1, 2, 4, 3, 5, 9, 13, 15, 16, 17, 18, 10, 14, 11, 12};
    for (size_t i = 0; i + 1 < order.size(); i++) {
        SCOPED_TRACE(order[i]);
        ID3DXEffect* a = renderer->effects[order[i]];
        ID3DXEffect* b = renderer->effects[order[i + 1]];
        EXPECT_NE(a->LostSerial(), 0u);
        EXPECT_LT(a->LostSerial(), b->LostSerial());
        EXPECT_LT(a->ResetSerial(), b->ResetSerial());
        EXPECT_LT(renderer->effects[order.back()]->LostSerial(), a->ResetSerial());
    }
    // The techniques stay as they were set.
    EXPECT_STREQ(renderer->effects[kShadowEffect0 + 4]->GetCurrentTechnique(), "T1");
}

}  // namespace
