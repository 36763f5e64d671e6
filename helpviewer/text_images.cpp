// Fonts and pictures of a prepared page: every text and link node gets a font, every image its pixels.
// Fonts measure and draw with their own spacing (an averaged advance, a small kerning table, software
// bold and a broken underline) rather than FreeType's.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/j2k.h"
#include "engine/png.h"
#include "engine/trace.h"
#include "helpviewer/html_text.h"
#include "helpviewer/viewer.h"
#include "platform/win32/files.h"
#include "platform/win32/shell.h"

uint64_t g_glyphLoads = 0;

namespace {

constexpr int kDefaultFontSize = 16;
constexpr int kHeaderFontSize = 30;
constexpr int kLinkBlue = 238;
constexpr int kCharSizeFactor = 54;  // 26.6 points per unit of font size: 0.84375 points
constexpr int kWidenBufferCodes = 1024;

FT_Library g_freeType = nullptr;

int FloorPixels(long v) { return int(v >> 6); }
int CeilPixels(long v) { return int((v + 63) >> 6); }
bool IsLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Pairs of lower-case letters whose first letter's advance shrinks by one pixel.
constexpr const char* kTighterPairs[] = {"af", "ao", "aw", "ay", "ba", "bz", "da", "dt", "dz", "fa",
                                         "gt", "ja", "jz", "lo", "lt", "nt", "ot", "oz", "pa", "pt",
                                         "py", "qt", "qz", "ra", "ro", "rt", "sa", "st", "ta", "tc",
                                         "tg", "to", "tq", "ts", "uz", "vz", "wa", "ya", "yz"};
constexpr const char* kLooserPairs[] = {"ry", "ti"};

constexpr int kLetters = 26;

// The pairs' changes in pixels, by the letters' places in the alphabet.
using KerningTable = std::array<std::array<int8_t, kLetters>, kLetters>;
constexpr KerningTable MakeKerningTable() {
    KerningTable table = {};
    for (const char* pair : kTighterPairs) table[size_t(pair[0] - 'a')][size_t(pair[1] - 'a')] = -1;
    for (const char* pair : kLooserPairs) table[size_t(pair[0] - 'a')][size_t(pair[1] - 'a')] = 1;
    return table;
}
constexpr KerningTable kKerning = MakeKerningTable();

// The advance change in 26.6 units for the pair (c, n), either letter in either case.
int KerningAdjust(unsigned char c, unsigned char n) {
    if (!IsLetter(c) || !IsLetter(n)) return 0;
    return kKerning[size_t((c | 0x20) - 'a')][size_t((n | 0x20) - 'a')] * 64;
}

// The other of the two help fonts in the same folder, or empty.
std::string FallbackFace(const std::string& face) {
    const auto swap = [&](const char* from, const char* to) -> std::string {
        const size_t length = std::strlen(from);
        if (face.size() < length || face.compare(face.size() - length, length, from) != 0) return {};
        return face.substr(0, face.size() - length) + to;
    };
    std::string other = swap("tahoma.ttf", "arial.ttf");
    return other.empty() ? swap("arial.ttf", "tahoma.ttf") : other;
}

// A font file kept open for the program's life. FreeType reads each face's tables and glyphs through a
// stream of its own as it needs them, in hundreds of small reads; the file is read into memory a block
// at a time as those reads first reach it, so that a page costs the few blocks it needs of a font.
class FontFile {
public:
    // Null when the file cannot be opened or is empty or larger than FreeType reads.
    static std::unique_ptr<FontFile> Open(const std::string& path) {
        uint64_t size = 0;
        std::FILE* file = OpenFileToRead(path.c_str(), &size);
        if (!file) return nullptr;
        if (size == 0 || size > UINT32_MAX) {
            std::fclose(file);
            return nullptr;
        }
        return std::unique_ptr<FontFile>(new FontFile(file, size));
    }
    ~FontFile() { std::fclose(file_); }

