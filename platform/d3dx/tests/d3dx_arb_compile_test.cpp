// The translated programs must be accepted by the GL driver the game runs on, whatever the backend
// later does with them.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <string>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/arb_translate.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/d3dx/tests/d3dx_effect_texts.h"

namespace {

// Fixture that opens a real OpenGL context through SDL to test translated programs. Every SetUp
// step skips the test instead of failing when no display, window, context or ARB entry point is
// present.
class ArbCompileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // videoUp_ is set only after the subsystem starts, so TearDown shuts down only what SetUp
        // started. TearDown also runs after a skip.
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        videoUp_ = true;
        // ARB assembly programs belong to the compatibility profile, and the attribute must be set
        // before the window and context are made.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        window_ = SDL_CreateWindow("arb", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!window_) GTEST_SKIP() << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) GTEST_SKIP() << SDL_GetError();
        // The entry points come from the context that SDL_GL_CreateContext made current.
        genPrograms_ = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"));
        deletePrograms_ =
            reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glDeleteProgramsARB"));
        bindProgram_ = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"));
        programString_ =
            reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"));
        if (!genPrograms_ || !deletePrograms_ || !bindProgram_ || !programString_)
            GTEST_SKIP() << "no ARB program entry points";
    }
    // Each step is guarded because a skip in SetUp can leave any later object unmade.
    void TearDown() override {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The driver's complaint, or empty when it takes the text.
    std::string Compile(const std::string& text) {
        // The program header picks the target. Any text that does not start with "!!ARBvp" is
        // compiled as a fragment program.
        const GLenum target = text.starts_with("!!ARBvp") ? GL_VERTEX_PROGRAM_ARB : GL_FRAGMENT_PROGRAM_ARB;
        GLuint id = 0;
        genPrograms_(1, &id);
        bindProgram_(target, id);
        // Pending GL errors are drained so an earlier call's error is not blamed on this program.
        while (glGetError() != GL_NO_ERROR) {}
        programString_(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.data());
        std::string complaint;
        // When loading fails, the driver's error string and the byte position of the fault are
        // added to the full text, so a failing expectation shows where the driver stopped.
        if (glGetError() != GL_NO_ERROR) {
            GLint position = -1;
            glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
            complaint = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
            complaint += " at " + std::to_string(position) + " in\n" + text;
        }
        // The program object is deleted on both paths, so each call leaves nothing behind.
        deletePrograms_(1, &id);
        return complaint;
    }

    bool videoUp_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    PFNGLGENPROGRAMSARBPROC genPrograms_ = nullptr;
    PFNGLDELETEPROGRAMSARBPROC deletePrograms_ = nullptr;
    PFNGLBINDPROGRAMARBPROC bindProgram_ = nullptr;
    PFNGLPROGRAMSTRINGARBPROC programString_ = nullptr;
};

TEST_F(ArbCompileTest, EveryInstructionAndModifierTranslatesToAnAcceptedProgram) {
    // The vertex text exercises relative addressing through a0, negated and swizzled sources,
    // write masks, and the matrix macros.
    const char* vertex =
        "vs.1.1\n"
        "dcl_position v0\ndcl_blendweight v1\ndcl_blendindices v2\ndcl_normal v3\ndcl_color0 v5\ndcl_color1 "
        "v6\n"
        "dcl_texcoord0 v7\ndcl_texcoord3 v10\ndcl_position1 v11\ndcl_normal1 v12\n"
        "mov a0.x, v1.x\nmov r0, c[a0.x + 5]\nadd r1, r0, -c[70+a0.x]\nm4x4 oT0, r1, c[a0.x+62]\n"
        "log r2.x, -v3.y\nexp r3, r2.x\nexpp r4.y, r3.x\nlit r5, r4\nrsq r6, r5.y\nrcp r7, r6\n"
        "sge r8, r7, c1.x\nslt r9, r8, c2\nmin r10, r9, v7.xyxy\nmax r11, r10, -r9.w\nmad r0, v5, v6, v2\n"
        "sub r1, v11, v12\ndp4 r2.w, r1, v10\nmul oD0, r11, r0\nmov oD1.xw, r2\nm3x3 oT1.xyz, v3, c8\n"
        "m4x4 oPos, v0, c4\n";
    // The pixel text uses a ps.1.4 phase, source modifiers such as _bx2, _x2 and 1-, and result
    // modifiers such as _sat and _x2.
    const char* pixel =
        "ps.1.4\ndef c0, 0.04,0.04,0.04,0\ntexld r3, t0\ntexcrd r1.rgb, t3\ntexcrd r2, t5\n"
        "mul r4.rgb, c0, r3.a_bx2\nmad r2.rgb, r4, r1, r2\nphase\ntexld r0, r2\ntexld r4, r2\ntexld r1, t1\n"
        "texld r5, t2\nmul r0, r0, r1\nmul r0, r0, v0\ndp3_sat r3, r4_bx2, r5_bx2\nmul_x2 r0.rgb, r0, r3\n"
        "mul r0.a, 1-r0.a, r3.r\ncnd r5, r0, r1_x2, -v1\ncmp_sat r0, r5, r0, r1\nlrp r0.rgb, v0.a, r0, c1\n";
    for (auto [text, kind] : {std::pair{vertex, ShaderKind::Vertex}, std::pair{pixel, ShaderKind::Pixel}}) {
        AsmShader shader;
        std::string error;
        ASSERT_TRUE(AssembleShader(text, 1, kind, &shader, &error)) << error;
        const std::string arb =
            kind == ShaderKind::Vertex ? TranslateVertexShader(shader) : TranslatePixelShader(shader);
        // An empty complaint means the driver took the program.
        EXPECT_EQ(Compile(arb), "");
    }
}

TEST_F(ArbCompileTest, EveryPassOfTheTestEffectsCompiles) {
    // The effects are built on the null backend, while the programs they translate are compiled by
    // the real driver opened in SetUp.
    NullBackend backend;
    SetD3D9Backend(&backend);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
        D3D_OK);
    int programs = 0;
    for (const char* text : {kCompiledEffect, kCompiledDeclEffect, kEnvironmentEffect, kLightmapBumpEffect,
                             kShadowEffect, kParallaxEffect}) {
        ID3DXEffect* effect = nullptr;
        ASSERT_EQ(D3DXCreateEffect(device, text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0,
                                   nullptr, &effect, nullptr),
                  D3D_OK);
        // Up to 8 techniques and 4 passes are scanned. PassPrograms gives null where no such pass
        // exists, and a pass can leave one stage empty for fixed function.
        for (UINT t = 0; t < 8; ++t) {
            for (UINT p = 0; p < 4; ++p) {
                const ProgramBinding* binding = effect->PassPrograms(t, p);
                if (!binding) continue;
                for (const std::string* program : {&binding->vertexProgram, &binding->fragmentProgram}) {
                    if (program->empty()) continue;
                    EXPECT_EQ(Compile(*program), "");
                    ++programs;
                }
            }
        }
        effect->Release();
    }
    // The minimum count keeps the test from passing when no programs are found at all.
    EXPECT_GE(programs, 8);
    device->Release();
    d3d->Release();
    SetD3D9Backend(nullptr);
}

}  // namespace
