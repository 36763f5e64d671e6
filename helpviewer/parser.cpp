/*
 * Turns a help page's HTML text into a flat list of document nodes: text runs, pictures, links,
 * and style marks that begin, end or stand alone. ParsePage walks the bytes, gathers the text
 * between tags into runBuffer and hands each tag to ReadTag and ParseTag, which try the frame,
 * node, block, list and mark steps in turn. State kept across tags (currentLink, currentImage,
 * currentTextNode, lastDivMark, the div stack, the list counter, align, inCell) decides what a tag
 * does. For example, a run's node can be taken back by the /title, /a or img tag that follows it.
 */
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/trace.h"
#include "helpviewer/document.h"
#include "helpviewer/html_text.h"
#include "platform/win32/files.h"

namespace {

// Case-insensitive only on the name's side: capitals in name are lowered, so wanted must be
// written in lower case. Both strings must end together, so "DIV" matches "div" but "divx" does
// not.
bool Is(const char* name, const char* wanted) {
    for (; *name && *wanted; name++, wanted++) {
        const char a = (*name >= 'A' && *name <= 'Z') ? char(*name - 'A' + 'a') : *name;
        if (a != *wanted) return false;
    }
    return *name == *wanted;
}

// The level of "h1".."h9" (closing when the name starts with "/"), else 0.
int HeadingLevel(const char* name, bool closing) {
    if (closing) {
        if (name[0] != '/') return 0;
        name++;
    }
    // Only exactly two characters count: "h2" gives 2, while "h10" and "h0" give 0.
    if ((name[0] == 'h' || name[0] == 'H') && name[1] >= '1' && name[1] <= '9' && name[2] == 0) return name[1] - '0';
    return 0;
}

// A null open means only the closing name is matched here; a tag with a null open does not get its
// begin mark from this table.
struct MarkTag {
    const char* open;
    const char* close;
    int style;
    bool outsideLinksOnly;  // ignored inside a link
};

// Tags that only make a begin and an end mark.
constexpr MarkTag kMarkTags[] = {
    {"tr", "/tr", STYLE_TR, false},
    {"table", "/table", STYLE_TABLE, false},
    {"tbody", "/tbody", STYLE_TBODY, false},
    {"colgroup", "/colgroup", STYLE_COLGROUP, false},
    {nullptr, "/ul", STYLE_UL, false},
    {nullptr, "/ol", STYLE_OL, false},
    {nullptr, "/li", STYLE_LI, false},
    {"dl", "/dl", STYLE_DL, false},
    {"dt", "/dt", STYLE_DT, false},
    {"dd", "/dd", STYLE_DD, false},
    {"b", "/b", STYLE_B, true},
    {"strong", "/strong", STYLE_B, true},
    {"i", "/i", STYLE_I, true},
    {"u", "/u", STYLE_U, true},
};

}  // namespace

bool HtmlDocument::PageExists(const char* name) const {
    // The name is refused before any file is touched, so a name that fails IsSafeRelativeName
    // reports false even if such a file exists.
    return IsSafeRelativeName(name) && PathIsFile((baseFolder + name).c_str());
}

void HtmlDocument::StoreRunByte(char c) {
    // With no buffer there is nowhere to keep text, so runs stay empty.
    if (runBuffer.empty()) return;
    // One byte is kept back for the terminator that EndRun writes at runLength.
    if (runLength < kRunBufferSize - 1) {
        runBuffer[size_t(runLength++)] = c;
    } else if (!runOverflow) {
        runOverflow = true;
        Trace("html: text run cut");
    }
}

