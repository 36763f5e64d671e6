/*
 * Holds the help viewer's page as a list of nodes it owns, and loads page files into it.
 * CreateNode builds each node kind, numbers it by its place in nodes and also lists links and
 * fonts; ClearNodes deletes them all and drops the default and current font pointers. LoadPage
 * clears the nodes, puts the page text and a run buffer in place, calls ParsePage, and frees both
 * buffers afterwards, so they exist only while a page is parsed. Fonts keep their colours both as
 * components and packed into one word.
 */
#include "helpviewer/viewer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <cstdlib>

#include "engine/trace.h"
#include "helpviewer/html_text.h"
#include "platform/win32/files.h"

ViewerImage::~ViewerImage() {
    std::free(pixels);
}

void ViewerFont::SetStyleFlags(int value) {
    // Flags are kept only for a font whose face was opened; for any other font the call does
    // nothing.
    if (ftFace) flags = value;
}

void ViewerFont::SetColor(int r, int g, int b) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    // Packed with red highest: (255, 128, 0) becomes 0xFF8000.
    packedColor = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

void ViewerFont::SetBackColor(int r, int g, int b) {
    backColor[0] = r;
    backColor[1] = g;
    backColor[2] = b;
    packedBackColor = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

namespace {

constexpr std::array<uint8_t, kBlendTableSize> MakeBlendTable() {
    std::array<uint8_t, kBlendTableSize> table = {};
    // As a worked case, a = b = 255 gives 65025 >> 8 = 254, so full times full comes out one below
    // 255.
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) table[size_t(a * 256 + b)] = uint8_t((a * b) >> 8);
    return table;
}

// In the program's read-only data: nothing to build or to fault in afresh when a viewer is made.
constexpr std::array<uint8_t, kBlendTableSize> kBlendTable = MakeBlendTable();

}  // namespace

HtmlViewer::HtmlViewer() : blendTable(kBlendTable.data()) {}

HtmlViewer::~HtmlViewer() {
    FreeBoxImages();
    ClearNodes();
}

HtmlNode* HtmlViewer::CreateNode(int kind) {
    HtmlNode* node = nullptr;
    switch (kind) {
        case kNodeText: node = new ViewerText(); break;
        case kNodeLink: node = new ViewerLink(); break;
        case kNodeImage: node = new ViewerImage(); break;
        case kNodeFont: node = new ViewerFont(); break;
        case kNodeStyleMark: node = new ViewerStyleMark(); break;
        default: return nullptr;
    }
    // The index is the node's position in nodes, where it is pushed just below; an unknown kind
    // has already returned null and numbered nothing.
    node->index = int(nodes.size());
    // links and fonts hold the same pointers as nodes, and only nodes is walked to delete them.
    if (kind == kNodeLink) links.push_back(static_cast<HtmlLink*>(node));
    if (kind == kNodeFont) fonts.push_back(static_cast<HtmlFont*>(node));
    nodes.push_back(node);
    return node;
}

void HtmlViewer::ClearNodes() {
    for (HtmlNode* node : nodes) delete node;
    nodes.clear();
    ForgetPageNodes();
    defaultTextFont = currentFont = defaultLinkFont = nullptr;
}

void HtmlViewer::SetCanvas(PageCanvas* target) {
    canvas = target;
    if (canvas) {
        pageWidth = canvas->Width();
        pageHeight = canvas->Bound();
    }
}

void HtmlViewer::SetCanvasSize(int width, int height) {
    pageWidth = width;
    pageHeight = height;
    if (canvas) canvas->Resize(width, height);
}

namespace {

// The whole file as a text-mode read gives it: a carriage return before a line feed is dropped. False
// when the file is larger than any help page.
bool ReadPageText(std::FILE* file, std::vector<char>* text) {
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Checked before the insert, so text never grows past kMaxPageBytes.
        if (text->size() + got > size_t(kMaxPageBytes)) return false;
        text->insert(text->end(), chunk, chunk + got);
    }
    size_t out = 0;
    for (size_t i = 0; i < text->size(); i++) {
        // Compacts in place, and out never passes i: "a", CR, LF, "b" becomes "a", LF, "b", while
        // a carriage return with no line feed after it is kept.
        if ((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n') continue;
        (*text)[out++] = (*text)[i];
    }
    text->resize(out);
    return true;
}

}  // namespace

int HtmlViewer::LoadPage(const char* name) {
    // Nodes left by a caller that did not clear the page are deleted rather than lost.
    ClearNodes();
    path = baseFolder + (name ? name : "");
    sectionSeen = 0;
    // path is set before the check, so it holds a refused name too; a null name counts as empty.
    if (!IsSafeRelativeName(name)) {
        Trace("html: page name refused");
        return 0;
    }
    std::FILE* file = OpenFileToRead(path.c_str(), nullptr);
    if (!file) return 0;
    std::vector<char> content;
    const bool whole = ReadPageText(file, &content);
    std::fclose(file);
    if (!whole) {
        Trace("html: page too large");
        return 0;
    }
    // The length is taken before the terminating zero is added, so textLength counts page bytes
    // only.
    textLength = int(content.size());
    content.push_back(0);
    text = std::move(content);
    runBuffer.assign(kRunBufferSize, 0);
    ParsePage();
    // Swapping with an empty vector releases the buffers' storage, which clear alone would keep.
    std::vector<char>().swap(runBuffer);
    std::vector<char>().swap(text);
    textLength = 0;
    return 1;
}
