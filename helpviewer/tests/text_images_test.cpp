// Fonts of a prepared page, the viewer's own text metrics against FreeType's numbers, and pictures.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "helpviewer/page_render.h"
#include "helpviewer/tests/page_files.h"
#include "platform/win32/files.h"
#include "tools/png_writer.h"

namespace {

// Both the fixture and Formula read this copy of the font, so the viewer and FreeType measure the
// same file.
const std::string kTahoma = std::string(ORBIT_RUNTIME_DIR) + "/fonts/tahoma.ttf";

// Points the runtime folder at ORBIT_RUNTIME_DIR for each test and restores the previous folder
// afterwards, so font lookups made through it find the bundled fonts.
class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = RuntimeFolder();
        SetRuntimeFolder(ORBIT_RUNTIME_DIR);
    }
    void TearDown() override { SetRuntimeFolder(saved_); }
    // The page is opened before InitDefaultStyles runs; the text nodes only carry fonts once that
    // second step has run.
    void Prepare(const std::string& html) {
        ASSERT_EQ(OpenPage(viewer, folder, html), 1);
        viewer.InitDefaultStyles();
    }
    // Collects the text nodes in page order; link labels are not in this list.
    std::vector<const ViewerText*> Texts() const {
        std::vector<const ViewerText*> out;
        for (const HtmlNode* node : viewer.nodes)
            if (node->type == kNodeText) out.push_back(static_cast<const ViewerText*>(node));
        return out;
    }
    PageFolder folder;
    HtmlViewer viewer;
    std::string saved_;
};

// The viewer's spacing rules worked out again from FreeType's glyph metrics.
struct Expected {
    // Pixel size of a measured string: width and height.
    int width, height;
};
// Recomputes a string's size from FreeType metrics, in 26.6 fixed point, with +63 >> 6 rounding
// values up to whole pixels. The library is made once for all calls, while each call opens and
// closes its own face. The flags bit 2 adds the bold widening to every advance, and bit 4 adds one
// row of height.
Expected Formula(const char* text, int size, int flags) {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        FT_Init_FreeType(&l);
        return l;
    }();
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library, kTahoma.c_str(), 0, &face), 0);
    FT_Set_Char_Size(face, size * 54, 0, 0, 0);
    const int ascent = int((FT_MulFix(face->bbox.yMax, face->size->metrics.y_scale) + 63) >> 6);
    const int bold = int(face->size->metrics.y_ppem * 6.4);
    // A pair counts as tight only when it is one whole entry of this space-separated list, so the
    // index must fall on an entry's start.
    const std::string tight = "af ao aw ay ba bz da dt dz fa gt ja jz lo lt nt ot oz pa pt py qt qz ra ro rt sa st ta tc tg to tq ts uz vz wa ya yz";
    int pen = 0, xmin = INT_MAX, xmax = INT_MIN, bottom = INT_MAX;
    const int n = int(std::strlen(text));
    for (int k = 0; k < n; k++) {
        FT_Load_Glyph(face, FT_Get_Char_Index(face, static_cast<unsigned char>(text[k])), 0);
        const FT_Glyph_Metrics& m = face->glyph->metrics;
        const int left = int(m.horiBearingX >> 6), w = int((m.width + 63) >> 6);
        xmin = std::min(xmin, pen / 64 + left);
        xmax = std::max(xmax, pen / 64 + left + w);
        bottom = std::min(bottom, int(m.horiBearingY >> 6) - int((m.height + 63) >> 6));
        // A glyph with no ink, such as a space, gets a fixed advance share; any other glyph adds
        // its rounded ink width to its advance.
        int advance = m.width == 0 ? int((m.horiAdvance + 384) / 3) : int((m.horiAdvance + (w + 1) * 128) / 3);
        // The last character is paired with itself. Example: in "Ta", the pair ta is tight and
        // takes 64 units off the T, while the final a pairs as aa and keeps its advance.
        const char c = char(std::tolower(text[k])), next = char(std::tolower(k + 1 < n ? text[k + 1] : text[k]));
        if (std::isalpha(static_cast<unsigned char>(c)) && std::isalpha(static_cast<unsigned char>(next))) {
            const std::string pair{c, next};
            if (tight.find(pair) != std::string::npos && pair.size() == 2 && tight.find(pair) % 3 == 0) advance -= 64;
            // These two pairs are spaced wider instead, by the same 64 units.
            if (pair == "ry" || pair == "ti") advance += 64;
        }
        pen += advance + ((flags & 2) ? bold : 0);
    }
    // The right edge is at least where the pen stops, so trailing advance counts toward the width.
    xmax = std::max(xmax, pen / 64);
    FT_Done_Face(face);
    // Width adds two pixels past the ink span; height runs from the ascent down to the lowest ink
    // plus one row, with one more row for underline.
    return {xmax - xmin + 2, ascent - bottom + 1 + ((flags & 4) ? 1 : 0)};
}