void HtmlDocument::EndRun() {
    collecting = 0;
    if (runBuffer.empty()) return;
    runBuffer[size_t(runLength)] = 0;
    // Entities are decoded in place, so the title and link labels read from runBuffer later also
    // get the decoded text.
    DecodeEntity(runBuffer.data());
    char visible[kRunBufferSize];
    std::memcpy(visible, runBuffer.data(), kRunBufferSize);
    // The blank-free copy only decides whether the run shows anything; the node keeps the decoded
    // text with its blanks.
    RemoveBlanks(visible);
    if (!visible[0]) return;
    auto* node = static_cast<HtmlText*>(CreateNode(kNodeText));
    if (!node) return;
    node->SetText(runBuffer.data());
    // Remembered so that a /title, /a or img tag that comes next can remove this node again.
    currentTextNode = node;
}

int HtmlDocument::ParsePage() {
    int result = 0;
    for (position = 0; position < textLength && result != kStopParsing; position++) {
        const unsigned char c = static_cast<unsigned char>(text[size_t(position)]);
        if (c == '<') {
            // A run becomes a node only when the next '<' arrives.
            if (collecting) EndRun();
            position++;
            // ReadTag leaves position on the '>', which the loop's increment then steps over.
            result = ReadTag();
            // The reset comes after ReadTag because /title and /a still read the finished run from
            // runBuffer while their tag is parsed.
            currentTextNode = nullptr;
            collecting = 1;
            runLength = 0;
            runOverflow = false;
            if (!runBuffer.empty()) runBuffer[0] = 0;
        } else if (collecting) {
            // Line ends become single spaces; other bytes below 20 are dropped.
            if (c == 13 || c == 10) {
                StoreRunByte(' ');
            } else if (c >= 20) {
                StoreRunByte(char(c));
            }
        }
    }
    // Stopping at "/html" and reaching the end both report 1.
    return 1;
}

int HtmlDocument::ReadTag() {
    char tag[kTagBufferSize];
    int length = 0;
    bool cut = false;
    for (; position < textLength && text[size_t(position)] != '>'; position++) {
        // Characters past the buffer are still read through, so position ends on the '>' either
        // way; only the stored tag is shortened.
        if (length < kTagBufferSize - 1) {
            tag[length++] = text[size_t(position)];
        } else {
            cut = true;
        }
    }
    tag[length] = 0;
    if (cut) Trace("html: tag cut");
    return ParseTag(tag, length);
}

HtmlStyleMark* HtmlDocument::AddMark(int style, int begin) {
    auto* mark = static_cast<HtmlStyleMark*>(CreateNode(kNodeStyleMark));
    if (!mark) return nullptr;
    mark->SetStyle(style);
    mark->SetBegin(begin);
    return mark;
}

void HtmlDocument::RemoveCurrentTextNode() {
    if (!currentTextNode) return;
    // Only the run just before the current tag can be removed: ParsePage clears currentTextNode
    // after every tag.
    auto it = std::find(nodes.begin(), nodes.end(), static_cast<HtmlNode*>(currentTextNode));
    if (it != nodes.end()) nodes.erase(it);
    delete currentTextNode;
    currentTextNode = nullptr;
}

// Divs nested deeper than the stack are flattened into the deepest one that fits: they are counted so
// that their "/div" pairs up, but make no marks.
bool HtmlDocument::OpenDiv() {
    if (currentLink) return false;
    if (divDepth >= kDivStackSize) {
        // The trace fires once, on the first div past the stack.
        if (divDepth == kDivStackSize) Trace("html: divs nested too deep, flattened");
        // Saturates so that very deep nesting cannot overflow the count.
        if (divDepth < INT_MAX) divDepth++;
        return false;
    }
    HtmlStyleMark* mark = AddMark(STYLE_DIV, kMarkBegin);
    // Returning false also skips the div's attributes, so a class is never written onto a mark
    // that does not exist.
    if (!mark) return false;
    // lastDivMark lets a class attribute of this same tag set the mark's class.
    lastDivMark = mark;
    divStack[size_t(divDepth++)] = mark;
    return true;
}

