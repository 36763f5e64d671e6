/*
 * Tests SetupFolders from a fresh runtime folder, with XDG_DATA_HOME pointed at a private home
 * folder. Each case can write a repertoire.ini, then calls SetupFolders. It then checks three
 * things: the paths put into g_folders in the game's own spelling, the folders created on disk,
 * and the options file written there. The rows show where each kind of path lands: a drive letter
 * maps to a folder under the data home, and a relative GamePath maps under the working folder.
 */
#include "game/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "game/options.h"
#include "game/tests/test_files.h"
#include "platform/win32/files.h"
#include "shared_state/folders.h"

namespace fs = std::filesystem;

namespace {

const std::vector<uint8_t> kFirstOptionsFile = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x01, 0x00, 0x01, 0x0F, 0x01, 0x00, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// Each case starts in a runtime folder of its own with a data home of its own, and goes back to the
// test's working folder afterwards.
class SetupFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = TestFolder();
        runtime = root / "runtime";
        dataHome = root / "home";
        fs::create_directories(runtime);
        fs::create_directories(dataHome);
        // Saves the variable so that TearDown can restore it; hadXdg tells an unset variable apart
        // from an empty one.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        savedXdg = xdg ? xdg : "";
        hadXdg = xdg != nullptr;
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        savedCwd = fs::current_path();
        // A relative GamePath resolves against the working folder, and the tests also check that
        // SetupFolders leaves it here.
        fs::current_path(runtime);
        // Each case starts from default options, whatever an earlier case changed.
        g_options = GameOptions{};
    }
    void TearDown() override {
        fs::current_path(savedCwd);
        if (hadXdg)
            setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        // Clears the paths so that the next case cannot pass on values left by this one.
        g_folders = GameFolders{};
    }
    void WriteIni(const std::string& gamePath) {
        // Uses CRLF line endings, while the subfolder test uses LF, so both endings are exercised.
        WriteFileText(runtime / "repertoire.ini", "[Path]\r\nGamePath=" + gamePath + "\r\n");
    }

    fs::path root, runtime, dataHome, savedCwd;
    std::string savedXdg;
    bool hadXdg = false;
};

TEST_F(SetupFoldersTest, GamePathsOfEachKind) {
    const fs::path driveC = dataHome / "orbitchess3d" / "c";
    const struct {
        const char* name;
        const char* gamePath;  // null: no INI file, the default path
        std::string saves;     // the saves folder as the game names it
        fs::path onDisk;       // where this system keeps the game folder
    } rows[] = {
        {"default", nullptr, "c:/ZUM Games/Saves/", driveC / "ZUM Games"},
        {"drive", "d:\\Orbit\\Data\\", "d:/Orbit/Data/Saves/", dataHome / "orbitchess3d" / "d" / "Orbit" / "Data"},
        {"rooted", "\\Abs\\", "c:/Abs/Saves/", driveC / "Abs"},
        {"relative", "Games\\Chess\\", runtime.string() + "/Games/Chess/Saves/", runtime / "Games" / "Chess"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows share one runtime folder, so an INI file left by an earlier row would leak into
        // this one.
        fs::remove(runtime / "repertoire.ini");
        if (row.gamePath) WriteIni(row.gamePath);
        EXPECT_TRUE(SetupFolders());
        EXPECT_EQ(fs::current_path(), runtime);
        EXPECT_EQ(g_folders.saves, row.saves);
        // Drops the trailing "Saves/", so "c:/ZUM Games/Saves/" gives "c:/ZUM Games/".
        const std::string base = row.saves.substr(0, row.saves.size() - std::string("Saves/").size());
        EXPECT_EQ(g_folders.players, base + "Players/");
        EXPECT_EQ(g_folders.captures, base + "Captures/");
        EXPECT_EQ(g_folders.optionsFile, row.saves + "OPTIONS.DAT");
        EXPECT_EQ(g_folders.lobbyNickList, row.saves + "LOGINS.TXT");
        for (const char* sub : {"Captures", "Saves", "Players"}) EXPECT_TRUE(fs::is_directory(row.onDisk / sub)) << sub;
        EXPECT_EQ(ReadFileBytes(row.onDisk / "Saves" / "OPTIONS.DAT"), kFirstOptionsFile);
        // The game reaches the file through its own name for it.
        std::FILE* file = OpenPath(g_folders.optionsFile.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        if (file) std::fclose(file);
    }
}

TEST_F(SetupFoldersTest, SecondRunLeavesTheOptionsFile) {
    WriteIni("User\\");
    ASSERT_TRUE(SetupFolders());
    const fs::path options = runtime / "User" / "Saves" / "OPTIONS.DAT";
    std::vector<uint8_t> changed = kFirstOptionsFile;
    changed[12] = 3;
    WriteFileBytes(options, changed);
    // Options change in memory between the runs, so an unchanged file proves the existing one is
    // not rewritten.
    g_options.resolution = 0;
    // Returns false on this run, where the options file already exists, while the first run
    // returned true.
    EXPECT_FALSE(SetupFolders());
    EXPECT_EQ(ReadFileBytes(options), changed);
    EXPECT_EQ(fs::current_path(), runtime);
}

TEST_F(SetupFoldersTest, SubfolderNamesComeFromTheIniFile) {
    // The expectations show that SubDir1 names the captures folder, SubDir2 the saves folder and
    // SubDir3 the players folder.
    WriteFileText(runtime / "repertoire.ini",
                  "[Path]\nGamePath=Here\\\nSubDir1=Shots\nSubDir2=Games\nSubDir3=People\n");
    EXPECT_TRUE(SetupFolders());
    EXPECT_EQ(g_folders.captures, runtime.string() + "/Here/Shots/");
    EXPECT_EQ(g_folders.players, runtime.string() + "/Here/People/");
    // SubDir2 takes the place of "Saves", so the options file is written into "Games".
    EXPECT_TRUE(fs::is_regular_file(runtime / "Here" / "Games" / "OPTIONS.DAT"));
}

}  // namespace
