/*
 * Writes and reads saved games as one byte buffer of u32 fields and fixed name blocks: the
 * version, each side's name and profile strength, the turn flag, the player kinds, the shown ply,
 * the time control, the two clocks, the record count, and then five fields per record.
 * ReadSavedGame reads the whole file and checks every count, range and record into locals and a
 * static buffer, replaying the records on g_checkEngine. Only when all of them pass does it copy
 * them into g_gameState, g_savedStrength and g_moveHistory. ComputerPlayerName maps a strength to
 * its script text.
 */
#include "chess/savegame.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "chess/file_names.h"
#include "chess/profile.h"
#include "chess/record.h"
#include "engine/trace.h"
#include "shared_state/game_state.h"
#include "shared_state/ui_text.h"
#include "engine/byte_order.h"
#include "platform/win32/files.h"

// Both start at -1, the human value, until a saved game is read.
i32 g_savedStrength[2] = {-1, -1};

namespace {

constexpr size_t kNameSize = sizeof GameState::playerName[0];
static_assert(kNameSize == 512);

// A saved game's records are checked by replaying them on an engine of their own.
ChessEngine g_checkEngine;

bool ReadFileBytes(const char* path, std::vector<u8>& bytes) {
    std::FILE* f = OpenPath(path, "rb");
    if (!f) return false;
    // The largest valid file is 1068 + 20 * 4096 = 82988 bytes. One byte more is requested, so a
    // longer file reads as 82989 bytes and fails the exact-size check in ReadSavedGame.
    const size_t largest = kSavedGameHeaderSize + kSavedRecordSize * kMaxHistoryLength;
    bytes.resize(largest + 1);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return true;
}

// Traces the reason and returns false, so each refusal is a one-line return.
bool Refuse(const char* why) {
    Trace(why);
    return false;
}

}  // namespace

void WriteU32(std::vector<u8>& out, u32 value) {
    value = ByteOrderU32(value);
    // After the byte-order hook, the low byte goes first.
    for (int i = 0; i < 4; ++i) out.push_back(u8(value >> (8 * i)));
}

bool ReadU32(const std::vector<u8>& in, size_t& at, u32& value) {
    // Fails without moving `at` when fewer than four bytes remain.
    if (at + 4 > in.size()) return false;
    value = ByteOrderU32(u32(in[at]) | u32(in[at + 1]) << 8 | u32(in[at + 2]) << 16 | u32(in[at + 3]) << 24);
    at += 4;
    return true;
}

bool WriteSavedGame(const char* path, u32 runningTurnSeconds) {
    const GameState& g = g_gameState;
    const MoveHistory& h = g_moveHistory;
    // Counts that AppendMoveRecord could not have produced are refused before anything is written.
    if (!path || h.historyLength > kMaxHistoryLength || h.currentPly > h.historyLength) return false;
    std::vector<u8> out;
    out.reserve(kSavedGameHeaderSize + kSavedRecordSize * h.historyLength);
    WriteU32(out, kSavedGameVersion);
    for (int side = 0; side < 2; ++side) {
        out.insert(out.end(), g.playerName[side], g.playerName[side] + kNameSize);
        WriteU32(out, u32(g_playerProfiles[side].strength));
    }
    WriteU32(out, u32(g.turnPrepared));
    WriteU32(out, u32(g.playerKind[0]));
    WriteU32(out, u32(g.playerKind[1]));
    WriteU32(out, h.currentPly);
    WriteU32(out, g.timeControl);
    u32 clock[2] = {g.clockUsed[0], g.clockUsed[1]};
    // Summed wide: a remote clock near the top of its range must not wrap round to a fresh one.
    const u32 mover = g.sideToMove & 1u;
    // For example, a used clock of 4294967290 plus 10 running seconds is stored as 4294967295.
    clock[mover] = u32(std::min<u64>(u64(clock[mover]) + runningTurnSeconds, UINT32_MAX));
    WriteU32(out, clock[0]);
    WriteU32(out, clock[1]);
    WriteU32(out, h.historyLength);
    for (u32 k = 0; k < h.historyLength; ++k) {
        const MoveRecord& r = h[k];
        for (i32 field : {r.side, r.piece, r.promotion, r.x, r.y}) WriteU32(out, u32(field));
    }
    // Returns ReplaceFile's result for the finished buffer.
    return ReplaceFile(path, out.data(), out.size());
}

