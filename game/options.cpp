/*
 * Turns GameOptions into the 28-byte little-endian options file and back, reads the file into
 * g_options, writes g_options out, and puts values read from the file back in range. LoadOptions
 * hands whatever it read to DecodeOptions, which changes nothing unless exactly 28 bytes came.
 * Decoding keeps raw values, so ValidateOptions is needed afterwards. SaveOptions encodes the
 * whole of g_options on every call.
 */
#include "game/options.h"

#include <cstdio>
#include <memory>

#include "engine/trace.h"
#include "game/themes.h"
#include "platform/win32/files.h"

GameOptions g_options;

namespace {

// Deleter for the unique_ptr in LoadOptions, so the file is closed on each way out of it.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Little-endian, low byte first, keeping only the low 16 bits: 1 is stored as 01 00.
void PutU16(uint8_t* at, int32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}
void PutU32(uint8_t* at, int32_t value) {
    for (int i = 0; i < 4; i++) at[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}
// Sign-extends, so FF FF reads back as -1, which ValidateOptions then finds out of range.
int32_t GetI16(const uint8_t* at) {
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
}
// The top byte is widened to unsigned before its shift, so a byte of 0x80 or more cannot overflow
// int.
int32_t GetI32(const uint8_t* at) {
    return static_cast<int32_t>(at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t(at[3]) << 24));
}

int32_t OnOff(int32_t value) {
    return value == 0 ? 0 : 1;
}

}  // namespace

void EncodeOptions(const GameOptions& o, uint8_t (&bytes)[kOptionsFileSize]) {
    PutU16(bytes + 0, o.music);
    PutU16(bytes + 2, o.theme);
    PutU32(bytes + 4, o.soundEffects);
    PutU32(bytes + 8, o.musicTrack);
    PutU16(bytes + 12, o.resolution);
    bytes[14] = static_cast<uint8_t>(o.highDetail);
    // Packs the four switches into bits 3 (environment) down to 0 (shadows), one bit each only
    // while each is 0 or 1, as ValidateOptions leaves them: all four on gives ((1*2+1)*2+1)*2+1 =
    // 15.
    const int flags = ((((o.environment & 0xFF) * 2 + (o.reflections & 0xFF)) * 2 + (o.bump & 0xFF)) * 2 +
                       (o.shadows & 0xFF));
    bytes[15] = static_cast<uint8_t>(flags);
    PutU32(bytes + 16, o.soundSystem);
    PutU32(bytes + 20, o.glow);
    PutU32(bytes + 24, o.fullScreenEffect);
}

bool DecodeOptions(std::span<const uint8_t> bytes, GameOptions* options) {
    if (bytes.size() != kOptionsFileSize) return false;
    GameOptions& o = *options;
    o.music = GetI16(&bytes[0]);
    o.theme = GetI16(&bytes[2]);
    o.soundEffects = GetI32(&bytes[4]);
    o.musicTrack = GetI32(&bytes[8]);
    o.resolution = GetI16(&bytes[12]);
    // Only one byte was written for this field, so highDetail reads back as 0 to 255.
    o.highDetail = bytes[14];
    o.shadows = bytes[15] & 1;
    o.bump = (bytes[15] >> 1) & 1;
    o.reflections = (bytes[15] >> 2) & 1;
    o.environment = (bytes[15] >> 3) & 1;
    o.soundSystem = GetI32(&bytes[16]);
    o.glow = GetI32(&bytes[20]);
    o.fullScreenEffect = GetI32(&bytes[24]);
    return true;
}

void LoadOptions(const char* path) {
    std::unique_ptr<std::FILE, FileCloser> file(OpenPath(path, "rb"));
    if (!file) {
        Trace("options file cannot be opened");
        return;
    }
    // One byte more than the file should hold tells a long file from a good one.
    uint8_t bytes[kOptionsFileSize + 1];
    const size_t read = std::fread(bytes, 1, sizeof bytes, file.get());
    if (!DecodeOptions(std::span<const uint8_t>(bytes, read), &g_options)) Trace("options file is not 28 bytes");
}

bool SaveOptions(const char* path) {
    uint8_t bytes[kOptionsFileSize];
    EncodeOptions(g_options, bytes);
    // Never truncated in place: a write cut short leaves the old options whole.
    if (ReplaceFileContents(path, bytes, sizeof bytes)) return true;
    Trace("options file cannot be written");
    return false;
}

void ValidateOptions(GameOptions* options, int themeCount) {
    GameOptions& o = *options;
    // The values as read, to tell whether a ranged option was reset; flags folded to 0 or 1 are
    // not traced.
    const GameOptions read = o;
    if (o.resolution < 0 || o.resolution >= kResolutionCount) o.resolution = 1;
    if (o.musicTrack < 0 || o.musicTrack >= kMusicTrackCount) o.musicTrack = 0;
    // The range tests come first, so ThemeUsable only ever sees an index inside the table.
    if (o.theme < 0 || o.theme >= themeCount || o.theme >= kThemeSlots || !ThemeUsable(o.theme)) o.theme = 0;
    for (int32_t* flag : {&o.soundSystem, &o.music, &o.soundEffects, &o.highDetail, &o.shadows, &o.bump,
                          &o.reflections, &o.environment, &o.glow, &o.fullScreenEffect})
        *flag = OnOff(*flag);
    if (o.resolution != read.resolution || o.musicTrack != read.musicTrack || o.theme != read.theme)
        Trace("options file: a value out of range is taken as its default");
}
