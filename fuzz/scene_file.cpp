// Scene files from memory, once with plain and once with welded normals, each load into a fresh scene
// whose records are then freed.
#include <cstddef>
#include <cstdint>

#include "engine/scene_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint8_t welded : {0, 1}) {
        SceneFile scene;
        scene.weldedNormals = welded;
        scene.LoadBytes(data, size);
        scene.FindNode("pion");
        scene.FreeRecords();
    }
    return 0;
}
