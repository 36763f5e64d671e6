// INI files through GetPrivateProfileStringA. The keys asked for are the file's own: the first
// section name and the first key name found in it, besides a pair that is never there, each into a
// buffer of one, eight and 260 characters.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/win32/profile.h"

namespace {

// The text between open and close on the first line that holds both; with no open, the text before close.
std::string FirstName(std::string_view text, char open, char close) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        const size_t from = open ? line.find(open) : 0;
        const size_t to = line.find(close, from == std::string_view::npos ? 0 : from);
        if (from != std::string_view::npos && to != std::string_view::npos && to >= from)
            return std::string(line.substr(from + (open ? 1 : 0), to - from - (open ? 1 : 0)));
        at = end + 1;
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile("game.ini", data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string section = FirstName(text, '[', ']');
    const std::string key = FirstName(text, 0, '=');
    char buffer[260];
    for (unsigned room : {1u, 8u, 260u}) {
        GetPrivateProfileStringA(section.c_str(), key.c_str(), "default  ", buffer, room, path.c_str());
        GetPrivateProfileStringA("Nowhere", "Nothing", nullptr, buffer, room, path.c_str());
    }
    return 0;
}
