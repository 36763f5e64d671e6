#pragma once
// Checked shader assembly rewritten as ARB_vertex_program and ARB_fragment_program text, keeping
// Direct3D's meaning of every instruction and modifier.
//
// What the text expects of the backend that loads it:
// - vertex constants c0..c95 are the vertex program's local parameters 0..95;
// - vertex inputs are the generic attributes that ProgramAttributeIndex gives for their usage;
// - the Direct3D clip-space position p is written as p + p * env[0] + p.w * env[1], where env[0] and
//   env[1] are the vertex program environment parameters 0 and 1; left at zero they keep p as it is,
//   a backend sets them to map Direct3D's depth range and origin onto its own;
// - a pixel shader's texld into rN samples texture unit N as a 2D texture; its constants are written
//   into the text (def values, zero otherwise).

#include <string>

#include "platform/d3dx/shader_asm.h"

std::string TranslateVertexShader(const AsmShader& shader);
std::string TranslatePixelShader(const AsmShader& shader);
