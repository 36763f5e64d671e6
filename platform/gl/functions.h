/*
 * Keeps one list of entry points as an X-macro, which is expanded here into null-initialised
 * pointer fields and in LoadGlFunctions into SDL lookups, so adding a name to the list both
 * declares and loads it. Callers reach GL through g_gl only after a context is current and
 * LoadGlFunctions has run; until then every field is null.
 */
#pragma once
// The OpenGL entry points past 1.1, fetched from the context once it is current.

#include <SDL2/SDL_opengl.h>

// Each entry pairs a function-pointer type from SDL's GL header with the exact GL function name.
// The name is stringised for the lookup, so it must match GL's symbol. The ARB program functions
// serve the assembly vertex and fragment programs that GlPrograms builds.
#define ORBIT_GL_FUNCTIONS(X)                                              \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                             \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTexture)              \
    X(PFNGLSECONDARYCOLORPOINTERPROC, glSecondaryColorPointer)             \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                         \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                   \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                         \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)               \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)         \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)           \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                       \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                 \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                       \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                 \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                         \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                 \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                           \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                 \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                     \
    X(PFNGLCLIPCONTROLPROC, glClipControl)                                 \
    X(PFNGLPROVOKINGVERTEXPROC, glProvokingVertex)                         \
    X(PFNGLDRAWRANGEELEMENTSBASEVERTEXPROC, glDrawRangeElementsBaseVertex) \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB)                           \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB)                     \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB)                           \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB)                       \
    X(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB)     \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB)           \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB)   \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB)

// Holds one pointer member per list entry, named as the GL function, so calls read
// g_gl.glBindFramebuffer(...).
struct GlFunctions {
#define ORBIT_GL_DECLARE(type, name) type name = nullptr;
    ORBIT_GL_FUNCTIONS(ORBIT_GL_DECLARE)
#undef ORBIT_GL_DECLARE
};

// Valid while a context made by GlContext is current.
extern GlFunctions g_gl;

// Fills g_gl from the current context; false when any entry point is missing.
bool LoadGlFunctions();
