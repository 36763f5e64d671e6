#pragma once
// Writes scene-file chunk streams and whole scene files. The game only reads the format; the
// piece-set generator, the tests and the benchmark write it with this. Packing the blocks is the
// caller's: a function from the unpacked bytes to a raw DEFLATE stream.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct SceneChunks {
    std::vector<uint8_t> bytes;
    // Where each chunk starts, in order.
    std::vector<size_t> starts;

    void U32(uint32_t v) {
        for (int i = 0; i < 4; i++) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Floats(std::initializer_list<float> values) {
        for (float f : values) F32(f);
    }
    void Text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    void Raw(const std::vector<uint8_t>& raw) { bytes.insert(bytes.end(), raw.begin(), raw.end()); }
    void Tag(const char* tag) {
        starts.push_back(bytes.size());
        bytes.insert(bytes.end(), tag, tag + 4);
    }

    void Header() {
        Tag("HDR_");
        bytes.insert(bytes.end(), 24, 0);
    }
    void Info(uint32_t a, uint32_t b, uint32_t frames) {
        Tag("INFO");
        U32(a);
        U32(b);
        U32(frames);
    }
    void Material(uint32_t id, int32_t texture, int32_t texture2, const float ambient[3], const float diffuse[3],
                  const float specular[3]) {
        Tag("MAT_");
        U32(id);
        I32(texture);
        I32(texture2);
        U32(0);
        for (const float* c : {ambient, diffuse, specular}) Floats({c[0], c[1], c[2]});
    }
    void Texture(uint32_t id, const std::string& name) {
        Tag("TEX_");
        U32(id);
        Text(name);
    }
    // matrix: 16 floats, row-major.
    void Texture2(uint32_t id, const std::string& name, uint32_t p, uint32_t q, const float params[4],
                  const float matrix[16]) {
        Tag("TE2_");
        U32(id);
        Text(name);
        U32(p);
        U32(q);
        for (int i = 0; i < 4; i++) F32(params[i]);
        for (int i = 0; i < 16; i++) F32(matrix[i]);
    }
    // Name, parent, then position, rotation (x y z w), scale and the same again for the base transform.
    void NodeHeader(const std::string& name, int32_t parent, const float transform[20]) {
        Text(name);
        I32(parent);
        for (int i = 0; i < 20; i++) F32(transform[i]);
    }
    static const float* IdentityTransform() {
        static const float t[20] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
        return t;
    }
    // Vertices: 5 floats each (x y z u v); faces: 5 words each (a b c group material).
    void Mesh(uint32_t flags, uint32_t id, const std::string& name, const std::vector<float>& vertices,
              const std::vector<uint32_t>& faces, int32_t parent = -1, const float* transform = nullptr) {
        MeshHeaderOnly(flags, id, name, parent, transform);
        I32(int32_t(vertices.size() / 5));
        U32(uint32_t(faces.size() / 5));
        for (float f : vertices) F32(f);
        for (uint32_t w : faces) U32(w);
    }
    void MeshHeaderOnly(uint32_t flags, uint32_t id, const std::string& name, int32_t parent = -1,
                        const float* transform = nullptr) {
        Tag("MESH");
        U32(flags);
        U32(id);
        NodeHeader(name, parent, transform ? transform : IdentityTransform());
    }
    void Camera(uint32_t flags, uint32_t id, const std::string& name) {
        Tag("CAM_");
        U32(flags);
        U32(0);
        F32(0);
        U32(id);
        NodeHeader(name, -1, IdentityTransform());
        U32(0);
        F32(0);
        F32(0);
    }
    void Light(uint32_t flags, uint32_t id, const std::string& name) {
        Tag("LIGH");
        U32(flags);
        U32(id);
        NodeHeader(name, -1, IdentityTransform());
        if (flags & 64) U32(0);
        U32(0);
        U32(0);
        Floats({1, 1, 1});
    }
    // The key words after the ANIM chunk's head: the caller writes them with U32/F32.
    void AnimationHead(uint32_t id, uint32_t keyCount, uint32_t flags) {
        Tag("ANIM");
        U32(id);
        U32(keyCount);
        U32(0);
        U32(flags);
    }
    void End() { Tag("ENDF"); }
};

using DeflateFunction = std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>;

// A whole scene file: the 9-byte signature, a u32 1 and 24 zero bytes, then the two blocks, each an
// i32 packed size, a u32 unpacked size and the packed bytes. An empty block is written as 0, 0.
inline std::vector<uint8_t> SceneFileBytes(const std::vector<uint8_t>& block1, const std::vector<uint8_t>& block2,
                                           const DeflateFunction& deflate) {
    SceneChunks out;
    const char signature[9] = {'O', 'R', 'B', 'S', 'C', 'E', 'N', 'E', '1'};
    out.bytes.insert(out.bytes.end(), signature, signature + 9);
    out.U32(1);
    out.bytes.insert(out.bytes.end(), 24, 0);
    for (const std::vector<uint8_t>* block : {&block1, &block2}) {
        if (block->empty()) {
            out.U32(0);
            out.U32(0);
            continue;
        }
        std::vector<uint8_t> packed = deflate(*block);
        out.I32(int32_t(packed.size()));
        out.U32(uint32_t(block->size()));
        out.Raw(packed);
    }
    return out.bytes;
}
