/*
 * Tests ReadScript, which reads a script of named groups in braces holding NAME = "value" lines
 * and points table variables at the values, along with its text helpers and the theme globals it
 * fills. Each fixture is written as plain text and in the two PackText forms. Each form must set
 * exactly the same variables, which Variables prints in a fixed order. The g_ pointers are shared
 * by every test here, so ClearSmall must run before each read and after each test.
 */
#include "game/script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "game/tests/test_files.h"
#include "game/themes.h"
#include "shared_state/ui_text.h"
#include "tools/packed_writer.h"

namespace fs = std::filesystem;

namespace {

// A small table of its own, so each fixture shows only what it is about.
const char* g_page = nullptr;
// Slot s belongs to subgroup THEME(s+1), so THEME12 fills index 11.
const char* g_dir[16] = {};
const char* g_name[16] = {};
const char* g_err1 = nullptr;
const char* g_err10 = nullptr;
const char* g_time = nullptr;
const char* g_time1 = nullptr;

// Each group and subgroup is closed by its own end marker, and kScriptEnd terminates the table.
std::vector<ScriptVar> SmallTable() {
    static const char* const kThemes[16] = {"THEME1", "THEME2",  "THEME3",  "THEME4",  "THEME5",  "THEME6",
                                            "THEME7", "THEME8",  "THEME9",  "THEME10", "THEME11", "THEME12",
                                            "THEME13", "THEME14", "THEME15", "THEME16"};
    std::vector<ScriptVar> t;
    t.push_back({kScriptGroup, "PRESENTATION"});
    t.push_back({kScriptText, "PAGE1", &g_page});
    t.push_back({kScriptGroupEnd, ""});
    t.push_back({kScriptGroup, "THEMES"});
    for (int s = 0; s < 16; s++) {
        t.push_back({kScriptSubgroup, kThemes[s]});
        // The fourth field is 16 - s, the number of slots from g_dir[s] to the array's end. The
        // cases show THEME2:3 landing on DIR4 (1+3) while THEME2:15 (1+15=16) is dropped.
        t.push_back({kScriptText, "DIR", &g_dir[s], 16 - s});
        t.push_back({kScriptText, "NAME", &g_name[s], 16 - s});
        t.push_back({kScriptSubgroupEnd, ""});
    }
    t.push_back({kScriptGroupEnd, ""});
    t.push_back({kScriptGroup, "MENUS"});
    t.push_back({kScriptText, "ERR1", &g_err1});
    t.push_back({kScriptText, "ERR10", &g_err10});
    t.push_back({kScriptText, "TIME", &g_time});
    t.push_back({kScriptText, "TIME1", &g_time1});
    t.push_back({kScriptGroupEnd, ""});
    t.push_back({kScriptEnd, ""});
    return t;
}

// Nulls every pointer so Variables reports only what the latest read set.
void ClearSmall() {
    g_page = g_err1 = g_err10 = g_time = g_time1 = nullptr;
    for (int s = 0; s < 16; s++) g_dir[s] = g_name[s] = nullptr;
}

// The small table's variables as "NAME=value" lines, unset ones left out.
std::string Variables() {
    // The output order is fixed by this function, not by the script. That is why "longer names
    // first" expects ERR1 before ERR10.
    std::ostringstream out;
    auto put = [&out](const char* name, const char* value) {
        if (value) out << name << "=" << value << "\n";
    };
    put("PAGE1", g_page);
    for (int s = 0; s < 16; s++) {
        const std::string n = std::to_string(s);
        put(("DIR" + n).c_str(), g_dir[s]);
        put(("NAME" + n).c_str(), g_name[s]);
    }
    put("ERR1", g_err1);
    put("ERR10", g_err10);
    put("TIME", g_time);
    put("TIME1", g_time1);
    return out.str();
}

struct ScriptCase {
    const char* name;
    std::string script;
    std::string variables;
};

// The line ERR1 = " takes 8 characters, so a line cut at 511 keeps 503 of these and loses the
// closing quote.
const std::string kLong(600, 'v');

// The cases pin the parser's quirks. A group word matches inside a longer word, any } ends a block
// even in a comment, and entries outside their group are ignored. The last setting of a name wins,
// a missing quote gives an empty value, and a missing equals sign sets nothing.
const ScriptCase kCases[] = {
    {"braces on their own lines", "MENUS\n{\nERR1 = \"one\"\n}\n", "ERR1=one\n"},
    {"brace after the group word", "MENUS {\nERR1 = \"one\"\n}\n", "ERR1=one\n"},
    {"word inside a longer word", "xMENUSx\n{\nERR1=\"one\"}\n", "ERR1=one\n"},
    {"CRLF lines", "MENUS\r\n{\r\nERR1 = \"one\"\r\n\r\nTIME = \"t\"\r\n}\r\n", "ERR1=one\nTIME=t\n"},
    {"longer names first", "MENUS\n{\nERR10 = \"ten\"\nERR1 = \"one\"\nTIME1=\"t1\"\nTIME = \"t\"\n}\n",
     "ERR1=one\nERR10=ten\nTIME=t\nTIME1=t1\n"},
    {"blanks inside the name line", "MENUS\n{\n\t E R R 1 = \"one\"\n}\n", "ERR1=one\n"},
    {"comment after the value", "MENUS\n{\nERR1 = \"one\" # \"two\"\n}\n", "ERR1=one\n"},
    {"brace in a comment ends the block", "MENUS\n{\nERR1 = \"one\" # }\nTIME = \"t\"\n}\n", "ERR1=one\n"},
    {"value and brace on one line", "MENUS\n{\nERR1 = \"one\" }\nTIME = \"t\"\n", "ERR1=one\n"},
    {"comments outside groups", "# MENUS is not opened here\n#MENUS\nMENUS\n{\nERR1=\"one\"\n}\n", "ERR1=one\n"},
    {"comment word ending its line", "#\nMENUS\n{\nERR1=\"one\"\n}\n", "ERR1=one\n"},
    {"no equals sign", "MENUS\n{\nERR1 \"one\"\n}\n", ""},
    {"one quote", "MENUS\n{\nERR1 = \"one\n}\n", "ERR1=one\n"},
    {"no quote", "MENUS\n{\nERR1 = one\n}\n", "ERR1=\n"},
    {"entry set twice", "MENUS\n{\nERR1 = \"first\"\nERR1 = \"second\"\n}\n", "ERR1=second\n"},
    {"entries outside their group", "ERR1 = \"x\"\nPRESENTATION\n{\nERR1 = \"y\"\nPAGE1 = \"p\"\n}\n",
     "PAGE1=p\n"},
    {"long line cut to 511", "MENUS\n{\nERR1 = \"" + kLong + "\"\n}\n", "ERR1=" + std::string(511 - 8, 'v') + "\n"},
    {"subgroups", "THEMES\n{\nTHEME1\n{\nDIR = \"a\"\nNAME = \"A\"\n}\nTHEME12\n{\nDIR = \"l\"\n}\n}\n",
     "DIR0=a\nNAME0=A\nDIR11=l\n"},
    {"THEME10 before THEME1", "THEMES\n{\nTHEME10\n{\nDIR = \"ten\"\n}\nTHEME1\n{\nDIR = \"one\"\n}\n}\n",
     "DIR0=one\nDIR9=ten\n"},
    {"subgroup brace on the name line is not its brace",
     "THEMES\n{\nTHEME2 {\n# skipped up to the next brace\n{\nDIR = \"two\"\n}\n}\n", "DIR1=two\n"},
    {"element index", "THEMES\n{\nTHEME2:3\n{\nDIR = \"five\"\n}\nTHEME1 : 15\n{\nDIR = \"last\"\n}\n}\n",
     "DIR4=five\nDIR15=last\n"},
    {"element index outside the table",
     "THEMES\n{\nTHEME1:99\n{\nDIR = \"x\"\n}\nTHEME2:15\n{\nDIR = \"y\"\n}\nTHEME3:-1\n{\nDIR = \"z\"\n}\n"
     "THEME4\n{\nDIR = \"ok\"\n}\n}\n",
     "DIR3=ok\n"},
    {"group that never closes", "MENUS\n{\nERR1 = \"one\"\n", "ERR1=one\n"},
    {"group without a brace", "MENUS\nERR1 = \"one\"\n", ""},
    {"everything", "PRESENTATION\n{\nPAGE1 = \"data/gfx/page1\"\n}\nTHEMES\n{\nTHEME1\n{\nNAME = \"N\"\n}\n}\n"
                   "MENUS\n{\nTIME = \"t\"\n}\n",
     "PAGE1=data/gfx/page1\nNAME0=N\nTIME=t\n"},
};

// TearDown clears the globals so later tests start with every pointer null.
class ReadScriptTable : public ::testing::TestWithParam<ScriptCase> {
protected:
    void SetUp() override { folder = TestFolder(); }
    void TearDown() override { ClearSmall(); }
    fs::path folder;
};

// Plain, Zzz and Zzw copies of one script must yield identical variables.
TEST_P(ReadScriptTable, PlainAndPackedGiveTheVariables) {
    const ScriptCase& c = GetParam();
    const std::vector<ScriptVar> table = SmallTable();
    WriteFileText(folder / "plain.txt", c.script);
    WriteFileBytes(folder / "zzz.txt", PackText(c.script, PackedForm::Zzz));
    WriteFileBytes(folder / "zzw.txt", PackText(c.script, PackedForm::Zzw));
    for (const char* file : {"plain.txt", "zzz.txt", "zzw.txt"}) {
        SCOPED_TRACE(file);
        // Clearing before each file keeps a value left by the previous file from hiding a read
        // that set nothing.
        ClearSmall();
        ASSERT_TRUE(ReadScript(table, (folder / file).c_str()));
        EXPECT_EQ(Variables(), c.variables);
    }
}

// gtest names allow only letters, digits and underscores, so other characters become '_'. Cases
// must therefore stay distinct after that mapping.
INSTANTIATE_TEST_SUITE_P(Fixtures, ReadScriptTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// Both a missing file and a Zzz stream cut to half its size return false. The empty Variables
// result also relies on earlier tests having left every pointer null.
TEST(ReadScript, MissingAndDamagedFilesSetNothing) {
    const auto folder = TestFolder();
    const std::vector<ScriptVar> table = SmallTable();
    EXPECT_FALSE(ReadScript(table, (folder / "missing.txt").c_str()));
    auto damaged = PackText("MENUS\n{\nERR1 = \"one\"\n}\n", PackedForm::Zzz);
    damaged.resize(damaged.size() / 2);
    WriteFileBytes(folder / "damaged.txt", damaged);
    EXPECT_FALSE(ReadScript(table, (folder / "damaged.txt").c_str()));
    EXPECT_EQ(Variables(), "");
}

// A second read replaces ERR1's pointer but leaves alone any variable its file does not name, so
// reading is never a reset.
TEST(ReadScript, SettingAgainReplacesTheValueAndLeavesOthersAlone) {
    const auto folder = TestFolder();
    const std::vector<ScriptVar> table = SmallTable();
    g_time = "not the reader's";
    WriteFileText(folder / "a.txt", "MENUS\n{\nERR1 = \"first\"\n}\n");
    WriteFileText(folder / "b.txt", "MENUS\n{\nERR1 = \"second\"\n}\n");
    ASSERT_TRUE(ReadScript(table, (folder / "a.txt").c_str()));
    ASSERT_TRUE(ReadScript(table, (folder / "b.txt").c_str()));
    EXPECT_STREQ(g_err1, "second");
    EXPECT_STREQ(g_time, "not the reader's");
    // No fixture clears here, so the pointers are reset by hand.
    ClearSmall();
}

// QuotedString returns the text from the first quote to the next quote, or to the end if none
// follows, and an empty string when there is no quote. StartsWithIgnoringBlanks skips blanks in
// the line only, fails when the line runs out first ("NOM" against "NOM0"), and matches any line
// when the prefix is empty.
TEST(ScriptHelpers, QuotesBracesAndPrefixes) {
    EXPECT_STREQ(QuotedString("A = \"b c\" \"d\""), "b c");
    EXPECT_STREQ(QuotedString("A = \"open"), "open");
    EXPECT_STREQ(QuotedString("A = none"), "");
    EXPECT_STREQ(QuotedString("\"\""), "");
    EXPECT_TRUE(StartsWithIgnoringBlanks(" N O M0 =", "NOM0"));
    EXPECT_FALSE(StartsWithIgnoringBlanks("NOM", "NOM0"));
    EXPECT_TRUE(StartsWithIgnoringBlanks("anything", ""));
    EXPECT_TRUE(HasOpenBrace("a{"));
    EXPECT_FALSE(HasOpenBrace("a}"));
    EXPECT_TRUE(HasCloseBrace("}"));
}

// ReadLine stops at the line break, and ReadWord skips the empty CRLF line. A word buffer of 8
// keeps 7 characters, and the rest of the 700-character run is skipped, so the next word is
// "tail". lineEnded is false after a space and true after the newline.
TEST(TextSource, LinesAndWordsStayInTheirBuffers) {
    TextSource source;
    source.text = "first line\r\n\r\n" + std::string(700, 'w') + " tail\nlast";
    char line[16];
    ASSERT_TRUE(source.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "first line");
    char word[8];
    bool lineEnded = true;
    ASSERT_TRUE(source.ReadWord(word, sizeof word, &lineEnded));
    EXPECT_STREQ(word, "wwwwwww");
    EXPECT_FALSE(lineEnded);
    ASSERT_TRUE(source.ReadWord(word, sizeof word, &lineEnded));
    EXPECT_STREQ(word, "tail");
    EXPECT_TRUE(lineEnded);
    // The last word has nothing after it.
    EXPECT_FALSE(source.ReadWord(word, sizeof word, &lineEnded));
    // Marks the buffer so the check can show that a failed ReadLine writes nothing.
    strcpy(line, "kept");
    EXPECT_FALSE(source.ReadLine(line, sizeof line));
    EXPECT_STREQ(line, "kept");
}

// The count is one past the highest index with a non-empty name, and gaps count: names at 0, 1 and
// 4 give 5.
TEST(Themes, CountIsTheLastNamedThemePlusOne) {
    const struct {
        std::vector<int> named;
        int count;
    } rows[] = {{{}, 0}, {{0, 2}, 3}, {{0, 1, 4}, 5}, {{15}, 16}};
    for (const auto& row : rows) {
        g_themes = ThemeTable{};
        // Set before the named entries, so the empty row still expects 0 even with this slot
        // holding "".
        g_themes.name[3] = "";  // an empty name counts as unset
        for (int t : row.named) g_themes.name[t] = "N";
        EXPECT_EQ(ThemeCount(), row.count);
    }
    // Restores the empty table for later tests.
    g_themes = ThemeTable{};
}

// The script the build lays out in the runtime folder.
TEST(ShippedScript, SetsEveryEntryAndEveryThemeOfTheManifest) {
    // Reads the real script through the full game table. Every UI text entry must end up non-null
    // and non-empty.
    const std::string path = std::string(ORBIT_RUNTIME_DIR) + "/data/txt/script.txt";
    ASSERT_TRUE(fs::is_regular_file(path));
    ASSERT_TRUE(ReadScript(GameScriptTable(), path.c_str()));
    for (const UiTextEntry& entry : kUiTextEntries) {
        // Each entry holds a pointer to a member of g_uiText, so one loop covers every text field.
        const char* text = g_uiText.*entry.text;
        ASSERT_NE(text, nullptr) << entry.name;
        EXPECT_GT(std::strlen(text), 0u) << entry.name;
    }
    EXPECT_STREQ(g_uiText.LISTFIRENDS, "Friends");
    EXPECT_STREQ(g_uiText.ERR1, "No connection.");
    EXPECT_STREQ(g_uiText.ERR10, "Could not close your game.");
    EXPECT_STREQ(g_startupPages[0], "data/gfx/page1");

    std::ifstream manifest(std::string(ORBIT_SOURCE_DIR) + "/tools/data/themes.txt");
    std::string line;
    int t = 0;
    // Lines that are empty or start with # are skipped. The t-th remaining line must match theme t
    // field by field, and the sixth field is not compared.
    while (std::getline(manifest, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream fields(line);
        // std::getline yields no element for an empty field after a trailing '|', so such a line
        // has five fields and fails the size check.
        for (std::string field; std::getline(fields, field, '|');) f.push_back(field);
        ASSERT_EQ(f.size(), 6u);
        ASSERT_TRUE(ThemeUsable(t)) << t;
        EXPECT_EQ(g_themes.dir[t], f[0]);
        EXPECT_EQ(g_themes.name[t], f[1]);
        EXPECT_EQ(g_themes.high[t], f[2]);
        EXPECT_EQ(g_themes.low[t], f[3]);
        EXPECT_EQ(g_themes.ref[t], f[4]);
        t++;
    }
    // The final check shows the script defines no theme beyond the manifest's lines.
    EXPECT_GE(t, 4);
    EXPECT_EQ(ThemeCount(), t);
}

}  // namespace
