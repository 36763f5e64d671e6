/*
 * Tests SceneFile's loading of scene files built in memory. SceneChunks writes a chunk stream,
 * FileOf splits it into the file's two blocks and SceneFileBytes wraps them, packing each with
 * PackLiterals; LoadedScene loads the bytes and frees the records when it goes out of scope. The
 * tests check what each chunk kind leaves in the scene, that a load cut or damaged anywhere keeps
 * exactly the chunks read whole before the fault, that lying block sizes fail, and that loads from
 * disk append. Describe turns a loaded scene into text so two loads can be compared whole.
 */
#include "engine/scene_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/tests/deflate_writer.h"
#include "engine/tests/image_files.h"
#include "tools/scene_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One final block of fixed codes, every byte a literal: enough to carry a fixture's chunk stream.
Bytes PackLiterals(const Bytes& data) {
    // The fixed Huffman code lengths of deflate: literals 0-143 take 8 bits, 144-255 take 9, codes
    // 256-279 take 7 and 280-287 take 8; all 30 distance codes take 5.
    HuffmanBlock fixed;
    fixed.litLenLengths.resize(288);
    for (int s = 0; s < 288; s++) fixed.litLenLengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    fixed.distLengths.assign(30, 5);
    fixed.Prepare();
    DeflateWriter w;
    // Block header: BFINAL set, then block type 1, fixed codes.
    w.Bits(1, 1);
    w.Bits(1, 2);
    for (uint8_t b : data) fixed.Symbol(w, b);
    // Symbol 256 ends the block.
    fixed.Symbol(w, 256);
    return w.Finish();
}

// The stream split into the file's two blocks after `split` bytes.
Bytes FileOf(const Bytes& stream, size_t split) {
    // split must not exceed the stream's size.
    Bytes first(stream.begin(), stream.begin() + split), second(stream.begin() + split, stream.end());
    return SceneFileBytes(first, second, PackLiterals);
}

Bytes FileOf(const SceneChunks& chunks) {
    // Halving the stream usually leaves one chunk straddling the two blocks.
    return FileOf(chunks.bytes, chunks.bytes.size() / 2);
}

// Owns a scene for one test and frees it afterwards.
struct LoadedScene {
    SceneFile scene;
    bool ok = false;

    explicit LoadedScene(const Bytes& file, uint8_t welded = 0) {
        // Set before LoadBytes, because the load uses it when it computes mesh normals.
        scene.weldedNormals = welded;
        ok = scene.LoadBytes(file.data(), file.size());
    }
    // Runs whether or not the load succeeded, so whatever records a failed load left are freed
    // too.
    ~LoadedScene() { scene.FreeRecords(); }
    SceneNode* Node(uint32_t id) {
        // Linear walk over the node list; nullptr when no node has the id.
        for (auto* n = scene.nodes.first; n; n = n->next) {
            if (n->data.id == id) return &n->data;
        }
        return nullptr;
    }
};

// What a load left in the scene, as text, so that two loads can be compared whole.
std::string Describe(SceneFile& scene) {
    std::string s;
    char line[256];
    std::snprintf(line, sizeof line, "info %u %u %u\n", scene.info[0], scene.info[1], scene.info[2]);
    s += line;
    for (auto* m = scene.materials.first; m; m = m->next) {
        std::snprintf(line, sizeof line, "mat %u %d %d %g %g %g\n", m->data.id, m->data.textureIndex,
                      m->data.texture2Index, m->data.ambient[0], m->data.diffuse[1], m->data.specular[2]);
        s += line;
    }
    for (auto* t = scene.textures.first; t; t = t->next) {
        std::snprintf(line, sizeof line, "tex %u %s %u %g\n", t->data.id, t->data.fileName, t->data.p,
                      t->data.matrix.m[5]);
        s += line;
    }
    for (auto* n = scene.nodes.first; n; n = n->next) {
        const SceneNode& node = n->data;
        // A missing name prints as -, a missing mesh as -1 counts, and a key without position or
        // rotation as -99.
        std::snprintf(line, sizeof line, "node %u %s %d flags %u mesh %d %d keys %d frames %u morph %u\n", node.id,
                      node.name ? node.name : "-", node.parentId, node.chunkFlags,
                      node.mesh ? node.mesh->vertexCount : -1, node.mesh ? node.mesh->faceCount : -1,
                      node.keys.count, node.frameCount, node.keyCount);
        s += line;
        for (auto* k = node.keys.first; k; k = k->next) {
            std::snprintf(line, sizeof line, " key %d pos %g rot %g\n", k->data.frame,
                          k->data.position ? k->data.position->x : -99.0f,
                          k->data.rotation ? k->data.rotation->w : -99.0f);
            s += line;
        }
    }
    return s;
}

