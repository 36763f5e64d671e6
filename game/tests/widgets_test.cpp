/*
 * Checks the interface widgets against the quads they send to the null backend, at 800 x 600 with
 * the plain font. Each case places the mouse, clears the recorded quads, calls a widget, then
 * checks its return value (mostly hover) and the positions, colours, alpha and texture coordinates
 * of what it drew. Other cases cover clicks taken from the shared input state, message and confirm
 * boxes, the timed popup, the character rules of the three text-entry functions and the two
 * wrapping functions. WidgetTest installs the plain font and resets the widget state before each
 * test.
 */
#include "game/widgets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "game/shell.h"
#include "game/tests/ui_fixture.h"
#include "platform/win32/clock.h"
#include "shared_state/dialog_panel.h"
#include "shared_state/ui_text.h"

namespace {

// 800 x 600: s = 0.625, fy = 0.5859375. The plain font's glyphs are 10 wide and 20 high, so "abc" is
// 33 wide at scale 1.
class WidgetTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        PlainFont();
        // Widget state kept between calls is cleared, so each test starts from the same counters
        // and timers.
        ResetWidgetState();
    }
};

// Hover is strict: with the panel spanning x 100..300 and y 100..200, the edge columns and rows do
// not count.
TEST_F(WidgetTest, PanelBodyFrameAndStrictHover) {
    const struct {
        int x, y;
        bool hover;
    } mice[] = {{100, 150, false}, {101, 150, true}, {299, 150, true}, {300, 150, false},
                {150, 100, false}, {150, 199, true}, {150, 200, false}};
    for (const auto& m : mice) {
        Mouse(m.x, m.y);
        quads.clear();
        EXPECT_EQ(DrawPanel(kPanelSlot, 100, 100, 200, 100, 0.7f), m.hover) << m.x << "," << m.y;
    }
    // The last call drew the body and then six frame pieces: light ones first, dark ones after.
    ASSERT_EQ(quads.size(), 7u);
    const DrawnQuad& body = quads[0];
    EXPECT_FLOAT_EQ(body.x0, 101);
    EXPECT_FLOAT_EQ(body.y0, 101);
    EXPECT_FLOAT_EQ(body.x1, 299);
    EXPECT_FLOAT_EQ(body.y1, 199);
    // The texture repeats every 150 pixels, so a body 200 wide ends at u = 200/150.
    EXPECT_FLOAT_EQ(body.u1, 200 / 150.0f);
    EXPECT_FLOAT_EQ(body.v1, 100 / 150.0f);
    EXPECT_EQ(body.color, Argb(0.7f, 0.7f, 0.7f));
    EXPECT_FALSE(body.blended);
    // Top-left dot and edges light, bottom-right ones dark.
    const float light = 0.7f + 0.2f, dark = 0.7f - 0.2f;
    for (int i = 1; i <= 3; i++) EXPECT_EQ(quads[i].color, Argb(light, light, light)) << i;
    for (int i = 4; i <= 6; i++) EXPECT_EQ(quads[i].color, Argb(dark, dark, dark)) << i;
    EXPECT_FLOAT_EQ(quads[2].Height(), 2);   // top edge
    EXPECT_FLOAT_EQ(quads[4].y0, 199);       // bottom edge
    EXPECT_FLOAT_EQ(quads[5].x0, 299);       // right edge

    // The frame's levels stay within 0..1.
    quads.clear();
    // The light level 0.95 + 0.2 = 1.15 is clamped to 1, and below, 0.1 - 0.2 to 0.
    DrawPanel(kPanelSlot, 0, 0, 50, 50, 0.95f);
    EXPECT_EQ(quads[1].color, Argb(1, 1, 1));
    quads.clear();
    DrawPanel(kPanelSlot, 0, 0, 50, 50, 0.1f);
    EXPECT_EQ(quads[6].color, Argb(0, 0, 0));
}

