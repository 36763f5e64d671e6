#pragma once

#include <array>

// The interface texts of the script's MENUS group, one per entry name, null until the script sets
// it. Fields are named as the script spells its keywords ("LISTFIRENDS" included), in table order.
// clang-format off
#define ORBIT_UI_TEXT_NAMES(X)                                                                           \
    X(POPUPMSG) X(SCORES) X(INTERNETGAME) X(LANGAME) X(NAMEPLAYER) X(LEAVE) X(SAVEOK) X(LOW) X(HIGH)     \
    X(PATIENCE) X(THEM) X(PGN) X(WHOIS) X(TIME) X(ELO) X(TIME1) X(TIME2) X(TIME3) X(TIME4) X(TIME5)      \
    X(TIME6) X(TIME7) X(PIECE1) X(PIECE2) X(PIECE3) X(PIECE4) X(PIECE5) X(PIECE6) X(MSGBEGIN) X(MSGLOAD) \
    X(MSGCREATE) X(MSGWAIT) X(ENDGAME) X(MAT) X(PAT) X(NOIRS) X(BLANCS) X(ERROR) X(ERR1) X(ERR3) X(ERR4) \
    X(ERR5) X(ERR6) X(ERR8) X(ERR9) X(ERR10) X(SYS) X(TRANSFO) X(MSG1) X(MSG2) X(MSG3) X(MSG4)           \
    X(LISTFIRENDS) X(AIDE) X(DOC) X(GLOW_ON) X(GLOW_OFF) X(FULL_ON) X(FULL_OFF) X(SHADOWS_ON)            \
    X(SHADOWS_OFF) X(REFLEC_ON) X(REFLEC_OFF) X(BUMP_ON) X(BUMP_OFF) X(ENV_ON) X(ENV_OFF) X(VIEW2D)      \
    X(VIEW3D) X(NEXT) X(PREV) X(DEFJOUEUR) X(SELECT) X(NOM0) X(NOM1) X(NOM2) X(NOM3) X(NOM4) X(PC0)      \
    X(PC1) X(SERVEUR) X(YOURIPNAME) X(JOUER) X(MULTIPLAYER) X(OPTIONS) X(INFOS) X(RETOUR) X(QUITTER)     \
    X(UNJOUEUR) X(DEUXJOUEURS) X(SOUNDON) X(SOUNDOFF) X(MUSICON) X(MUSICOFF) X(MUSIC) X(CHARGER)         \
    X(CHARGERPARTIE) X(SAUVER) X(DEPART) X(SOUNDCARD_ON) X(SOUNDCARD_OFF) X(RESOLUTION) X(CERTAIN)       \
    X(CERTAIN2) X(OUI) X(NON) X(PRIV) X(CREATE) X(JOIN) X(DEL) X(EXIT) X(CONNECT) X(DECONNECT)           \
    X(NEWGAME) X(DELGAME) X(INROOM) X(DIALOG) X(MESSAGE) X(TOOLS) X(ROOMLIST) X(FRIEND) X(DELFRIEND)     \
    X(PLAYERNAME) X(PLAYERPWD)
// clang-format on

struct UiText {
#define ORBIT_UI_TEXT_FIELD(name) const char* name = nullptr;
    ORBIT_UI_TEXT_NAMES(ORBIT_UI_TEXT_FIELD)
#undef ORBIT_UI_TEXT_FIELD
};

extern UiText g_uiText;

// What a screen shows or a file name is made of: an entry the script did not set reads as "".
inline const char* UiTextOr(const char* text) {
    return text ? text : "";
}

// The MENUS entries of the script reader's descriptor table: each keyword with the text it sets.
struct UiTextEntry {
    const char* name;
    const char* UiText::*text;
};

#define ORBIT_UI_TEXT_COUNT(name) +1
inline constexpr int kUiTextCount = 0 ORBIT_UI_TEXT_NAMES(ORBIT_UI_TEXT_COUNT);
#undef ORBIT_UI_TEXT_COUNT

extern const std::array<UiTextEntry, kUiTextCount> kUiTextEntries;
