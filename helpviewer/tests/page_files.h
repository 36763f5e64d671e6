#pragma once
// A scratch folder for the pages and stylesheets a test writes, and a viewer that reads them.

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "helpviewer/node_dump.h"
#include "helpviewer/viewer.h"

class PageFolder {
public:
    PageFolder() {
        static int s_count = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("orbit-help-" + std::to_string(getpid()) + "-" + std::to_string(s_count++));
        std::filesystem::create_directories(folder_);
    }
    ~PageFolder() {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }
    PageFolder(const PageFolder&) = delete;
    PageFolder& operator=(const PageFolder&) = delete;

    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(folder_ / name, std::ios::binary) << content;
    }
    // The base folder as the panel gives it: ending in a separator.
    std::string Base() const { return folder_.string() + "/"; }

private:
    std::filesystem::path folder_;
};

// The node lines of a dump, without the title and colour lines.
inline std::string NodeLines(const HtmlDocument& document) {
    const std::string all = DumpNodes(document);
    std::string out;
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (all[at] == '#') out += all.substr(at, end + 1 - at);
        at = end + 1;
    }
    return out;
}

// Loads a page the way the panel opens one: the old page is cleared first.
inline int OpenPage(HtmlViewer& viewer, const PageFolder& folder, const std::string& html,
                    const std::string& name = "page.html") {
    folder.Write(name, html);
    viewer.ClearNodes();
    viewer.Clear();
    viewer.baseFolder = folder.Base();
    return viewer.LoadPage(name.c_str());
}
