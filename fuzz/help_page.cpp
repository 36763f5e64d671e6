// Help pages with their stylesheet: the input up to its first NUL byte is the page, the rest is
// "help.css" beside it, which a page's link tag reads. The page loads twice into one viewer, as the
// panel loads the next page over the last one.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "helpviewer/viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t pageSize = end ? size_t(end - data) : size;
    WriteFuzzFile("page.html", data, pageSize);
    const size_t cssAt = end ? pageSize + 1 : size;
    WriteFuzzFile("help.css", data + cssAt, size - cssAt);
    HtmlViewer viewer;
    viewer.baseFolder = FuzzFolder();
    viewer.LoadPage("page.html");
    viewer.LoadPage("page.html");
    viewer.ClearNodes();
    viewer.Clear();
    return 0;
}
