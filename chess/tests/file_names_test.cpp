/*
 * Checks that FolderFilePath joins folder, name and extension but returns empty for an unsafe or
 * overlong name or path, and that SafeFileName's output passes IsSafeFileName.
 */
#include "chess/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileNames, SafeNamesAndTheirPaths) {
    EXPECT_EQ(FolderFilePath("saves/", "Game1", ".sav"), "saves/Game1.sav");
    EXPECT_EQ(FolderFilePath("saves/", "../Game1", ".sav"), "");
    EXPECT_EQ(FolderFilePath("saves/", std::string(kMaxFileNameLength + 1, 'a'), ".sav"), "");
    EXPECT_EQ(FolderFilePath(std::string(kMaxPathLength, 'f'), "a", ".sav"), "");
    EXPECT_EQ(SafeFileName("../x/y"), "_.._x_y");
    EXPECT_EQ(SafeFileName(".."), "_..");
    EXPECT_EQ(SafeFileName(""), "_");
    EXPECT_EQ(SafeFileName("c:\\n\tm"), "c__n_m");
    EXPECT_TRUE(IsSafeFileName(SafeFileName(std::string(300, '/'))));
}

}  // namespace
