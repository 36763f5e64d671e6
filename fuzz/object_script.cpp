// The object script, run as the front end runs a theme's script: on a cube given as OBJ1, and the
// result built into a mesh. The accumulator has a tenth of the usual room: the ADD command clears a
// second accumulator of the same room in every run, and scripts that outgrow it are covered all the
// sooner.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/object_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr int32_t kRoom = kObjectScriptRoom / 10;
    static std::vector<MeshVertex> vertices(kRoom);
    static std::vector<MeshFace> faces(kRoom);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ObjectScript script;
    script.vertices = vertices.data();
    script.faces = faces.data();
    script.vertexCapacity = script.faceCapacity = kRoom;
    MeshObject cube;
    cube.MakeCube(2, 2, 2);
    script.Run(text.c_str(), &cube);
    MeshObject* built = script.BuildMesh();
    built->Release();
    delete built;
    cube.Release();
    return 0;
}
