/*
 * Checks HtmlViewer as the parser and panel use it: the defaults it starts with, how CreateNode
 * files each node kind into nodes and also into links or fonts, what Clear and ClearNodes reset,
 * the contents of the blend table, and the accessors of links, pictures and fonts. Each test
 * builds its own viewer; one writes a stylesheet into a page folder and opens a page that loads
 * it.
 */
#include <gtest/gtest.h>

#include "helpviewer/stylesheet.h"
#include "helpviewer/tests/page_files.h"

namespace {

TEST(HelpDocument, StartsWithTheDefaults) {
    HtmlViewer viewer;
    EXPECT_EQ(viewer.baseFolder, ".\\");
    EXPECT_EQ(viewer.pageWidth, 640);
    EXPECT_EQ(viewer.pageHeight, 480);
    // Only the sum is checked: four margins of 32 each.
    EXPECT_EQ(viewer.marginLeft + viewer.marginRight + viewer.marginTop + viewer.marginBottom, 4 * 32);
    EXPECT_EQ(viewer.listCounter, 1);
    EXPECT_EQ(viewer.backgroundColor[0] & viewer.backgroundColor[1] & viewer.backgroundColor[2], 255);
    EXPECT_EQ(viewer.textColor[0] | viewer.textColor[1] | viewer.textColor[2], 0);
    // The two built-in classes come first, so page classes are numbered from 2.
    EXPECT_EQ(viewer.classCount, 2);
    EXPECT_EQ(viewer.classNames[0], "article");
    EXPECT_EQ(viewer.classNames[1], "section");
    EXPECT_EQ(viewer.styleRoot, nullptr);
    EXPECT_TRUE(viewer.nodes.empty());
    viewer.SetCanvasSize(1024, 10000);
    EXPECT_EQ(viewer.pageWidth, 1024);
    EXPECT_EQ(viewer.pageHeight, 10000);
}

TEST(HelpDocument, CreatesEachKindAndFilesLinksAndFonts) {
    HtmlViewer viewer;
    // The five kinds are consecutive, and each node's index equals its kind because they are made
    // in order into an empty list.
    for (int kind = kNodeText; kind <= kNodeStyleMark; kind++) {
        HtmlNode* node = viewer.CreateNode(kind);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetType(), kind);
        EXPECT_EQ(node->index, kind);
    }
    EXPECT_EQ(viewer.nodes.size(), 5u);
    ASSERT_EQ(viewer.links.size(), 1u);
    EXPECT_EQ(static_cast<HtmlNode*>(viewer.links[0]), viewer.nodes[kNodeLink]);
    ASSERT_EQ(viewer.fonts.size(), 1u);
    EXPECT_EQ(static_cast<HtmlNode*>(viewer.fonts[0]), viewer.nodes[kNodeFont]);

    // Kinds outside the range give null and leave all three lists unchanged.
    EXPECT_EQ(viewer.CreateNode(5), nullptr);
    EXPECT_EQ(viewer.CreateNode(-1), nullptr);
    EXPECT_EQ(viewer.nodes.size(), 5u);
    EXPECT_EQ(viewer.links.size(), 1u);
    EXPECT_EQ(viewer.fonts.size(), 1u);

    // The font is listed twice but owned once: the sanitizer build catches a second delete.
    viewer.ClearNodes();
    EXPECT_TRUE(viewer.nodes.empty());
    EXPECT_TRUE(viewer.links.empty());
    EXPECT_TRUE(viewer.fonts.empty());
}

TEST(HelpDocument, ClearDropsTheStyleTree) {
    PageFolder folder;
    folder.Write("s.css", "p { color: #f00; }");
    HtmlViewer viewer;
    ASSERT_EQ(OpenPage(viewer, folder, "<link rel=\"stylesheet\" href=\"s.css\"><p>x</p>"), 1);
    ASSERT_NE(viewer.styleRoot, nullptr);
    // Raised so that the test can see Clear bring it back to the built-in count.
    viewer.classCount = 5;
    viewer.ClearNodes();
    viewer.Clear();
    EXPECT_EQ(viewer.styleRoot, nullptr);
    EXPECT_EQ(viewer.classCount, 2);
    EXPECT_TRUE(viewer.nodes.empty());
    EXPECT_EQ(viewer.currentImage, nullptr);
    EXPECT_EQ(viewer.lastDivMark, nullptr);
    EXPECT_EQ(viewer.divDepth, 0);
}

TEST(HelpDocument, BlendTableHoldsScaledProducts) {
    HtmlViewer viewer;
    const uint8_t* table = viewer.blendTable;
    for (int a = 0; a < 256; a++) {
        for (int b = 0; b < 256; b++) {
            // Example: 255 * 255 = 65025, and 65025 >> 8 = 254.
            ASSERT_EQ(table[a * 256 + b], (a * b) >> 8);
            ASSERT_EQ(table[a * 256 + b], table[b * 256 + a]);
        }
        EXPECT_EQ(table[a], 0);
        EXPECT_EQ(table[a * 256], 0);
    }
    // 255 * b >> 8 is b - 1 for every b from 1 to 255; for example, 255 * 128 = 32640 gives 127.
    for (int b = 1; b < 256; b++) EXPECT_EQ(table[255 * 256 + b], b - 1);
}

TEST(HelpDocument, NodeAccessors) {
    HtmlViewer viewer;
    auto* link = static_cast<HtmlLink*>(viewer.CreateNode(kNodeLink));
    auto* image = static_cast<HtmlImage*>(viewer.CreateNode(kNodeImage));
    image->SetRect(10, 20, 30, 40);
    image->UpdateLinkRect();  // no link yet: nothing to move
    EXPECT_EQ(link->width, 0);
    image->SetLink(link);
    image->UpdateLinkRect();
    int x, y, w, h;
    link->GetRect(&x, &y, &w, &h);
    // The picture's rect 10, 20, 30, 40 is copied onto the link, giving a sum of 100.
    EXPECT_EQ(x + y + w + h, 100);
    EXPECT_EQ(w, 30);

    auto* font = static_cast<ViewerFont*>(viewer.CreateNode(kNodeFont));
    EXPECT_EQ(font->GetSize(), 12);
    font->SetColor(1, 2, 3);
    font->SetBackColor(0xAA, 0xBB, 0xCC);
    // The colour is packed as 0xRRGGBB.
    EXPECT_EQ(font->packedColor, 0x010203u);
    EXPECT_EQ(font->packedBackColor, 0xAABBCCu);
    int r, g, b;
    font->GetColor(&r, &g, &b);
    EXPECT_EQ(r * 100 + g * 10 + b, 123);
    font->SetStyleFlags(2);  // no face loaded: the flags stay
    EXPECT_EQ(font->flags, 0);
}

}  // namespace
