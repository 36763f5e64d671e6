/*
 * Shared setup for the render geometry tests. RenderGeometryTest opens a 64x64 renderer in SetUp
 * and gives each test one RenderGeometry to fill, which TearDown releases before the base teardown
 * runs. ReadAt reads a typed value out of buffer bytes. SmallMesh builds a one-triangle mesh whose
 * fields all differ, so a test can tell which source field landed at which offset.
 */
#pragma once
// A renderer on the null backend with one render geometry to fill, and a small mesh to fill it from.

#include <cstring>
#include <span>

#include "engine/mesh.h"
#include "render_shared/tests/renderer_fixture.h"
#include "renderer_interface.h"

template <class T>
T ReadAt(std::span<const BYTE> bytes, size_t at) {
    // memcpy reads values at any offset without alignment or aliasing trouble. The caller must
    // keep at + sizeof(T) inside the span, since nothing checks it.
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

class RenderGeometryTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        Open(64, 64);
    }
    void TearDown() override {
        geometry.Release();
        RendererTest::TearDown();
    }

    // Both accessors dereference their buffer, so they may only be used after the geometry has
    // been created.
    std::span<const BYTE> Vertices() const { return geometry.vertexBuffer->Data(); }
    std::span<const BYTE> Indices() const { return geometry.indexBuffer->Data(); }

    // One triangle and a lone fourth vertex, every field distinct.
    static MeshObject* SmallMesh() {
        auto* mesh = new MeshObject;
        mesh->Allocate(4, 1);
        for (int i = 0; i < 4; i++) {
            MeshVertex& v = mesh->vertices[i];
            // Vertex i uses f = i + 1. For example, vertex 1 has position (2, 4, 6), world
            // position (-2, -4, -6) and blend indices 10 to 13. Signs and multiples tell apart
            // fields that might be swapped.
            const float f = static_cast<float>(i + 1);
            v.position.Set(f, 2 * f, 3 * f);
            v.worldPosition.Set(-f, -2 * f, -3 * f);
            v.normal.Set(0, 0, f);
            v.worldNormal.Set(f, 0, 0);
            v.uv = {0.1f * f, 0.2f * f};
            v.uv2 = {0.3f * f, 0.4f * f};
            v.colour = {1.0f, 0.5f, 0.0f, 0.25f};
            for (int k = 0; k < 4; k++) {
                v.blendWeight[k] = 0.125f * (k + 1);
                v.blendIndex[k] = static_cast<std::uint8_t>(10 * i + k);
            }
        }
        MeshFace& face = mesh->faces[0];
        // The face order 2, 0, 1 makes the index order differ from the vertex order. Vertex 3
        // belongs to no face.
        face.vertexIndex[0] = 2;
        face.vertexIndex[1] = 0;
        face.vertexIndex[2] = 1;
        // The corner UVs differ from every per-vertex UV, so a test can tell which source was
        // written.
        face.cornerUv[0] = {0.5f, 0.6f};
        face.cornerUv[1] = {0.7f, 0.8f};
        face.cornerUv[2] = {0.9f, 1.0f};
        face.normal.Set(0, 1, 0);
        return mesh;
    }

    RenderGeometry geometry;
};
