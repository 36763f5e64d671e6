#include "render_shared/screenshot.h"

#include "engine/trace.h"
#include "renderer_interface.h"

bool WriteScreenshot(RenderSurface* backBuffer, D3DFORMAT format, int width, int height, const char* prefix) {
    if (!backBuffer || !ScreenshotSourceValid(format, width, height)) {
        Trace("Screenshot: no back buffer to read");
        return false;
    }
    std::string name;
    if (!NextScreenshotName(prefix, &name)) {
        Trace("Screenshot: every name of the series is taken");
        return false;
    }
    // Only the screen's rectangle is locked, so a back buffer smaller than the screen fails the lock
    // instead of being read past its end.
    const RECT area{0, 0, width, height};
    D3DLOCKED_RECT locked{};
    if (FAILED(backBuffer->LockRect(&locked, &area, D3DLOCK_READONLY))) {
        Trace("Screenshot: the back buffer cannot be locked");
        return false;
    }
    const bool written = WriteScreenshotFile(name, format, static_cast<const std::uint8_t*>(locked.pBits),
                                             locked.Pitch, width, height);
    backBuffer->UnlockRect();
    return written;
}

void Renderer::SaveScreenshot(const char* prefix) {
    WriteScreenshot(backBuffer, backBufferFormat, screenWidth, screenHeight, prefix);
}
