#include "game/game_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "chess/engine.h"
#include "chess/file_names.h"
#include "chess/pgn.h"
#include "chess/profile.h"
#include "game/chess_clock.h"
#include "chess/record.h"
#include "chess/savegame.h"
#include "engine/services.h"
#include "engine/trace.h"
#include "game/font.h"
#include "game/sounds.h"
#include "game/widgets.h"
#include "net/game_messages.h"
#include "renderer_interface.h"
#include "shared_state/folders.h"
#include "shared_state/game_state.h"
#include "shared_state/input_state.h"
#include "shared_state/ui_text.h"

LoadDialogState g_loadDialogState = LoadDialogState::kClosed;
SaveDialogState g_saveDialogState = SaveDialogState::kClosed;
PlayerDialogState g_playerDialogState = PlayerDialogState::kClosed;
PlayerDialogTarget g_playerDialogTarget = PlayerDialogTarget::kWhite;
int32_t g_playerDialogAvatar = 0;
int32_t g_playerDialogStarted = 0;
int32_t g_caretCounter = 0;
int32_t g_gameLoaded = 0;
char g_typedName[kTypedNameSize] = {};
int32_t g_typedNameLength = 0;

namespace {

constexpr int kPanelSlot5 = kPanelSlot;
constexpr float kPanelLight = 0.7f;
constexpr float kTitleHeight = 32.0f;
constexpr float kListTop = 32.0f;
constexpr float kListHeight = 256.0f;
constexpr float kScrollWidth = 48.0f;
// Row texts start clear of the list panel's 2-pixel frame edge, as far in as the typed name in its bar.
constexpr float kRowIndent = 8.0f;
constexpr float kBarHeight = 32.0f;
constexpr int kCaretPeriod = 11;
constexpr int kCaretShown = 6;
constexpr int16_t kNewRating = 1500;
constexpr int16_t kNewComputerRating = 1300;
constexpr int32_t kHumanStrength = -1;
constexpr int32_t kLastAvatar = 5;
constexpr float kPlayerListWidth = 464;

struct Colour {
    float r, g, b;
};
constexpr Colour kTitleColour = {0.1f, 0.9f, 1.0f};
constexpr Colour kTextColour = {1, 1, 1};
constexpr Colour kHoverColour = {1, 1, 0};

float S() {
    return UiScale();
}

// A point of the dialog in back-buffer pixels.
float X(float dx) {
    return g_dialogPanel.x + dx * S();
}
float Y(float dy) {
    return g_dialogPanel.y + dy * S();
}

bool Over(float x0, float y0, float x1, float y1) {
    return MouseInRect(static_cast<int>(X(x0)), static_cast<int>(Y(y0)), static_cast<int>(X(x1)), static_cast<int>(Y(y1)));
}

void Panel(float x, float y, float w, float h) {
    DrawPanel(kPanelSlot5, X(x), Y(y), w * S(), h * S(), kPanelLight);
}

void Text(float x, float y, const char* text, Colour c) {
    g_font.DrawText(static_cast<int>(X(x)), static_cast<int>(Y(y)), text, S(), c.r, c.g, c.b);
}

void TextCentred(float x, float y, const char* text, Colour c) {
    g_font.DrawTextCentered(static_cast<int>(X(x)), static_cast<int>(Y(y)), text, S(), c.r, c.g, c.b);
}

float RowHeight() {
    return 1.2f * static_cast<float>(g_font.glyphHeight);
}

// The centre line's text top for a bar starting at y.
float BarTextTop(float y) {
    return y + (kBarHeight - static_cast<float>(g_font.glyphHeight)) * 0.5f;
}

// A bar's text, yellow while the mouse is over the bar; true then.
bool BarButton(float x, float y, float w, const char* text) {
    const bool hovered = Over(x, y, x + w, y + kBarHeight);
    TextCentred(x + w * 0.5f, BarTextTop(y), UiTextOr(text), hovered ? kHoverColour : kTextColour);
    return hovered;
}

// The listed file the open dialog could not read, named on the message panel until a click closes it.
std::string g_fileNotice;

void NoticeDamaged(const std::string& name) {
    g_fileNotice = name + ": this file is damaged.";
}

// A save or a new profile that the disk refused (full, read-only): the player is told, and what the
// file held before is left as it was.
void NoticeUnwritten(const std::string& name) {
    g_fileNotice = name + ": this file could not be written.";
}

void NoticeDamagedEntry(int entry) {
    const std::string name = g_fileList.names[entry];
    NoticeDamaged(name.substr(0, name.rfind('.')));
}

// The message panel over the dialog while a file notice stands; it takes the dialog's input, and a
// click closes it. True while it is shown, the closing frame included.
bool FileNoticeShown() {
    if (g_fileNotice.empty()) return false;
    if (ShowMessageBox(g_uiText.ERROR, g_fileNotice.c_str())) g_fileNotice.clear();
    return true;
}

// The list of g_fileList with its scroll column: rows cut at their first ".", the one under the mouse
// yellow. The row under the mouse, or -1.
int DrawFileList(float listWidth) {
    Panel(0, kListTop, listWidth, kListHeight);
    Panel(listWidth, kListTop, kScrollWidth, kListHeight);
    int hovered = -1;
    for (int i = 0; i < kListRows; i++) {
        const int entry = g_listFirstRow + i;
        if (entry < 0 || entry >= g_fileList.count) break;
        const float top = kListTop + static_cast<float>(i) * RowHeight();
        const float bottom = kListTop + static_cast<float>(i + 1) * RowHeight() - 1;
        std::string name = g_fileList.names[entry];
        name = name.substr(0, name.find('.'));
        const bool over = Over(0, top, listWidth, bottom);
        if (over) hovered = entry;
        const float room = (listWidth - 2 * kRowIndent) * S();
        Text(kRowIndent, top, FitMiddle(name.c_str(), room, S()).c_str(), over ? kHoverColour : kTextColour);
    }
    const float arrowX = listWidth + kScrollWidth * 0.5f;
    DrawArrowIcon(X(arrowX), Y(kListTop));
    DrawArrowIconFlipped(X(arrowX), Y(kListTop + kListHeight - 32));
    return hovered;
}

// The typed name in a bar `width` wide, its end kept in view with room for the caret.
std::string CaretText(float width) {
    if (++g_caretCounter >= kCaretPeriod) g_caretCounter = 0;
    const float room = (width - 2 * kRowIndent) * S() - static_cast<float>(g_font.TextWidth("_")) * S();
    return FitEnd(g_typedName, room, S()) + (g_caretCounter < kCaretShown ? "_" : "");
}

void TakeTypedCharacter(bool (*entry)(int32_t, int*, char*, int), int limit, bool* enter) {
    if (!g_input.characterReady) return;
    g_input.characterReady = 0;
    const bool complete = entry(g_input.character, &g_typedNameLength, g_typedName, limit);
    if (enter) *enter = complete;
}

void ClampCorner(float width) {
    const Renderer& r = UiRenderer();
    // The title bar stays reachable: at least its own height on screen.
    const float w = static_cast<float>(r.screenWidth), h = static_cast<float>(r.screenHeight);
    g_dialogPanel.x = std::clamp(g_dialogPanel.x, kTitleHeight * S() - width * S(), w - kTitleHeight * S());
    g_dialogPanel.y = std::clamp(g_dialogPanel.y, 0.0f, std::max(0.0f, h - kTitleHeight * S()));
}

enum class Press { None, Taken };

// The common mouse handling: dragging by the title bar, else the click taken and the scroll boxes
// tried. Taken when the caller should test its rows and buttons.
Press HandleMouse(float width, float listWidth) {
    switch (DragDialog(Over(0, 0, width, kTitleHeight))) {
        case DialogDrag::kNoClick: return Press::None;
        case DialogDrag::kDragging: ClampCorner(width); return Press::None;
        case DialogDrag::kClick: break;
    }
    TakeSilentClick();
    if (Over(listWidth, kListTop, width, kListTop + 48)) {
        g_listFirstRow = std::max(g_listFirstRow - 1, 0);
        PlayClickSound();
        return Press::None;
    }
    if (Over(listWidth, kListTop + kListHeight - 48, width, kListTop + kListHeight)) {
        g_listFirstRow = std::max(std::min(g_listFirstRow + 1, g_fileList.count - kListRows), 0);
        PlayClickSound();
        return Press::None;
    }
    return Press::Taken;
}

// The profile called `name`, or a fresh one of that name and strength when it has no file yet. False,
// naming it on the message panel, when its file exists and cannot be read: the result of the game
// would otherwise be counted into whichever profile was there before.
bool ProfileOrFresh(PlayerProfile& profile, const char* name, int32_t strength, int16_t rating) {
    const std::string path = FolderFilePath(g_folders.players, name, ".dat");
    if (!path.empty() && FileExists(path.c_str())) {
        if (LoadProfile(profile, (std::string(name) + ".dat").c_str())) return true;
        NoticeDamaged(name);
        return false;
    }
    profile = PlayerProfile{};
    std::snprintf(profile.name, sizeof profile.name, "%s", name);
    profile.strength = strength;
    profile.rating = rating;
    return true;
}

// A side's profile after a game was loaded: the saved human's own profile, the computer's profile of
// the saved strength. False when that profile is damaged.
bool RestoreProfile(int side) {
    PlayerProfile& profile = g_playerProfiles[side];
    const int32_t strength = g_savedStrength[side];
    char* name = g_gameState.playerName[side];
    if (strength == kHumanStrength) return ProfileOrFresh(profile, name, kHumanStrength, kNewRating);
    const char* computer = ComputerPlayerName(strength);
    if (!computer) {
        Trace("load dialog: no name for the saved computer strength");
        return true;
    }
    std::snprintf(name, sizeof g_gameState.playerName[side], "%s", computer);
    return ProfileOrFresh(profile, computer, strength, kNewComputerRating);
}

// What a load changes, kept to be put back when the load is refused half-way.
struct LoadSnapshot {
    GameState state = g_gameState;
    std::unique_ptr<MoveHistory> history = std::make_unique<MoveHistory>(g_moveHistory);
    PlayerProfile profiles[2] = {g_playerProfiles[0], g_playerProfiles[1]};
    int32_t strength[2] = {g_savedStrength[0], g_savedStrength[1]};

