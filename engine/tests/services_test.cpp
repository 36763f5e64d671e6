/*
 * Tests the engine's service functions: the log file that Log3D empties on its first call,
 * FileExists on plain files and on the game's drive-letter paths, and the device slot that keeps
 * the first device it is given. The TempFolder fixture creates a fresh directory under /tmp and
 * makes it the working directory for each test, then returns to the previous directory and deletes
 * the folder. Relative file names in these tests therefore land inside that folder.
 */
#include "engine/services.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/trace.h"

namespace {

struct TempFolder : ::testing::Test {
    // This runs when the fixture is constructed, before SetUp changes directory, so TearDown can
    // return here.
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::path folder;

    void SetUp() override {
        char pattern[] = "/tmp/engine-test-XXXXXX";
        // mkdtemp overwrites the XXXXXX in the array itself, so on success the array holds the new
        // directory's name.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        // Leave the folder before deleting it, so the process is not left in a removed directory.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(TempFolder, LogStartsANewFileOnItsFirstLine) {
    // This is stale content from an earlier run; the expectation below shows that the first Log3D
    // call replaces it instead of appending to it.
    std::ofstream("lib3d_log.txt") << "old run\n";
    // Forces the first-call path; the checks below show Log3D clears this flag once it has started
    // the file.
    g_logFirstCall = 1;
    Log3D("first");
    Log3D("second");
    EXPECT_EQ(Read("lib3d_log.txt"), "first\nsecond\n");
    EXPECT_EQ(g_logFirstCall, 0);
    EXPECT_EQ(g_debugLog, 0);
}

TEST_F(TempFolder, FileExistsOnlyForReadableFiles) {
    std::ofstream("present.bin") << "x";
    std::filesystem::create_directory("folder");
    EXPECT_EQ(FileExists("present.bin"), 1);
    EXPECT_EQ(FileExists("missing.bin"), 0);
    // Directories and empty names count as absent, just like missing files.
    EXPECT_EQ(FileExists("folder"), 0);
    EXPECT_EQ(FileExists(""), 0);
}

// The game tests its own "c:\..." paths, which live under the user's data home.
TEST_F(TempFolder, FileExistsMapsTheGamePaths) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = xdg ? xdg : "";
    // Points the data home into the temp folder; the saved value is restored at the end of the
    // test.
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    const std::filesystem::path players = folder / "data" / "orbitchess3d" / "c" / "ZUM Games" / "Players";
    std::filesystem::create_directories(players);
    std::ofstream(players / "Anna.dat") << "x";
    // Backslash and forward-slash separators both resolve to the same file under the data home,
    // with the drive letter as a directory.
    EXPECT_EQ(FileExists("c:\\ZUM Games\\Players\\Anna.dat"), 1);
    EXPECT_EQ(FileExists("c:/ZUM Games/Players/Anna.dat"), 1);
    EXPECT_EQ(FileExists("c:\\ZUM Games\\Players\\Bob.dat"), 0);
    // A directory under the mapped path still counts as absent.
    EXPECT_EQ(FileExists("c:\\ZUM Games\\Players"), 0);
    if (xdg)
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(Services, FirstDeviceStays) {
    auto* a = reinterpret_cast<void*>(0x1000);
    auto* b = reinterpret_cast<void*>(0x2000);
    SetGlobalDevice(a);
    SetGlobalDevice(b);
    // The second call leaves the first pointer in place.
    EXPECT_EQ(g_device, a);
    // Trace accepts any text and returns without effect.
    Trace("does nothing");
}

}  // namespace
