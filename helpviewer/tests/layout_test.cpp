// Layout and drawing: the canvas operations, and where fixture pages put their links, pictures, boxes
// and lines.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpviewer/page_render.h"
#include "helpviewer/tests/page_files.h"
#include "platform/win32/files.h"
#include "tools/png_writer.h"

namespace {

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = RuntimeFolder();
        SetRuntimeFolder(ORBIT_RUNTIME_DIR);
    }
    void TearDown() override { SetRuntimeFolder(saved_); }

    // A plain picture of one colour, w x h, written into the page folder.
    void Picture(const std::string& name, int w, int h, int r, int g, int b) {
        std::vector<uint8_t> pixels(size_t(w) * h * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = uint8_t(r), pixels[i + 1] = uint8_t(g), pixels[i + 2] = uint8_t(b), pixels[i + 3] = 255;
        }
        ASSERT_TRUE(WritePng(folder.Base() + name, w, h, 4, pixels));
    }
    const RenderedPage& Render(const std::string& html, const std::string& css = "") {
        if (!css.empty()) folder.Write("s.css", css);
        folder.Write("page.html", html);
        page = RenderPage(viewer, folder.Base(), "page.html", 1024, 2000, false);
        EXPECT_TRUE(page.opened);
        return page;
    }
    uint32_t At(int x, int y) const { return page.canvas.At(x, y) & 0xFFFFFF; }
    std::vector<const ViewerImage*> Images() const {
        std::vector<const ViewerImage*> out;
        for (const HtmlNode* node : viewer.nodes)
            if (node->type == kNodeImage) out.push_back(static_cast<const ViewerImage*>(node));
        return out;
    }

    PageFolder folder;
    HtmlViewer viewer;
    RenderedPage page;
    std::string saved_;
};

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.Clear(0);
        viewer.SetCanvas(&canvas);
    }
    uint32_t& Px(int x, int y) { return canvas.Row(y)[x]; }
    static constexpr int kW = 32, kH = 32;
    PageCanvas canvas = PageCanvas(kW, kH);
    HtmlViewer viewer;
};

TEST_F(CanvasTest, FillRectIsClippedToTheCanvas) {
    viewer.FillRect(-5, -5, 7, 7, 0x11);
    viewer.FillRect(30, 31, 10, 10, 0x22);
    EXPECT_EQ(Px(0, 0), 0x11u);
    EXPECT_EQ(Px(1, 1), 0x11u);
    EXPECT_EQ(Px(2, 2), 0u);
    EXPECT_EQ(Px(31, 31), 0x22u);
    EXPECT_EQ(Px(29, 31), 0u);
    EXPECT_EQ(Px(31, 30), 0u);
}

TEST_F(CanvasTest, DrawBoxPartsAreBorderRowsAndSides) {
    viewer.DrawBox(2, 0, 8, 10, 0xF, 0xB, 1 | 2);
    // Top: two full border rows; sides: height - 4 rows with two border pixels at each end.
    for (int x = 2; x < 10; x++) EXPECT_EQ(Px(x, 0), 0xBu) << x;
    EXPECT_EQ(Px(2, 2), 0xBu);
    EXPECT_EQ(Px(3, 2), 0xBu);
    EXPECT_EQ(Px(4, 2), 0xFu);
    EXPECT_EQ(Px(9, 7), 0xBu);
    EXPECT_EQ(Px(5, 8), 0u);  // 10 - 4 side rows after the 2 top rows end at row 7
    viewer.DrawBox(2, 12, 8, 5, 0xF, 0xC, 4);
    EXPECT_EQ(Px(5, 12), 0xCu);
    EXPECT_EQ(Px(5, 13), 0xCu);
    EXPECT_EQ(Px(5, 14), 0u);
}