    uint64_t Size() const { return size_; }
    // count bytes from offset on into out: the bytes read, fewer when the file ends early (a file cut
    // short since it was opened).
    unsigned long Read(unsigned long offset, unsigned char* out, unsigned long count) {
        if (offset >= size_ || count == 0) return 0;
        count = static_cast<unsigned long>(std::min<uint64_t>(count, size_ - offset));
        std::lock_guard lock(mutex_);
        for (size_t block = offset / kBlockBytes; block <= (offset + count - 1) / kBlockBytes; block++)
            if (!Load(block)) return 0;
        std::memcpy(out, bytes_.get() + offset, count);
        return count;
    }

private:
    static constexpr size_t kBlockBytes = 16384;
    FontFile(std::FILE* file, uint64_t size)
        : file_(file),
          size_(size),
          bytes_(std::make_unique_for_overwrite<uint8_t[]>(size_t(size))),
          loaded_((size_t(size) + kBlockBytes - 1) / kBlockBytes, false) {}
    bool Load(size_t block) {
        if (loaded_[block]) return true;
        const size_t start = block * kBlockBytes, length = std::min<size_t>(kBlockBytes, size_t(size_) - start);
        loaded_[block] = ReadFileAt(file_, start, bytes_.get() + start, length) == length;
        return loaded_[block];
    }
    std::FILE* file_;
    uint64_t size_;
    std::unique_ptr<uint8_t[]> bytes_;  // never cleared: only the blocks read are touched
    std::vector<bool> loaded_;
    std::mutex mutex_;
};

FontFile* OpenFontFile(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<FontFile>> files;
    std::lock_guard lock(mutex);
    if (auto known = files.find(path); known != files.end()) return known->second.get();
    std::unique_ptr<FontFile> font = FontFile::Open(path);
    if (!font) return nullptr;
    return files.emplace(path, std::move(font)).first->second.get();
}

// FreeType's stream call: a read of count bytes at offset returns the bytes read; with count 0 it is a
// seek, 0 when the offset is inside the file. A short read FreeType takes as a broken font.
unsigned long ReadFontBytes(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    if (count == 0) return offset > stream->size ? 1 : 0;
    return static_cast<FontFile*>(stream->descriptor.pointer)->Read(offset, buffer, count);
}

// The face is done with its stream (or could not be opened on it).
void CloseFontStream(FT_Stream stream) { delete stream; }

std::string FontsFolder() {
    char folder[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_FONTS, FALSE)) return ".";
    return folder;
}

// The face in file, null when it cannot be opened.
FT_Face OpenFace(const std::string& file) {
    if (!g_freeType && FT_Init_FreeType(&g_freeType) != 0) {
        g_freeType = nullptr;
        return nullptr;
    }
    FontFile* font = OpenFontFile(file);
    if (!font) return nullptr;
    auto* stream = new FT_StreamRec{};
    stream->size = static_cast<unsigned long>(font->Size());
    stream->descriptor.pointer = font;
    stream->read = ReadFontBytes;
    stream->close = CloseFontStream;
    FT_Open_Args args = {};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face opened = nullptr;
    // The stream is closed, and so deleted, by FreeType whether the face opens or not.
    if (FT_Open_Face(g_freeType, &args, 0, &opened) != 0) return nullptr;
    return opened;
}

}  // namespace

void WidenText(const char* text, uint16_t* out, int length) {
    for (int i = 0; i < length; i++) out[i] = uint16_t(static_cast<unsigned char>(text[i]));
    out[length] = 0;
}

SizedFace::~SizedFace() {
    if (ftFace) FT_Done_Face(ftFace);
}

std::shared_ptr<SizedFace> ViewerFont::OpenSizedFace() const {
    FT_Face opened = OpenFace(face);
    if (!opened) {
        const std::string other = FallbackFace(face);
        if (other.empty() || !(opened = OpenFace(other))) {
            Trace("html: font face could not be opened; its text is not drawn");
            return nullptr;
        }
        Trace("html: font face missing; the other help font stands in");
    }
    auto sized = std::make_shared<SizedFace>();
    sized->ftFace = opened;
    FT_Set_Char_Size(opened, size * kCharSizeFactor, 0, 0, 0);
    const FT_Fixed scale = opened->size->metrics.y_scale;
    sized->ascent = CeilPixels(FT_MulFix(opened->bbox.yMax, scale));
    sized->descent = CeilPixels(FT_MulFix(opened->bbox.yMin, scale));
    sized->boldExtra = int(opened->size->metrics.y_ppem * 6.4);
    return sized;
}

void ViewerFont::LoadFace(SizedFaces* shared) {
    if (ftFace) return;
    if (shared) {
        std::weak_ptr<SizedFace>& known = (*shared)[{face, size}];
        sized_ = known.lock();
        if (!sized_) {
            sized_ = OpenSizedFace();
            known = sized_;
        }
    } else {
        sized_ = OpenSizedFace();
    }
    if (!sized_) return;
    ftFace = sized_->ftFace;
    ascent = sized_->ascent;
    descent = sized_->descent;
    boldExtra = sized_->boldExtra;
}

