/*
 * Tests the GetPrivateProfileStringA replacement in profile.h against an INI file written in
 * SetUp. The file mixes CRLF and LF lines, has comment lines, padded keys and values, an empty
 * value, a section name padded inside its brackets and a later section differing only in case. The
 * cases pin these rules: section and key names match whatever their case, spaces around names and
 * values are trimmed, only the first section of a name is searched, and a missing key or file
 * gives the fallback with trailing spaces trimmed. Output is cut to fit the buffer, and the return
 * value is the length copied, without the terminator.
 */
#include "platform/win32/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class IniFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The file sits under txt/ so a later test can name it by the relative path
        // ".\\txt\\test.ini" from folder_.
        folder_ = fs::temp_directory_path() / ("orbit-ini-" + std::to_string(getpid()));
        fs::create_directories(folder_ / "txt");
        // Lines starting with ';' are comments, so ";SubDir1=Commented" must not hide or override
        // the padded SubDir1 line below.
        std::ofstream(folder_ / "txt" / "test.ini", std::ios::binary) << "; folders of the game\r\n"
                                                                         "\r\n"
                                                                         "[Path]\r\n"
                                                                         "GamePath=c:\\ZUM Games\\\r\n"
                                                                         ";SubDir1=Commented\r\n"
                                                                         "  SubDir1  =   Captures  \r\n"
                                                                         "SubDir2=\r\n"
                                                                         "Long=abcdefghij\r\n"
                                                                         "[ Html ]\n"
                                                                         "FileName=index.html\n"
                                                                         "GamePath=other\n"
                                                                         "[path]\n"
                                                                         "SubDir3=SecondSection\n";
        path_ = (folder_ / "txt" / "test.ini").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
    std::string path_;
};

// size is the buffer length passed in, and at most size minus one characters are copied:
// "abcdefghij" in 5 gives "abcd", in 1 gives "", and in 11 fits all ten. The fallback is cut the
// same way, "fal" in 4.
TEST_F(IniFile, ReadsValuesWithWindowsRules) {
    struct {
        const char* section;
        const char* key;
        const char* fallback;
        DWORD size;
        const char* expected;
    } cases[] = {
        {"Path", "GamePath", "x", 1024, "c:\\ZUM Games\\"},
        {"PATH", "gamepath", "x", 1024, "c:\\ZUM Games\\"},
        {"Path", "SubDir1", "x", 1024, "Captures"},
        {"Path", "SubDir2", "x", 1024, ""},
        {"Path", "SubDir3", "Players", 1024, "Players"},
        {"Path", "Missing", "Players", 1024, "Players"},
        {"Path", "Missing", nullptr, 1024, ""},
        {"Path", "Missing", "Trailing  ", 1024, "Trailing"},
        {"Html", "FileName", ".\\html\\index.html", 1024, "index.html"},
        {"Html", "GamePath", "x", 1024, "other"},
        {"Nowhere", "FileName", "fallback", 1024, "fallback"},
        {"Path", "Long", "x", 5, "abcd"},
        {"Path", "Long", "x", 1, ""},
        {"Path", "Missing", "fallback", 4, "fal"},
        {"Path", "Long", "x", 11, "abcdefghij"},
    };
    for (const auto& c : cases) {
        char buffer[1024];
        // Prefilling with '#' makes a missing terminator show up in EXPECT_STREQ.
        std::memset(buffer, '#', sizeof buffer);
        const DWORD length =
            GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer, c.size, path_.c_str());
        EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key << " size " << c.size;
        EXPECT_EQ(length, std::strlen(c.expected)) << c.section << "/" << c.key << " size " << c.size;
    }
}

TEST_F(IniFile, MissingFileGivesTheDefaultAndWindowsPathsAreRead) {
    char buffer[64];
    // 13 is the length of "c:\\ZUM Games\\", the fallback copied whole because the file is
    // missing.
    EXPECT_EQ(GetPrivateProfileStringA("Path", "GamePath", "c:\\ZUM Games\\", buffer, sizeof buffer,
                                       (folder_ / "missing.ini").c_str()),
              13u);
    EXPECT_STREQ(buffer, "c:\\ZUM Games\\");

    const fs::path previous = fs::current_path();
    fs::current_path(folder_);
    // The INI path goes through the Windows path mapping, with backslashes, relative to the
    // working folder.
    GetPrivateProfileStringA("Html", "FileName", "x", buffer, sizeof buffer, ".\\txt\\test.ini");
    fs::current_path(previous);
    EXPECT_STREQ(buffer, "index.html");
}

TEST_F(IniFile, UnusableArgumentsGiveNothing) {
    // With size 0 the buffer keeps "keep" and 0 is returned. A null buffer returns 0, a null
    // section empties the buffer, and a null file name still copies the fallback, 4 for "dflt".
    char buffer[8] = "keep";
    EXPECT_EQ(GetPrivateProfileStringA("Path", "GamePath", "x", buffer, 0, path_.c_str()), 0u);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(GetPrivateProfileStringA("Path", "GamePath", "x", nullptr, 8, path_.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, "GamePath", "x", buffer, sizeof buffer, path_.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetPrivateProfileStringA("Path", "GamePath", "dflt", buffer, sizeof buffer, nullptr), 4u);
    EXPECT_STREQ(buffer, "dflt");
}

}  // namespace
