#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene_file.h"
#include "render_shared/renderer.h"
#include "render_shared/tests/renderer_on_device.h"
#include "render_shared/texture_manager.h"
#include "tools/scene_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RawDeflate(const Bytes& data) {
    z_stream z = {};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, data.size()) + 16);
    z.next_in = const_cast<uint8_t*>(data.data());
    z.avail_in = uInt(data.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void WritePng(const std::string& path, int width, int height, int format, uint8_t value) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    Bytes pixels(PNG_IMAGE_SIZE(image), value);
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) << path;
}

const float kAmbient[3] = {0.1f, 0.2f, 0.3f};
const float kDiffuse[3] = {0.4f, 0.5f, 0.6f};
const float kSpecular[3] = {0.7f, 0.8f, 0.9f};

// Textures: 0 RGBA picture named with folders, 1 missing, 2 grey with a matrix, 3 not square.
// Materials: 0 texture 0; 1 none; 2 texture 1; 3 texture 2 with texture 0 second; 4 texture 3;
// 5 texture index beyond the list. One triangle per material, plus one naming material 9.
Bytes FixtureScene() {
    SceneChunks c;
    c.Texture(1, "art\\maps/rgba.png");
    c.Texture(2, "missing.png");
    const float params[4] = {0, 0, 1, 1};
    const float matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 5, 5, 0, 1};
    c.Texture2(3, "grey.png", 8, 8, params, matrix);
    c.Texture(4, "wide.png");
    const int32_t textures[6][2] = {{0, -1}, {-1, -1}, {1, -1}, {2, 0}, {3, -1}, {7, -1}};
    for (int m = 0; m < 6; m++) c.Material(m, textures[m][0], textures[m][1], kAmbient, kDiffuse, kSpecular);
    std::vector<float> vertices;
    std::vector<uint32_t> faces;
    const uint32_t materials[7] = {0, 1, 2, 3, 4, 5, 9};
    for (uint32_t f = 0; f < 7; f++) {
        for (int k = 0; k < 3; k++) {
            vertices.insert(vertices.end(), {float(f), float(k), 0, 0.25f, 0.125f});
        }
        faces.insert(faces.end(), {3 * f, 3 * f + 1, 3 * f + 2, 0, materials[f]});
    }
    // A vertex shared by a face of material 0, then one of material 3: the last face decides.
    faces.insert(faces.end(), {0, 10, 11, 0, 3});
    c.Mesh(0, 1, "pion", vertices, faces);
    c.End();
    return SceneFileBytes(c.bytes, {}, RawDeflate);
}