// Three different channel values, so ambient[0], diffuse[1] and specular[2] each check a distinct
// number.
const float kGrey[3] = {0.2f, 0.5f, 0.8f};

// A tetrahedron wound so that (c - a) x (b - a) points outwards; faces 0-1 in group 1, 2-3 in group 2.
const std::vector<float> kTetraVertices = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1};
// Five values per face, the first three of them vertex indices.
const std::vector<uint32_t> kTetraFaces = {0, 1, 2, 1, 0, 0, 3, 1, 1, 0, 0, 2, 3, 2, 0, 1, 3, 2, 2, 0};

// A stream with every chunk kind, a foreign tag and bytes after the end.
SceneChunks EveryChunkKind() {
    SceneChunks c;
    c.Header();
    c.Info(7, 8, 30);
    c.Material(11, -1, -1, kGrey, kGrey, kGrey);
    c.Material(12, 0, 1, kGrey, kGrey, kGrey);
    c.Texture(21, "maps\\wood.png");
    const float params[4] = {0.5f, 0.25f, 2, 3};
    const float matrix[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 7, 8, 0, 1};
    c.Texture2(22, "stone.png", 4, 5, params, matrix);
    c.Camera(3, 40, "camera");
    c.Light(64, 41, "lamp");
    c.Light(0, 42, "lamp2");
    const float placed[20] = {1, 2, 3, 0, 0, 0, 2, 1, 1, 1, 4, 5, 6, 0, 0, 0, 0, 2, 2, 2};
    // Mesh node 5 with parent 3; placed holds position, rotation and scale, then the base
    // position, rotation and scale, as the test's checks read them.
    c.Mesh(0, 5, "tour", kTetraVertices, kTetraFaces, 3, placed);
    c.AnimationHead(5, 2, 1);  // rotation keys, frames 0 and 5
    for (int frame : {0, 5}) {
        c.U32(frame);
        c.Floats({0, 0, 0, 2});
    }
    c.AnimationHead(5, 2, 2);  // position keys, frames 5 and 9
    for (int frame : {5, 9}) {
        c.U32(frame);
        // Each position key's x equals its frame, so frame 5's key shows which chunk wrote its
        // position.
        c.Floats({float(frame), 1, 2});
    }
    c.AnimationHead(6, 1, 0);  // a full key for a node no other chunk names
    c.U32(3);
    c.Floats({4, 5, 6, 0, 1, 0, 0});
    // A tag of no known kind between the last chunk and ENDF; the load still succeeds.
    c.Tag("XXXX");
    c.End();
    // Bytes after ENDF, which must not be read as a material.
    c.bytes.insert(c.bytes.end(), {'M', 'A', 'T', '_', 1, 2, 3});
    return c;
}

