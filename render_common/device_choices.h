#pragma once
// The choices device creation makes from what the adapter offers, the same in both programs.

#include <span>
#include <vector>

#include "platform/d3d9/types.h"

// The back buffer's size for a request: an exact match among the modes, else the last mode that grew in
// either dimension without being wider than asked. A request narrower than every mode keeps the request,
// since a 0 x 0 back buffer could never be made.
void ChooseScreenSize(const std::vector<D3DDISPLAYMODE>& modes, int width, int height, int* chosenWidth,
                      int* chosenHeight);

// The presentation interval of the "Synchro VBL" option: 1, 2 or 3 frames, any other value none.
UINT PresentationInterval(int synchro);

// Depth formats tried when no stencil is wanted or offered, in order, for the 16-bit mode (1) or another.
std::span<const D3DFORMAT> DepthFormatOrder(int mode);
D3DFORMAT StencilDepthFormat(int mode);

// The log text of a refused reset's result, or null for a result without one.
const char* ResetErrorText(HRESULT result);

// What a program writes to the 3D log at each step of a lost device's reset; null writes no line.
struct ResetLogTexts {
    const char* effectsLost;
    const char* buffersRelease;
    const char* backBufferRelease;
    const char* targetsRelease;
    const char* effectsReset;
    const char* buffersRestore;
    const char* effectsRestore;
    const char* targetsRestore;
};
