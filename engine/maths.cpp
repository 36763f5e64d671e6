/*
 * Implements the vector, plane, quaternion and matrix operations declared in maths.h. The matrix
 * builders make a factor matrix and multiply it onto the current one through PostMultiply.
 * MatrixMultiply writes into a temporary first, so its output may be one of its inputs.
 * PlaceFacing and SetCamera both read the shared g_upVector, which SetUpVector changes. SetCamera
 * replaces the whole matrix and then post-multiplies a roll rotation onto it.
 */
#include "engine/maths.h"

#include <cmath>

Vector3 g_upVector = {0.0f, -1.0f, 0.0f};

void SetUpVector(float x, float y, float z) {
    g_upVector.Set(x, y, z);
}

float Vector3::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void Vector3::Normalize() {
    float length = Length();
    if (length > 0.0f) {
        float inverse = 1.0f / length;
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
}

namespace {

// Builds the frame (v, w) around d from an up direction, swapping the up axes when d lies along it.
void PerpendicularFrame(Vector3 d, Vector3 up, float parallelLimit, Vector3* v, Vector3* w) {
    float dot = d.Dot(up.x, up.y, up.z);
    // When d is almost parallel to up, the axes of up are rotated to (z, x, y), so (0, -1, 0)
    // becomes (0, 0, -1). The component of up along d is then subtracted, which needs d to be
    // already normalized.
    if (std::fabs(dot) > parallelLimit) {
        up = {up.z, up.x, up.y};
        dot = d.Dot(up.x, up.y, up.z);
    }
    *v = up.Sub(dot * d.x, dot * d.y, dot * d.z);
    v->Normalize();
    *w = d.Cross(v->x, v->y, v->z);
    w->Normalize();
}

}  // namespace

void Vector3::SetPerpendicular(float dx, float dy, float dz, int which) {
    Vector3 d = {dx, dy, dz};
    d.Normalize();
    Vector3 v, w;
    // Uses the fixed up (0, -1, 0) rather than g_upVector, with the looser limit 0.999. A which of
    // 0 gives v, and any other value gives w.
    PerpendicularFrame(d, {0.0f, -1.0f, 0.0f}, 0.999f, &v, &w);
    *this = which == 0 ? v : w;
}

Vector3 ScaleVector3(float s, float x, float y, float z) {
    return {s * x, s * y, s * z};
}

void Plane::Normalize() {
    float length = std::sqrt(a * a + b * b + c * c);
    if (length > 0.0f) {
        a /= length;
        b /= length;
        c /= length;
        d /= length;
    }
}

void PlaneD::Normalize() {
    double length = std::sqrt(a * a + b * b + c * c);
    a /= length;
    b /= length;
    c /= length;
    d /= length;
}

double AbsDouble(double v) {
    return v < 0 ? -v : v;
}

float Quaternion::Length() const {
    return std::sqrt(w * w + x * x + y * y + z * z);
}

void Quaternion::Normalize() {
    float length = Length();
    w /= length;
    x /= length;
    y /= length;
    z /= length;
}

void Matrix4::SetIdentity() {
    // i % 5 == 0 is true only for indices 0, 5, 10 and 15, which form the diagonal.
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Matrix4::Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                  float m9, float m10, float m11, float m12, float m13, float m14, float m15) {
    const float values[16] = {m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15};
    for (int i = 0; i < 16; i++) m[i] = values[i];
}

Matrix4* MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b) {
    // Results go into this buffer first, so out may be the same matrix as a or b.
    float result[16];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            // Element 4r + c is row r of a dotted with column c of b.
            result[4 * r + c] = a->m[4 * r] * b->m[c] + a->m[4 * r + 1] * b->m[4 + c] +
                                a->m[4 * r + 2] * b->m[8 + c] + a->m[4 * r + 3] * b->m[12 + c];
        }
    }
    for (int i = 0; i < 16; i++) out->m[i] = result[i];
    return out;
}