TEST_F(CanvasTest, BlendAndKeyedCopies) {
    Px(0, 0) = Px(1, 0) = 0x00808080;
    const uint8_t bitmap[] = {200, 100, 50, 0, 200, 100, 50, 255};
    viewer.BlendBitmap(0, 0, 2, 1, bitmap);
    EXPECT_EQ(Px(0, 0), 0x00808080u);                          // alpha 0 leaves the canvas alone
    EXPECT_EQ(Px(1, 0), 0xFF000000u | Rgb(199, 99, 49));       // alpha 255: the source less one, opaque
    const uint8_t picture[] = {10, 20, 30, 255, 20, 20, 30, 255, 0, 0, 0, 0};
    viewer.boxColor = Rgb(10, 20, 30);
    viewer.BlitKeyed(0, 2, 3, 1, picture);
    EXPECT_EQ(Px(0, 2), 0u);  // the box colour is transparent
    EXPECT_EQ(Px(1, 2), 0xFF000000u | Rgb(20, 20, 30));
    EXPECT_EQ(Px(2, 2), 0u);  // alpha 0
    viewer.boxColor = 0;
    viewer.BlitKeyed(30, 3, 3, 1, picture);  // clipped at the right edge
    EXPECT_EQ(Px(30, 3), 0xFF000000u | Rgb(10, 20, 30));
    EXPECT_FALSE(ColorsDiffer(Rgb(10, 20, 30), Rgb(13, 23, 33)));
    EXPECT_TRUE(ColorsDiffer(Rgb(10, 20, 30), Rgb(14, 23, 33)));
}

// Each pixel of a keyed picture is weighed against the box alone: a black one first on a box near black
// is left out too, and the ones after it across the picture's width, clipped or not, each by its own colour.
TEST_F(CanvasTest, KeyedPictureWeighsEveryPixelAgainstTheBox) {
    const uint32_t near = Rgb(2, 3, 4), far = Rgb(90, 10, 10), clear = Rgb(200, 200, 200) & 0xFFFFFFu;
    const uint32_t row[] = {0xFF000000u, 0xFF000000u | far, 0xFF000000u | near, clear, 0xFF000000u,
                            0xFF000000u | far,  0xFF000000u | Rgb(6, 3, 4), 0xFF000000u | Rgb(0, 9, 9), 0xFF000000u | far};
    const int n = int(std::size(row));
    viewer.boxColor = Rgb(2, 2, 2);
    for (int x : {0, 1, kW - 6}) {
        for (int c = 0; c < n && x + c < kW; c++) Px(x + c, 5) = 0x5Au;
        viewer.BlitKeyed(x, 5, n, 1, reinterpret_cast<const uint8_t*>(row));
        for (int c = 0; c < n && x + c < kW; c++) {
            const bool drawn = (row[c] >> 24) != 0 && ColorsDiffer(row[c] & 0xFFFFFFu, Rgb(2, 2, 2));
            EXPECT_EQ(Px(x + c, 5), drawn ? row[c] : 0x5Au) << x << " " << c;
        }
    }
    viewer.boxColor = 0;
}

// Text coverage blended over a row of different pixels: each channel (255 - a) x old / 256 + a x colour / 256
// with alpha 255, a coverage of 0 leaving the pixel alone, wherever the pixel falls among the blend's steps
// and at a clipped right edge.
TEST_F(CanvasTest, CoverageBlendsEachPixelByItsOwnAlpha) {
    const uint8_t coverage[] = {0, 1, 128, 254, 255, 0, 0, 0, 0, 0, 0, 0, 77, 0, 200, 3, 255, 9, 0};
    const int n = int(std::size(coverage));
    const int colour[3] = {250, 17, 96};
    for (int x : {0, 3, kW - 11}) {
        std::vector<uint32_t> before(static_cast<size_t>(n));
        for (int c = 0; c < n && x + c < kW; c++) Px(x + c, 7) = before[size_t(c)] = 0x40000000u + uint32_t(c * 0x0D0B07);
        viewer.BlendCoverage(x, 7, n, 1, coverage, colour);
        for (int c = 0; c < n && x + c < kW; c++) {
            const int a = coverage[c];
            uint32_t expected = before[size_t(c)];
            if (a != 0) {
                expected = 0xFF000000u;
                for (int k = 0; k < 3; k++) {
                    const int old = int(before[size_t(c)] >> (8 * k)) & 0xFF;
                    expected |= uint32_t((255 - a) * old / 256 + a * colour[k] / 256) << (8 * k);
                }
            }
            EXPECT_EQ(Px(x + c, 7), expected) << x << " " << c;
        }
    }
}

