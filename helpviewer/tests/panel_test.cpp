// The help panel on a renderer of the null device: softening, tiles, scrolling and links.

#include <gtest/gtest.h>

#include <string>

#include "helpviewer/panel.h"
#include "helpviewer/tests/page_files.h"
#include "platform/win32/files.h"
#include "render_shared/tests/renderer_fixture.h"

namespace {

TEST(HelpPanel, BlurAlphaWeighsTheNeighbourhood) {
    uint8_t one[25] = {};
    one[12] = 255;
    HtmlPanel::BlurAlpha(one, 5, 5);
    EXPECT_EQ(one[12], 42);
    EXPECT_EQ(one[7], 31);
    EXPECT_EQ(one[11], 31);
    EXPECT_EQ(one[6], 21);
    EXPECT_EQ(one[0], 0);
    uint8_t full[9];
    std::fill(full, full + 9, 255);
    HtmlPanel::BlurAlpha(full, 3, 3);
    EXPECT_EQ(full[4], 255);
    EXPECT_EQ(full[0], 127);  // outside neighbours add nothing, the divisor stays
    EXPECT_EQ(full[1], 180);
}

class PanelTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        saved_ = RuntimeFolder();
        SetRuntimeFolder(ORBIT_RUNTIME_DIR);
        Open(1024, 768);
        SetRenderer(&panel, renderer.get());
    }
    void TearDown() override {
        panel.Release();
        SetRuntimeFolder(saved_);
        RendererTest::TearDown();
    }
    // A page of `lines` paragraphs with a link at its top.
    void WritePage(const std::string& name, int lines, const std::string& link = "next.html") {
        std::string html = "<html><body><a href=\"" + link + "\">Next page</a>";
        for (int i = 0; i < lines; i++) html += "<p>line</p>";
        folder.Write(name, html + "</body></html>");
    }
    bool HasTexture(int handle) { return renderer->GetTextureMaterial(handle) != nullptr; }

    PageFolder folder;
    HtmlPanel panel;
    std::string saved_;
};

TEST_F(PanelTest, CreateMakesFortyTilesThatReleaseDeletes) {
    panel.Create(folder.Base().c_str(), 1024, 768, 0.8f, 1.0f);
    for (int i = 0; i < 20; i++) {
        EXPECT_TRUE(HasTexture(600 + i)) << i;
        EXPECT_TRUE(HasTexture(700 + i)) << i;
    }
    panel.Release();
    EXPECT_FALSE(HasTexture(600));
    EXPECT_FALSE(HasTexture(719));
    EXPECT_EQ(panel.canvas, nullptr);
}

TEST_F(PanelTest, MissingPagesChangeNothing) {
    WritePage("index.html", 3);
    panel.Create(folder.Base().c_str(), 1024, 768, 0.8f, 1.0f);
    panel.Open("none.html");
    EXPECT_TRUE(panel.viewer.nodes.empty());
    panel.Open("index.html");
    const size_t count = panel.viewer.nodes.size();
    EXPECT_GT(count, 0u);
    panel.Open("none.html");
    panel.Open("../index.html");
    EXPECT_EQ(panel.viewer.nodes.size(), count);
}

TEST_F(PanelTest, WheelStepScrollsTwoHundredFiftyNineRowsAndLoadsTheNextBand) {
    WritePage("index.html", 150);
    panel.Create(folder.Base().c_str(), 1024, 768, 0.8f, 1.0f);
    panel.Open("index.html");
    ASSERT_GT(panel.viewer.GetPageHeight(), 2000);
    int changedIn = -1;
    const int expected[] = {25, 48, 69, 88, 106};
    for (int frame = 0; frame < 30; frame++) {
        panel.Draw(0, 700, frame == 0 ? 1 : 0);
        if (frame < 5) EXPECT_EQ(panel.scroll, expected[frame]) << frame;
        if (panel.ringStart != panel.previousRingStart && changedIn < 0) changedIn = frame;
    }
    EXPECT_EQ(panel.scroll, 259);
    EXPECT_EQ(panel.velocity, 0);
    EXPECT_EQ(changedIn, 19);  // the twentieth frame passes row 256
    EXPECT_EQ(panel.ringStart, 1);
    for (int frame = 0; frame < 40; frame++) panel.Draw(0, 0, frame % 10 == 0 ? -1 : 0);
    EXPECT_EQ(panel.scroll, 0);
}

TEST_F(PanelTest, ScrollingStopsAtThePageEndEvenOnAFullCanvas) {
    WritePage("index.html", 800);  // runs past the canvas
    panel.Create(folder.Base().c_str(), 1024, 768, 0.8f, 1.0f);
    panel.Open("index.html");
    EXPECT_EQ(panel.viewer.GetPageHeight(), kCanvasHeight);
    const float visible = 768.0f / (256 * 0.8f) * 256 + 5;
    const int lowest = int(float(kCanvasHeight) - visible - 1);
    for (int frame = 0; frame < 3000; frame++) panel.Draw(0, 0, frame % 20 == 0 ? 1 : 0);
    EXPECT_EQ(panel.scroll, lowest);
    EXPECT_EQ(panel.ringStart, lowest / 256);
}

TEST_F(PanelTest, LinkUnderTheMouseOpensItsTarget) {
    WritePage("index.html", 2);
    WritePage("next.html", 40, "index.html");
    panel.Create(folder.Base().c_str(), 1024, 768, 0.8f, 1.0f);
    panel.Open("index.html");
    const HtmlLink* link = panel.viewer.links[0];
    // Screen = canvas x 256 / 256 across (tiles 256 wide) and x 204.8 / 256 down.
    const int mx = link->x + 2, my = int(float(link->y + 3) * 0.8f) + 1;
    HtmlLink* under = panel.Draw(mx, my, 0);
    ASSERT_EQ(under, link);
    EXPECT_EQ(panel.Draw(900, 700, 0), nullptr);
    panel.Open(under->GetTarget());  // the target string dies with the old page
    EXPECT_NE(panel.viewer.path.find("next.html"), std::string::npos);
    EXPECT_EQ(panel.scroll, 0);
    ASSERT_EQ(panel.viewer.links.size(), 1u);
    EXPECT_STREQ(panel.viewer.links[0]->GetTarget(), "index.html");
}

}  // namespace
