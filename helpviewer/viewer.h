#pragma once
// The help viewer: the document that the help panel fills from a page, with the node classes it creates.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "helpviewer/document.h"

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
    const uint8_t* GetPixels() const { return pixels; }
    int GetWidth() const { return imageWidth; }
    int GetHeight() const { return imageHeight; }
};

struct ViewerFont : HtmlFont {
    FT_FaceRec_* ftFace = nullptr;
    uint32_t packedColor = 0;
    uint32_t packedBackColor = 0xFFFFFF;
    int ascent = 0;
    int descent = 0;
    int boldExtra = 0;  // 26.6 fixed point
    int textWidth = 0;
    int textHeight = 0;

    ~ViewerFont() override;
    void SetStyleFlags(int value) override;
    void SetColor(int r, int g, int b) override;
    void SetBackColor(int r, int g, int b) override;
};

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
    void SetCanvas(uint32_t* pixels) { canvas = pixels; }
    void SetCanvasSize(int width, int height);
    int GetPageHeight() const { return pageContentHeight; }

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
    // Entry a * 256 + b holds (a * b) >> 8.
    std::unique_ptr<uint8_t[]> blendTable;
    uint32_t boxColor = 0;
};
