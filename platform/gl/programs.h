#pragma once
// The vertex and fragment programs an effect pass binds, built once per binding id.
//
// What a program text may rely on:
// - vertex inputs: vertex.position, vertex.normal, vertex.color, vertex.color.secondary and
//   vertex.texcoord[n] carry the elements of usage index 0 (texture coordinates: usage index n);
//   vertex.attrib[6] and vertex.attrib[7] carry POSITION and NORMAL of usage index 1 (tweening);
// - constants: vertexConstants are program.env[0..95] of the vertex program, fragmentConstants
//   program.env[0..7] of the fragment program;
// - result.position is in Direct3D's clip space (depth 0 to w, y up): the backend's clip conventions
//   place it;
// - the fragment program samples stage n's texture as texture[n], 2D, with stage n's sampler states.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <SDL2/SDL_opengl.h>

#include "platform/d3d9/backend.h"

class GlPrograms {
public:
    // The programs a draw runs; 0 where fixed-function work stands in.
    struct Bound {
        GLuint vertex = 0;
        GLuint fragment = 0;
    };
    // The binding's programs, built on first use; false when a text does not build (the draw is then
    // dropped), with GL's message in lastError.
    bool Prepare(const ProgramBinding& binding, Bound* bound);
    // Builds a program text for GL_VERTEX_PROGRAM_ARB or GL_FRAGMENT_PROGRAM_ARB: 0, with GL's message
    // in lastError, when it does not build. The program in force stays in force.
    GLuint Build(GLenum target, const std::string& text);
    // Puts the programs in force, and the binding's constants where it has programs of its own.
    void Use(const Bound& bound, const ProgramBinding* binding);
    void Discard(std::uint64_t id);
    void Destroy();
    std::string lastError;

private:
    struct Built {
        Bound programs;
        bool failed = false;
    };
    // What GL holds for one target. A software driver revalidates its shaders after every change of
    // program or constant, so only changes reach GL.
    struct InForce {
        GLuint program = 0;                     // 0: the target's programs are off
        std::vector<std::array<float, 4>> env;  // program.env[0..size), as loaded
    };
    InForce& InForceFor(GLenum target) { return target == GL_VERTEX_PROGRAM_ARB ? vertex_ : fragment_; }
    void UseProgram(GLenum target, GLuint program);
    void LoadEnv(GLenum target, std::span<const std::array<float, 4>> values);

    std::unordered_map<std::uint64_t, Built> built_;
    InForce vertex_, fragment_;
};
