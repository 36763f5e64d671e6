/*
 * Tests the ShellExecuteA and SHGetSpecialFolderPathA replacements in shell.h. ShellExecuteA is
 * expected to accept only the "open" verb with no parameters, and only existing files with an
 * .html extension in any case whose real path lies inside the runtime folder's html folder. It
 * hands their absolute path to the opener set through SetPageOpener, and for every other request
 * it returns an SE_ERR code and opens nothing. The Runtime fixture builds a runtime folder holding
 * both accepted and refused files, and installs RecordingOpener so tests can see what was opened.
 * TearDown restores the runtime folder, the working folder and the opener.
 */
#include "platform/win32/shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "platform/win32/window.h"

namespace fs = std::filesystem;

namespace {

// Pages handed to RecordingOpener, in call order; SetUp clears it.
std::vector<std::string> g_opened;

bool RecordingOpener(const std::string& page) {
    g_opened.push_back(page);
    return true;
}

// A runtime folder of its own; the working folder is its html/ folder, as when the game ends.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        // The runtime folder is global state, so its value is kept for TearDown.
        savedRuntime_ = RuntimeFolder();
        root_ = fs::temp_directory_path() / ("orbit-shell-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "runtime" / "html" / "pages");
        fs::create_directories(root_ / "runtime" / "fonts");
        Touch(root_ / "runtime" / "html" / "index.html");
        Touch(root_ / "runtime" / "html" / "pages" / "rules.HTML");
        Touch(root_ / "runtime" / "html" / "notes.txt");
        Touch(root_ / "runtime" / "html" / "run.sh");
        // run.sh is made executable to show that even an executable file is refused, as having no
        // association.
        fs::permissions(root_ / "runtime" / "html" / "run.sh", fs::perms::owner_all);
        Touch(root_ / "runtime" / "secret.html");
        Touch(root_ / "outside.html");
        // link.html sits in the html folder but points outside the runtime folder; it is refused
        // by where the link leads, not where it lies.
        fs::create_symlink(root_ / "outside.html", root_ / "runtime" / "html" / "link.html");
        // canonical resolves any links in the temporary path, so the paths expected in g_opened
        // match what ShellExecuteA resolves.
        runtime_ = fs::canonical(root_ / "runtime");
        SetRuntimeFolder(runtime_.string());
        fs::current_path(runtime_ / "html");
        g_opened.clear();
        SetPageOpener(RecordingOpener);
    }
    void TearDown() override {
        // The opener is removed before anything else, so no later test records into g_opened.
        SetPageOpener(nullptr);
        SetRuntimeFolder(savedRuntime_);
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    static void Touch(const fs::path& path) { std::ofstream(path) << "<html></html>\n"; }
    // ShellExecuteA returns its result as an HINSTANCE. Converted to an integer, above 32 means
    // the page was opened and 32 or below is an error code.
    static std::intptr_t Open(const char* file, const char* verb = "open", const char* folder = nullptr) {
        return reinterpret_cast<std::intptr_t>(
            ShellExecuteA(nullptr, verb, file, nullptr, folder, SW_SHOWNORMAL));
    }

    fs::path previous_;
    fs::path root_;
    fs::path runtime_;
    std::string savedRuntime_;
};

TEST_F(Runtime, OpensHtmlPagesOfTheHelpFolder) {
    EXPECT_GT(Open("index.html"), 32);
    EXPECT_GT(Open(".\\pages\\rules.HTML"), 32);
    // A folder argument gives the same page as the path relative to the working folder.
    EXPECT_GT(Open("index.html", "open", (runtime_ / "html").c_str()), 32);
    EXPECT_EQ(g_opened, (std::vector<std::string>{(runtime_ / "html" / "index.html").string(),
                                                  (runtime_ / "html" / "pages" / "rules.HTML").string(),
                                                  (runtime_ / "html" / "index.html").string()}));
}

TEST_F(Runtime, RefusesEverythingElse) {
    struct {
        const char* file;
        const char* verb;
        std::intptr_t result;
    } cases[] = {
        {"run.sh", "open", SE_ERR_NOASSOC},
        {"notes.txt", "open", SE_ERR_NOASSOC},
        {"/bin/sh", "open", SE_ERR_ACCESSDENIED},
        {"..\\secret.html", "open", SE_ERR_ACCESSDENIED},
        {"../../outside.html", "open", SE_ERR_ACCESSDENIED},
        {"link.html", "open", SE_ERR_ACCESSDENIED},
        {"missing.html", "open", SE_ERR_FNF},
        {".\\html\\index.html", "open", SE_ERR_FNF},
        {"index.html", "edit", SE_ERR_NOASSOC},
        {"", "open", SE_ERR_NOASSOC},
        {".", "open", SE_ERR_FNF},
    };
    // ".\\html\\index.html" is taken relative to the working folder, itself html/, so it names a
    // missing html/html/index.html. ".." or a full path leaving the html folder gives access
    // denied, and a wrong verb or extension gives no association.
    for (const auto& c : cases) EXPECT_EQ(Open(c.file, c.verb), c.result) << c.file << " " << c.verb;
    // Any parameters are refused, even for an accepted page.
    EXPECT_EQ(reinterpret_cast<std::intptr_t>(
                  ShellExecuteA(nullptr, "open", "index.html", "--flag", nullptr, SW_SHOWNORMAL)),
              SE_ERR_NOASSOC);
    EXPECT_TRUE(g_opened.empty());
}

TEST_F(Runtime, NothingIsLaunchedWithoutADisplay) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string savedDriver = driver ? driver : "";
    // With the offscreen SDL driver and no opener installed, Open must report an error code
    // instead of launching a viewer.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetPageOpener(nullptr);
    EXPECT_LE(Open("index.html"), 32);
    if (driver)
        setenv("SDL_VIDEODRIVER", savedDriver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

TEST_F(Runtime, FontsFolderIsTheRuntimesFontsFolder) {
    char path[MAX_PATH];
    // CSIDL_FONTS maps to the runtime folder's fonts folder. Any other folder id, or a null
    // buffer, gives false.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, path, CSIDL_FONTS, FALSE));
    EXPECT_EQ(fs::path(path), runtime_ / "fonts");
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, path, 5, FALSE));
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, nullptr, CSIDL_FONTS, FALSE));
}

}  // namespace
