/*
 * Finds and decodes a picture given a name whose extension is replaced, trying PNG first and then
 * the two JPEG 2000 extensions, and widens grey pictures to RGBA. ImageBaseName copies the name
 * and strips only its last component's extension. LoadImageFile frees the caller's record first,
 * tries each extension in turn, and empties the record again if no pixels came back.
 */
#include "game/image_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/j2k.h"
#include "engine/png.h"
#include "engine/services.h"
#include "engine/trace.h"

bool ImageBaseName(const char* name, char (&base)[512]) {
    const size_t length = std::strlen(name);
    // A longer name cut to fit would name another file.
    if (length >= sizeof base) return false;
    std::memcpy(base, name, length + 1);
    const char* slash = std::strrchr(base, '/');
    const char* backslash = std::strrchr(base, '\\');
    const char* component = base;
    // Whichever separator comes last wins, so names using either slashes or backslashes, or both,
    // find the right component.
    if (slash && slash + 1 > component) component = slash + 1;
    if (backslash && backslash + 1 > component) component = backslash + 1;
    // Only the last component's dot: "data/themes/v1.2/board" keeps its folder.
    char* dot = std::strrchr(const_cast<char*>(component), '.');
    // A dot that begins the component, as in ".hidden", is kept, so the base name is never cut to
    // nothing there.
    if (dot && dot != component) *dot = '\0';
    return true;
}

void LoadImageFile(const char* name, Image* out, uint8_t alphaMode) {
    std::free(out->pixels);
    *out = Image{};
    // The J2K alpha setting is copied before the name is checked, so it is set even when nothing
    // is loaded.
    g_j2kAlpha = g_imageAlpha;
    char base[512];
    if (!name || !ImageBaseName(name, base)) {
        Trace("image name too long");
        return;
    }
    char path[512 + 8];
    std::snprintf(path, sizeof path, "%s.png", base);
    if (FileExists(path)) {
        LoadPngImage(path, out, alphaMode);
    } else {
        std::snprintf(path, sizeof path, "%s.jp2", base);
        // The .j2k name is tried only when no .jp2 file exists; if neither exists, the record
        // stays empty.
        if (!FileExists(path)) std::snprintf(path, sizeof path, "%s.j2k", base);
        if (!FileExists(path)) return;
        LoadJ2kImage(path, out, alphaMode);
    }
    // A reader that fails may leave the header's size in the record; without pixels it is nothing.
    if (!out->pixels) *out = Image{};
}

void ConvertGreyToRgba(Image* image) {
    if (!image->pixels || !image->isGrey) return;
    // A 64 x 32 grey picture holds 2048 one-byte pixels and needs an 8192-byte RGBA buffer.
    const size_t count = static_cast<size_t>(image->width) * image->height;
    auto* rgba = static_cast<uint8_t*>(std::malloc(count * 4));
    // When the allocation fails, the grey pixels are freed as well, so the caller sees an empty
    // record rather than one still grey.
    if (!rgba) {
        std::free(image->pixels);
        *image = Image{};
        return;
    }
    for (size_t i = 0; i < count; i++) {
        const uint8_t v = image->pixels[i];
        rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = v;
        rgba[i * 4 + 3] = 255;
    }
    std::free(image->pixels);
    image->pixels = rgba;
    image->isGrey = 0;
    // hasAlpha is cleared because every alpha written is 255.
    image->hasAlpha = 0;
}