TEST_F(TextTest, MeasuresAsTheSpacingRulesSay) {
    // Each string is measured plain, bold (2) and underlined (4), with a fresh font every time.
    for (const char* text : {"Ta", "Tb", "Tax", "Tbx", "ry", "ti", "W", "j", "Orbit chess", "tight pairs: ta to st"}) {
        for (int flags : {0, 2, 4}) {
            ViewerFont font;
            font.SetFace(kTahoma);
            font.SetSize(16);
            font.LoadFace();
            font.SetStyleFlags(flags);
            font.MeasureText(text, int(std::strlen(text)));
            const Expected e = Formula(text, 16, flags);
            EXPECT_EQ(font.textWidth, e.width) << text << " flags " << flags;
            EXPECT_EQ(font.textHeight, e.height) << text << " flags " << flags;
        }
    }
}

// A piece measured as it grows, one character or several at a time and from any start, measures each
// step as the piece measured whole; the kerning pairs straddle the steps.
TEST_F(TextTest, AGrowingPieceMeasuresAsTheWholePiece) {
    const char* text = "Orbit chess: tight pairs ta to st, ry ti Wj; AFTER Tax.";
    const int n = int(std::strlen(text));
    for (int flags : {0, 2, 4}) {
        ViewerFont growing, whole;
        for (ViewerFont* f : {&growing, &whole}) {
            f->SetFace(kTahoma);
            f->SetSize(16);
            f->LoadFace();
            f->SetStyleFlags(flags);
        }
        for (int start : {0, 3, 17}) {
            for (int step : {1, 2, 5}) {
                // The piece remembers its start; each MeasureGrowing call extends it to the
                // character at index last, inclusive, so the whole measure covers last - start + 1
                // characters.
                ViewerFont::GrowingPiece piece(start);
                for (int last = start; last < n; last += step) {
                    growing.MeasureGrowing(&piece, text, last);
                    whole.MeasureText(text + start, last - start + 1);
                    // ASSERT stops at the first differing step, because every later step builds on
                    // the piece's remembered state.
                    ASSERT_EQ(growing.textWidth, whole.textWidth) << flags << " " << start << ".." << last;
                    ASSERT_EQ(growing.textHeight, whole.textHeight) << flags << " " << start << ".." << last;
                }
            }
        }
    }
}

TEST_F(TextTest, DrawnTextHasTheFontsColourUnderlineAndBold) {
    ViewerFont font;
    font.SetFace(kTahoma);
    font.SetSize(16);
    font.LoadFace();
    font.SetColor(0, 0, 238);
    font.SetStyleFlags(4);
    // DrawText returns a heap RGBA buffer of textWidth by textHeight pixels, which the caller
    // frees with free; the flags 4 here turn on underline.
    uint8_t* bitmap = font.DrawText("ag", 2);
    ASSERT_NE(bitmap, nullptr);
    // The underline is drawn on the row one below the ascent.
    const int w = font.textWidth, base = font.ascent + 1;
    int underline = 0, gaps = 0;
    // Counts fully opaque pixels along that row, leaving out the first and last columns.
    for (int x = 1; x < w - 1; x++) (bitmap[(size_t(base) * w + x) * 4 + 3] == 255 ? underline : gaps)++;
    EXPECT_GT(underline, 3);
    EXPECT_GT(gaps, 0);  // broken where "g" comes through the baseline
    // Colour bytes sit in the order they were set, red first, even in the first pixel, which has
    // no ink.
    EXPECT_EQ(bitmap[2], 238);
    EXPECT_EQ(bitmap[0], 0);
    std::free(bitmap);

    ViewerFont plain, bold;
    for (ViewerFont* f : {&plain, &bold}) {
        f->SetFace(kTahoma);
        f->SetSize(16);
        f->LoadFace();
    }
    bold.SetStyleFlags(2);
    // Total alpha over the whole bitmap serves as a measure of how much ink was drawn.
    const auto ink = [](ViewerFont& f) {
        uint8_t* pixels = f.DrawText("lll", 3);
        long sum = 0;
        for (int i = 0; i < f.textWidth * f.textHeight; i++) sum += pixels[i * 4 + 3];
        std::free(pixels);
        return sum;
    };
    // Bold must put down more than half again the plain ink.
    EXPECT_GT(ink(bold), ink(plain) * 3 / 2);
}

