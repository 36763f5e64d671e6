#include "tools/png_writer.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

bool WritePng(const std::string& path, int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    if (pixels.size() != static_cast<size_t>(width) * height * channels) return false;
    const size_t stride = static_cast<size_t>(width) * channels;
    return WritePngRows(path, width, height, channels, [&](int y, uint8_t* row) {
        std::copy_n(pixels.data() + static_cast<size_t>(y) * stride, stride, row);
    });
}

bool WritePngRows(const std::string& path, int width, int height, int channels,
                  const std::function<void(int y, uint8_t* row)>& fillRow) {
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3 && channels != 4)) return false;
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels);
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    const int type = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Rows filtered by their left or upper neighbours only: the Paeth filter, which libpng would also
    // weigh, costs a reader a step that waits on the pixel before it at every pixel, for files little
    // smaller.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP);
    // No time chunk: the same input gives the same bytes.
    png_write_info(png, info);
    for (int y = 0; y < height; y++) {
        fillRow(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
