// The frame buffers' part of the render geometry in this program: made empty and left to the caller.
#include <cstdlib>

#include "render_common/vertex_formats.h"
#include "render_shared/render_geometry.h"

void FillFirstFrame(RenderGeometry&, const MeshObject&) {}

void RenderGeometry::RestoreFrameBuffer(int frame) {
    CreateVertexBufferForFormat(vertexCapacity, device, &frameBuffers[frame], IsBlendedFormat(formatId),
                                formatId & 15, true, dynamic);
}

void RenderGeometry::DropFrameBuffers() {
    std::free(frameBuffers);
    frameBuffers = nullptr;
    frameCount = 0;
}
