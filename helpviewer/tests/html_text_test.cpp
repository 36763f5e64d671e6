/*
 * Checks the help viewer's text helpers one input at a time: entity decoding in place, removal of
 * blanks, ASCII upper-casing, colour reading, stylesheet word and percentage parsing, text in
 * parentheses, and file-name checks. Each table pairs an input with its expected result, and every
 * failure prints its input, so a broken row names itself.
 */
#include "helpviewer/html_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The copy lets DecodeEntity rewrite the buffer in place; returning c_str() cuts the result at the
// first zero byte, as a C-string reader would see it.
std::string Decoded(std::string text) {
    DecodeEntity(text.data());
    return text.c_str();
}

TEST(HelpText, DecodesCharacterReferences) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"a&amp;b", "ab"},                      // not in the list: vanishes
        {"caf&eacute;", "caf\xe9"},
        {"&Eacute;&OCIRC;&icirc;&igrave;&acirc;&ecirc;&agrave;&egrave;&ccedil;&ugrave;",
         "\xe9\xf4\xee\xec\xe2\xea\xe0\xe8\xe7\xf9"},
        {"&lt;b&gt;&nbsp;", "<b> "},
        {"&#65;&#8211;&#8217;&#8220;x&#8221;", "A-'\"x\""},
        {"a&#7;b&#31;c&#32;", "abc "},
        {"&#321;", "A"},                        // the low byte of a larger number
        {"&#256;x", "x"},                       // a low byte of 0 would end the text
        {"&#x41;&#;&#-65;", ""},                // no decimal digits, or negative
        {"&#99999999999999999999;", "\xff"},    // clamped, not overflowed
        {"AT&T rules", "AT"},                   // the name runs to the end of the run
        {"end &", "end "},
    };
    for (const auto& c : cases) EXPECT_EQ(Decoded(c.in), c.out) << c.in;

    // An entity name 1,000 characters long still vanishes whole, and the text after the semicolon
    // is kept: "a&xxx…x;b" gives "ab".
    std::string longName = "a&" + std::string(1000, 'x') + ";b";
    EXPECT_EQ(Decoded(longName), "ab");
}

TEST(HelpText, RemovesBlanksAndRaisesCase) {
    // The literal is split so that "\x14" and "\xa0" stay single escapes rather than swallowing
    // the following letter; the tab is the only blank expected to survive.
    char text[] = "a b\r\nc\x14" "d\xa0" "e\tf";
    RemoveBlanks(text);
    EXPECT_STREQ(text, "abcde\tf");
    // Only a-z are raised; the digit, the hyphen and the byte above 127 stay as they were.
    char word[] = "colGroup-1\xe9";
    ToUpperAscii(word);
    EXPECT_STREQ(word, "COLGROUP-1\xe9");
}

TEST(HelpText, ReadsColours) {
    const struct {
        const char* value;
        int r, g, b;
        int consumed;
    } cases[] = {
        {"black", 0, 0, 0, 5},      {"white", 255, 255, 255, 5}, {"yellow", 255, 255, 0, 6},
        {"blue", 0, 0, 255, 4},     {"red", 255, 0, 0, 3},       {"green", 0, 255, 0, 5},
        {"#aabbcc", 170, 187, 204, 7}, {"#abc", 170, 187, 204, 4}, {"#12", 0, 17, 34, 3},
        {"#FF8000\" x", 255, 128, 0, 7},  {"#ff0000;", 255, 0, 0, 8}, {"#f00;", 255, 0, 0, 5},
        {"zzz", 9, 9, 9, 3},        {"red;", 9, 9, 9, 4},        {"#", 9, 9, 9, 1},
        {"Black", 9, 9, 9, 5},      {"", 9, 9, 9, 0},
    };
    for (const auto& c : cases) {
        // Starting from 9, 9, 9 shows that rejected values such as "red;" or "Black" leave the
        // colour untouched, while still reporting how many characters they took.
        uint8_t colour[3] = {9, 9, 9};
        EXPECT_EQ(ColorFromName(c.value, 256, colour), c.consumed) << c.value;
        EXPECT_EQ(colour[0], c.r) << c.value;
        EXPECT_EQ(colour[1], c.g) << c.value;
        EXPECT_EQ(colour[2], c.b) << c.value;
    }
    uint8_t colour[3] = {};
    // Only "#123" fits in 4 characters and is read as the short form, so the digit 1 becomes 0x11.
    EXPECT_EQ(ColorFromName("#123456789abcdef", 4, colour), 4);  // maxLength bounds the read
    EXPECT_EQ(colour[0], 0x11);
}

TEST(HelpText, StylesheetWordHelpers) {
    EXPECT_TRUE(StringContains("color:", "color"));
    EXPECT_TRUE(StringContains("border-color:", "color"));
    // The word must be followed by at least one more character, so a match at the very end is
    // false.
    EXPECT_FALSE(StringContains("color", "color"));
    EXPECT_FALSE(StringContains("xcolor", "color"));  // may not end at the very end
    EXPECT_FALSE(StringContains("", "a"));

    EXPECT_TRUE(StringStartsWith("section", "sec"));
    EXPECT_FALSE(StringStartsWith("se", "sec"));

    const struct {
        const char* text;
        int offset;
        int value;
    } percents[] = {
        {"10%", 0, 10}, {"x%", 0, 0}, {"10", 0, 0}, {"a5%b", 0, 5}, {"150%;", 0, 150},
        {"1%2%", 2, 2}, {"99999999999%", 0, 2147483647}, {"5%", 9, 0},
    };
    // Digits directly before the "%" are read: "a5%b" gives 5, "1%2%" from offset 2 gives 2, and
    // an overlong number stops at the largest int.
    for (const auto& p : percents) EXPECT_EQ(ParsePercent(p.text, p.offset), p.value) << p.text;
    const std::string longText = std::string(2000, '7') + "%";
    EXPECT_EQ(ParsePercent(longText.c_str(), 0), 0);  // the "%" lies past the 1,023 characters looked at

    const char* inner = ExtractParenthesized("url(pics/a.png);");
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner, "pics/a.png");
    // Parentheses are counted, so the value runs to the one matching the first "(": "f((a)b)c)"
    // gives "(a)b".
    inner = ExtractParenthesized("f((a)b)c)");
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(inner, "(a)b");
    EXPECT_EQ(ExtractParenthesized("none;"), nullptr);
    EXPECT_EQ(ExtractParenthesized("url(a.png"), nullptr);
    EXPECT_EQ(ExtractParenthesized(("url(" + std::string(300, 'a') + ")").c_str()), nullptr);
}

TEST(HelpText, OnlyPlainNamesBelowTheHelpFolderAreSafe) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"index.html", true},  {"pics/board.png", true}, {"a..b.html", true}, {"..x/y", true},
        {"", false},           {"/etc/passwd", false},   {"\\x", false},      {"c:\\x", false},
        {"..", false},         {"../x", false},          {"a/../../x", false}, {"a\\..\\x", false},
    };
    // Only ".." as a whole path part is refused; ".." inside a name passes, while empty, rooted,
    // backslash-led and drive names fail.
    for (const auto& c : cases) EXPECT_EQ(IsSafeRelativeName(c.name), c.safe) << c.name;
    EXPECT_FALSE(IsSafeRelativeName(nullptr));
}

}  // namespace