TEST_F(CanvasTest, StretchBlitIsNearestAndClipped) {
    const uint32_t two[] = {0xAA, 0xBB};
    viewer.StretchBlit(0, 0, 4, 2, 2, 1, reinterpret_cast<const uint8_t*>(two));
    EXPECT_EQ(Px(0, 0), 0xAAu);
    EXPECT_EQ(Px(1, 1), 0xAAu);
    EXPECT_EQ(Px(2, 0), 0xBBu);
    EXPECT_EQ(Px(3, 1), 0xBBu);
    viewer.StretchBlit(28, 30, 8, 8, 2, 1, reinterpret_cast<const uint8_t*>(two));  // past both edges
    EXPECT_EQ(Px(31, 31), 0xAAu);
    viewer.StretchBlit(0, 0, 0, 4, 2, 1, reinterpret_cast<const uint8_t*>(two));  // nothing, no division by 0
}

TEST_F(LayoutTest, EmptyPageIsBackgroundAndOneHundredFourRowsTall) {
    Render("<html><body></body></html>");
    EXPECT_EQ(page.pageHeight, 104);
    EXPECT_EQ(page.canvas.At(0, 0), 0xFFFFFFu);  // white, alpha 0
    EXPECT_EQ(page.canvas.At(page.width - 1, page.height - 1), 0xFFFFFFu);
}

TEST_F(LayoutTest, LinksSitAtThePenWithoutTheTextSpace) {
    Render("<html><body><a href=\"a.html\">One</a><a href=\"b.html\">Two</a> text <a href=\"c.html\">Three</a>"
           "<p><a href=\"d.html\">Four</a></p></body></html>");
    ASSERT_EQ(viewer.links.size(), 4u);
    const HtmlLink& one = *viewer.links[0];
    const HtmlLink& two = *viewer.links[1];
    const HtmlLink& three = *viewer.links[2];
    const HtmlLink& four = *viewer.links[3];
    EXPECT_EQ(one.x, 52);
    EXPECT_EQ(one.y, 32);
    EXPECT_EQ(two.x, one.x + one.width);  // no space after a link
    EXPECT_EQ(two.y, 32);
    EXPECT_GT(three.x, two.x + two.width + 10);  // a text piece is followed by 10 pixels
    EXPECT_EQ(four.x, 52);
    EXPECT_GT(four.y, 32);
    EXPECT_EQ(viewer.LinkAt(one.x + 1, one.y + 1), &one);
    EXPECT_EQ(viewer.LinkAt(two.x, two.y + two.height - 1), &two);
    EXPECT_EQ(viewer.LinkAt(one.x + one.width, one.y + 1), &two);
    EXPECT_EQ(viewer.LinkAt(1000, 1000), nullptr);
    // A link drawn in the link font is blue.
    bool blue = false;
    for (int y = one.y; y < one.y + one.height; y++)
        for (int x = one.x; x < one.x + one.width; x++) {
            const uint32_t p = At(x, y);
            if ((p & 0xFF) < 100 && (p >> 16) > 200) blue = true;
        }
    EXPECT_TRUE(blue);
}

TEST_F(LayoutTest, FirstTextInAParagraphStartsOneLineDown) {
    Render("<html><body><p><a href=\"a.html\">A</a></p></body></html>");
    EXPECT_EQ(viewer.links[0]->x, 52);
    EXPECT_EQ(viewer.links[0]->y, 52);
}

