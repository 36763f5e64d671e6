/*
 * Tests the Windows-style file layer in files.h against a native file system. NativePath turns
 * backslashes into slashes and maps a drive letter such as c: to a folder under
 * XDG_DATA_HOME/orbitchess3d. The folder calls, the _findfirst family, OpenPath and the whole-file
 * helpers are each checked to use that same mapping, and to match names whatever their case. Every
 * test runs in ScratchFolder, which gives it a fresh working folder and data home under one
 * temporary root, so drive roots made as a side effect are removed with it. The last tests pin how
 * ReplaceFileContents treats a stale .tmp file and a write cut short.
 */
#include "platform/win32/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A scratch folder as working folder, and a data home inside it so that drive roots stay in it too.
class ScratchFolder : public ::testing::Test {
protected:
    // The root name joins the process id and the test name, so separate tests and concurrent runs
    // get separate folders. remove_all first clears whatever is already under that name.
    void SetUp() override {
        previous_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("orbit-files-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        fs::current_path(root_ / "work");
        // The old value is kept, and so is whether the variable was set at all, so TearDown can
        // put back exactly what was there.
        const char* xdg = std::getenv("XDG_DATA_HOME");
        hadXdg_ = xdg != nullptr;
        if (xdg) savedXdg_ = xdg;
        // With the data home inside root_, every drive root that NativePath creates lands under
        // root_/data/orbitchess3d, which is where DriveRoot points.
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    void TearDown() override {
        // The working folder lies inside root_, so it has to be left before root_ is removed.
        fs::current_path(previous_);
        if (hadXdg_)
            setenv("XDG_DATA_HOME", savedXdg_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        fs::remove_all(root_);
    }
    // Creates or truncates the file with exactly these bytes; binary mode stops any newline
    // translation.
    static void Touch(const fs::path& path, const std::string& contents = "") {
        std::ofstream(path, std::ios::binary) << contents;
    }
    static std::string Contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as an empty string, because the iterator is at its
        // end straight away.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Native folder for a drive letter, e.g. 'c' gives root_/data/orbitchess3d/c. "C:" paths also
    // map here, so tests always pass the lowercase letter.
    std::string DriveRoot(char letter) const {
        return (root_ / "data" / "orbitchess3d" / std::string(1, letter)).string();
    }

    fs::path previous_;
    fs::path root_;
    // Chooses in TearDown between restoring savedXdg_ and unsetting the variable.
    bool hadXdg_ = false;
    std::string savedXdg_;
};

// Relative paths only swap separators and an already native path is unchanged. A drive path is
// rooted at DriveRoot and keeps a trailing separator, but a bare "c:" or "d:\\" gives the root
// with none.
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
    // The Windows path is streamed with each failure, so the failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(NativePath(c.windows), c.native) << c.windows;
    // A drive root exists as soon as it is named.
    EXPECT_TRUE(fs::is_directory(DriveRoot('d')));
}

TEST_F(ScratchFolder, DefaultGameFolderIsBuiltUnderTheDriveRoot) {
    // What the game does for its default "c:\ZUM Games\" folder.
    char start[512];
    // The start folder is saved so the test can return to it; OpenPath is then given a full drive
    // path.
    ASSERT_NE(_getcwd(start, sizeof start), nullptr);
    // _chdir to "c:/" enters the drive root, so the relative _mkdir calls after it build the tree
    // there. A second _mkdir of the same name fails with -1.
    ASSERT_EQ(_chdir("c:/"), 0);
    EXPECT_EQ(_mkdir("ZUM Games"), 0);
    EXPECT_EQ(_mkdir("ZUM Games"), -1);
    ASSERT_EQ(_chdir("ZUM Games"), 0);
    EXPECT_EQ(_mkdir("Saves"), 0);
    char here[512];
    ASSERT_NE(_getcwd(here, sizeof here), nullptr);
    // canonical resolves any links in the temporary folder's path, so it compares equal to what
    // _getcwd reports.
    EXPECT_EQ(fs::path(here), fs::canonical(DriveRoot('c') + "/ZUM Games"));
    ASSERT_EQ(_chdir(start), 0);

    // OpenPath maps the path as NativePath does and passes the fopen mode on; "wb" can only
    // succeed because the Saves folder above exists.
    std::FILE* file = OpenPath("c:\\ZUM Games\\Saves\\OPTIONS.DAT", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("x", file);
    std::fclose(file);
    EXPECT_TRUE(fs::is_regular_file(DriveRoot('c') + "/ZUM Games/Saves/OPTIONS.DAT"));
}

// Each failing case returns -1 or nullptr: a missing folder, an empty or null name, a missing
// parent folder. _mkdir accepts a trailing backslash.
TEST_F(ScratchFolder, FolderCallsReportFailure) {
    EXPECT_EQ(_chdir("missing"), -1);
    EXPECT_EQ(_chdir(""), -1);
    EXPECT_EQ(_chdir(nullptr), -1);
    EXPECT_EQ(_mkdir("missing\\inner"), -1);
    EXPECT_EQ(_mkdir(nullptr), -1);
    EXPECT_EQ(_mkdir("made\\"), 0);
    EXPECT_EQ(_chdir("made"), 0);
    char tiny[4];
    // Four bytes cannot hold the working folder's path and its terminator, so _getcwd gives
    // nullptr. A null buffer gives nullptr too.
    EXPECT_EQ(_getcwd(tiny, sizeof tiny), nullptr);
    EXPECT_EQ(_getcwd(nullptr, 100), nullptr);
}

// Runs the usual _findfirst/_findnext loop and returns each name in the order reported. A -1
// handle means no match and gives an empty list. The loop stops once _findnext stops returning 0,
// and the close is checked too.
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
    // A folder named like a save file checks that patterns match folders as well as files.
    fs::create_directories("saves/d.sav");
    Touch("saves/b.sav", "12345");
    Touch("saves/A.SAV");
    Touch("saves/c.txt");
    Touch("saves/notes.sav.bak");
    Touch("saves/x1.sav");
    Touch("saves/x22.sav");
    Touch("saves/_first.sav");

    std::vector<unsigned> attributes;
    // The names come sorted without regard to case: '_' (0x5F) sorts after uppercased letters such
    // as 'X' (0x58), so _first.sav comes last.
    EXPECT_EQ(FindAll("saves\\*.sav", &attributes),
              (std::vector<std::string>{"A.SAV", "b.sav", "d.sav", "x1.sav", "x22.sav", "_first.sav"}));
    // Attributes line up with the names: _A_ARCH for each file, and _A_SUBDIR for the folder
    // d.sav.
    EXPECT_EQ(attributes, (std::vector<unsigned>{_A_ARCH, _A_ARCH, _A_SUBDIR, _A_ARCH, _A_ARCH, _A_ARCH}));
    // '?' matches exactly one character, so x22.sav is left out.
    EXPECT_EQ(FindAll("saves/x?.sav"), (std::vector<std::string>{"x1.sav"}));
    // All eight entries are counted: the seven files and the d.sav folder.
    EXPECT_EQ(FindAll("saves/*").size(), 8u);
    EXPECT_EQ(FindAll("saves/B.Sav"), (std::vector<std::string>{"b.sav"}));
    EXPECT_TRUE(FindAll("saves/*.xyz").empty());
    EXPECT_TRUE(FindAll("missing/*.sav").empty());
    // Wildcards work only in the last component; "sa*" as a folder name finds nothing.
    EXPECT_TRUE(FindAll("sa*/*.sav").empty());

    // Here there is a single match, so _findnext returns -1 from its first call onward. After
    // _findclose the handle no longer works: a second close and a later _findnext both fail.
    ASSERT_EQ(_chdir("saves"), 0);
    _finddata_t data;
    const std::intptr_t handle = _findfirst("b*", &data);
    ASSERT_NE(handle, -1);
    EXPECT_STREQ(data.name, "b.sav");
    // size is the byte count of the file, 5 for the "12345" written above.
    EXPECT_EQ(data.size, 5u);
    EXPECT_EQ(_findnext(handle, &data), -1);
    EXPECT_EQ(_findnext(handle, &data), -1);
    EXPECT_EQ(_findclose(handle), 0);
    EXPECT_EQ(_findclose(handle), -1);
    EXPECT_EQ(_findnext(handle, &data), -1);
}

TEST_F(ScratchFolder, FindsInTheDriveRoot) {
    // _mkdir maps a drive path like every other call, and _findfirst finds the same folder through
    // an uppercase drive letter.
    ASSERT_EQ(_mkdir("c:\\Players"), 0);
    Touch(DriveRoot('c') + "/Players/alice.dat");
    EXPECT_EQ(FindAll("C:\\Players\\*.dat"), (std::vector<std::string>{"alice.dat"}));
}

// Every call that reads, tests, replaces or removes a file maps the game's path as OpenPath does.
TEST_F(ScratchFolder, FileCallsMapTheGamePaths) {
    // folder.dat is a folder named like a data file, so the checks can tell regular files from
    // folders.
    const std::string players = DriveRoot('c') + "/ZUM Games/Players";
    fs::create_directories(players + "/folder.dat");
    const char* anna = "c:\\ZUM Games\\Players\\Anna.dat";
    EXPECT_FALSE(PathIsFile(anna));

    // ReplaceFileContents creates the file when it is missing; a length of 7 writes exactly
    // "profile".
    ASSERT_TRUE(ReplaceFileContents(anna, "profile", 7));
    EXPECT_EQ(Contents(players + "/Anna.dat"), "profile");
    EXPECT_TRUE(PathIsFile(anna));
    EXPECT_TRUE(PathIsFile("C:/ZUM Games/Players/Anna.dat"));
    // PathIsFile is true only for regular files, so the folder.dat folder and the Players folder
    // both give false.
    EXPECT_FALSE(PathIsFile("c:\\ZUM Games\\Players\\folder.dat"));
    EXPECT_FALSE(PathIsFile("c:\\ZUM Games\\Players"));

    std::uint64_t size = 0;
    // The size comes back through the second argument, 7 here. A folder gives nullptr.
    std::FILE* file = OpenFileToRead(anna, &size);
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(OpenFileToRead("c:\\ZUM Games\\Players\\folder.dat", &size), nullptr);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(ReadWholeFile(anna, &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "profile");
    // A limit of 6 is below the 7-byte file, so the read fails and leaves bytes empty rather than
    // partly filled.
    EXPECT_FALSE(ReadWholeFile(anna, &bytes, 6));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(ReadWholeFile("c:\\ZUM Games\\Players\\missing.dat", &bytes));

    // RemoveFile gives 0 once, then -1 when the file is gone. It refuses a folder with -1 and
    // leaves the folder in place.
    EXPECT_EQ(RemoveFile(anna), 0);
    EXPECT_FALSE(fs::exists(players + "/Anna.dat"));
    EXPECT_EQ(RemoveFile(anna), -1);
    EXPECT_EQ(RemoveFile("c:\\ZUM Games\\Players\\folder.dat"), -1);
    EXPECT_TRUE(fs::is_directory(players + "/folder.dat"));
}

// As on a Windows disk, a name finds its file or folder whatever the case of its letters; a name that
// exists as written wins over another case, and what exists in no case is made as written.
TEST_F(ScratchFolder, NamesFindTheirFilesWhateverTheirCase) {
    const std::string players = DriveRoot('c') + "/ZUM Games/Players";
    fs::create_directories(players);
    // Bob.dat and bob.dat both exist, so a name that matches one of them exactly must pick that
    // one.
    Touch(players + "/Anna.dat", "anna");
    Touch(players + "/Bob.dat", "upper");
    Touch(players + "/bob.dat", "lower");
    Touch("Data.txt", "data");

    // Each component is matched without regard to case, and the result spells the names as they
    // are stored.
    EXPECT_EQ(NativePath("c:\\zum games\\PLAYERS\\anna.DAT"), players + "/Anna.dat");
    EXPECT_TRUE(PathIsFile("c:\\ZUM GAMES\\Players\\anna.dat"));
    std::vector<std::uint8_t> bytes;
    // The exact match bob.dat wins over Bob.dat, so the read gives "lower".
    ASSERT_TRUE(ReadWholeFile("c:\\ZUM Games\\Players\\bob.dat", &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "lower");
    // Relative names are matched in the working folder, and a leading "./" is kept.
    EXPECT_EQ(NativePath("data.TXT"), "Data.txt");
    EXPECT_EQ(NativePath(".\\DATA.txt"), "./Data.txt");

    // Written through the other case: the one file changes, and no second one appears.
    ASSERT_TRUE(ReplaceFileContents("c:\\ZUM Games\\Players\\ANNA.dat", "new", 3));
    EXPECT_EQ(Contents(players + "/Anna.dat"), "new");
    EXPECT_FALSE(fs::exists(players + "/ANNA.dat"));
    // The folder already exists under another case, so _mkdir reports failure.
    EXPECT_EQ(_mkdir("c:\\zum games\\players"), -1);

    // New names keep their letters, also below a folder found in another case.
    EXPECT_EQ(NativePath("c:\\zum games\\Saves\\New.sav"), DriveRoot('c') + "/ZUM Games/Saves/New.sav");
    EXPECT_EQ(_mkdir("c:\\zum games\\Saves\\"), 0);
    EXPECT_TRUE(fs::is_directory(DriveRoot('c') + "/ZUM Games/Saves"));
    // Nothing here exists, so only the separators change and the trailing one is kept.
    EXPECT_EQ(NativePath("missing\\Deeper\\"), "missing/Deeper/");
}

// Whatever an interrupted write left under the temporary name is neither written through nor left.
TEST_F(ScratchFolder, ReplacementIgnoresAStaleTemporaryFile) {
    // Each case plants a different leftover at g1.sav.tmp before the call.
    struct {
        const char* what;
        void (*plant)(const fs::path& temporary, const fs::path& other);
    } cases[] = {
        {"empty file", [](const fs::path& t, const fs::path&) { Touch(t); }},
        {"half-written file", [](const fs::path& t, const fs::path&) { Touch(t, "old half"); }},
        {"link to another file", [](const fs::path& t, const fs::path& o) { fs::create_symlink(o, t); }},
        {"dangling link", [](const fs::path& t, const fs::path&) { fs::create_symlink("nowhere", t); }},
    };
    fs::create_directories(DriveRoot('c') + "/Saves");
    const fs::path path = DriveRoot('c') + "/Saves/g1.sav";
    const fs::path temporary = DriveRoot('c') + "/Saves/g1.sav.tmp";
    const fs::path other = root_ / "other.txt";
    // path and other are rewritten on every pass, so each case starts from the same contents.
    for (const auto& c : cases) {
        Touch(path, "old game");
        Touch(other, "someone else's");
        c.plant(temporary, other);
        EXPECT_TRUE(ReplaceFileContents("c:\\Saves\\g1.sav", "new game", 8)) << c.what;
        EXPECT_EQ(Contents(path), "new game") << c.what;
        EXPECT_FALSE(fs::is_symlink(path)) << c.what;
        EXPECT_EQ(Contents(other), "someone else's") << c.what;
        // symlink_status does not follow links, so a dangling link left at the temporary name
        // would still count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary))) << c.what;
    }
    // Null data with length 0 still succeeds. A missing parent folder or an empty path gives
    // false.
    EXPECT_TRUE(ReplaceFileContents("c:\\Saves\\empty.sav", nullptr, 0));
    EXPECT_FALSE(ReplaceFileContents("c:\\Missing\\g1.sav", "x", 1));
    EXPECT_FALSE(ReplaceFileContents("", "x", 1));
}

// A write cut short (here by a file-size limit, as a full disk would) leaves the old contents whole.
TEST_F(ScratchFolder, ACutShortReplacementKeepsTheOldFile) {
    fs::create_directories(DriveRoot('c') + "/Saves");
    const fs::path path = DriveRoot('c') + "/Saves/OPTIONS.DAT";
    Touch(path, "the old options, 28 bytes...");
    // The replacement runs in a forked child, so the file-size limit and the ignored SIGXFSZ
    // affect only that process.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // An 8-byte limit lets the 64-byte write start but not finish. The failed call becomes
        // exit status 3.
        const rlimit limit{8, 8};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string longer(64, 'n');
        // _exit leaves the child without running the exit handlers and stream flushes it shares
        // with the parent.
        _exit(ReplaceFileContents("c:\\Saves\\OPTIONS.DAT", longer.data(), longer.size()) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 3 means ReplaceFileContents returned false. The old 28 bytes must still be there,
    // with no .tmp file left.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(Contents(path), "the old options, 28 bytes...");
    EXPECT_FALSE(fs::exists(DriveRoot('c') + "/Saves/OPTIONS.DAT.tmp"));
}

}  // namespace
