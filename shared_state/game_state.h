#pragma once

#include <cstdint>

// The move of a remote player, as the network thread leaves it for the game screen.
struct ReceivedMove {
    int32_t side = 0;  // the mover, or -1 while the slot is empty; written last
    int32_t piece = 0;
    int32_t promotion = 0;
    int32_t toX = 0;
    int32_t toY = 0;
};

// Who plays a side: a human at this computer, the computer at a strength, or a remote player.
enum PlayerKind : int32_t {
    kInternetPlayer = -2,
    kLanPlayer = -1,
    kHumanPlayer = 0,
    kComputerWeakest = 1,  // strength 0, up to kComputerStrongest at strength 3
    kComputerStrongest = 4,
};

constexpr bool IsRemote(int32_t kind) {
    return kind < 0;
}
constexpr bool IsComputer(int32_t kind) {
    return kind > 0;
}
constexpr bool IsHuman(int32_t kind) {
    return kind == kHumanPlayer;
}
constexpr int32_t ComputerKind(int32_t strength) {
    return kComputerWeakest + strength;
}

// Where the game screen's game stands: its opening box waits for a click, or its turns are played.
// The playtest's game-start shows these numbers.
enum GameStart : int32_t {
    kGameUnderWay = 0,
    kNewGameToBegin = 1,      // the box of a new game waits, White to move
    kLoadedGameToResume = 2,  // the box of a loaded game waits, the side to move as its record left it
};

// The running game's state shared by the front end, the chess records and the network code. The
// game record itself (moves, length, current ply) is g_moveHistory of the chess records.
struct GameState {
    uint32_t sideToMove = 0;         // 0 White, 1 Black
    int32_t playerKind[2] = {0, 1};  // a PlayerKind; kept as the number the saved games hold
    uint32_t timeControl = 0;        // 0..6: 5, 10, 15, 20, 30, 60 minutes a side, or no limit
    uint32_t clockUsed[2] = {0, 0};  // seconds each side has used
    char playerName[2][512] = {};
    char remoteName[512] = {};
    ReceivedMove receivedMove;
    uint8_t ready[2] = {0, 0};
    char chatText[512] = {};
    int32_t chatDisplay = 0;  // frames left to show chatText
    GameStart gameStart = kNewGameToBegin;
    int32_t turnPrepared = 0;  // the game screen has set up the turn of the side to move
    uint8_t resultRecorded = 0;  // the profiles' ratings were updated for this game
    uint8_t partyResultSent = 0;  // the result of an internet game went to the lobby
    uint8_t partyCreator = 0;  // 1 when this machine opened the internet party
};

inline constexpr int32_t kTimeControlCount = 7;
// Minutes a side for each time control; -1 no limit.
inline constexpr int32_t timeControlMinutes[kTimeControlCount] = {5, 10, 15, 20, 30, 60, -1};

extern GameState g_gameState;

// Either side is played by a remote player.
inline bool IsNetworkGame(const GameState& g) {
    return IsRemote(g.playerKind[0]) || IsRemote(g.playerKind[1]);
}
inline bool EitherSideIs(const GameState& g, int32_t kind) {
    return g.playerKind[0] == kind || g.playerKind[1] == kind;
}
