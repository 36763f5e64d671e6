#pragma once
// A parsed help page: a flat list of nodes in document order. Nesting survives only as pairs of begin
// and end style marks, which the layout turns back into a stack.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct StyleRule;
class PageCanvas;

enum StyleCode {
    STYLE_HEADER = 0,
    STYLE_PARAGRAPH = 1,
    STYLE_SPAN = 2,
    STYLE_FONTTYPE = 3,
    STYLE_BR = 4,
    STYLE_HR = 5,
    STYLE_DIV = 6,
    STYLE_SMALL = 7,
    STYLE_BIG = 8,
    STYLE_B = 9,
    STYLE_I = 10,
    STYLE_U = 11,
    STYLE_DD = 12,
    STYLE_DT = 13,
    STYLE_DL = 14,
    STYLE_OL = 15,
    STYLE_UL = 16,
    STYLE_LI = 17,
    STYLE_TR = 18,
    STYLE_TD = 19,
    STYLE_TABLE = 20,
    STYLE_COL = 21,
    STYLE_COLGROUP = 22,
    STYLE_TBODY = 23,
    STYLE_BODY = 24,
};

enum NodeType { kNodeText = 0, kNodeLink = 1, kNodeImage = 2, kNodeFont = 3, kNodeStyleMark = 4 };

// The begin flag of a style mark.
constexpr int kMarkEnd = 0;
constexpr int kMarkBegin = 1;
constexpr int kMarkEmpty = 2;  // an element without content (br, hr, col)

struct HtmlNode {
    int type = 0;
    int index = 0;
    int x = 0, y = 0, width = 0, height = 0;

    explicit HtmlNode(int nodeType) : type(nodeType) {}
    virtual ~HtmlNode() = default;
    int GetType() const { return type; }
    void SetRect(int left, int top, int w, int h);
    void GetRect(int* left, int* top, int* w, int* h) const;
};

struct HtmlText : HtmlNode {
    std::string text;

    HtmlText() : HtmlNode(kNodeText) {}
    void SetText(const std::string& value) { text = value; }
    std::string GetText() const { return text; }
};

struct HtmlLink : HtmlNode {
    std::string label;
    std::string target;
    int noTarget = 0;
    int spare = 0;
    uint8_t hasImage = 0;

    HtmlLink() : HtmlNode(kNodeLink) {}
    void SetLabel(const std::string& value) { label = value; }
    std::string GetLabel() const { return label; }
    void SetTarget(const std::string& value) { target = value; }
    const char* GetTarget() const { return target.c_str(); }
    void SetNoTarget(int value) { noTarget = value; }
    int GetNoTarget() const { return noTarget; }
    void SetHasImage() { hasImage = 1; }
    int GetHasImage() const { return hasImage; }
};

struct HtmlImage : HtmlNode {
    std::string source;
    std::string align;
    HtmlLink* link = nullptr;
    uint8_t flowVertical = 1;

    HtmlImage() : HtmlNode(kNodeImage) {}
    void SetSource(const std::string& value) { source = value; }
    const char* GetSource() const { return source.c_str(); }
    void SetAlign(const std::string& value) { align = value; }
    const char* GetAlign() const { return align.c_str(); }
    void SetLink(HtmlLink* value) { link = value; }
    void ClearFlowVertical() { flowVertical = 0; }
    int GetFlowVertical() const { return flowVertical; }
    void UpdateLinkRect();
};

struct HtmlFont : HtmlNode {
    std::string face;
    int size = 12;
    int flags = 0;  // 1 italic, 2 bold, 4 underline
    int color[3] = {0, 0, 0};
    int backColor[3] = {255, 255, 255};

    HtmlFont() : HtmlNode(kNodeFont) {}
    virtual void SetStyleFlags(int value) = 0;
    virtual void SetColor(int r, int g, int b) = 0;
    virtual void SetBackColor(int r, int g, int b) = 0;
    void SetFace(const std::string& value) { face = value; }
    const std::string& GetFace() const { return face; }
    void SetSize(int value) { size = value; }
    int GetSize() const { return size; }
    void GetColor(int* r, int* g, int* b) const;
};

struct HtmlStyleMark : HtmlNode {
    int style = 0;
    int begin = kMarkBegin;
    int level = 0;
    int classIndex = -1;

