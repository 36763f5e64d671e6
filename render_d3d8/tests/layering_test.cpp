// The renderer speaks only to the Direct3D 8 device: no source of it may name the newer interface, its
// headers or the calls that exist only there. Neither renderer includes the other's headers.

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

// The lines of text that include a header under one of the folders.
std::vector<std::string> IncludesUnder(const std::string& text, const std::vector<std::string>& folders) {
    std::vector<std::string> hits;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t quote = line.find('"');
        if (line.rfind("#include", 0) != 0 || quote == std::string::npos) continue;
        for (const std::string& folder : folders) {
            if (line.compare(quote + 1, folder.size() + 1, folder + "/") == 0) hits.push_back(line);
        }
    }
    return hits;
}

// Each program's renderer keeps its own headers: neither includes the other's, and the code both share
// includes neither, so each program builds with its own renderer alone.
TEST(Layering, NoRendererIncludesTheOtherProgramsHeaders) {
    const std::filesystem::path top = std::filesystem::path(ORBIT_SOURCE_DIR);
    const std::vector<std::pair<std::string, std::vector<std::string>>> rules = {
        {"render_d3d9", {"render_d3d8"}},
        {"render_d3d8", {"render_d3d9"}},
        {"render_shared", {"render_d3d9", "render_d3d8"}},
        {"render_common", {"render_d3d9", "render_d3d8", "render_shared"}},
    };
    for (const auto& [folder, forbidden] : rules) {
        int files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".cpp" && extension != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            for (const std::string& hit : IncludesUnder(text.str(), forbidden)) {
                ADD_FAILURE() << entry.path() << ": " << hit;
            }
            ++files;
        }
        EXPECT_GT(files, 5) << folder;
    }
}

TEST(Layering, IncludeCheckFindsAPlantedHeader) {
    const std::string planted = "#include \"render_" + std::string("d3d9/draw_internal.h\"\n");
    EXPECT_EQ(IncludesUnder("#include <cstdint>\n" + planted, {"render_d3d9"}).size(), 1u);
    EXPECT_TRUE(IncludesUnder(planted, {"render_d3d8"}).empty());
    EXPECT_TRUE(IncludesUnder("#include \"render_shared/renderer.h\"\n", {"render_d3d9", "render_d3d8"}).empty());
    // A folder whose name only begins like a forbidden one is not it.
    EXPECT_TRUE(IncludesUnder("#include \"render_d3d9x/a.h\"\n", {"render_d3d9"}).empty());
}

TEST(Layering, CheckFindsAPlantedCall) {
    EXPECT_FALSE(ForbiddenHits("device->" + std::string("SetSampler") + "State(0, x, y);").empty());
    EXPECT_FALSE(ForbiddenHits("#include \"platform/" + std::string("d3d9/d3d9.h\"")).empty());
    EXPECT_TRUE(ForbiddenHits("device->SetTextureStageState(0, D3DTSS_MIPFILTER, 0);").empty());
}

}  // namespace
