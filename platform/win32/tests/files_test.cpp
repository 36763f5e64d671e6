#include "platform/win32/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch folder as working folder, and a data home inside it so that drive roots stay in it too.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("orbit-files-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        fs::current_path(root_ / "work");
        const char* xdg = std::getenv("XDG_DATA_HOME");
        hadXdg_ = xdg != nullptr;
        if (xdg) savedXdg_ = xdg;
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(previous_);
        if (hadXdg_)
            setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(root_);
    }
    static void Touch(const fs::path& path, const std::string& contents = "") {
        std::ofstream(path, std::ios::binary) << contents;
    }
    std::string DriveRoot(char letter) const {
        return (root_ / "data" / "orbitchess3d" / std::string(1, letter)).string();
    }

    fs::path previous_;
    fs::path root_;
    bool hadXdg_ = false;
    std::string savedXdg_;
};

TEST_F(ScratchFolder, PathRule) {
    struct {
        const char* windows;
        std::string native;
    } cases[] = {
        {"data\\txt\\html.ini", "data/txt/html.ini"},
        {".\\repertoire.ini", "./repertoire.ini"},
        {"/already/native", "/already/native"},
        {"c:\\ZUM Games\\", DriveRoot('c') + "/ZUM Games/"},
        {"C:/ZUM Games/Saves/OPTIONS.DAT", DriveRoot('c') + "/ZUM Games/Saves/OPTIONS.DAT"},
        {"d:\\", DriveRoot('d')},
        {"c:", DriveRoot('c')},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NativePath(c.windows), c.native) << c.windows;
    // A drive root exists as soon as it is named.
    EXPECT_TRUE(fs::is_directory(DriveRoot('d')));
}

TEST_F(ScratchFolder, DefaultGameFolderIsBuiltUnderTheDriveRoot) {
    // What the game does for its default "c:\ZUM Games\" folder.
    char start[512];
    ASSERT_NE(_getcwd(start, sizeof start), nullptr);
    ASSERT_EQ(_chdir("c:/"), 0);
    EXPECT_EQ(_mkdir("ZUM Games"), 0);
    EXPECT_EQ(_mkdir("ZUM Games"), -1);
    ASSERT_EQ(_chdir("ZUM Games"), 0);
    EXPECT_EQ(_mkdir("Saves"), 0);
    char here[512];
    ASSERT_NE(_getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(fs::path(here), fs::canonical(DriveRoot('c') + "/ZUM Games"));
    ASSERT_EQ(_chdir(start), 0);

    std::FILE* file = OpenPath("c:\\ZUM Games\\Saves\\OPTIONS.DAT", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    std::fclose(file);
    EXPECT_TRUE(fs::is_regular_file(DriveRoot('c') + "/ZUM Games/Saves/OPTIONS.DAT"));
}

TEST_F(ScratchFolder, FolderCallsReportFailure) {
    EXPECT_EQ(_chdir("missing"), -1);
    EXPECT_EQ(_chdir(""), -1);
    EXPECT_EQ(_chdir(nullptr), -1);
    EXPECT_EQ(_mkdir("missing\\inner"), -1);
    EXPECT_EQ(_mkdir(nullptr), -1);
    EXPECT_EQ(_mkdir("made\\"), 0);
    EXPECT_EQ(_chdir("made"), 0);
    char tiny[4];
    EXPECT_EQ(_getcwd(tiny, sizeof tiny), nullptr);
    EXPECT_EQ(_getcwd(nullptr, 100), nullptr);
}

std::vector<std::string> FindAll(const char* pattern, std::vector<unsigned>* attributes = nullptr) {
    std::vector<std::string> names;
    _finddata_t data;
    const std::intptr_t handle = _findfirst(pattern, &data);
    if (handle == -1) return names;
    do {
        names.push_back(data.name);
        if (attributes) attributes->push_back(data.attrib);
    } while (_findnext(handle, &data) == 0);
    EXPECT_EQ(_findclose(handle), 0);
    return names;
}

TEST_F(ScratchFolder, FindsEntriesByPatternInNameOrder) {
    fs::create_directories("saves/d.sav");
    Touch("saves/b.sav", "12345");
    Touch("saves/A.SAV");
    Touch("saves/c.txt");
    Touch("saves/notes.sav.bak");
    Touch("saves/x1.sav");
    Touch("saves/x22.sav");
    Touch("saves/_first.sav");

    std::vector<unsigned> attributes;
    EXPECT_EQ(FindAll("saves\\*.sav", &attributes),
              (std::vector<std::string>{"A.SAV", "b.sav", "d.sav", "x1.sav", "x22.sav", "_first.sav"}));
    EXPECT_EQ(attributes, (std::vector<unsigned>{_A_ARCH, _A_ARCH, _A_SUBDIR, _A_ARCH, _A_ARCH, _A_ARCH}));
    EXPECT_EQ(FindAll("saves/x?.sav"), (std::vector<std::string>{"x1.sav"}));
    EXPECT_EQ(FindAll("saves/*").size(), 8u);
    EXPECT_EQ(FindAll("saves/B.Sav"), (std::vector<std::string>{"b.sav"}));
    EXPECT_TRUE(FindAll("saves/*.xyz").empty());
    EXPECT_TRUE(FindAll("missing/*.sav").empty());
    EXPECT_TRUE(FindAll("sa*/*.sav").empty());

    ASSERT_EQ(_chdir("saves"), 0);
    _finddata_t data;
    const std::intptr_t handle = _findfirst("b*", &data);
    ASSERT_NE(handle, -1);
    EXPECT_STREQ(data.name, "b.sav");
    EXPECT_EQ(data.size, 5u);
    EXPECT_EQ(_findnext(handle, &data), -1);
    EXPECT_EQ(_findnext(handle, &data), -1);
    EXPECT_EQ(_findclose(handle), 0);
    EXPECT_EQ(_findclose(handle), -1);
    EXPECT_EQ(_findnext(handle, &data), -1);
}

TEST_F(ScratchFolder, FindsInTheDriveRoot) {
    ASSERT_EQ(_mkdir("c:\\Players"), 0);
    Touch(DriveRoot('c') + "/Players/alice.dat");
    EXPECT_EQ(FindAll("C:\\Players\\*.dat"), (std::vector<std::string>{"alice.dat"}));
}

}  // namespace
