#pragma once
// An OpenGL compatibility-profile context on the game's SDL window, or on a hidden window of its own
// when the device was given none (tests, tools).

#include <SDL2/SDL.h>

class GlContext {
public:
    GlContext() = default;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;
    ~GlContext() { Close(); }

    // False, with the reason in SDL_GetError, when no context with the needed extensions opens.
    bool Open(SDL_Window* window, int width, int height);
    void Close();
    bool IsOpen() const { return context_ != nullptr; }
    void MakeCurrent() const;
    // The drawable's size in pixels.
    void DrawableSize(int* width, int* height) const;
    // interval: 0 shows at once, n waits for n vertical blanks where the driver allows it.
    void Swap(int interval);

private:
    SDL_Window* window_ = nullptr;
    SDL_Window* ownWindow_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool videoStarted_ = false;
    int interval_ = -1;
};
