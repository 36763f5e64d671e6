/*
 * Gives every fuzz target one temporary folder per process, preferring a writable /dev/shm, and
 * writes input bytes into named files there. FuzzFolder keeps the path in a function static, so
 * MakeFolder runs only once.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

// A folder in memory where there is one: a file is written in every run.
std::filesystem::path TempRoot() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

std::string MakeFolder() {
    std::string pattern = (TempRoot() / "orbit-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("fuzz: cannot make a temporary folder");
        std::abort();
    }
    // std::atexit takes a plain function pointer, so the lambda cannot capture; this static holds
    // the path for it.
    static const std::string made = pattern;
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(made, error);
    });
    return pattern + "/";
}

}  // namespace

const std::string& FuzzFolder() {
    static const std::string folder = MakeFolder();
    return folder;
}

std::string WriteFuzzFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = FuzzFolder() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Empty input skips fwrite but still leaves an empty file, and fclose is checked because
    // buffered write errors can surface there.
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}
