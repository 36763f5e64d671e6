/*
 * Opens an SDL OpenGL compatibility context with 24-bit depth, 8-bit stencil and double buffering,
 * on the window it is given or on a hidden window it makes itself. It refuses the context unless
 * every required extension and entry point is there. Close releases only what Open acquired, and
 * it runs at the start of Open and on each failure, so a failed Open leaves nothing open behind
 * it.
 */
#include "platform/gl/context.h"

#include "platform/gl/functions.h"

namespace {

// The fixed function and the translated shaders both need these; clip control gives Direct3D's
// depth range and top-left origin to fixed-function and program output alike.
constexpr const char* kRequiredExtensions[] = {
    "GL_ARB_vertex_program", "GL_ARB_fragment_program", "GL_ARB_framebuffer_object",
    "GL_ARB_clip_control",   "GL_ARB_sampler_objects",  "GL_ARB_vertex_array_bgra",
};

}  // namespace

bool GlContext::Open(SDL_Window* window, int width, int height) {
    // Reopening first releases whatever an earlier Open acquired.
    Close();
    if (!window) {
        // The video subsystem is started only when this class has to make its own window, and the
        // flag makes Close quit it just once.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        videoStarted_ = true;
    }
    // SDL reads these attributes when it creates the window and the context, so they are set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!window) {
        ownWindow_ = SDL_CreateWindow("", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                      SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!ownWindow_) {
            Close();
            return false;
        }
        window = ownWindow_;
    }
    window_ = window;
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        Close();
        return false;
    }
    for (const char* extension : kRequiredExtensions) {
        if (!SDL_GL_ExtensionSupported(extension)) {
            SDL_SetError("OpenGL lacks %s", extension);
            Close();
            return false;
        }
    }
    // SDL_GL_CreateContext made the context current, which is where the entry points are loaded
    // from.
    if (!LoadGlFunctions()) {
        SDL_SetError("OpenGL lacks an entry point");
        Close();
        return false;
    }
    return true;
}

void GlContext::Close() {
    if (context_) {
        // The context is made non-current before it is deleted.
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        context_ = nullptr;
    }
    if (ownWindow_) SDL_DestroyWindow(ownWindow_);
    ownWindow_ = nullptr;
    window_ = nullptr;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
    // Forgets the interval, so the first Swap after a reopen sets it again.
    interval_ = -1;
}

void GlContext::MakeCurrent() const {
    // Skips the SDL call when the context is already current.
    if (context_ && SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
}

void GlContext::DrawableSize(int* width, int* height) const {
    SDL_GL_GetDrawableSize(window_, width, height);
}

void GlContext::Swap(int interval) {
    // The swap interval is set only when it changes.
    if (interval != interval_) {
        SDL_GL_SetSwapInterval(interval);
        interval_ = interval;
    }
    SDL_GL_SwapWindow(window_);
}
