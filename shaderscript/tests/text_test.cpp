/*
 * Checks the text readers and helpers against small inputs, including the edge cases the compiler
 * depends on: empty words and items, cut overlong texts and the faults they raise, bracket
 * matching, array operand splitting and exhaustion of the scratch pool. Because every reader
 * returns a static buffer, each result is copied into a std::string or compared before the next
 * call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shaderscript/text.h"

namespace {

// Calls the reader until it returns null, copying each word at once because the next call
// overwrites the shared word buffer.
std::vector<std::string> Words(const char* text, const char* (*next)(const char*, int&)) {
    std::vector<std::string> words;
    int position = 0;
    while (const char* word = next(text, position)) words.push_back(word);
    return words;
}

using Strings = std::vector<std::string>;

TEST(TextReaders, WordsSplitAtBlanksTabsAndLineFeedsButKeepCarriageReturns) {
    EXPECT_EQ(Words("  abc\tdef\n", NextWord), (Strings{"abc", "def"}));
    // The first trailing blank ends "abc"; the second is skipped on the next call, which then
    // reaches the end and yields one empty word.
    EXPECT_EQ(Words("abc  ", NextWord), (Strings{"abc", ""}));
    // Carriage returns are not separators for NextWord, so "a\r" keeps its '\r'.
    EXPECT_EQ(Words("a\r\nb", NextWord), (Strings{"a\r", "b"}));
    EXPECT_EQ(Words("", NextWord), Strings{});
}

TEST(TextReaders, StatementsAndItemsSplitOnlyAtTheirDelimiter) {
    EXPECT_EQ(Words("x=1;y=2", NextStatement), (Strings{"x=1", "y=2"}));
    // Two adjacent delimiters give an empty item, but a trailing delimiter adds none, because the
    // position then already rests on the NUL.
    EXPECT_EQ(Words("a;;b;", NextStatement), (Strings{"a", "", "b"}));
    std::vector<std::string> items;
    int position = 0;
    while (const char* item = NextItem("1, 2,,3", position, ',')) items.push_back(item);
    // NextItem skips no blanks, so " 2" keeps its leading space.
    EXPECT_EQ(items, (Strings{"1", " 2", "", "3"}));
}

TEST(TextReaders, OverlongWordIsCutAndReportedAsAFault) {
    ClearTextFault();
    std::string text(1500, 'a');
    text += " b";
    int position = 0;
    const char* word = NextWord(text.c_str(), position);
    // 1500 characters are cut to kWordBufferSize - 1 = 1023, yet the position still moves past the
    // whole word, so the next word read is "b".
    EXPECT_EQ(strlen(word), 1023u);
    ASSERT_NE(TextFault(), nullptr);
    EXPECT_STREQ(NextWord(text.c_str(), position), "b");
    ClearTextFault();
}

TEST(TextHelpers, CharacterAndWordSearches) {
    EXPECT_EQ(FindCharIndex("a=b=c", '='), 1);
    EXPECT_EQ(FindCharIndex("abc", '='), -1);
    EXPECT_EQ(FindCharIndex("", 'a'), -1);
    EXPECT_EQ(FindCharIndex("abc", '\0'), -1);
    // Both sides are plain chars, so the byte 0xE9 matches itself whatever the signedness of char.
    EXPECT_EQ(FindCharIndex("\xE9t\xE9", '\xE9'), 0);

    EXPECT_FALSE(ContainsText("", ""));
    EXPECT_FALSE(ContainsText("", "a"));
    EXPECT_TRUE(ContainsText("abc", ""));
    EXPECT_TRUE(ContainsText("abc", "bc"));
    EXPECT_FALSE(ContainsText("abc", "cd"));
    EXPECT_FALSE(ContainsText("abc", "ABC"));

    EXPECT_TRUE(StartsWith("multipliers1", "mul"));
    EXPECT_TRUE(StartsWith("abc", ""));
    EXPECT_FALSE(StartsWith("mu", "mul"));
}

TEST(TextHelpers, DigitsUpperCaseAndBlankStripping) {
    EXPECT_TRUE(IsAllDigits(""));
    EXPECT_TRUE(IsAllDigits("0123"));
    EXPECT_FALSE(IsAllDigits("-1"));
    EXPECT_FALSE(IsAllDigits("1.5"));

    char upper[] = "Texture[0] tex_9";
    ToUpperInPlace(upper);
    EXPECT_STREQ(upper, "TEXTURE[0] TEX_9");

    char blanks[] = " u = half\t+ half*u ;\r\n";
    StripBlanks(blanks);
    EXPECT_STREQ(blanks, "u=half+half*u;");
}

TEST(TextHelpers, StrippedTextLongerThanItsBufferIsAFault) {
    ClearTextFault();
    std::string text(600, 'x');
    StripBlanks(text.data());
    // The cap comes from kStripBufferSize (512), not from the 600-byte string, leaving 511
    // characters.
    EXPECT_EQ(strlen(text.c_str()), 511u);
    EXPECT_NE(TextFault(), nullptr);
    ClearTextFault();
}

TEST(TextHelpers, ParseFloat4FillsMissingAndUnreadableValuesWithZero) {
    struct Case {
        const char* text;
        float expected[4];
    } cases[] = {
        {"0.5", {0.5f, 0, 0, 0}}, {"1,,3", {1, 0, 3, 0}}, {"1,2,3,4,5", {1, 2, 3, 4}},
        {"", {0, 0, 0, 0}},       {"x,2", {0, 2, 0, 0}},  {"0.0,-1.0,0.0", {0, -1, 0, 0}},
    };
    for (const Case& c : cases) {
        const float* v = ParseFloat4(c.text);
        for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(v[i], c.expected[i]) << c.text << " [" << i << "]";
    }
}

TEST(TextHelpers, Brackets) {
    EXPECT_TRUE(BracketsBalanced(""));
    EXPECT_TRUE(BracketsBalanced("a[(b)]"));
    // Only the counts matter, so a closing bracket before its opener still balances.
    EXPECT_TRUE(BracketsBalanced(")("));
    EXPECT_FALSE(BracketsBalanced("max("));
    EXPECT_FALSE(BracketsBalanced("m[1"));

    // A lone or unclosed opening parenthesis also counts as parenthesized.
    for (const char* yes : {"(a)", "()", "(", "(a", "((a)(b))"}) EXPECT_TRUE(IsParenthesized(yes)) << yes;
    for (const char* no : {"(a)(b)", "a", "(a)+b"}) EXPECT_FALSE(IsParenthesized(no)) << no;

    EXPECT_STREQ(ParenContents("max(a,(b))*c"), "a,(b)");
    EXPECT_STREQ(ParenContents("f()"), "");
    EXPECT_EQ(ParenContents("f("), nullptr);
    EXPECT_EQ(ParenContents("abc"), nullptr);
    EXPECT_STREQ(BracketContents("m[a[1]]"), "a[1]");
    EXPECT_EQ(BracketContents("m[a"), nullptr);
}

TEST(TextHelpers, SplitArrayOperand) {
    struct Case {
        const char* name;
        const char* prefix;
        int index;
    } cases[] = {{"M[3]", "M[", 3}, {"M[i.x]", "M[A0.x+", 0}, {"M", "M[", 0}};
    for (const Case& c : cases) {
        char prefix[64];
        int index = -1;
        SplitArrayOperand(c.name, prefix, sizeof prefix, index);
        EXPECT_STREQ(prefix, c.prefix) << c.name;
        EXPECT_EQ(index, c.index) << c.name;
    }
}

TEST(TextHelpers, SimpleTerms) {
    for (const char* yes : {"a", "N.z", "-a", "1-a", "M[2].x", "", "c[9]"})
        EXPECT_TRUE(IsSimpleTerm(yes)) << yes;
    for (const char* no : {"a-b", "-a*b", "1-a-b", "f(x)", "a|b", "a^b", "a/b", "a+b"})
        EXPECT_FALSE(IsSimpleTerm(no)) << no;
}

TEST(TextHelpers, ScratchPoolHandsOutSlotsUntilResetAndReportsExhaustion) {
    ResetScratchTexts();
    ClearTextFault();
    char* first = NextScratchText();
    char* second = NextScratchText();
    EXPECT_NE(first, second);
    ResetScratchTexts();
    EXPECT_EQ(NextScratchText(), first);
    // After a reset the first slot is handed out again; 1024 slots in all are taken here without a
    // fault.
    for (int i = 1; i < kScratchTextCount; i++) NextScratchText();
    EXPECT_EQ(TextFault(), nullptr);
    // The next request still returns a writable buffer, the shared spare, and records the fault.
    char* spare = NextScratchText();
    ASSERT_NE(spare, nullptr);
    spare[0] = 0;
    EXPECT_NE(TextFault(), nullptr);

    ClearTextFault();
    ResetScratchTexts();
    std::string longText(100, 'q');
    // The text is cut to kScratchTextSize - 1 = 63 characters.
    EXPECT_EQ(strlen(ScratchPrintf("%s", longText.c_str())), 63u);
    EXPECT_NE(TextFault(), nullptr);
    ClearTextFault();
    ResetScratchTexts();
}

}  // namespace