    void PutBack() const {
        g_gameState = state;
        g_moveHistory = *history;
        for (int side = 0; side < 2; side++) {
            g_playerProfiles[side] = profiles[side];
            g_savedStrength[side] = strength[side];
        }
    }
};

// A saved game that had already ended when it was saved: its result was counted then.
bool LoadedGameIsOver() {
    const uint32_t side = g_gameState.sideToMove & 1u;
    if (g_chessEngine.IsCheckmate(side) || g_chessEngine.IsStalemate(side) || RecordIsFull()) return true;
    std::lock_guard lock(g_gameMessageLock);
    return IsTimeUp(side);
}

void LoadListedGame(int entry) {
    PlayClickSound();
    const std::string path = g_folders.saves + g_fileList.names[entry];
    const LoadSnapshot before;
    if (!ReadSavedGame(path.c_str())) {
        Trace("load dialog: the saved game could not be read");
        NoticeDamagedEntry(entry);
        return;
    }
    for (int side = 0; side < 2; side++) {
        if (!RestoreProfile(side)) {
            Trace("load dialog: a player's profile could not be read");
            before.PutBack();
            return;
        }
        // A saved network game goes on as a game on this machine.
        if (IsRemote(g_gameState.playerKind[side])) g_gameState.playerKind[side] = kHumanPlayer;
    }
    RebuildPosition(static_cast<i32>(g_moveHistory.currentPly));
    g_loadDialogState = LoadDialogState::kClosed;
    g_gameLoaded = 1;
    StartTurnClock();
    g_gameState.gameStart = kLoadedGameToResume;
    g_gameState.resultRecorded = LoadedGameIsOver() ? 1 : 0;
}

void SetTypedName(const char* text) {
    std::snprintf(g_typedName, sizeof g_typedName, "%s", text);
    g_typedNameLength = static_cast<int32_t>(std::strlen(g_typedName));
}

void ListedNameIntoTypedName(int entry) {
    std::string name = g_fileList.names[entry];
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    SetTypedName(name.c_str());
}

// Writes the saved game or the PGN export under the typed name; false, with a Trace, when the name
// cannot be a file name or the file cannot be written.
bool WriteUnderTypedName(bool pgn) {
    if (g_typedNameLength == 0) return false;
    const std::string path = FolderFilePath(g_folders.saves, g_typedName, pgn ? ".pgn" : ".sav");
    if (path.empty()) {
        Trace("save dialog: the name cannot be a file name");
        return false;
    }
    const bool written =
        pgn ? ExportPgn(path.c_str()) : WriteSavedGame(path.c_str(), static_cast<uint32_t>(TurnClockElapsed()));
    if (!written) {
        Trace("save dialog: the file could not be written");
        NoticeUnwritten(g_typedName);
    }
    return written;
}

PlayerProfile g_shownProfile{};

int32_t ClampAvatar(int32_t avatar) {
    return std::clamp<int32_t>(avatar, 0, kLastAvatar);
}

// SELECT: a listed profile, or one made from the typed name. An existing profile of that name is
// chosen as it is, never overwritten; a name that cannot be a file keeps the dialog open.
void SelectPlayer() {
    if (g_playerDialogFile[0]) {
        g_playerDialogState = PlayerDialogState::kClosed;
        return;
    }
    if (g_typedNameLength == 0) {
        g_playerDialogState = PlayerDialogState::kBackedOut;
        return;
    }
    const std::string path = FolderFilePath(g_folders.players, g_typedName, ".dat");
    char file[sizeof g_playerDialogFile];
    if (path.empty() || std::snprintf(file, sizeof file, "%s.dat", g_typedName) >= static_cast<int>(sizeof file)) {
        Trace("player dialog: the name cannot be a file name");
        return;
    }
    PlayerProfile existing{};
    if (FileExists(path.c_str()) && !LoadProfile(existing, (std::string(g_typedName) + ".dat").c_str())) {
        NoticeDamaged(g_typedName);
        return;
    }
    if (!FileExists(path.c_str())) {
        PlayerProfile profile{};
        std::snprintf(profile.name, sizeof profile.name, "%s", g_typedName);
        profile.rating = kNewRating;
        profile.avatar = static_cast<int16_t>(g_playerDialogAvatar);
        profile.opponentMean = 0;
        profile.strength = kHumanStrength;
        if (!SaveProfile(profile)) {
            Trace("player dialog: the profile could not be written");
            NoticeUnwritten(g_typedName);
            return;
        }
    }
    std::memcpy(g_playerDialogFile, file, sizeof file);
    g_playerDialogState = PlayerDialogState::kClosed;
}

// The player dialog's clicks and keys of this frame, given what the mouse is over.
void PlayerDialogInput(int row, bool previous, bool next, bool select, bool back) {
    if (ClickWaiting() && g_dialogPanel.dragging == 0) {
        if (previous) g_playerDialogAvatar = std::max(g_playerDialogAvatar - 1, 0);
        if (next) g_playerDialogAvatar = std::min(g_playerDialogAvatar + 1, kLastAvatar);
    }
    const int32_t typedBefore = g_typedNameLength;
    TakeTypedCharacter(TextEntryKey, kPlayerNameLimit, nullptr);
    // A listed name edited is another name: SELECT then takes what the bar shows, not the profile
    // clicked before.
    if (g_typedNameLength != typedBefore) g_playerDialogFile[0] = '\0';

    if (HandleMouse(kPlayerDialogSize.width, kPlayerListWidth) == Press::Taken) {
        if (row >= 0) {
            PlayClickSound();
            g_shownProfile = PlayerProfile{};
            if (LoadProfile(g_shownProfile, g_fileList.names[row])) {
                std::snprintf(g_playerDialogFile, sizeof g_playerDialogFile, "%s", g_fileList.names[row]);
                ListedNameIntoTypedName(row);
                g_playerDialogAvatar = ClampAvatar(g_shownProfile.avatar);
            } else {
                // Never chosen, and never overwritten by a profile made under its name.
                g_playerDialogFile[0] = '\0';
                SetTypedName("");
                NoticeDamagedEntry(row);
            }
        } else if (select) {
            PlayClickSound();
            SelectPlayer();
        } else if (back) {
            PlayClickSound();
            g_playerDialogState = PlayerDialogState::kBackedOut;
        }
    }
}

}  // namespace

