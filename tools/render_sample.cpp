// render-sample[-d3d8] [--effects[=FAMILY,...]] OUT.tga: draws the sample scene headless at 800 x 600 in
// the 16-bit mode and saves the frame as a TGA file; --effects adds the objects drawn through the
// built-in effects, all of them or those of the named families ("environment", "twotexture", "shadow",
// "bump", "layered"), so that the two programs can be compared family by family.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/d3d9/backend.h"
#include "tools/gl_backend_holder.h"
#include "tools/render_sample_scene.h"

// The families named in "a,b,...", 0 when a name is unknown.
static unsigned ParseFamilies(const std::string& list) {
    unsigned families = 0;
    size_t at = 0;
    while (at <= list.size()) {
        const size_t end = std::min(list.find(',', at), list.size());
        const std::string name = list.substr(at, end - at);
        if (name == "environment") {
            families |= SampleScene::kEnvironmentFamily;
        } else if (name == "twotexture") {
            families |= SampleScene::kTwoTextureFamily;
        } else if (name == "shadow") {
            families |= SampleScene::kShadowFamily;
        } else if (name == "bump") {
            families |= SampleScene::kBumpFamily;
        } else if (name == "layered") {
            families |= SampleScene::kLayeredFamily;
        } else {
            return 0;
        }
        at = end + 1;
    }
    return families;
}

static int Fail(const char* step) {
    std::fprintf(stderr, "%s: %s\n", kRenderSampleProgram, step);
    return 1;
}

int main(int argc, char** argv) {
    const std::string option = argc == 3 ? argv[1] : "";
    const bool effects = option == "--effects" || option.starts_with("--effects=");
    const unsigned families =
        option.starts_with("--effects=") ? ParseFamilies(option.substr(10)) : SampleScene::kAllFamilies;
    // An output name that starts with '-' is an option this tool does not know (--help among them).
    const bool outIsOption = argv[argc - 1][0] == '-';
    if ((argc != 2 && !effects) || families == 0 || outIsOption) {
        std::fprintf(stderr, "usage: %s [--effects[=environment,twotexture,shadow,bump,layered]] OUT.tga\n",
                     kRenderSampleProgram);
        return 2;
    }
    const char* out = argv[argc - 1];
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static GlBackendHolder backend;
    SetD3D9Backend(backend.get());
    auto renderer = std::make_unique<Renderer>();
    // The shadow volume is counted in the stencil buffer.
    renderer->stencil = effects ? 1 : 0;
    if (renderer->InitDevice(800, 600, 1) != 1) return Fail(("no device: " + backend.LastError()).c_str());
    renderer->SetFullViewport();

    SampleScene scene;
    scene.families = families;
    int result = 0;
    if (effects && !renderer->stencil) {
        result = Fail("the device has no stencil buffer");
    } else if (!scene.Build(*renderer, effects)) {
        result = Fail("the scene could not be built");
    } else if (!scene.DrawFrame(*renderer)) {
        result = Fail("the frame did not begin");
    } else {
        // The screenshot writer names its files in a series; it writes into a folder of its own here.
        std::string folder = (std::filesystem::temp_directory_path() / "render-sample-XXXXXX").string();
        if (!mkdtemp(folder.data())) {
            result = Fail("no temporary folder");
        } else {
            const std::string prefix = folder + "/frame";
            std::error_code error;
            if (!WriteScreenshot(renderer->backBuffer, renderer->backBufferFormat, renderer->screenWidth,
                                 renderer->screenHeight, prefix.c_str())) {
                result = Fail("the frame could not be saved");
            } else if (!std::filesystem::copy_file(prefix + "0000.tga", out,
                                                   std::filesystem::copy_options::overwrite_existing,
                                                   error)) {
                result = Fail(("cannot write " + std::string(out)).c_str());
            }
            std::filesystem::remove_all(folder, error);
        }
    }
    scene.Release();
    renderer->Shutdown();
    renderer.reset();
    SetD3D9Backend(nullptr);
    return result;
}
