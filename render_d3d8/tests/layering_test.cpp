// The renderer speaks only to the Direct3D 8 device: no source of it may name the newer interface, its
// headers or the calls that exist only there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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
    // Enough files that the folder was really read; most of the renderer's code is in the shared folder.
    EXPECT_GT(files, 5);
}

// Text of each .cpp and .h file directly in the folder.
std::vector<std::pair<std::string, std::string>> SourceTexts(const std::filesystem::path& folder) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (extension != ".cpp" && extension != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        texts.emplace_back(entry.path().string(), text.str());
    }
    return texts;
}

// The code compiled into this renderer from the shared folder, and its interface headers, obey the same
// rule.
TEST(Layering, SharedRendererSourcesNameNoInterface) {
    const std::filesystem::path top(RENDER_D3D8_SOURCE_DIR);
    int files = 0;
    for (const auto& folder : {top / "interface", top / ".." / "render_shared"}) {
        for (const auto& [name, text] : SourceTexts(folder)) {
            EXPECT_TRUE(ForbiddenHits(text).empty()) << name << " names " << ForbiddenHits(text).front();
            ++files;
        }
    }
    EXPECT_GE(files, 7);
}

// The program-neutral library calls no device: it includes neither program's device header nor a
// renderer's.
TEST(Layering, CommonLibraryIncludesNoDevice) {
    const std::filesystem::path common =
        std::filesystem::path(RENDER_D3D8_SOURCE_DIR) / ".." / "render_common";
    const std::vector<std::string> words = {"d3d9/d3d9.h", "d3d8/d3d8.h", "d3dx", "renderer.h", "IDirect3D"};
    int files = 0;
    for (const auto& [name, text] : SourceTexts(common)) {
        for (const std::string& word : words) {
            EXPECT_EQ(text.find(word), std::string::npos) << name << " names " << word;
        }
        ++files;
    }
    EXPECT_GE(files, 10);
}

TEST(Layering, CheckFindsAPlantedCall) {
    EXPECT_FALSE(ForbiddenHits("device->" + std::string("SetSampler") + "State(0, x, y);").empty());
    EXPECT_FALSE(ForbiddenHits("#include \"platform/" + std::string("d3d9/d3d9.h\"")).empty());
    EXPECT_TRUE(ForbiddenHits("device->SetTextureStageState(0, D3DTSS_MIPFILTER, 0);").empty());
}

}  // namespace