void PrepareLoadGameDialog() {
    BeginLoadGameList();
    g_fileNotice.clear();
    g_gameLoaded = 0;
    g_loadDialogState = LoadDialogState::kOpen;
}

void PrepareSaveGameDialog() {
    BeginSaveGameList();
    g_fileNotice.clear();
    SetTypedName("");
    g_saveDialogState = SaveDialogState::kOpen;
}

void OpenLoadGameDialog() {
    OpenDialogPanel(kLoadDialogSize);
    PrepareLoadGameDialog();
}

void OpenSaveGameDialog() {
    OpenDialogPanel(kSaveDialogSize);
    PrepareSaveGameDialog();
}

void OpenPlayerDialog(PlayerDialogTarget target) {
    OpenDialogPanel(kPlayerDialogSize);
    BeginPlayerList();
    g_fileNotice.clear();
    SetTypedName("");
    g_playerDialogTarget = target;
    g_playerDialogStarted = 0;
    g_playerDialogState = PlayerDialogState::kOpen;
}

void CloseMenuDialogs() {
    g_loadDialogState = LoadDialogState::kClosed;
    g_playerDialogState = PlayerDialogState::kClosed;
    g_playerDialogStarted = 0;
    g_fileNotice.clear();
}

const std::string& DialogFileNotice() {
    return g_fileNotice;
}

