// Our piece sets and theme pictures, read back with the game's own readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/image.h"
#include "engine/png.h"
#include "engine/scene_file.h"
#include "tools/piece_sets.h"
#include "tools/theme_pictures.h"

namespace {

// ORBIT_RUNTIME_DIR has to be defined when this test is compiled; every set and picture path is
// built from it.
const std::string kRuntime = ORBIT_RUNTIME_DIR;
const std::string kSets = kRuntime + "/data/themes/misc/";
const char* const kSetFiles[] = {"classic_high.scn", "classic_low.scn", "modern_high.scn", "modern_low.scn"};

// A file that cannot be opened yields an empty vector, so a byte comparison fails rather than the
// test stopping.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Detail level is judged by "_low" anywhere in the file name.
bool IsLow(const std::string& file) {
    return file.find("_low") != std::string::npos;
}

// scene is declared before ok, so it is constructed before Load runs in ok's initialiser. The
// destructor frees the records even after a failed load.
struct LoadedSet {
    SceneFile scene;
    bool ok;
    explicit LoadedSet(const std::string& file) : ok(scene.Load((kSets + file).c_str())) {}
    ~LoadedSet() { scene.FreeRecords(); }
};

Vector3 Sub(const Vector3& a, const Vector3& b) {
    return a.Sub(b.x, b.y, b.z);
}

// Each undirected edge, with coincident positions taken as one point, must be used by exactly two
// faces in opposite directions. Returns the number of edges that are not.
int OpenEdges(const MeshObject& mesh) {
    // Positions are matched by exact float equality. Each directed edge must occur once, and its
    // reverse once. Two faces running a→b in the same direction give that edge a count of 2, and
    // each directed edge is checked separately, so one bad undirected edge can add 2 to the
    // result.
    std::map<std::tuple<float, float, float>, int> ids;
    auto id = [&](int32_t v) {
        const Vector3& p = mesh.vertices[v].position;
        return ids.emplace(std::tuple{p.x, p.y, p.z}, int(ids.size())).first->second;
    };
    std::map<std::pair<int, int>, int> directed;
    for (int32_t f = 0; f < mesh.faceCount; f++) {
        for (int k = 0; k < 3; k++) {
            directed[{id(mesh.faces[f].vertexIndex[k]), id(mesh.faces[f].vertexIndex[(k + 1) % 3])}]++;
        }
    }
    int open = 0;
    for (const auto& [edge, count] : directed) {
        auto reverse = directed.find({edge.second, edge.first});
        if (count != 1 || reverse == directed.end() || reverse->second != 1) open++;
    }
    return open;
}

// Starts at 1e9, so a mesh with no faces reports 1e9.
float SmallestArea(const MeshObject& mesh) {
    float smallest = 1e9f;
    for (int32_t f = 0; f < mesh.faceCount; f++) {
        const int32_t* c = mesh.faces[f].vertexIndex;
        const Vector3 a = mesh.vertices[c[0]].position;
        const Vector3 u = Sub(mesh.vertices[c[1]].position, a), w = Sub(mesh.vertices[c[2]].position, a);
        smallest = std::min(smallest, 0.5f * u.Cross(w.x, w.y, w.z).Length());
    }
    return smallest;
}

// The shells of a mesh: faces joined through shared corner positions. Pieces are made of shells that
// may pass through each other (a knight's head set into its base).
std::vector<std::vector<int32_t>> Shells(const MeshObject& mesh) {
    // This is a union-find over faces. The first face touching each exact position is remembered,
    // and each later face at that position is joined to it; root() halves paths as it climbs.
    // Shells come out ordered by root index, each with its faces in ascending order.
    std::map<std::tuple<float, float, float>, int32_t> firstFace;
    std::vector<int32_t> parent(mesh.faceCount);
    for (int32_t f = 0; f < mesh.faceCount; f++) parent[f] = f;
    auto root = [&](int32_t f) {
        while (parent[f] != f) f = parent[f] = parent[parent[f]];
        return f;
    };
    for (int32_t f = 0; f < mesh.faceCount; f++) {
        for (int32_t c : mesh.faces[f].vertexIndex) {
            const Vector3& p = mesh.vertices[c].position;
            auto [it, added] = firstFace.emplace(std::tuple{p.x, p.y, p.z}, f);
            if (!added) parent[root(f)] = root(it->second);
        }
    }
    std::map<int32_t, std::vector<int32_t>> byRoot;
    for (int32_t f = 0; f < mesh.faceCount; f++) byRoot[root(f)].push_back(f);
    std::vector<std::vector<int32_t>> shells;
    for (auto& [r, faces] : byRoot) shells.push_back(std::move(faces));
    return shells;
}

// How many times a shell winds around p: 1 inside a closed shell whose faces are wound so that the
// engine's face normal points out, 0 outside (sum of solid angles over 4 pi).
double Winding(const MeshObject& mesh, const std::vector<int32_t>& shell, const Vector3& p) {
    double total = 0;
    for (int32_t f : shell) {
        const int32_t* c = mesh.faces[f].vertexIndex;
        // The engine's normal is (c - a) x (b - a): (a, c, b) is the counter-clockwise order.
        const Vector3 a = Sub(mesh.vertices[c[0]].position, p), b = Sub(mesh.vertices[c[2]].position, p),
                      d = Sub(mesh.vertices[c[1]].position, p);
        // This is the Van Oosterom–Strackee solid angle. tan(Ω/2) is the triple product over this
        // denominator, and atan2 keeps the sign and the quadrant.
        const double la = a.Length(), lb = b.Length(), ld = d.Length();
        const Vector3 bd = b.Cross(d.x, d.y, d.z);
        const double numerator = a.Dot(bd.x, bd.y, bd.z);
        const double denominator =
            la * lb * ld + a.Dot(b.x, b.y, b.z) * ld + a.Dot(d.x, d.y, d.z) * lb + b.Dot(d.x, d.y, d.z) * la;
        total += 2 * std::atan2(numerator, denominator);
    }
    // The sum of signed solid angles divided by 4π. A point inside a closed shell with outward
    // faces gives 1.
    return total / (4 * 3.14159265358979);
}

// The board scene's preparation of a set: recentre, turn by (0, -90, 0), scale by 1/R, reverse the
// winding while mirroring y, put the base at y = 0, normals. Returns R.
float PrepareLikeTheBoard(SceneFile& scene) {
    // This pass runs over every mesh before any scaling, so all pieces share the one divisor and
    // keep their relative sizes. Every node must have a mesh, since it is used without a check.
    float largest = 0;
    for (auto* n = scene.nodes.first; n; n = n->next) {
        n->data.mesh->Recenter();
        largest = std::max(largest, n->data.mesh->BoundingRadius());
    }
    for (auto* n = scene.nodes.first; n; n = n->next) {
        MeshObject* mesh = n->data.mesh;
        Matrix4 m;
        m.RotateEuler(0, -90, 0);
        mesh->Transform(m, m);
        for (int32_t v = 0; v < mesh->vertexCount; v++) {
            Vector3& p = mesh->vertices[v].position;
            // Negating y mirrors the mesh, which flips the sense of every face, so the next line
            // swaps corners 1 and 2 to restore it.
            p.Set(p.x / largest, -p.y / largest, p.z / largest);
        }
        for (int32_t f = 0; f < mesh->faceCount; f++) std::swap(mesh->faces[f].vertexIndex[1], mesh->faces[f].vertexIndex[2]);
        // Called after the corner swap, so it sees the final face indices.
        mesh->LinkFaceVertices();
        float top = -1000;
        for (int32_t v = 0; v < mesh->vertexCount; v++) top = std::max(top, mesh->vertices[v].position.y);
        // After the mirror the base is the largest y. Subtracting it puts the base at y = 0, with
        // the piece rising into negative y, which is why the tests below read height as -min y.
        for (int32_t v = 0; v < mesh->vertexCount; v++) mesh->vertices[v].position.y -= top;
        // Normals are computed last, once positions and winding are final.
        mesh->ComputeWeldedNormalsPerGroup();
    }
    return largest;
}

// The low-detail sets are also capped on faces, while detailed sets only on vertices. Every piece
// must be closed, have no zero-area face, keep uv in [0, 1] and touch y = 0 exactly.
TEST(PieceSets, EveryFileReadsBackWithSixClosedPiecesWithinBudget) {
    for (const char* file : kSetFiles) {
        LoadedSet set(file);
        ASSERT_TRUE(set.ok) << file << ": " << set.scene.failure;
        ASSERT_EQ(set.scene.nodes.count, 6) << file;
        for (const char* name : kPieceNodeNames) {
            SceneNode* node = set.scene.FindNode(name);
            ASSERT_NE(node, nullptr) << file << " " << name;
            const MeshObject* mesh = node->mesh;
            ASSERT_NE(mesh, nullptr) << file << " " << name;
            const std::string what = std::string(file) + " " + name;
            if (IsLow(file)) {
                EXPECT_LE(mesh->vertexCount, kLowMaxVertices) << what;
                EXPECT_LE(mesh->faceCount, kLowMaxFaces) << what;
            } else {
                EXPECT_LE(mesh->vertexCount, kHighMaxVertices) << what;
            }
            EXPECT_GT(mesh->faceCount, 100) << what;
            EXPECT_EQ(OpenEdges(*mesh), 0) << what;
            EXPECT_GT(SmallestArea(*mesh), 1e-8f) << what;
            float lowest = 1e9f;
            for (int32_t v = 0; v < mesh->vertexCount; v++) {
                lowest = std::min(lowest, mesh->vertices[v].position.y);
                EXPECT_TRUE(mesh->vertices[v].uv.u >= 0 && mesh->vertices[v].uv.u <= 1) << what;
                EXPECT_TRUE(mesh->vertices[v].uv.v >= 0 && mesh->vertices[v].uv.v <= 1) << what;
            }
            EXPECT_EQ(lowest, 0.0f) << what << ": stands on y = 0";
        }
    }
}

// The queen's six crown points fall on columns of the detailed sets, so that turning her by 60 degrees
// about her axis gives back the same mesh: no point is lower or narrower than the others.
TEST(PieceSets, DetailedQueensCrownHasSixPointsAlike) {
    // Vertex positions are keyed at steps of 1e-4 and sorted for binary search. Each vertex is
    // turned by kTurn about the y axis, and y is unchanged.
    constexpr double kTurn = 3.14159265358979323846 / 3;
    for (const PieceSet& set : BuildPieceSets()) {
        if (IsLow(set.fileName)) continue;
        for (const PieceMesh& piece : set.pieces) {
            if (piece.name != "reine") continue;
            std::vector<std::tuple<long, long, long>> places;
            auto key = [](double x, double y, double z) {
                return std::tuple<long, long, long>{std::lround(x * 1e4), std::lround(y * 1e4), std::lround(z * 1e4)};
            };
            for (int v = 0; v < piece.VertexCount(); v++) {
                const float* p = &piece.vertices[5 * v];
                places.push_back(key(p[0], p[1], p[2]));
            }
            std::sort(places.begin(), places.end());
            int unmatched = 0;
            for (int v = 0; v < piece.VertexCount(); v++) {
                const float* p = &piece.vertices[5 * v];
                const double x = p[0] * std::cos(kTurn) - p[2] * std::sin(kTurn);
                const double z = p[0] * std::sin(kTurn) + p[2] * std::cos(kTurn);
                bool found = false;
                // Rounding may put a turned coordinate on the neighbouring step.
                for (long dx = -1; dx <= 1 && !found; dx++) {
                    for (long dz = -1; dz <= 1 && !found; dz++) {
                        auto [kx, ky, kz] = key(x, p[1], z);
                        found = std::binary_search(places.begin(), places.end(),
                                                   std::tuple<long, long, long>{kx + dx, ky, kz + dz});
                    }
                }
                unmatched += found ? 0 : 1;
            }
            EXPECT_EQ(unmatched, 0) << set.fileName;
        }
    }
}

// After the board scene's preparation every face's normal points out of the solid: the winding
// number drops by one across each face from behind it to in front of it.
TEST(PieceSets, BoardPreparationGivesOutwardNormalsAndTheKnightFacingBlack) {
    for (const char* file : kSetFiles) {
        LoadedSet set(file);
        ASSERT_TRUE(set.ok) << file;
        // R is measured before the divide, so the check on the next line applies to the stored
        // files themselves.
        const float radius = PrepareLikeTheBoard(set.scene);
        EXPECT_NEAR(radius, 1.0f, 1e-4) << file << ": each set is scaled to radius 1";
        std::map<std::string, float> heights;
        for (auto* n = set.scene.nodes.first; n; n = n->next) {
            const MeshObject& mesh = *n->data.mesh;
            const std::string what = std::string(file) + " " + n->data.name;
            // Height runs towards negative y, so top takes the minimum and bottom the maximum.
            // base becomes the mean x and z of the vertices lying exactly on y = 0.
            float top = 0, bottom = -1000;
            Vector3 base;
            int baseCount = 0;
            for (int32_t v = 0; v < mesh.vertexCount; v++) {
                const Vector3& p = mesh.vertices[v].position;
                top = std::min(top, p.y);
                bottom = std::max(bottom, p.y);
                if (p.y == 0.0f) {
                    base.Set(base.x + p.x, 0, base.z + p.z);
                    baseCount++;
                }
            }
            EXPECT_EQ(bottom, 0.0f) << what;
            heights[n->data.name] = -top;
            base.Set(base.x / baseCount, 0, base.z / baseCount);
            float baseRadius = 0;
            for (int32_t v = 0; v < mesh.vertexCount; v++) {
                const Vector3& p = mesh.vertices[v].position;
                if (p.y == 0.0f) baseRadius = std::max(baseRadius, std::hypot(p.x - base.x, p.z - base.z));
            }
            EXPECT_LE(baseRadius, 0.42f) << what;
            EXPECT_GE(baseRadius, 0.25f) << what;

            // Each Winding call visits every face of its shell, so detailed sets sample every 11th
            // face to bound the run time.
            const size_t step = IsLow(file) ? 1 : 11;
            for (const std::vector<int32_t>& shell : Shells(mesh)) {
                for (size_t i = 0; i < shell.size(); i += step) {
                    const MeshFace& face = mesh.faces[shell[i]];
                    Vector3 centre;
                    for (int32_t c : face.vertexIndex) {
                        const Vector3& p = mesh.vertices[c].position;
                        centre.Set(centre.x + p.x / 3, centre.y + p.y / 3, centre.z + p.z / 3);
                    }
                    // The points sit 1e-3 behind and in front of the face centre along its normal.
                    // Their winding numbers should differ by one, within 0.02.
                    const float e = 1e-3f;
                    const Vector3 inside{centre.x - e * face.normal.x, centre.y - e * face.normal.y,
                                         centre.z - e * face.normal.z};
                    const Vector3 outside{centre.x + e * face.normal.x, centre.y + e * face.normal.y,
                                          centre.z + e * face.normal.z};
                    EXPECT_NEAR(Winding(mesh, shell, inside) - Winding(mesh, shell, outside), 1.0, 0.02)
                        << what << " face " << shell[i] << " at " << centre.x << " " << centre.y << " " << centre.z;
                }
            }
            if (std::string(n->data.name) == "cavalier") {
                // White's knight looks towards Black, along -z: its snout reaches further than its mane.
                float front = 0, back = 0;
                for (int32_t v = 0; v < mesh.vertexCount; v++) {
                    const Vector3& p = mesh.vertices[v].position;
                    // With y negative upwards, skipping p.y above top * 0.5 keeps only the upper
                    // half of the piece.
                    if (p.y > top * 0.5f) continue;
                    front = std::min(front, p.z - base.z);
                    back = std::max(back, p.z - base.z);
                }
                EXPECT_GT(-front, back + 0.1f) << what;
            }
        }
        // Heights are in prepared units; the order must run "roi" over "reine" over "fou" over
        // "tour" over "pion".
        EXPECT_GT(heights["roi"], heights["reine"]) << file;
        EXPECT_GT(heights["reine"], heights["fou"]) << file;
        EXPECT_GT(heights["fou"], heights["tour"]) << file;
        EXPECT_GT(heights["tour"], heights["pion"]) << file;
        EXPECT_GT(heights["roi"], 1.5f) << file;
    }
}

TEST(PieceSets, GenerationIsDeterministicAndMatchesTheBuiltFiles) {
    // Two independent builds must match byte for byte, and must also match the files stored under
    // kSets.
    const std::vector<PieceSet> first = BuildPieceSets(), second = BuildPieceSets();
    ASSERT_EQ(first.size(), 4u);
    for (size_t i = 0; i < first.size(); i++) {
        const std::vector<uint8_t> bytes = PieceSetFileBytes(first[i]);
        EXPECT_EQ(bytes, PieceSetFileBytes(second[i])) << first[i].fileName;
        EXPECT_EQ(bytes, FileBytes(kSets + first[i].fileName)) << first[i].fileName;
        EXPECT_LT(bytes.size(), IsLow(first[i].fileName) ? 60000u : 400000u) << first[i].fileName;
    }
}

// A failed read is recorded as a test failure, but the entries read so far are still returned.
std::vector<ThemeEntry> Themes() {
    std::vector<ThemeEntry> themes;
    std::string error;
    EXPECT_TRUE(ReadThemeManifest(ORBIT_THEME_MANIFEST, &themes, &error)) << error;
    return themes;
}

TEST(ThemeManifest, FourThemesOrMoreWithTheirFilesAndFlags) {
    const std::vector<ThemeEntry> themes = Themes();
    ASSERT_GE(themes.size(), 4u);
    ASSERT_LE(themes.size(), 16u);  // the interface script has sixteen theme entries
    for (const ThemeEntry& theme : themes) {
        EXPECT_FALSE(theme.name.empty());
        EXPECT_TRUE(std::filesystem::exists(kSets + theme.high)) << theme.high;
        EXPECT_TRUE(std::filesystem::exists(kSets + theme.low)) << theme.low;
        EXPECT_TRUE(IsLow(theme.low)) << theme.low;
        // The game takes only an exact "ON"; a misspelt word would quietly change how the pieces are drawn.
        EXPECT_TRUE(theme.ref == "ON" || theme.ref == "OFF") << theme.dir << " REF " << theme.ref;
        // Every pair is compared in both orders, so one duplicated dir is reported twice.
        for (const ThemeEntry& other : themes) {
            if (&other != &theme) {
                EXPECT_NE(other.dir, theme.dir);
            }
        }
    }
}

TEST(ThemeManifest, MalformedLinesAreRefused) {
    const std::string path = (std::filesystem::temp_directory_path() / "orbit-theme-manifest.txt").string();
    for (const char* line : {"a|b|c|d|ON", "a|b|c|d|ON|granite", "a|b|c|d|ON|marble|x", "|b|c|d|ON|marble"}) {
        std::ofstream(path) << "# comment\n" << line << "\n";
        std::vector<ThemeEntry> themes;
        std::string error;
        EXPECT_FALSE(ReadThemeManifest(path, &themes, &error)) << line;
        EXPECT_NE(error.find(":2:"), std::string::npos) << error;
    }
    std::filesystem::remove(path);
}

// The seams of a tiling picture differ no more than neighbouring rows or columns inside it do.
void ExpectTiles(const Image& image, const std::string& what) {
    // The picture is treated as square, with width used as the side. Channel 3 is left out, so
    // only colour or grey is compared.
    const int channels = image.isGrey ? 1 : 4, side = int(image.width);
    auto at = [&](int x, int y, int c) { return double(image.pixels[(size_t(y) * side + x) * channels + c]); };
    double insideX = 0, insideY = 0, seamX = 0, seamY = 0;
    for (int i = 0; i < side; i++) {
        for (int c = 0; c < std::min(channels, 3); c++) {
            insideX += std::fabs(at(side / 2, i, c) - at(side / 2 + 1, i, c));
            insideY += std::fabs(at(i, side / 2, c) - at(i, side / 2 + 1, c));
            seamX += std::fabs(at(side - 1, i, c) - at(0, i, c));
            seamY += std::fabs(at(i, side - 1, c) - at(i, 0, c));
        }
    }
    // The seam may differ by up to twice the middle column plus one per row. For side 256 that is
    // seamX ≤ 2 × insideX + 256.
    EXPECT_LE(seamX, 2 * insideX + side) << what;
    EXPECT_LE(seamY, 2 * insideY + side) << what;
}

TEST(ThemePictures, EveryThemeHasItsTenPicturesAsTheBoardSceneLoadsThem) {
    // Loaded RGB pictures take this alpha, which the pixels[3] check below relies on; it is
    // restored to 255 at the end.
    g_imageAlpha = 115;
    for (const ThemeEntry& theme : Themes()) {
        for (const char* name : kThemePictureNames) {
            const std::string path = kRuntime + "/data/themes/" + theme.dir + "/" + name + ".png";
            const std::string what = theme.dir + "/" + name;
            Image image;
            LoadPngImage(path.c_str(), &image, 6);
            ASSERT_NE(image.pixels, nullptr) << what;
            EXPECT_EQ(image.width, 256u) << what;
            EXPECT_EQ(image.height, 256u) << what;
            const bool height = std::string(name).find("_bump") != std::string::npos;
            EXPECT_EQ(image.isGrey, height ? 1u : 0u) << what;
            if (!height) {
                EXPECT_EQ(image.hasAlpha, 0u) << what;
                EXPECT_EQ(image.pixels[3], 115) << what << ": RGB, so the theme's alpha applies";
            }
            // The decoded pixels are what the generator painted.
            const ThemePicture painted = MakeThemePicture(theme.recipe, name);
            // The generator's pixels have 1 or 3 channels, while the decoded image has 1 or 4, so
            // each index is scaled by its own stride.
            const int channels = height ? 1 : 3;
            bool same = painted.pixels.size() == size_t(256) * 256 * channels;
            for (size_t i = 0; same && i < size_t(256) * 256; i++) {
                // Once a mismatch is found, same stays false and the loops stop.
                for (int c = 0; c < channels; c++) same = same && painted.pixels[i * channels + c] == image.pixels[i * (height ? 1 : 4) + c];
            }
            EXPECT_TRUE(same) << what;
            // Every picture but the studio tiles: squares, frame, pieces (round their axis), backdrop.
            if (std::string(name) != "enviro") {
                ExpectTiles(image, what);
            }
            // The decoded pixels belong to the test and are released here.
            std::free(image.pixels);
        }
    }
    g_imageAlpha = 255;
}

}  // namespace
