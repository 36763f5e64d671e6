/*
 * Reads single values from INI files for GetPrivateProfileStringA. FindValue opens the mapped path
 * and scans it line by line, tracking whether it is inside the wanted section. Section and key
 * names are compared without regard to case, and everything is trimmed of blanks. CopyOut then
 * writes the found value, or the default, into the caller's buffer, cut to fit and NUL-ended.
 */
#include "platform/win32/profile.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/files.h"

namespace {

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> FindValue(const char* fileName, std::string_view section, std::string_view key) {
    // The Windows path goes through the file layer's mapping, so "c:\..." names reach the player's
    // folder.
    std::ifstream file(NativePath(fileName), std::ios::binary);
    if (!file) return std::nullopt;
    bool inSection = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == ';') continue;
        if (text.front() == '[') {
            const size_t close = text.find(']');
            // A '[' line with no ']' is skipped and leaves the current section unchanged.
            if (close == std::string_view::npos) continue;
            // The first section of that name is the one read.
            if (inSection) return std::nullopt;
            inSection = SameName(Trim(text.substr(1, close - 1)), section);
            continue;
        }
        if (!inSection) continue;
        const size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        // The first matching key wins, and the value is everything after the first '=': "a = b=c"
        // gives "b=c".
        if (SameName(Trim(text.substr(0, equals)), key)) return std::string(Trim(text.substr(equals + 1)));
    }
    return std::nullopt;
}

DWORD CopyOut(std::string_view value, char* buffer, DWORD size) {
    // Callers guarantee size >= 1. With size 4 and value "hello", "hel" is copied and 3 returned.
    const size_t length = std::min<size_t>(value.size(), size - 1);
    std::memcpy(buffer, value.data(), length);
    buffer[length] = '\0';
    return static_cast<DWORD>(length);
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* fileName) {
    if (!buffer || size == 0) return 0;
    // Even with no section or key, the buffer still gets an empty, NUL-ended string.
    if (!section || !key) return CopyOut("", buffer, size);
    if (fileName) {
        if (std::optional<std::string> value = FindValue(fileName, section, key)) {
            return CopyOut(*value, buffer, size);
        }
    }
    // Windows drops the default's trailing blanks.
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t'))
        fallback.remove_suffix(1);
    return CopyOut(fallback, buffer, size);
}