void LoadGameDialog() {
    constexpr float kWidth = kLoadDialogSize.width, kListWidth = 252;
    Panel(0, 0, kWidth, kTitleHeight);
    TextCentred(150, BarTextTop(0), UiTextOr(g_uiText.CHARGER), kTitleColour);
    const int row = DrawFileList(kListWidth);
    Panel(0, 288, kWidth, kBarHeight);
    const bool back = BarButton(0, 288, kWidth, g_uiText.RETOUR);
    if (FileNoticeShown()) return;
    if (HandleMouse(kWidth, kListWidth) != Press::Taken) return;
    if (row >= 0) {
        LoadListedGame(row);
    } else if (back) {
        PlayClickSound();
        g_loadDialogState = LoadDialogState::kClosed;
    }
}

void SaveGameDialog() {
    constexpr float kWidth = kSaveDialogSize.width, kListWidth = 252;
    Panel(0, 0, kWidth, kTitleHeight);
    TextCentred(150, BarTextTop(0), UiTextOr(g_uiText.SAUVER), kTitleColour);
    const int row = DrawFileList(kListWidth);
    Panel(0, 288, kWidth, kBarHeight);
    Text(kRowIndent, BarTextTop(288), CaretText(kWidth).c_str(), kTextColour);
    Panel(0, 320, 100, kBarHeight);
    Panel(100, 320, 100, kBarHeight);
    Panel(200, 320, 100, kBarHeight);
    const bool save = BarButton(0, 320, 100, g_uiText.SAUVER);
    const bool pgn = BarButton(100, 320, 100, g_uiText.PGN);
    const bool back = BarButton(200, 320, 100, g_uiText.RETOUR);
    if (FileNoticeShown()) return;

    bool enter = false;
    TakeTypedCharacter(FileNameEntryKey, kSaveNameLimit, &enter);
    if (enter && WriteUnderTypedName(false)) {
        g_saveDialogState = SaveDialogState::kSaved;
        return;
    }
    if (HandleMouse(kWidth, kListWidth) != Press::Taken) return;
    if (row >= 0) {
        PlayClickSound();
        ListedNameIntoTypedName(row);
    } else if (save) {
        PlayClickSound();
        if (WriteUnderTypedName(false)) g_saveDialogState = SaveDialogState::kSaved;
    } else if (pgn) {
        PlayClickSound();
        if (WriteUnderTypedName(true)) g_saveDialogState = SaveDialogState::kClosed;
    } else if (back) {
        PlayClickSound();
        g_saveDialogState = SaveDialogState::kClosed;
    }
}