void HtmlDocument::CloseDiv() {
    // Divs are ignored inside links both when they open and when they close.
    if (currentLink) return;
    if (divDepth == 0) {
        Trace("html: /div without an open div ignored");
        return;
    }
    // Example with a stack of N: after N + 2 opens, the first two closes only lower the count, and
    // the third pops the stack and makes an end mark.
    if (divDepth > kDivStackSize) {
        divDepth--;
        return;
    }
    HtmlStyleMark* mark = AddMark(STYLE_DIV, kMarkEnd);
    HtmlStyleMark* open = divStack[size_t(--divDepth)];
    // The slot is popped even when the end mark could not be made, so the depth stays paired with
    // the opens.
    divStack[size_t(divDepth)] = nullptr;
    if (!mark) return;
    lastDivMark = mark;
    // The end mark carries the class of the div it closes, or -1 when no open mark is stored.
    mark->SetClassIndex(open ? open->GetClassIndex() : -1);
}

void HtmlDocument::AddBullet() {
    char bullet[32];
    if (inOrderedList) {
        // The third item of an ordered list reads "3. ".
        std::snprintf(bullet, sizeof bullet, "%d. ", listCounter);
    } else {
        std::snprintf(bullet, sizeof bullet, "*  ");
    }
    if (auto* node = static_cast<HtmlText*>(CreateNode(kNodeText))) node->SetText(bullet);
    // The counter also advances for bullets and saturates at INT_MAX.
    if (listCounter < INT_MAX) listCounter++;
}

// A tag is its name up to the first blank or line end, then its attributes. Each kind of tag is read by
// the first of the steps below that knows its name.
int HtmlDocument::ParseTag(const char* tag, int length) {
    // Cleared for every tag, so a class attribute only reaches the div opened by this same tag.
    lastDivMark = nullptr;
    char name[kNameBufferSize];
    int nameLength = 0;
    int i = 0;
    // Only a space or a line end ends the name, so a tab stays part of it; names longer than the
    // buffer are shortened.
    for (; i < length && tag[i] != '\n' && tag[i] != ' '; i++) {
        if (nameLength < kNameBufferSize - 1) name[nameLength++] = tag[i];
    }
    name[nameLength] = 0;
    // For `a href="x"` the name is "a" and the attributes are `href="x"`, 8 characters long.
    const TagAttributes attributes = i < length ? TagAttributes{tag + i + 1, length - i - 1}
                                                : TagAttributes{tag + length, 0};

    // Ends the whole parse; nothing after "/html" is read.
    if (Is(name, "/html")) return kStopParsing;
    if (ParseFrameTag(name, attributes)) return 0;
    if (ParseNodeTag(name, attributes)) return 0;
    if (ParseBlockTag(name, attributes)) return 0;
    if (ParseListTag(name)) return 0;
    ParseMarkTag(name);
    return 0;
}

// The page's frame: html, body, title and the stylesheet's link.
bool HtmlDocument::ParseFrameTag(const char* name, TagAttributes attributes) {
    if (Is(name, "html") || Is(name, "title")) return true;
    if (Is(name, "body")) {
        ParseAttributes(attributes.text, attributes.length);
        AddMark(STYLE_BODY, kMarkBegin);
        return true;
    }
    if (Is(name, "/body")) {
        AddMark(STYLE_BODY, kMarkEnd);
        return true;
    }
    if (Is(name, "/title")) {
        // Set from the run just before "/title", whose node is then removed so that the title is
        // not shown as text.
        title = runBuffer.empty() ? "" : runBuffer.data();
        RemoveCurrentTextNode();
        return true;
    }
    if (Is(name, "link")) {
        // rel and href are read here, and a stylesheet is loaded only when rel="stylesheet" comes
        // before href.
        ParseAttributes(attributes.text, attributes.length);
        return true;
    }
    return false;
}