TEST_F(WidgetTest, MenuItemHoverZoomAndColour) {
    // A null text draws nothing and never hovers.
    EXPECT_FALSE(MenuItem(nullptr, 512));
    EXPECT_TRUE(quads.empty());
    // Virtual y 512 is pixel 300; "abc" hovers within 400 +- 16 and 300 +- 5.86.
    const struct {
        int x, y;
        bool hover;
    } mice[] = {{400, 300, true},  {384, 300, false}, {385, 300, true}, {415, 305, true},
                {416, 300, false}, {400, 306, false}, {400, 294, false}};
    for (const auto& m : mice) {
        Mouse(m.x, m.y);
        quads.clear();
        EXPECT_EQ(MenuItem("abc", 512), m.hover) << m.x << "," << m.y;
        // One quad is drawn per glyph of "abc".
        ASSERT_EQ(quads.size(), 3u);
        EXPECT_EQ(quads[0].color, m.hover ? Argb(1, 1, 0) : Argb(1, 1, 1));
        // Unhovered, a glyph is 10 * 0.625 = 6.25 wide; hovered, it is zoomed by 1.2 to 7.5, so
        // its top-left moves up and left by two pixels.
        EXPECT_FLOAT_EQ(quads[0].Width(), m.hover ? 7.5f : 6.25f);
        EXPECT_FLOAT_EQ(quads[0].y0, m.hover ? 292 : 294);
        EXPECT_FLOAT_EQ(quads[0].x0, m.hover ? 387 : 389);
    }
}

TEST_F(WidgetTest, SideMenuItemFadesAwayFromTheMouse) {
    // Centre x 62.5, top at zoom 1 is 294.14, a quarter width is 200.
    const struct {
        float x, y;
        bool hover;
        uint8_t alpha;
    } mice[] = {{0, 0, false, 255}, {162.5f, 444.140625f, false, 63}, {62, 300, true, 250}, {600, 0, false, 0}};
    for (const auto& m : mice) {
        Mouse(static_cast<int>(m.x), static_cast<int>(m.y));
        quads.clear();
        EXPECT_EQ(SideMenuItem("abc", 512), m.hover) << m.x;
        ASSERT_EQ(quads.size(), 3u);
        EXPECT_NEAR(quads[0].Alpha(), m.alpha, 1) << m.x;
        EXPECT_EQ(quads[0].color & 0xFFFFFF, m.hover ? 0xFFFF00u : 0xFFFFFFu);
        // The widget changes the font's opacity only while it draws, and sets it back to 1.
        EXPECT_FLOAT_EQ(g_font.opacity, 1.0f);
    }
    Mouse(62, 300);
    quads.clear();
    // The label never reports hover, even with the mouse at the spot where the item did, and it is
    // tinted 0, 0.5, 0.9.
    EXPECT_FALSE(SideMenuLabel("abc", 512));
    EXPECT_EQ(quads[0].color & 0xFFFFFF, Argb(0, 0.5f, 0.9f) & 0xFFFFFF);
}

