// scenedump [--chunks] [--mesh NAME] FILE: what a scene file holds, as the game's reader reads it.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/inflate.h"
#include "engine/scene_file.h"

namespace {

int Fail(const char* path, const char* reason) {
    std::fprintf(stderr, "scenedump: %s: %s\n", path, reason);
    return 1;
}

// Appends to whatever the vector already holds, 64 KiB at a time, until a read returns nothing. It
// returns false only when the file cannot be opened.
bool ReadWhole(const char* path, std::vector<uint8_t>* bytes) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + n);
    std::fclose(file);
    return true;
}

// Reads a 32-bit word in the host's byte order. Any word that would run past the end reads as 0,
// so the walks below stop cleanly on short data instead of reading outside the vector.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, &b[at], 4);
    return v;
}

// The chunk list of the joined stream: offset, tag and body size, found by walking the chunks the
// way the reader does (a file the reader took whole, so every body is there).
void PrintChunks(const std::vector<uint8_t>& file) {
    // The two blocks are unpacked and joined into one stream, because the chunk walk below crosses
    // the boundary between them.
    std::vector<uint8_t> stream;
    size_t at = kSceneHeaderSize;
    for (int block = 0; block < 2; block++) {
        const int32_t packed = int32_t(Word(file, at));
        const uint32_t unpacked = Word(file, at + 4);
        at += 8;
        // Uses the same skip rule as main's size line. A non-positive packed size or a zero
        // unpacked size counts as an empty block (the writer's 0, 0), and only its 8-byte head is
        // passed over.
        if (packed <= 0 || unpacked == 0) continue;
        PackedBlock pb{0, uint32_t(packed), unpacked, &file[at]};
        // The unpacked buffer is released with std::free. When unpacking gives null, that block
        // adds nothing to the stream.
        uint8_t* data = UnpackBuffer(&pb);
        if (data) stream.insert(stream.end(), data, data + unpacked);
        std::free(data);
        at += size_t(packed);
    }
    size_t p = 0;
    // Returns the index just past a NUL-terminated string. For example, the name "pawn" at q ends
    // at q + 5.
    auto text = [&](size_t q) {
        while (q < stream.size() && stream[q]) q++;
        return q + 1;
    };
    // Skips a node header: the name, an i32 parent and 20 floats. For the name "pawn" that gives q
    // + 5 + 4 + 80.
    auto header = [&](size_t q) { return text(q) + 4 + 20 * 4; };
    while (p + 4 <= stream.size()) {
        const std::string tag(stream.begin() + long(p), stream.begin() + long(p) + 4);
        size_t q = p + 4;
        // Each body size follows the writer. MAT_ is 4 words (id, two texture indices, a zero)
        // plus 9 colour floats, giving 52 bytes. TE2_ is an id, a name, p and q (8 bytes), 4
        // params (16) and a 16-float matrix (64).
        if (tag == "HDR_") q += 24;
        else if (tag == "MAT_") q += 52;
        else if (tag == "INFO") q += 12;
        else if (tag == "TEX_") q = text(q + 4);
        else if (tag == "TE2_") q = text(q + 4) + 8 + 16 + 64;
        else if (tag == "CAM_") q = header(q + 16) + 12;
        else if (tag == "LIGH") q = header(q + 8) + ((Word(stream, q) & 64) ? 4 : 0) + 20;
        else if (tag == "ANIM") {
            const uint32_t keys = Word(stream, q + 4), flags = Word(stream, q + 12);
            q += 16;
            // With flag 64 the keys take 8 bytes plus keys times the word at q + 4 times 12 bytes.
            // Without it, each key's size comes from the flags. For example, 10 keys with flag 1
            // take 200 bytes.
            if (flags & 64) q += 8 + size_t(keys) * Word(stream, q + 4) * 12;
            else q += size_t(keys) * ((flags & 1) ? 20 : (flags & 2) ? 16 : 32);
        } else if (tag == "MESH") {
            const uint32_t flags = Word(stream, q);
            // After the flags and id comes the node header. With flag 8 set the body ends there; a
            // negative vertex count ends it right after that count.
            q = header(q + 8);
            if (!(flags & 8)) {
                const int32_t v = int32_t(Word(stream, q));
                q += 4;
                if (v >= 0) {
                    const uint32_t f = Word(stream, q);
                    // Vertices and faces are both 5 words (20 bytes) each. For example, v = 3 and
                    // f = 1 add 4 + 60 + 20 bytes.
                    q += 4 + size_t(v) * 20 + size_t(f) * 20;
                    if (flags & 4) {
                        const int32_t n = int32_t(Word(stream, q));
                        q += 4;
                        // With flag 4 come n lists, each a count and count times 24 bytes. A
                        // negative n skips these lists and the pairs after them; otherwise a count
                        // k of 8-byte pairs follows.
                        for (int32_t i = 0; i < n; i++) q += 4 + size_t(Word(stream, q)) * 24;
                        if (n >= 0) {
                            const int32_t k = int32_t(Word(stream, q));
                            q += 4 + (k > 0 ? size_t(k) * 8 : 0);
                        }
                    }
                }
            }
        }
        // The size printed leaves out the 4-byte tag. An unknown tag prints size 0, and the walk
        // resumes right after that tag.
        std::printf("chunk %zu %s %zu\n", p, tag.c_str(), q - p - 4);
        // Stops at ENDF, so bytes after the end marker are never read as chunks.
        if (tag == "ENDF") break;
        p = q;
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool chunks = false;
    const char* meshName = nullptr;
    const char* path = nullptr;
    // A second path, an unknown option or a trailing "--mesh" with no name clears the path and
    // ends the scan, which leads to the usage message.
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--chunks") == 0) {
            chunks = true;
        } else if (std::strcmp(argv[i], "--mesh") == 0 && i + 1 < argc) {
            meshName = argv[++i];
        } else if (!path && argv[i][0] != '-') {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (!path) {
        std::fprintf(stderr, "scenedump: usage: scenedump [--chunks] [--mesh NAME] FILE\n");
        return 1;
    }
    std::vector<uint8_t> file;
    if (!ReadWhole(path, &file)) return Fail(path, "cannot open the file");
    SceneFile scene;
    // The records are freed on failure too. A leading "scene: " is dropped from the reason so the
    // message does not carry two prefixes.
    const bool ok = scene.LoadBytes(file.data(), file.size());
    if (!ok) {
        scene.FreeRecords();
        return Fail(path, scene.failure + (std::strncmp(scene.failure, "scene: ", 7) == 0 ? 7 : 0));
    }

    // The block heads are read again from the raw bytes. The second head follows the first's 8
    // bytes plus its packed bytes, but only when the first block counts as non-empty. For example,
    // p1 = 100 and u1 = 400 put it at the header size plus 108.
    const int32_t p1 = int32_t(Word(file, kSceneHeaderSize));
    const uint32_t u1 = Word(file, kSceneHeaderSize + 4);
    const size_t second = kSceneHeaderSize + 8 + size_t(p1 > 0 && u1 ? p1 : 0);
    const int32_t p2 = int32_t(Word(file, second));
    const uint32_t u2 = Word(file, second + 4);
    // The stream length sums the unpacked sizes of blocks whose packed size is positive.
    auto counted = [](int32_t p, uint32_t u) { return p > 0 ? u : 0u; };
    std::printf("file %s bytes %zu block1 %d/%u block2 %d/%u stream %u\n", path, file.size(), p1, u1, p2, u2,
                counted(p1, u1) + counted(p2, u2));
    if (chunks) PrintChunks(file);

    int index = 0;
    for (auto* n = scene.materials.first; n; n = n->next, index++) {
        const SceneMaterial& m = n->data;
        std::printf("material %d id %u tex %d tex2 %d amb %g %g %g dif %g %g %g spe %g %g %g\n", index, m.id,
                    m.textureIndex, m.texture2Index, m.ambient[0], m.ambient[1], m.ambient[2], m.diffuse[0],
                    m.diffuse[1], m.diffuse[2], m.specular[0], m.specular[1], m.specular[2]);
    }
    index = 0;
    for (auto* n = scene.textures.first; n; n = n->next, index++) {
        std::printf("texture %d id %u name %s p %u q %u\n", index, n->data.id, n->data.fileName, n->data.p, n->data.q);
    }
    index = 0;
    for (auto* n = scene.nodes.first; n; n = n->next, index++) {
        const SceneNode& node = n->data;
        std::printf("node %d id %u name %s parent %d flags 0x%x mesh %d %d keys %d frames %u morph %u\n", index, node.id,
                    node.name ? node.name : "-", node.parentId, node.chunkFlags, node.mesh ? node.mesh->vertexCount : 0,
                    node.mesh ? node.mesh->faceCount : 0, node.keys.count, node.frameCount, node.keyCount);
    }
    // Stays 0 unless the requested mesh is missing. The records are freed on both paths.
    int status = 0;
    if (meshName) {
        SceneNode* node = scene.FindNode(meshName);
        // A mesh with no vertices is refused because lo and hi start from vertex 0.
        if (!node || !node->mesh || node->mesh->vertexCount == 0) {
            status = Fail(path, (std::string("no mesh named ") + meshName).c_str());
        } else {
            MeshObject* mesh = node->mesh;
            Vector3 lo = mesh->vertices[0].position, hi = lo;
            for (int32_t i = 0; i < mesh->vertexCount; i++) {
                const Vector3& p = mesh->vertices[i].position;
                lo.Set(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
                hi.Set(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
            }
            // The radius is taken on a recentred copy, so the scene's mesh and the bounds printed
            // from its own positions stay as loaded.
            MeshObject copy;
            mesh->CopyTo(&copy);
            copy.Recenter();
            std::printf("bounds %s min %g %g %g max %g %g %g radius %g\n", meshName, lo.x, lo.y, lo.z, hi.x, hi.y, hi.z,
                        copy.BoundingRadius());
            copy.Release();
        }
    }
    scene.FreeRecords();
    return status;
}
