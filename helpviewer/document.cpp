/*
 * Sets and reads node rectangles, gives the document its two built-in class names, and clears
 * pages and looks up class names. An image hands its rectangle to its link, so that a click on the
 * picture finds the link. ForgetPageNodes nulls every parser pointer into the page and empties the
 * div stack. Clear runs it before it empties the node list and the styles.
 */
#include "helpviewer/document.h"

#include <cstring>

#include "helpviewer/html_text.h"
#include "helpviewer/stylesheet.h"

void HtmlNode::SetRect(int left, int top, int w, int h) {
    x = left;
    y = top;
    width = w;
    height = h;
}

void HtmlNode::GetRect(int* left, int* top, int* w, int* h) const {
    *left = x;
    *top = y;
    *w = width;
    *h = height;
}

void HtmlImage::UpdateLinkRect() {
    if (link) link->SetRect(x, y, width, height);
}

void HtmlFont::GetColor(int* r, int* g, int* b) const {
    *r = color[0];
    *g = color[1];
    *b = color[2];
}

HtmlDocument::HtmlDocument() {
    classNames[0] = "article";
    classNames[kSectionClass] = "section";
}

HtmlDocument::~HtmlDocument() {
    ClearStyles();
}

void HtmlDocument::ForgetPageNodes() {
    links.clear();
    fonts.clear();
    currentLink = nullptr;
    currentTextNode = nullptr;
    currentImage = nullptr;
    lastDivMark = nullptr;
    divStack.fill(nullptr);
    divDepth = 0;
}

void HtmlDocument::Clear() {
    // Every pointer into the old page goes with it, so that a later "src" or "/div" cannot reach a
    // deleted node.
    ForgetPageNodes();
    nodes.clear();
    ClearStyles();
}

// Both names are cut to 127 bytes and upper-cased, so "Section" finds slot 1, and names that agree
// in their first 127 bytes match. The last matching slot below classCount wins, and the result is
// -1 when none matches.
int HtmlDocument::FindClassIndex(const char* name) const {
    char wanted[kClassNameCopySize];
    std::strncpy(wanted, name, sizeof wanted - 1);
    wanted[sizeof wanted - 1] = 0;
    ToUpperAscii(wanted);
    int found = -1;
    for (int i = 0; i < classCount && i < kClassNameSlots; i++) {
        char known[kClassNameCopySize];
        std::strncpy(known, classNames[i].c_str(), sizeof known - 1);
        known[sizeof known - 1] = 0;
        ToUpperAscii(known);
        if (std::strcmp(wanted, known) == 0) found = i;
    }
    return found;
}