TEST(SceneFileReader, EveryChunkKind) {
    LoadedScene s(FileOf(EveryChunkKind()));
    ASSERT_TRUE(s.ok) << s.scene.failure;
    SceneFile& scene = s.scene;
    EXPECT_EQ(scene.info[0], 7u);
    EXPECT_EQ(scene.info[2], 30u);

    ASSERT_EQ(scene.materials.count, 2);  // the trailing MAT_ after ENDF is not read
    // At(1) is the second material in load order, id 12.
    const SceneMaterial& m = scene.materials.At(1)->data;
    EXPECT_EQ(m.id, 12u);
    EXPECT_EQ(m.textureIndex, 0);
    EXPECT_EQ(m.texture2Index, 1);
    EXPECT_FLOAT_EQ(m.ambient[0], 0.2f);
    EXPECT_FLOAT_EQ(m.diffuse[1], 0.5f);
    EXPECT_FLOAT_EQ(m.specular[2], 0.8f);

    ASSERT_EQ(scene.textures.count, 2);
    const SceneTexture& plain = scene.textures.At(0)->data;
    EXPECT_STREQ(plain.fileName, "maps\\wood.png");
    // Values the plain texture chunk does not carry: the test expects p = q = 8, params[2] = 1 and
    // matrix m[0] = 1.
    EXPECT_EQ(plain.p, 8u);
    EXPECT_EQ(plain.q, 8u);
    EXPECT_FLOAT_EQ(plain.params[2], 1.0f);
    EXPECT_FLOAT_EQ(plain.matrix.m[0], 1.0f);
    const SceneTexture& extended = scene.textures.At(1)->data;
    EXPECT_EQ(extended.id, 22u);
    EXPECT_EQ(extended.p, 4u);
    EXPECT_EQ(extended.q, 5u);
    EXPECT_FLOAT_EQ(extended.params[1], 0.25f);
    EXPECT_FLOAT_EQ(extended.matrix.m[5], 3.0f);
    EXPECT_FLOAT_EQ(extended.matrix.m[12], 7.0f);  // row-major: the translation row

    // Camera 40, lamps 41 and 42, mesh node 5 and the animated node 6; textures and materials are
    // not nodes.
    ASSERT_EQ(scene.nodes.count, 5);
    EXPECT_STREQ(s.Node(40)->name, "camera");
    EXPECT_EQ(s.Node(40)->chunkFlags, 3u);
    EXPECT_STREQ(s.Node(41)->name, "lamp");
    EXPECT_STREQ(s.Node(42)->name, "lamp2");

    SceneNode* tour = s.Node(5);
    ASSERT_NE(tour, nullptr);
    EXPECT_EQ(tour, scene.FindNode("tour"));
    EXPECT_EQ(tour->parentId, 3);
    EXPECT_FLOAT_EQ(tour->position.z, 3.0f);
    EXPECT_FLOAT_EQ(tour->rotation.w, 1.0f);  // (0, 0, 0, 2) normalised
    EXPECT_FLOAT_EQ(tour->basePosition.x, 4.0f);
    EXPECT_FLOAT_EQ(tour->baseRotation.w, 1.0f);  // (0, 0, 0, 0) has no direction: identity
    EXPECT_FLOAT_EQ(tour->baseScale.y, 2.0f);
    // infoA, infoB and frameCount come from the Info chunk written before the node.
    EXPECT_EQ(tour->infoA, 7u);
    EXPECT_EQ(tour->infoB, 8u);
    EXPECT_EQ(tour->frameCount, 30u);

    // Rotation keys at 0 and 5, then position keys at 5 and 9.
    ASSERT_EQ(tour->keys.count, 3);
    SceneKey& k0 = tour->keys.first->data;
    SceneKey& k5 = tour->keys.first->next->data;
    SceneKey& k9 = tour->keys.last->data;
    EXPECT_EQ(k0.frame, 0);
    EXPECT_FLOAT_EQ(k0.position->x, 0.0f);
    EXPECT_FLOAT_EQ(k0.rotation->w, 1.0f);
    EXPECT_EQ(k5.frame, 5);
    EXPECT_FLOAT_EQ(k5.position->x, 5.0f);  // replaced by the position keys
    EXPECT_FLOAT_EQ(k5.rotation->w, 1.0f);  // kept
    EXPECT_EQ(k9.frame, 9);
    EXPECT_FLOAT_EQ(k9.rotation->w, 1.0f);  // identity for a position-only key

    // Full keys create the node that no other chunk names; it has no name.
    SceneNode* animated = s.Node(6);
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->name, nullptr);
    // An empty name does not match the unnamed node.
    EXPECT_EQ(scene.FindNode(""), nullptr);
    ASSERT_EQ(animated->keys.count, 1);
    EXPECT_FLOAT_EQ(animated->keys.first->data.position->z, 6.0f);
    EXPECT_FLOAT_EQ(animated->keys.first->data.rotation->y, 1.0f);  // stored x y z w = (0, 1, 0, 0)
}

