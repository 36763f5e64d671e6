/*
 * Loads a chess-board theme and owns the resulting scene. Build first reads every picture and both
 * piece sets into a ThemeFiles and checks them. Any failure returns before the current scene is
 * touched, and the ThemeFiles destructor frees what was read. Only then is the old scene freed and
 * the textures, lights, sky, board mesh, lightmaps and shadow geometries made. LoadTheme tries the
 * wanted theme, then the last one loaded, then theme 0, and fills the two square markers;
 * FreeTheme releases both.
 */
#include "game/board_scene.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "chess/engine.h"
#include "chess/record.h"
#include "engine/image.h"
#include "engine/trace.h"
#include "game/board_meshes.h"
#include "game/image_file.h"
#include "game/options.h"
#include "game/scene_internal.h"
#include "game/themes.h"
#include "render_common/lightmap_cells.h"
#include "renderer_interface.h"
#include "shaderscript/builtin_scripts.h"

BoardScene g_boardScene;
RenderGeometry g_markerRed;
RenderGeometry g_markerBlue;

namespace {

// Side of the three plain 32 x 32 textures made from one scratch buffer.
constexpr int32_t kScratchSide = 32;
constexpr uint32_t kThemeAlpha = 115;  // the alpha of theme pictures that have none of their own
constexpr int32_t kLoadedLightmapSize = 128;
constexpr int32_t kMaxPieceVertices = 65535;  // 16-bit indices
// A piece set whose largest radius is below this counts as having no size.
constexpr float kSmallestSet = 1e-6f;

// The pictures of a theme folder, in the order Build turns them into textures.
enum ThemePicture { kEnviro, kWhiteSquare, kWhiteSquareBump, kBlackSquare, kBlackSquareBump, kFond, kBoard,
                    kBoardBump, kWhitePieces, kBlackPieces, kPictureCount };
struct PictureFile {
    const char* name;
    uint8_t alphaMode;
    bool heightMap;
};
// alphaMode is passed unchanged to the image loader. heightMap marks the pictures that are kept at
// one byte a pixel and turned into normal maps.
const PictureFile kPictures[kPictureCount] = {
    {"enviro", 6, false}, {"dblanc", 6, false}, {"dblanc_bump", 6, true}, {"dnoir", 6, false},
    {"dnoir_bump", 6, true}, {"fond", 0, false}, {"board", 6, false}, {"board_bump", 6, true},
    {"pblanc", 6, false}, {"pnoir", 6, false}};

// An outer square of side 1 and an inner square of side 0.94. The eight triangles, two per side,
// fill the thin band between them, drawing a square outline.
const float kMarkerCorners[8][2] = {{-0.5f, -0.5f},   {0.5f, -0.5f},  {0.5f, 0.5f},  {-0.5f, 0.5f},
                                    {-0.47f, -0.47f}, {0.47f, -0.47f}, {0.47f, 0.47f}, {-0.47f, 0.47f}};
const uint16_t kMarkerTriangles[8][3] = {{0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                         {2, 3, 7}, {2, 7, 6}, {7, 3, 0}, {7, 0, 4}};

// Everything a theme reads from its files, read and checked before anything is built.
struct ThemeFiles {
    Image pictures[kPictureCount];
    SceneFile detailSet;
    SceneFile lowSet;

    // Frees what was read when Build returns early. The piece sets handed to the scene are
    // replaced by empty ones first, so only records still held here are freed.
    ~ThemeFiles() {
        for (Image& image : pictures) std::free(image.pixels);
        detailSet.FreeRecords();
        lowSet.FreeRecords();
    }
};

// Long paths are cut short to fit the 700-byte message.
void Fail(const char* what, const char* path) {
    char text[700];
    std::snprintf(text, sizeof text, "theme: %s: %s", path, what);
    Trace(text);
}

// A colour picture becomes RGBA; a height map one byte a pixel (the red channel of a colour one).
// Both must be square: the textures are made square from their width.
bool ReadPicture(const char* folder, const PictureFile& file, Image* image) {
    char path[600];
    std::snprintf(path, sizeof path, "%s/%s.png", folder, file.name);
    LoadImageFile(path, image, file.alphaMode);
    if (!image->pixels || image->width == 0) {
        Fail("missing or unreadable picture", path);
        return false;
    }
    if (image->width != image->height) {
        Fail("picture is not square", path);
        return false;
    }
    // Compacts in place, keeping the red byte. Pixel i reads byte 4i, which is never below i, and
    // writes only byte i, so no byte is overwritten before it is read.
    if (file.heightMap && !image->isGrey) {
        const size_t count = static_cast<size_t>(image->width) * image->height;
        for (size_t i = 0; i < count; i++) image->pixels[i] = image->pixels[i * 4];
        image->isGrey = 1;
    } else if (!file.heightMap && image->isGrey) {
        ConvertGreyToRgba(image);
        if (!image->pixels) {
            Fail("out of memory", path);
            return false;
        }
    }
    return true;
}

// Recentres, turns, scales and flips every piece so that the set's largest piece has radius 1 and
// every piece stands on y = 0 rising towards -y; false for a set of no size.
bool PrepareSetMeshes(SceneFile* set) {
    float largest = 0;
    for (SimpleListNode<SceneNode>* n = set->nodes.first; n; n = n->next) {
        if (!n->data.mesh) continue;
        n->data.mesh->Recenter();
        largest = std::max(largest, n->data.mesh->BoundingRadius());
    }
    // The negated >= also rejects a NaN radius.
    if (!(largest >= kSmallestSet)) return false;
    // A largest radius of 2.5 gives a scale of 0.4.
    const float scale = 1.0f / largest;
    for (SimpleListNode<SceneNode>* n = set->nodes.first; n; n = n->next) {
        MeshObject* mesh = n->data.mesh;
        if (!mesh) continue;
        Matrix4 turn;
        turn.RotateEuler(0, -90, 0);
        mesh->Transform(turn, turn);
        // Negating y below is a mirror, which reverses face winding. Swapping the second and third
        // corner of each face (index, vertex pointer and uv together) turns it back.
        for (int32_t f = 0; f < mesh->faceCount; f++) {
            MeshFace& face = mesh->faces[f];
            std::swap(face.vertexIndex[1], face.vertexIndex[2]);
            std::swap(face.vertex[1], face.vertex[2]);
            std::swap(face.cornerUv[1], face.cornerUv[2]);
        }
        // top ends as the largest y after the flip. Subtracting it puts that point on y = 0 and
        // all others below it, towards -y.
        float top = -1000.0f;
        for (int32_t v = 0; v < mesh->vertexCount; v++) {
            Vector3& p = mesh->vertices[v].position;
            p.Set(p.x * scale, -p.y * scale, p.z * scale);
            top = std::max(top, p.y);
        }
        for (int32_t v = 0; v < mesh->vertexCount; v++) mesh->vertices[v].position.y -= top;
        mesh->LinkFaceVertices();
        mesh->ComputeWeldedNormalsPerGroup();
        // Recomputed after scaling and shifting, since the mesh's extent has changed.
        mesh->boundingRadius = mesh->BoundingRadius();
    }
    return true;
}

// Reads a piece set and prepares its meshes: false for a file that cannot be read, a set without
// one of the six pieces, a piece too large for 16-bit indices or a set of no size.
bool ReadPieceSet(const char* path, SceneFile* set) {
    set->renderer = &g_renderer;
    if (!set->Load(path)) {
        // The set's own failure text is used when it has one.
        Fail(set->failure[0] ? set->failure : "missing or unreadable piece set", path);
        return false;
    }
    set->SetBuildFlag(0, 0);
    set->SetBuildFlag(1, 1);
    set->SetBuildFlag(2, 0);
    set->Build(0, "");
    // Type 0 is skipped. Every type from 1 up must have a node whose mesh has vertices and faces.
    for (int32_t type = 1; type < kPieceTypes; type++) {
        SceneNode* node = set->FindNode(g_boardScene.pieceNodeNames[type]);
        if (!node || !node->mesh || node->mesh->vertexCount <= 0 || node->mesh->faceCount <= 0) {
            Fail("piece set lacks a piece", path);
            return false;
        }
    }
    for (SimpleListNode<SceneNode>* n = set->nodes.first; n; n = n->next) {
        if (n->data.mesh && n->data.mesh->vertexCount > kMaxPieceVertices) {
            Fail("piece too large", path);
            return false;
        }
    }
    if (!PrepareSetMeshes(set)) {
        Fail("piece set has no size", path);
        return false;
    }
    return true;
}

// The two render geometries of every node: the first carries the reflective shader (or the
// renderer's environment-map effect), the second is the plain lit piece.
void BuildPieceGeometries(SceneFile* set) {
    // Without render-target support, reflection is switched off for the theme, so every first
    // geometry takes the environment-effect path.
    if (!g_renderer.renderTargetSupport) g_boardScene.themeReflection = 0;
    for (SimpleListNode<SceneNode>* n = set->nodes.first; n; n = n->next) {
        SceneNode& node = n->data;
        if (!node.mesh) continue;
        node.geometry1 = new RenderGeometry;
        node.geometry1->AttachRenderer(&g_renderer);
        if (g_boardScene.themeReflection) {
            node.geometry1->FromMesh(node.mesh, kPieceFlags);
            // A non-null result is traced, and the geometry is kept either way.
            const char* result = node.geometry1->LoadShader(PieceShaderScript);
            if (result) Trace(result);
        } else {
            node.geometry1->FromMesh(node.mesh, kPieceFlags | kEnvironmentEffect);
        }
        node.geometry2 = new RenderGeometry;
        node.geometry2->AttachRenderer(&g_renderer);
        node.geometry2->FromMesh(node.mesh, kPieceFlags);
    }
}

int32_t ColourTexture(const Image& image, int flags) {
    // The side is the width, which ReadPicture has checked equals the height.
    return g_renderer.CreateTexture(static_cast<int>(image.width), image.pixels, static_cast<int>(image.width),
                                    flags);
}

int32_t NormalMap(const Image& image) {
    return CreateNormalMapTexture(image.pixels, static_cast<int32_t>(image.width),
                                  static_cast<int32_t>(image.height));
}

void FillMarker(RenderGeometry* marker, float r, float g, float b) {
    marker->AttachRenderer(&g_renderer);
    marker->flags = kColouredFlags;
    // 8 vertices and 24 indices, making 8 triangles with half alpha.
    marker->CreateSingle(8, 24);
    marker->LockIndices();
    marker->LockVertices();
    for (int v = 0; v < 8; v++) marker->SetVertexPosition(v, kMarkerCorners[v][0], 0, kMarkerCorners[v][1]);
    for (int v = 0; v < 8; v++) marker->SetVertexColorRgba(v, r, g, b, 0.5f);
    for (int t = 0; t < 8; t++) {
        marker->SetTriangle(t, kMarkerTriangles[t][0], kMarkerTriangles[t][1], kMarkerTriangles[t][2]);
    }
    marker->UnlockIndices();
    marker->UnlockVertices();
}

// The theme built last, tried again when another theme fails to load; -1 none.
int32_t g_loadedTheme = -1;

// Builds theme t from the g_themes tables. Without high detail, both sets come from the low list,
// so the same file is read twice.
bool LoadThemeNumber(int32_t t) {
    if (!ThemeUsable(t)) {
        char text[64];
        std::snprintf(text, sizeof text, "theme: theme %d is not set", static_cast<int>(t));
        Trace(text);
        return false;
    }
    char folder[600], low[600], detail[600];
    std::snprintf(detail, sizeof detail, "data/themes/misc/%s", g_options.highDetail == 1 ? g_themes.high[t]
                                                                                          : g_themes.low[t]);
    std::snprintf(low, sizeof low, "data/themes/misc/%s", g_themes.low[t]);
    std::snprintf(folder, sizeof folder, "data/themes/%s", g_themes.dir[t]);
    const uint8_t previousReflection = g_boardScene.themeReflection;
    // Reflection is on only when the text is exactly ON.
    g_boardScene.themeReflection = g_themes.ref[t] && std::strcmp(g_themes.ref[t], "ON") == 0 ? 1 : 0;
    if (!g_boardScene.Build(folder, kLoadedLightmapSize, low, detail)) {
        // Build fails only before it frees the old scene, so the old reflection setting is
        // restored to match the scene still in place.
        g_boardScene.themeReflection = previousReflection;
        return false;
    }
    g_loadedTheme = t;
    return true;
}

}  // namespace

BoardScene::BoardScene() {
    // All three positions start with the en-passant fields at -1 instead of the zero default.
    for (ChessPosition* p : {&displayedPosition, &animationStart, &animationEnd}) {
        *p = ChessPosition{};
        p->enPassantPawn = -1;
        p->enPassantSide = -1;
    }
    // From here on, each rebuilt engine position is copied into the displayed positions.
    g_positionRebuiltHook = TakeRebuiltPosition;
}

void TakeRebuiltPosition() {
    const ChessPosition& p = g_chessEngine.gamePosition;
    for (ChessPosition* copy :
         {&g_boardScene.displayedPosition, &g_boardScene.animationStart, &g_boardScene.animationEnd}) {
        // The same position goes into all three, so an animation's start and end agree.
        std::copy(std::begin(p.board), std::end(p.board), copy->board);
        // Copies the first 32 entries of the pieces array, taken as one flat run.
        std::copy(&p.pieces[0][0], &p.pieces[0][0] + 32, &copy->pieces[0][0]);
        copy->status[0] = p.status[0];
        copy->status[1] = p.status[1];
    }
    g_boardScene.shadowsBuilt = 0;
}

const char* PieceNodeName(int32_t type) {
    // Returns nullptr for any type outside 1 to kPieceTypes - 1.
    if (type < 1 || type >= kPieceTypes) return nullptr;
    return g_boardScene.pieceNodeNames[type];
}

bool BoardScene::Build(const char* folder, int32_t size, const char* lowSetPath, const char* detailSetPath) {
    ThemeFiles files;
    g_imageAlpha = kThemeAlpha;
    for (int i = 0; i < kPictureCount; i++) {
        if (!ReadPicture(folder, kPictures[i], &files.pictures[i])) return false;
    }
    if (!ReadPieceSet(detailSetPath, &files.detailSet) || !ReadPieceSet(lowSetPath, &files.lowSet)) return false;

    // Build cannot fail past this point, so the old scene is freed only now.
    if (Built()) Free();
    std::vector<uint8_t> scratch(kScratchSide * kScratchSide * 4);
    shadowsBuilt = 0;

    detailSet = files.detailSet;
    // Emptied so the ThemeFiles destructor does not free the records the scene now holds.
    files.detailSet = SceneFile{};
    BuildPieceGeometries(&detailSet);
    lowSet = files.lowSet;
    files.lowSet = SceneFile{};
    BuildPieceGeometries(&lowSet);

    // These positions also drive the lightmap bake below, so they must be set before it.
    lightPositions[0].Set(-10, -10, 0);
    lightPositions[1].Set(5, -5, 1);
    for (int light = 0; light < 2; light++) {
        g_renderer.SetPointLight(light, lightPositions[light], 1, 1, 1, 0, 20);
        g_renderer.EnableLight(light);
    }
    g_renderer.SetAmbient(0.2f, 0.2f, 0.3f);
    lightmapColor.Set(1, 1, 1, 1);

    boardOutline.MakeQuad(7.0f);
    lightReflection.AttachRenderer(&g_renderer);
    lightReflection.flags = kColouredFlags;
    lightReflection.CreateSingle(kReflectionVertices, kReflectionIndices);

    lightmapSize = size;
    SetLightmapGridDivisor(size);
    g_renderer.SetState(kStateTextureCreation, kMipmapOn);
    g_imageAlpha = kThemeAlpha;

    const Image* p = files.pictures;
    environmentTexture = ColourTexture(p[kEnviro], 1);
    squareTextures[0] = ColourTexture(p[kWhiteSquare], 1);
    squareNormalMaps[0] = NormalMap(p[kWhiteSquareBump]);
    squareTextures[1] = ColourTexture(p[kBlackSquare], 1);
    squareNormalMaps[1] = NormalMap(p[kBlackSquareBump]);

    domeMesh.MakeSphere(10.0f, 16);
    MeshObject* sphere = BuildEnvironmentSphere(20, 20, 20, 0);
    domeGeometry.AttachRenderer(&g_renderer);
    domeGeometry.FromMesh(&domeMesh, kLitFlags);
    for (int32_t v = 0; v < sphere->vertexCount; v++) {
        // Shaded along z. For z = 10, c = 1 and the grey is 0.5; for z = 0, c = 0.5 and the grey
        // is 0.0625; z of -10 or less gives black.
        const float c = 0.05f * sphere->vertices[v].position.z + 0.5f;
        const float g = 0.5f * std::clamp(c * c * c, 0.0f, 1.0f);
        sphere->vertices[v].colour.Set(g, g, g, 1);
    }
    // The built sphere is copied into skyMesh and then freed.
    sphere->CopyTo(&skyMesh);
    sphere->Release();
    delete sphere;
    skyGeometry.AttachRenderer(&g_renderer);
    skyGeometry.FromMesh(&skyMesh, kLitFlags);

    backgroundTexture = ColourTexture(p[kFond], 0);
    // Clamping is turned off for the board and piece textures made after this.
    g_renderer.SetState(kStateTextureCreation, kClampOff);
    boardTexture = ColourTexture(p[kBoard], 1);
    boardNormalMap = NormalMap(p[kBoardBump]);

    // One scratch buffer gives three textures in turn: grey with all four bytes 100, one with only
    // the first byte of each pixel set to 100, and all zero.
    std::fill(scratch.begin(), scratch.end(), uint8_t{100});
    greyTexture = g_renderer.CreateTexture(kScratchSide, scratch.data(), kScratchSide, 0);
    std::fill(scratch.begin(), scratch.end(), uint8_t{0});
    for (size_t i = 0; i < scratch.size(); i += 4) scratch[i] = 100;
    redTexture = g_renderer.CreateTexture(kScratchSide, scratch.data(), kScratchSide, 0);
    pieceTextures[0] = ColourTexture(p[kWhitePieces], 1);
    pieceTextures[1] = ColourTexture(p[kBlackPieces], 1);
    std::fill(scratch.begin(), scratch.end(), uint8_t{0});
    blackTexture = g_renderer.CreateTexture(kScratchSide, scratch.data(), kScratchSide, 0);

    BuildFlareMeshes();
    boardMesh = BuildBoardMesh(1.0f, 8);
    // Baked before the two geometries are built, so they come from a mesh that already holds its
    // uv2 and lightmap pages.
    BakeBoardLightmap(boardMesh, 1.0f, 8);
    boardBumpGeometry = g_renderer.BuildLightmappedGeometry(boardMesh, kBumpBoardFlags);
    boardGeometry = g_renderer.BuildLightmappedGeometry(boardMesh, kLitFlags);
    boardMesh->position.Set(0, 0, 0);
    boardMesh->rotation.Set(0, 0, 0);
    boardInstance.Init(boardMesh, 0, 0, 0);

    for (int32_t i = 0; i < kScenePieces; i++) {
        // Each scene piece gets one shadow geometry per light.
        for (RenderGeometry* shadow : {&light1Shadows[i], &light0Shadows[i]}) {
            shadow->AttachRenderer(&g_renderer);
            shadow->flags = kLitFlags;
            shadow->CreateSingle(kShadowVertices, kShadowIndices);
        }
    }
    return true;
}

void BoardScene::Free() {
    // A scene without a board mesh counts as not built. boardMesh is cleared just below, so a
    // second Free does nothing.
    if (!boardMesh) return;
    boardMesh->Release();
    delete boardMesh;
    boardMesh = nullptr;
    boardInstance.tree.Free();
    boardInstance.mesh = nullptr;

    for (int32_t texture : {squareTextures[0], squareTextures[1], squareNormalMaps[0], squareNormalMaps[1],
                            backgroundTexture, pieceTextures[0], pieceTextures[1], boardTexture, boardNormalMap,
                            blackTexture, redTexture, greyTexture, environmentTexture}) {
        g_renderer.DeleteTexture(texture);
    }
    boardOutline.Release();
    for (RenderGeometry** geometry : {&boardBumpGeometry, &boardGeometry}) {
        if (!*geometry) continue;
        (*geometry)->Release();
        delete *geometry;
        *geometry = nullptr;
    }
    g_renderer.FreeLightmaps();

    flareDisc.Release();
    glowRing.Release();
    skyGeometry.Release();
    domeGeometry.Release();
    lightReflection.Release();
    domeMesh.Release();
    skyMesh.Release();
    detailSet.Clear();
    lowSet.Clear();
    // Reset to empty after Clear, so a later Build starts from empty sets.
    detailSet = SceneFile{};
    lowSet = SceneFile{};
    for (RenderGeometry& shadow : light1Shadows) shadow.Release();
    for (RenderGeometry& shadow : light0Shadows) shadow.Release();
}

bool LoadTheme() {
    const int32_t wanted = g_options.theme;
    // If wanted theme 3 fails after theme 1 was loaded, theme 1 is tried next and then theme 0. No
    // theme is tried twice in one call.
    bool loaded = LoadThemeNumber(wanted);
    if (!loaded && g_loadedTheme >= 0 && g_loadedTheme != wanted) loaded = LoadThemeNumber(g_loadedTheme);
    if (!loaded && wanted != 0 && g_loadedTheme != 0) loaded = LoadThemeNumber(0);
    if (!loaded) {
        Trace("theme: no theme could be loaded");
        return false;
    }
    // The markers are filled only after a theme has loaded.
    FillMarker(&g_markerRed, 1, 0, 0);
    FillMarker(&g_markerBlue, 0, 0, 1);
    return true;
}

void FreeTheme() {
    g_markerRed.Release();
    g_markerBlue.Release();
    g_boardScene.Free();
}