void Matrix4::PostMultiply(const Matrix4& factor) {
    Matrix4 product;
    MatrixMultiply(&product, this, &factor);
    *this = product;
}

void Matrix4::RotateEuler(float x, float y, float z) {
    // Converts degrees to radians (pi / 180).
    const float toRadians = 0.017453292f;
    float cx = std::cos(x * toRadians), sx = std::sin(x * toRadians);
    float cy = std::cos(y * toRadians), sy = std::sin(y * toRadians);
    float cz = std::cos(z * toRadians), sz = std::sin(z * toRadians);
    Matrix4 r;
    r.Set(cy * cz, -cy * sz, sy, 0,                                     //
          sx * sy * cz + cx * sz, cx * cz - sx * sy * sz, -sx * cy, 0,  //
          sx * sz - cx * sy * cz, cx * sy * sz + sx * cz, cx * cy, 0,   //
          0, 0, 0, 1);
    PostMultiply(r);
}

void Matrix4::Translate(float x, float y, float z) {
    Matrix4 t;
    // With row vectors, the translation sits in the fourth row.
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    PostMultiply(t);
}

void Matrix4::Scale(float x, float y, float z) {
    Matrix4 s;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    PostMultiply(s);
}

void Matrix4::RotateByQuaternion(float w, float x, float y, float z) {
    Matrix4 q;
    // The formula gives a pure rotation only for a unit quaternion, so the caller must normalize
    // first.
    q.Set(1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,  //
          2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,  //
          2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0,  //
          0, 0, 0, 1);
    PostMultiply(q);
}

void Matrix4::PlaceFacing(float px, float py, float pz, float dx, float dy, float dz) {
    Vector3 d = {dx, dy, dz};
    d.Normalize();
    const Vector3& up = g_upVector;
    float dot = d.Dot(up.x, up.y, up.z);
    // There is no parallel fallback here. When d lies exactly along up, u comes out as zero, and
    // Normalize leaves it zero.
    Vector3 u = up.Sub(dot * d.x, dot * d.y, dot * d.z);
    u.Normalize();
    Vector3 w = d.Cross(u.x, u.y, u.z);
    w.Normalize();
    Matrix4 p;
    // The rows are the local axes u, w and d, followed by the position, so a local point p maps to
    // p * M in the placed frame.
    p.Set(u.x, u.y, u.z, 0, w.x, w.y, w.z, 0, d.x, d.y, d.z, 0, px, py, pz, 1);
    PostMultiply(p);
}

void Matrix4::SetCamera(float ex, float ey, float ez, float dx, float dy, float dz, float roll) {
    Matrix4 t;
    t.m[12] = -ex;
    t.m[13] = -ey;
    t.m[14] = -ez;
    Vector3 d = {dx, dy, dz};
    d.Normalize();
    Vector3 v, w;
    PerpendicularFrame(d, g_upVector, 0.9999f, &v, &w);
    Matrix4 view;
    // The frame vectors are stored as columns, which is the transpose of an orthonormal frame and
    // so its inverse rotation.
    view.Set(v.x, w.x, d.x, 0, v.y, w.y, d.y, 0, v.z, w.z, d.z, 0, 0, 0, 0, 1);
    // The eye moves to the origin first and then rotates into the frame; this replaces M instead
    // of multiplying onto it.
    MatrixMultiply(this, &t, &view);
    // The roll is applied about z with 90 degrees added.
    RotateEuler(0, 0, roll + 90.0f);
}

void Matrix4::SetShadowProjection(float l0, float l1, float l2, float l3, float p0, float p1, float p2,
                                  float p3) {
    const float l[4] = {l0, l1, l2, l3};
    const float p[4] = {p0, p1, p2, p3};
    // For a row point x, x * M = s x - (x·p) l. Dotting this with p gives s(x·p) - (x·p)(l·p) = 0,
    // so every projected point lies on plane p.
    float s = l0 * p0 + l1 * p1 + l2 * p2 + l3 * p3;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) m[4 * i + j] = (i == j ? s : 0.0f) - p[i] * l[j];
    }
}
