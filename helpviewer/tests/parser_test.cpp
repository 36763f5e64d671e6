/*
 * Checks the help viewer's page parser by opening HTML snippets through the PageFolder and
 * OpenPage helpers and comparing the resulting node list, printed by NodeLines or DumpNodes, with
 * expected text. One table-driven test covers tag marks, lists, text runs, references, links,
 * images, divs and malformed input. The other tests cover document attributes, stylesheet links,
 * refused pages, length and depth limits, and the state a viewer carries from one page to the
 * next. Expected node lines are numbered from #0 in order, so one extra or missing node shifts
 * every later line and fails the comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "helpviewer/tests/page_files.h"

namespace {

// One table row: a label printed with any failure, the page source, and the exact NodeLines text
// that page must give.
struct PageCase {
    const char* what;
    std::string page;
    std::string nodes;
};

// Each case gets a fresh HtmlViewer, so no parser state (list counters, alignment, open divs)
// leaks from one case into the next; only the folder is shared.
TEST(HelpParser, TurnsPagesIntoNodeLists) {
    // Points the expectations fix: STRONG gives the same B mark as B, list items get a generated
    // "1. " or star run before their text, and &#7; vanishes while &#8211; becomes a hyphen. A
    // link's label is filled only when the link holds one bare run, so inner tags leave it empty.
    // An image inside a link sets the link's image count and names the link by its node number.
    const PageCase cases[] = {
        {"marks of every tag",
         "<html><body><p>a</p><h1>b</h1><H9>c</h9><hr><br><table><colgroup><col></colgroup><tbody><tr>"
         "<td>d</td></tr></tbody></table><dl><dt>e</dt><dd>f</dd></dl><b>g</b><strong>h</strong><i>i</i>"
         "<u>j</u></body></html>",
         "#0 MARK BODY begin\n#1 MARK P begin\n#2 TEXT \"a\"\n#3 MARK P end\n#4 MARK H1 begin\n#5 TEXT \"b\"\n"
         "#6 MARK H1 end\n#7 MARK H9 begin\n#8 TEXT \"c\"\n#9 MARK H9 end\n#10 MARK HR empty\n#11 MARK BR empty\n"
         "#12 MARK TABLE begin\n#13 MARK COLGROUP begin\n#14 MARK COL empty\n#15 MARK COLGROUP end\n"
         "#16 MARK TBODY begin\n#17 MARK TR begin\n#18 MARK TD begin\n#19 TEXT \"d\"\n#20 MARK TD end\n"
         "#21 MARK TR end\n#22 MARK TBODY end\n#23 MARK TABLE end\n#24 MARK DL begin\n#25 MARK DT begin\n"
         "#26 TEXT \"e\"\n#27 MARK DT end\n#28 MARK DD begin\n#29 TEXT \"f\"\n#30 MARK DD end\n#31 MARK DL end\n"
         "#32 MARK B begin\n#33 TEXT \"g\"\n#34 MARK B end\n#35 MARK B begin\n#36 TEXT \"h\"\n#37 MARK B end\n"
         "#38 MARK I begin\n#39 TEXT \"i\"\n#40 MARK I end\n#41 MARK U begin\n#42 TEXT \"j\"\n#43 MARK U end\n"
         "#44 MARK BODY end\n"},
        {"lists number their items; unordered ones use a star",
         "<ol><li>a</li><li>b</li></ol><ul><li>c</ul>",
         "#0 MARK OL begin\n#1 MARK LI begin\n#2 TEXT \"1. \"\n#3 TEXT \"a\"\n#4 MARK LI end\n#5 MARK LI begin\n"
         "#6 TEXT \"2. \"\n#7 TEXT \"b\"\n#8 MARK LI end\n#9 MARK OL end\n#10 MARK UL begin\n#11 MARK LI begin\n"
         "#12 TEXT \"*  \"\n#13 TEXT \"c\"\n#14 MARK UL end\n"},
        {"a slash glued to the name is no line break",
         "<p>a<br/>b<br />c<BR>d</p>",
         "#0 MARK P begin\n#1 TEXT \"a\"\n#2 TEXT \"b\"\n#3 MARK BR empty\n#4 TEXT \"c\"\n#5 MARK BR empty\n"
         "#6 TEXT \"d\"\n#7 MARK P end\n"},
        {"blank runs make no node; visible ones keep their blanks; tabs go, line ends become spaces",
         "<p> \r\n \x14\xa0</p><p> a\tb\r\nc </p>",
         "#0 MARK P begin\n#1 MARK P end\n#2 MARK P begin\n#3 TEXT \" ab c \"\n#4 MARK P end\n"},
        {"references in text", "<p>&amp;x &eacute; &#65;&#8211;&#7;</p>",
         "#0 MARK P begin\n#1 TEXT \"x \\xe9 A-\"\n#2 MARK P end\n"},
        {"a link's label is its last run; inner tags and their text stay outside",
         "<p><a href=\"rules.html\">the <b>rules</b></a></p><a href=\"a.html\" class=\"x\">A</a><a>B</a>",
         "#0 MARK P begin\n#1 LINK target \"rules.html\" label \"\" image 0\n#2 TEXT \"the \"\n#3 TEXT \"rules\"\n"
         "#4 MARK P end\n#5 LINK target \"a.html\" label \"A\" image 0\n#6 LINK no target label \"B\" image 0\n"},
        {"bold, italic, underline and divs are ignored inside a link",
         "<a href=\"x\"><b><i><u><div>y</div></u></i></b></a>",
         "#0 LINK target \"x\" label \"\" image 0\n#1 TEXT \"y\"\n"},
        {"an image inside a link, and the run before an image dropped",
         "<a href=\"big.html\">see <img src=\"small.png\" align=\"right\"></a><img src=\"b.png\">",
         "#0 LINK target \"big.html\" label \"\" image 1\n#1 IMG src \"small.png\" align \"\" flow 1 link #0\n"
         "#2 IMG src \"b.png\" align \"right\" flow 1 link -\n"},
        {"an image in a cell does not flow; after the cell the alignment is left",
         "<table><tr><td><img src=\"a.png\"></td></tr></table><img src=\"b.png\">",
         "#0 MARK TABLE begin\n#1 MARK TR begin\n#2 MARK TD begin\n#3 IMG src \"a.png\" align \"\" flow 0 link -\n"
         "#4 MARK TD end\n#5 MARK TR end\n#6 MARK TABLE end\n#7 IMG src \"b.png\" align \"left\" flow 1 link -\n"},
        {"the last image takes any later src", "<img src=\"a.png\"><p src=\"b.png\">",
         "#0 IMG src \"b.png\" align \"\" flow 1 link -\n#1 MARK P begin\n"},
        {"nothing after /html is read", "<p>a</p>b</html><p>c</p>",
         "#0 MARK P begin\n#1 TEXT \"a\"\n#2 MARK P end\n#3 TEXT \"b\"\n"},
        {"text before the first tag of the first page and after the last tag is dropped", "a<p>b</p>c",
         "#0 MARK P begin\n#1 TEXT \"b\"\n#2 MARK P end\n"},
        {"a tag without its closing bracket ends at the end of the text", "<p>a<b", "#0 MARK P begin\n#1 TEXT \"a\"\n#2 MARK B begin\n"},
        {"malformed nesting and unclosed tags stay as written", "<b><i>x</b></i><p>y<td>z",
         "#0 MARK B begin\n#1 MARK I begin\n#2 TEXT \"x\"\n#3 MARK B end\n#4 MARK I end\n#5 MARK P begin\n"
         "#6 TEXT \"y\"\n#7 MARK TD begin\n"},
        {"unmatched closing tags of a div or a link are ignored", "</div>a</a><div>b</div></div>",
         "#0 TEXT \"a\"\n#1 MARK DIV begin\n#2 TEXT \"b\"\n#3 MARK DIV end\n"},
        {"a div's class is known at its end too; an unknown class is -1",
         "<div class=\"section\"><div class=\"ARTICLE\"><div class=\"other\"></div></div></div>",
         "#0 MARK DIV begin class 1\n#1 MARK DIV begin class 0\n#2 MARK DIV begin\n#3 MARK DIV end\n#4 MARK DIV end class 0\n"
         "#5 MARK DIV end class 1\n"},
        {"unknown tags and attributes are skipped; a name without a value does no harm",
         "<span style=\"x\"><font face=\"a\">t</font><td nowrap><td align>",
         "#0 TEXT \"t\"\n#1 MARK TD begin\n#2 MARK TD begin\n"},
        {"the title is no node", "<title>My &lt;page&gt;</title><p>x</p>", "#0 MARK P begin\n#1 TEXT \"x\"\n#2 MARK P end\n"},
        {"a line feed also ends the tag name", "<a\nhref=\"x.html\">y</a>",
         "#0 LINK target \"x.html\" label \"y\" image 0\n"},
        {"carriage returns before line feeds are read as a text file reads them", "<a\r\nhref=\"x.html\">y</a>",
         "#0 LINK target \"x.html\" label \"y\" image 0\n"},
    };
    PageFolder folder;
    for (const PageCase& c : cases) {
        HtmlViewer viewer;
        // ASSERT inside the loop ends the whole test at the first page that fails to open, since
        // comparing its nodes would mean nothing.
        ASSERT_EQ(OpenPage(viewer, folder, c.page), 1) << c.what;
        // EXPECT lets the later cases still run after a mismatch; the streamed label identifies
        // the failing case.
        EXPECT_EQ(NodeLines(viewer), c.nodes) << c.what;
    }
}

// The first page must carry a title with a reference, body colours given in short hex and as a
// name, and a section class set on a p element.
TEST(HelpParser, ReadsDocumentAttributes) {
    PageFolder folder;
    HtmlViewer viewer;
    ASSERT_EQ(OpenPage(viewer, folder,
                       "<title>Rules &eacute;</title><body bgcolor=\"#abc\" text=\"white\"><p class=\"section\">x"),
              1);
    // DumpNodes also lists the nodes, so the test searches for the header line instead of
    // comparing the whole dump.
    const std::string dump = DumpNodes(viewer);
    // Traced: #abc widens each digit to aabbcc, "white" becomes ffffff, &eacute; is kept as byte
    // e9, and class="section" on a p sets section to 1.
    EXPECT_NE(dump.find("title \"Rules \\xe9\"\nbackground aabbcc text ffffff align \"\" section 1\n"),
              std::string::npos)
        << dump;
    // The viewer records the file it opened, joined to the folder's base, which shows OpenPage
    // loads the page under the name page.html.
    EXPECT_EQ(viewer.path, folder.Base() + "page.html");

    // A colour that is neither a name nor hexadecimal leaves the colour as it was.
    ASSERT_EQ(OpenPage(viewer, folder, "<body bgcolor=\"nonsense\" text=\"#00f\">"), 1);
    // The same viewer is reused: the nonsense bgcolor keeps aabbcc from the first page, #00f
    // widens to 0000ff, and section falls back to 0 because this page names no section class.
    EXPECT_NE(DumpNodes(viewer).find("background aabbcc text 0000ff align \"\" section 0\n"), std::string::npos);
}

// Attribute order matters: only a link whose rel comes before its href loads the stylesheet.
TEST(HelpParser, FollowsOnlyAStylesheetLinkThatNamesRelFirst) {
    PageFolder folder;
    folder.Write("s.css", "p { color: #f00; }");
    HtmlViewer viewer;
    ASSERT_EQ(OpenPage(viewer, folder, "<link href=\"s.css\" rel=\"stylesheet\">"), 1);
    // With href first, nothing is loaded and styleRoot stays null.
    EXPECT_EQ(viewer.styleRoot, nullptr);
    ASSERT_EQ(OpenPage(viewer, folder, "<link rel=\"stylesheet\" href=\"s.css\">"), 1);
    EXPECT_NE(viewer.styleRoot, nullptr);
    // stylesheetPath keeps the href as written, not joined to the folder.
    EXPECT_EQ(viewer.stylesheetPath, "s.css");
    // Names that leave the help folder are not opened.
    ASSERT_EQ(OpenPage(viewer, folder, "<link rel=\"stylesheet\" href=\"../s.css\">"), 1);
    // A rejected stylesheet also leaves no tree from the previous page behind.
    EXPECT_EQ(viewer.styleRoot, nullptr);
}

// Every refused load must return 0 and leave the node list empty.
TEST(HelpParser, RefusesMissingHugeAndEscapingPages) {
    PageFolder folder;
    HtmlViewer viewer;
    // Set directly because LoadPage is called here without OpenPage; names are resolved against
    // this folder.
    viewer.baseFolder = folder.Base();
    EXPECT_EQ(viewer.LoadPage("none.html"), 0);
    EXPECT_TRUE(viewer.nodes.empty());
    EXPECT_FALSE(viewer.PageExists("none.html"));

    // The file is three bytes longer than kMaxPageBytes, so it is over the limit.
    folder.Write("big.html", "<p>" + std::string(kMaxPageBytes, 'x'));
    EXPECT_EQ(viewer.LoadPage("big.html"), 0);
    EXPECT_TRUE(viewer.nodes.empty());

    folder.Write("ok.html", "<p>");
    EXPECT_TRUE(viewer.PageExists("ok.html"));
    // PageExists applies the same rule as LoadPage: a name that climbs out of the folder does not
    // exist, even though the file is there.
    EXPECT_FALSE(viewer.PageExists("../ok.html"));
    // A path through a subfolder that still climbs above the base is refused like ../ok.html.
    EXPECT_EQ(viewer.LoadPage("sub/../../ok.html"), 0);
    // The folder's own absolute path is refused as well.
    EXPECT_EQ(viewer.LoadPage(folder.Base().c_str()), 0);  // absolute
    // The same file loads when it is named plainly, so the refusals above come from the names
    // alone.
    EXPECT_EQ(viewer.LoadPage("ok.html"), 1);
}

TEST(HelpParser, BoundsLongRunsTagsNamesAndDeepNesting) {
    PageFolder folder;
    HtmlViewer viewer;

    // A 100,000-character run keeps its first 2,047 characters.
    ASSERT_EQ(OpenPage(viewer, folder, "<p>" + std::string(100000, 'r') + "</p>"), 1);
    // Three nodes: the P begin mark, the cut run and the P end mark.
    ASSERT_EQ(viewer.nodes.size(), 3u);
    // The kept run is one character shorter than kRunBufferSize.
    EXPECT_EQ(static_cast<HtmlText*>(viewer.nodes[1])->text, std::string(kRunBufferSize - 1, 'r'));

    // Overlong tags, names and values are cut and the scan goes on after them.
    const std::string longValue(1000, 'v');
    // Pieces in order: a 5,000-letter attribute name on p, an unknown 1,000-letter tag, a
    // 1,000-letter href value, a 1,000-letter attribute name before a valid href, a 500-letter
    // class on a div, and a 1,000-letter reference name before z.
    ASSERT_EQ(OpenPage(viewer, folder,
                       "<p " + std::string(5000, 'x') + "><" + std::string(1000, 'n') + ">" +
                           "<a href=\"" + longValue + "\">" + "L</a><a " + std::string(1000, 'k') +
                           "=\"v\" href=\"t\">M</a><div class=\"" + std::string(500, 's') + "\">&" +
                           std::string(1000, 'e') + ";z</div>"),
              1);
    // Traced: p still gives its mark, the long tag gives nothing, the href keeps 255 characters,
    // the href after the long name is still read, the long class counts as no class, and the long
    // reference is dropped while z stays.
    EXPECT_EQ(NodeLines(viewer), "#0 MARK P begin\n#1 LINK target \"" + std::string(255, 'v') +
                                     "\" label \"L\" image 0\n#2 LINK target \"t\" label \"M\" image 0\n"
                                     "#3 MARK DIV begin\n#4 TEXT \"z\"\n#5 MARK DIV end\n");

    // 1,000 nested divs: the 32 outermost make marks, the deeper ones are flattened into the 32nd, and
    // the closing tags pair up with the right divs.
    std::string page;
    // Only the outermost div carries the section class, so the listing shows that class survives
    // on both ends of the stack's first entry.
    for (int i = 0; i < 1000; i++) page += i == 0 ? "<div class=\"section\">" : "<div>";
    page += "deep";
    for (int i = 0; i < 1000; i++) page += "</div>";
    page += "<div>after</div></div>";
    ASSERT_EQ(OpenPage(viewer, folder, page), 1);
    std::string expected;
    int n = 0;
    // Only kDivStackSize begin marks are expected; the first one shows class 1.
    for (int i = 0; i < kDivStackSize; i++)
        expected += "#" + std::to_string(n++) + " MARK DIV begin" + (i == 0 ? " class 1" : "") + "\n";
    expected += "#" + std::to_string(n++) + " TEXT \"deep\"\n";
    // The end marks come in reverse order, and the inner 968 closings produce nothing until the 32
    // that match the stacked divs.
    for (int i = kDivStackSize - 1; i >= 0; i--)
        expected += "#" + std::to_string(n++) + " MARK DIV end" + (i == 0 ? " class 1" : "") + "\n";
    // After the nest, a plain div still marks normally, and the extra closing tag at the end of
    // the page makes no node.
    expected += "#" + std::to_string(n) + " MARK DIV begin\n#" + std::to_string(n + 1) + " TEXT \"after\"\n#" +
                std::to_string(n + 2) + " MARK DIV end\n";
    EXPECT_EQ(NodeLines(viewer), expected);
    // Depth is back to zero after the unmatched closing tag, so extra closings do not push it
    // below zero.
    EXPECT_EQ(viewer.divDepth, 0);
}

TEST(HelpParser, CarriesStateFromOnePageToTheNext) {
    PageFolder folder;
    HtmlViewer viewer;
    // The first page ends on the bracket of "/html": the next page's leading text is gathered.
    ASSERT_EQ(OpenPage(viewer, folder, "<ol><li>a<p align=\"right\"></html>tail"), 1);
    ASSERT_EQ(OpenPage(viewer, folder, "lead<li>b<img src=\"x.png\">"), 1);
    // Traced: the carried state makes the next item "2. " and gives the image align "right"; the
    // leading "lead" is kept because the earlier page ended on a tag.
    EXPECT_EQ(NodeLines(viewer),
              "#0 TEXT \"lead\"\n#1 MARK LI begin\n#2 TEXT \"2. \"\n#3 IMG src \"x.png\" align \"right\" flow 1 link -\n");
    // That page ended with text after its last tag: the next page's leading text reads as empty.
    ASSERT_EQ(OpenPage(viewer, folder, "<p>x</p>after"), 1);
    // The earlier page ended with text after its last tag, so this page's leading "lead" is
    // dropped and only the P mark remains.
    ASSERT_EQ(OpenPage(viewer, folder, "lead<p>"), 1);
    EXPECT_EQ(NodeLines(viewer), "#0 MARK P begin\n");
}

TEST(HelpParser, LeavesNoPointerIntoAnEarlierPage) {
    PageFolder folder;
    HtmlViewer viewer;
    // An open image, link and divs at the end of a page...
    ASSERT_EQ(OpenPage(viewer, folder, "<div><div><a href=\"x\"><img src=\"a.png\">"), 1);
    // ...are gone with it: a later src, /a or /div cannot reach them (the sanitizer build checks).
    ASSERT_EQ(OpenPage(viewer, folder, "<p src=\"b.png\" class=\"section\">t</a></div></div>"), 1);
    // The src, class, /a and two /div tags on this page find no open image, link or div, and the P
    // mark has no class.
    EXPECT_EQ(NodeLines(viewer), "#0 MARK P begin\n#1 TEXT \"t\"\n");

    // A page loaded without clearing the previous one first replaces it whole.
    folder.Write("second.html", "<img src=\"c.png\"></div>");
    // A div, an image and a link are left open, and nothing is cleared before the next load.
    ASSERT_EQ(OpenPage(viewer, folder, "<div><img src=\"a.png\"><a href=\"y\">"), 1);
    ASSERT_EQ(viewer.LoadPage("second.html"), 1);
    // Only second.html's image remains, and its trailing /div makes no mark, because the div it
    // might close belonged to the replaced page.
    EXPECT_EQ(NodeLines(viewer), "#0 IMG src \"c.png\" align \"\" flow 1 link -\n");
    // The link list is replaced along with the nodes.
    EXPECT_TRUE(viewer.links.empty());
}

}  // namespace
