/*
 * Tests the stylesheet reader and its rule lookup by writing CSS into a temporary help folder,
 * loading it through a page that links it, and comparing DumpStyles' listing of the rule tree with
 * expected text. The cases cover how selectors build the tree, classes, property parsing, the
 * codes of selector words, lookup along a chain of open elements, and oversized or very deep
 * input.
 */
#include "helpviewer/stylesheet.h"

#include <gtest/gtest.h>

#include <string>

#include "helpviewer/tests/page_files.h"

namespace {

// Reads a stylesheet through a page that links it, as the viewer does, and lists its tree.
std::string StyleTree(HtmlViewer& viewer, const PageFolder& folder, const std::string& css) {
    // The same s.css is overwritten on every call, and callers reuse one viewer, so each load must
    // replace the earlier tree.
    folder.Write("s.css", css);
    EXPECT_EQ(OpenPage(viewer, folder, "<link rel=\"stylesheet\" href=\"s.css\">"), 1);
    // As the expectations show, each record is listed under its parent, indented two spaces per
    // level, with the mask of the properties it sets followed by their values.
    return DumpStyles(viewer.styleRoot);
}

// The expectations show the mask bits: 0x1 text colour, 0x2 background colour, 0x4 background
// image, 0x8 margins, 0x20 line height and 0x100 border.
TEST(HelpStylesheet, BuildsTheRuleTree) {
    const struct {
        const char* what;
        const char* css;
        const char* tree;
    } cases[] = {
        {"selector words make a path", "TABLE TD { color: #f00; background-color: #0000ff; }",
         "styles\n  TABLE\n    TD mask 0x3 color ff0000 back 0000ff\n"},
        {"a class picks its own record, in either order",
         "div { color: #f00; } DIV.section { color: #0f0; } p.Section{ color: #00f; } p { color: #fff; }",
         "styles\n  DIV mask 0x1 color ff0000\n  DIV.1 mask 0x1 color 00ff00\n  P.1 mask 0x1 color 0000ff\n"
         "  P mask 0x1 color ffffff\n"},
        {"an unknown class drops its rule", "DIV.other { color: #f00; border: } P { color: #0f0; }",
         "styles\n  P mask 0x1 color 00ff00\n"},
        {"every word from H1 on is a header; HR stays a rule; unknown words build records no lookup reaches",
         "h1 { color: #f00; } H6 { color: #0f0; } HR { color: #00f; } span { color: #fff; }",
         "styles\n  HEADER mask 0x1 color 00ff00\n  HR mask 0x1 color 0000ff\n  ? mask 0x1 color ffffff\n"},
        {"border-color is taken as the text colour", "p { border-color: #f00; }", "styles\n  P mask 0x1 color ff0000\n"},
        {"a property name needs a character after it", "p { color #f00; }", "styles\n  P mask 0x0\n"},
        {"margins: the second and fourth words, in percent",
         "p { margin: 0 10% 0 20%; } b { margin: 0 10 0 20; } i { margin: 5%; line-height: 150%; }",
         "styles\n  P mask 0x8 margins 10 20\n  B mask 0x8 margins 0 0\n  I mask 0x20 line 150\n"},
        {"a border without margins frames the element 3 % in", "td { border: 1px; } tr { border: margin: 0 5% 0 6%; }",
         "styles\n  TD mask 0x108 margins 3 3 border 2\n  TR mask 0x108 margins 5 6 border 2\n"},
        {"background pictures below the help folder only",
         "body { background-image: url(pics/sky.png); } p { background-image: none; } b { background-image: url(../x.png); }",
         "styles\n  BODY mask 0x4 image \"BASE/pics/sky.png\"\n  P mask 0x0\n  B mask 0x0\n"},
        {"a closing brace glued to a value is not seen", "p { color: #f00;} b { color: #0f0; }",
         "styles\n  P mask 0x1 color 00ff00\n"},
        {"a stylesheet that ends inside a rule", "p { color: #f00;", "styles\n  P mask 0x1 color ff0000\n"},
        {"a body without a selector fills the root", "{ color: #f00; }", "styles mask 0x1 color ff0000\n"},
    };
    PageFolder folder;
    HtmlViewer viewer;
    // One viewer and one folder serve every case, which also checks that each new stylesheet link
    // replaces the previous tree.
    for (const auto& c : cases) {
        std::string expected = c.tree;
        // Image paths are listed joined to the folder, whose path is known only at run time, so
        // the first BASE/ in an expectation is swapped for it.
        const size_t base = expected.find("BASE/");
        if (base != std::string::npos) expected.replace(base, 5, folder.Base());
        EXPECT_EQ(StyleTree(viewer, folder, c.css), expected) << c.what;
    }
}

TEST(HelpStylesheet, LooksRulesUpByTheOpenElements) {
    PageFolder folder;
    HtmlViewer viewer;
    // The tree gets a rule for BODY, one for TD under TABLE, and a DIV record with and without the
    // section class, each with a distinct grey.
    StyleTree(viewer, folder,
              "BODY { color: #111; } TABLE TD { color: #222; } DIV.section { color: #333; } DIV { color: #444; }");
    // Passes the element codes and their classes as parallel arrays from index 0 over the whole
    // chain, and returns the first colour byte of the rule found, or -1 when no rule is found.
    auto colour = [&](std::initializer_list<int> codes, std::initializer_list<int> classes) -> int {
        const StyleRule* rule = viewer.LookupStyle(codes.begin(), classes.begin(), 0, int(codes.size()));
        return rule ? rule->color[0] : -1;
    };
    EXPECT_EQ(colour({STYLE_BODY}, {-1}), 0x11);
    EXPECT_EQ(colour({STYLE_TABLE, STYLE_TD}, {-1, -1}), 0x22);
    EXPECT_EQ(colour({STYLE_DIV}, {kSectionClass}), 0x33);
    EXPECT_EQ(colour({STYLE_DIV}, {0}), 0x44);  // no rule for its class: the plain one
    EXPECT_EQ(colour({STYLE_DIV}, {-1}), 0x44);
    // TD alone finds nothing: its rule exists only under TABLE.
    EXPECT_EQ(colour({STYLE_TD}, {-1}), -1);
    // BODY followed by TD finds nothing either, because the tree has no BODY TD path.
    EXPECT_EQ(colour({STYLE_BODY, STYLE_TD}, {-1, -1}), -1);
    const int codes[] = {STYLE_TABLE, STYLE_TD};
    const int classes[] = {-1, -1};
    // Starting at index 2 of a chain of 2 leaves no element to match, and the lookup returns the
    // root itself.
    EXPECT_EQ(viewer.LookupStyle(codes, classes, 2, 2), viewer.styleRoot);
    // Starting at index 1 looks up TD alone, which has no rule.
    EXPECT_EQ(viewer.LookupStyle(codes, classes, 1, 2), nullptr);
}

// Words are matched without regard to case. Any word starting with H other than hr gives
// STYLE_HEADER, html included; unknown or empty words give -1.
TEST(HelpStylesheet, StyleCodesOfSelectorWords) {
    const struct {
        const char* word;
        int code;
    } cases[] = {
        {"h1", STYLE_HEADER}, {"Html", STYLE_HEADER}, {"hr", STYLE_HR},     {"p", STYLE_PARAGRAPH},
        {"br", STYLE_BR},     {"div", STYLE_DIV},     {"B", STYLE_B},       {"i", STYLE_I},
        {"u", STYLE_U},       {"dd", STYLE_DD},       {"dt", STYLE_DT},     {"dl", STYLE_DL},
        {"ol", STYLE_OL},     {"ul", STYLE_UL},       {"li", STYLE_LI},     {"tr", STYLE_TR},
        {"td", STYLE_TD},     {"table", STYLE_TABLE}, {"col", STYLE_COL},   {"colgroup", STYLE_COLGROUP},
        {"tbody", STYLE_TBODY}, {"body", STYLE_BODY}, {"span", -1},         {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(StyleCodeFromSelector(c.word), c.code) << c.word;
    // A 500-letter run of h still gives STYLE_HEADER.
    EXPECT_EQ(StyleCodeFromSelector(std::string(500, 'h').c_str()), STYLE_HEADER);
}

TEST(HelpStylesheet, SurvivesHostileStylesheets) {
    PageFolder folder;
    HtmlViewer viewer;
    // Words far longer than the word buffer, and a selector longer than the upper-case copy.
    EXPECT_EQ(StyleTree(viewer, folder, "p" + std::string(10000, 'q') + " { color: #" + std::string(10000, 'f') + "; }"),
              "styles\n  ? mask 0x1 color ffffff\n");
    // A 500-letter class is unknown, so the rule is dropped and only the root is listed.
    EXPECT_EQ(StyleTree(viewer, folder, "DIV." + std::string(500, 'a') + " { color: #f00; }"), "styles\n");
    // A selector path 300,000 words deep is built and freed without recursion.
    std::string deep;
    for (int i = 0; i < 300000; i++) deep += "td ";
    folder.Write("s.css", deep + "{ color: #f00; }");
    ASSERT_EQ(OpenPage(viewer, folder, "<link rel=\"stylesheet\" href=\"s.css\">"), 1);
    ASSERT_NE(viewer.styleRoot, nullptr);
    viewer.ClearNodes();
    // Clear frees the style tree and nulls styleRoot; the 300,000-record path must come down
    // without running out of stack.
    viewer.Clear();
    EXPECT_EQ(viewer.styleRoot, nullptr);
    // A second stylesheet link replaces the first tree.
    folder.Write("t.css", "b { color: #0f0; }");
    ASSERT_EQ(OpenPage(viewer, folder, "<link rel=\"stylesheet\" href=\"s.css\"><link rel=\"stylesheet\" href=\"t.css\">"), 1);
    // Only t.css's rule is listed, so the second link replaced the deep tree from s.css.
    EXPECT_EQ(DumpStyles(viewer.styleRoot), "styles\n  B mask 0x1 color 00ff00\n");
}

}  // namespace