bool ReadSavedGame(const char* path) {
    std::vector<u8> in;
    if (!path || !ReadFileBytes(path, in)) return Refuse("ReadSavedGame: cannot open the file");
    // The header is 4 + 2 * (512 + 4) + 8 * 4 = 1068 bytes, so past this check every header
    // ReadU32 below has its four bytes, which is why their results go untested.
    if (in.size() < kSavedGameHeaderSize) return Refuse("ReadSavedGame: short file");

    // Everything is read and checked into locals first; the game changes only once all is sound.
    GameState g = g_gameState;
    i32 strength[2];
    size_t at = 4;  // the version is not compared: other versions are read as this one
    u32 v;
    for (int side = 0; side < 2; ++side) {
        std::memcpy(g.playerName[side], &in[at], kNameSize);
        // The last byte is forced to NUL, so a name that fills all 512 bytes still ends inside its
        // block.
        g.playerName[side][kNameSize - 1] = '\0';
        at += kNameSize;
        ReadU32(in, at, v);
        strength[side] = i32(v);
    }
    u32 turnPrepared, kind[2], currentPly, timeControl, clock[2], length;
    ReadU32(in, at, turnPrepared);
    ReadU32(in, at, kind[0]);
    ReadU32(in, at, kind[1]);
    ReadU32(in, at, currentPly);
    ReadU32(in, at, timeControl);
    ReadU32(in, at, clock[0]);
    ReadU32(in, at, clock[1]);
    ReadU32(in, at, length);
    if (length > kMaxHistoryLength || currentPly > length) return Refuse("ReadSavedGame: bad record counts");
    // The record reads below rely on this: the file must be exactly the header plus 20 bytes per
    // record.
    if (in.size() != kSavedGameHeaderSize + kSavedRecordSize * size_t(length)) {
        return Refuse("ReadSavedGame: size does not match the record count");
    }
    for (int side = 0; side < 2; ++side) {
        if (strength[side] < -1 || strength[side] > 3) return Refuse("ReadSavedGame: bad strength");
        // The kinds are stored unsigned; the cast back lets a kind written as 0xFFFFFFFF compare
        // as -1.
        if (i32(kind[side]) < -2 || i32(kind[side]) > 4) return Refuse("ReadSavedGame: bad player kind");
    }
    if (timeControl >= u32(kTimeControlCount)) return Refuse("ReadSavedGame: bad time control");

    // A static buffer of up to 4096 records, copied to the game record only after every record has
    // passed.
    static MoveRecord records[kMaxHistoryLength];
    g_checkEngine.SetInitialPosition();
    g_checkEngine.ClearExcludedMove();
    for (u32 k = 0; k < length; ++k) {
        u32 f[5];
        for (u32& field : f) ReadU32(in, at, field);
        const MoveRecord r{i32(f[0]), i32(f[1]), i32(f[2]), i32(f[3]), i32(f[4])};
        // Record k must be of side k & 1 and a legal move in the position reached by the records
        // before it.
        if (r.side != i32(k & 1) || !IsLegalRecord(g_checkEngine, g_checkEngine.gamePosition, r)) {
            return Refuse("ReadSavedGame: a record is not a legal move");
        }
        ApplyRecord(g_checkEngine.gamePosition, r);
        records[k] = r;
    }

    g.turnPrepared = i32(turnPrepared);
    g.playerKind[0] = i32(kind[0]);
    g.playerKind[1] = i32(kind[1]);
    g.timeControl = timeControl;
    g.clockUsed[0] = clock[0];
    g.clockUsed[1] = clock[1];
    // The file holds no side to move: it follows from the ply, White moving at even plies.
    g.sideToMove = currentPly & 1;
    // From here on the globals change; every refusal above has returned before this point.
    g_gameState = g;
    g_savedStrength[0] = strength[0];
    g_savedStrength[1] = strength[1];
    std::copy(records, records + length, g_moveHistory.moves);
    g_moveHistory.historyLength = length;
    g_moveHistory.currentPly = currentPly;
    return true;
}

// Strengths 0..3 map to NOM1..NOM4; -1 (a human) and any other value give null.
const char* ComputerPlayerName(i32 strength) {
    switch (strength) {
        case 0:
            return g_uiText.NOM1;
        case 1:
            return g_uiText.NOM2;
        case 2:
            return g_uiText.NOM3;
        case 3:
            return g_uiText.NOM4;
        default:
            return nullptr;
    }
}