TEST_F(TextTest, FontsAreSharedByStyleAndBoldOutlivesTheHeader) {
    Prepare("<html><body><p>one</p><p>two</p><b>bold</b><h1>Head</h1><p>after</p></b><p>plain</p>"
            "<a href=\"x.html\">link</a><a>anchor</a></body></html>");
    const auto texts = Texts();
    // Six runs: one, two, bold, Head, after and plain; the link and anchor texts are held by link
    // nodes instead.
    ASSERT_EQ(texts.size(), 6u);
    // Equal pointers: two paragraphs of the same style share one font object.
    EXPECT_EQ(texts[0]->font, texts[1]->font);
    EXPECT_EQ(texts[0]->font, viewer.defaultTextFont);
    EXPECT_NE(texts[2]->font, texts[0]->font);
    EXPECT_EQ(texts[2]->font->flags, 2);
    // The header font is Arial at size 30.
    EXPECT_EQ(texts[3]->font->size, 30);
    EXPECT_NE(texts[3]->font->face.find("arial.ttf"), std::string::npos);
    // The header sits inside the open b element, so after its end the text is still bold.
    EXPECT_EQ(texts[4]->font->flags & 2, 2);  // the header's end restores only the size
    EXPECT_EQ(texts[5]->font->flags & 2, 0);
    const auto* link = static_cast<const ViewerLink*>(viewer.links[0]);
    const auto* anchor = static_cast<const ViewerLink*>(viewer.links[1]);
    EXPECT_EQ(link->font, viewer.defaultLinkFont);
    EXPECT_EQ(link->font->flags, 4);
    EXPECT_EQ(link->font->color[2], 238);
    // An a without href gets no link font; it shares the plain text font.
    EXPECT_EQ(anchor->font, texts[5]->font);
}

// The plain, bold and link fonts differ in style and colour but not in face and size: a character is
// loaded once for all three, and the header's size loads its own.
TEST_F(TextTest, FontsOfOneFaceAndSizeLoadEachCharacterOnce) {
    Prepare("<html><body><p>abc</p><b>abc</b><a href=\"x.html\">abc</a><h1>abc</h1></body></html>");
    const auto texts = Texts();
    ASSERT_EQ(texts.size(), 3u);
    auto* plain = static_cast<ViewerFont*>(texts[0]->font);
    auto* bold = static_cast<ViewerFont*>(texts[1]->font);
    auto* header = static_cast<ViewerFont*>(texts[2]->font);
    auto* link = static_cast<ViewerFont*>(static_cast<const ViewerLink*>(viewer.links[0])->font);
    // The three styled fonts and the header are four separate objects.
    ASSERT_EQ(std::set<ViewerFont*>({plain, bold, header, link}).size(), 4u);
    // g_glyphLoads counts glyph loads across all fonts, so the difference shows how many loads
    // these calls caused.
    const uint64_t before = g_glyphLoads;
    for (ViewerFont* font : {plain, bold, link}) font->MeasureText("abc", 3);
    // Three loads for three fonts measuring "abc": the plain, bold and link fonts share loaded
    // glyphs for their common face and size.
    EXPECT_EQ(g_glyphLoads - before, 3u);
    header->MeasureText("abc", 3);
    // The header's different size loads its own three glyphs.
    EXPECT_EQ(g_glyphLoads - before, 6u);
    // Each keeps its own style: bold still draws wider.
    plain->MeasureText("abc", 3);
    const int plainWidth = plain->textWidth;
    bold->MeasureText("abc", 3);
    EXPECT_GT(bold->textWidth, plainWidth);
}

TEST_F(TextTest, SectionClassKeepsHeadersPlain) {
    Prepare("<html><body><h1>Head</h1><div class=\"section\"><p>x</p></div></body></html>");
    // The first text is the header, which comes before the section div, so the page-wide section
    // class keeps even earlier headers from being bold.
    EXPECT_EQ(Texts()[0]->font->flags & 2, 0);
}

TEST_F(TextTest, MissingFontFallsBackToTheOtherHelpFont) {
    PageFolder fonts;
    ViewerFont font;
    // No fonts folder exists at this path, so no face loads and DrawText returns null.
    font.SetFace(std::string(ORBIT_RUNTIME_DIR) + "/nofonts/tahoma.ttf");
    font.SetSize(16);
    font.LoadFace();
    EXPECT_EQ(font.ftFace, nullptr);
    EXPECT_EQ(font.DrawText("x", 1), nullptr);
    ViewerFont fallback;
    const std::string folder = fonts.Base();
    // Only arial.ttf is present in the new folder, so the face found for tahoma.ttf there can only
    // be the Arial file beside it.
    std::filesystem::copy_file(std::string(ORBIT_RUNTIME_DIR) + "/fonts/arial.ttf", folder + "arial.ttf");
    fallback.SetFace(folder + "tahoma.ttf");
    fallback.SetSize(16);
    fallback.LoadFace();
    EXPECT_NE(fallback.ftFace, nullptr);
}

