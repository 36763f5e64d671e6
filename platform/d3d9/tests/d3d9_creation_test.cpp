#include <gtest/gtest.h>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/d3d9.h"

TEST(D3D9Creation, Placeholder) {
    EXPECT_EQ(Direct3DCreate9(30), nullptr);
}