    HtmlStyleMark() : HtmlNode(kNodeStyleMark) {}
    void SetStyle(int value) { style = value; }
    int GetStyle() const { return style; }
    void SetBegin(int value) { begin = value; }
    int GetBegin() const { return begin; }
    void SetLevel(int value) { level = value; }
    void SetClassIndex(int value) { classIndex = value; }
    int GetClassIndex() const { return classIndex; }
};

constexpr int kClassNameSlots = 256;
constexpr int kKnownClassCount = 2;  // "article" and "section"
constexpr int kSectionClass = 1;
constexpr int kDivStackSize = 32;
constexpr int kRunBufferSize = 2048;
constexpr int kTagBufferSize = 2048;
constexpr int kNameBufferSize = 256;  // tag, attribute and entity names, attribute values
constexpr int kClassNameCopySize = 128;
// Pages are read whole into memory; anything larger than this is no help page.
constexpr int kMaxPageBytes = 1 << 20;
// The result of ParseTag that ends the scan ("/html").
constexpr int kStopParsing = 666;

class HtmlDocument {
public:
    HtmlDocument();
    virtual ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    virtual void InitDefaultStyles() = 0;
    virtual HtmlNode* CreateNode(int kind) = 0;
    virtual void Render() = 0;

    void Clear();
    bool PageExists(const char* name) const;
    int ParsePage();
    // Reads the tag at position and returns ParseTag's result.
    int ReadTag();
    int ParseTag(const char* tag, int length);
    void ParseAttributes(const char* text, int length);
    // Copies up to the next double quote or maxLength characters into value (kNameBufferSize bytes,
    // cut to fit) and returns the characters consumed.
    static int ReadAttributeValue(const char* text, int maxLength, char* value);
    int FindClassIndex(const char* name) const;

    int ParseCssProperty();
    StyleRule* LookupStyle(const int* codes, const int* classes, int from, int to) const;
    void ClearStyles();

    std::string path;
    std::string baseFolder = ".\\";
    std::string title;
    std::vector<HtmlNode*> nodes;  // owns the nodes
    std::vector<HtmlLink*> links;
    std::vector<HtmlFont*> fonts;
    int pageWidth = 640;
    int pageHeight = 480;
    int marginLeft = 32, marginRight = 32, marginTop = 32, marginBottom = 32;
    std::string align;
    int listCounter = 1;
    uint8_t backgroundColor[3] = {255, 255, 255};
    uint8_t textColor[3] = {0, 0, 0};
    std::string stylesheetPath;
    uint8_t sectionSeen = 0;
    StyleRule* styleRoot = nullptr;
    std::array<std::string, kClassNameSlots> classNames;
    int classCount = kKnownClassCount;

    // Parser state. The text and the run buffer exist only while a page is parsed.
    std::vector<char> text;
    int textLength = 0;
    int position = 0;
    std::vector<char> runBuffer;
    int runLength = 0;
    int inOrderedList = 0;
    int collecting = 0;
    HtmlLink* currentLink = nullptr;
    HtmlText* currentTextNode = nullptr;
    HtmlImage* currentImage = nullptr;
    HtmlStyleMark* lastDivMark = nullptr;
    std::array<HtmlStyleMark*, kDivStackSize> divStack = {};
    // Open divs, counted past the stack's size: the deeper ones make no marks (see ParseTag).
    int divDepth = 0;
    uint8_t inCell = 0;

    PageCanvas* canvas = nullptr;  // the caller's; null draws nothing

protected:
    // Drops every pointer into the page's nodes; called whenever the nodes go.
    void ForgetPageNodes();

private:
    bool runOverflow = false;  // the current run was cut, and said so once

    HtmlStyleMark* AddMark(int style, int begin);
    void RemoveCurrentTextNode();
    void StoreRunByte(char c);
    void EndRun();
    bool OpenDiv();
    void CloseDiv();
    void AddBullet();
    // A tag's attributes: the text after its name.
    struct TagAttributes {
        const char* text;
        int length;
    };
    bool ParseFrameTag(const char* name, TagAttributes attributes);
    bool ParseNodeTag(const char* name, TagAttributes attributes);
    bool ParseBlockTag(const char* name, TagAttributes attributes);
    bool ParseListTag(const char* name);
    void ParseMarkTag(const char* name);
    StyleRule* SelectorStep(StyleRule* current, char* word);
    void ApplyAttribute(const char* name, const char* value, bool* stylesheetNext);
};
