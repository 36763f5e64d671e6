/*
 * Small 4x4 float matrix helpers: a product, a Gauss-Jordan inverse and a left-handed perspective
 * projection, each writing through out and returning it.
 */
#include "platform/d3dx/math.h"

#include <cmath>

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // The product goes into r first so that out may alias a or b; writing out directly would
    // overwrite entries still being read.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a->m[i][k] * b->m[k][j];
            r.m[i][j] = sum;
        }
    }
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    // Gauss-Jordan with partial pivoting, in double so that near-singular view matrices stay accurate.
    double a[4][8];
    // Augments m with the identity; the row operations that reduce the left half to the identity
    // turn the right half into the inverse.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            a[i][j] = m->m[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    }
    double det = 1.0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row)
            if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
        // A column that is exactly zero at and below the diagonal means no inverse; out is
        // untouched because it is written only at the end.
        if (a[pivot][col] == 0.0) return nullptr;
        if (pivot != col) {
            for (int j = 0; j < 8; ++j) std::swap(a[pivot][j], a[col][j]);
            // Each row swap flips the determinant's sign, so det ends as that sign times the
            // product of the pivots.
            det = -det;
        }
        const double p = a[col][col];
        det *= p;
        for (int j = 0; j < 8; ++j) a[col][j] /= p;
        for (int row = 0; row < 4; ++row) {
            if (row == col) continue;
            const double f = a[row][col];
            if (f == 0.0) continue;
            for (int j = 0; j < 8; ++j) a[row][j] -= f * a[col][j];
        }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out->m[i][j] = static_cast<float>(a[i][j + 4]);
    if (determinant) *determinant = static_cast<float>(det);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zNear, float zFar) {
    const float yScale = 1.0f / std::tan(fovY * 0.5f);
    const float xScale = yScale / aspect;
    // With m[2][3] = 1 the output w is view z, so depth is q − zNear·q/z: zNear 1 and zFar 101
    // give q 1.01, depth 0 at z 1 and 1 at z 101.
    const float q = zFar / (zFar - zNear);
    *out = D3DXMATRIX();
    out->m[0][0] = xScale;
    out->m[1][1] = yScale;
    out->m[2][2] = q;
    out->m[2][3] = 1.0f;
    out->m[3][2] = -zNear * q;
    return out;
}
