/*
 * Checks the file lists behind the load, save and player dialogs. The fixture points the saves
 * folder at a temporary folder and clears both folder settings afterwards. Each list call fills
 * g_fileList, and the save and player lists also reset g_listFirstRow to zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chess/dialogs.h"
#include "chess/tests/record_test_util.h"
#include "shared_state/folders.h"

namespace {

void WriteBytes(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class DialogFileLists : public ::testing::Test {
protected:
    void SetUp() override { g_folders.saves = folder.Prefix(); }
    void TearDown() override {
        g_folders.saves.clear();
        g_folders.players.clear();
    }

    TempFolder folder;
};

TEST_F(DialogFileLists, LoadSaveAndPlayerLists) {
    std::filesystem::create_directory(folder.path / "players");
    g_folders.players = folder.Prefix() + "players/";
    BeginLoadGameList();
    EXPECT_EQ(g_fileList.count, 0);

    // Of the names below only A.sav, b.sav and z.sav are listed; the directory, the .txt and
    // .sav.tmp files and the 134-character name are skipped.
    std::filesystem::create_directory(folder.path / "a folder.sav");
    for (const std::string& name : std::vector<std::string>{"b.sav", "A.sav", "notes.txt", "c.sav.tmp",
                                                            std::string(130, 'x') + ".sav", "z.sav"}) {
        WriteBytes(folder.path / name, {1});
    }
    // Set away from zero so that the reset to the first row shows.
    g_listFirstRow = 7;
    BeginSaveGameList();
    ASSERT_EQ(g_fileList.count, 3);
    EXPECT_STREQ(g_fileList.names[0], "A.sav");
    EXPECT_STREQ(g_fileList.names[1], "b.sav");
    EXPECT_STREQ(g_fileList.names[2], "z.sav");
    EXPECT_EQ(g_listFirstRow, 0);

    WriteBytes(folder.path / "players" / "Ann.dat", {1});
    // A stale selection, which opening the player list must clear.
    std::strcpy(g_playerDialogFile, "Old.dat");
    g_listFirstRow = 2;
    BeginPlayerList();
    ASSERT_EQ(g_fileList.count, 1);
    EXPECT_STREQ(g_fileList.names[0], "Ann.dat");
    EXPECT_STREQ(g_playerDialogFile, "");
    EXPECT_EQ(g_listFirstRow, 0);
}

}  // namespace
