#pragma once
// The program's contact with the window system: the one window, the window procedure that turns
// messages into g_input, the one-message pump step every frame loop calls, and the frame timer that
// measures game time in ticks of 17 ms.

#include <cstdint>

#include "platform/win32/window.h"

inline constexpr int kTitleSize = 512;
inline constexpr const char* kTitleFile = "data/txt/nameofgame.ini";
// The title when the title file cannot be read.
inline constexpr const char* kDefaultTitle = "Orbit Chess 3D";

extern HWND g_mainWindow;
extern HINSTANCE g_instance;
// Set once a pump has taken the program's quit message, so that no later loop misses it.
extern uint8_t g_quitSeen;

// Entry point: opens the window and runs the game; the command line is not read.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, char* commandLine, int showCommand);
// WinMain's steps before the game runs: title, window class, desktop size, the window, the cleared key
// table and the start-up drain of the first messages. False when the window cannot be made.
bool OpenGameWindow(HINSTANCE instance, int showCommand);

LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Once a frame: drops the last frame's untaken character, then handles one waiting message, and the
// key messages behind it that cannot overwrite unread input; false once the program's quit message has
// been taken.
bool PumpMessage();

// Before the main menu is first shown: dispatches the messages still waiting from start-up (a quit among
// them is kept) and forgets the keys pressed and typed until now, so that an Escape pressed on the
// start-up pictures or while the board loads does not end the program from a menu not yet seen.
void ForgetStartUpKeys();

void StartTimer();
// Ticks of 17 ms since the last StartTimer or ElapsedTicks.
double ElapsedTicks();

// The music player as the window sees it: start-up wires it in once sound output runs, so that the
// shell does not depend on the sound system being built into every program and test.
struct MusicControl {
    void (*pause)() = nullptr;
    void (*resume)() = nullptr;
    bool (*running)() = nullptr;  // the player's running flag
};
extern MusicControl g_musicControl;

// Pauses the music when the window is minimized and resumes it when it is activated, while the
// sound-system option is on.
void OnActivate(uint8_t minimized, uint8_t activated);

// Removes every CR and LF of a text in place.
void StripLineBreaks(char* text);

// The title file's first line, plain or packed, cut to 511 characters; false, with the default title
// and a Trace, when the file cannot be read.
bool ReadTitleFile(const char* path, char (&title)[kTitleSize]);

// For tests: the window procedure's own caps-lock and shift states back to off.
void ResetKeyboardState();
