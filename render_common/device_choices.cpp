/*
 * Turns what the adapter offers and the program's options into the choices made when the device is
 * created: a back-buffer size from the display modes, a presentation interval, depth and stencil
 * formats by mode, and the log text of a refused reset. Each function stands alone and keeps no
 * state.
 */
#include "render_common/device_choices.h"

#include <array>

void ChooseScreenSize(const std::vector<D3DDISPLAYMODE>& modes, int width, int height, int* chosenWidth,
                      int* chosenHeight) {
    const UINT askedWidth = static_cast<UINT>(width);
    const UINT askedHeight = static_cast<UINT>(height);
    bool exact = false;
    UINT bestWidth = 0, bestHeight = 0;
    for (const D3DDISPLAYMODE& mode : modes) {
        if (mode.Width == askedWidth && mode.Height == askedHeight) exact = true;
        // A mode replaces the best when it is larger in either dimension and no wider than asked;
        // its height is not bounded. Asking 1024 x 768 among 640 x 480, 800 x 600 and 1280 x 1024
        // keeps 800 x 600.
        if ((mode.Width > bestWidth || mode.Height > bestHeight) && mode.Width <= askedWidth) {
            bestWidth = mode.Width;
            bestHeight = mode.Height;
        }
    }
    // An exact match keeps the request as given, as does a request narrower than every mode, which
    // leaves the best at 0.
    if (exact || bestWidth == 0 || bestHeight == 0) {
        *chosenWidth = width;
        *chosenHeight = height;
    } else {
        *chosenWidth = static_cast<int>(bestWidth);
        *chosenHeight = static_cast<int>(bestHeight);
    }
}

UINT PresentationInterval(int synchro) {
    switch (synchro) {
        case 1:
            return D3DPRESENT_INTERVAL_ONE;
        case 2:
            return D3DPRESENT_INTERVAL_TWO;
        case 3:
            return D3DPRESENT_INTERVAL_THREE;
        default:
            return D3DPRESENT_INTERVAL_IMMEDIATE;
    }
}

std::span<const D3DFORMAT> DepthFormatOrder(int mode) {
    // The orders are static so that the returned span still points at live storage after the call
    // returns.
    static constexpr std::array<D3DFORMAT, 3> kOrder16 = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D32};
    static constexpr std::array<D3DFORMAT, 3> kOrder32 = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D16};
    return mode == 1 ? std::span<const D3DFORMAT>(kOrder16) : std::span<const D3DFORMAT>(kOrder32);
}

D3DFORMAT StencilDepthFormat(int mode) {
    return mode == 1 ? D3DFMT_D15S1 : D3DFMT_D24S8;
}

const char* ResetErrorText(HRESULT result) {
    switch (result) {
        case D3DERR_DRIVERINTERNALERROR:
            return "drvier error";
        case D3DERR_INVALIDCALL:
            return "invalid call";
        case D3DERR_OUTOFVIDEOMEMORY:
            return "memory";
        case D3DERR_DEVICELOST:
            return "lost";
        default:
            return nullptr;
    }
}