const SizedFace::GlyphMetrics& SizedFace::Metrics(unsigned char c) {
    GlyphMetrics& m = metrics_[c];
    if (m.loaded) return m;
    m.loaded = true;
    uint16_t wide[2];
    WidenText(reinterpret_cast<const char*>(&c), wide, 1);
    g_glyphLoads++;
    if (FT_Load_Glyph(ftFace, FT_Get_Char_Index(ftFace, wide[0]), 0) != 0) return m;
    const FT_Glyph_Metrics& g = ftFace->glyph->metrics;
    m.left = FloorPixels(g.horiBearingX);
    m.right = m.left + CeilPixels(g.width);
    m.bearingY = FloorPixels(g.horiBearingY);
    m.bottom = m.bearingY - CeilPixels(g.height);
    m.advance = g.width == 0 ? int((g.horiAdvance + 384) / 3) : int((g.horiAdvance + (CeilPixels(g.width) + 1) * 128) / 3);
    if (FT_Render_Glyph(ftFace->glyph, FT_RENDER_MODE_NORMAL) != 0) return m;
    const FT_Bitmap& bitmap = ftFace->glyph->bitmap;
    m.rows = int(bitmap.rows);
    m.columns = int(bitmap.width);
    m.coverage.resize(size_t(m.rows) * size_t(m.columns));
    for (int row = 0; row < m.rows; row++)
        std::memcpy(&m.coverage[size_t(row) * m.columns], bitmap.buffer + size_t(row) * size_t(std::abs(bitmap.pitch)),
                    size_t(m.columns));
    return m;
}

int ViewerFont::Advance(const char* text, int k, int length) {
    const auto c = static_cast<unsigned char>(text[k]);
    const auto n = static_cast<unsigned char>(k + 1 < length ? text[k + 1] : text[k]);
    return Metrics(c).advance + KerningAdjust(c, n) + ((flags & 2) ? boldExtra : 0);
}

void ViewerFont::MeasurePiece(const char* text, int length, int* xmin) {
    textWidth = textHeight = 0;
    *xmin = 0;
    if (!ftFace || length <= 0) return;
    int pen = 0, left = INT_MAX, right = INT_MIN, bottom = INT_MAX;
    for (int k = 0; k < length; k++) {
        const GlyphMetrics& m = Metrics(static_cast<unsigned char>(text[k]));
        left = std::min(left, pen / 64 + m.left);
        right = std::max(right, pen / 64 + m.right);
        bottom = std::min(bottom, m.bottom);
        pen += Advance(text, k, length);
    }
    right = std::max(right, pen / 64);
    *xmin = left;
    textWidth = right - left + 2;
    textHeight = ascent - bottom + 1 + ((flags & 4) ? 1 : 0);
}

void ViewerFont::MeasureText(const char* text, int length) {
    int xmin;
    MeasurePiece(text, length, &xmin);
}

void ViewerFont::MeasureGrowing(GrowingPiece* piece, const char* text, int last) {
    textWidth = textHeight = 0;
    if (!ftFace || last < piece->start) return;
    // The characters before the last are taken in once, each advanced with the one after it as its
    // kerning pair; the last, as MeasurePiece does, with itself.
    for (; piece->next < last; piece->next++) {
        const int k = piece->next;
        const GlyphMetrics& m = Metrics(static_cast<unsigned char>(text[k]));
        piece->left = std::min(piece->left, piece->pen / 64 + m.left);
        piece->right = std::max(piece->right, piece->pen / 64 + m.right);
        piece->bottom = std::min(piece->bottom, m.bottom);
        piece->pen += Advance(text + piece->start, k - piece->start, last - piece->start + 1);
    }
    const GlyphMetrics& m = Metrics(static_cast<unsigned char>(text[last]));
    const int left = std::min(piece->left, piece->pen / 64 + m.left);
    int right = std::max(piece->right, piece->pen / 64 + m.right);
    const int bottom = std::min(piece->bottom, m.bottom);
    right = std::max(right, (piece->pen + Advance(text + last, 0, 1)) / 64);
    textWidth = right - left + 2;
    textHeight = ascent - bottom + 1 + ((flags & 4) ? 1 : 0);
}

