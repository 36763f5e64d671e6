// game-d3d8: the game drawn through the Direct3D 8 renderer, whose device stands on the Direct3D 9
// facade's device, executed on OpenGL.

#include "game/shell.h"
#include "platform/d3d9/backend.h"
#include "platform/gl/backend.h"

int main() {
    static GlBackend backend;
    SetD3D9Backend(&backend);
    const int result = WinMain(nullptr, nullptr, nullptr, SW_SHOWNORMAL);
    SetD3D9Backend(nullptr);
    return result;
}
