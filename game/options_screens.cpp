/*
 * Draws one frame of the main options screen or of the in-game options and carries out a click.
 * Each frame lays its items out through Item, which leaves the last one under the mouse in hit.
 * Act then flips the option and writes the file at once, reloads the theme for theme and detail,
 * or starts and stops the sound. A new resolution is only stored; ApplyResolution, run by RETOUR
 * in game and by LeaveOptionsScreen, reopens the device when its width differs and saves. A
 * refused write raises a notice that takes the clicks until it is closed.
 */
#include "game/options_screens.h"

#include <cstdio>

#include "audio/module_player.h"
#include "engine/trace.h"
#include "game/board_scene.h"
#include "game/options.h"
#include "game/run_game.h"
#include "game/sounds.h"
#include "game/themes.h"
#include "game/widgets.h"
#include "renderer_interface.h"
#include "shared_state/folders.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

namespace {

// Options-screen items that no table places: the theme, the piece detail and the music track.
constexpr float kThemeItemY = 422.0f;
constexpr float kDetailItemY = 452.0f;
constexpr float kTrackItemY = 482.0f;
constexpr int kFallbackResolution = 1;  // 800 x 600

const char* OnOff(int32_t value, const char* on, const char* off) {
    return UiTextOr(value ? on : off);
}

// Set when the disk refused the options file: the player is told, on the message panel, that what
// he changes now is not kept for the next start.
bool g_optionsUnwritten = false;

// Each change is written at once; a failure is only remembered here, for UnwrittenNoticeShown to
// report.
void Save() {
    if (!SaveOptions(g_folders.optionsFile.c_str())) g_optionsUnwritten = true;
}

// The message panel over the options while the notice stands; it takes the screen's clicks, and a
// click closes it. True while it is shown, the closing frame included.
bool UnwrittenNoticeShown() {
    if (!g_optionsUnwritten) return false;
    if (ShowMessageBox(g_uiText.ERROR, "OPTIONS.DAT: this file could not be written."))
        g_optionsUnwritten = false;
    return true;
}

// Used when the theme or the piece detail changes, so that the new set is loaded from the start.
void ReloadTheme() {
    FreeTheme();
    LoadTheme();
}

enum OptionItem {
    kNoItem = -1,
    kEffectsItem,
    kMusicItem,
    kResolutionItem,
    kSoundSystemItem,
    kGlowItem,
    kShadowsItem,
    kReflectionsItem,
    kBumpItem,
    kEnvironmentItem,
    kFullScreenItem,
    kBackItem,
    kThemeItem,
    kDetailItem,
    kTrackItem,
};

// Items are tested in order and the last one under the mouse takes the click.
void Item(OptionItem* hit, OptionItem item, const char* text, float virtualY) {
    if (MenuItem(text, virtualY)) *hit = item;
}

// Any nonzero value becomes 0, and 0 becomes 1.
void Toggle(int32_t* option) {
    *option = *option ? 0 : 1;
    Save();
}

void ToggleSoundSystem() {
    if (g_options.soundSystem == 1) {
        g_options.soundSystem = 0;
        StopSoundSystem();
    } else {
        g_options.soundSystem = 1;
        // A sound system that will not start leaves the option at 0, and that 0 is what gets
        // saved.
        if (!StartSoundSystem()) {
            g_options.soundSystem = 0;
        } else {
            SelectSong(SongSlot(g_options.musicTrack));
        }
    }
    Save();
}

void NextTrack() {
    // Wraps after the last slot, so 2 steps to 0; the file is written before the song changes, and
    // the song is only switched while the sound system runs.
    g_options.musicTrack = (g_options.musicTrack + 1) % kMusicTrackCount;
    Save();
    if (g_options.soundSystem == 1) SelectSong(SongSlot(g_options.musicTrack));
}

// The device at the chosen resolution, when it differs from the running one.
void ApplyResolution() {
    const ScreenResolution& chosen = kResolutions[g_options.resolution];
    // Only the width is compared, and each table entry has its own width; an unchanged size
    // returns here without saving.
    if (g_renderer.screenWidth == static_cast<int>(chosen.width)) return;
    Trace("Debut reset");
    Trace("free graphs");
    Trace("free obj");
    FreeTheme();
    Trace("de init");
    Trace("init");
    if (!OpenDevice(g_options.resolution)) Trace("options: no device at any resolution");
    g_renderer.SetFullViewport();
    // Integer arithmetic before the cast: 800 wide gives 400000 / 1024 = 390, with the fraction
    // dropped.
    g_renderer.projectionDistance = static_cast<float>((g_renderer.screenWidth * 500) / 1024);
    ShowLoadingText();
    Trace("charge graphs");
    Trace("genere obj");
    LoadTheme();
    Save();
}

// Separate buffers for the composed items (0 resolution, 1 track, 2 theme), so one frame's texts
// do not overwrite each other.
char g_itemTexts[4][1100];

const char* Compose(int buffer, const char* a, const char* b) {
    // Joins the two texts with one space, such as the resolution label followed by "800x600".
    std::snprintf(g_itemTexts[buffer], sizeof g_itemTexts[buffer], "%s %s", UiTextOr(a), UiTextOr(b));
    return g_itemTexts[buffer];
}

void SoundItems(OptionItem* hit) {
    Item(hit, kEffectsItem, OnOff(g_options.soundEffects, g_uiText.SOUNDON, g_uiText.SOUNDOFF), 512);
    Item(hit, kMusicItem, OnOff(g_options.music, g_uiText.MUSICON, g_uiText.MUSICOFF), 542);
    Item(hit, kResolutionItem, Compose(0, g_uiText.RESOLUTION, kResolutions[g_options.resolution].name), 572);
    Item(hit, kSoundSystemItem, OnOff(g_options.soundSystem, g_uiText.SOUNDCARD_ON, g_uiText.SOUNDCARD_OFF), 602);
}

void TrackItem(OptionItem* hit) {
    char track[16];
    // Shown counting from 1, so track slot 0 reads 1.
    std::snprintf(track, sizeof track, "%d", g_options.musicTrack + 1);
    Item(hit, kTrackItem, Compose(1, g_uiText.MUSIC, track), kTrackItemY);
}

// The click on the item under the mouse: the click sound, the click taken, and the item's action.
// True for RETOUR.
bool Act(OptionItem hit) {
    // Nothing happens unless an item is under the mouse and TakeClick grants the click.
    if (hit == kNoItem || !TakeClick()) return false;
    switch (hit) {
        case kEffectsItem: Toggle(&g_options.soundEffects); break;
        case kMusicItem: Toggle(&g_options.music); break;
        case kResolutionItem: g_options.resolution = NextResolution(g_options.resolution, g_desktopWidth); break;
        case kSoundSystemItem: ToggleSoundSystem(); break;
        case kGlowItem: Toggle(&g_options.glow); break;
        case kShadowsItem: Toggle(&g_options.shadows); break;
        case kReflectionsItem: Toggle(&g_options.reflections); break;
        case kBumpItem: Toggle(&g_options.bump); break;
        case kEnvironmentItem: Toggle(&g_options.environment); break;
        case kFullScreenItem: Toggle(&g_options.fullScreenEffect); break;
        case kThemeItem: {
            const int32_t next = NextTheme(g_options.theme);
            if (next != g_options.theme) {
                g_options.theme = next;
                ReloadTheme();
            }
            // Saved even when no other usable theme was found and the theme stayed as it was.
            Save();
            break;
        }
        case kDetailItem:
            g_options.highDetail = g_options.highDetail ? 0 : 1;
            ReloadTheme();
            Save();
            break;
        case kTrackItem: NextTrack(); break;
        // Applies the resolution before reporting RETOUR to the caller.
        case kBackItem: ApplyResolution(); return true;
        case kNoItem: break;
    }
    return false;
}

}  // namespace