const uint8_t* ViewerFont::DrawCoverage(const char* text, int length) {
    int xmin;
    MeasurePiece(text, length, &xmin);
    if (textWidth <= 0 || textHeight <= 0) return nullptr;
    const int w = textWidth, h = textHeight;
    coverage_.assign(size_t(w) * size_t(h), 0);
    uint8_t* coverage = coverage_.data();
    int pen = -xmin * 64;
    for (int k = 0; k < length; k++) {
        const auto c = static_cast<unsigned char>(text[k]);
        const GlyphMetrics& m = Metrics(c);
        const int column0 = pen / 64 + xmin + 1;
        const int row0 = ascent - m.bearingY;
        // The glyph's own bearing is not added, so a wide glyph can overhang the measured box: clip. A
        // glyph's columns, its clear ones too, replace what the glyphs before it left there.
        const int first = std::max(0, -column0), last = std::min(m.columns, w - column0);
        for (int row = std::max(0, -row0); row < m.rows && row0 + row < h && first < last; row++) {
            std::memcpy(&coverage[size_t(row0 + row) * size_t(w) + size_t(column0 + first)],
                        &m.coverage[size_t(row) * m.columns + size_t(first)], size_t(last - first));
        }
        pen += Advance(text, k, length);
    }
    if ((flags & 4) && ascent + 1 < h && ascent >= 0) {
        const uint8_t* base = &coverage[size_t(ascent) * size_t(w)];
        uint8_t* line = &coverage[size_t(ascent + 1) * size_t(w)];
        for (int x = 1; x <= w - 2; x++)
            if (base[x - 1] == 0 && base[x] == 0 && base[x + 1] == 0) line[x] = 255;
    }
    if (flags & 2) {
        for (int pass = 0; pass < boldExtra / 64; pass++)
            for (int y = 0; y < h; y++) {
                uint8_t* row = &coverage[size_t(y) * size_t(w)];
                for (int x = w - 1; x >= 1; x--) row[x] = uint8_t(std::min(255, row[x - 1] + row[x]));
            }
    }
    return coverage;
}

uint8_t* ViewerFont::DrawText(const char* text, int length) {
    const uint8_t* coverage = DrawCoverage(text, length);
    if (!coverage) return nullptr;
    const size_t count = size_t(textWidth) * size_t(textHeight);
    auto* out = static_cast<uint8_t*>(std::malloc(count * 4));
    if (!out) return nullptr;
    // packedColor is r << 16 | g << 8 | b; the bitmap is RGBA bytes, so the colour is taken unpacked.
    for (size_t i = 0; i < count; i++) {
        out[i * 4 + 0] = uint8_t(color[0]);
        out[i * 4 + 1] = uint8_t(color[1]);
        out[i * 4 + 2] = uint8_t(color[2]);
        out[i * 4 + 3] = coverage[i];
    }
    return out;
}

std::string ImageExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

std::string ReplaceExtension(const std::string& path, const char* letters) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return path;
    std::string out = path;
    for (size_t i = 0; i < 3 && letters[i]; i++) {
        if (dot + 1 + i < out.size())
            out[dot + 1 + i] = letters[i];
        else
            out.push_back(letters[i]);
    }
    return out;
}

namespace {

// The replaced extension is in capitals; on a file system that tells case apart the same name with a
// lower-case extension is tried as well.
void LoadReplaced(const std::string& path, const char* letters, bool png, Image* image) {
    const std::string upper = ReplaceExtension(path, letters);
    std::string lower = letters;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string second = ReplaceExtension(path, lower.c_str());
    for (const std::string& name : {upper, second}) {
        if (png)
            LoadPngImage(name.c_str(), image, 0);
        else
            LoadJ2kImage(name.c_str(), image, 0);
        if (image->pixels || name == second) return;
        *image = Image{};
    }
}

// One byte per pixel becomes opaque RGBA.
uint8_t* ExpandGrey(uint8_t* grey, uint32_t width, uint32_t height) {
    const size_t count = size_t(width) * size_t(height);
    auto* rgba = static_cast<uint8_t*>(std::malloc(count * 4));
    if (rgba) {
        for (size_t i = 0; i < count; i++) {
            rgba[i * 4 + 0] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = grey[i];
            rgba[i * 4 + 3] = 255;
        }
    }
    std::free(grey);
    return rgba;
}

}  // namespace

