// The help panel on a renderer of the null device: softening, tiles, scrolling and links.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "helpviewer/panel.h"
#include "helpviewer/tests/page_files.h"
#include "platform/win32/files.h"
#include "render_shared/tests/renderer_fixture.h"

namespace {

// A canvas of w x h whose alphas are `alphas`, blurred over its rows; the alphas after.
std::vector<int> Blurred(int w, int h, const std::vector<int>& alphas) {
    PageCanvas canvas(w, h);
    canvas.Clear(0x123456);
    for (int i = 0; i < w * h; i++) canvas.Row(i / w)[i % w] |= uint32_t(alphas[size_t(i)]) << 24;
    BlurCanvasAlpha(canvas, h);
    std::vector<int> out;
    for (int i = 0; i < w * h; i++) {
        EXPECT_EQ(canvas.At(i % w, i / w) & 0xFFFFFF, 0x123456u) << "colour kept at " << i;
        out.push_back(int(canvas.At(i % w, i / w) >> 24));
    }
    return out;
}

TEST(HelpPanel, BlurAlphaWeighsTheNeighbourhood) {
    std::vector<int> one(25, 0);
    one[12] = 255;
    const std::vector<int> spot = Blurred(5, 5, one);
    EXPECT_EQ(spot[12], 42);
    EXPECT_EQ(spot[7], 31);
    EXPECT_EQ(spot[11], 31);
    EXPECT_EQ(spot[6], 21);
    EXPECT_EQ(spot[0], 0);
    const std::vector<int> full = Blurred(3, 3, std::vector<int>(9, 255));
    EXPECT_EQ(full[4], 255);
    EXPECT_EQ(full[0], 127);  // outside neighbours add nothing, the divisor stays
    EXPECT_EQ(full[1], 180);
}

// A packed canvas reads back as it was drawn, whole rows or any part of one, and draws on after unpacking;
// a row it tells as repeating the one above does. Rows between drawn ones that were never drawn read as the
// fill, before packing and after, and a row's packed form is the same either side of packing.
TEST(HelpPanel, APackedCanvasReadsBackItsPixels) {
    constexpr int kW = 300, kH = 700;
    PageCanvas canvas(kW, kH);
    canvas.Clear(0x00FFFFFF);
    std::vector<uint32_t> drawn(size_t(kW) * 600, 0x00FFFFFF);
    const auto undrawn = [](int y) { return y % 13 == 6 || (y >= 64 && y < 128); };
    for (int y = 0; y < 600; y++) {
        if (undrawn(y)) continue;
        uint32_t* row = canvas.Row(y);
        for (int x = 0; x < kW; x++) {
            // Runs of every length, single pixels, and rows of one colour.
            uint32_t v = y % 7 == 0 ? 0x00FFFFFF : uint32_t((x / (1 + y % 5)) * 2654435761u) >> (y % 3 == 0 ? 28 : 8);
            if (y % 11 == 4) v = drawn[size_t(y - 1) * kW + x];  // a row repeated, 301 after 300 among them
            row[x] = drawn[size_t(y) * kW + x] = v;
        }
    }
    std::vector<std::vector<uint32_t>> packedBefore;
    std::vector<uint32_t> scratch, out(kW);
    for (int y = 0; y < kH; y++) {
        canvas.ReadRow(y, 0, kW, out.data());
        ASSERT_TRUE(std::equal(out.begin(), out.end(), y < 600 ? &drawn[size_t(y) * kW] : out.data())) << y;
        const uint32_t* packed = canvas.PackedRow(y, &scratch);
        packedBefore.emplace_back(packed, packed + kW + 1);
    }
    canvas.Pack();
    for (int y = 1; y < kH; y++) {
        const bool repeats = y >= 600 || std::equal(&drawn[size_t(y) * kW], &drawn[size_t(y + 1) * kW], &drawn[size_t(y - 1) * kW]);
        if (canvas.RepeatsAbove(y)) { EXPECT_TRUE(repeats) << y; }
        if (y % 11 == 4 && y % kCanvasBandRows != 0 && !undrawn(y) && !undrawn(y - 1)) { EXPECT_TRUE(canvas.RepeatsAbove(y)) << y; }
        if (y > 64 && y < 128) { EXPECT_TRUE(canvas.RepeatsAbove(y) || y % kCanvasBandRows == 0) << y; }
    }
    for (int y = 0; y < kH; y++) {
        const uint32_t* packed = canvas.PackedRow(y, &scratch);
        size_t words = 0;
        for (int x = 0; x < kW;) {
            x += int(packed[words] & ~kCanvasRun);
            words += (packed[words] & kCanvasRun) ? 2 : 1 + packed[words];
        }
        ASSERT_TRUE(std::equal(packed, packed + words, packedBefore[size_t(y)].begin())) << y;
    }
    EXPECT_TRUE(canvas.RepeatsAbove(kH - 1));
    EXPECT_LT(canvas.StoredBytes(), size_t(kW) * 768 * 4);
    for (int y = 0; y < kH; y++) {
        for (const auto& [x, count] : {std::pair{0, kW}, std::pair{1, 1}, std::pair{37, 200}, std::pair{kW - 3, 3}}) {
            canvas.ReadRow(y, x, count, out.data());
            for (int i = 0; i < count; i++) {
                const uint32_t expected = y < 600 ? drawn[size_t(y) * kW + x + i] : 0x00FFFFFFu;
                ASSERT_EQ(out[size_t(i)], expected) << x + i << "," << y;
            }
        }
    }
    canvas.Row(300)[5] = 42;  // the band is unpacked whole
    EXPECT_EQ(canvas.At(5, 300), 42u);
    EXPECT_EQ(canvas.At(6, 300), drawn[size_t(300) * kW + 6]);
    EXPECT_EQ(canvas.At(5, 301), drawn[size_t(301) * kW + 5]);
    EXPECT_EQ(canvas.At(6, 301), drawn[size_t(301) * kW + 6]);
    EXPECT_FALSE(canvas.RepeatsAbove(301));
}

// A row handed out over part of its width packs, reads back and repeats as the same row drawn whole:
// spans at and near either end, spans widened to either side and across a gap, spans whose pixels begin
// or end with the fill colour or are nothing but it.
TEST(HelpPanel, RowsDrawnOverPartOfTheirWidthPackAsWholeRows) {
    constexpr int kW = 64;
    constexpr uint32_t kFill = 0x00F6F1E4;
    struct Draw {
        int x0, x1;
        std::vector<uint32_t> pixels;  // from x0 on, the fill for 0
    };
    const auto ink = [](int n) {
        std::vector<uint32_t> v;
        for (int i = 0; i < n; i++) v.push_back(i % 4 == 3 ? 0 : 0x101010u * uint32_t(1 + i % 5));
        return v;
    };
    const auto with = [&](std::vector<uint32_t> a, std::vector<uint32_t> b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<uint32_t> fill2(2, 0), fill5(5, 0), fill10(10, 0);
    const std::vector<std::vector<Draw>> rows = {
        {{0, kW, ink(kW)}},
        {{1, kW - 1, ink(kW - 2)}},
        {{2, kW - 2, ink(kW - 4)}},
        {{3, kW - 3, ink(kW - 6)}},
        {{10, 30, ink(20)}},
        {{10, 30, with(fill5, ink(15))}},
        {{10, 30, with(ink(15), fill5)}},
        {{10, 30, with(with(fill2, ink(16)), fill2)}},
        {{10, 30, std::vector<uint32_t>(20, 0)}},
        {{0, 20, std::vector<uint32_t>(20, 0)}},
        {{40, kW, with(ink(14), fill10)}},
        {{20, 30, ink(10)}, {5, 12, ink(7)}},
        {{20, 30, ink(10)}, {40, 50, ink(10)}},
        {{20, 30, ink(10)}, {25, 61, ink(36)}},
        {{10, 30, ink(20)}},  // repeats the span above it
        {{10, 30, ink(20)}},
        {{10, 31, ink(21)}},
        {{10, 30, ink(20)}},  // the same pixels over a shorter span: not a repeat
    };
    PageCanvas parts(kW, int(rows.size())), whole(kW, int(rows.size()));
    parts.Clear(kFill);
    whole.Clear(kFill);
    for (size_t y = 0; y < rows.size(); y++) {
        for (const Draw& draw : rows[y]) {
            uint32_t* part = parts.Row(int(y), draw.x0, draw.x1);
            uint32_t* all = whole.Row(int(y));
            for (size_t i = 0; i < draw.pixels.size(); i++) {
                const uint32_t pixel = draw.pixels[i] ? draw.pixels[i] : kFill;
                part[size_t(draw.x0) + i] = all[size_t(draw.x0) + i] = pixel;
            }
        }
    }
    std::vector<uint32_t> scratch, expected, got(kW);
    const auto packed = [&](const PageCanvas& canvas, int y) {
        const uint32_t* row = canvas.PackedRow(y, &scratch);
        size_t words = 0;
        for (int x = 0; x < kW;) {
            x += int(row[words] & ~kCanvasRun);
            words += (row[words] & kCanvasRun) ? 2 : 1 + row[words];
        }
        return std::vector<uint32_t>(row, row + words);
    };
    for (int pass = 0; pass < 2; pass++) {
        for (int y = 0; y < int(rows.size()); y++) {
            SCOPED_TRACE(testing::Message() << "row " << y << (pass ? " packed" : ""));
            EXPECT_EQ(packed(parts, y), packed(whole, y));
            expected.assign(kW, 0);
            whole.ReadRow(y, 0, kW, expected.data());
            parts.ReadRow(y, 0, kW, got.data());
            EXPECT_EQ(got, expected);
            parts.ReadRow(y, 7, 30, got.data());
            EXPECT_TRUE(std::equal(got.begin(), got.begin() + 30, expected.begin() + 7));
            if (parts.RepeatsAbove(y)) { EXPECT_EQ(packed(parts, y), packed(parts, y - 1)); }
        }
        parts.Pack();
        whole.Pack();
    }
    EXPECT_TRUE(parts.RepeatsAbove(15));
}

// The blur reads every row as it was: a column of rows blurred in place gives what a copy gives.
TEST(HelpPanel, BlurAlphaOverBandsMatchesTheFormula) {
    constexpr int kW = 7, kH = 600;  // past two bands
    std::vector<int> alphas(size_t(kW) * kH);
    for (size_t i = 0; i < alphas.size(); i++) alphas[i] = int((i * 2654435761u) >> 24) & 0xFF;
    const std::vector<int> out = Blurred(kW, kH, alphas);
    static constexpr int kWeights[3][3] = {{2, 3, 2}, {3, 4, 3}, {2, 3, 2}};
    for (int y = 0; y < kH; y++) {
        for (int x = 0; x < kW; x++) {
            int sum = 0;
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++)
                    if (y + dy >= 0 && y + dy < kH && x + dx >= 0 && x + dx < kW)
                        sum += kWeights[dy + 1][dx + 1] * alphas[size_t(y + dy) * kW + x + dx];
            ASSERT_EQ(out[size_t(y) * kW + x], sum / 24) << x << "," << y;
        }
    }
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
        if (frame < 5) { EXPECT_EQ(panel.scroll, expected[frame]) << frame; }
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

TEST_F(PanelTest, TheCanvasHoldsOnlyTheOpenPagesRows) {
    WritePage("short.html", 3);
    WritePage("tall.html", 800);  // runs past the canvas
    panel.Create(folder.Base().c_str(), 1024, 768, 0.8f, 1.0f);
    EXPECT_EQ(panel.canvas->StoredRows(), 0);
    panel.Open("short.html");
    ASSERT_LT(panel.viewer.GetPageHeight(), 256);
    const int shortRows = panel.canvas->StoredRows();
    EXPECT_GT(shortRows, 0);
    EXPECT_LE(shortRows, 256);
    panel.Open("tall.html");
    EXPECT_GE(panel.canvas->StoredRows(), kCanvasHeight);
    EXPECT_LT(panel.canvas->StoredRows(), kCanvasHeight + kCanvasBandRows);
    panel.Open("short.html");  // the tall page's rows are given back
    EXPECT_EQ(panel.canvas->StoredRows(), shortRows);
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
