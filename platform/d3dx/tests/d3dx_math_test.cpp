/*
 * Checks the row-vector D3DX matrix helpers against hand-built matrices. Make fills a matrix row
 * by row from sixteen values, and ExpectNear compares every element within a tolerance. The tests
 * cover multiply order with an aliased output, inversion with its determinant, the null result for
 * a singular matrix, and the depth mapping of the left-handed perspective matrix.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx/math.h"

namespace {

D3DXMATRIX Make(std::initializer_list<float> values) {
    D3DXMATRIX m;
    int i = 0;
    // Values fill the matrix row-major: value i lands in row i / 4, column i % 4, so value 12 is
    // m[3][0], the start of the translation row.
    for (float v : values) m.m[i / 4][i % 4] = v, ++i;
    return m;
}

void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << i << "," << j;
}

const D3DXMATRIX kIdentity = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

TEST(D3DXMath, MultiplyIsRowByColumnAndAllowsAliasing) {
    // A translation after a scale: a row vector is scaled first, then moved.
    D3DXMATRIX scale = Make({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    D3DXMATRIX move = Make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1});
    D3DXMATRIX out;
    ASSERT_EQ(D3DXMatrixMultiply(&out, &scale, &move), &out);
    // With row vectors, scale then move keeps the scale's diagonal and copies the move's
    // translation row unchanged.
    ExpectNear(out, Make({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
    // The output is also the first input here, so the multiply must read all of scale before
    // writing any of it.
    D3DXMatrixMultiply(&scale, &scale, &move);
    ExpectNear(scale, out);
}

TEST(D3DXMath, InverseUndoesAViewMatrixAndGivesTheDeterminant) {
    // The upper 3x3 is an orthonormal rotation whose determinant works out to 1, and the bottom
    // row is a translation.
    D3DXMATRIX view = Make({0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 3, -2, 10, 1});
    D3DXMATRIX inverse;
    float det = 0;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &det, &view), &inverse);
    EXPECT_NEAR(det, 1.0f, 1e-6f);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &view, &inverse);
    ExpectNear(product, kIdentity);
    // The camera position is the inverse's translation row.
    D3DXMATRIX scaled = Make({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1});
    ASSERT_NE(D3DXMatrixInverse(&inverse, &det, &scaled), nullptr);
    // The determinant of a diagonal matrix is 2 * 4 * 0.5 = 4, and its inverse takes reciprocals,
    // so m[1][1] is 1 / 4.
    EXPECT_NEAR(det, 4.0f, 1e-6f);
    EXPECT_NEAR(inverse.m[1][1], 0.25f, 1e-7f);
}

TEST(D3DXMath, SingularMatrixHasNoInverseAndLeavesTheOutputAlone) {
    D3DXMATRIX flat = Make({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    D3DXMATRIX out = kIdentity;
    // The second row is twice the first, so the determinant is zero; a null determinant pointer is
    // accepted.
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &flat), nullptr);
    ExpectNear(out, kIdentity);
}

TEST(D3DXMath, PerspectiveMapsNearAndFarToDepthZeroAndOne) {
    D3DXMATRIX p;
    // A fov of pi/2 gives y scale cot(pi/4) = 1, and aspect 2 gives x scale 1 / 2.
    D3DXMatrixPerspectiveFovLH(&p, 3.14159265f / 2, 2.0f, 1.0f, 101.0f);
    EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[0][0], 0.5f, 1e-6f);
    // Perspective divide by w = z * m[2][3]. With zn 1 and zf 101, m[2][2] = 101/100 and m[3][2] =
    // -101/100, so z = 1 gives 0 and z = 101 gives 1.01 * 100 / 101 = 1.
    auto depth = [&](float z) { return (z * p.m[2][2] + p.m[3][2]) / (z * p.m[2][3]); };
    EXPECT_NEAR(depth(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(depth(101.0f), 1.0f, 1e-6f);
    EXPECT_EQ(p.m[3][3], 0.0f);
}

}  // namespace
