// tga-compare A.tga B.tga [--tolerance N] [--max-fraction F]: compares two of our own uncompressed 24-bit
// TGA pictures. A pixel differs when any channel differs by more than N (default 0); the pictures match
// when at most the fraction F (default 0) of the pixels differ. Prints
// "size WxH differing D (P%) max M" and exits 0 on a match, 1 otherwise, 2 on unreadable files, pictures
// of different sizes or bad arguments.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = 18;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bgr;
};

// Only the form our screenshot writer produces: type 2, no colour map, no identification field, 24 bits.
bool ReadTga(const char* path, Picture* out) {
    std::ifstream in(path, std::ios::binary);
    in.peek();  // a folder opens as a file here and fails only at its first read
    if (!in) return false;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < kHeaderBytes || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 2 || bytes[16] != 24) {
        return false;
    }
    out->width = bytes[12] | (bytes[13] << 8);
    out->height = bytes[14] | (bytes[15] << 8);
    const size_t size = static_cast<size_t>(out->width) * out->height * 3;
    if (bytes.size() != kHeaderBytes + size) return false;
    out->bgr.assign(bytes.begin() + kHeaderBytes, bytes.end());
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: tga-compare A.tga B.tga [--tolerance N] [--max-fraction F]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    int tolerance = 0;
    double maxFraction = 0.0;
    for (int i = 3; i < argc; i++) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        char* end = nullptr;
        if (option == "--tolerance") {
            tolerance = static_cast<int>(std::strtol(argv[++i], &end, 10));
        } else if (option == "--max-fraction") {
            maxFraction = std::strtod(argv[++i], &end);
        } else {
            return Usage();
        }
        if (!end || *end != '\0') return Usage();
    }
    Picture a, b;
    if (!ReadTga(argv[1], &a) || !ReadTga(argv[2], &b)) {
        std::fprintf(stderr, "tga-compare: unreadable picture\n");
        return 2;
    }
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "tga-compare: sizes %dx%d and %dx%d differ\n", a.width, a.height, b.width,
                     b.height);
        return 2;
    }
    size_t differing = 0;
    int largest = 0;
    for (size_t p = 0; p < a.bgr.size(); p += 3) {
        int worst = 0;
        for (size_t c = 0; c < 3; c++) worst = std::max(worst, std::abs(a.bgr[p + c] - b.bgr[p + c]));
        largest = std::max(largest, worst);
        if (worst > tolerance) differing++;
    }
    const size_t pixels = a.bgr.size() / 3;
    const double fraction = pixels ? static_cast<double>(differing) / static_cast<double>(pixels) : 0.0;
    std::printf("size %dx%d differing %zu (%.3f%%) max %d\n", a.width, a.height, differing, fraction * 100.0,
                largest);
    return fraction <= maxFraction ? 0 : 1;
}