class SceneBuildTest : public RendererOnDeviceTest {
protected:
    void SetUp() override {
        RendererOnDeviceTest::SetUp();
        renderer->options.Find("Texture : 32bits")->value = 1;
        folder = std::filesystem::temp_directory_path() /
                 ("scene-build-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
        WritePng((folder / "rgba.png").string(), 4, 4, PNG_FORMAT_RGBA, 0x80);
        WritePng((folder / "grey.png").string(), 8, 8, PNG_FORMAT_GRAY, 0x40);
        WritePng((folder / "wide.png").string(), 8, 4, PNG_FORMAT_RGB, 0x20);
        const Bytes file = FixtureScene();
        scene.renderer = renderer.get();
        ASSERT_TRUE(scene.LoadBytes(file.data(), file.size())) << scene.failure;
        mesh = scene.FindNode("pion")->mesh;
    }
    void TearDown() override {
        scene.Clear();
        std::filesystem::remove_all(folder);
        RendererOnDeviceTest::TearDown();
    }

    std::string Folder() const { return folder.string() + "/"; }
    SceneTexture& Texture(int i) { return scene.textures.At(i)->data; }
    SceneMaterial& Material(int i) { return scene.materials.At(i)->data; }
    TextureObject* Object(int handle) { return renderer->textures->Get(handle); }
    int TextureCount() const { return renderer->textures->objects.count; }
    int Option(const char* name) { return renderer->options.Find(name)->value; }

    std::filesystem::path folder;
    SceneFile scene;
    MeshObject* mesh = nullptr;
};

TEST_F(SceneBuildTest, TexturesOfOneGroup) {
    renderer->options.Find("Texture : clamp")->value = 1;
    renderer->SetTextureGroup(nullptr);
    const int outside = renderer->CreateTexture(4, std::vector<uint8_t>(64, 9).data(), 2, 0);
    scene.Build(7, Folder().c_str());
    EXPECT_STREQ(scene.groupName, "ZUM3D_GROUP_7");

    TextureObject* white = Object(scene.whiteTexture);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white->width, 32);
    for (int y = 0; y < 32; y += 7) {
        for (int x = 0; x < 32; x += 5) EXPECT_EQ(Texel(white->GetDeviceTexture(), 0, x, y) & 0xFFFFFF, 0xFFFFFFu);
    }
    // The folder part of a name is dropped; missing and non-square pictures become white textures.
    struct Expect {
        int width;
        uint8_t alpha;
        uint32_t texel;
    };
    const Expect expected[4] = {{4, 1, 0x80808080}, {32, 0, 0xFFFFFF}, {8, 0, 0x404040}, {32, 0, 0xFFFFFF}};
    for (int i = 0; i < 4; i++) {
        TextureObject* object = Object(Texture(i).handle);
        ASSERT_NE(object, nullptr) << i;
        EXPECT_EQ(object->width, expected[i].width) << i;
        EXPECT_EQ(Texture(i).alpha, expected[i].alpha) << i;
        const uint32_t mask = expected[i].alpha ? 0xFFFFFFFF : 0xFFFFFF;
        EXPECT_EQ(Texel(object->GetDeviceTexture(), 0, 1, 1) & mask, expected[i].texel) << i;
        EXPECT_STREQ(object->groupTag, "ZUM3D_GROUP_7") << i;
    }
    EXPECT_EQ(Option("Texture : mipmap"), 1);
    EXPECT_EQ(Option("Texture : clamp"), 0);
    EXPECT_EQ(renderer->textures->groupTag, nullptr);

    // A second scene under another group leaves the first group's names alone.
    SceneFile other;
    other.renderer = renderer.get();
    other.Build(8, Folder().c_str());
    EXPECT_STREQ(Object(Texture(0).handle)->groupTag, "ZUM3D_GROUP_7");

    renderer->SetTextureGroup("ZUM3D_GROUP_7");
    renderer->DeleteTextureGroup();
    renderer->SetTextureGroup(nullptr);
    for (int i = 0; i < 4; i++) EXPECT_EQ(Object(Texture(i).handle), nullptr) << i;
    EXPECT_EQ(Object(scene.whiteTexture), nullptr);
    EXPECT_NE(Object(other.whiteTexture), nullptr);
    EXPECT_NE(Object(outside), nullptr);
}

