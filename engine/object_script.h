#pragma once

#include <cstdint>

#include "engine/mesh.h"

// The engine's small command language that builds and edits meshes from primitives and mesh
// operations, and the accumulator that collects the resulting geometry in world space.

// The room the owners give the accumulator.
constexpr int32_t kObjectScriptRoom = 200000;

struct ObjectScript {
    // The accumulator: arrays and their room belong to the owner, who sets the counts to 0.
    int32_t vertexCount = 0;
    int32_t faceCount = 0;
    MeshVertex* vertices = nullptr;
    MeshFace* faces = nullptr;
    int32_t vertexCapacity = 0;
    int32_t faceCapacity = 0;
    // The number registers A0 .. A3 and colour registers RGB0 .. RGB3 of the last run.
    float numbers[4] = {};
    float colours[4][3] = {};

    void Run(const char* text, MeshObject* mesh);
    // OBJ1 .. OBJ4 start as copies of m1 .. m4 (empty where null); the given meshes are not changed.
    void Execute(const char* text, MeshObject* m1, MeshObject* m2, MeshObject* m3, MeshObject* m4);
    // Appends the mesh's world-space geometry; a mesh that does not fit is not appended at all.
    void Append(MeshObject* mesh);
    MeshObject* BuildMesh() const;

    static int32_t RegisterCode(const char* word);
    static int32_t CommandCode(const char* word);
};

// The next word from position: up to the next space, newline or CR-LF, or the end of the text, in
// one shared buffer of 1024 bytes (longer words are cut there); position moves past the separator.
const char* ReadWord(const char* text, int32_t* position);
