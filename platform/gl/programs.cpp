#include "platform/gl/programs.h"

#include "platform/gl/functions.h"

GLuint GlPrograms::Build(GLenum target, const std::string& text, bool* failed) {
    if (text.empty()) return 0;
    GLuint program = 0;
    g_gl.glGenProgramsARB(1, &program);
    g_gl.glBindProgramARB(target, program);
    g_gl.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                            text.data());
    GLint errorAt = -1;
    glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &errorAt);
    if (errorAt == -1) return program;
    const auto* message = reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB));
    lastError = message ? message : "program refused";
    glGetError();  // the refusal also raised INVALID_OPERATION: not a fault of what follows
    g_gl.glDeleteProgramsARB(1, &program);
    *failed = true;
    return 0;
}

bool GlPrograms::Bind(const ProgramBinding& binding, Bound* bound) {
    auto it = built_.find(binding.id);
    if (it == built_.end()) {
        Built built;
        built.vertex = Build(GL_VERTEX_PROGRAM_ARB, binding.vertexProgram, &built.failed);
        built.fragment = Build(GL_FRAGMENT_PROGRAM_ARB, binding.fragmentProgram, &built.failed);
        it = built_.emplace(binding.id, built).first;
    }
    const Built& built = it->second;
    *bound = {};
    if (built.failed) return false;
    if (built.vertex) {
        glEnable(GL_VERTEX_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_VERTEX_PROGRAM_ARB, built.vertex);
        for (GLuint i = 0; i < binding.vertexConstants.size(); ++i)
            g_gl.glProgramEnvParameter4fvARB(GL_VERTEX_PROGRAM_ARB, i, binding.vertexConstants[i].data());
        bound->vertex = true;
    }
    if (built.fragment) {
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        g_gl.glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, built.fragment);
        for (GLuint i = 0; i < binding.fragmentConstants.size(); ++i)
            g_gl.glProgramEnvParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, i, binding.fragmentConstants[i].data());
        bound->fragment = true;
    }
    return true;
}

void GlPrograms::Discard(std::uint64_t id) {
    auto it = built_.find(id);
    if (it == built_.end()) return;
    if (it->second.vertex) g_gl.glDeleteProgramsARB(1, &it->second.vertex);
    if (it->second.fragment) g_gl.glDeleteProgramsARB(1, &it->second.fragment);
    built_.erase(it);
}

void GlPrograms::Destroy() {
    while (!built_.empty()) Discard(built_.begin()->first);
}