TEST_F(SceneBuildTest, MaterialsAndFaces) {
    scene.Build(3, Folder().c_str());
    // A material with a texture colours that texture's material; one without gets its own white
    // texture, and its texture index stays a position in the texture list.
    TextureMaterial* textured = renderer->GetTextureMaterial(Texture(0).handle);
    EXPECT_FLOAT_EQ(textured->ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(textured->diffuse[0], 0.4f);
    EXPECT_FLOAT_EQ(textured->specular[1], 0.8f);
    EXPECT_FLOAT_EQ(textured->specular[3], 1.0f);
    const SceneMaterial& plain = Material(1);
    EXPECT_EQ(plain.textureIndex, -1);
    ASSERT_GE(plain.whiteHandle, 0);
    EXPECT_NE(plain.whiteHandle, scene.whiteTexture);
    EXPECT_FLOAT_EQ(renderer->GetTextureMaterial(plain.whiteHandle)->diffuse[1], 0.5f);

    struct Face {
        int texture, texture2;
        uint8_t flag;
    };
    const Face expected[7] = {
        {Texture(0).handle, 0, 1},              // RGBA texture
        {plain.whiteHandle, 0, 0},              // no texture: the material's white one
        {Texture(1).handle, 0, 0},              // missing file: still its handle
        {Texture(2).handle, Texture(0).handle, 0},
        {Texture(3).handle, 0, 0},
        {5, 0, 0},  // texture index beyond the list: left alone
        {9, 0, 0},  // no such material: left alone
    };
    for (int f = 0; f < 7; f++) {
        EXPECT_EQ(mesh->faces[f].texture, expected[f].texture) << f;
        EXPECT_EQ(mesh->faces[f].texture2, expected[f].texture2) << f;
        EXPECT_EQ(mesh->faces[f].flag, expected[f].flag) << f;
    }
    EXPECT_EQ(scene.FindNode("pion")->twoTextures, 1);
}

TEST_F(SceneBuildTest, TextureCoordinatesFollowTheTextureMatrix) {
    scene.Build(3, Folder().c_str());
    // (u, v) = (0.25, 0.125): identity gives (u, 1 - v); the grey texture's matrix (2u, 1 - 3v).
    struct Expect {
        int vertex;
        int scratch;
        float u, v;
    };
    const Expect expected[] = {
        {1, 0, 0.25f, 0.875f},    // material 0
        {3, -1, 0.25f, 0.125f},   // no texture: untouched
        {9, 2, 0.5f, 0.625f},     // material 3, grey texture's matrix
        {0, 2, 0.5f, 0.625f},     // shared with a later material-3 face: transformed once, by it
        {15, -1, 0.25f, 0.125f},  // material index beyond the list
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(mesh->vertices[e.vertex].scratch, e.scratch) << e.vertex;
        EXPECT_FLOAT_EQ(mesh->vertices[e.vertex].uv.u, e.u) << e.vertex;
        EXPECT_FLOAT_EQ(mesh->vertices[e.vertex].uv.v, e.v) << e.vertex;
    }
}

// The board scene builds with textures and materials off: nothing is created, faces keep their
// material indices, and the coordinates are still transformed.
TEST_F(SceneBuildTest, MeshesOnly) {
    const int before = TextureCount();
    scene.SetBuildFlag(0, 0);
    scene.SetBuildFlag(2, 0);
    scene.Build(0, "");
    EXPECT_EQ(TextureCount(), before);
    EXPECT_EQ(scene.whiteTexture, 0);
    for (int f = 0; f < 7; f++) EXPECT_EQ(mesh->faces[f].texture, f < 6 ? f : 9) << f;
    EXPECT_EQ(mesh->faces[3].texture2, 0);
    EXPECT_EQ(scene.FindNode("pion")->twoTextures, 1);
    EXPECT_FLOAT_EQ(mesh->vertices[9].uv.u, 0.5f);
    EXPECT_FLOAT_EQ(mesh->vertices[9].uv.v, 0.625f);
    EXPECT_FLOAT_EQ(mesh->vertices[1].uv.v, 0.875f);
}

}  // namespace

namespace {

// Clear releases what the scene's user made for its nodes and empties every list; the textures of a
// build stay until their group is deleted.
TEST_F(SceneBuildTest, ClearReleasesTheNodesGeometries) {
    scene.Build(5, Folder().c_str());
    SceneNode* node = scene.FindNode("pion");
    node->geometry1 = new RenderGeometry;
    node->geometry2 = new RenderGeometry;
    const int textures = TextureCount();
    scene.Clear();
    EXPECT_EQ(scene.nodes.count, 0);
    EXPECT_EQ(scene.materials.count, 0);
    EXPECT_EQ(scene.textures.count, 0);
    EXPECT_EQ(TextureCount(), textures);
    scene.Clear();  // a second Clear finds nothing
    EXPECT_EQ(scene.nodes.first, nullptr);
}

}  // namespace