void PlayerDialog() {
    constexpr float kWidth = kPlayerDialogSize.width, kListWidth = kPlayerListWidth;
    if (!g_playerDialogStarted) {
        g_playerDialogFile[0] = '\0';
        g_playerDialogAvatar = ClampAvatar(g_playerProfiles[PlayerDialogSide()].avatar);
        g_playerDialogStarted = 1;
    }
    Panel(0, 0, kWidth, kTitleHeight);
    TextCentred(256, BarTextTop(0), UiTextOr(g_uiText.DEFJOUEUR), kTitleColour);
    const int row = DrawFileList(kListWidth);
    Panel(0, 288, kWidth, kBarHeight);
    Text(kRowIndent, BarTextTop(288), CaretText(kWidth).c_str(), kTextColour);
    Panel(0, 320, kWidth, 130);
    const bool previous = PrevArrowButton(X(128), Y(385));
    const bool next = NextArrowButton(X(384), Y(385));
    DrawImageButton(kAvatarSlot + ClampAvatar(g_playerDialogAvatar), X(201), Y(330), 110 * S(), 110 * S(), 1.0f);
    Panel(0, 450, 256, kBarHeight);
    Panel(256, 450, 256, kBarHeight);
    const bool select = BarButton(0, 450, 256, g_uiText.SELECT);
    const bool back = BarButton(256, 450, 256, g_uiText.RETOUR);
    if (!FileNoticeShown()) PlayerDialogInput(row, previous, next, select, back);
    if (g_playerDialogState != PlayerDialogState::kOpen) g_playerDialogStarted = 0;
    g_input.previousMouseX = g_input.mouseX;
    g_input.previousMouseY = g_input.mouseY;
}
