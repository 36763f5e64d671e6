// Every cut and many random byte changes of the fixture pages and their stylesheet parse without a
// fault; the sanitizer build turns any read or write out of bounds into a failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "helpviewer/tests/page_files.h"

namespace {

constexpr int kMutantsPerFile = 400;

std::string Fixture(const std::string& name) {
    std::ifstream file(std::string(ORBIT_SOURCE_DIR) + "/helpviewer/tests/pages/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The lists agree with each other: every link, font and image link is a node of the page.
void ExpectConsistent(const HtmlViewer& viewer) {
    const std::set<const HtmlNode*> nodes(viewer.nodes.begin(), viewer.nodes.end());
    ASSERT_EQ(nodes.size(), viewer.nodes.size());
    for (const HtmlLink* link : viewer.links) ASSERT_TRUE(nodes.count(link));
    for (const HtmlFont* font : viewer.fonts) ASSERT_TRUE(nodes.count(font));
    for (const HtmlNode* node : viewer.nodes) {
        if (node->GetType() != kNodeImage) continue;
        const HtmlLink* link = static_cast<const HtmlImage*>(node)->link;
        ASSERT_TRUE(!link || nodes.count(link));
    }
    ASSERT_GE(viewer.divDepth, 0);
    ASSERT_FALSE(DumpNodes(viewer).empty());
    ASSERT_FALSE(DumpStyles(viewer.styleRoot).empty());
}

std::string Mutate(std::string text, std::mt19937& random) {
    static const char kSpecial[] = "<>\"=&;#/ {}.%()\n\r\t\0";
    std::uniform_int_distribution<int> changes(1, 8);
    std::uniform_int_distribution<size_t> where(0, text.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> special(0, int(sizeof kSpecial) - 1);
    for (int n = changes(random); n > 0; n--) {
        const int value = byte(random);
        text[where(random)] = value < 128 ? kSpecial[special(random)] : char(value);
    }
    return text;
}

// What LoadPage does once the file is read, on a page held in memory: most cases change only the
// page, and writing each to a file would cost far more than parsing it.
void ParseText(HtmlViewer& viewer, const std::string& html) {
    viewer.ClearNodes();
    viewer.Clear();
    viewer.sectionSeen = 0;
    viewer.text.assign(html.begin(), html.end());
    viewer.text.push_back(0);
    viewer.textLength = int(html.size());
    viewer.runBuffer.assign(kRunBufferSize, 0);
    viewer.ParsePage();
    viewer.runBuffer.clear();
    viewer.text.clear();
}

class HelpPageFuzz : public testing::TestWithParam<const char*> {};

TEST_P(HelpPageFuzz, EveryCutParses) {
    const std::string page = Fixture(GetParam());
    const std::string css = Fixture("help.css");
    ASSERT_FALSE(page.empty());
    ASSERT_FALSE(css.empty());
    PageFolder folder;
    folder.Write("help.css", css);
    HtmlViewer viewer;
    viewer.baseFolder = folder.Base();
    for (size_t cut = 0; cut <= page.size(); cut++) {
        ParseText(viewer, page.substr(0, cut));
        ExpectConsistent(viewer);
    }
    for (size_t cut = 0; cut <= css.size(); cut++) {
        folder.Write("help.css", css.substr(0, cut));
        ParseText(viewer, page);
        ExpectConsistent(viewer);
    }
}

TEST_P(HelpPageFuzz, RandomByteChangesParse) {
    const std::string page = Fixture(GetParam());
    const std::string css = Fixture("help.css");
    PageFolder folder;
    std::mt19937 random(12345);
    HtmlViewer viewer;
    viewer.baseFolder = folder.Base();
    folder.Write("help.css", css);
    for (int i = 0; i < kMutantsPerFile; i++) {
        const bool changeCss = i % 8 == 7;
        if (changeCss) folder.Write("help.css", Mutate(css, random));
        const std::string html = changeCss ? page : Mutate(page, random);
        if (i % 10 == 9) {
            // Now and then the next page comes through the file, without the old one cleared first.
            folder.Write("next.html", html);
            ASSERT_EQ(viewer.LoadPage("next.html"), 1);
        } else {
            ParseText(viewer, html);
        }
        ExpectConsistent(viewer);
        if (changeCss) folder.Write("help.css", css);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, HelpPageFuzz, testing::Values("index.html", "rules.html"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).substr(0, std::string(info.param).find('.'));
                         });

}  // namespace
