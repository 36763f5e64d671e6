#pragma once
// Checked shader assembly rewritten as ARB_vertex_program and ARB_fragment_program text, keeping
// Direct3D's meaning of every instruction and modifier.
//
// What the text expects of the backend that loads it (the GL backend's program conventions):
// - vertex constants c0..c95 are the vertex program's environment parameters 0..95, pixel shader
//   constants without a def the fragment program's environment parameters 0..7;
// - vertex inputs of usage index 0 are GL's conventional attributes (vertex.position, vertex.normal,
//   vertex.color, vertex.color.secondary, vertex.texcoord[n] for texture coordinate set n); the second
//   position and normal of a tweened vertex are generic attributes 6 and 7;
// - result.position is left in Direct3D's clip space, for the backend to place;
// - a pixel shader's texld into rN samples texture unit N as a 2D texture.

#include <string>

#include "platform/d3dx/shader_asm.h"

// The ARB binding a vertex shader input of this usage reads, or null for one no program can read.
const char* VertexInputBinding(BYTE usage, BYTE usageIndex);

std::string TranslateVertexShader(const AsmShader& shader);
std::string TranslatePixelShader(const AsmShader& shader);
