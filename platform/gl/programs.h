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

#include <cstdint>
#include <string>
#include <unordered_map>

#include <SDL2/SDL_opengl.h>

#include "platform/d3d9/backend.h"

class GlPrograms {
public:
    struct Bound {
        bool vertex = false;
        bool fragment = false;
    };
    // Binds the binding's programs and loads its constants; false when a text does not build (the
    // draw is then dropped), with GL's message in lastError.
    bool Bind(const ProgramBinding& binding, Bound* bound);
    void Discard(std::uint64_t id);
    void Destroy();
    std::string lastError;

private:
    struct Built {
        GLuint vertex = 0;
        GLuint fragment = 0;
        bool failed = false;
    };
    GLuint Build(GLenum target, const std::string& text, bool* failed);

    std::unordered_map<std::uint64_t, Built> built_;
};
