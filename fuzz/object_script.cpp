// The object script, run as the front end runs a theme's script: on a cube given as OBJ1, into an
// accumulator of the usual room, and the result built into a mesh.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/object_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<MeshVertex> vertices(kObjectScriptRoom);
    static std::vector<MeshFace> faces(kObjectScriptRoom);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ObjectScript script;
    script.vertices = vertices.data();
    script.faces = faces.data();
    script.vertexCapacity = script.faceCapacity = kObjectScriptRoom;
    MeshObject cube;
    cube.MakeCube(2, 2, 2);
    script.Run(text.c_str(), &cube);
    MeshObject* built = script.BuildMesh();
    built->Release();
    delete built;
    cube.Release();
    return 0;
}