int32_t NextResolution(int32_t resolution, int32_t desktopWidth) {
    int32_t next = resolution + 1;
    // A negative option starts over at 0 as well; on a 1024-wide desktop, 2 steps to 3, which is
    // 1280 wide and so too wide, giving 0.
    if (next >= kResolutionCount || next < 0) next = 0;
    if (kResolutions[next].width > static_cast<float>(desktopWidth)) next = 0;
    return next;
}

int32_t NextTheme(int32_t theme) {
    const int count = ThemeCount();
    // Unset themes between set ones are passed over; without any theme nothing changes.
    for (int step = 1; step <= count; step++) {
        // Steps at most count times, so the last candidate is theme itself and is kept when it is
        // the only usable one; with a count of 0 the loop never runs and the modulo is never
        // reached.
        const int candidate = (theme + step) % count;
        if (ThemeUsable(candidate)) return candidate;
    }
    return theme;
}

bool OpenDevice(int32_t resolution) {
    // An option outside 0..3 opens at 800 x 600; InitDevice reports success as 1.
    const ScreenResolution& wanted = kResolutions[resolution >= 0 && resolution < kResolutionCount ? resolution : 1];
    if (g_renderer.InitDevice(static_cast<int>(wanted.width), static_cast<int>(wanted.height), 1) == 1) return true;
    Trace("device: the chosen resolution failed, trying 800 x 600");
    const ScreenResolution& fallback = kResolutions[kFallbackResolution];
    return g_renderer.InitDevice(static_cast<int>(fallback.width), static_cast<int>(fallback.height), 1) == 1;
}