// A font file is read as glyphs need it: one cut short while its face is open costs the glyphs past the
// cut (they measure and draw as nothing), never the program, and the glyphs read before it stay.
TEST_F(TextTest, AFontFileCutShortWhileOpenLosesOnlyTheGlyphsPastTheCut) {
    PageFolder fonts;
    const std::string face = fonts.Base() + "tahoma.ttf";
    std::filesystem::copy_file(kTahoma, face);
    ViewerFont font;
    font.SetFace(face);
    font.SetSize(16);
    font.LoadFace();
    ASSERT_NE(font.ftFace, nullptr);
    font.MeasureText("a", 1);
    const int before = font.textWidth;
    ASSERT_GT(before, 0);
    // Cut to 4,096 bytes while the face is still open.
    std::filesystem::resize_file(face, 4096);
    for (const char* text : {"a", "Wq", "zZ!"}) {
        SCOPED_TRACE(text);
        font.MeasureText(text, int(std::strlen(text)));
        // Glyphs past the cut measure as nothing, never as a negative width, and drawing them
        // returns a buffer or null; either is passed to free.
        EXPECT_GE(font.textWidth, 0);
        std::free(font.DrawText(text, int(std::strlen(text))));
    }
    font.MeasureText("a", 1);
    // The width of "a", already read before the cut, is unchanged.
    EXPECT_EQ(font.textWidth, before);

    // A file that is no font at all gives no face.
    const std::string garbage = fonts.Base() + "garbage.ttf";
    // 5,000 bytes of text, which is not a font file.
    std::ofstream(garbage) << std::string(5000, 'x');
    ViewerFont broken;
    broken.SetFace(garbage);
    broken.SetSize(16);
    broken.LoadFace();
    EXPECT_EQ(broken.ftFace, nullptr);
}

TEST(HelpImages, ExtensionsAndReplacements) {
    struct Case {
        const char* path;
        const char* extension;
        const char* replaced;
    };
    // As the cases show, the extension is the text after the last dot, upper-cased, or the whole
    // name when there is no dot. The replacement overwrites the characters after the dot, so jpeg
    // keeps its final g and a short j is lengthened, while a name without a dot stays as it is.
    for (const Case& c : {Case{"a.png", "PNG", "a.JP2"}, Case{"pics/b.gif", "GIF", "pics/b.JP2"},
                          Case{"a.jpeg", "JPEG", "a.JP2g"}, Case{"a.j", "J", "a.JP2"}, Case{"noext", "NOEXT", "noext"},
                          Case{"x.y.Jp2", "JP2", "x.y.JP2"}}) {
        EXPECT_EQ(ImageExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(ReplaceExtension(c.path, "JP2"), c.replaced) << c.path;
    }
}

// Two PNGs are written: a 3×2 four-channel picture and a 4×4 one-channel grey picture.
TEST(HelpImages, GifNamesReadThePngAndGreyBecomesRgba) {
    PageFolder folder;
    ASSERT_TRUE(WritePng(folder.Base() + "pic.png", 3, 2, 4, std::vector<uint8_t>(24, 77)));
    ASSERT_TRUE(WritePng(folder.Base() + "grey.png", 4, 4, 1, std::vector<uint8_t>(16, 90)));
    ViewerImage gif;
    gif.SetSource("pic.gif");
    // A .gif name loads the PNG of the same base name, so the picture read is pic.png, 3 by 2.
    EXPECT_EQ(gif.Load(folder.Base()), 1);
    EXPECT_EQ(gif.imageWidth, 3);
    EXPECT_EQ(gif.imageHeight, 2);
    ViewerImage grey;
    grey.SetSource("grey.png");
    ASSERT_EQ(grey.Load(folder.Base()), 1);
    // Each grey pixel becomes RGBA with its grey value in the colour bytes and full alpha.
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(grey.pixels[i * 4], 90);
        EXPECT_EQ(grey.pixels[i * 4 + 2], 90);
        EXPECT_EQ(grey.pixels[i * 4 + 3], 255);
    }
    // A missing file, a name without an extension, a name that leaves the folder, and a jpg with
    // no file behind it all fail with no pixels.
    for (const char* name : {"missing.png", "noext", "../pic.png", "pic.jpg"}) {
        ViewerImage none;
        none.SetSource(name);
        EXPECT_EQ(none.Load(folder.Base()), 0) << name;
        EXPECT_EQ(none.pixels, nullptr);
    }
}

}  // namespace
