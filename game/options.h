#pragma once

#include <cstdint>
#include <span>

// The player's options, kept in the 28-byte file "OPTIONS.DAT" of the saves folder.
struct GameOptions {
    int32_t soundSystem = 1;  // 0: neither sound output nor the music player is started
    int32_t music = 1;
    int32_t soundEffects = 1;
    int32_t musicTrack = 0;  // song slot 0..2
    int32_t resolution = 1;  // 0..3: 640 x 480, 800 x 600, 1024 x 768, 1280 x 1024
    int32_t theme = 0;       // index into the theme table
    int32_t highDetail = 1;  // 1 the theme's HIGH piece set, 0 its LOW one
    int32_t shadows = 1;
    int32_t bump = 1;
    int32_t reflections = 1;
    int32_t environment = 1;
    int32_t glow = 0;
    int32_t fullScreenEffect = 0;
};

extern GameOptions g_options;

inline constexpr int kOptionsFileSize = 28;
inline constexpr int kResolutionCount = 4;
inline constexpr int kMusicTrackCount = 3;

// The file's bytes and back. Decoding keeps the raw values (16-bit fields sign-extended); false for a
// file that is not 28 bytes long, leaving the options as they were.
void EncodeOptions(const GameOptions& options, uint8_t (&bytes)[kOptionsFileSize]);
bool DecodeOptions(std::span<const uint8_t> bytes, GameOptions* options);

// Reads the file into g_options; a missing or short file leaves them as they were, with a Trace.
void LoadOptions(const char* path);
// Writes g_options to the file, replacing it; false when the file could not be written, which then
// holds what it held before.
bool SaveOptions(const char* path);

// Puts every option the file may have left out of range back to a value the game can use: resolution
// 1, music track 0, the on/off options to 0 or 1, and a theme outside [0, themeCount) or whose table
// entry lacks its folder or piece sets to 0. Run before the options are used; the file itself is
// rewritten only by the next change.
void ValidateOptions(GameOptions* options, int themeCount);
