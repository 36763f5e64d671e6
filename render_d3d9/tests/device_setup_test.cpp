/*
 * Opening the renderer at 1024 by 768 records that screen size and leaves adapter 0 selected.
 */
#include <gtest/gtest.h>

#include "render_d3d9/tests/renderer_fixture.h"
#include "render_d3d9/texture_manager.h"

namespace {

using DeviceSetupTest = RendererTest;

}  // namespace

TEST_F(DeviceSetupTest, OpensAtTheAskedSize) {
    Open(1024, 768);
    EXPECT_EQ(renderer->screenWidth, 1024);
    EXPECT_EQ(renderer->screenHeight, 768);
    EXPECT_EQ(renderer->adapter, 0);
}
