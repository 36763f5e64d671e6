/*
 * Renders a parsed page and its stylesheet tree as plain text, one line per entry. DumpNodes walks
 * the document's node list in order, writing each node's index, kind and fields, then the title,
 * colours, alignment and stylesheet path. DumpStyles walks the rule tree depth first with an
 * explicit stack and indents each selector step by its depth. Strings go through Quoted, so any
 * byte shows as a printable escape.
 */
#include "helpviewer/node_dump.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "helpviewer/document.h"
#include "helpviewer/stylesheet.h"

namespace {

// Indexed directly by style code from 0 to STYLE_BODY, so the entries must stay in the order of
// those codes, with BODY last.
constexpr const char* kStyleNames[] = {"HEADER", "P",  "SPAN", "FONTTYPE", "BR", "HR",    "DIV", "SMALL", "BIG",
                                       "B",      "I",  "U",    "DD",       "DT", "DL",    "OL",  "UL",    "LI",
                                       "TR",     "TD", "TABLE", "COL",     "COLGROUP", "TBODY", "BODY"};
// Caps indentation at 64 spaces, so a very deep chain still gives short lines.
constexpr int kDumpIndentLimit = 32;

// Quote and backslash get a backslash, and any byte below 32 or from 127 up becomes \xNN. For
// example, a newline becomes \x0a. Reading bytes as unsigned char keeps bytes of 128 and up from
// going negative.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// Writes three bytes as six lowercase hex digits, so {255, 0, 16} gives "ff0010".
std::string Hex(const uint8_t rgb[3]) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

// Any output longer than 255 characters is cut short by snprintf.
std::string Format(const char* format, auto... values) {
    char text[256];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

// Does a linear search of the node list. It returns -1 when the node is not in the list, which
// prints as "#-1".
int PositionOf(const HtmlDocument& document, const HtmlNode* node) {
    auto it = std::find(document.nodes.begin(), document.nodes.end(), node);
    return it == document.nodes.end() ? -1 : int(it - document.nodes.begin());
}

std::string Properties(const StyleRule& head) {
    std::string out = Format(" mask 0x%x", unsigned(head.mask));
    // A negative mask is printed in hex and nothing else, because its bits are not read as
    // property flags.
    if (head.mask < 0) return out;
    if (head.mask & kStyleColor) out += " color " + Hex(head.color);
    if (head.mask & kStyleBackColor) out += " back " + Hex(head.backColor);
    if (head.mask & kStyleBackImage) out += " image " + Quoted(head.backgroundImage);
    if (head.mask & kStyleMargins) out += Format(" margins %d %d", head.marginLeftPercent, head.marginRightPercent);
    if (head.mask & kStyleLineHeight) out += Format(" line %d", head.lineHeightPercent);
    if (head.mask & kStyleBorder) out += Format(" border %d", head.border);
    return out;
}

}  // namespace

const char* StyleName(int code) {
    return code >= 0 && code <= STYLE_BODY ? kStyleNames[code] : "?";
}

std::string DumpNodes(const HtmlDocument& document) {
    std::string out;
    for (size_t i = 0; i < document.nodes.size(); i++) {
        const HtmlNode* node = document.nodes[i];
        out += Format("#%d ", int(i));
        // Each node is cast to the concrete type that matches its type tag. Unknown tags print
        // "?".
        switch (node->GetType()) {
            case kNodeText:
                out += "TEXT " + Quoted(static_cast<const HtmlText*>(node)->text);
                break;
            case kNodeLink: {
                const auto* link = static_cast<const HtmlLink*>(node);
                out += "LINK " + (link->noTarget ? std::string("no target") : "target " + Quoted(link->target));
                out += " label " + Quoted(link->label) + Format(" image %d", link->hasImage);
                break;
            }
            case kNodeImage: {
                const auto* image = static_cast<const HtmlImage*>(node);
                out += "IMG src " + Quoted(image->source) + " align " + Quoted(image->align);
                out += Format(" flow %d link ", image->flowVertical);
                out += image->link ? Format("#%d", PositionOf(document, image->link)) : "-";
                break;
            }
            case kNodeFont: {
                const auto* font = static_cast<const HtmlFont*>(node);
                out += "FONT face " + Quoted(font->face) +
                       Format(" size %d flags %d color %d %d %d", font->size, font->flags, font->color[0],
                              font->color[1], font->color[2]);
                break;
            }
            case kNodeStyleMark: {
                const auto* mark = static_cast<const HtmlStyleMark*>(node);
                static const char* const kBegin[] = {"end", "begin", "empty"};
                // Begin values 0, 1 and 2 print as end, begin and empty. Any other value prints
                // "?".
                const char* flag = mark->begin >= 0 && mark->begin <= 2 ? kBegin[mark->begin] : "?";
                // A header prints its level, so a level of 2 gives "H2" in place of the style
                // name.
                if (mark->style == STYLE_HEADER) {
                    out += Format("MARK H%d %s", mark->level, flag);
                } else {
                    out += Format("MARK %s %s", StyleName(mark->style), flag);
                }
                // A class index of -1 means no class and prints nothing.
                if (mark->classIndex != -1) out += Format(" class %d", mark->classIndex);
                break;
            }
            default:
                out += "?";
        }
        out += '\n';
    }
    out += "title " + Quoted(document.title) + '\n';
    out += "background " + Hex(document.backgroundColor) + " text " + Hex(document.textColor) + " align " +
           Quoted(document.align) + Format(" section %d", document.sectionSeen) + '\n';
    if (!document.stylesheetPath.empty()) out += "stylesheet " + Quoted(document.stylesheetPath) + '\n';
    return out;
}

std::string DumpStyles(const StyleRule* root) {
    if (!root) return "no styles\n";
    // The root's own properties go on the "styles" line only when its mask is not negative.
    std::string out = "styles" + (root->mask >= 0 ? Properties(*root) : std::string()) + '\n';
    // Depth first without recursion: a hostile stylesheet can chain selectors very deep.
    std::vector<std::pair<const StyleRule*, int>> pending;
    if (root->next) pending.emplace_back(root->next, 1);
    while (!pending.empty()) {
        auto [rule, depth] = pending.back();
        pending.pop_back();
        // The sibling is pushed before the child's chain, so the child's chain pops first. This
        // lists a rule's deeper steps right under it, before its next sibling.
        if (rule->next) pending.emplace_back(rule->next, depth);
        out.append(size_t(std::min(depth, kDumpIndentLimit)) * 2, ' ');
        out += StyleName(rule->code);
        if (rule->classIndex != -1) out += Format(".%d", rule->classIndex);
        // The child holds the properties of the rule this step ends, and its next chain goes one
        // level deeper. If root->next is A, A->child is C and C->next is B, then A prints at two
        // spaces with C's properties, and B prints at four.
        if (rule->child) {
            if (rule->child->mask >= 0) out += Properties(*rule->child);
            if (rule->child->next) pending.emplace_back(rule->child->next, depth + 1);
        }
        out += '\n';
    }
    return out;
}
