// The renderer speaks only to the Direct3D 8 device: no source of it may name the newer interface, its
// headers or the calls that exist only there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Split so that this file does not match itself when the patterns are looked for elsewhere.
const std::vector<std::string>& ForbiddenWords() {
    static const std::vector<std::string> words = {
        std::string("platform/") + "d3d9",
        std::string("platform/d3dx/") + "d3dx9.h",
        std::string("Direct3D") + "Create9",
        std::string("IDirect3DDevice") + "9",
        std::string("IDirect3D") + "9",
        std::string("IDirect3DTexture") + "9",
        std::string("SetSampler") + "State",
        std::string("GetSampler") + "State",
        std::string("Set") + "FVF",
        std::string("D3D") + "SAMP_",
        std::string("VertexDeclaration") + "9",
        std::string("D3DCAPS") + "9",
    };
    return words;
}

std::vector<std::string> ForbiddenHits(const std::string& text) {
    std::vector<std::string> hits;
    for (const std::string& word : ForbiddenWords()) {
        if (text.find(word) != std::string::npos) hits.push_back(word);
    }
    return hits;
}

TEST(Layering, RendererSourcesNameOnlyTheOlderInterface) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RENDER_D3D8_SOURCE_DIR)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_TRUE(ForbiddenHits(text.str()).empty())
            << entry.path() << " names " << ForbiddenHits(text.str()).front();
        ++files;
    }
    EXPECT_GT(files, 10);
}

TEST(Layering, CheckFindsAPlantedCall) {
    EXPECT_FALSE(ForbiddenHits("device->" + std::string("SetSampler") + "State(0, x, y);").empty());
    EXPECT_FALSE(ForbiddenHits("#include \"platform/" + std::string("d3d9/d3d9.h\"")).empty());
    EXPECT_TRUE(ForbiddenHits("device->SetTextureStageState(0, D3DTSS_MIPFILTER, 0);").empty());
}

}  // namespace
