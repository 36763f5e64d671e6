#include "engine/j2k.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

uint32_t g_j2kAlpha = 255;

namespace {

const char kReader[] = "LoadJ2kImage";

// OpenJPEG reads the codestream from memory through these.
struct MemoryStream {
    const uint8_t* data;
    size_t size;
    size_t offset;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* stream = static_cast<MemoryStream*>(user);
    size_t left = stream->size - stream->offset;
    if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
    size_t n = std::min<size_t>(left, count);
    std::memcpy(buffer, stream->data + stream->offset, n);
    stream->offset += n;
    return n;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T count, void* user) {
    auto* stream = static_cast<MemoryStream*>(user);
    OPJ_OFF_T low = -static_cast<OPJ_OFF_T>(stream->offset);
    OPJ_OFF_T high = static_cast<OPJ_OFF_T>(stream->size - stream->offset);
    count = std::clamp(count, low, high);
    stream->offset += count;
    return count;
}

OPJ_BOOL StreamSeek(OPJ_OFF_T position, void* user) {
    auto* stream = static_cast<MemoryStream*>(user);
    if (position < 0 || static_cast<uint64_t>(position) > stream->size) return OPJ_FALSE;
    stream->offset = static_cast<size_t>(position);
    return OPJ_TRUE;
}

void IgnoreMessage(const char*, void*) {}

// The start of the codestream: the start-of-codestream marker followed by the image and tile size
// marker. JP2 boxes before it are skipped without being parsed.
const uint8_t* FindCodestream(const std::vector<uint8_t>& file) {
    static const uint8_t kMarker[4] = {0xFF, 0x4F, 0xFF, 0x51};
    auto found = std::search(file.begin(), file.end(), std::begin(kMarker), std::end(kMarker));
    return found == file.end() ? nullptr : file.data() + (found - file.begin());
}

// Components must share one size, which is the picture's: OpenJPEG's own component size is taken,
// since the reference-grid extent divided by the sub-sampling differs from it for some offsets.
const char* CheckComponents(const opj_image_t* image) {
    const opj_image_comp_t& first = image->comps[0];
    if (first.w == 0 || first.h == 0) return "empty picture";
    for (uint32_t c = 0; c < image->numcomps; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (comp.data == nullptr) return "component without samples";
        if (comp.w != first.w || comp.h != first.h) return "components of different sizes";
        if (comp.prec == 0 || comp.prec > 31) return "unsupported sample precision";
    }
    return nullptr;
}

uint32_t ReadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// OpenJPEG sets up every tile's and component's coding parameters while it reads the main header, so a
// size marker of a few bytes that claims tens of thousands of tiles or components costs seconds and
// hundreds of megabytes before anything is decoded. The marker is checked first: the components must
// be as many as the reader takes, and the tiles no more than any picture is cut into. A marker that
// OpenJPEG itself refuses (cut short, empty tiles) is left to it.
const char* CheckSizeMarker(const uint8_t* data, size_t size) {
    constexpr uint64_t kMostTiles = 1024;
    constexpr size_t kComponentCountAt = 40;  // SOC, SIZ marker, Lsiz, Rsiz and eight 32-bit fields
    if (size < kComponentCountAt + 2) return nullptr;
    const uint32_t components = uint32_t{data[kComponentCountAt]} << 8 | data[kComponentCountAt + 1];
    if (components != 1 && components != 3 && components != 4) return "only 1, 3 or 4 components are read";
    const uint32_t width = ReadBe32(data + 8), height = ReadBe32(data + 12);
    const uint32_t tileWidth = ReadBe32(data + 24), tileHeight = ReadBe32(data + 28);
    const uint32_t tileX0 = ReadBe32(data + 32), tileY0 = ReadBe32(data + 36);
    if (tileWidth == 0 || tileHeight == 0 || tileX0 >= width || tileY0 >= height) return nullptr;
    const uint64_t across = (uint64_t{width} - tileX0 + tileWidth - 1) / tileWidth;
    const uint64_t down = (uint64_t{height} - tileY0 + tileHeight - 1) / tileHeight;
    if (across * down > kMostTiles) return "picture cut into too many tiles";
    return nullptr;
}

// Decodes the codestream into *decoded; returns what is wrong with it, or null. The header is checked
// before decoding, so that no work or memory goes into a picture that would be refused.
// OpenJPEG holds every sample as a 32-bit integer and writes them all even when the codestream codes
// none: the picture's size is checked before it decodes.
const char* DecodeCodestream(const uint8_t* data, size_t size, opj_image_t** decoded) {
    *decoded = nullptr;
    if (const char* fault = CheckSizeMarker(data, size)) return fault;
    MemoryStream memory = {data, size, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_J2K);
    opj_image_t* image = nullptr;
    const char* fault = "the codestream cannot be decoded";
    if (stream != nullptr && codec != nullptr) {
        opj_stream_set_user_data(stream, &memory, nullptr);
        opj_stream_set_user_data_length(stream, size);
        opj_stream_set_read_function(stream, StreamRead);
        opj_stream_set_skip_function(stream, StreamSkip);
        opj_stream_set_seek_function(stream, StreamSeek);
        opj_set_error_handler(codec, IgnoreMessage, nullptr);
        opj_set_warning_handler(codec, IgnoreMessage, nullptr);
        opj_set_info_handler(codec, IgnoreMessage, nullptr);
        opj_dparameters_t parameters;
        opj_set_default_decoder_parameters(&parameters);
        if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &image)) {
            if (image->numcomps != 1 && image->numcomps != 3 && image->numcomps != 4) {
                fault = "only 1, 3 or 4 components are read";
            } else if (uint64_t{image->x1 - image->x0} * (image->y1 - image->y0) > kMostImagePixels) {
                fault = "picture too large";
            } else if (opj_decode(codec, stream, image) && opj_end_decompress(codec, stream)) {
                fault = CheckComponents(image);
            }
        }
    }
    if (fault != nullptr && image != nullptr) {
        opj_image_destroy(image);
        image = nullptr;
    }
    if (codec != nullptr) opj_destroy_codec(codec);
    if (stream != nullptr) opj_stream_destroy(stream);
    *decoded = image;
    return fault;
}