// Pictures and links, which become nodes of their own.
bool HtmlDocument::ParseNodeTag(const char* name, TagAttributes attributes) {
    if (Is(name, "img")) {
        auto* image = static_cast<HtmlImage*>(CreateNode(kNodeImage));
        if (!image) return true;
        currentImage = image;
        // The picture takes the current alignment and link; attributes read after this can still
        // change the source.
        image->SetAlign(align);
        image->SetLink(currentLink);
        // A picture inside a table cell is kept out of the vertical flow.
        if (inCell) image->ClearFlowVertical();
        if (currentLink) currentLink->SetHasImage();
        ParseAttributes(attributes.text, attributes.length);
        // The text run just before the picture is removed.
        RemoveCurrentTextNode();
        return true;
    }
    if (Is(name, "a")) {
        auto* link = static_cast<HtmlLink*>(CreateNode(kNodeLink));
        if (!link) return true;
        currentLink = link;
        // A link has no target until an href attribute sets one.
        link->SetNoTarget(1);
        ParseAttributes(attributes.text, attributes.length);
        return true;
    }
    if (Is(name, "/a")) {
        if (!currentLink) return true;  // an unmatched "/a" keeps the text before it
        // The label is only the last run before "/a"; that run's node is then removed, so the
        // label is not drawn twice.
        currentLink->SetLabel(runBuffer.empty() ? "" : runBuffer.data());
        currentLink = nullptr;
        RemoveCurrentTextNode();
        return true;
    }
    return false;
}

// Paragraphs, divs, table cells and headings, whose marks carry attributes or state of their own.
bool HtmlDocument::ParseBlockTag(const char* name, TagAttributes attributes) {
    if (Is(name, "p")) {
        AddMark(STYLE_PARAGRAPH, kMarkBegin);
        // The mark is made before the attributes are read, and lastDivMark is null here, so a
        // class attribute on p has no effect.
        ParseAttributes(attributes.text, attributes.length);
        return true;
    }
    if (Is(name, "/p")) {
        AddMark(STYLE_PARAGRAPH, kMarkEnd);
        return true;
    }
    if (Is(name, "div")) {
        if (OpenDiv()) ParseAttributes(attributes.text, attributes.length);
        return true;
    }
    if (Is(name, "/div")) {
        CloseDiv();
        return true;
    }
    if (Is(name, "td")) {
        inCell = 1;
        AddMark(STYLE_TD, kMarkBegin);
        ParseAttributes(attributes.text, attributes.length);
        return true;
    }
    if (Is(name, "/td")) {
        AddMark(STYLE_TD, kMarkEnd);
        inCell = 0;
        // The alignment set by a cell is reset to "left" at its end, so it does not carry on into
        // later content.
        align = "left";
        return true;
    }
    if (Is(name, "col")) {
        AddMark(STYLE_COL, kMarkEmpty);
        return true;
    }
    // The opening form is tried first: "h2" makes a begin mark with level 2, and "/h2" makes an
    // end mark with level 2.
    for (const bool closing : {false, true}) {
        if (const int level = HeadingLevel(name, closing)) {
            HtmlStyleMark* mark = AddMark(STYLE_HEADER, closing ? kMarkEnd : kMarkBegin);
            if (mark) mark->SetLevel(level);
            return true;
        }
    }
    return false;
}

// Lists, which count their items, and the empty marks of lines and rules.
bool HtmlDocument::ParseListTag(const char* name) {
    if (Is(name, "ul")) {
        AddMark(STYLE_UL, kMarkBegin);
        // A list starts counting at 1; "ul" leaves inOrderedList as it is.
        listCounter = 1;
        return true;
    }
    if (Is(name, "ol")) {
        AddMark(STYLE_OL, kMarkBegin);
        listCounter = 1;
        inOrderedList = 1;
        return true;
    }
    if (Is(name, "/ol")) {
        AddMark(STYLE_OL, kMarkEnd);
        inOrderedList = 0;
        return true;
    }
    if (Is(name, "li")) {
        AddMark(STYLE_LI, kMarkBegin);
        // Each item gets a begin mark and then its bullet or number as a text node.
        AddBullet();
        return true;
    }
    if (Is(name, "hr")) {
        AddMark(STYLE_HR, kMarkEmpty);
        return true;
    }
    if (Is(name, "br")) {
        AddMark(STYLE_BR, kMarkEmpty);
        return true;
    }
    return false;
}

