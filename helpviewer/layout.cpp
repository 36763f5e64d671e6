// One walk over the prepared nodes lays the page out and draws it into the canvas at once: a pen, a
// stack of open elements rebuilt from the style marks, and the boxes that style rules put around them.

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/trace.h"
#include "helpviewer/stylesheet.h"
#include "helpviewer/viewer.h"

namespace {

// The line height that Render starts with and that headers restore after them.
constexpr int kBaseLineHeight = 20;
constexpr int kTextIndent = 20;       // text starts this far right of the left margin
// Both margins start here, before the margins of enclosing boxes are added, in ComputeMargins and
// DrawStackBoxes alike.
constexpr int kPageMargin = 32;
// These two are added to the indent where a list or a dd begins and taken off where it ends, so
// each level of nesting steps further right.
constexpr int kListIndent = 32;
constexpr int kDefinitionIndent = 48;
constexpr int kColumnsPerPage = 5;    // a table column is a fifth of the page
constexpr uint32_t kGrey = 0xA0A0A0;  // rules and table lines
constexpr int kBoxOverhang = 7;       // boxes reach this far beyond the margins
constexpr int kMaxOpenFactor = 4;     // line factor bound of enclosing elements
constexpr int kMaxTopFactor = 2;      // and of the innermost one
constexpr int kTableSpace = 15;
constexpr int kHeaderSpace = 15;
// The width guessed per character before any of a line of text has been measured.
constexpr int kEstimatePerChar = 8;
constexpr int kPieceSpace = 10;       // after a piece of text that stays on its line
constexpr int kColoursAlike = 9;      // the most two colours' channels may differ by in all and still match

// R goes in the lowest byte, the order of the canvas's pixels, so {255, 0, 0} packs to 0x0000FF.
uint32_t Pack(const uint8_t c[3]) { return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16; }

// 150 percent gives 1.5, anything below 100 gives 1.0, and 600 with a bound of 4 gives 4.0.
float ClampFactor(int percent, int most) { return std::clamp(float(percent) * 0.01f, 1.0f, float(most)); }

// A box's margin in pixels. A stylesheet's percentage can be any size; a margin wider than the page leaves
// no room already, so none is taken as wider, and the sums of nested margins stay far from overflow.
int MarginPixels(int pageWidth, int percent) {
    // The product is taken in 64 bits. On a page 640 wide, 10 percent gives 64, a negative
    // percentage gives 0 and 200 percent gives 640.
    return int(std::clamp<int64_t>(int64_t(pageWidth) * percent / 100, 0, std::max(pageWidth, 0)));
}

// Of four picture pixels, all ones in those a keyed copy draws: alpha not 0 and, on a box, a colour that
// differs from the box's as ColorsDiffer weighs it (box holds the box's R, G and B in each lane).
__m128i KeyedDrawn(__m128i pixels, __m128i box, bool onBox) {
    // Lanes whose alpha byte is 0 become all ones here and are inverted on the next line.
    const __m128i clear = _mm_cmpeq_epi32(_mm_srli_epi32(pixels, 24), _mm_setzero_si128());
    const __m128i drawn = _mm_xor_si128(clear, _mm_set1_epi32(-1));
    if (!onBox) return drawn;
    const __m128i rgb = _mm_and_si128(pixels, _mm_set1_epi32(0xFFFFFF));
    // Saturating subtractions both ways, one of which is 0, give each byte's absolute difference.
    // The alpha bytes of rgb and box are both 0, so the fourth difference is 0. A pixel of (10,
    // 20, 30) on a box of (12, 18, 30) sums to 4 and is not drawn.
    const __m128i distance = _mm_or_si128(_mm_subs_epu8(rgb, box), _mm_subs_epu8(box, rgb));
    // The three byte distances of a lane added: bytes to 16-bit pairs, then the pairs.
    const __m128i pairs = _mm_add_epi16(_mm_and_si128(distance, _mm_set1_epi16(0xFF)), _mm_srli_epi16(distance, 8));
    const __m128i sums = _mm_add_epi32(_mm_and_si128(pairs, _mm_set1_epi32(0xFFFF)), _mm_srli_epi32(pairs, 16));
    return _mm_and_si128(drawn, _mm_cmpgt_epi32(sums, _mm_set1_epi32(kColoursAlike)));
}

// Four canvas pixels blended with the colour by their coverage bytes (the first in the lowest byte) as the
// blend table weighs them, each channel (255 - a) x old / 256 + a x colour / 256, alpha 255; a pixel of
// coverage 0 is left as it is.
void BlendFour(uint32_t* pixels, uint32_t coverage, uint32_t colour) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    // The four coverage bytes are widened to 16 bits, and each is then doubled into a 32-bit lane.
    const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(coverage)), zero);
    const __m128i a32 = _mm_unpacklo_epi16(a16, a16);
    // Each coverage across the four 16-bit channels of its pixel, two pixels a register.
    const __m128i aLow = _mm_unpacklo_epi32(a32, a32), aHigh = _mm_unpackhi_epi32(a32, a32);
    // The colour's channels in 16 bits with alpha 0, so the blend's alpha comes only from the OR
    // below.
    const __m128i colours = _mm_unpacklo_epi8(_mm_set1_epi32(int(colour & 0xFFFFFF)), zero);
    const __m128i full = _mm_set1_epi16(255);
    const auto blend = [&](__m128i before, __m128i a) {
        // (255 - a) x old stays below 65536, and the logical shift reads it as unsigned: old 200
        // at a = 128 gives 200 x 127 >> 8 = 99.
        const __m128i back = _mm_srli_epi16(_mm_mullo_epi16(before, _mm_sub_epi16(full, a)), 8);
        return _mm_add_epi16(back, _mm_srli_epi16(_mm_mullo_epi16(colours, a), 8));
    };
    const __m128i blended = _mm_or_si128(_mm_packus_epi16(blend(_mm_unpacklo_epi8(old, zero), aLow),
                                                          blend(_mm_unpackhi_epi8(old, zero), aHigh)),
                                         _mm_set1_epi32(int(0xFF000000u)));
    // A lane is all ones where its coverage is 0, so that pixel keeps its old value.
    const __m128i clear = _mm_cmpeq_epi32(_mm_unpacklo_epi16(a16, zero), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels),
                     _mm_or_si128(_mm_and_si128(clear, old), _mm_andnot_si128(clear, blended)));
}

}  // namespace

