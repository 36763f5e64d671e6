/*
 * Builds assembly vertex and fragment programs through the ARB program extension and mirrors what
 * GL has bound and loaded, so repeated calls skip GL work. Prepare builds a binding's texts once
 * and caches them by binding id, together with a failure flag. Use enables and binds the programs
 * and loads their constants. Discard and Destroy delete programs, first switching a target off if
 * the program being deleted is in force. Build rebinds the program that was in force, so the
 * cached InForce state stays true.
 */
#include "platform/gl/programs.h"

#include <cmath>
#include <cstring>

#include "platform/gl/functions.h"

GLuint GlPrograms::Build(GLenum target, const std::string& text) {
    GLuint program = 0;
    g_gl.glGenProgramsARB(1, &program);
    g_gl.glBindProgramARB(target, program);
    g_gl.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                            text.data());
    // GL reports the offset of the first bad character here, or -1 when the text was accepted.
    GLint errorAt = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorAt);
    if (errorAt != -1) {
        const auto* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
        lastError = message ? message : "program refused";
        glGetError();  // the refusal also raised INVALID_OPERATION: not a fault of what follows
        g_gl.glDeleteProgramsARB(1, &program);
        program = 0;
    }
    // Binding the new program displaced the one in force; rebinding it keeps InForce accurate.
    g_gl.glBindProgramARB(target, InForceFor(target).program);
    return program;
}

bool GlPrograms::Prepare(const ProgramBinding& binding, Bound* bound) {
    auto it = built_.find(binding.id);
    if (it == built_.end()) {
        Built built;
        for (auto [target, text, program] :
             {std::tuple{GL_VERTEX_PROGRAM_ARB, &binding.vertexProgram, &built.programs.vertex},
              {GL_FRAGMENT_PROGRAM_ARB, &binding.fragmentProgram, &built.programs.fragment}}) {
            if (text->empty()) continue;
            *program = Build(target, *text);
            // A failed text is cached too, so later Prepare calls for this id return false without
            // rebuilding.
            if (!*program) built.failed = true;
        }
        it = built_.emplace(binding.id, built).first;
    }
    *bound = it->second.programs;
    return !it->second.failed;
}

void GlPrograms::Use(const Bound& bound, const ProgramBinding* binding) {
    UseProgram(GL_VERTEX_PROGRAM_ARB, bound.vertex);
    UseProgram(GL_FRAGMENT_PROGRAM_ARB, bound.fragment);
    if (!binding) return;
    if (!binding->vertexProgram.empty()) LoadEnv(GL_VERTEX_PROGRAM_ARB, binding->vertexConstants);
    if (!binding->fragmentProgram.empty()) LoadEnv(GL_FRAGMENT_PROGRAM_ARB, binding->fragmentConstants);
}

void GlPrograms::UseProgram(GLenum target, GLuint program) {
    InForce& current = InForceFor(target);
    if (program == current.program) return;
    if (!program) {
        glDisable(target);
    } else {
        // Only switching from off needs glEnable; going from one program to another is just a
        // rebind.
        if (!current.program) glEnable(target);
        g_gl.glBindProgramARB(target, program);
    }
    current.program = program;
}

void GlPrograms::LoadEnv(GLenum target, std::span<const std::array<float, 4>> values) {
    std::vector<std::array<float, 4>>& loaded = InForceFor(target).env;
    // New slots start as NaN, which differs bytewise from ordinary values, so their first load
    // reaches GL.
    if (loaded.size() < values.size()) loaded.resize(values.size(), {NAN, NAN, NAN, NAN});
    for (size_t i = 0; i < values.size(); ++i) {
        // Bytes are compared rather than floats, so a NaN value, which never equals itself as a
        // float, still matches once it is loaded.
        if (std::memcmp(loaded[i].data(), values[i].data(), sizeof(values[i])) == 0) continue;
        g_gl.glProgramEnvParameter4fvARB(target, static_cast<GLuint>(i), values[i].data());
        loaded[i] = values[i];
    }
}

void GlPrograms::Discard(std::uint64_t id) {
    auto it = built_.find(id);
    if (it == built_.end()) return;
    const Bound& built = it->second.programs;
    for (auto [target, program] :
         {std::pair{GL_VERTEX_PROGRAM_ARB, built.vertex}, {GL_FRAGMENT_PROGRAM_ARB, built.fragment}}) {
        if (!program) continue;
        if (InForceFor(target).program == program) UseProgram(target, 0);
        g_gl.glDeleteProgramsARB(1, &program);
    }
    built_.erase(it);
}

void GlPrograms::Destroy() {
    while (!built_.empty()) Discard(built_.begin()->first);
    UseProgram(GL_VERTEX_PROGRAM_ARB, 0);
    UseProgram(GL_FRAGMENT_PROGRAM_ARB, 0);
    vertex_.env.clear();
    fragment_.env.clear();
}