TEST_F(WidgetTest, FramedButtonsColourTheirTextWhenHovered) {
    const struct {
        const char* name;
        bool (*widget)(float, float, float, float, float, const char*);
        bool hover;
        float body;
        uint32_t text;
    } rows[] = {
        {"text button", TextButton, true, 0.5f + 0.2f, Argb(1, 0.9f, 0)},
        {"text button", TextButton, false, 0.5f, Argb(1, 1, 1)},
        {"accent button", AccentButton, true, 0.5f + 0.3f, Argb(1, 0.9f, 0)},
        {"accent button", AccentButton, false, 0.5f + 0.1f, Argb(0.3f, 1, 1)},
        {"label box", LabelBox, true, 0.5f, Argb(1, 1, 1)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Mouse(row.hover ? 200 : 50, 120);
        quads.clear();
        // Mouse x 200 lies inside the box's x 100..300, and 50 lies outside.
        EXPECT_EQ(row.widget(100, 100, 300, 140, 0.5f, "abc"), row.hover);
        // Seven panel quads come first, then one per glyph.
        ASSERT_EQ(quads.size(), 7u + 3u);
        EXPECT_EQ(quads[0].color, Argb(row.body, row.body, row.body, 0.5f));
        EXPECT_TRUE(quads[0].blended);
        // u0 = 100/150 follows the screen x, not the box, so the texture lines up across widgets.
        EXPECT_FLOAT_EQ(quads[0].u0, 100 / 150.0f);  // anchored to the screen
        EXPECT_EQ(quads[7].color, row.text);
        // Centred in the box at the buttons' own scale.
        const float scale = 800 * 0.0006451613f;
        EXPECT_FLOAT_EQ(quads[7].Height(), 20 * scale);
        // Glyphs are 20 * 0.516 high, and the top is truncated to an int after centring on row
        // 120.
        EXPECT_EQ(quads[7].y0, static_cast<int>(120 - 20 * scale * 0.5f));
    }
}

TEST_F(WidgetTest, TextFieldBoxAndBlink) {
    Mouse(400, 300);
    std::vector<int> glyphs;
    for (int call = 0; call < 22; call++) {
        quads.clear();
        EXPECT_TRUE(DrawTextField("N", "v", 512, false));
        // Subtracting one for the shade leaves the glyph quads plus one for the cursor when it
        // shows.
        glyphs.push_back(static_cast<int>(quads.size()) - 1);
    }
    // The cursor shows for six calls and hides for five.
    const std::vector<int> expected = {3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2, 3};
    EXPECT_EQ(glyphs, expected);
    // The shade behind the value: one glyph height of the box plus ten scaled pixels.
    const DrawnQuad& shade = quads[0];
    EXPECT_EQ(shade.Alpha(), 63);
    // 20 and 10 virtual units at fy = 0.5859375 give 11.71875 + 5.859375 pixels.
    EXPECT_FLOAT_EQ(shade.Height(), 20 * 0.5859375f + 10 * 0.5859375f);
    EXPECT_FLOAT_EQ(shade.Width(), 120);
    // x0 = 400 - 63.125 + 9.375 = 346.25.
    EXPECT_FLOAT_EQ(shade.x0, 400 - 202 * 0.625f * 0.5f + 15 * 0.625f);
    EXPECT_EQ(quads[1].color, Argb(1, 1, 0));
    // The box is one glyph height high, 300 +- 5.86.
    Mouse(400, 304);
    EXPECT_TRUE(DrawTextField("N", "v", 512, false));
    Mouse(400, 307);
    // The box reaches 300 + 5.86 = 305.86, so 304 is inside and 307 outside.
    EXPECT_FALSE(DrawTextField("N", "v", 512, false));
}

TEST_F(WidgetTest, APressIsTakenOnceUntilTheNextPress) {
    // The press leaves a click waiting; TakeSilentClick takes it, and the next takes of either
    // kind find none.
    g_input.PressLeftButton();
    EXPECT_TRUE(ClickWaiting());
    EXPECT_TRUE(TakeSilentClick());
    EXPECT_FALSE(ClickWaiting());
    EXPECT_FALSE(TakeClick());
    EXPECT_FALSE(TakeSilentClick());
    // The button stays as the window gave it: held until the window reports it up.
    EXPECT_EQ(g_input.leftButton, 1);
    // Only the window's button-up message clears the held button; taking the click does not.
    WindowProc(nullptr, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(g_input.leftButton, 0);
    EXPECT_FALSE(ClickWaiting());
    // A new button-down makes a click wait again.
    WindowProc(nullptr, WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(ClickWaiting());
    EXPECT_TRUE(TakeClick());
    EXPECT_EQ(g_input.leftButton, 1);
    EXPECT_FALSE(TakeSilentClick());
}

TEST_F(WidgetTest, MessageBoxesTakeTheClick) {
    // With no click waiting, the box answers 0 and puts its corner at x 400 - 325 * 0.625 =
    // 196.875, y 300.
    EXPECT_EQ(ShowMessageBox("a", "b"), 0);
    EXPECT_FLOAT_EQ(g_messageBoxCorner.x, 400 - 325 * 0.625f);
    EXPECT_FLOAT_EQ(g_messageBoxCorner.y, 300);
    g_input.PressLeftButton();
    Mouse(5, 5);
    // Any waiting click closes the box, wherever the mouse is, and the click is used up.
    EXPECT_EQ(ShowMessageBox("a", "b"), 1);
    EXPECT_FALSE(ClickWaiting());
    // With the click already taken, even null texts give 0.
    EXPECT_EQ(ShowMessageBox(nullptr, nullptr), 0);

    // The confirmation answers whether its button (virtual y 611.2, pixel 358.1) was under the click.
    const struct {
        int x, y;
        int result;
    } clicks[] = {{400, 358, 1}, {400, 300, 0}, {100, 358, 0}};
    for (const auto& c : clicks) {
        Mouse(c.x, c.y);
        g_input.PressLeftButton();
        EXPECT_EQ(ShowConfirmBox("a", "b", "abc"), c.result) << c.x << "," << c.y;
        EXPECT_FALSE(ClickWaiting());
    }
    Mouse(400, 358);
    // Over the button but with no click waiting, the answer is 0.
    EXPECT_EQ(ShowConfirmBox("a", "b", "abc"), 0);
}

// A line wider than its box (two long player names, a long file name in a notice) keeps inside it: the
// message panel's frame, or the room between the start panel's two pictures; the ends of the line stay.
TEST_F(WidgetTest, MessageBoxLinesKeepInsideTheirBox) {
    // 5 + 120 + 4 + 120 + 5 = 254 characters, far wider than either box.
    const std::string longLine = "White" + std::string(120, 'a') + " vs " + std::string(120, 'b') + "Black";
    const float s = 0.625f;
    struct Case {
        int (*show)(const char*, const char*);
        float left, right;  // the room, in units from the panel's corner
    };
    const Case cases[] = {{ShowMessageBox, 0, 650}, {ShowVersusBox, 148, 702}};
    for (const Case& c : cases) {
        for (const bool first : {true, false}) {
            quads.clear();
            c.show(first ? longLine.c_str() : "a", first ? "b" : longLine.c_str());
            // Text may still be batched; the flush sends it through the draw callback so that the
            // quads are recorded.
            renderer->Flush2D();
            int glyphs = 0;
            float left = 1e9f, right = -1e9f;
            for (const DrawnQuad& q : quads)
                if (q.Height() == 20 * s || q.Height() == 0.8f * 20 * s) {
                    glyphs++;
                    left = std::min(left, q.x0);
                    right = std::max(right, q.x1);
                }
            // More than 20 glyphs shows that the line was drawn and not dropped.
            EXPECT_GT(glyphs, 20);
            EXPECT_GE(left, g_messageBoxCorner.x + c.left * s) << first;
            EXPECT_LE(right, g_messageBoxCorner.x + c.right * s) << first;
        }
    }
}

TEST_F(WidgetTest, CursorsAndArrows) {
    Mouse(123, 45);
    // The cursor's top-left sits on the mouse, and its size is 32 units scaled: 32 * 0.625 by 32 *
    // 0.5859375.
    DrawMouseCursor();
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_FLOAT_EQ(quads[0].x0, 123);
    EXPECT_FLOAT_EQ(quads[0].y0, 45);
    EXPECT_FLOAT_EQ(quads[0].Width(), 20);
    EXPECT_FLOAT_EQ(quads[0].Height(), 18.75f);
    EXPECT_TRUE(quads[0].blended);

    // Icons stand 32 s wide from x - 16 s; hovered, they turn red.
    const struct {
        int x, y;
        bool hover;
    } mice[] = {{100, 110, true}, {90, 110, false}, {109, 101, true}, {100, 120, false}};
    for (const auto& m : mice) {
        Mouse(m.x, m.y);
        quads.clear();
        EXPECT_EQ(NextArrowButton(100, 100), m.hover);
        EXPECT_EQ(quads[0].color, m.hover ? Argb(1, 0, 0) : Argb(1, 1, 1));
        EXPECT_FLOAT_EQ(quads[0].x0, 90);
        // The next arrow is the arrow picture with u reversed.
        EXPECT_FLOAT_EQ(quads[0].u0, 1);  // mirrored
        EXPECT_FLOAT_EQ(quads[0].u1, 0);
    }
    quads.clear();
    DrawArrowIconFlipped(100, 100);
    EXPECT_FLOAT_EQ(quads[0].v0, 1);
    EXPECT_FLOAT_EQ(quads[0].v1, 0);
    // The mouse is still at 100,120 from the last row, outside the rectangle.
    EXPECT_TRUE(MouseInRect(10, 10, 20, 20) == false);
    Mouse(11, 19);
    EXPECT_TRUE(MouseInRect(10, 10, 20, 20));
    Mouse(10, 15);
    // A point on the left edge is outside, as with the other hit tests.
    EXPECT_FALSE(MouseInRect(10, 10, 20, 20));
}

TEST_F(WidgetTest, PopupShowsFor21SecondsEveryTwoMinutes) {
    g_uiText.POPUPMSG = "First sentence. Second one.";
    DrawPopupMessage(static_cast<float>(height));
    EXPECT_TRUE(quads.empty());
    // After 119 seconds nothing shows yet; at 122 it does, at 141 it still does, and at 144 it is
    // gone.
    AdvanceCalendar(119);
    DrawPopupMessage(static_cast<float>(height));
    EXPECT_TRUE(quads.empty());
    AdvanceCalendar(3);
    DrawPopupMessage(static_cast<float>(height));
    ASSERT_FALSE(quads.empty());
    EXPECT_FLOAT_EQ(quads[0].x0, 6);  // the panel's body
    EXPECT_EQ(quads.back().color, Argb(1, 1, 0));
    quads.clear();
    AdvanceCalendar(19);
    DrawPopupMessage(static_cast<float>(height));
    EXPECT_FALSE(quads.empty());
    quads.clear();
    AdvanceCalendar(3);
    DrawPopupMessage(static_cast<float>(height));
    EXPECT_TRUE(quads.empty());
    // The calendar is wound back so that later tests see the time they started with.
    AdvanceCalendar(-144);
    // An unset text shows an empty panel.
    g_uiText.POPUPMSG = nullptr;
    // The reset restarts the popup's timer, so the same 122 seconds apply again.
    ResetWidgetState();
    DrawPopupMessage(static_cast<float>(height));
    AdvanceCalendar(122);
    DrawPopupMessage(static_cast<float>(height));
    // Seven quads make up the panel alone, with no glyphs.
    EXPECT_EQ(quads.size(), 7u);
    AdvanceCalendar(-122);
}

enum class Entry { Text, FileName, Login };

// The sentinel lies outside the char range, so it cannot be mistaken for an appended character.
constexpr int kRefused = 1000;

TEST(TextEntry, EachFunctionsCharacterSet) {
    const struct {
        Entry entry;
        int32_t character;
        bool shifted;
        int appended;  // kRefused: nothing appended
    } rows[] = {
        {Entry::Text, 'A', false, 'a'},    {Entry::Text, 'A', true, 'A'},     {Entry::FileName, 'Q', false, 'q'},
        {Entry::Login, 'Z', true, 'Z'},    {Entry::Text, '5', false, '5'},    {Entry::FileName, '0', false, '0'},
        {Entry::Text, ' ', false, ' '},    {Entry::FileName, ' ', false, kRefused}, {Entry::Login, ' ', false, kRefused},
        {Entry::Text, '/', false, '/'},    {Entry::FileName, '/', false, kRefused}, {Entry::Login, '/', false, '/'},
        {Entry::Text, '.', false, '.'},    {Entry::Login, '.', false, kRefused},    {Entry::Text, '\'', false, '\''},
        {Entry::Login, '\'', false, kRefused},   {Entry::Login, '"', false, '"'},   {Entry::Text, '-', false, '-'},
        {Entry::Text, '_', false, kRefused},     {Entry::Text, '%', false, kRefused},     {Entry::Text, 219, false, kRefused},
        {Entry::Text, -23, false, -23},    {Entry::FileName, -24, false, -24}, {Entry::Login, -25, false, -25},
        {Entry::FileName, -32, true, -32}, {Entry::FileName, -20, false, kRefused}, {Entry::Text, 0, false, kRefused},
    };
    // Each row starts from "xx" with length 2 and a limit of 5, so an accepted character lands at
    // index 2 followed by a terminator.
    for (const auto& row : rows) {
        g_input.shifted = row.shifted ? 1 : 0;
        char buffer[8] = "xx";
        int length = 2;
        bool complete = false;
        switch (row.entry) {
            case Entry::Text:
                complete = TextEntryKey(row.character, &length, buffer, 5);
                break;
            case Entry::FileName:
                complete = FileNameEntryKey(row.character, &length, buffer, 5);
                break;
            case Entry::Login:
                complete = LoginEntryKey(row.character, &length, buffer, 5);
                break;
        }
        EXPECT_FALSE(complete);
        if (row.appended == kRefused) {
            EXPECT_EQ(length, 2) << row.character;
            EXPECT_STREQ(buffer, "xx");
        } else {
            ASSERT_EQ(length, 3) << row.character;
            EXPECT_EQ(buffer[2], static_cast<char>(row.appended)) << row.character;
            EXPECT_EQ(buffer[3], '\0');
        }
    }
    // The shift state is shared and is put back for the tests that follow.
    g_input.shifted = 0;
}

TEST(TextEntry, EnterBackspaceAndTheLimit) {
    char buffer[4] = "";
    int length = 0;
    // Enter on an empty buffer does not complete, and backspace on it leaves the length at 0.
    EXPECT_FALSE(TextEntryKey(13, &length, buffer, 3));
    EXPECT_FALSE(TextEntryKey(8, &length, buffer, 3));
    EXPECT_EQ(length, 0);
    // The limit is 3, so 'd' is dropped.
    for (char c : {'a', 'b', 'c', 'd'}) TextEntryKey(c, &length, buffer, 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_TRUE(TextEntryKey(13, &length, buffer, 3));
    // Backspace through the file-name function removes the last character of the same buffer.
    EXPECT_FALSE(FileNameEntryKey(8, &length, buffer, 3));
    EXPECT_STREQ(buffer, "ab");
}

class WrapTest : public WidgetTest {};

// At s = 0.625 each plain glyph takes 6.875 pixels.
TEST_F(WrapTest, WrapTextCutsWithoutRegardToWords) {
    const struct {
        std::string text;
        float width;
        int maxLines;
        std::vector<std::string> lines;
    } rows[] = {
        {std::string(30, 'a'), 400, 10, {std::string(30, 'a')}},
        {"abcde", 400, 10, {"abcde"}},
        {std::string(45, 'b'), 100, 10, {std::string(20, 'b'), std::string(20, 'b'), std::string(5, 'b')}},
        {std::string(45, 'c'), 100, 2, {std::string(20, 'c'), std::string(20, 'c')}},
        {std::string(400, 'd'), 2000, 10, {std::string(150, 'd'), std::string(150, 'd'), std::string(100, 'd')}},
    };
    for (const auto& row : rows) {
        ASSERT_EQ(WrapText(row.text.c_str(), row.width, row.maxLines), static_cast<int>(row.lines.size())) << row.text;
        // At width 100 the rows expect 20 characters a line; at width 2000 they expect lines of
        // 150.
        for (size_t i = 0; i < row.lines.size(); i++) EXPECT_EQ(g_wrapTextLines[i], row.lines[i]) << i;
    }
    // More lines than the table holds are never written.
    EXPECT_EQ(WrapText(std::string(300, 'e').c_str(), 100, 50), 10);
    EXPECT_EQ(WrapText(nullptr, 100, 5), 0);
}

TEST_F(WrapTest, WrapWordsCutsAtSpacesAndFullStops) {
    std::string twelve;
    for (int i = 0; i < 12; i++) twelve += "Sentence" + std::to_string(10 + i) + ". ";
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } rows[] = {
        {"abcde", {"abcde"}},
        {"Hello world. Second one here", {"Hello world.", "Second one here"}},
        {"aaaa bbbb cccc dddd eeee", {"aaaa bbbb cccc dddd ", "eeee"}},
        {std::string(300, 'w'), {std::string(249, 'w'), std::string(51, 'w')}},
        {"aaaaaaaaaaaaaaaaaaaa bbb", {"aaaaaaaaaaaaaaaaaaaa ", "bbb"}},
    };
    for (const auto& row : rows) {
        // A cut after a full stop drops the space that follows, while a cut at a plain space keeps
        // it at the end of the line.
        ASSERT_EQ(WrapWords(row.text.c_str(), 100), static_cast<int>(row.lines.size())) << row.text;
        for (size_t i = 0; i < row.lines.size(); i++) EXPECT_EQ(g_wrapWordLines[i], row.lines[i]) << row.text;
    }
    // Twelve sentences, one per line, are capped at 10 lines.
    EXPECT_EQ(WrapWords(twelve.c_str(), 100), 10);
    EXPECT_STREQ(g_wrapWordLines[1], "Sentence11.");
}

}  // namespace