// The three channel differences must add up to more than 9: 0x0A0A0A and 0x0D0D0D add up to 9 and
// count as alike.
bool ColorsDiffer(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8) sum += std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    return sum > kColoursAlike;
}

// The rectangle is clipped to the page. Row is told the span that is written, and the pointer it
// returns is indexed by page x.
void HtmlViewer::FillRect(int x, int y, int width, int height, uint32_t colour) {
    if (!canvas) return;
    const int x0 = std::max(x, 0), x1 = std::min(x + width, pageWidth);
    const int y0 = std::max(y, 0), y1 = std::min(y + height, pageHeight);
    for (int row = y0; row < y1 && x0 < x1; row++)
        FillPixels(canvas->Row(row, x0, x1) + x0, size_t(x1 - x0), colour);
}

// parts is a mask. 1 draws two full border rows at the top. 2 draws the sides: height - 4 rows of
// fill with two border pixels at each end. 4 draws two full rows at the bottom. y moves past each
// part drawn, so parts stack in order. A part is skipped when its start, or for the sides its end,
// lies within 5 rows of the page's bottom.
void HtmlViewer::DrawBox(int x, int y, int width, int height, uint32_t fill, uint32_t border, int parts) {
    if (!canvas) return;
    const int x0 = std::max(x, 0), x1 = std::min(x + width, pageWidth);
    const auto row = [&](int r, bool full) {
        if (r < 0 || r >= pageHeight || x1 <= x0) return;
        uint32_t* line = canvas->Row(r, x0, x1);
        // Two pixels of border at either end of a row of fill.
        const int inner0 = full ? x1 : std::min(x0 + 2, x1), inner1 = std::max(x1 - 2, inner0);
        FillPixels(line + x0, size_t(inner0 - x0), border);
        FillPixels(line + inner0, size_t(inner1 - inner0), fill);
        FillPixels(line + inner1, size_t(x1 - inner1), border);
    };
    if ((parts & 1) && y < pageHeight - 5) {
        row(y, true);
        row(y + 1, true);
        y += 2;
    }
    if ((parts & 2) && y < pageHeight - height - 5) {
        for (int r = 0; r < height - 4; r++) row(y + r, false);
        y += height - 2;
    }
    if ((parts & 4) && y < pageHeight - 5) {
        row(y, true);
        row(y + 1, true);
        y += 2;
    }
    // lowestY records how far down the boxes have reached; style marks and line breaks draw their
    // box edges from it.
    layout_.lowestY = std::max(layout_.lowestY, y);
}

// Each channel adds the table's weighting of the old byte by 255 - a to that of the source byte by
// a. Clear source pixels are skipped, and each drawn one gets alpha 255. Rows and columns off the
// page above and to the left are skipped by starting past them.
void HtmlViewer::BlendBitmap(int x, int y, int width, int height, const uint8_t* rgba) {
    if (!canvas || !rgba) return;
    const uint8_t* table = blendTable;
    for (int r = std::max(0, -y); r < height && y + r < pageHeight; r++) {
        auto* line = reinterpret_cast<uint8_t*>(canvas->Row(y + r, x, x + width));
        for (int c = std::max(0, -x); c < width && x + c < pageWidth; c++) {
            const uint8_t* source = rgba + (size_t(r) * width + c) * 4;
            const int a = source[3];
            if (a == 0) continue;
            uint8_t* target = line + size_t(x + c) * 4;
            for (int k = 0; k < 3; k++)
                target[k] = uint8_t(table[(255 - a) * 256 + target[k]] + table[a * 256 + source[k]]);
            target[3] = 255;
        }
    }
}

