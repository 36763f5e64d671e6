#pragma once
// A temporary folder per test, and small file helpers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The folders of one test process. The same test may run at the same time from another build tree or
// clone on the machine, so each process has its own; they go when the process ends with every test
// passed, and a failed test's folder stays to be looked at.
class ProcessTestFolders {
public:
    ProcessTestFolders()
        : root_(std::filesystem::temp_directory_path() / ("orbit-game-tests-" + std::to_string(getpid()))) {}
    ~ProcessTestFolders() {
        if (!::testing::UnitTest::GetInstance()->Passed()) return;
        std::error_code error;
        std::filesystem::remove_all(root_, error);
    }
    ProcessTestFolders(const ProcessTestFolders&) = delete;
    ProcessTestFolders& operator=(const ProcessTestFolders&) = delete;
    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};

inline std::filesystem::path TestFolder() {
    static const ProcessTestFolders folders;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test)
        if (c == '/') c = '_';
    const std::filesystem::path folder = folders.Root() / test;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The user's data home in folder while it lives, so that the game's "c:\\..." paths land there as on a
// desktop; the one before comes back afterwards.
class ScopedDataHome {
public:
    explicit ScopedDataHome(const std::filesystem::path& folder) : folder_(folder) {
        const char* previous = std::getenv("XDG_DATA_HOME");
        hadPrevious_ = previous != nullptr;
        if (previous) previous_ = previous;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~ScopedDataHome() {
        if (hadPrevious_)
            setenv("XDG_DATA_HOME", previous_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    ScopedDataHome(const ScopedDataHome&) = delete;
    ScopedDataHome& operator=(const ScopedDataHome&) = delete;
    // Where the game's drive "c:" lies.
    std::filesystem::path DriveC() const { return folder_ / "orbitchess3d" / "c"; }

private:
    std::filesystem::path folder_;
    std::string previous_;
    bool hadPrevious_ = false;
};
