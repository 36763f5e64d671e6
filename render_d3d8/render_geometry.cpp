// The frame buffers' part of the render geometry in this program: the first frame filled from the mesh,
// and each frame's bytes kept for the refill after a reset.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/mesh.h"
#include "render_common/vertex_formats.h"
#include "render_shared/renderer.h"

// Nothing else ever fills the one frame buffer of a tweened mesh: it starts as the base vertices, with
// the positions of the mesh's first morph frame when it has one.
void FillFirstFrame(RenderGeometry& g, const MeshObject& mesh) {
    if (g.frameCount < 1 || !g.lockedVertices) return;
    const size_t stride = static_cast<size_t>(VertexStride(g.formatId));
    std::vector<std::uint8_t> bytes(g.lockedVertices, g.lockedVertices + stride * g.vertexCapacity);
    if (mesh.morphFrameCount > 0 && mesh.morphFrames[0]) {
        for (int i = 0; i < g.vertexCapacity; i++) {
            std::memcpy(bytes.data() + stride * i, &mesh.morphFrames[0][i].position, sizeof(Vector3));
        }
    }
    WriteFrame(g, 0, bytes.data());
}

void RenderGeometry::RestoreFrameBuffer(int frame) {
    CreateVertexBufferForFormat(vertexCapacity, device, &frameBuffers[frame], IsBlendedFormat(formatId),
                                formatId & 15, true, dynamic);
    // A frame buffer comes back with its vertices, or tweening would pull every vertex to the origin.
    if (static_cast<size_t>(frame) < extras.frameCopies.size() && !extras.frameCopies[frame].empty()) {
        const std::vector<std::uint8_t> bytes = extras.frameCopies[frame];
        WriteFrame(*this, frame, bytes.data());
    }
}

void WriteFrame(RenderGeometry& g, int frame, const std::uint8_t* bytes) {
    if (frame < 0 || frame >= g.frameCount || !g.frameBuffers) return;
    const size_t size = static_cast<size_t>(VertexStride(g.formatId)) * static_cast<size_t>(g.vertexCapacity);
    std::vector<std::vector<std::uint8_t>>& copies = g.extras.frameCopies;
    if (g_hardwareVertexProcessing) {
        if (copies.size() < static_cast<size_t>(g.frameCount)) copies.resize(g.frameCount);
        copies[frame].assign(bytes, bytes + size);
    }
    IDirect3DVertexBuffer8* buffer = g.frameBuffers[frame];
    void* locked = nullptr;
    if (!buffer || size == 0 || FAILED(buffer->Lock(0, static_cast<UINT>(size), &locked, 0)) || !locked)
        return;
    std::memcpy(locked, bytes, size);
    buffer->Unlock();
}

void RenderGeometry::DropFrameBuffers() {
    std::free(frameBuffers);
    frameBuffers = nullptr;
    extras.frameCopies.clear();
    frameCount = 0;
}
