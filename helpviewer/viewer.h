#pragma once
// The help viewer: the document that the help panel fills from a page, with the node classes it creates.

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "helpviewer/document.h"
#include "helpviewer/page_canvas.h"

struct FT_FaceRec_;

struct ViewerFont;
struct ViewerImage;

constexpr int kBoxImageSlots = 64;
constexpr int kBlendTableSize = 256 * 256;

struct ViewerText : HtmlText {
    int spare = 0;
    ViewerFont* font = nullptr;
};

struct ViewerLink : HtmlLink {
    int spare = 0;
    ViewerFont* font = nullptr;
};

struct ViewerImage : HtmlImage {
    uint8_t* pixels = nullptr;  // RGBA, malloc'd
    int imageWidth = 0;
    int imageHeight = 0;

    ~ViewerImage() override;
    // Reads folder + source by its extension; grey pictures become RGBA. 1 when pixels were loaded.
    int Load(const std::string& folder);
    int LoadFile(const std::string& path);
    const uint8_t* GetPixels() const { return pixels; }
    int GetWidth() const { return imageWidth; }
    int GetHeight() const { return imageHeight; }
};

// A font face opened at one size, with the glyphs loaded from it. Fonts that differ only in colour or style
// share one, so that a character is loaded and rendered once for all of them.
struct SizedFace {
    struct GlyphMetrics {
        bool loaded = false;
        int left = 0, right = 0, bottom = 0, bearingY = 0;
        int advance = 0;  // 26.6, before kerning and bold
        int rows = 0, columns = 0;
        std::vector<uint8_t> coverage;  // rows x columns, as FreeType rendered the glyph
    };

    SizedFace() = default;
    SizedFace(const SizedFace&) = delete;
    SizedFace& operator=(const SizedFace&) = delete;
    ~SizedFace();
    // The metrics and coverage of one Latin-1 character, loaded from FreeType and rendered once: a glyph
    // measured is nearly always drawn, and rendering from the same load saves a second one.
    const GlyphMetrics& Metrics(unsigned char c);

    FT_FaceRec_* ftFace = nullptr;
    int ascent = 0;
    int descent = 0;
    int boldExtra = 0;  // 26.6 fixed point

private:
    std::array<GlyphMetrics, 256> metrics_ = {};
};

// The faces a viewer's fonts have opened, by face file and size; a face is closed with its last font.
using SizedFaces = std::map<std::pair<std::string, int>, std::weak_ptr<SizedFace>>;

struct ViewerFont : HtmlFont {
    FT_FaceRec_* ftFace = nullptr;  // the sized face's, null when no face could be opened
    uint32_t packedColor = 0;
    uint32_t packedBackColor = 0xFFFFFF;
    int ascent = 0;
    int descent = 0;
    int boldExtra = 0;  // 26.6 fixed point
    int textWidth = 0;
    int textHeight = 0;

    void SetStyleFlags(int value) override;
    void SetColor(int r, int g, int b) override;
    void SetBackColor(int r, int g, int b) override;
    // Opens face (or, failing that, the other help font beside it) and sizes it; with shared, takes the
    // face of that file and size another font has opened there, and leaves its own there for others.
    void LoadFace(SizedFaces* shared = nullptr);
    // Sets textWidth and textHeight of the first length bytes of text as they would be drawn.
    void MeasureText(const char* text, int length);
    // The same for text[start] to text[last] of a piece measured again and again as it grows: each call's
    // last is at least the one before, and the characters before it are not measured again.
    struct GrowingPiece {
        int start = 0;
        int next = 0;  // characters before it are taken in
        int pen = 0, left = INT_MAX, right = INT_MIN, bottom = INT_MAX;
        explicit GrowingPiece(int from) : start(from), next(from) {}
    };
    void MeasureGrowing(GrowingPiece* piece, const char* text, int last);
    // An RGBA bitmap of textWidth x textHeight pixels in the font's colour, malloc'd for the caller;
    // null when the face is missing or the text is empty.
    uint8_t* DrawText(const char* text, int length);
    // Its alpha alone, one byte a pixel, held by the font until the next call.
    const uint8_t* DrawCoverage(const char* text, int length);

private:
    using GlyphMetrics = SizedFace::GlyphMetrics;
    std::shared_ptr<SizedFace> sized_;
    std::vector<uint8_t> coverage_;

    std::shared_ptr<SizedFace> OpenSizedFace() const;
    const GlyphMetrics& Metrics(unsigned char c) { return sized_->Metrics(c); }
    int Advance(const char* text, int k, int length);
    void MeasurePiece(const char* text, int length, int* xmin);
};

// FreeType glyph loads since start-up: each character once per font, measured and rendered from the one
// load.
extern uint64_t g_glyphLoads;