void OptionsMenu() {
    OptionItem hit = kNoItem;
    SoundItems(&hit);
    Item(&hit, kShadowsItem, OnOff(g_options.shadows, g_uiText.SHADOWS_ON, g_uiText.SHADOWS_OFF), 632);
    Item(&hit, kReflectionsItem, OnOff(g_options.reflections, g_uiText.REFLEC_ON, g_uiText.REFLEC_OFF), 662);
    Item(&hit, kBumpItem, OnOff(g_options.bump, g_uiText.BUMP_ON, g_uiText.BUMP_OFF), 692);
    Item(&hit, kEnvironmentItem, OnOff(g_options.environment, g_uiText.ENV_ON, g_uiText.ENV_OFF), 722);
    Item(&hit, kBackItem, UiTextOr(g_uiText.RETOUR), 752);
    const int theme = g_options.theme;
    // g_themes.name is read only for an index inside the slots; otherwise the item shows an empty
    // name.
    Item(&hit, kThemeItem, Compose(2, g_uiText.THEM, theme >= 0 && theme < kThemeSlots ? g_themes.name[theme] : ""),
         kThemeItemY);
    Item(&hit, kDetailItem, OnOff(g_options.highDetail, g_uiText.HIGH, g_uiText.LOW), kDetailItemY);
    TrackItem(&hit);
    // The items are laid out first, but their hit is dropped while the notice stands.
    if (UnwrittenNoticeShown()) return;
    // RETOUR here only changes the screen through its own TakeClick, without Act, so
    // ApplyResolution is not run on this path.
    if (hit == kBackItem) {
        if (TakeClick()) ChangeScreen(kScreenMainMenu);
        return;
    }
    Act(hit);
}

void LeaveOptionsScreen() {
    ApplyResolution();
}

bool InGameOptionsMenu() {
    OptionItem hit = kNoItem;
    SoundItems(&hit);
    Item(&hit, kGlowItem, OnOff(g_options.glow, g_uiText.GLOW_ON, g_uiText.GLOW_OFF), 632);
    Item(&hit, kShadowsItem, OnOff(g_options.shadows, g_uiText.SHADOWS_ON, g_uiText.SHADOWS_OFF), 662);
    Item(&hit, kReflectionsItem, OnOff(g_options.reflections, g_uiText.REFLEC_ON, g_uiText.REFLEC_OFF), 692);
    Item(&hit, kBumpItem, OnOff(g_options.bump, g_uiText.BUMP_ON, g_uiText.BUMP_OFF), 722);
    Item(&hit, kEnvironmentItem, OnOff(g_options.environment, g_uiText.ENV_ON, g_uiText.ENV_OFF), 752);
    // Without render-target support the full-screen item is left out and RETOUR moves up 30 into
    // its place.
    float backY = 782.0f;
    if (g_renderer.renderTargetSupport) {
        Item(&hit, kFullScreenItem, OnOff(g_options.fullScreenEffect, g_uiText.FULL_ON, g_uiText.FULL_OFF), 782);
        backY = 812.0f;
    }
    Item(&hit, kBackItem, UiTextOr(g_uiText.RETOUR), backY);
    TrackItem(&hit);
    // True keeps the screen open while the notice is up.
    if (UnwrittenNoticeShown()) return true;
    // Act is true only for RETOUR, so this returns false only once, after the resolution was
    // applied.
    return !Act(hit);
}
