// A scene file's textures and materials as renderer resources, and its meshes prepared for drawing.
// The reader lives in the engine; this half creates textures, so it is built with the renderer.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/png.h"
#include "engine/scene_file.h"
#include "engine/services.h"
#include "engine/trace.h"
#include "renderer_interface.h"

namespace {

constexpr int kWhiteSide = 32;

const uint8_t* WhitePicture() {
    // Built once: 32 × 32 pixels at 4 bytes each is 4096 bytes, every one 255.
    static std::vector<uint8_t> picture(kWhiteSide * kWhiteSide * 4, 255);
    return picture.data();
}

// Textures keep the group name's pointer for as long as they live, which may outlast the scene and
// span later builds under other names: each name is kept once for the whole run.
const char* KeptGroupName(const char* name) {
    static std::set<std::string> names;
    // A std::set keeps its nodes in place, and inserting a name it already holds returns the
    // existing entry, so each name has one lasting pointer.
    return names.insert(name).first->c_str();
}

const char* BaseName(const char* path) {
    // Keeps what follows the last slash or backslash, so "a\\b/c.png" gives "c.png"; a path
    // without either comes back whole.
    const char* base = path;
    for (const char* c = path; *c; c++) {
        if (*c == '\\' || *c == '/') base = c + 1;
    }
    return base;
}

// The picture as square RGBA pixels (grey ones widened); null pixels, traced, when the file does
// not decode or is not square, since the texture is made from a square of the picture's width.
Image LoadSquarePicture(const std::string& path) {
    Image image;
    LoadPngImage(path.c_str(), &image, 0);
    if (!image.pixels) {
        Trace(("scene: texture does not decode: " + path).c_str());
        return image;
    }
    // A zero width is refused too, so no texture is made with side 0.
    if (image.width != image.height || image.width == 0) {
        Trace(("scene: texture is not square: " + path).c_str());
        std::free(image.pixels);
        image.pixels = nullptr;
        return image;
    }
    if (image.isGrey) {
        // Each grey byte becomes R, G and B with alpha 255, so a 4 × 4 grey picture grows from 16
        // to 64 bytes; if malloc fails the pixels end up null, which callers treat as an unusable
        // picture.
        const size_t count = size_t(image.width) * image.height;
        auto* rgba = static_cast<uint8_t*>(std::malloc(count * 4));
        if (rgba) {
            for (size_t i = 0; i < count; i++) {
                rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = image.pixels[i];
                rgba[4 * i + 3] = 255;
            }
        }
        std::free(image.pixels);
        image.pixels = rgba;
        image.isGrey = 0;
        image.hasAlpha = 0;
    }
    return image;
}

// A full texture table gives -1, which would name render target 0: such a texture gets handle 0.
int Checked(int handle) {
    if (handle >= 0) return handle;
    Trace("scene: no free texture slot");
    return 0;
}

int CreateWhite(Renderer* renderer) {
    return Checked(renderer->CreateTexture(kWhiteSide, WhitePicture(), kWhiteSide, 0));
}

void SetColours(Renderer* renderer, int handle, const SceneMaterial& m) {
    TextureMaterial* material = renderer->GetTextureMaterial(handle);
    TextureMaterial::SetColor1(material, m.ambient[0], m.ambient[1], m.ambient[2], 1.0f);
    TextureMaterial::SetColor2(material, m.diffuse[0], m.diffuse[1], m.diffuse[2], 1.0f);
    TextureMaterial::SetColor3(material, m.specular[0], m.specular[1], m.specular[2], 1.0f);
}

void BuildTextures(SceneFile* scene, const char* folder) {
    Renderer* renderer = scene->renderer;
    // Mipmapping is switched on for every texture of the scene, white ones included; clamping is
    // switched off only before a file texture.
    renderer->SetState(kStateTextureCreation, kMipmapOn);
    scene->whiteTexture = CreateWhite(renderer);
    for (ListNode<SceneTexture>* t = scene->textures.first; t; t = t->next) {
        SceneTexture& texture = t->data;
        // The folder is joined straight to the base name, so a folder given without a trailing
        // separator runs into the file name.
        const std::string path = std::string(folder) + BaseName(texture.fileName ? texture.fileName : "");
        if (g_debugLog) Log3D(path.c_str());
        texture.alpha = 0;
        // A missing or unusable file still gets a white texture and alpha 0, so every scene
        // texture ends up with a handle.
        if (!FileExists(path.c_str())) {
            texture.handle = CreateWhite(renderer);
            continue;
        }
        renderer->SetState(kStateTextureCreation, kClampOff);
        Image image = LoadSquarePicture(path);
        if (!image.pixels) {
            texture.handle = CreateWhite(renderer);
            continue;
        }
        const int side = int(image.width);
        texture.handle = Checked(renderer->CreateTexture(side, image.pixels, side, image.hasAlpha ? 1 : 0));
        texture.alpha = image.hasAlpha ? 1 : 0;
        std::free(image.pixels);
    }
}

void BuildMaterials(SceneFile* scene) {
    for (ListNode<SceneMaterial>* n = scene->materials.first; n; n = n->next) {
        SceneMaterial& m = n->data;
        // Colours live on a texture's material, so a material with no texture gets its own white
        // texture to carry them. A material with only a second texture gets no colours here.
        if (m.textureIndex < 0 && m.texture2Index < 0) {
            m.whiteHandle = CreateWhite(scene->renderer);
            SetColours(scene->renderer, m.whiteHandle, m);
        } else if (m.textureIndex >= 0 && m.textureIndex < scene->textures.count) {
            SetColours(scene->renderer, scene->textures.At(m.textureIndex)->data.handle, m);
        }
    }
}

SceneTexture* TextureAt(SceneFile* scene, int32_t index) {
    if (index < 0 || index >= scene->textures.count) return nullptr;
    return &scene->textures.At(index)->data;
}

void PrepareMesh(SceneFile* scene, SceneNode* node) {
    MeshObject* mesh = node->mesh;
    // Without built textures, face.texture keeps the material index it was read with, and only the
    // flags and UVs change.
    const bool texturesBuilt = scene->buildFlags[0] != 0;
    // scratch holds, per vertex, the scene texture whose matrix applies to its UVs, with -1 for
    // none.
    for (int32_t v = 0; v < mesh->vertexCount; v++) mesh->vertices[v].scratch = -1;
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        MeshFace& face = mesh->faces[f];
        const int32_t materialIndex = face.texture;
        if (materialIndex < 0 || materialIndex >= scene->materials.count) continue;
        const SceneMaterial& m = scene->materials.At(materialIndex)->data;
        if (m.textureIndex < 0) {
            face.flag = 0;
            // The last face seen decides: a vertex in a textured face and then in an untextured
            // one ends at -1 and keeps its UVs.
            for (int32_t corner : face.vertexIndex) mesh->vertices[corner].scratch = -1;
            if (texturesBuilt) {
                // The material's own white texture when it has a handle, else the scene's.
                face.texture = int16_t(m.whiteHandle >= 0 ? m.whiteHandle : scene->whiteTexture);
            }
        } else if (SceneTexture* t = TextureAt(scene, m.textureIndex)) {
            face.flag = t->alpha;
            for (int32_t corner : face.vertexIndex) mesh->vertices[corner].scratch = m.textureIndex;
            if (texturesBuilt) face.texture = int16_t(t->handle);
        }
        if (SceneTexture* second = TextureAt(scene, m.texture2Index)) {
            if (texturesBuilt) face.texture2 = int16_t(second->handle);
            // Set whether or not textures were built.
            node->twoTextures = 1;
        }
    }
    for (int32_t v = 0; v < mesh->vertexCount; v++) {
        MeshVertex& vertex = mesh->vertices[v];
        const SceneTexture* t = TextureAt(scene, vertex.scratch);
        if (!t) continue;
        // Row-major: the first two rows carry the 2D part; the translation row is not used.
        const float* M = t->matrix.m;
        const float u = vertex.uv.u;
        const float v2 = vertex.uv.v;
        vertex.uv.u = M[0] * u + M[4] * v2;
        // Only the 2 × 2 part is used, and v is flipped: with the identity matrix, (0.25, 0.25)
        // becomes (0.25, 0.75).
        vertex.uv.v = 1.0f - (M[1] * u + M[5] * v2);
    }
}

}  // namespace

