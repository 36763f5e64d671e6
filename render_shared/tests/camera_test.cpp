/*
 * Checks the renderer's camera setup on a test device. It covers the perspective matrix built from
 * the projection distance and the screen size, the view matrix with its second column negated, and
 * the world matrix passed through unchanged. It also covers the ambient colour packed into bytes
 * and the pick point on the ray through a screen pixel. The fixture fixes the screen at 1024 x 768
 * so that every expected scale follows from it, and it reads each transform back from the inner
 * device.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render_shared/tests/renderer_on_device.h"
#include "renderer_interface.h"
#include "renderer_test_device.h"

namespace {

class CameraTest : public RendererOnDeviceTest {
protected:
    void SetUp() override {
        RendererOnDeviceTest::SetUp();
        // With this size, the default distance of 768 gives a y scale of 2 x 768 / 768 = 2 and an
        // x scale of 2 x 768 / 1024 = 1.5.
        renderer->screenWidth = 1024;
        renderer->screenHeight = 768;
    }
    const D3DMATRIX& Transform(D3DTRANSFORMSTATETYPE state) const {
        return InnerDevice(device)->Transform(state);
    }

    // Copies the 16 floats in order, so the arrays below are written row by row, with the
    // translation in elements 12 to 14.
    static Matrix4 Rows(const float (&rows)[16]) {
        Matrix4 m;
        for (int i = 0; i < 16; i++) m.m[i] = rows[i];
        return m;
    }
    // Element i is compared with row i / 4, column i % 4, within 1e-5 to allow for the computed
    // scales.
    static void ExpectMatrix(const D3DMATRIX& actual, const float (&expected)[16]) {
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(actual.m[i / 4][i % 4], expected[i], 1e-5f) << "element " << i;
    }
};

// Perspective from the screen height and the projection distance: y scale = 2 x distance / height.
TEST_F(CameraTest, ProjectionFromTheProjectionDistance) {
    struct Case {
        float distance, aspectFactor;
        int renderTargetState, screenOption;
        float xScale, yScale;
    };
    // First case: y = 2 x 500 / 768 = 1000 / 768, and x is that times 768 / 1024, which gives 1000
    // / 1024.
    const Case cases[] = {
        {500.0f, 1.0f, 13, 1, 1000.0f / 1024.0f, 1000.0f / 768.0f},  // fov 2 atan(0.768), 75.05 degrees
        {768.0f, 1.0f, 13, 1, 1.5f, 2.0f},                           // the default: 53.13 degrees
        {768.0f, 2.0f, 13, 0, 0.75f, 2.0f},                          // the aspect factor widens
        {768.0f, 1.0f, 14, 0, 2.0f, 2.0f},                           // a render target: square
        {768.0f, 1.0f, 40, 0, 2.0f, 2.0f},
        {768.0f, 1.0f, 14, 1, 1.5f, 2.0f},  // unless kOptionScreen keeps the aspect
    };
    for (const Case& c : cases) {
        renderer->projectionDistance = c.distance;
        renderer->aspectFactor = c.aspectFactor;
        renderer->renderTargetState = c.renderTargetState;
        renderer->options.Find(kOptionScreen)->value = c.screenOption;
        renderer->nearClip = 1.0f;
        renderer->farClip = 101.0f;
        // World and view are set to a non-identity matrix so that the checks below show
        // SetProjection resets both to identity.
        const D3DMATRIX junk = {{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1}}};
        device->SetTransform(D3DTS_WORLD, &junk);
        device->SetTransform(D3DTS_VIEW, &junk);
        renderer->SetProjection();
        // q = far / (far - near) = 101 / 100; the third row ends in 1, and the fourth holds -near
        // x q, which is -q because near is 1.
        const float q = 101.0f / 100.0f;
        ExpectMatrix(Transform(D3DTS_PROJECTION),
                     {c.xScale, 0, 0, 0, 0, c.yScale, 0, 0, 0, 0, q, 1, 0, 0, -q, 0});
        ExpectMatrix(Transform(D3DTS_WORLD), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        ExpectMatrix(Transform(D3DTS_VIEW), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    }
    renderer->renderTargetState = 13;
    renderer->projectionDistance = 500.0f;
    renderer->SetProjection();
    // The vertical field of view is 2 atan(1 / y scale), and 2 atan(0.768) comes to about 75.05
    // degrees.
    EXPECT_NEAR(2.0 * std::atan(1.0 / Transform(D3DTS_PROJECTION).m[1][1]) * 180.0 / M_PI, 75.05, 0.01);
}

TEST_F(CameraTest, ViewMirrorsTheSecondColumnAndWorldIsTakenAsItIs) {
    const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    renderer->SetViewMatrix(Rows(m));
    // Only the second column changes sign: elements 2, 6, 10 and 14 come back negated.
    ExpectMatrix(Transform(D3DTS_VIEW), {1, -2, 3, 4, 5, -6, 7, 8, 9, -10, 11, 12, 13, -14, 15, 16});
    renderer->SetWorldMatrix(Rows(m));
    ExpectMatrix(Transform(D3DTS_WORLD), m);
    renderer->SetViewMatrix(Matrix4());
    // Even an identity view comes back with -1 in row 1, column 1.
    ExpectMatrix(Transform(D3DTS_VIEW), {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST_F(CameraTest, AmbientIsTruncatedToBytes) {
    renderer->SetAmbient(1.0f, 0.5f, 0.0f);
    // Each channel is scaled by 255 and truncated, so 0.5 gives 127 (0x7F), not 128.
    EXPECT_EQ(InnerDevice(device)->RenderState(D3DRS_AMBIENT), 0x00FF7F00u);
    EXPECT_EQ(renderer->ambient[0], 1.0f);
    EXPECT_EQ(renderer->ambient[1], 0.5f);
    EXPECT_EQ(renderer->ambient[2], 0.0f);
    renderer->SetAmbient(0.2f, 0.4f, 0.6f);
    // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153, which are 0x33, 0x66 and 0x99.
    EXPECT_EQ(InnerDevice(device)->RenderState(D3DRS_AMBIENT), 0x00336699u);
}

// The pick point is one unit in front of the eye along the ray through the pixel.
TEST_F(CameraTest, ScreenToRayThroughTheCentreAndACorner) {
    renderer->SetProjection();  // x scale 1.5, y scale 2
    struct Case {
        float view[16];
        Vector3 centre, topLeft;
    };
    // The centre pixel maps straight ahead, so the point is the eye plus the forward axis. The
    // top-left pixel lies -1 / 1.5 = -2/3 along the view's x axis and -1/2 along its y axis, at
    // depth 1.
    const Case cases[] = {
        // Eye at (4, 5, 6) looking along +z.
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -4, -5, -6, 1}, {4, 5, 7}, {4 - 2.0f / 3, 5 - 0.5f, 7}},
        // Eye at the origin looking along +x.
        {{0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}, {1, 0, 0}, {1, -0.5f, 2.0f / 3}},
    };
    for (const Case& c : cases) {
        renderer->SetViewMatrix(Rows(c.view));
        const Vector3 centre = renderer->ScreenToRay(512, 384);
        EXPECT_NEAR(centre.x, c.centre.x, 1e-5f);
        EXPECT_NEAR(centre.y, c.centre.y, 1e-5f);
        EXPECT_NEAR(centre.z, c.centre.z, 1e-5f);
        const Vector3 corner = renderer->ScreenToRay(0, 0);
        EXPECT_NEAR(corner.x, c.topLeft.x, 1e-5f);
        EXPECT_NEAR(corner.y, c.topLeft.y, 1e-5f);
        EXPECT_NEAR(corner.z, c.topLeft.z, 1e-5f);
    }
}

}  // namespace