TEST(SceneFileReader, MeshVerticesFacesAndNormals) {
    // One face pair shares positions but not vertices: plain normals keep them apart, welded join.
    const std::vector<float> vertices = {0, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.25f, 0, 1, 0, 0, 0,
                                         0, 0, 0, 0, 0, 1, 0, 0, 0, 0,   0,     0, 1, 0, 0};
    // Faces (0, 1, 2) and (3, 4, 5): vertices 0 and 3 both sit at the origin, but face 0 lies in z
    // = 0 and face 1 in y = 0.
    const std::vector<uint32_t> faces = {0, 1, 2, 4, 3, 3, 4, 5, 4, 3};
    for (uint8_t welded : {0, 1}) {
        SceneChunks c;
        c.Mesh(0, 1, "pion", vertices, faces);
        LoadedScene s(FileOf(c), welded);
        ASSERT_TRUE(s.ok);
        MeshObject* mesh = s.scene.FindNode("pion")->mesh;
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->vertexCount, 6);
        ASSERT_EQ(mesh->faceCount, 2);
        EXPECT_FLOAT_EQ(mesh->vertices[1].uv.u, 0.5f);
        EXPECT_FLOAT_EQ(mesh->vertices[1].uv.v, 0.25f);
        EXPECT_FLOAT_EQ(mesh->vertices[1].colour.w, 1.0f);
        // Face corners are linked to vertex pointers during the load.
        EXPECT_EQ(mesh->faces[1].vertex[2], &mesh->vertices[5]);
        for (int f = 0; f < 2; f++) {
            EXPECT_EQ(mesh->faces[f].group, 0);
            EXPECT_EQ(mesh->faces[f].flag, 0);
            EXPECT_EQ(mesh->faces[f].texture, 3);  // the material index
        }
        const Vector3 n0 = mesh->vertices[0].normal, n3 = mesh->vertices[3].normal;
        // Welded, the normals at the shared origin agree; plain, vertex 0 keeps face 0's z-facing
        // normal and vertex 3 face 1's y-facing one, so their y parts differ by about 1.
        if (welded) {
            EXPECT_NEAR(n0.x, n3.x, 1e-6);
            EXPECT_NEAR(n0.y, n3.y, 1e-6);
        } else {
            EXPECT_GT(std::fabs(n0.y - n3.y), 0.5f) << "plain normals stay apart";
        }
    }
}

TEST(SceneFileReader, NodesHeadersAndNames) {
    SceneChunks c;
    c.Mesh(0, 1, "tour", kTetraVertices, kTetraFaces);
    // Node 2 carries a header with flags 8 and no vertex or face data.
    c.MeshHeaderOnly(8, 2, "tour");
    c.Mesh(0, 3, "fou", kTetraVertices, kTetraFaces);
    c.Mesh(0, 3, "fou2", kTetraVertices, {0, 1, 2, 0, 0});  // replaces node 3's mesh and name
    LoadedScene s(FileOf(c));
    ASSERT_TRUE(s.ok);
    // Three node ids, so three nodes, though four chunks were written.
    ASSERT_EQ(s.scene.nodes.count, 3);
    EXPECT_EQ(s.scene.FindNode("tour"), s.Node(2));  // the later of two
    EXPECT_EQ(s.Node(2)->mesh, nullptr);              // header only
    EXPECT_EQ(s.Node(2)->chunkFlags, 8u);
    EXPECT_EQ(s.scene.FindNode("fou"), nullptr);
    ASSERT_NE(s.scene.FindNode("fou2"), nullptr);
    EXPECT_EQ(s.scene.FindNode("fou2")->mesh->faceCount, 1);
}

