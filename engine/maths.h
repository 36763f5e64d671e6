#pragma once

// Small value types of the engine. Matrices are row-major with row vectors (p' = p * M), translation
// in m[12..14]; angles handed to the rotation builders are in degrees.

struct Vector2 {
    float u = 0, v = 0;

    void Set(float u_, float v_) {
        u = u_;
        v = v_;
    }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;

    void Set(float x_, float y_, float z_) {
        x = x_;
        y = y_;
        z = z_;
    }
    float Length() const;
    void Normalize();
    void SetPerpendicular(float dx, float dy, float dz, int which);
    float Dot(float ox, float oy, float oz) const { return x * ox + y * oy + z * oz; }
    Vector3 Cross(float ox, float oy, float oz) const {
        return {y * oz - z * oy, z * ox - x * oz, x * oy - y * ox};
    }
    Vector3 Sub(float ox, float oy, float oz) const { return {x - ox, y - oy, z - oz}; }
};

Vector3 ScaleVector3(float s, float x, float y, float z);

struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;

    void Set(float x_, float y_, float z_, float w_) {
        x = x_;
        y = y_;
        z = z_;
        w = w_;
    }
    void SetPoint(float x_, float y_, float z_) { Set(x_, y_, z_, 1.0f); }
};

struct Plane {
    float a = 0, b = 0, c = 0, d = 0;

    float Distance(float x, float y, float z) const { return a * x + b * y + c * z + d; }
    void Normalize();
};

struct PlaneD {
    double a = 0, b = 0, c = 0, d = 0;

    void Set(double a_, double b_, double c_, double d_) {
        a = a_;
        b = b_;
        c = c_;
        d = d_;
    }
    // No zero test: callers only pass planes with a non-zero normal.
    void Normalize();
};

double AbsDouble(double v);

struct Quaternion {
    float w = 0, x = 0, y = 0, z = 0;

    void SetIdentity() {
        w = 1;
        x = y = z = 0;
    }
    float Length() const;
    // No zero test: callers never pass a zero quaternion.
    void Normalize();
};

struct Matrix4 {
    float m[16];

    Matrix4() { SetIdentity(); }
    void SetIdentity();
    void Set(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
             float m9, float m10, float m11, float m12, float m13, float m14, float m15);

    // These post-multiply: M = M * factor.
    void RotateEuler(float x, float y, float z);
    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);
    void RotateByQuaternion(float w, float x, float y, float z);
    void PlaceFacing(float px, float py, float pz, float dx, float dy, float dz);

    // These replace M.
    void SetCamera(float ex, float ey, float ez, float dx, float dy, float dz, float roll);
    void SetShadowProjection(float l0, float l1, float l2, float l3, float p0, float p1, float p2, float p3);

private:
    void PostMultiply(const Matrix4& factor);
};

static_assert(sizeof(Vector2) == 8);
static_assert(sizeof(Vector3) == 12);
static_assert(sizeof(Vector4) == 16);
static_assert(sizeof(Plane) == 16);
static_assert(sizeof(Quaternion) == 16);
static_assert(sizeof(Matrix4) == 64);

Matrix4* MatrixMultiply(Matrix4* out, const Matrix4* a, const Matrix4* b);

// Read by PlaceFacing and SetCamera; (0, -1, 0) until SetUpVector changes it.
extern Vector3 g_upVector;
void SetUpVector(float x, float y, float z);
