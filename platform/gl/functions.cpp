/*
 * Resolves each listed entry point through SDL into g_gl.
 */
#include "platform/gl/functions.h"

#include <SDL2/SDL.h>

GlFunctions g_gl;

bool LoadGlFunctions() {
    // A null lookup clears this, but the remaining entries are still loaded.
    bool complete = true;
#define ORBIT_GL_LOAD(type, name)                                     \
    g_gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name)); \
    if (!g_gl.name) complete = false;
    ORBIT_GL_FUNCTIONS(ORBIT_GL_LOAD)
#undef ORBIT_GL_LOAD
    return complete;
}