TEST(SceneFileReader, InfluencesAndMorphFrames) {
    SceneChunks c;
    // Flags 4 make the mesh chunk carry influence records after its faces.
    c.Mesh(4, 1, "pion", kTetraVertices, kTetraFaces);
    c.I32(2);  // two influence records
    // Record 1: three positions, then three entries of two ids and a weight; weights[2] = 0.25 x 2
    // = 0.5 and second[1] = 10 + 1 = 11.
    c.U32(3);
    for (int i = 0; i < 3; i++) c.Floats({float(i), 0, 0});
    for (int i = 0; i < 3; i++) {
        c.U32(i);
        c.U32(10 + i);
        c.F32(0.25f * i);
    }
    // Record 2 has no entries.
    c.U32(0);
    c.I32(2);  // two 8-byte entries read past
    c.Raw(Bytes(16, 0xEE));
    // Morph keys for node 1: kind 64 with three keys, then frame count 12 and four vertices per
    // key; key k moves vertex v to (k, v, 0).
    c.AnimationHead(1, 3, 64);
    c.U32(12);
    c.U32(4);
    for (int k = 0; k < 3; k++) {
        for (int v = 0; v < 4; v++) c.Floats({float(k), float(v), 0});
    }
    c.End();
    LoadedScene s(FileOf(c));
    ASSERT_TRUE(s.ok) << s.scene.failure;
    SceneNode* node = s.Node(1);
    ASSERT_EQ(node->influenceCount, 2);
    const MeshInfluence& first = node->mesh->influences[0];
    EXPECT_EQ(first.count, 3);
    EXPECT_FLOAT_EQ(first.positions[2].x, 2.0f);
    EXPECT_EQ(first.second[1], 11u);
    EXPECT_FLOAT_EQ(first.weights[2], 0.5f);
    EXPECT_EQ(node->mesh->influences[1].count, 0);
    EXPECT_EQ(node->frameCount, 12u);
    EXPECT_EQ(node->keyCount, 3u);
    ASSERT_NE(node->mesh->morphFrames[2], nullptr);
    EXPECT_FLOAT_EQ(node->mesh->morphFrames[2][3].position.x, 2.0f);
    EXPECT_FLOAT_EQ(node->mesh->morphFrames[2][3].position.y, 3.0f);
    // Only three keys were written, so frame slot 3 stays empty.
    EXPECT_EQ(node->mesh->morphFrames[3], nullptr);
}

TEST(SceneFileReader, ChunkStraddlingTheBlocksReadsAsUnsplit) {
    const SceneChunks c = EveryChunkKind();
    // The reference load puts the whole stream in block 1 and nothing in block 2.
    LoadedScene whole(SceneFileBytes(c.bytes, {}, PackLiterals));
    ASSERT_TRUE(whole.ok);
    const std::string expected = Describe(whole.scene);
    // Every seventh split point, from 0 through the end of the stream.
    for (size_t split = 0; split <= c.bytes.size(); split += 7) {
        LoadedScene s(FileOf(c.bytes, split));
        EXPECT_TRUE(s.ok) << split;
        EXPECT_EQ(Describe(s.scene), expected) << split;
    }
}

// A stream cut anywhere loads exactly the chunks before the cut: cut at a chunk boundary it is a
// shorter valid stream; cut inside a chunk the load fails and the cut chunk leaves nothing.
TEST(SceneFileReader, StreamCutAtEveryByte) {
    const SceneChunks c = EveryChunkKind();
    // starts holds each chunk's offset in order, the last being ENDF's.
    const size_t endf = c.starts[c.starts.size() - 1];
    size_t next = 0;
    std::string complete;
    for (size_t cut = 0; cut <= endf; cut++) {
        Bytes prefix(c.bytes.begin(), c.bytes.begin() + cut);
        // cut / 3 moves the block split along with the cut, so both blocks get exercised.
        LoadedScene s(FileOf(prefix, cut / 3));
        const bool boundary = next < c.starts.size() && c.starts[next] == cut;
        if (boundary) {
            EXPECT_TRUE(s.ok) << cut;
            complete = Describe(s.scene);
            next++;
        } else {
            EXPECT_FALSE(s.ok) << cut;
            EXPECT_NE(s.scene.failure[0], 0) << cut;
        }
        // A failed load must leave the same scene as the last complete prefix, so the cut chunk
        // adds nothing.
        EXPECT_EQ(Describe(s.scene), complete) << cut;
    }
}

struct Damage {
    const char* what;
    // Appends one damaged chunk to the stream.
    std::function<void(SceneChunks&)> write;
};