TEST_F(LayoutTest, LongTextBreaksIntoLinesInsideTheMargins) {
    std::string words;
    for (int i = 0; i < 60; i++) words += "chessboard ";
    Render("<html><body><p>" + words + "</p><a href=\"end.html\">end</a></body></html>");
    // Text reaches no further right than the page width less the right margin.
    int rightmost = 0, lowest = 0;
    for (int y = 40; y < 400; y++)
        for (int x = 0; x < 1024; x++)
            if (At(x, y) != 0xFFFFFF) rightmost = std::max(rightmost, x), lowest = std::max(lowest, y);
    EXPECT_LE(rightmost, 1024 - 32);
    EXPECT_GT(rightmost, 900);
    EXPECT_GT(lowest, 52 + 3 * 16);  // several lines
    EXPECT_GT(viewer.links[0]->y, lowest - 20);
}

struct PairCase {
    const char* align;
    int first;
    int second;
};

TEST_F(LayoutTest, TwoPicturesInAParagraphAreAlignedAsAPair) {
    Picture("a.png", 100, 40, 200, 0, 0);
    Picture("b.png", 60, 40, 0, 200, 0);
    for (const PairCase& c : {PairCase{"center", 427, 537}, PairCase{"right", 822, 932}, PairCase{"left", 52, 162}}) {
        Render(std::string("<html><body><p align=\"") + c.align + "\"><img src=\"a.png\"><img src=\"b.png\"></p></body></html>");
        const auto images = Images();
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(images[0]->x, c.first) << c.align;
        EXPECT_EQ(images[1]->x, c.second) << c.align;
        EXPECT_EQ(images[0]->y, images[1]->y);
        EXPECT_EQ(At(c.first + 50, images[0]->y + 20), Rgb(200, 0, 0));
        EXPECT_EQ(At(c.second + 30, images[1]->y + 20), Rgb(0, 200, 0));
    }
}

TEST_F(LayoutTest, PictureInALinkGivesTheLinkItsRectangle) {
    Picture("a.png", 30, 20, 0, 0, 200);
    Render("<html><body><p><a href=\"x.html\"><img src=\"a.png\"></a></p></body></html>");
    const HtmlLink* link = viewer.links[0];
    const auto images = Images();
    EXPECT_EQ(link->x, images[0]->x);
    EXPECT_EQ(link->width, 30);
    EXPECT_EQ(link->height, 20);
    EXPECT_EQ(viewer.LinkAt(link->x + 15, link->y + 10), link);
}

TEST_F(LayoutTest, TableCellsSitInFifthsWithGridLines) {
    Render("<html><body><table><colgroup><col><col></colgroup><tbody>"
           "<tr><td><p><a href=\"a.html\">A</a></p></td><td><p><a href=\"b.html\">B</a></p></td></tr>"
           "</tbody></table></body></html>");
    const HtmlLink& a = *viewer.links[0];
    const HtmlLink& b = *viewer.links[1];
    EXPECT_EQ(b.x - a.x, 1024 / 5);
    EXPECT_EQ(a.x, 52);  // links keep the column's x; text would be 5 further
    const uint32_t grey = Rgb(160, 160, 160);
    const int top = a.y;
    EXPECT_EQ(At(52, top + 5), grey);               // left line
    EXPECT_EQ(At(52 + 204, top + 5), grey);         // between the columns
    EXPECT_EQ(At(52 + 408, top + 5), grey);         // right line of two columns
    EXPECT_EQ(At(52 + 100, top), grey);             // top line
    EXPECT_NE(At(52 + 409 + 5, top + 5), grey);
}

TEST_F(LayoutTest, BorderWithoutMarginFramesThreePercentInside) {
    Render("<html><link rel=\"stylesheet\" href=\"s.css\"><body><div class=\"section\"><p>Boxed text</p></div>"
           "<p>After</p></body></html>",
           "div.section {\nborder: solid;\n}\n");
    // 32 + 30 (3 % of 1024) - 7 = 55 and 1024 - 62 + 7 = 969: two-pixel black borders inside those.
    int row = -1;
    for (int y = 0; y < 300 && row < 0; y++)
        if (At(55, y) == 0 && At(56, y) == 0 && At(57, y) != 0) row = y;
    ASSERT_GE(row, 0) << "no left side found";
    EXPECT_EQ(At(54, row), 0xFFFFFFu);
    EXPECT_EQ(At(967, row), 0u);
    EXPECT_EQ(At(968, row), 0u);
    EXPECT_EQ(At(969, row), 0xFFFFFFu);
}

