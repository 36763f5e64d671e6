/*
 * Draws the immediate-mode interface widgets and keeps the little state they need from frame to
 * frame. Each widget is redrawn every frame through UiRenderer, turns virtual coordinates into
 * pixels with UiScale and UiScaleY, and returns a hover test against g_input; presses are consumed
 * apart from drawing, through ClickWaiting and the Take functions, so only one widget acts on a
 * press. Many helpers switch blending on for their own quad and off again after it. The text
 * helpers cut strings to a width (FitEnd, FitMiddle) or into the shared line buffers (WrapText,
 * WrapWords). The blink counter and popup timer are file-level state that ResetWidgetState clears.
 */
#include "game/widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "chess/profile.h"
#include "game/font.h"
#include "game/sounds.h"
#include "platform/win32/clock.h"
#include "renderer_interface.h"
#include "shared_state/dialog_panel.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

// Output of WrapText and WrapWords: each call clears its own buffer first, and callers read lines
// from here up to the count it returned.
char g_wrapTextLines[kWrapLines][kWrapLineSize];
char g_wrapWordLines[kWrapLines][kWrapLineSize];

namespace {

constexpr float kPanelRepeat = 150.0f;  // the panel texture repeats every 150 pixels
constexpr float kPanelBrightness = 0.7f;
// DrawTextField's counter runs 0..10, so the cursor shows for 6 of every 11 calls (values 0 to 5).
constexpr int kBlinkPeriod = 10;
constexpr int kBlinkOn = 5;
// WrapText measures prefixes of 21 to 150 characters per line; WrapWords looks for breaks from 10
// to 249 characters in.
constexpr int kWrapTextFirst = 20;
constexpr int kWrapTextLast = 150;
constexpr int kWrapWordsFirst = 10;
constexpr int kWrapWordsLast = 249;
// Seconds of calendar time: the popup is hidden for 121, then shown for 21, a cycle of 142.
constexpr std::time_t kPopupShown = 21;
constexpr std::time_t kPopupHidden = 121;
constexpr float kMessageTextMargin = 16.0f;
constexpr const char* kCutMark = "...";

// The popup's phase: whether timing has begun, whether the message is up, and when the current
// phase began.
int g_blinkCounter = 0;
bool g_popupStarted = false;
bool g_popupShown = false;
std::time_t g_popupPhaseStart = 0;

// Text exactly room wide still fits: the comparison is inclusive.
bool Fits(const std::string& text, float room, float scale) {
    return static_cast<float>(g_font.TextWidth(text.c_str())) * scale <= room;
}

// Edge levels 0.2 either side of the face, clamped to 0..1; 0.7 gives 0.9 and 0.5.
float Light(float b) {
    return std::min(b + 0.2f, 1.0f);
}
float Dark(float b) {
    return std::max(b - 0.2f, 0.0f);
}
float Width() {
    return static_cast<float>(UiRenderer().screenWidth);
}
float Height() {
    return static_cast<float>(UiRenderer().screenHeight);
}
float GlyphHeight() {
    return static_cast<float>(g_font.glyphHeight);
}
// Strict comparisons: a mouse exactly on an edge is outside.
bool MouseInside(float x0, float y0, float x1, float y1) {
    const float mx = static_cast<float>(g_input.mouseX), my = static_cast<float>(g_input.mouseY);
    return mx > x0 && mx < x1 && my > y0 && my < y1;
}

// A solid rectangle in grey level v with the white picture.
void Solid(float x, float y, float w, float h, float v, float alpha) {
    Renderer& r = UiRenderer();
    // The white texture tinted v, v, v gives a flat grey.
    r.BindTexture(kWhiteSlot);
    r.DrawQuad2DAlpha(x, y, w, h, 0, 0, 1, 1, v, v, v, alpha);
}

// The four edges and two corner dots of a frame: top and left in one level, bottom and right in the other.
void Edges(float x0, float y0, float x1, float y1, float topLeft, float bottomRight, float alpha) {
    // Each edge is two pixels thick, and the bottom and right strips start one pixel inside. Drawn
    // last, they overlay the top and left strips where these cross, so the top-right and
    // bottom-left corners take the bottomRight level.
    const float w = x1 - x0, h = y1 - y0;
    Solid(x0, y0, 1, 1, topLeft, alpha);
    Solid(x0, y0, w, 2, topLeft, alpha);
    Solid(x0, y0, 2, h, topLeft, alpha);
    Solid(x0, y1 - 1, w, 2, bottomRight, alpha);
    Solid(x1 - 1, y0, 2, h, bottomRight, alpha);
    Solid(x1 - 1, y1 - 1, 1, 1, bottomRight, alpha);
}

void FrameBody(float x0, float y0, float x1, float y1, float brightness, bool raised) {
    Renderer& r = UiRenderer();
    r.SetState(kStateBlending, kBlendAlpha);
    r.BindTexture(kPanelSlot);
    // Texture coordinates come from screen positions divided by 150, so the pattern stays put on
    // the screen, not on the frame: a frame from x 300 to 450 samples u 2 to 3. The face and edges
    // are half transparent.
    r.DrawQuad2DAlpha(x0 + 1, y0 + 1, x1 - x0 - 2, y1 - y0 - 2, x0 / kPanelRepeat, y0 / kPanelRepeat,
                      x1 / kPanelRepeat, y1 / kPanelRepeat, brightness, brightness, brightness, 0.5f);
    if (raised)
        Edges(x0, y0, x1, y1, Light(brightness), Dark(brightness), 0.5f);
    else
        Edges(x0, y0, x1, y1, Dark(brightness), Light(brightness), 0.5f);
    r.SetState(kStateBlending, kBlendOff);
}

void ButtonText(float x0, float y0, float x1, float y1, const char* text, float r, float g, float b) {
    const float scale = UiButtonScale();
    // The top is lifted by half a scaled glyph height so the line is vertically centred in the
    // rectangle.
    g_font.DrawTextCentered(static_cast<int>((x0 + x1) / 2), static_cast<int>((y0 + y1) / 2 - GlyphHeight() * scale * 0.5f),
                            text, scale, r, g, b);
}

// The side menu's drawing, shared by the item and the label.
bool SideMenuText(const char* text, float virtualY, float r, float g, float b, bool hoverColour) {
    if (!text) return false;
    const float s = UiScale(), fy = UiScaleY();
    // The column is centred at 100 x s: x 200 on a 2560-wide screen.
    const float centre = 100.0f * s;
    const float y = virtualY * fy;
    const float half = static_cast<float>(g_font.TextWidth(text)) * s * 0.5f;
    const float top = y - GlyphHeight() * fy * 0.5f;
    const bool hovered = MouseInside(centre - half, top, centre + half, y + GlyphHeight() * fy * 0.5f);
    const int quarter = UiRenderer().screenWidth / 4;
    // Opacity fades as the mouse moves right of the centre (over a quarter of the screen width)
    // and below the text top (over 300 pixels). On a 1280-wide screen (quarter 320), a mouse 160
    // pixels right of the centre and above the text gives 0.5. The max keeps a screen under 4
    // pixels wide from dividing by zero.
    const float fx = std::clamp((static_cast<float>(g_input.mouseX) - centre) / static_cast<float>(std::max(quarter, 1)), 0.0f, 1.0f);
    const float fv = std::clamp((static_cast<float>(g_input.mouseY) - top) / 300.0f, 0.0f, 1.0f);
    const float zoom = hovered ? 1.2f : 1.0f;
    UiRenderer().SetState(kStateBlending, kBlendAlpha);
    g_font.SetOpacity((1.0f - fx) * (1.0f - fv));
    // Only the item turns yellow on hover; the label keeps its colour.
    if (hovered && hoverColour)
        r = 1, g = 1, b = 0;
    g_font.DrawTextCentered(static_cast<int>(centre), static_cast<int>(y - GlyphHeight() * zoom * fy * 0.5f), text, zoom * s, r,
                            g, b);
    g_font.SetOpacity(1.0f);
    UiRenderer().SetState(kStateBlending, kBlendOff);
    return hovered;
}

// The message boxes' panel, centred on the screen.
void MessagePanel(float halfWidth, float height) {
    const float s = UiScale();
    // Centred horizontally: 325 units at s = 1 on a 1280-wide screen puts x at 315. The panel's
    // top edge, not its middle, sits at half the screen height.
    g_messageBoxCorner.x = Width() / 2 - halfWidth * s;
    g_messageBoxCorner.y = static_cast<float>(UiRenderer().screenHeight / 2);
    DrawPanel(kPanelSlot, g_messageBoxCorner.x, g_messageBoxCorner.y, 2 * halfWidth * s, height * s,
              kPanelBrightness);
}

// The two lines of a message box's text, centred in its panel of 650 units; a line wider than the panel
// (a long file or player name in it) loses its middle.
void MessageBoxText(const char* line1, const char* line2, float secondLineScale) {
    const float s = UiScale();
    const int centre = static_cast<int>(g_messageBoxCorner.x + 325 * s);
    // 325 is the middle of the 650-unit panel; each line may use the panel's width less the margin
    // on both sides, 618 x s.
    const float room = (650 - 2 * kMessageTextMargin) * s;
    g_font.DrawTextCentered(centre, static_cast<int>(g_messageBoxCorner.y + 20 * s),
                            FitMiddle(UiTextOr(line1), room, s).c_str(), s, 1, 1, 1);
    g_font.DrawTextCentered(centre, static_cast<int>(g_messageBoxCorner.y + 40 * s),
                            FitMiddle(UiTextOr(line2), room, secondLineScale * s).c_str(), secondLineScale * s, 1, 1, 1);
}

void Icon(int slot, float x, float y, float u0, float v0, float u1, float v1, bool red) {
    Renderer& r = UiRenderer();
    const float s = UiScale(), fy = UiScaleY();
    r.SetState(kStateBlending, kBlendAlpha);
    r.BindTexture(slot);
    // 32 units square, centred on x with y as its top; hovered icons drop green and blue to 0 and
    // show red.
    r.DrawQuad2D(x - 16 * s, y, 32 * s, 32 * fy, u0, v0, u1, v1, 1, red ? 0.0f : 1.0f, red ? 0.0f : 1.0f);
    r.SetState(kStateBlending, kBlendOff);
}

bool IconHovered(float x, float y) {
    const float s = UiScale();
    return MouseInside(x - 16 * s, y, x + 16 * s, y + 32 * s);
}

void Cursor(int slot) {
    Renderer& r = UiRenderer();
    r.SetState(kStateBlending, kBlendAlpha);
    r.BindTexture(slot);
    // The picture's top-left corner sits at the mouse position.
    r.DrawQuad2D(static_cast<float>(g_input.mouseX), static_cast<float>(g_input.mouseY), 32 * UiScale(), 32 * UiScaleY(), 0, 0,
                 1, 1, 1, 1, 1);
    r.SetState(kStateBlending, kBlendOff);
}

// Negative codes that IsAccented accepts as they stand; EditKey stores them into the buffer as a
// char.
constexpr int32_t kEAcute = -23, kEGrave = -24, kCCedilla = -25, kAGrave = -32;

bool IsAlphanumeric(int32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool IsAccented(int32_t c) {
    return c == kEAcute || c == kEGrave || c == kCCedilla || c == kAGrave;
}
bool IsOneOf(int32_t c, const char* set) {
    // The range test keeps 0 out of strchr, which would otherwise match the set's closing NUL.
    return c >= 32 && c < 127 && std::strchr(set, static_cast<char>(c));
}

bool EditKey(int32_t character, int* length, char* buffer, int maximum, bool (*accepted)(int32_t)) {
    // Capital letters are lowered unless shift is held.
    if (!g_input.shifted && character >= 'A' && character <= 'Z') character += 'a' - 'A';
    bool complete = false;
    // 13 completes only a non-empty buffer; 8 removes the last character and does nothing on an
    // empty one.
    if (character == 13) {
        complete = *length > 0;
    } else if (character == 8) {
        if (*length > 0) --*length;
    } else if (*length < maximum && accepted(character)) {
        // Appended only while under maximum: with maximum 3 and "abc", a fourth letter is dropped.
        buffer[(*length)++] = static_cast<char>(character);
    }
    // The buffer is re-terminated on every call, so it needs maximum + 1 bytes.
    buffer[*length] = '\0';
    return complete;
}

}  // namespace

bool ClickWaiting() {
    // A press waits while the button state is 1 and no caller has taken it.
    return g_input.leftButton == 1 && !g_input.leftPressTaken;
}

// No click waits from here until the window reports the next press; the button itself stays as held.
bool TakeSilentClick() {
    if (!ClickWaiting()) return false;
    // Only the taken flag is set; the button state is left as the window gave it.
    g_input.leftPressTaken = 1;
    return true;
}

bool TakeClick() {
    if (!TakeSilentClick()) return false;
    PlayClickSound();
    return true;
}

void OpenDialogPanel(DialogSize size, DialogCorner corner) {
    const Renderer& r = UiRenderer();
    const float s = UiScale();
    // Centred on the back buffer: a 600-unit panel at s = 1 on a 1280-wide screen starts at x 340.
    float x = (static_cast<float>(r.screenWidth) - size.width * s) * 0.5f;
    float y = (static_cast<float>(r.screenHeight) - size.height * s) * 0.5f;
    if (corner == DialogCorner::kWholePixels) {
        // The cast cuts toward zero: 340.5 becomes 340.
        x = static_cast<float>(static_cast<int>(x));
        y = static_cast<float>(static_cast<int>(y));
    }
    PlaceDialogPanel(x, y);
}

void PlaceDialogPanel(float x, float y) {
    g_dialogPanel.x = x;
    g_dialogPanel.y = y;
    g_dialogPanel.dragging = 0;
}

DialogDrag DragDialog(bool overTitleBar) {
    // A frame with no waiting click ends any drag.
    if (!ClickWaiting()) {
        g_dialogPanel.dragging = 0;
        return DialogDrag::kNoClick;
    }
    // Once dragging, the drag goes on even off the title bar, as long as the press stays untaken.
    if (overTitleBar) g_dialogPanel.dragging = 1;
    if (g_dialogPanel.dragging != 1) return DialogDrag::kClick;
    // The panel moves by the mouse's motion since the previous frame.
    g_dialogPanel.x += static_cast<float>(g_input.mouseX - g_input.previousMouseX);
    g_dialogPanel.y += static_cast<float>(g_input.mouseY - g_input.previousMouseY);
    return DialogDrag::kDragging;
}

Renderer& UiRenderer() {
    // Falls back to the global renderer while the font has none.
    return g_font.renderer ? *g_font.renderer : g_renderer;
}
float UiScale() {
    // s = width / 1280: 1.5 on a 1920-wide screen.
    return Width() * 0.00078125f;
}
float UiButtonScale() {
    return Width() * 0.0006451613f;
}
float UiScaleY() {
    return Height() * 0.0009765625f;
}

bool MouseInRect(int x0, int y0, int x1, int y1) {
    return g_input.mouseX > x0 && g_input.mouseX < x1 && g_input.mouseY > y0 && g_input.mouseY < y1;
}

bool DrawPanel(int slot, float x, float y, float w, float h, float brightness) {
    Renderer& r = UiRenderer();
    r.SetState(kStateCulling, kCullCounterClockwise);
    // Opaque whatever the scene left on before it (the light flares leave additive blending).
    r.SetState(kStateBlending, kBlendOff);
    r.BindTexture(slot);
    // Here the texture repeats by panel size and starts at the panel's corner: a 300-wide panel
    // samples u 0 to 2. The edges are drawn fully opaque.
    r.DrawQuad2D(x + 1, y + 1, w - 2, h - 2, 0, 0, w / kPanelRepeat, h / kPanelRepeat, brightness, brightness, brightness);
    Edges(x, y, x + w, y + h, Light(brightness), Dark(brightness), 1.0f);
    return MouseInside(x, y, x + w, y + h);
}

bool DrawImageButton(int slot, float x, float y, float w, float h, float brightness) {
    Renderer& r = UiRenderer();
    r.SetState(kStateBlending, kBlendAlpha);
    r.BindTexture(slot);
    // The whole texture is stretched over the rectangle and tinted by brightness.
    r.DrawQuad2D(x, y, w, h, 0, 0, 1, 1, brightness, brightness, brightness);
    r.SetState(kStateBlending, kBlendOff);
    return MouseInside(x, y, x + w, y + h);
}

bool DrawFrame(float x0, float y0, float x1, float y1, float brightness) {
    FrameBody(x0, y0, x1, y1, brightness, false);
    return MouseInside(x0, y0, x1, y1);
}

bool DrawRaisedFrame(float x0, float y0, float x1, float y1, float brightness) {
    FrameBody(x0, y0, x1, y1, brightness, true);
    return MouseInside(x0, y0, x1, y1);
}

bool TextButton(float x0, float y0, float x1, float y1, float brightness, const char* text) {
    // Hover is decided before drawing so that the frame lightens and the text turns yellow in the
    // same frame.
    const bool hovered = MouseInside(x0, y0, x1, y1);
    DrawRaisedFrame(x0, y0, x1, y1, hovered ? Light(brightness) : brightness);
    if (hovered)
        ButtonText(x0, y0, x1, y1, text, 1.0f, 0.9f, 0.0f);
    else
        ButtonText(x0, y0, x1, y1, text, 1, 1, 1);
    return hovered;
}

bool LabelBox(float x0, float y0, float x1, float y1, float brightness, const char* text) {
    const bool hovered = DrawFrame(x0, y0, x1, y1, brightness);
    ButtonText(x0, y0, x1, y1, text, 1, 1, 1);
    return hovered;
}

bool AccentButton(float x0, float y0, float x1, float y1, float brightness, const char* text) {
    const bool hovered = MouseInside(x0, y0, x1, y1);
    // Unhovered faces are lifted by 0.1; hovered ones by 0.3, capped at 1.
    DrawFrame(x0, y0, x1, y1, hovered ? std::min(brightness + 0.3f, 1.0f) : brightness + 0.1f);
    if (hovered)
        ButtonText(x0, y0, x1, y1, text, 1.0f, 0.9f, 0.0f);
    else
        ButtonText(x0, y0, x1, y1, text, 0.3f, 1.0f, 1.0f);
    return hovered;
}

bool MenuItem(const char* text, float virtualY) {
    if (!text) return false;
    const float s = UiScale(), fy = UiScaleY();
    const float centre = Width() * 0.5f;
    const float y = virtualY * fy;
    const float half = static_cast<float>(g_font.TextWidth(text) / 2);
    // Drawn 1.2 times larger and yellow when hovered; the top is taken from the zoomed glyph
    // height so the line stays centred on y.
    const bool hovered = MouseInside(centre - half, y - GlyphHeight() * fy * 0.5f, centre + half, y + GlyphHeight() * fy * 0.5f);
    const float zoom = hovered ? 1.2f : 1.0f;
    const int top = static_cast<int>(y - GlyphHeight() * zoom * fy * 0.5f);
    if (hovered)
        g_font.DrawTextCentered(static_cast<int>(centre), top, text, zoom * s, 1, 1, 0);
    else
        g_font.DrawTextCentered(static_cast<int>(centre), top, text, zoom * s, 1, 1, 1);
    return hovered;
}

bool DrawCenteredLine(const char* text, float virtualY) {
    return DrawCenteredLineAt(text, virtualY, Width() * 0.5f);
}

bool DrawCenteredLineAt(const char* text, float virtualY, float x) {
    if (!text) return false;
    const float fy = UiScaleY();
    // Reports no hover: both paths return false.
    g_font.DrawTextCentered(static_cast<int>(x), static_cast<int>(virtualY * fy - GlyphHeight() * fy * 0.5f), text, UiScale(), 1,
                            1, 1);
    return false;
}

bool SideMenuItem(const char* text, float virtualY) {
    return SideMenuText(text, virtualY, 1, 1, 1, true);
}

bool SideMenuLabel(const char* text, float virtualY) {
    // Blue, never yellow, and reported as not hovered.
    SideMenuText(text, virtualY, 0.0f, 0.5f, 0.9f, false);
    return false;
}

bool TextLink(float x, float y, const char* text) {
    if (!text) return false;
    const float s = UiScale();
    // The hover box starts at x, y (the text's top-left corner), spans the scaled text width and
    // one scaled glyph height, and is tested in whole pixels.
    const bool hovered = MouseInRect(static_cast<int>(x), static_cast<int>(y),
                                     static_cast<int>(x + static_cast<float>(g_font.TextWidth(text)) * s),
                                     static_cast<int>(y + GlyphHeight() * s));
    if (hovered)
        g_font.DrawText(static_cast<int>(x), static_cast<int>(y), text, s, 1, 1, 0);
    else
        g_font.DrawText(static_cast<int>(x), static_cast<int>(y), text, s, 1, 1, 1);
    return hovered;
}

bool DrawTextField(const char* label, const char* value, float virtualY, bool focused) {
    label = UiTextOr(label);
    value = UiTextOr(value);
    // Advanced once per call, so the blink rate follows how often the field is drawn.
    if (++g_blinkCounter > kBlinkPeriod) g_blinkCounter = 0;
    const bool cursorOn = g_blinkCounter <= kBlinkOn;
    const float s = UiScale(), fy = UiScaleY();
    const float y = virtualY * fy;
    const float zoom = focused ? 1.2f : 1.0f;
    char text[kWrapLineSize * 2 + 32];
    // The width is measured on the label, a space and a run of wide W glyphs, so it does not
    // change as the value is typed; the field is centred on the screen at that width and zoomed
    // 1.2 when focused.
    std::snprintf(text, sizeof text, "%s WWWWWWWWWWWWWWWWW", label);
    const float half = static_cast<float>(g_font.TextWidth(text)) * zoom * s * 0.5f;
    const float left = Width() * 0.5f - half, right = Width() * 0.5f + half;
    // The box spans one glyph height: the vertical scale once (it was applied twice).
    const float top = y - GlyphHeight() * fy * 0.5f, bottom = y + GlyphHeight() * fy * 0.5f;
    const bool hovered = MouseInside(left, top, right, bottom);

    Renderer& r = UiRenderer();
    std::snprintf(text, sizeof text, "%s ", label);
    r.SetState(kStateBlending, kBlendAdditive);
    r.BindTexture(kWhiteSlot);
    // The highlight starts after the label and its space, is 16 x s plus sixteen W's wide, and
    // runs from 3 fy above the box to 7 fy below it; additive at alpha 0.25.
    r.DrawQuad2DAlpha(left + static_cast<float>(g_font.TextWidth(text)) * zoom * s, top - fy * 3,
                      (16 * s + static_cast<float>(g_font.TextWidth("WWWWWWWWWWWWWWWW")) * s) * zoom, bottom - top + fy * 10, 0,
                      0, 1, 1, 1, 1, 1, 0.25f);
    r.SetState(kStateBlending, kBlendOff);

    // The underscore shows only while hovered and in the blink's on phase.
    std::snprintf(text, sizeof text, hovered && cursorOn ? "%s %s_" : "%s %s", label, value);
    const int textTop = static_cast<int>(y - GlyphHeight() * zoom * fy * 0.5f);
    if (hovered || focused)
        g_font.DrawText(static_cast<int>(left), textTop, text, zoom * s, 1, 1, 0);
    else
        g_font.DrawText(static_cast<int>(left), textTop, text, zoom * s, 1, 1, 1);
    return hovered;
}

int ShowMessageBox(const char* line1, const char* line2) {
    MessagePanel(325, 80);
    MessageBoxText(line1, line2, 1.0f);
    // The click may fall anywhere on the screen; taking it plays the sound and returns 1.
    return TakeClick() ? 1 : 0;
}

int ShowVersusBox(const char* line1, const char* line2) {
    const float s = UiScale();
    if (!IsNetworkGame(g_gameState)) {
        MessagePanel(425, 176);
        const float x = g_messageBoxCorner.x, y = g_messageBoxCorner.y;
        // Clamped to 0..5 so that any profile value picks one of the six avatar slots.
        const int white = std::clamp<int>(g_playerProfiles[0].avatar, 0, 5);
        const int black = std::clamp<int>(g_playerProfiles[1].avatar, 0, 5);
        DrawImageButton(kAvatarSlot + white, x + 20 * s, y + 24 * s, 128 * s, 128 * s, kPanelBrightness);
        DrawImageButton(kAvatarSlot + black, x + 702 * s, y + 24 * s, 128 * s, 128 * s, kPanelBrightness);
        // The texts keep between the two pictures.
        const float room = (702 - 148 - 2 * kMessageTextMargin) * s;
        // The 850-unit panel has pictures at 20 and 702 units, 128 wide; the texts get the 554
        // units between them less both margins, 522 x s.
        g_font.DrawTextCentered(static_cast<int>(x + 425 * s), static_cast<int>(y + 80 * s),
                                FitMiddle(UiTextOr(line1), room, s).c_str(), s, 1, 1, 1);
        g_font.DrawTextCentered(static_cast<int>(x + 425 * s), static_cast<int>(y + 112 * s),
                                FitMiddle(UiTextOr(line2), room, 0.8f * s).c_str(), 0.8f * s, 1, 1, 1);
    } else {
        MessagePanel(325, 80);
        MessageBoxText(line1, line2, 0.8f);
    }
    return TakeClick() ? 1 : 0;
}

int ShowConfirmBox(const char* line1, const char* line2, const char* buttonText) {
    MessagePanel(325, 128);
    MessageBoxText(line1, line2, 1.0f);
    // TakeClick runs first, so a click anywhere is taken and sounds even when the button is not
    // hovered; 1 only when hovered too.
    const bool hovered = MenuItem(UiTextOr(buttonText), 611.2f);
    return TakeClick() && hovered ? 1 : 0;
}

void DrawMouseCursor() {
    Cursor(kCursorSlot);
}

void DrawMouseCursorAlt() {
    Cursor(kCursorAltSlot);
}

void DrawArrowIcon(float x, float y) {
    Icon(kArrowIconSlot, x, y, 0, 0, 1, 1, IconHovered(x, y));
}

void DrawArrowIconFlipped(float x, float y) {
    // Swapped v coordinates flip the arrow vertically.
    Icon(kArrowIconSlot, x, y, 0, 1, 1, 0, IconHovered(x, y));
}

bool PrevArrowButton(float x, float y) {
    const bool hovered = IconHovered(x, y);
    Icon(kArrowButtonSlot, x, y, 0, 0, 1, 1, hovered);
    return hovered;
}

bool NextArrowButton(float x, float y) {
    const bool hovered = IconHovered(x, y);
    // Swapped u coordinates mirror the arrow horizontally.
    Icon(kArrowButtonSlot, x, y, 1, 0, 0, 1, hovered);
    return hovered;
}

bool TextEntryKey(int32_t character, int* length, char* buffer, int maximum) {
    // Free text allows space and apostrophe; login entry allows neither; file names allow only
    // letters, digits and the accented codes.
    return EditKey(character, length, buffer, maximum, [](int32_t c) {
        return IsAlphanumeric(c) || IsAccented(c) || IsOneOf(c, " '!?,\".():;/=-");
    });
}

bool FileNameEntryKey(int32_t character, int* length, char* buffer, int maximum) {
    return EditKey(character, length, buffer, maximum, [](int32_t c) { return IsAlphanumeric(c) || IsAccented(c); });
}

bool LoginEntryKey(int32_t character, int* length, char* buffer, int maximum) {
    return EditKey(character, length, buffer, maximum, [](int32_t c) {
        return IsAlphanumeric(c) || IsAccented(c) || IsOneOf(c, "!?,\"():;/=-");
    });
}

std::string FitEnd(const char* text, float room, float scale) {
    std::string kept = text ? text : "";
    // Too wide: characters are dropped from the front until "..." and the rest fit. With equal
    // glyphs and room for six, "abcdefgh" becomes "...fgh". If even "..." alone is too wide, it is
    // returned anyway.
    if (Fits(kept, room, scale)) return kept;
    while (!kept.empty() && !Fits(kCutMark + kept, room, scale)) kept.erase(0, 1);
    return kCutMark + kept;
}

std::string FitMiddle(const char* text, float room, float scale) {
    std::string start = text ? text : "";
    if (Fits(start, room, scale)) return start;
    // Split at the middle, with the extra character of an odd length going to the end. The longer
    // half loses a character each pass, the end on ties. With equal glyphs and room for eight,
    // "abcdefghij" ends as "abc...ij". When both halves run out, only "..." is left.
    std::string end = start.substr(start.size() / 2);
    start.resize(start.size() / 2);
    while (!(start.empty() && end.empty()) && !Fits(start + kCutMark + end, room, scale)) {
        if (start.size() > end.size())
            start.pop_back();
        else
            end.erase(0, 1);
    }
    return start + kCutMark + end;
}

int WrapText(const char* text, float maximumWidth, int maximumLines) {
    // Cleared first, so a null text leaves ten empty lines and returns 0; maximumLines is clamped
    // to 0..10.
    std::memset(g_wrapTextLines, 0, sizeof g_wrapTextLines);
    if (!text) return 0;
    maximumLines = std::clamp(maximumLines, 0, kWrapLines);
    const float s = UiScale();
    const size_t total = std::strlen(text);
    size_t position = 0;
    int lines = 0;
    char candidate[kWrapTextLast + 2];
    while (lines < maximumLines && position < total) {
        const size_t remaining = total - position;
        size_t length = std::min<size_t>(kWrapTextLast, remaining);
        // The line stops one character short of the first prefix (21 to 150 characters) whose
        // width reaches maximumWidth. If 41 characters reach it, the line takes 40, so no line has
        // fewer than 20 unless less text remains. If none reaches it, the line takes 150
        // characters or the rest.
        for (size_t n = kWrapTextFirst; n < kWrapTextLast; n++) {
            const size_t take = std::min(n + 1, remaining);
            std::memcpy(candidate, text + position, take);
            candidate[take] = '\0';
            if (static_cast<float>(g_font.TextWidth(candidate)) * s >= maximumWidth) {
                length = std::min(n, remaining);
                break;
            }
        }
        std::memcpy(g_wrapTextLines[lines], text + position, length);
        g_wrapTextLines[lines][length] = '\0';
        position += length;
        lines++;
    }
    return lines;
}

bool WrapTextShowsAll(const char* text, float maximumWidth, int maximumLines) {
    char kept[kWrapLines][kWrapLineSize];
    // Copied aside so that the trial wrap does not disturb the lines a caller is showing.
    std::memcpy(kept, g_wrapTextLines, sizeof kept);
    const int lines = WrapText(text, maximumWidth, maximumLines);
    size_t shown = 0;
    for (int i = 0; i < lines; i++) shown += std::strlen(g_wrapTextLines[i]);
    std::memcpy(g_wrapTextLines, kept, sizeof kept);
    // True when the lines together hold every character of the text.
    return shown == std::strlen(text);
}

int WrapWords(const char* text, float maximumWidth) {
    std::memset(g_wrapWordLines, 0, sizeof g_wrapWordLines);
    if (!text) return 0;
    const float s = UiScale();
    const size_t total = std::strlen(text);
    size_t position = 0;
    int lines = 0;
    char measured[kWrapWordsLast + 2];
    while (lines < kWrapLines && position < total) {
        const char* t = text + position;
        const size_t remaining = total - position;
        // Never past the text: a short rest is its own candidate.
        const size_t last = std::min<size_t>(kWrapWordsLast, remaining);
        size_t candidate = 0;
        // A break lies after a space or full stop, or at the end of the text. The search stops at
        // the first break whose text plus one more character is wider than maximumWidth, at any
        // full stop, or at the end. "Hello there. Bye." gives "Hello there." and then "Bye.".
        for (size_t n = std::min<size_t>(kWrapWordsFirst, remaining); n <= last && candidate == 0; n++) {
            const bool atEnd = n == remaining;
            const bool boundary = atEnd || t[n - 1] == ' ' || t[n - 1] == '.';
            if (!boundary) continue;
            const size_t take = std::min(n + 1, remaining);
            std::memcpy(measured, t, take);
            measured[take] = '\0';
            if (static_cast<float>(g_font.TextWidth(measured)) * s > maximumWidth || t[n - 1] == '.' || atEnd) candidate = n;
        }
        // A word longer than a line is cut where the search ended.
        if (candidate == 0) candidate = last;
        // The rest of the text is kept whole; otherwise the line ends after its last space or full stop.
        if (candidate < remaining && t[candidate - 1] != ' ' && t[candidate - 1] != '.') {
            // Only the fallback can end mid-word; it backs up to the last space or full stop, and
            // when there is none the word is cut at last.
            size_t cut = candidate;
            while (cut > 0 && t[cut - 1] != ' ' && t[cut - 1] != '.') cut--;
            if (cut > 0) candidate = cut;
        }
        // A leading space is consumed but left out of the line, as with " Bye." above.
        const size_t skip = t[0] == ' ' ? 1 : 0;
        const size_t length = candidate - std::min(skip, candidate);
        std::memcpy(g_wrapWordLines[lines], t + skip, length);
        g_wrapWordLines[lines][length] = '\0';
        position += candidate;
        lines++;
    }
    return lines;
}

void DrawPopupMessage(float bottom) {
    // The first call begins a hidden phase, so the message first shows after 121 seconds.
    const std::time_t now = CalendarTime();
    if (!g_popupStarted) {
        g_popupStarted = true;
        g_popupShown = false;
        g_popupPhaseStart = now;
    }
    // At most one switch per call, so after a long pause between calls the phase advances only
    // once.
    if (g_popupShown && now - g_popupPhaseStart >= kPopupShown) {
        g_popupShown = false;
        g_popupPhaseStart = now;
    } else if (!g_popupShown && now - g_popupPhaseStart >= kPopupHidden) {
        g_popupShown = true;
        g_popupPhaseStart = now;
    }
    if (!g_popupShown) return;
    const float s = UiScale(), w = Width();
    DrawPanel(kPanelSlot, 5, bottom - 120 * s, w - 265 * s, 115 * s, kPanelBrightness);
    const int lines = WrapWords(UiTextOr(g_uiText.POPUPMSG), w - 275 * s);
    for (int i = 0; i < lines; i++)
        g_font.DrawText(10, static_cast<int>(bottom - 115 * s + 20 * static_cast<float>(i) * s),
                        g_wrapWordLines[i], s, 1, 1, 0);
}

void ResetWidgetState() {
    // The next popup call starts over with a hidden phase.
    g_blinkCounter = 0;
    g_popupStarted = false;
    g_popupShown = false;
    g_popupPhaseStart = 0;
}