// Chunks that claim more than the stream holds, or index past what they name. Each follows a good
// material, which must survive; nothing of the damaged chunk may.
TEST(SceneFileReader, CountsThatDoNotFit) {
    const std::vector<Damage> table = {
        {"vertex count", [](SceneChunks& c) {
             c.MeshHeaderOnly(0, 1, "pion");
             // About two billion vertices against one word of data.
             c.I32(0x7FFFFFFF);
             c.U32(1);
         }},
        {"face count", [](SceneChunks& c) {
             c.MeshHeaderOnly(0, 1, "pion");
             c.I32(4);
             // Four vertices of 20 bytes are present, then a face count no stream can hold.
             c.U32(0xFFFFFFFF);
             c.Raw(Bytes(80, 0));
         }},
        {"face corner", [](SceneChunks& c) {
             std::vector<uint32_t> faces = kTetraFaces;
             // Corner index 4 in a mesh whose four vertices are 0 to 3.
             faces[2] = 4;
             c.Mesh(0, 1, "pion", kTetraVertices, faces);
         }},
        {"influence records", [](SceneChunks& c) {
             c.Mesh(4, 1, "pion", kTetraVertices, kTetraFaces);
             c.I32(0x10000000);
         }},
        {"influence entries", [](SceneChunks& c) {
             c.Mesh(4, 1, "pion", kTetraVertices, kTetraFaces);
             c.I32(1);
             // One record of 40 entries, 40 x 24 bytes covering its positions and entries, then a
             // skip count of -1.
             c.U32(40);
             c.Raw(Bytes(40 * 24, 0));
             c.I32(-1);
         }},
        {"skipped entries", [](SceneChunks& c) {
             c.Mesh(4, 1, "pion", kTetraVertices, kTetraFaces);
             c.I32(0);
             // A thousand 8-byte entries to read past, none of them present.
             c.I32(1000);
         }},
        {"key count", [](SceneChunks& c) {
             c.AnimationHead(1, 0xFFFFFFFF, 0);
             c.Raw(Bytes(64, 0));
         }},
        {"morph keys", [](SceneChunks& c) {
             c.Mesh(0, 1, "pion", kTetraVertices, kTetraFaces);
             // 600 keys of four 12-byte vertices are present in full, against a frame count of 1.
             c.AnimationHead(1, 600, 64);
             c.U32(1);
             c.U32(4);
             c.Raw(Bytes(600 * 48, 0));
         }},
        {"morph vertices", [](SceneChunks& c) {
             c.Mesh(0, 1, "pion", kTetraVertices, kTetraFaces);
             c.AnimationHead(1, 1, 64);
             c.U32(1);
             // Five morph vertices, 60 bytes, for a mesh of four.
             c.U32(5);
             c.Raw(Bytes(60, 0));
         }},
        {"morph without mesh", [](SceneChunks& c) {
             c.AnimationHead(1, 1, 64);
             c.U32(1);
             // Node 1 has no mesh here.
             c.U32(0);
         }},
        {"name without end", [](SceneChunks& c) {
             c.Tag("TEX_");
             c.U32(1);
             // Name bytes written with no terminator.
             c.Raw({'a', 'b', 'c'});
         }},
    };
    for (const Damage& d : table) {
        SceneChunks c;
        c.Material(1, -1, -1, kGrey, kGrey, kGrey);
        const size_t good = c.bytes.size();
        d.write(c);
        c.End();
        // Splitting at good puts the material in block 1 and the damaged chunk in block 2.
        LoadedScene s(FileOf(c.bytes, good));
        EXPECT_FALSE(s.ok) << d.what;
        EXPECT_NE(s.scene.failure[0], 0) << d.what;
        EXPECT_EQ(s.scene.materials.count, 1) << d.what;
        EXPECT_EQ(s.scene.textures.count, 0) << d.what;
        // A mesh chunk read whole before a damaged ANIM stays, with no morph frames.
        for (auto* n = s.scene.nodes.first; n; n = n->next) {
            if (n->data.mesh) {
                EXPECT_EQ(n->data.mesh->morphFrames[0], nullptr) << d.what;
            }
            EXPECT_EQ(n->data.keys.count, 0) << d.what;
        }
    }
}