TEST_F(LayoutTest, HeaderInABoxWithAPictureDrawsABanner) {
    Picture("banner.png", 50, 10, 10, 120, 30);
    Render("<html><link rel=\"stylesheet\" href=\"s.css\"><body><div class=\"section\"><h1>Title</h1><h2>Again</h2>"
           "</div></body></html>",
           "div.section {\nbackground-image: url(banner.png);\nmargin: 0 10% 0 10%;\n}\n");
    // Stretched across the box from left - 5 (32 + 102 - 5 = 129) to the right margin + 5, its own height.
    int found = -1;
    for (int y = 0; y < 200 && found < 0; y++)
        if (At(500, y) == Rgb(10, 120, 30)) found = y;
    ASSERT_GE(found, 0);
    EXPECT_EQ(At(129, found + 3), Rgb(10, 120, 30));
    EXPECT_NE(At(127, found + 3), Rgb(10, 120, 30));
    EXPECT_EQ(At(1024 - 134 + 4, found + 3), Rgb(10, 120, 30));
    EXPECT_NE(At(500, found + 12), Rgb(10, 120, 30));
}

TEST_F(LayoutTest, PageTallerThanTheCanvasStopsAtItsBottom) {
    std::string html = "<html><body>";
    for (int i = 0; i < 200; i++) html += "<p>Line</p>";
    html += "<a href=\"last.html\">last</a></body></html>";
    Render(html);
    EXPECT_EQ(page.pageHeight, 2000);
    EXPECT_EQ(viewer.links[0]->width, 0);  // never laid out
}

// Hostile layouts: nothing is written outside the canvas (the sanitizer build watches) and each ends.
TEST_F(LayoutTest, HostilePagesEndCleanly) {
    Picture("a.png", 2000, 30, 1, 2, 3);
    std::string longWord(5000, 'w');
    std::string nested;
    for (int i = 0; i < 100; i++) nested += "<ul><li>x";
    std::string stray;
    for (int i = 0; i < 20; i++) stray += "</ul></td></tr></div></p>";
    std::string deep;
    for (int i = 0; i < 70; i++) deep += "<dl><dd>";
    const std::string css = "div.section {\nbackground-image: url(a.png);\nmargin: 0 90% 0 90%;\n}\n";
    for (const std::string& body : {longWord, nested, stray, deep, std::string("<p>x<img src=\"a.png\"></p>"),
                                    std::string("<div class=\"section\"><h1>T</h1><h1>U</h1></div>"),
                                    std::string("<p><img src=\"a.png\">")}) {
        Render("<html><link rel=\"stylesheet\" href=\"s.css\"><body>" + body + "</body></html>", css);
        EXPECT_GT(page.pageHeight, 0);
        EXPECT_LE(page.pageHeight, 2000);
    }
}

// A margin percentage of any size is a margin no wider than the page: the text moves right, past the
// page, never around to the left.
TEST_F(LayoutTest, HugeMarginPercentagesStayWithinThePage) {
    for (const char* margin : {"0 3000000% 0 5%", "0 5% 0 3000000%", "0 2147483647% 0 2147483647%"}) {
        Render("<html><link rel=\"stylesheet\" href=\"s.css\"><body><p><a href=\"x.html\">In the box</a></p>"
               "<p><a href=\"y.html\">Again</a></p></body></html>",
               std::string("p { margin: ") + margin + "; border: 1px; }\n");
        ASSERT_EQ(viewer.links.size(), 2u) << margin;
        for (const HtmlLink* link : viewer.links) {
            EXPECT_GE(link->x, 0) << margin;
            EXPECT_LE(link->x, 2 * 1024 + 64) << margin;
        }
        EXPECT_GT(page.pageHeight, 0);
    }
}

}  // namespace