// Samples become bytes: signed ones are shifted to unsigned, deeper than 8 bits scaled down.
void ConvertSamples(const opj_image_comp_t& comp, size_t count, uint8_t* out, size_t step) {
    const int shift = comp.prec > 8 ? static_cast<int>(comp.prec) - 8 : 0;
    const int64_t bias = comp.sgnd ? int64_t{1} << (comp.prec - 1) : 0;
    for (size_t i = 0; i < count; ++i) {
        int64_t value = (static_cast<int64_t>(comp.data[i]) + bias) >> shift;
        out[i * step] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    }
}

void MakeAlpha(uint8_t* pixels, size_t count, uint32_t alphaMode) {
    uint8_t constant = 255;
    if (alphaMode == 3) constant = 128;
    if (alphaMode == 4) constant = 70;
    if (alphaMode == 5) constant = 150;
    if (alphaMode == 6) constant = static_cast<uint8_t>(g_j2kAlpha);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + i * 4;
        uint8_t alpha = constant;
        if (alphaMode == 1 && p[0] + p[1] + p[2] < 50) alpha = 0;
        if (alphaMode == 7 && p[0] == 0 && p[1] == 0 && p[2] == 0) alpha = 0;
        p[3] = alpha;
    }
}

}  // namespace

void LoadJ2kImage(const char* path, Image* image, uint32_t alphaMode) {
    *image = Image{};
    std::vector<uint8_t> file;
    if (!ReadImageFile(kReader, path, &file)) return;
    const uint8_t* start = FindCodestream(file);
    if (start == nullptr) {
        TraceImageFault(kReader, path, "no codestream");
        return;
    }
    opj_image_t* decoded = nullptr;
    const char* fault = DecodeCodestream(start, file.size() - (start - file.data()), &decoded);
    if (fault != nullptr) {
        TraceImageFault(kReader, path, fault);
        return;
    }
    const uint32_t width = decoded->comps[0].w;
    const uint32_t height = decoded->comps[0].h;
    const size_t count = size_t{width} * height;
    const uint32_t components = decoded->numcomps;
    const size_t bytesPerPixel = components == 1 ? 1 : 4;
    auto* pixels = static_cast<uint8_t*>(std::malloc(count * bytesPerPixel));
    if (pixels == nullptr) {
        TraceImageFault(kReader, path, "out of memory");
        opj_image_destroy(decoded);
        return;
    }
    for (uint32_t c = 0; c < components; ++c)
        ConvertSamples(decoded->comps[c], count, pixels + c, bytesPerPixel);
    if (components == 3) MakeAlpha(pixels, count, alphaMode);
    opj_image_destroy(decoded);

    image->pixels = pixels;
    image->width = width;
    image->height = height;
    image->hasAlpha = components == 4 ? 1 : 0;
    image->isGrey = components == 1 ? 1 : 0;
}
