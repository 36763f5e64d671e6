/*
 * Draws the HTML help panel over the scene backdrop, both as the main-menu help screen and as help
 * shown during a game. In the first frame after g_helpFirstEntry is set, the panel is created and
 * opened on the start page. CloseHelp releases the panel and sets that flag again, so each visit
 * begins at the start page. A frame draws the backdrop, the panel (following a clicked link), and
 * a translucent full-screen overlay. It reports closing on a right click or Escape.
 */
#include "game/help_screens.h"

#include "game/board_scene.h"
#include "game/options.h"
#include "game/run_game.h"
#include "game/widgets.h"
#include "helpviewer/panel.h"
#include "platform/win32/virtual_keys.h"
#include "renderer_interface.h"
#include "shared_state/input_state.h"

namespace {

constexpr const char* kHelpFolder = "html/";
constexpr const char* kStartPage = "index.html";
constexpr int kGlowTargetTexture = -4;
constexpr float kGlowAlpha = 0.25f;

enum class HelpFrame { Open, Closed };

// One frame of either help screen; the in-game one forces the glow on while the backdrop is drawn.
HelpFrame HelpFrameStep(bool inGame) {
    Renderer& r = g_renderer;
    if (g_helpFirstEntry) {
        g_helpFirstEntry = 0;
        SetRenderer(&g_htmlPanel, &r);
        g_htmlPanel.Create(kHelpFolder, r.screenWidth, r.screenHeight, g_desktopAspect, 1.0f);
        g_htmlPanel.Open(kStartPage);
    }
    r.SetState(kStateDepthBuffer, kStateOff);
    r.SetState(kStateBlending, kBlendOff);
    const int32_t glow = g_options.glow;
    // The player's glow setting is put back right after the backdrop, so forcing glow for the
    // in-game help does not change the option.
    if (inGame) g_options.glow = 1;
    DrawSceneBackground();
    if (inGame) g_options.glow = glow;

    if (HtmlLink* link = g_htmlPanel.Draw(g_input.mouseX, g_input.mouseY, g_input.step); link && TakeSilentClick())
        g_htmlPanel.Open(link->GetTarget());

    r.SetState(kStateDithering, kStateOn);
    r.BindTexture(kGlowTargetTexture);
    r.SetState(kStateDepthBuffer, kStateOff);
    r.SetState(kStateBlending, kBlendAlpha);
    r.DrawQuad2DAlpha(0, 0, float(r.screenWidth), float(r.screenHeight), 0, 0, 1, 1, 1, 1, 1, kGlowAlpha);
    r.SetState(kStateBlending, kBlendOff);
    r.SetState(kStateDepthBuffer, kStateOn);

    // Both inputs are cleared so that the press that closes help does not also act on the screen
    // that takes over.
    if (g_input.rightButton || g_input.keyDown[VK_ESCAPE]) {
        g_input.rightButton = 0;
        g_input.keyDown[VK_ESCAPE] = 0;
        return HelpFrame::Closed;
    }
    return HelpFrame::Open;
}

}  // namespace

void HelpScreen() {
    if (HelpFrameStep(false) == HelpFrame::Closed) ChangeScreen(kScreenMainMenu);
}

int32_t InGameHelp() {
    if (HelpFrameStep(true) == HelpFrame::Open) return 1;
    // The closing frame releases the panel, so the next entry recreates it and starts again at the
    // start page.
    CloseHelp();
    return 0;
}

void CloseHelp() {
    g_htmlPanel.Release();
    g_helpFirstEntry = 1;
}
