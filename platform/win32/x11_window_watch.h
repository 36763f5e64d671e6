#pragma once
// On the X11 video driver, the X window behind a game window can be destroyed from outside (a window
// manager's kill, xkill). Xlib's default answer to the next request on it is to print the error and end
// the process with status 1; the watch takes those errors instead and reports the window as closed, so
// that the game ends the way its close box would end it.

struct SDL_Window;

// Starts watching the X window behind the SDL window; nothing on any other video driver.
void WatchX11Window(SDL_Window* window);
// Stops watching it, after the SDL window is destroyed.
void UnwatchX11Window(SDL_Window* window);
// True once for a watched window whose X window went away.
bool TakeLostX11Window(SDL_Window* window);