int ViewerImage::Load(const std::string& folder) {
    std::free(pixels);
    pixels = nullptr;
    imageWidth = imageHeight = 0;
    if (!IsSafeRelativeName(source.c_str())) {
        Trace("html: picture name refused");
        return 0;
    }
    return LoadFile(folder + source);
}

int ViewerImage::LoadFile(const std::string& path) {
    Image image;
    const std::string extension = ImageExtension(path);
    if (extension == "PNG")
        LoadPngImage(path.c_str(), &image, 0);
    else if (extension == "GIF")
        LoadReplaced(path, "PNG", true, &image);
    else if (extension == "JP2" || extension == "J2K")
        LoadJ2kImage(path.c_str(), &image, 0);
    else
        LoadReplaced(path, "JP2", false, &image);
    if (!image.pixels) return 0;
    if (image.isGrey) image.pixels = ExpandGrey(image.pixels, image.width, image.height);
    if (!image.pixels) return 0;
    pixels = image.pixels;
    imageWidth = int(image.width);
    imageHeight = int(image.height);
    return 1;
}

ViewerFont* HtmlViewer::FindFont(const std::string& face, int size, int flags, const int color[3]) const {
    for (HtmlFont* font : fonts) {
        if (font->face == face && font->size == size && font->flags == flags && font->color[0] == color[0] &&
            font->color[1] == color[1] && font->color[2] == color[2])
            return static_cast<ViewerFont*>(font);
    }
    return nullptr;
}

ViewerFont* HtmlViewer::NewFont(const std::string& face, int size, int r, int g, int b) {
    auto* font = static_cast<ViewerFont*>(CreateNode(kNodeFont));
    font->SetFace(face);
    font->SetSize(size);
    font->SetBackColor(backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    font->SetColor(r, g, b);
    font->LoadFace(&sizedFaces_);
    return font;
}

ViewerFont* HtmlViewer::PreparedFont() {
    ViewerFont* font = FindFont(fontFace, fontSize, fontFlags, fontColor);
    if (!font) {
        font = NewFont(fontFace, fontSize, fontColor[0], fontColor[1], fontColor[2]);
        font->SetStyleFlags(fontFlags);
    }
    currentFont = font;
    return font;
}

void HtmlViewer::InitDefaultStyles() {
    const std::string folder = FontsFolder();
    const std::string tahoma = folder + "/tahoma.ttf";
    const std::string arial = folder + "/arial.ttf";
    align = "center";
    defaultTextFont = NewFont(tahoma, kDefaultFontSize, 0, 0, 0);
    defaultLinkFont = NewFont(tahoma, kDefaultFontSize, 0, 0, kLinkBlue);
    defaultLinkFont->SetStyleFlags(4);
    fontFace = tahoma;
    fontSize = kDefaultFontSize;
    fontColor[0] = fontColor[1] = fontColor[2] = 0;
    fontFlags = 0;
    currentFont = defaultTextFont;

    // Font nodes made during the walk land after the page's nodes and are passed over.
    const size_t pageNodes = nodes.size();
    for (size_t i = 0; i < pageNodes; i++) {
        HtmlNode* node = nodes[i];
        switch (node->type) {
            case kNodeStyleMark: {
                const auto* mark = static_cast<HtmlStyleMark*>(node);
                fontFace = tahoma;
                const bool begin = mark->begin == kMarkBegin;
                if (mark->style == STYLE_HEADER) {
                    if (begin) {
                        fontSize = kHeaderFontSize;
                        if (!sectionSeen) fontFlags |= 2;
                        fontFace = arial;
                    } else if (mark->begin == kMarkEnd) {
                        fontSize = kDefaultFontSize;
                    }
                }
                const int bit = mark->style == STYLE_B ? 2 : mark->style == STYLE_I ? 1 : mark->style == STYLE_U ? 4 : 0;
                if (bit) fontFlags = begin ? (fontFlags | bit) : (fontFlags & ~bit);
                break;
            }
            case kNodeText: static_cast<ViewerText*>(node)->font = PreparedFont(); break;
            case kNodeLink: {
                auto* link = static_cast<ViewerLink*>(node);
                link->font = link->noTarget == 0 ? defaultLinkFont : PreparedFont();
                break;
            }
            case kNodeImage: static_cast<ViewerImage*>(node)->Load(baseFolder); break;
            default: break;
        }
    }
}