// Block headers that lie about their sizes. The blocks hold a material each.
TEST(SceneFileReader, BadBlockSizes) {
    SceneChunks one, two;
    one.Material(1, -1, -1, kGrey, kGrey, kGrey);
    two.Material(2, -1, -1, kGrey, kGrey, kGrey);
    const Bytes good = SceneFileBytes(one.bytes, two.bytes, PackLiterals);
    // Each block begins with an 8-byte header, a 32-bit packed size and then the unpacked size,
    // followed by the packed bytes; block 2 follows block 1's packed bytes.
    const size_t block1 = kSceneHeaderSize;
    int32_t packed1;
    std::memcpy(&packed1, &good[block1], 4);
    const size_t block2 = block1 + 8 + packed1;
    auto with = [&](size_t at, uint32_t value) {
        Bytes file = good;
        std::memcpy(&file[at], &value, 4);
        return file;
    };
    struct Case {
        const char* what;
        Bytes file;
        bool ok;
        int materials;
    };
    const std::vector<Case> table = {
        {"as written", good, true, 2},
        {"header only", Bytes(good.begin(), good.begin() + kSceneHeaderSize), false, 0},
        {"block 1 packed beyond the file", with(block1, 100000), false, 0},
        {"block 1 unpacked 4 GiB", with(block1 + 4, 0xFFFFFFFF), false, 0},
        {"block 1 unpacked longer than its data", with(block1 + 4, 60), false, 0},
        {"block 1 corrupt", [&] {
             Bytes f = good;
             f[block1 + 8] = 0xFF;  // reserved block type
             return f;
         }(), false, 0},
        // A block without packed bytes is empty: the next block header follows at once.
        {"block 1 packed 0", [&] {
             Bytes f = SceneFileBytes({}, two.bytes, PackLiterals);
             std::memcpy(&f[block1 + 4], "\x40\0\0\0", 4);  // an unpacked size without packed bytes
             return f;
         }(), true, 1},
        {"block 2 header cut", Bytes(good.begin(), good.begin() + block2 + 5), false, 1},
        {"block 2 packed beyond the file", with(block2, 100000), false, 1},
        {"block 2 packed negative", with(block2, 0xFFFFFFF0), true, 1},
        {"file cut in block 2", Bytes(good.begin(), good.end() - 3), false, 1},
    };
    // Each case gives the expected ok flag and the materials that survive; a fault in block 1
    // loses both.
    for (const Case& c : table) {
        LoadedScene s(c.file);
        EXPECT_EQ(s.ok, c.ok) << c.what;
        EXPECT_EQ(s.scene.materials.count, c.materials) << c.what;
        if (!c.ok) {
            EXPECT_NE(s.scene.failure[0], 0) << c.what;
        }
    }
    // Any cut of the file ends cleanly.
    for (size_t cut = 0; cut < good.size(); cut++) {
        // Every strict prefix fails, including the one missing only the last byte.
        LoadedScene s(Bytes(good.begin(), good.begin() + cut));
        EXPECT_FALSE(s.ok) << cut;
    }
}

TEST(SceneFileReader, FilesOnDisk) {
    SceneChunks c;
    c.Material(1, -1, -1, kGrey, kGrey, kGrey);
    c.Mesh(0, 1, "pion", kTetraVertices, kTetraFaces);
    const std::string path = TestFilePath("set.scn");
    WriteBytes(path, FileOf(c));

    SceneFile scene;
    // A missing file fails and leaves no nodes.
    EXPECT_FALSE(scene.Load(TestFilePath("missing.scn").c_str()));
    EXPECT_NE(scene.failure[0], 0);
    EXPECT_EQ(scene.nodes.count, 0);
    // A second load appends; node ids already present take the later chunks.
    ASSERT_TRUE(scene.Load(path.c_str()));
    EXPECT_EQ(scene.failure[0], 0);
    ASSERT_TRUE(scene.Load(path.c_str()));
    // Materials append, one per load, while node id 1 is reused.
    EXPECT_EQ(scene.materials.count, 2);
    EXPECT_EQ(scene.nodes.count, 1);
    scene.FreeRecords();
    // FreeRecords empties the lists and resets their counts.
    EXPECT_EQ(scene.materials.count, 0);
    EXPECT_EQ(scene.nodes.first, nullptr);
    EXPECT_EQ(scene.nodes.count, 0);
}

}  // namespace