void HtmlViewer::BlendCoverage(int x, int y, int width, int height, const uint8_t* alpha, const int color[3]) {
    if (!canvas || !alpha) return;
    const uint8_t* table = blendTable;
    // The colour's share of a blended pixel at each alpha, with the alpha byte of 255 that a blend writes.
    // The two shares of a channel add up to at most 254, so a pixel's three channels add as one word.
    const uint32_t colour = uint32_t(uint8_t(color[0])) | uint32_t(uint8_t(color[1])) << 8 |
                            uint32_t(uint8_t(color[2])) << 16;
    // The shares are rebuilt only when the colour changes, so a run of text in one colour builds
    // them once.
    if (!textShareReady_ || textShareColour_ != colour) {
        for (int a = 0; a < 256; a++) {
            const uint8_t* part = table + a * 256;
            textShare_[size_t(a)] = uint32_t(part[colour & 0xFF]) | uint32_t(part[(colour >> 8) & 0xFF]) << 8 |
                                    uint32_t(part[colour >> 16]) << 16 | 0xFF000000u;
        }
        textShareColour_ = colour;
        textShareReady_ = true;
    }
    // c0 and c1 clip the columns to the page's left and right edges.
    const int c0 = std::max(0, -x), c1 = std::min(width, pageWidth - x);
    for (int r = std::max(0, -y); r < height && y + r < pageHeight; r++) {
        const uint8_t* row = alpha + size_t(r) * size_t(width);
        // The row is asked of the canvas only at its first covered pixel, so a wholly clear row is
        // never touched.
        uint32_t* line = nullptr;
        for (int c = c0; c < c1;) {
            // Most of a text's box is clear: eight clear pixels are passed at once, and the others are
            // blended four at a time.
            if (c + 8 <= c1) {
                uint64_t eight;
                std::memcpy(&eight, row + c, 8);
                if (eight == 0) {
                    c += 8;
                    continue;
                }
            }
            if (c + 4 <= c1) {
                uint32_t four;
                std::memcpy(&four, row + c, 4);
                if (four != 0) {
                    if (!line) line = canvas->Row(y + r, x + c0, x + c1);
                    BlendFour(line + x + c, four, colour);
                }
                c += 4;
                continue;
            }
            // Fewer than four columns remain, so they are blended one pixel at a time.
            for (const int end = c1; c < end; c++) {
                const int a = row[c];
                if (a == 0) continue;
                if (!line) line = canvas->Row(y + r, x + c0, x + c1);
                if (a == 255) {
                    // Nothing of the pixel below is left.
                    line[x + c] = textShare_[255];
                } else {
                    const uint8_t* back = table + (255 - a) * 256;
                    const uint32_t old = line[x + c];
                    // The back share's alpha byte is 0, and the colour share adds 255.
                    line[x + c] = (uint32_t(back[old & 0xFF]) | uint32_t(back[(old >> 8) & 0xFF]) << 8 |
                                   uint32_t(back[(old >> 16) & 0xFF]) << 16) + textShare_[size_t(a)];
                }
            }
        }
    }
}

void HtmlViewer::BlitKeyed(int x, int y, int width, int height, const uint8_t* rgba) {
    if (!canvas || !rgba) return;
    // Four pixels at a time, each weighed against the box; a row none of whose pixels is drawn is not
    // asked of the canvas.
    const uint32_t box = boxColor & 0xFFFFFF;
    // A box colour of 0 counts as no box, and then only alpha decides. On a box, a pixel as close
    // to the box colour as ColorsDiffer allows is left out.
    const bool onBox = boxColor != 0;
    const __m128i boxes = _mm_set1_epi32(int(box));
    const int c0 = std::max(0, -x), c1 = std::min(width, pageWidth - x);
    for (int r = std::max(0, -y); r < height && y + r < pageHeight; r++) {
        uint32_t* line = nullptr;
        const uint8_t* source = rgba + size_t(r) * size_t(width) * 4;
        int c = c0;
        for (; c + 4 <= c1; c += 4) {
            // The bytes R, G, B, A read as little-endian words are the canvas's pixels.
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + size_t(c) * 4));
            const __m128i drawn = KeyedDrawn(pixels, boxes, onBox);
            // There are four mask bits per lane. 0xFFFF means all four pixels are drawn and stored
            // as they are; any other mask merges them with the canvas.
            const int lanes = _mm_movemask_epi8(drawn);
            if (lanes == 0) continue;
            // Offset by x, so that line[c] is page column x + c.
            if (!line) line = canvas->Row(y + r, x + c0, x + c1) + x;
            auto* out = reinterpret_cast<__m128i*>(line + c);
            const __m128i kept = lanes == 0xFFFF ? pixels
                                                 : _mm_or_si128(_mm_and_si128(drawn, pixels),
                                                                _mm_andnot_si128(drawn, _mm_loadu_si128(out)));
            _mm_storeu_si128(out, kept);
        }
        // The last one to three columns get the same test one pixel at a time.
        for (; c < c1; c++) {
            uint32_t pixel;
            std::memcpy(&pixel, source + size_t(c) * 4, 4);
            if ((pixel >> 24) == 0 || (onBox && !ColorsDiffer(pixel & 0xFFFFFF, box))) continue;
            if (!line) line = canvas->Row(y + r, x + c0, x + c1) + x;
            line[c] = pixel;
        }
    }
}

