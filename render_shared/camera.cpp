#include <cmath>
#include <cstring>

#include "platform/d3dx/math.h"
#include "renderer_interface.h"

namespace {

D3DMATRIX ToDeviceMatrix(const Matrix4& m) {
    static_assert(sizeof(D3DMATRIX) == sizeof(Matrix4));
    D3DMATRIX out;
    std::memcpy(&out, m.m, sizeof out);
    return out;
}

}  // namespace

void Renderer::SetProjection() {
    if (!device) return;
    const D3DMATRIX identity = ToDeviceMatrix(Matrix4());
    device->SetTransform(D3DTS_WORLD, &identity);
    device->SetTransform(D3DTS_VIEW, &identity);
    const float fov = 2.0f * std::atan(static_cast<float>(screenHeight) / (2.0f * projectionDistance));
    float aspect = static_cast<float>(screenWidth) * aspectFactor / static_cast<float>(screenHeight);
    // A render target is square: it keeps the screen's aspect only when "Screen" asks for it.
    if (renderTargetState != kBackBufferState && options.Get(kOptionScreen) == 0) aspect = 1.0f;
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, fov, aspect, nearClip, farClip);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

void Renderer::SetWorldMatrix(Matrix4 m) {
    if (!device) return;
    const D3DMATRIX world = ToDeviceMatrix(m);
    device->SetTransform(D3DTS_WORLD, &world);
}

// The engine's up direction is -y; mirroring y in the view puts it at the top of the screen.
void Renderer::SetViewMatrix(Matrix4 m) {
    if (!device) return;
    for (int i : {1, 5, 9, 13}) m.m[i] = -m.m[i];
    const D3DMATRIX view = ToDeviceMatrix(m);
    device->SetTransform(D3DTS_VIEW, &view);
}

void Renderer::SetAmbient(float r, float g, float b) {
    ambient[0] = r;
    ambient[1] = g;
    ambient[2] = b;
    if (device) device->SetRenderState(D3DRS_AMBIENT, ColorByte(r) << 16 | ColorByte(g) << 8 | ColorByte(b));
}

Vector3 Renderer::ScreenToRay(float x, float y) {
    if (!device) return {};
    D3DXMATRIX view;
    D3DXMATRIX projection;
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    const float vx = (2.0f * x / static_cast<float>(screenWidth) - 1.0f) / projection.m[0][0];
    const float vy = -(2.0f * y / static_cast<float>(screenHeight) - 1.0f) / projection.m[1][1];
    // A view without an inverse leaves I zero, so the answer is the origin rather than garbage.
    D3DXMATRIX inverse;
    D3DXMatrixInverse(&inverse, nullptr, &view);
    Vector3 point;
    point.x = vx * inverse.m[0][0] + vy * inverse.m[1][0] + inverse.m[2][0] + inverse.m[3][0];
    point.y = vx * inverse.m[0][1] + vy * inverse.m[1][1] + inverse.m[2][1] + inverse.m[3][1];
    point.z = vx * inverse.m[0][2] + vy * inverse.m[1][2] + inverse.m[2][2] + inverse.m[3][2];
    return point;
}
