#pragma once
// The rule tree of a page's stylesheet. A level is a chain of records linked by next whose first record
// is a head (code -1, class -1, mask -1). A selector W1 .. Wn is a path from the top level down through
// the child levels; the rule's properties sit in the head of the last word's child level.

#include <cstdint>
#include <string>

enum StyleMask {
    kStyleColor = 1,
    kStyleBackColor = 2,
    kStyleBackImage = 4,
    kStyleMargins = 8,
    kStyleLineHeight = 32,
    kStyleBorder = 256,
};

constexpr int kCssWordSize = 256;
// A border written without margins frames the element this far in on each side.
constexpr int kBorderMarginPercent = 3;

struct StyleRule {
    int mask = -1;
    int code = -1;
    uint8_t color[3] = {0, 0, 0};
    uint8_t backColor[3] = {255, 255, 255};
    int marginLeftPercent = 0;
    int marginRightPercent = 0;
    int lineHeightPercent = 0;
    std::string backgroundImage;
    int border = 0;
    int classIndex = -1;
    StyleRule* next = nullptr;
    StyleRule* child = nullptr;

    // The last record of head's chain with code and exactly classIndex; else the last with code whose
    // class is -1 or classIndex.
    static StyleRule* Find(StyleRule* head, int code, int classIndex);
    static StyleRule* Last(StyleRule* record);
};

int StyleCodeFromSelector(const char* word);
// Frees a whole tree without recursion, so that no chain is too long for the stack.
void FreeStyleTree(StyleRule* root);
