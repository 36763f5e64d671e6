/*
 * Saves the back buffer as numbered TGA screenshots. NextScreenshotName finds the first free name
 * in a prefix's series. ScreenshotSourceValid accepts only the three formats ToBgr converts, and
 * only sides that fit the header's 16-bit fields. WriteScreenshotFile converts each locked row to
 * 24-bit blue-green-red, stores the rows bottom first after an 18-byte header, and creates the
 * file exclusively. A failed write leaves no file behind.
 */
#include "render_common/screenshot_file.h"

#include <cstdio>
#include <cstdlib>

#include "engine/services.h"
#include "engine/trace.h"
#include "platform/win32/files.h"

namespace {

// TGA header: byte 2 is the image type, bytes 12 to 15 are width and height, and byte 16 is bits
// per pixel. The zeroed rest means no image id, no colour map and a bottom-left origin.
constexpr int kHeaderSize = 18;

// One back-buffer pixel as blue, green, red; the low bits of widened components stay zero.
void ToBgr(D3DFORMAT format, const std::uint8_t* pixel, std::uint8_t* bgr) {
    if (format == D3DFMT_X8R8G8B8) {
        bgr[0] = pixel[0];
        bgr[1] = pixel[1];
        bgr[2] = pixel[2];
        return;
    }
    // A 16-bit pixel is read little-endian. For example, R5G6B5 0xF800 (red only) gives red 0xF8
    // with green and blue 0.
    const unsigned p = pixel[0] | pixel[1] << 8;
    if (format == D3DFMT_R5G6B5) {
        bgr[2] = static_cast<std::uint8_t>((p >> 8) & 0xF8);
        bgr[1] = static_cast<std::uint8_t>((p >> 3) & 0xFC);
    } else {
        bgr[2] = static_cast<std::uint8_t>((p >> 7) & 0xF8);
        bgr[1] = static_cast<std::uint8_t>((p >> 2) & 0xF8);
    }
    bgr[0] = static_cast<std::uint8_t>((p & 0x1F) << 3);
}

void PutU16(std::uint8_t* at, int value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

bool NextScreenshotName(const char* prefix, std::string* name) {
    char number[12];  // any int, though the series stops at four digits
    for (int n = 0; n < kScreenshotSeriesLength; n++) {
        std::snprintf(number, sizeof number, "%04d", n);
        *name = std::string(prefix) + number + ".tga";
        if (!FileExists(name->c_str())) return true;
    }
    name->clear();
    return false;
}

bool ScreenshotSourceValid(D3DFORMAT format, int width, int height) {
    const bool convertible =
        format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
    return convertible && width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF;
}

bool WriteScreenshotFile(const std::string& name, D3DFORMAT format, const std::uint8_t* bits, int pitch,
                         int width, int height) {
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(rowBytes * height));
    if (!pixels) return false;
    const int bytesPerPixel = format == D3DFMT_X8R8G8B8 ? 4 : 2;
    for (int y = 0; y < height; y++) {
        const std::uint8_t* source = bits + static_cast<size_t>(y) * pitch;
        // Rows are flipped so that source row 0 is stored last, matching the bottom-left origin.
        // The source steps by pitch, not by width, because a locked row may be padded.
        std::uint8_t* target = pixels + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; x++) ToBgr(format, source + x * bytesPerPixel, target + x * 3);
    }

    std::uint8_t header[kHeaderSize] = {};
    header[2] = 2;  // uncompressed true colour
    PutU16(header + 12, width);
    PutU16(header + 14, height);
    header[16] = 24;
    // "x": a file that appeared since the name was chosen is never overwritten.
    FILE* file = OpenPath(name.c_str(), "wbx");
    bool written = false;
    if (file) {
        written = std::fwrite(header, 1, kHeaderSize, file) == kHeaderSize &&
                  std::fwrite(pixels, 1, rowBytes * height, file) == rowBytes * height;
        // fclose flushes buffered data, so its failure counts too. Any failure removes the partial
        // file.
        written = std::fclose(file) == 0 && written;
        if (!written) RemoveFile(name.c_str());
    }
    std::free(pixels);
    if (!written) Trace("Screenshot: the file cannot be written");
    return written;
}
