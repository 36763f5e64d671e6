/*
 * Gives each test its own scratch folder and writes or reads whole files there as byte vectors.
 */
#pragma once

// File helpers shared by the image reader tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// A path in the temporary folder, unique to the running test (ctest runs tests in parallel).
inline std::string TestFilePath(const std::string& name) {
    // The folder is named after the suite and the test, with '/' replaced so the name stays one
    // path component; create_directories makes the folder when it is missing.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test) {
        if (c == '/') c = '_';
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "orbit-image-tests" / test;
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // ASSERT_NE in a void helper returns from this function only, so a failed open skips the
    // write. An empty vector writes nothing but still leaves an empty file.
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    // A missing file gives an empty vector, the same result as an empty file.
    if (file == nullptr) return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}
