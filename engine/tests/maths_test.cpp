/*
 * Checks the vector, plane, quaternion and 4x4 matrix helpers against hand-worked numbers.
 * Matrices are sixteen floats that act on row vectors, so a point maps as p * M with its
 * translation in elements 12 to 14, and TransformPoint reads that layout. The camera and
 * perpendicular builders read the global up vector, so tests that change it hold an UpVectorGuard,
 * whose destructor puts back the default (0, -1, 0) whatever the order in which tests run.
 */
#include "engine/maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kTolerance = 1e-5f;

// Compares all sixteen elements with an absolute tolerance and names the failing index.
void ExpectMatrixNear(const Matrix4& actual, const float (&expected)[16]) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(actual.m[i], expected[i], kTolerance) << "element " << i;
}

// p' = p * M for a point (w = 1).
Vector3 TransformPoint(const Matrix4& m, Vector3 p) {
    // Drops the fourth column and never divides by w, so it only suits matrices with no projective
    // part.
    return {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
            p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
            p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
}

void ExpectVectorNear(Vector3 actual, Vector3 expected) {
    EXPECT_NEAR(actual.x, expected.x, kTolerance);
    EXPECT_NEAR(actual.y, expected.y, kTolerance);
    EXPECT_NEAR(actual.z, expected.z, kTolerance);
}

// The destructor also runs when an ASSERT leaves the test early, so the default up vector is
// always restored.
struct UpVectorGuard {
    ~UpVectorGuard() { SetUpVector(0, -1, 0); }
};

TEST(Maths, NewMatrixIsIdentityAndDefaultUpPointsDown) {
    Matrix4 m;
    ExpectMatrixNear(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(g_upVector.x, 0.0f);
    EXPECT_EQ(g_upVector.y, -1.0f);
    EXPECT_EQ(g_upVector.z, 0.0f);
}

TEST(Maths, VectorOperations) {
    Vector3 a = {1, 2, 3};
    // The dot product is 4 + 10 + 18 = 32, and the cross product is (2*6 - 3*5, 3*4 - 1*6, 1*5 -
    // 2*4) = (-3, 6, -3).
    EXPECT_FLOAT_EQ(a.Dot(4, 5, 6), 32.0f);
    ExpectVectorNear(a.Cross(4, 5, 6), {-3, 6, -3});
    ExpectVectorNear(a.Sub(1, 1, 1), {0, 1, 2});
    // The first argument is the factor applied to (1, -2, 3).
    ExpectVectorNear(ScaleVector3(2, 1, -2, 3), {2, -4, 6});

    Vector3 v = {3, 0, 4};
    EXPECT_FLOAT_EQ(v.Length(), 5.0f);
    v.Normalize();
    ExpectVectorNear(v, {0.6f, 0, 0.8f});

    // A zero vector stays zero instead of turning into NaN.
    Vector3 zero;
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
}

TEST(Maths, PlanesAndQuaternions) {
    Plane p = {0, 2, 0, -4};
    // Unnormalised, the distance is 2*5 - 4 = 6; dividing by the normal's length 2 gives b = 1, d
    // = -2 and distance 3.
    EXPECT_FLOAT_EQ(p.Distance(7, 5, 1), 6.0f);
    p.Normalize();
    EXPECT_FLOAT_EQ(p.b, 1.0f);
    EXPECT_FLOAT_EQ(p.d, -2.0f);
    EXPECT_FLOAT_EQ(p.Distance(7, 5, 1), 3.0f);

    // With a zero normal, Normalize leaves the plane as it was, d included.
    Plane zero;
    zero.d = 5;
    zero.Normalize();
    EXPECT_EQ(zero.d, 5.0f);

    PlaneD pd;
    pd.Set(0, 0, -3, 6);
    pd.Normalize();
    EXPECT_DOUBLE_EQ(pd.c, -1.0);
    EXPECT_DOUBLE_EQ(pd.d, 2.0);
    EXPECT_DOUBLE_EQ(AbsDouble(-2.5), 2.5);

    // In brace order 3 lands in y, and normalising by the length 5 turns it into 0.6.
    Quaternion q = {0, 0, 3, 4};
    EXPECT_FLOAT_EQ(q.Length(), 5.0f);
    q.Normalize();
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    q.SetIdentity();
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.z, 0.0f);
}

TEST(Maths, RotateEulerIsInDegrees) {
    Matrix4 m;
    // A positive angle about z sends the x axis to (0, -1, 0), which is the first row.
    m.RotateEuler(0, 0, 90);
    ExpectMatrixNear(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

    Matrix4 x;
    x.RotateEuler(90, 0, 0);
    ExpectVectorNear(TransformPoint(x, {0, 1, 0}), {0, 0, -1});
    Matrix4 y;
    y.RotateEuler(0, 90, 0);
    ExpectVectorNear(TransformPoint(y, {1, 0, 0}), {0, 0, 1});

    // All three angles together, against the product of the factors worked out by hand:
    // (30, 45, 60) degrees.
    Matrix4 r;
    r.RotateEuler(30, 45, 60);
    // 30 degrees is 0.5235988 radians, so sx = 0.5 and sz = sin 60 = cos 30; for 45 degrees sin
    // and cos are both sqrt(0.5); cz = cos 60 = 0.5.
    float cx = std::cos(0.5235988f), sx = 0.5f, cy = std::sqrt(0.5f), sy = cy, cz = 0.5f,
          sz = std::cos(0.5235988f);
    ExpectMatrixNear(r, {cy * cz, -cy * sz, sy, 0, sx * sy * cz + cx * sz, cx * cz - sx * sy * sz, -sx * cy,
                         0, sx * sz - cx * sy * cz, cx * sy * sz + sx * cz, cx * cy, 0, 0, 0, 0, 1});
}

// Each call post-multiplies, M = M * Op, so under p * M the earlier call acts on the point first.
TEST(Maths, OperationsPostMultiply) {
    // Translate then rotate: the point goes through the translation first.
    Matrix4 m;
    m.Translate(1, 0, 0);
    m.RotateEuler(0, 0, 90);
    // (0, 0, 0) is translated to (1, 0, 0), then the 90 degree turn sends it to (0, -1, 0); (1, 0,
    // 0) goes through (2, 0, 0) to (0, -2, 0).
    ExpectVectorNear(TransformPoint(m, {0, 0, 0}), {0, -1, 0});
    ExpectVectorNear(TransformPoint(m, {1, 0, 0}), {0, -2, 0});

    Matrix4 s;
    s.Scale(2, 3, 4);
    s.Translate(1, 1, 1);
    // (1, 1, 1) is scaled to (2, 3, 4), then translated to (3, 4, 5).
    ExpectVectorNear(TransformPoint(s, {1, 1, 1}), {3, 4, 5});

    Matrix4 a, b, out;
    // Set fills m[0] to m[15] in order, so each group of four is a row.
    a.Set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    b.Set(2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1);
    EXPECT_EQ(MatrixMultiply(&out, &a, &b), &out);
    // out = a * b: row (1, 2, 3, 4) of a against b's columns gives 2 + 4 = 6, 3, 2 and 4.
    ExpectMatrixNear(out, {6, 3, 2, 4, 18, 7, 6, 8, 30, 11, 10, 12, 42, 15, 14, 16});
}

TEST(Maths, RotateByQuaternionMatchesEulerRotation) {
    // A quarter turn about z: (w, z) = (cos 45, sin 45).
    float h = std::sqrt(0.5f);
    Matrix4 q;
    q.RotateByQuaternion(h, 0, 0, h);
    // The quaternion's quarter turn sends x to +y, which matches an Euler angle of -90, so the two
    // take opposite signs.
    ExpectVectorNear(TransformPoint(q, {1, 0, 0}), {0, 1, 0});
    Matrix4 e;
    e.RotateEuler(0, 0, -90);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(q.m[i], e.m[i], kTolerance);
}

TEST(Maths, PlaceFacingOrientsThirdAxisAlongDirection) {
    Matrix4 m;
    m.PlaceFacing(1, 2, 3, 0, 0, 5);
    // u = up with its d component removed = (0, -1, 0); w = d x u = (1, 0, 0).
    ExpectMatrixNear(m, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});

    Matrix4 parallel;
    // The direction (0, 2, 0) is parallel to the up vector, so both side rows come out zero; only
    // the normalised direction and the zero translation remain.
    parallel.PlaceFacing(0, 0, 0, 0, 2, 0);
    ExpectMatrixNear(parallel, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
}

TEST(Maths, SetCameraBuildsViewMatrix) {
    UpVectorGuard guard;
    // Eye at (0, 0, -10) looking along +z: v = (0, -1, 0), w = (1, 0, 0), then the 90 degree roll
    // that the builder adds.
    Matrix4 view;
    // Filling every element with 5 makes the checks fail unless SetCamera overwrites the matrix
    // instead of composing with it.
    view.Set(5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5);
    view.SetCamera(0, 0, -10, 0, 0, 3, 0);
    // The origin lies 10 units ahead on the view axis.
    ExpectVectorNear(TransformPoint(view, {0, 0, 0}), {0, 0, 10});
    ExpectVectorNear(TransformPoint(view, {1, 0, -10}), {1, 0, 0});
    ExpectVectorNear(TransformPoint(view, {0, -1, -10}), {0, -1, 0});

    // Looking straight along the up direction uses the permuted up (0, 0, -1).
    Matrix4 down;
    down.SetCamera(0, 0, 0, 0, -1, 0, -90);
    ExpectVectorNear(TransformPoint(down, {0, -1, 0}), {0, 0, 1});
    ExpectVectorNear(TransformPoint(down, {0, 0, -1}), {1, 0, 0});

    // Later SetCamera calls build from this up vector; the guard restores the default afterwards.
    SetUpVector(1, 0, 0);
    Matrix4 side;
    side.SetCamera(0, 0, 0, 0, 0, 1, -90);
    ExpectVectorNear(TransformPoint(side, {1, 0, 0}), {1, 0, 0});
}

TEST(Maths, SetPerpendicularUsesConstantUp) {
    UpVectorGuard guard;
    SetUpVector(1, 0, 0);
    Vector3 v;
    // Directions of length 1 and 2 give unit results, so the length of the direction is divided
    // out.
    v.SetPerpendicular(0, 1, 0, 0);
    ExpectVectorNear(v, {0, 0, -1});
    v.SetPerpendicular(0, 1, 0, 1);
    ExpectVectorNear(v, {-1, 0, 0});
    v.SetPerpendicular(0, 0, 2, 0);
    ExpectVectorNear(v, {0, -1, 0});
    v.SetPerpendicular(0, 0, 2, 1);
    ExpectVectorNear(v, {1, 0, 0});
}

TEST(Maths, ShadowProjectionPutsPointsOnThePlane) {
    // Directional light straight down onto the ground plane y = 0.
    Matrix4 m;
    // w = 0 makes the light directional, pointing straight down; the plane (0, 1, 0, 0) is y = 0.
    m.SetShadowProjection(0, -1, 0, 0, 0, 1, 0, 0);
    ExpectMatrixNear(m, {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1});

    // Point light at (0, 10, 0) onto y = 0: the point (1, 5, 0) casts its shadow at (2, 0, 0).
    Matrix4 p;
    p.SetShadowProjection(0, 10, 0, 1, 0, 1, 0, 0);
    float q[4] = {1, 5, 0, 1}, out[4] = {};
    for (int j = 0; j < 4; j++) {
        // Multiplies the row vector by the full 4x4 matrix, and the checks below divide by w.
        for (int i = 0; i < 4; i++) out[j] += q[i] * p.m[4 * i + j];
    }
    // A ray from (0, 10, 0) through (1, 5, 0) drops 5 units for each unit in x, so it meets y = 0
    // at x = 2.
    EXPECT_NEAR(out[0] / out[3], 2.0f, kTolerance);
    EXPECT_NEAR(out[1] / out[3], 0.0f, kTolerance);
    EXPECT_NEAR(out[2] / out[3], 0.0f, kTolerance);
}

}  // namespace
