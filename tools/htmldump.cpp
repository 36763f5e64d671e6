// htmldump [--css] PAGE: parses a help page as the viewer does (its folder is the base folder) and prints
// the node list; with --css also the stylesheet's rule tree.

#include <cstdio>
#include <cstring>
#include <string>

#include "helpviewer/node_dump.h"
#include "helpviewer/viewer.h"

int main(int argc, char** argv) {
    bool css = false;
    const char* page = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--css") == 0) {
            css = true;
        } else if (!page) {
            page = argv[i];
        } else {
            page = nullptr;
            break;
        }
    }
    if (!page) {
        std::fprintf(stderr, "usage: htmldump [--css] PAGE\n");
        return 1;
    }
    const std::string path = page;
    const size_t slash = path.find_last_of('/');
    HtmlViewer viewer;
    viewer.baseFolder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!viewer.LoadPage(name.c_str())) {
        std::fprintf(stderr, "htmldump: cannot read %s\n", page);
        return 1;
    }
    std::fputs(DumpNodes(viewer).c_str(), stdout);
    if (css) std::fputs(DumpStyles(viewer.styleRoot).c_str(), stdout);
    return 0;
}
