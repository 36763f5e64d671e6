/*
 * Draws every queued 2D triangle in one user-pointer call, then empties the batch; nothing is
 * drawn without triangles, buffer or device.
 */
#include "render_common/batch2d.h"

#include "renderer_interface.h"

void Renderer::Flush2D() {
    if (batch2D.triangleCount <= 0 || !batch2D.vertices || !device) return;
    SetVertexFormat(device, kFvf2D);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(batch2D.triangleCount),
                            batch2D.vertices.get(), sizeof(Vertex2D));
    batch2D.triangleCount = 0;
}