// Nearest-neighbour scaling. step is the source width per target pixel in 256ths, so a source 100
// wide drawn 200 wide steps 128 and repeats each column twice. Each target row r takes source row
// r x sourceHeight / height, and the min keeps u on the last column.
void HtmlViewer::StretchBlit(int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                             const uint8_t* rgba) {
    if (!canvas || !rgba || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    const int64_t step = int64_t(sourceWidth) * 256 / width;
    for (int r = 0; r < height; r++) {
        if (y + r < 0 || y + r >= pageHeight) continue;
        const uint32_t* source = reinterpret_cast<const uint32_t*>(rgba) + size_t(int64_t(r) * sourceHeight / height) * sourceWidth;
        uint32_t* line = canvas->Row(y + r, x, x + width);
        int64_t u = 0;
        for (int c = 0; c < width; c++, u += step) {
            if (x + c < 0 || x + c >= pageWidth) continue;
            std::memcpy(&line[x + c], &source[std::min<int64_t>(u >> 8, sourceWidth - 1)], 4);
        }
    }
}

// Draws, at y, the part of the box of each element from stack[1] on that has one. Margins add up
// as in ComputeMargins, so each box lies inside its parent's. stack[0] never gets a box, and a
// depth below 2 draws nothing and returns 1.
int HtmlViewer::DrawStackBoxes(int y, int depth, ElementEntry* stack, int height, int mode) {
    int result = 1;
    if (depth < 2) return result;
    int left = kPageMargin, right = kPageMargin;
    for (int j = 1; j < depth; j++) {
        ElementEntry& e = stack[j];
        if (!e.hasBox) continue;
        left += MarginPixels(pageWidth, e.marginLeftPercent);
        right += MarginPixels(pageWidth, e.marginRightPercent);
        const int boxX = left - kBoxOverhang;
        const int boxWidth = pageWidth - right + kBoxOverhang - boxX;
        ViewerImage*& banner = boxImages[size_t(j)];
        // Mode -1 closes the innermost box with its bottom edge; the enclosing boxes fall through
        // to the last branch and get their sides.
        if (mode == -1 && j == depth - 1) {
            DrawBox(boxX, y, boxWidth, height, e.backColor, e.borderColor, 4);
            e.firstSegment = 0;
        } else if (mode == 2 && banner && banner->pixels) {
            DrawBox(boxX, y, boxWidth, 4 * banner->imageHeight + 6, e.backColor, e.borderColor, e.firstSegment ? 3 : 2);
            StretchBlit(left - 5, y + 2, pageWidth - right - left + 10, banner->imageHeight, banner->imageWidth,
                        banner->imageHeight, banner->pixels);
            // Drawn once: the slot is emptied so that a second header in the box draws no freed picture.
            delete banner;
            banner = nullptr;
            e.firstSegment = 0;
            result = -1;
        } else if (mode == 0) {
            DrawBox(boxX, y, boxWidth, height, e.backColor, e.borderColor, 2);
        } else {
            // Any other mode draws the sides, with the top edge the first time.
            DrawBox(boxX, y, boxWidth, height, e.backColor, e.borderColor, e.firstSegment ? 3 : 2);
            e.firstSegment = 0;
        }
    }
    return result;
}

// Returns the first link in list order whose rectangle holds the point. Links never laid out have
// no size and are skipped. So are links with no label unless they carry a picture, whose rectangle
// comes from UpdateLinkRect.
HtmlLink* HtmlViewer::LinkAt(int x, int y) const {
    for (HtmlLink* link : links) {
        if (link->width < 1 || link->height < 1) continue;
        if (link->label.empty() && !link->hasImage) continue;
        if (x >= link->x && y >= link->y && x < link->x + link->width && y < link->y + link->height) return link;
    }
    return nullptr;
}

// Slots are nulled after deletion, so calling this again, as Render does at its start and its end,
// deletes nothing twice.
void HtmlViewer::FreeBoxImages() {
    for (ViewerImage*& image : boxImages) {
        delete image;
        image = nullptr;
    }
}

// A lineHeight of 20 at factor 1.5 advances 30.
int HtmlViewer::LineAdvance() const { return int(float(lineHeight) * layout_.factor); }

// Makes the same sum of boxed margins as DrawStackBoxes. One box with a left margin of 10 percent
// on a page 640 wide gives marginLeft 96 and, with no indent, lineStartX 116.
void HtmlViewer::ComputeMargins() {
    marginLeft = marginRight = kPageMargin;
    for (int j = 1; j < layout_.depth; j++) {
        const ElementEntry& e = layout_.stack[j];
        if (!e.hasBox) continue;
        marginLeft += MarginPixels(pageWidth, e.marginLeftPercent);
        marginRight += MarginPixels(pageWidth, e.marginRightPercent);
    }
    lineStartX = marginLeft + layout_.indent + kTextIndent;
}

// Colours and line factor of the open elements; returns the rule of the innermost one.
const StyleRule* HtmlViewer::EvaluateStyle() {
    // The colours restart from the base ones Render saved, but the line factor carries over from
    // the last rule that set it.
    Layout& L = layout_;
    std::memcpy(textColor, L.baseText, 3);
    std::memcpy(backgroundColor, L.baseBack, 3);
    const auto apply = [&](const StyleRule* rule, int most) {
        if (rule->mask & kStyleBackColor) {
            std::memcpy(backgroundColor, rule->backColor, 3);
            boxColor = Pack(rule->backColor);
        }
        if (rule->mask & kStyleColor) std::memcpy(textColor, rule->color, 3);
        if (rule->mask & kStyleLineHeight) L.factor = ClampFactor(rule->lineHeightPercent, most);
    };
    const auto found = [&](int from, int to) -> const StyleRule* {
        const StyleRule* rule = LookupStyle(L.codes, L.classes, from, to);
        // A rule with a negative mask counts as no rule.
        return rule && rule->mask >= 0 ? rule : nullptr;
    };
    // Each enclosing element is matched on its own, outermost first, so an inner rule's colours
    // and factor override an outer one's; boxColor follows the last back colour applied.
    for (int j = 0; j + 1 < L.depth; j++)
        if (const StyleRule* rule = found(j, j + 1)) apply(rule, kMaxOpenFactor);
    const int top = L.depth - 1;
    if (top < 0) return nullptr;
    const StyleRule* rule = found(top, top + 1);
    // Only when the innermost element has no rule of its own are selectors tried that take in more
    // and more of its ancestors, down to stack[1]; stack[0] is never part of one.
    for (int from = top; !rule && L.depth > 1 && from >= 1; from--) rule = found(from, top + 1);
    if (rule) apply(rule, kMaxTopFactor);
    return rule;
}

void HtmlViewer::LayStyleMark(size_t index) {
    Layout& L = layout_;
    const auto* mark = static_cast<HtmlStyleMark*>(nodes[index]);
    L.lowestY = std::max(L.lowestY, L.y);
    if (mark->begin == kMarkBegin) {
        // Beyond kElementStackSize a begin is only counted, and matching ends are taken from that
        // count first, so the stack stays paired with the marks.
        if (L.depth == kElementStackSize) {
            L.ignoredDepth++;
            L.imageRow = 0;
            return;
        }
        L.stack[L.depth] = ElementEntry{mark->style, mark->classIndex};
        L.codes[L.depth] = mark->style;
        L.classes[L.depth] = mark->classIndex;
        L.depth++;
    } else if (mark->begin == kMarkEnd) {
        if (L.ignoredDepth > 0) {
            L.ignoredDepth--;
            L.imageRow = 0;
            return;
        }
        // An end with nothing open is dropped.
        if (L.depth == 0) {
            L.imageRow = 0;
            return;
        }
    }
    // Empty marks (br, hr, col) push nothing and skip the style. They still reach LayStyleCode
    // below as a begin, which is the form br and hr act on.
    if (mark->begin != kMarkEmpty) {
        const StyleRule* rule = EvaluateStyle();
        // The style is evaluated with the element still on the stack, at its end as at its begin.
        // Only a rule with margins gives the element a box.
        if (rule && (rule->mask & kStyleMargins)) {
            ElementEntry& top = L.stack[L.depth - 1];
            if (mark->begin == kMarkBegin) {
                top.marginLeftPercent = rule->marginLeftPercent;
                top.marginRightPercent = rule->marginRightPercent;
                top.textColor = Pack(textColor);
                top.backColor = Pack(backgroundColor);
                // When the rule has no border, the border takes the fill's colour and does not
                // show.
                top.borderColor = (rule->mask & kStyleBorder) ? 0 : top.backColor;
                top.hasBox = 1;
                top.firstSegment = 1;
                if (rule->mask & kStyleBackImage) {
                    // The rule's picture name already holds the base folder.
                    auto* picture = new ViewerImage();
                    picture->SetSource(rule->backgroundImage);
                    picture->LoadFile(rule->backgroundImage);
                    // A picture already in the slot for this depth is replaced.
                    delete boxImages[size_t(L.depth - 1)];
                    boxImages[size_t(L.depth - 1)] = picture;
                }
                ComputeMargins();
                L.x = lineStartX;
            } else {
                // At the end of a boxed element the pen moves down a line, and the bottom edge is
                // drawn just above lowestY.
                L.y += LineAdvance();
                if (top.hasBox && L.depth > 1)
                    DrawStackBoxes(L.lowestY - 4, L.depth, L.stack, int(float(lineHeight) * L.factor * 2.5f), -1);
                top.hasBox = 0;
            }
        }
    }
    // The element is popped only now, after its end has been styled and its box closed.
    if (mark->begin == kMarkEnd) L.depth--;
    // An image just before a mark sets the line factor back to 1.
    if (index > 0 && nodes[index - 1]->type == kNodeImage) L.factor = 1.0f;
    LayStyleCode(mark->style, mark->begin != kMarkEnd);
    // The next image starts a new row at the line's start.
    L.imageRow = 0;
}

// Each kind of element moves the pen its own way where it begins and where it ends.
void HtmlViewer::LayStyleCode(int style, bool begin) {
    // Span, font, small, big, b, i, u and body move nothing.
    switch (style) {
        case STYLE_HEADER:
        case STYLE_PARAGRAPH:
        case STYLE_BR:
        case STYLE_HR:
        case STYLE_DIV: LayBlockCode(style, begin); break;
        case STYLE_DD:
        case STYLE_DT:
        case STYLE_DL:
        case STYLE_OL:
        case STYLE_UL:
        case STYLE_LI: LayListCode(style, begin); break;
        case STYLE_TR:
        case STYLE_TD:
        case STYLE_TABLE:
        case STYLE_COL:
        case STYLE_COLGROUP:
        case STYLE_TBODY: LayTableCode(style, begin); break;
        default: break;
    }
}

void HtmlViewer::AdvanceLine() {
    layout_.y += LineAdvance();
}

// Only x returns to the line's start; y moves through AdvanceLine or directly.
void HtmlViewer::NewLine() {
    layout_.x = lineStartX;
}

int HtmlViewer::StackBoxes(int y, int height, int mode) {
    return DrawStackBoxes(y, layout_.depth, layout_.stack, height, mode);
}

void HtmlViewer::LayBlockCode(int style, bool begin) {
    Layout& L = layout_;
    switch (style) {
        case STYLE_HEADER:
            L.gap = 1;
            // At a header's begin, when not at a line's start, the pen goes back to the line start
            // without moving down. The box picture, if any, then goes in above the header.
            if (begin) {
                if (!AtLineStart()) {
                    NewLine();
                    lineHeight = kBaseLineHeight;
                }
                L.gap = StackBoxes(L.y, 0, 2);
                L.y += 2;
            } else if (!AtLineStart()) {
                const int y2 = L.y + LineAdvance();
                StackBoxes(y2, int(kBaseLineHeight * L.factor), 0);
                L.y = y2 + kHeaderSpace;
                lineHeight = kBaseLineHeight;
                NewLine();
            }
            break;
        case STYLE_PARAGRAPH:
            L.inParagraph = begin ? 1 : 0;
            // In a cell of a table body a paragraph only moves to the cell's column, each a fifth
            // of the page: on a page 640 wide, column 2 starts 256 right of lineStartX.
            if (L.inCell && L.inTableBody) {
                L.x = lineStartX + L.columnIndex * (pageWidth / kColumnsPerPage);
            } else if (AtLineStart() || begin) {
                L.gap = 1;
                StackBoxes(L.y, int(2.0f * float(lineHeight) * L.factor), 1);
                AdvanceLine();
                NewLine();
            } else {
                L.gap = 0;
                AdvanceLine();
                NewLine();
            }
            break;
        case STYLE_BR:
            // br and hr act on their begin only, the form an empty mark takes.
            if (!begin) break;
            AdvanceLine();
            StackBoxes(L.lowestY - 2, L.y - L.lowestY + 12, 1);
            L.gap = 1;
            NewLine();
            break;
        case STYLE_HR:
            if (!begin) break;
            L.gap = 0;
            StackBoxes(L.y, int(float(2 * lineHeight + 3) * L.factor), 0);
            if (!AtLineStart()) AdvanceLine();
            // The grey rule is 3 pixels high and inset 10 beyond the left margin at both ends.
            FillRect(marginLeft + 10, L.y + 8, pageWidth - 2 * (marginLeft + 10), 3, kGrey);
            AdvanceLine();
            NewLine();
            break;
        case STYLE_DIV:
            L.gap = 1;
            // A div that ends mid-line moves down by the plain line height, without the factor.
            if (!begin && !AtLineStart()) {
                L.y += lineHeight;
                NewLine();
            }
            break;
        default: break;
    }
}

void HtmlViewer::LayListCode(int style, bool begin) {
    Layout& L = layout_;
    switch (style) {
        case STYLE_DD:
            L.gap = 0;
            // A dd shifts the indent by 48 and recomputes lineStartX at once.
            L.indent += begin ? kDefinitionIndent : -kDefinitionIndent;
            ComputeMargins();
            NewLine();
            break;
        case STYLE_DT:
            if (begin) {
                L.gap = 1;
            } else {
                L.gap = 0;
                NewLine();
                L.y += lineHeight;
            }
            break;
        case STYLE_DL:
            L.gap = 0;
            if (begin && !AtLineStart()) {
                StackBoxes(L.y, LineAdvance(), 0);
                AdvanceLine();
                NewLine();
            }
            break;
        case STYLE_OL:
        case STYLE_UL:
            L.gap = 0;
            L.indent += begin ? kListIndent : -kListIndent;
            // Only a ul, not an ol, drops below a line already begun.
            if (begin && style == STYLE_UL && !AtLineStart()) AdvanceLine();
            ComputeMargins();
            NewLine();
            break;
        case STYLE_LI:
            if (begin) {
                L.gap = 1;
            } else {
                L.gap = 0;
                AdvanceLine();
                NewLine();
            }
            break;
        default: break;
    }
}

void HtmlViewer::LayTableCode(int style, bool begin) {
    Layout& L = layout_;
    const int column = pageWidth / kColumnsPerPage;
    switch (style) {
        case STYLE_TR:
            // Rows are drawn only inside a tbody.
            if (!L.inTableBody) break;
            if (begin) {
                L.columnIndex = 0;
            } else {
                const int rowHeight = LineAdvance();
                FillRect(lineStartX, L.y, L.columnCount * column + 1, 1, kGrey);
                FillRect(lineStartX, L.y + rowHeight, L.columnCount * column + 1, 1, kGrey);
                for (int i = 0; i <= L.columnCount; i++) FillRect(lineStartX + i * column, L.y, 1, rowHeight, kGrey);
                AdvanceLine();
                NewLine();
            }
            break;
        case STYLE_TD:
            if (begin) {
                L.inCell = 1;
                L.gap = 1;
            } else {
                L.inCell = 0;
                // The next paragraph in this row starts in the next column.
                L.columnIndex++;
            }
            break;
        // Both the begin and the end of a table add 15 rows.
        case STYLE_TABLE: L.y += kTableSpace; break;
        case STYLE_COL:
            // Columns are counted from the col marks and reset by a colgroup; the rows' lines
            // depend on this count.
            if (begin) L.columnCount++;
            break;
        case STYLE_COLGROUP:
            if (begin) L.columnCount = 0;
            break;
        case STYLE_TBODY:
            if (begin) {
                L.inTableBody = 1;
            } else {
                L.y += 1;
                NewLine();
                L.inTableBody = 0;
            }
            break;
        default: break;
    }
}

// textWidth and textHeight are read after DrawCoverage has set them for this piece, and the
// piece's height becomes the line height.
void HtmlViewer::DrawTextPiece(ViewerFont* font, const char* text, int length, bool endsLine) {
    Layout& L = layout_;
    const uint8_t* alpha = font->DrawCoverage(text, length);
    if (!alpha) return;
    const int w = font->textWidth, h = font->textHeight;
    lineHeight = h;
    // Boxes are drawn only for a piece that opens a line, (gap + 1) piece heights tall. A piece
    // that ends its line also draws the top edge the first time.
    if (AtLineStart()) DrawStackBoxes(L.y, L.depth, L.stack, int(float((L.gap + 1) * h) * L.factor), endsLine ? 1 : 0);
    // Text draws 5 pixels in inside a table body's cells and 25 pixels in inside other cells.
    const int drawX = !L.inCell ? L.x : L.inTableBody ? L.x + 5 : L.x + 25;
    BlendCoverage(drawX, L.y, w, h, alpha, font->color);
    if (endsLine) {
        L.y += int(float(h) * L.factor);
        L.x = lineStartX;
    } else {
        L.x += w + kPieceSpace;
    }
}

// Wraps greedily at spaces. A width per character estimated from the last measurement lets most
// characters pass unmeasured. At a space, or when the estimate reaches the limit, the text from
// start to i is measured. If it fits, i becomes the last break. If not, start through the last
// break is drawn as a full line and the scan restarts after it.
void HtmlViewer::LayText(ViewerText* node) {
    Layout& L = layout_;
    ViewerFont* font = node->font;
    const int length = int(node->text.size());
    if (!font || !font->ftFace || length == 0) return;
    font->SetColor(textColor[0], textColor[1], textColor[2]);
    font->SetBackColor(backgroundColor[0], backgroundColor[1], backgroundColor[2]);
    const char* text = node->text.c_str();
    const int limit = pageWidth - marginRight;
    int start = 0, lastBreak = 0, measured = kEstimatePerChar;
    ViewerFont::GrowingPiece piece(0);
    for (int i = 0; i < length; i++) {
        if (text[i] != ' ') {
            // At first lastBreak equals start and the guess is 8 per character. At x 100 with a
            // limit of 600, character 62 gives 496 + 110 > 600 and is measured.
            const int estimate = (i - start) * measured / (lastBreak - start + 1);
            if (L.x + estimate + kPieceSpace <= limit) continue;
        }
        font->MeasureGrowing(&piece, text, i);
        if (L.x + font->textWidth + kPieceSpace < limit) {
            lastBreak = i;
            measured = font->textWidth;
            continue;
        }
        DrawTextPiece(font, text + start, lastBreak - start + 1, true);
        start = lastBreak + 1;
        piece = ViewerFont::GrowingPiece(start);
        lastBreak = start;
        measured = kEstimatePerChar;
    }
    // The rest stays on the current line, so the next node continues after it.
    if (start < length) DrawTextPiece(font, text + start, length - start, false);
}

void HtmlViewer::LayLink(ViewerLink* link) {
    Layout& L = layout_;
    ViewerFont* font = link->font;
    if (link->label.empty() || !font || !font->ftFace) return;
    const uint8_t* alpha = font->DrawCoverage(link->label.c_str(), int(link->label.size()));
    if (!alpha) return;
    const int w = font->textWidth, h = font->textHeight;
    // A link wraps only as a whole, against the page width less both margins.
    if (L.x + w > pageWidth - marginRight - marginLeft) {
        L.y += LineAdvance();
        L.x = lineStartX;
    }
    // This is the rectangle LinkAt tests.
    link->SetRect(L.x, L.y, w, h);
    if (AtLineStart()) DrawStackBoxes(L.y, L.depth, L.stack, int(float((L.gap + 1) * h) * L.factor), 1);
    BlendCoverage(L.x, L.y, w, h, alpha, font->color);
    L.x += w;
    lineHeight = h;
}

void HtmlViewer::LayImage(size_t index) {
    Layout& L = layout_;
    auto* image = static_cast<ViewerImage*>(nodes[index]);
    // The first image after a mark returns to the line start; later ones follow on until a mark
    // clears imageRow.
    if (!L.imageRow) {
        L.x = lineStartX;
        L.imageRow = 1;
    }
    // An image without pixels is neither placed nor given a rectangle.
    if (!image->pixels) return;
    const int w = image->imageWidth, h = image->imageHeight, W = pageWidth, R = marginRight;
    const std::string& how = image->align;
    const bool right = how == "right", center = how == "center";
    // The node after the page's last one is no image.
    const ViewerImage* next = index + 1 < nodes.size() && nodes[index + 1]->type == kNodeImage
                                  ? static_cast<ViewerImage*>(nodes[index + 1]) : nullptr;
    const ViewerImage* previous = index > 0 && nodes[index - 1]->type == kNodeImage
                                      ? static_cast<ViewerImage*>(nodes[index - 1]) : nullptr;
    int left = L.x;
    // In a paragraph, two images in a row are aligned as a pair with 10 pixels between them.
    // Centred on a page 640 wide, widths of 100 and then 200 put the first at 165 and the second
    // at 275.
    if (L.inParagraph && next) {
        const int w2 = next->imageWidth;
        left = right ? W - R - w - w2 - 10 : center ? W / 2 - (w + w2 + 10) / 2 : L.x;
    } else if (L.inParagraph && previous) {
        const int w0 = previous->imageWidth;
        left = right ? W - R - w : center ? W / 2 - (w0 + w + 10) / 2 + w0 + 10 : L.x;
    } else {
        left = right ? W - R - w : center ? W / 2 - w / 2 : L.x;
    }
    const int top = L.y;
    if (AtLineStart()) DrawStackBoxes(L.y, L.depth, L.stack, h + 20, 1);
    // In a paragraph, an image followed by another stays on the line; outside one, flowVertical
    // decides.
    if (L.inParagraph) {
        if (next) {
            L.x += w + 10;
        } else {
            L.y += h;
            L.x = lineStartX;
        }
    } else if (image->flowVertical) {
        L.y += h;
        L.x = lineStartX;
    } else {
        L.x += w + 10;
        lineHeight = h;
    }
    image->SetRect(left, top, w, h);
    // The rectangle is set before UpdateLinkRect hands it to the link.
    image->UpdateLinkRect();
    // Pixels alike to the current box colour are left out.
    BlitKeyed(left, top, w, h, image->pixels);
}

void HtmlViewer::Render() {
    Layout& L = layout_;
    // All layout state starts afresh on every render.
    L = Layout{};
    boxColor = 0;
    FreeBoxImages();
    // The base colours are taken before the body rule applies, and EvaluateStyle restarts from
    // them at each mark.
    std::memcpy(L.baseText, textColor, 3);
    std::memcpy(L.baseBack, backgroundColor, 3);
    const int bodyCode = STYLE_BODY, noClass = -1;
    if (const StyleRule* body = LookupStyle(&bodyCode, &noClass, 0, 1); body && body->mask >= 0) {
        if (body->mask & kStyleBackColor) std::memcpy(backgroundColor, body->backColor, 3);
        if (body->mask & kStyleColor) std::memcpy(textColor, body->color, 3);
        if (body->mask & kStyleLineHeight) L.factor = ClampFactor(body->lineHeightPercent, kMaxOpenFactor);
    }
    // The canvas is cleared to the body's background.
    if (canvas) canvas->Clear(Pack(backgroundColor));
    L.y = marginTop;
    L.x = marginLeft + kTextIndent;
    lineHeight = kBaseLineHeight;
    bool stopped = false;
    for (size_t i = 0; i < nodes.size(); i++) {
        // Margins follow the stack as it stands before each node.
        ComputeMargins();
        HtmlNode* node = nodes[i];
        switch (node->type) {
            case kNodeStyleMark: LayStyleMark(i); break;
            case kNodeText: LayText(static_cast<ViewerText*>(node)); break;
            case kNodeLink: LayLink(static_cast<ViewerLink*>(node)); break;
            case kNodeImage: LayImage(i); break;
            default: break;
        }
        // The walk stops once the pen passes the bottom margin.
        if (L.y > pageHeight - marginBottom) {
            stopped = true;
            break;
        }
        // Drawing reaches a little above the pen (the boxes' lower edges): a band wholly above that is
        // packed, so that a long page is never held whole. One drawn into again is unpacked.
        if (canvas) canvas->PackAbove(std::min(L.y, L.lowestY) - kCanvasBandRows);
    }
    // A page that ran past the canvas is as tall as the canvas; no page reports more.
    pageContentHeight = stopped ? pageHeight : std::min(pageHeight, marginBottom + 2 * lineHeight + L.y);
    if (stopped) Trace("html: page taller than the canvas; the rest is not drawn");
    // Box pictures are loaded anew on each render and freed here.
    FreeBoxImages();
}