void SceneFile::Build(int groupId, const char* textureFolder) {
    char name[64];
    std::snprintf(name, sizeof name, "ZUM3D_GROUP_%d", groupId);
    BuildResources(name, textureFolder);
}

void SceneFile::BuildResources(const char* name, const char* textureFolder) {
    if (!renderer) {
        Trace("scene: no renderer to build on");
        return;
    }
    // "%s" copies the name as text rather than as a format, truncating it to the buffer.
    std::snprintf(groupName, sizeof groupName, "%s", name);
    // The group is cleared at the end, so textures made after the build do not join it.
    renderer->SetTextureGroup(KeptGroupName(name));
    if (buildFlags[0]) {
        BuildTextures(this, textureFolder ? textureFolder : "");
    } else {
        whiteTexture = 0;
    }
    // Materials come after textures because they colour texture handles. Meshes come last because
    // they read the materials' white handles.
    if (buildFlags[2]) BuildMaterials(this);
    if (buildFlags[1]) {
        for (SimpleListNode<SceneNode>* n = nodes.first; n; n = n->next) {
            if (n->data.mesh) PrepareMesh(this, &n->data);
        }
    }
    renderer->SetTextureGroup(nullptr);
}

void SceneFile::Clear() {
    for (SimpleListNode<SceneNode>* n = nodes.first; n; n = n->next) {
        // Each geometry is released, deleted and nulled, so a second Clear skips it.
        for (RenderGeometry** geometry : {&n->data.geometry1, &n->data.geometry2}) {
            if (!*geometry) continue;
            (*geometry)->Release();
            delete *geometry;
            *geometry = nullptr;
        }
    }
    FreeRecords();
}
