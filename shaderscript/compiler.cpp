/*
 * Manages the compiler's lifetime and its failures. Fail keeps only the first error, preferring a
 * cut text the helpers found earlier, and traces it. Reset clears one compile's output, registers
 * and texts but keeps texture names, macros and CPU programs. Release frees all of these as well,
 * and the destructor calls it.
 */
#include "shaderscript/compiler.h"

#include <cstdio>
#include <cstdlib>

#include "engine/trace.h"
#include "shaderscript/text.h"

ShaderScriptCompiler::ShaderScriptCompiler() {
    for (RenderStateBlock& block : renderStates) ResetRenderStateBlock(block);
}

ShaderScriptCompiler::~ShaderScriptCompiler() {
    Release();
}

void ShaderScriptCompiler::Fail(const char* message) {
    // Later messages are dropped, so errorText always holds the first fault.
    if (failed) return;
    failed = true;
    // A cut text found earlier by the text helpers is the first fault of the compile.
    const char* pending = TextFault();
    snprintf(errorText, sizeof errorText, "%s", pending ? pending : message);
    Trace(errorText);
}

namespace {

// Nulling the pointer lets Reset and Release run one after another without freeing a text twice.
void FreeText(char*& text) {
    free(text);
    text = nullptr;
}

// The per-compile texts that both Reset and Release give back.
void FreeCompileTexts(ShaderScriptCompiler& c) {
    for (RegisterNamePair& pair : c.vertexMap) {
        FreeText(pair.scriptName);
        FreeText(pair.registerText);
    }
    for (RegisterNamePair& pair : c.pixelMap) {
        FreeText(pair.scriptName);
        FreeText(pair.registerText);
    }
    for (int r = 0; r < kConstRegisterCount; r++) {
        FreeText(c.defineNames[r]);
        FreeText(c.constTexts[r]);
    }
    for (int i = 0; i < kPsConstCount; i++) {
        FreeText(c.psConstNames[i]);
        FreeText(c.psConstTexts[i]);
    }
}

}  // namespace

// Texture names, macros, CPU programs and the failed flag outlive Reset. defineKinds is cleared
// only after the names are freed.
void ShaderScriptCompiler::Reset() {
    ClearSymbolCache();
    symbolCache.Clear();
    effectLines.Clear();
    for (int p = 0; p < kPassSlots; p++) {
        arbPassLines[p].Clear();
        arbPixelLines[p].Clear();
        arbTempLines[p].Clear();
    }
    arbHeaderLines.Clear();
    arbTrailerLines.Clear();
    nextConstRegister = 0;
    vertexMapCount = 0;
    pixelMapCount = 0;
    tempBase = 0;
    ResetRenderStateBlock(g_renderStateBlock);
    for (RenderStateBlock& block : renderStates) ResetRenderStateBlock(block);
    FreeCompileTexts(*this);
    for (int r = 0; r < kConstRegisterCount; r++) defineKinds[r] = 0;
}

// Frees everything the record owns, so that deleting it afterwards leaks nothing.
void ShaderScriptCompiler::Release() {
    // CPU programs give back their buffers before they are deleted, and the pointer to the current
    // program is cleared with them.
    for (char*& name : textureNames) FreeText(name);
    textureCount = 0;
    for (RenderStateBlock& block : renderStates) ResetRenderStateBlock(block);
    for (int p = 0; p < kPassSlots; p++) {
        if (cpuPrograms[p]) {
            cpuPrograms[p]->FreeBuffers();
            delete cpuPrograms[p];
            cpuPrograms[p] = nullptr;
        }
        arbPassLines[p].Clear();
        arbTempLines[p].Clear();
        arbPixelLines[p].Clear();
    }
    cpuProgram = nullptr;
    symbolCache.Clear();
    effectLines.Clear();
    arbHeaderLines.Clear();
    arbTrailerLines.Clear();
    macroSymbolCache.Clear();
    macros.Clear();
    FreeCompileTexts(*this);
    vertexMapCount = pixelMapCount = 0;
}