// The tags that only make a begin and an end mark; an unknown tag makes none.
void HtmlDocument::ParseMarkTag(const char* name) {
    for (const MarkTag& entry : kMarkTags) {
        const bool opens = entry.open && Is(name, entry.open);
        if (!opens && !Is(name, entry.close)) continue;
        // Bold, italic and underline inside a link make no mark at all, neither a begin nor an
        // end.
        if (entry.outsideLinksOnly && currentLink) return;
        AddMark(entry.style, opens ? kMarkBegin : kMarkEnd);
        return;
    }
}

int HtmlDocument::ReadAttributeValue(const char* text, int maxLength, char* value) {
    int consumed = 0;
    int length = 0;
    // Reads up to the closing quote; characters past the buffer are counted but not kept.
    for (; consumed < maxLength && text[consumed] != '"'; consumed++) {
        if (length < kNameBufferSize - 1) value[length++] = text[consumed];
    }
    value[length] = 0;
    if (consumed >= kNameBufferSize) Trace("html: attribute value cut");
    // The count leaves out the closing quote, which ParseAttributes steps over by itself.
    return consumed;
}

void HtmlDocument::ApplyAttribute(const char* name, const char* value, bool* stylesheetNext) {
    if (Is(name, "rel")) {
        // The comparison is case-sensitive, and the flag lasts only for the rest of this tag's
        // attributes.
        if (std::strcmp(value, "stylesheet") == 0) *stylesheetNext = true;
    } else if (Is(name, "href")) {
        if (*stylesheetNext) {
            stylesheetPath = value;
            *stylesheetNext = false;
            // The path is kept before loading because ParseCssProperty reads stylesheetPath.
            if (!ParseCssProperty()) Trace("html: stylesheet not read");
        } else if (currentLink) {
            currentLink->SetTarget(value);
            currentLink->SetNoTarget(0);
        }
    } else if (Is(name, "src")) {
        if (currentImage) currentImage->SetSource(value);
    } else if (Is(name, "class")) {
        const int index = FindClassIndex(value);
        // Seeing the section class is recorded for the page even when there is no div to take it.
        if (index == kSectionClass) sectionSeen = 1;
        if (lastDivMark) lastDivMark->SetClassIndex(index);
    } else if (Is(name, "bgcolor")) {
        ColorFromName(value, kNameBufferSize, backgroundColor);
    } else if (Is(name, "text")) {
        ColorFromName(value, kNameBufferSize, textColor);
    } else if (Is(name, "align")) {
        // The alignment stays in force for the pictures that follow until a "/td" resets it.
        align = value;
    }
}

// Pairs name="value" separated by exactly one character; anything looser is misread, as it always was.
void HtmlDocument::ParseAttributes(const char* text, int length) {
    bool stylesheetNext = false;
    int at = 0;
    while (at < length) {
        char name[kNameBufferSize];
        int nameLength = 0;
        for (; at < length && text[at] != ' ' && text[at] != '\n' && text[at] != '='; at++) {
            if (nameLength < kNameBufferSize - 1) name[nameLength++] = text[at];
        }
        name[nameLength] = 0;
        // Steps over the '=' (or the blank that ended a bare name); the value then starts after
        // the opening quote.
        at++;
        const int valueStart = at + 1;
        if (valueStart > length) break;  // a name with no value after it
        char value[kNameBufferSize];
        const int consumed = ReadAttributeValue(text + valueStart, length - valueStart, value);
        ApplyAttribute(name, value, &stylesheetNext);
        // For `href="x.htm" class="c"`: the name ends at 4, the value starts at 6, 5 characters
        // are consumed, and at = 5 + 5 + 3 = 13, the 'c' of "class".
        at += consumed + 3;
    }
}
