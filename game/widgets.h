#pragma once
// The immediate-mode interface widgets: each call draws through the interface font's renderer and
// reports whether the mouse of g_input is over it. Widgets scale horizontally by s = width / 1280 and
// place rows at a virtual y in a 1024-high space (pixel y = virtual y x height / 1024).

#include <cstdint>
#include <string>

struct Renderer;

inline constexpr int kPanelSlot = 5;
inline constexpr int kCursorSlot = 2;
inline constexpr int kCursorAltSlot = 3;
inline constexpr int kArrowIconSlot = 4;
inline constexpr int kClockSlot = 6;
inline constexpr int kArrowButtonSlot = 7;
inline constexpr int kWhiteSlot = 50;
inline constexpr int kAvatarSlot = 500;  // + avatar index 0..5
inline constexpr int kWrapLines = 10;
inline constexpr int kWrapLineSize = 512;

// The renderer the interface draws with: the font's.
Renderer& UiRenderer();
float UiScale();        // s
float UiButtonScale();  // the framed buttons' text scale, width / 1550
float UiScaleY();       // fy

bool MouseInRect(int x0, int y0, int x1, int y1);

// A press of the left button is reported once: the first caller to take it gets true and every later
// caller sees no click until the window reports the next press; a dialog's drag lasts while its press
// stays untaken. Taking marks the press in g_input and leaves the button as the window gave it.
// TakeClick plays the click sound.
bool ClickWaiting();
bool TakeClick();
bool TakeSilentClick();

// A dialog panel's size in the interface's units: drawn at UiScale.
struct DialogSize {
    float width = 0.0f;
    float height = 0.0f;
};
// How a centred panel's corner is kept: as it falls, or cut down to whole pixels.
enum class DialogCorner { kExact, kWholePixels };
// The one dialog panel (g_dialogPanel) opened centred on the back buffer at its scaled size, with no
// drag under way.
void OpenDialogPanel(DialogSize size, DialogCorner corner = DialogCorner::kExact);
// The panel put back at a corner it had before, with no drag under way.
void PlaceDialogPanel(float x, float y);

// The open dialog (g_dialogPanel) dragged by its title bar: a waiting press over the title bar starts
// the drag, which follows the mouse while the press stays untaken. NoClick (the drag ended) when no
// click waits, Click when a click waits for the dialog's own buttons. A drag ends here or when a panel
// is opened or placed.
enum class DialogDrag { kNoClick, kDragging, kClick };
DialogDrag DragDialog(bool overTitleBar);

bool DrawPanel(int slot, float x, float y, float w, float h, float brightness);
bool DrawImageButton(int slot, float x, float y, float w, float h, float brightness);
bool DrawFrame(float x0, float y0, float x1, float y1, float brightness);
bool DrawRaisedFrame(float x0, float y0, float x1, float y1, float brightness);
bool TextButton(float x0, float y0, float x1, float y1, float brightness, const char* text);
bool LabelBox(float x0, float y0, float x1, float y1, float brightness, const char* text);
bool AccentButton(float x0, float y0, float x1, float y1, float brightness, const char* text);

bool MenuItem(const char* text, float virtualY);
bool DrawCenteredLine(const char* text, float virtualY);
bool DrawCenteredLineAt(const char* text, float virtualY, float x);
bool SideMenuItem(const char* text, float virtualY);
bool SideMenuLabel(const char* text, float virtualY);
bool TextLink(float x, float y, const char* text);
bool DrawTextField(const char* label, const char* value, float virtualY, bool focused);

int ShowMessageBox(const char* line1, const char* line2);
int ShowVersusBox(const char* line1, const char* line2);
int ShowConfirmBox(const char* line1, const char* line2, const char* buttonText);

void DrawMouseCursor();
void DrawMouseCursorAlt();
void DrawArrowIcon(float x, float y);
void DrawArrowIconFlipped(float x, float y);
bool PrevArrowButton(float x, float y);
bool NextArrowButton(float x, float y);

// Apply one typed character to an edit buffer of room maximum + 1; true for Enter on a non-empty
// buffer. Letters are lowered while g_input's shifted flag is 0.
bool TextEntryKey(int32_t character, int* length, char* buffer, int maximum);
bool FileNameEntryKey(int32_t character, int* length, char* buffer, int maximum);
bool LoginEntryKey(int32_t character, int* length, char* buffer, int maximum);

extern char g_wrapTextLines[kWrapLines][kWrapLineSize];
extern char g_wrapWordLines[kWrapLines][kWrapLineSize];
// Cuts the text into lines without regard to words; at most ten lines.
int WrapText(const char* text, float maximumWidth, int maximumLines);
// Whether WrapText shows the whole text in that many lines; the lines WrapText made before are kept.
bool WrapTextShowsAll(const char* text, float maximumWidth, int maximumLines);
// Cuts the text at spaces and full stops into at most ten lines.
int WrapWords(const char* text, float maximumWidth);
// The text as it fits in room pixels drawn at scale: whole when it fits, else both its ends (FitMiddle:
// names that share a long start stay apart) or its end (FitEnd, for a line being typed) with "..."
// where the rest was cut.
std::string FitMiddle(const char* text, float room, float scale);
std::string FitEnd(const char* text, float room, float scale);
// The script's POPUPMSG for 21 seconds every two minutes of calendar time, on a panel whose foot lies
// 5 x s above bottom: the screen's height, or the top of what must stay seen below the panel.
void DrawPopupMessage(float bottom);
// For tests: the popup's and the text field's state back to the start.
void ResetWidgetState();