// Each byte becomes a 16-bit Latin-1 code; out holds length + 1 codes.
void WidenText(const char* text, uint16_t* out, int length);
// The characters after the last "." in capitals, or the whole path in capitals without a ".".
std::string ImageExtension(const std::string& path);
// The path with the (up to) three characters after its last "." replaced by letters; unchanged without
// a ".".
std::string ReplaceExtension(const std::string& path, const char* letters);
// |dr| + |dg| + |db| >= 10 between two colours packed r | g << 8 | b << 16.
bool ColorsDiffer(uint32_t a, uint32_t b);

// One open element of the layout's stack, with the box a style rule gave it.
struct ElementEntry {
    int style = 0;
    int classIndex = -1;
    int marginLeftPercent = 0;
    int marginRightPercent = 0;
    uint32_t textColor = 0;  // packed r | g << 8 | b << 16
    uint32_t backColor = 0;
    uint32_t borderColor = 0;
    uint8_t hasBox = 0;
    uint8_t firstSegment = 0;
};
constexpr int kElementStackSize = 64;

struct ViewerStyleMark : HtmlStyleMark {};

class HtmlViewer : public HtmlDocument {
public:
    HtmlViewer();
    ~HtmlViewer() override;

    void InitDefaultStyles() override;
    HtmlNode* CreateNode(int kind) override;
    void Render() override;

    void ClearNodes();
    int LoadPage(const char* name);
    // Drawing goes into target (or nowhere when null), whose width and bound become the page's.
    void SetCanvas(PageCanvas* target);
    // The page's width and height bound; an attached canvas is resized with them.
    void SetCanvasSize(int width, int height);
    int GetPageHeight() const { return pageContentHeight; }
    HtmlLink* LinkAt(int x, int y) const;
    ViewerFont* FindFont(const std::string& face, int size, int flags, const int color[3]) const;

    // Canvas drawing, clipped to the canvas.
    void FillRect(int x, int y, int width, int height, uint32_t colour);
    void DrawBox(int x, int y, int width, int height, uint32_t fill, uint32_t border, int parts);
    void BlendBitmap(int x, int y, int width, int height, const uint8_t* rgba);
    // The same for a bitmap of one colour given by its alpha alone.
    void BlendCoverage(int x, int y, int width, int height, const uint8_t* alpha, const int color[3]);
    void BlitKeyed(int x, int y, int width, int height, const uint8_t* rgba);
    void StretchBlit(int x, int y, int width, int height, int sourceWidth, int sourceHeight, const uint8_t* rgba);
    // 1, or -1 when a banner picture was drawn.
    int DrawStackBoxes(int y, int depth, ElementEntry* stack, int height, int mode);

    ViewerFont* defaultTextFont = nullptr;
    ViewerFont* currentFont = nullptr;
    ViewerFont* defaultLinkFont = nullptr;
    int lineStartX = 0;
    int fontSize = 0;
    int fontColor[3] = {0, 0, 0};
    int fontFlags = 0;
    std::string fontFace;
    int pageContentHeight = 0;
    int lineHeight = 20;
    std::array<ViewerImage*, kBoxImageSlots> boxImages = {};
    // Entry a * 256 + b holds (a * b) >> 8; one table, made by the compiler, for every viewer.
    const uint8_t* blendTable;
    uint32_t boxColor = 0;

private:
    // The state of one render.
    struct Layout {
        int x = 0, y = 0;
        int indent = 0;
        float factor = 1.0f;
        int gap = 0;
        uint8_t inParagraph = 0;
        uint8_t inCell = 0;
        int inTableBody = 0;
        int columnCount = 0;
        int columnIndex = 0;
        uint8_t imageRow = 0;
        int lowestY = 0;
        uint8_t baseText[3] = {};
        uint8_t baseBack[3] = {};
        ElementEntry stack[kElementStackSize];
        int codes[kElementStackSize] = {};
        int classes[kElementStackSize] = {};
        int depth = 0;
        int ignoredDepth = 0;  // begins past the stack's size, whose ends pop nothing
    };
    Layout layout_;
    SizedFaces sizedFaces_;
    // BlendCoverage's shares of the last text colour, by alpha.
    std::array<uint32_t, 256> textShare_ = {};
    uint32_t textShareColour_ = 0;
    bool textShareReady_ = false;

    ViewerFont* NewFont(const std::string& face, int size, int r, int g, int b);
    ViewerFont* PreparedFont();
    void ComputeMargins();
    const StyleRule* EvaluateStyle();
    void LayStyleMark(size_t index);
    void LayStyleCode(int style, bool begin);
    void LayBlockCode(int style, bool begin);
    void LayListCode(int style, bool begin);
    void LayTableCode(int style, bool begin);
    void AdvanceLine();
    void NewLine();
    // The open elements' boxes from y (see DrawStackBoxes); returns its result.
    int StackBoxes(int y, int height, int mode);
    void LayText(ViewerText* node);
    void DrawTextPiece(ViewerFont* font, const char* text, int length, bool endsLine);
    void LayLink(ViewerLink* link);
    void LayImage(size_t index);
    int LineAdvance() const;
    bool AtLineStart() const { return layout_.x == lineStartX; }
    void FreeBoxImages();
};
