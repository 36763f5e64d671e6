/*
 * Loads MOD and XM modules into ModuleSong objects held in the global song slots, and builds the
 * MOD period table. Files are read whole, up to 64 MiB, and parsed through ByteReader, which
 * yields zeros past the end and records the short read instead of failing. Each parser decides
 * what a cut file means: MOD carries on with zeros, while XM refuses cut headers but keeps partial
 * sample data. LoadModule picks the XM or MOD reader by the file's first bytes, and LoadWith
 * stores a song that was read successfully in the next free slot. ReadModBytes builds the period
 * table itself if row 8 is still zero, since note matching needs it.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "audio/module.h"
#include "engine/trace.h"
#include "platform/win32/files.h"

SongSlots g_songSlots;
// Filled by BuildPeriodTables with FinetunedPeriod divided by four; the entries for notes from 108
// on stay 0.
std::uint32_t g_periodTable[16][kNotesPerRow];

namespace {

// Eighths of a semitone from -8 to 96 over one octave, each close to 14494 x 2^(-index/96).
constexpr int kPeriodBaseFirst = -8;
// Entry n is offset -8 + n; FinetunedPeriod uses indices 0..104, from semitone 0 with step -8 up
// to semitone 11 with step 7 and the entry after it.
constexpr std::uint32_t kPeriodBase[105] = {
    15356, 15245, 15136, 15027, 14919, 14811, 14705, 14599, 14494, 14390, 14286, 14183, 14081, 13980, 13879,
    13780, 13680, 13582, 13484, 13387, 13291, 13195, 13100, 13006, 12913, 12820, 12727, 12636, 12545, 12455,
    12365, 12276, 12188, 12100, 12013, 11927, 11841, 11756, 11671, 11587, 11504, 11421, 11339, 11257, 11176,
    11096, 11016, 10937, 10858, 10780, 10702, 10625, 10549, 10473, 10398, 10323, 10249, 10175, 10102, 10029,
    9957,  9885,  9814,  9743,  9673,  9604,  9535,  9466,  9398,  9330,  9263,  9197,  9130,  9065,  8999,
    8935,  8870,  8807,  8743,  8680,  8618,  8556,  8494,  8433,  8373,  8312,  8253,  8193,  8134,  8076,
    8018,  7960,  7903,  7846,  7789,  7733,  7678,  7622,  7568,  7513,  7459,  7405,  7352,  7299,  7247};

// Files larger than 64 MiB are refused while reading.
constexpr std::size_t kMaxModuleBytes = 64u << 20;
// A 20-byte name, 31 sample headers of 30 bytes, the song length and restart bytes, 128 orders and
// a 4-byte signature: 20 + 930 + 2 + 128 + 4 = 1084.
constexpr std::size_t kModHeaderBytes = 1084;
// A 17-byte id, a 20-byte name, 1 + 20 + 2 + 4 skipped bytes, eight 16-bit fields and 256 orders:
// 64 + 16 + 256 = 336.
constexpr std::size_t kXmHeaderBytes = 336;
constexpr std::uint32_t kModOrders = 128;
constexpr std::uint32_t kXmMaxPatterns = 256;
constexpr std::uint32_t kXmMaxRows = 256;
// A tempo below this makes one tick longer than the channel buffers hold.
constexpr std::uint32_t kXmMinBpm = 32;
constexpr std::uint32_t kXmMaxBpm = 255;
// The XM key-off note; note bytes above it are stored as no note.
constexpr int kXmKeyOff = 97;

// Reads a byte string; every read past the end gives zeros and marks the reader short.
struct ByteReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
    bool shortRead = false;

    // at can run past the end after short reads, so the count of bytes left is clamped to 0.
    std::size_t Left() const { return at < bytes.size() ? bytes.size() - at : 0; }
    std::uint8_t U8() {
        if (at >= bytes.size()) {
            shortRead = true;
            // at still advances, so a cut read moves the position by the same number of bytes as a
            // full one.
            at++;
            return 0;
        }
        return bytes[at++];
    }
    std::uint16_t U16Le() { return static_cast<std::uint16_t>(U8() | U8() << 8); }
    std::uint32_t U32Le() {
        // Separate statements fix the order of the reads: the low half is read first.
        const std::uint32_t low = U16Le();
        return low | static_cast<std::uint32_t>(U16Le()) << 16;
    }
    std::uint16_t U16Be() {
        // The high byte is read first, in its own statement.
        const std::uint16_t high = U8();
        return static_cast<std::uint16_t>(high << 8 | U8());
    }
    void Text(char* out, std::size_t count) {
        for (std::size_t i = 0; i < count; i++) out[i] = static_cast<char>(U8());
    }
    void Skip(std::size_t count) {
        if (count > Left()) shortRead = true;
        // A skip past the end jumps to the end and marks the read short; a skip that fits exactly
        // is not short.
        at = count > Left() ? bytes.size() : at + count;
    }
};

struct FileCloser {
    // Lets unique_ptr close the file on every return path.
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Appends the file to *bytes in 64 KiB blocks; a file that would take the total past
// kMaxModuleBytes is refused, with the part already read left in *bytes.
bool ReadWholeFile(const char* path, std::vector<std::uint8_t>* bytes, const char** reason) {
    std::unique_ptr<std::FILE, FileCloser> file(OpenPath(path, "rb"));
    if (!file) {
        *reason = "cannot open the file";
        return false;
    }
    std::uint8_t block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
        if (bytes->size() + got > kMaxModuleBytes) {
            *reason = "file too large";
            return false;
        }
        bytes->insert(bytes->end(), block, block + got);
    }
    return true;
}

// Loop start and length inside the sample; a loop that does not fit is cut at the sample's end.
void ClampLoop(std::uint32_t length, std::uint32_t* start, std::uint32_t* loopLength) {
    // Example: length 100, start 90 and loop length 20 cut the loop to 10. A start at or beyond
    // the end leaves no loop, which includes any loop on an empty sample.
    if (*start >= length) {
        *start = 0;
        *loopLength = 0;
    } else if (*loopLength > length - *start) {
        *loopLength = length - *start;
    }
}

int ModNoteFromPeriod(std::uint32_t period) {
    for (int k = 0; k < kModNotes; k++) {
        // MOD periods are matched against half the finetune-0 row, within 2 either way, and the
        // first note that matches wins.
        const int halved = static_cast<int>(g_periodTable[8][k] / 2);
        if (std::abs(static_cast<int>(period) - halved) < 3) return k;
    }
    return -1;
}

bool ReadModPatterns(ByteReader& in, ModuleSong* song) {
    // Pattern data is 64 rows of channelCount four-byte cells, with the channels interleaved
    // within each row; a short read leaves cells zero, and the caller checks the reader.
    song->patterns.assign(song->patternCount, ModulePattern{});
    for (ModulePattern& pattern : song->patterns) {
        pattern.rowCount = 64;
        // Tracks beyond the channel count stay empty.
        for (std::uint32_t c = 0; c < song->channelCount; c++) pattern.tracks[c].resize(64);
        for (std::uint32_t row = 0; row < 64; row++) {
            for (std::uint32_t c = 0; c < song->channelCount; c++) {
                const std::uint8_t b0 = in.U8(), b1 = in.U8(), b2 = in.U8(), b3 = in.U8();
                PatternCell& cell = pattern.tracks[c][row];
                // The period is 12 bits: the low nibble of the first byte above the second byte.
                cell.period = static_cast<std::uint16_t>((b0 & 0x0F) << 8 | b1);
                // The sample number is the high nibble of the first byte above the high nibble of
                // the third; numbers above 31 become no instrument.
                const int sample = (b0 & 0xF0) + (b2 >> 4);
                cell.instrument = static_cast<std::uint8_t>(sample <= kModSamples ? sample : 0);
                cell.effect = b2 & 0x0F;
                cell.param = b3;
                cell.note = static_cast<std::int16_t>(ModNoteFromPeriod(cell.period));
            }
        }
    }
    return true;
}

std::uint32_t DecodeXmSample(ByteReader& in, XmSample& sample) {
    // A cut file keeps what it has of the data.
    const std::uint32_t unit = sample.sixteenBit ? 2 : 1;
    const std::uint32_t available = static_cast<std::uint32_t>(std::min<std::size_t>(in.Left() / unit, sample.length));
    // Room for what is there, not for what the header claims: a claimed length near 4 GB would
    // otherwise be reserved whole, or wrap with the padding to a buffer shorter than the data.
    sample.data.assign(std::size_t{available} + kSamplePadding, 0);
    if (sample.sixteenBit) {
        std::uint16_t previous = 0;
        for (std::uint32_t i = 0; i < available; i++) {
            // Each 16-bit value is a delta on the previous sample, summed modulo 2^16.
            previous = static_cast<std::uint16_t>(previous + in.U16Le());
            sample.data[i] = static_cast<std::int16_t>(previous);
        }
    } else {
        std::uint8_t previous = 0;
        for (std::uint32_t i = 0; i < available; i++) {
            // 8-bit deltas are summed modulo 256, then scaled by 256 to 16 bits.
            previous = static_cast<std::uint8_t>(previous + in.U8());
            sample.data[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(previous) * 256);
        }
    }
    // Returns the number of samples actually decoded, which the caller stores as the length.
    return available;
}

bool ReadXmInstrument(ByteReader& in, XmInstrument& instrument, const char** reason) {
    // size counts the whole instrument header, so the skips below measure from its start: 29 bytes
    // have been read at the sample-count branch, and 243 after the word that follows the fadeout.
    const std::uint32_t size = in.U32Le();
    in.Text(instrument.name, sizeof instrument.name);
    in.U8();
    instrument.sampleCount = in.U16Le();
    if (instrument.sampleCount > kMaxXmSamplesPerInstrument) {
        *reason = "an instrument with too many samples";
        return false;
    }
    if (instrument.sampleCount == 0) {
        // An instrument without samples has only the short header, and the rest of size is
        // skipped.
        in.Skip(size > 29 ? size - 29 : 0);
        if (in.shortRead) *reason = "cut in an instrument";
        return !in.shortRead;
    }
    const std::uint32_t sampleHeaderSize = in.U32Le();
    // Only 96 notes come from the file; entries 96..119 are not read.
    for (int n = 0; n < 96; n++) instrument.noteToSample[n] = in.U8();
    for (EnvelopePoint& point : instrument.volumeEnvelope) {
        point.x = in.U16Le();
        point.y = in.U16Le();
    }
    for (EnvelopePoint& point : instrument.panningEnvelope) {
        point.x = in.U16Le();
        point.y = in.U16Le();
    }
    instrument.volumePoints = in.U8();
    instrument.panningPoints = in.U8();
    instrument.volumeSustain = in.U8();
    instrument.volumeLoopStart = in.U8();
    instrument.volumeLoopEnd = in.U8();
    instrument.panningSustain = in.U8();
    instrument.panningLoopStart = in.U8();
    instrument.panningLoopEnd = in.U8();
    instrument.volumeType = in.U8();
    instrument.panningType = in.U8();
    instrument.vibratoType = in.U8();
    instrument.vibratoSweep = in.U8();
    instrument.vibratoDepth = in.U8();
    instrument.vibratoRate = in.U8();
    instrument.fadeout = in.U16Le();
    in.U16Le();
    // Skips the bytes of the header beyond the 243 read here.
    in.Skip(size > 243 ? size - 243 : 0);
    // Envelope points past the twelfth do not exist.
    for (std::uint32_t* index : {&instrument.volumeSustain, &instrument.volumeLoopStart, &instrument.volumeLoopEnd,
                                 &instrument.panningSustain, &instrument.panningLoopStart, &instrument.panningLoopEnd}) {
        *index = std::min<std::uint32_t>(*index, kEnvelopePoints - 1);
    }

    instrument.samples.resize(instrument.sampleCount);
    for (XmSample& sample : instrument.samples) {
        sample.length = in.U32Le();
        sample.loopStart = in.U32Le();
        sample.loopLength = in.U32Le();
        sample.volume = in.U8();
        sample.finetune = static_cast<std::int8_t>(in.U8());
        const std::uint8_t type = in.U8();
        sample.panning = in.U8();
        sample.relativeNote = static_cast<std::int8_t>(in.U8());
        in.U8();
        in.Text(sample.name, sizeof sample.name);
        // Each sample header is 40 bytes as read; any larger declared size is skipped.
        in.Skip(sampleHeaderSize > 40 ? sampleHeaderSize - 40 : 0);
        sample.sixteenBit = (type & 0x10) != 0;
        if (sample.sixteenBit) {
            // Lengths in the file count bytes; halving turns them into counts of 16-bit samples.
            sample.length /= 2;
            sample.loopStart /= 2;
            sample.loopLength /= 2;
        }
        // From type bits 0 and 1: 0 gives no loop, any value with bit 0 set gives forward (3
        // included), and 2 gives ping-pong.
        sample.loopType = (type & 3) == 0 ? 0 : (type & 1) ? 1 : 2;
    }
    // Every sample header must be complete before any sample data is decoded.
    if (in.shortRead) {
        *reason = "cut in an instrument header";
        return false;
    }
    for (XmSample& sample : instrument.samples) {
        // A length beyond the file is cut to the data that is there.
        sample.length = DecodeXmSample(in, sample);
        // A sample with no data keeps no padding either.
        if (sample.length == 0) sample.data.clear();
        ClampLoop(sample.length, &sample.loopStart, &sample.loopLength);
        // A loop cut to nothing turns looping off.
        if (sample.loopLength == 0) sample.loopType = 0;
    }
    return true;
}

bool ReadXmPattern(ByteReader& in, const ModuleSong* song, ModulePattern& pattern, const char** reason) {
    const std::uint32_t headerLength = in.U32Le();
    in.U8();
    std::uint32_t rows = in.U16Le();
    const std::uint32_t packedSize = in.U16Le();
    // The pattern header is 4 + 1 + 2 + 2 = 9 bytes as read (length, packing type, rows, packed
    // size); a longer declared header is skipped.
    in.Skip(headerLength > 9 ? headerLength - 9 : 0);
    if (in.shortRead) {
        *reason = "cut in a pattern header";
        return false;
    }
    if (rows > kXmMaxRows) {
        *reason = "a pattern with too many rows";
        return false;
    }
    // An empty pattern still has the row that the player reads.
    pattern.rowCount = std::max<std::uint32_t>(rows, 1);
    for (std::uint32_t c = 0; c < song->channelCount; c++) pattern.tracks[c].assign(pattern.rowCount, PatternCell{});
    // Cell parsing never passes the packed size or the end of the file, and end is where the next
    // pattern starts.
    const std::size_t end = in.at + std::min<std::size_t>(packedSize, in.Left());
    std::uint32_t row = 0, channel = 0;
    // Cells fill channel by channel across a row, then move to the next row. Data past the last
    // row is ignored, and data that runs out leaves the remaining cells at their defaults.
    while (in.at < end && row < rows) {
        PatternCell& cell = pattern.tracks[channel][row];
        const std::uint8_t first = in.U8();
        int note = -1;
        // With the top bit set, the byte is a mask of the fields that follow (note, instrument,
        // volume, effect, parameter); otherwise the byte is the note and all four fields follow.
        if (first & 0x80) {
            if ((first & 0x01) && in.at < end) note = in.U8();
            if ((first & 0x02) && in.at < end) cell.instrument = in.U8();
            if ((first & 0x04) && in.at < end) cell.volume = in.U8();
            if ((first & 0x08) && in.at < end) cell.effect = in.U8();
            if ((first & 0x10) && in.at < end) cell.param = in.U8();
        } else {
            note = first;
            if (in.at < end) cell.instrument = in.U8();
            if (in.at < end) cell.volume = in.U8();
            if (in.at < end) cell.effect = in.U8();
            if (in.at < end) cell.param = in.U8();
        }
        // Notes above key off (97) become no note, and an absent note also stays -1.
        cell.note = static_cast<std::int16_t>(note > kXmKeyOff ? -1 : note);
        if (++channel == song->channelCount) {
            channel = 0;
            row++;
        }
    }
    // Jumps to the end of the packed data even if the cells ended earlier.
    in.at = end;
    return true;
}

}  // namespace

void BuildPeriodTables() {
    for (int r = 0; r < 16; r++) {
        for (int k = 0; k < kNotesPerRow; k++) {
            // Row r holds finetune 8r - 64, so row 8 is finetune 0.
            g_periodTable[r][k] = k < kModNotes ? static_cast<std::uint32_t>(FinetunedPeriod(k, 8 * r - 64) / 4) : 0;
        }
    }
}

int FinetunedPeriod(int note, int finetune) {
    note = std::clamp(note, 0, kNotesPerRow - 1);
    finetune = std::clamp(finetune, -128, 127);
    // finetune / 16 (truncated) picks the entry, and the low four bits of finetune + 128, which is
    // never negative, blend it with the next entry. E.g. note 0 and finetune 40 give step 2,
    // fraction 8/16 and index 10: half way between kPeriodBase[10] and [11], times 4.
    const double fraction = ((finetune + 128) % 16) / 16.0;
    const int step = finetune / 16;
    const int octave = note / 12;
    const int index = 8 * (note % 12) + step - kPeriodBaseFirst;
    std::uint32_t a, b;
    // Octave 0 is the table entry times 4; each octave above halves it with integer division:
    // octave 1 times 2, octave 2 times 1, octave 3 over 2.
    if (octave == 0) {
        a = kPeriodBase[index] * 4;
        b = kPeriodBase[index + 1] * 4;
    } else {
        a = (kPeriodBase[index] * 2) / (1u << (octave - 1));
        b = (kPeriodBase[index + 1] * 2) / (1u << (octave - 1));
    }
    return static_cast<int>((1.0 - fraction) * a + fraction * b);
}

float PeriodToFrequency(float period) {
    return 28634112.0f / period;
}

// Setting the count and current index to 0 makes the next load take slot 0; the period table is
// built here too.
void MusicInit() {
    g_songSlots.count = 0;
    g_songSlots.currentIndex = 0;
    BuildPeriodTables();
}

bool IsXmFile(const char* path) {
    std::unique_ptr<std::FILE, FileCloser> file(OpenPath(path, "rb"));
    if (!file) return false;
    char id[17] = {};
    if (std::fread(id, 1, sizeof id, file.get()) != sizeof id) return false;
    // Only the first 10 of the 17 id bytes are compared; a file that cannot be opened or is
    // shorter than 17 bytes counts as not XM.
    return std::memcmp(id, "Extended M", 10) == 0;
}

bool ReadModBytes(const std::vector<std::uint8_t>& bytes, ModuleSong* song, const char** reason) {
    if (bytes.size() < kModHeaderBytes) {
        *reason = "shorter than a MOD header";
        return false;
    }
    // Entry 0 of row 8 is nonzero once the table is built; ModNoteFromPeriod needs the table.
    if (g_periodTable[8][0] == 0) BuildPeriodTables();
    ByteReader in{bytes};
    song->kind = kModuleMod;
    in.Text(song->name, sizeof song->name);
    for (int s = 1; s <= kModSamples; s++) {
        ModSample& sample = song->samples[s];
        in.Text(sample.name, sizeof sample.name);
        // Lengths and loop fields are 16-bit big-endian word counts, doubled to bytes of one 8-bit
        // sample each.
        sample.length = in.U16Be() * 2u;
        int finetune = static_cast<std::int8_t>(in.U8());
        // Finetune values 8..15 stand for -8..-1.
        sample.finetune = finetune >= 8 ? finetune - 16 : finetune;
        sample.volume = static_cast<std::int8_t>(in.U8());
        sample.loopStart = in.U16Be() * 2u;
        sample.loopLength = in.U16Be() * 2u;
        ClampLoop(sample.length, &sample.loopStart, &sample.loopLength);
    }
    song->songLength = in.U8();
    // The restart byte is skipped.
    in.U8();
    for (std::uint32_t i = 0; i < kModOrders; i++) song->orders[i] = in.U8();
    char signature[4];
    in.Text(signature, 4);
    // E.g. "8CHN" gives 8 channels, "6CHN" 6, and any other signature 4.
    song->channelCount = signature[0] == '8' ? 8 : signature[0] == '6' ? 6 : 4;
    // The order table holds 128 entries.
    song->songLength = std::min(song->songLength, kModOrders);
    if (song->songLength == 0) {
        *reason = "a song of no orders";
        return false;
    }
    std::uint32_t highest = 0;
    for (std::uint32_t i = 0; i < song->songLength; i++) highest = std::max(highest, song->orders[i]);
    // The pattern count is the highest pattern among the played orders plus one; orders past the
    // song length do not count.
    song->patternCount = highest + 1;
    ReadModPatterns(in, song);
    // A file cut inside its patterns keeps its zero cells and is still loaded.
    if (in.shortRead) Trace("music: the MOD file is cut inside its patterns");
    for (int s = 1; s <= kModSamples; s++) {
        ModSample& sample = song->samples[s];
        if (sample.length == 0) continue;
        // Every sample buffer gets the padding, and samples past the end of the file stay zero.
        sample.data.assign(sample.length + kSamplePadding, 0);
        for (std::uint32_t i = 0; i < sample.length && in.Left() > 0; i++) {
            // Signed 8-bit data is scaled by 128.
            sample.data[i] = static_cast<std::int16_t>(static_cast<std::int8_t>(in.U8()) * 128);
        }
    }
    return true;
}

bool ReadXmBytes(const std::vector<std::uint8_t>& bytes, ModuleSong* song, const char** reason) {
    if (bytes.size() < kXmHeaderBytes) {
        *reason = "shorter than an XM header";
        return false;
    }
    ByteReader in{bytes};
    song->kind = kModuleXm;
    in.Skip(17);
    in.Text(song->name, sizeof song->name);
    // Skips the 1 + 20 + 2 + 4 bytes between the name and the song length.
    in.Skip(1 + 20 + 2 + 4);
    song->songLength = in.U16Le();
    song->restart = in.U16Le();
    song->channelCount = in.U16Le();
    song->patternCount = in.U16Le();
    song->instrumentCount = in.U16Le();
    song->linearFrequency = in.U16Le() & 1;
    song->ticksPerRow = in.U16Le();
    song->bpm = std::clamp<std::uint32_t>(in.U16Le(), kXmMinBpm, kXmMaxBpm);
    for (std::uint32_t& order : song->orders) order = in.U8();
    // The order table read here holds 256 entries.
    song->songLength = std::min<std::uint32_t>(song->songLength, 256);
    if (song->channelCount == 0 || song->channelCount > kMaxModuleChannels) {
        *reason = "channel count out of range";
        return false;
    }
    if (song->instrumentCount > kMaxXmInstruments) {
        *reason = "too many instruments";
        return false;
    }
    if (song->patternCount == 0 || song->patternCount > kXmMaxPatterns) {
        *reason = "pattern count out of range";
        return false;
    }
    if (song->songLength == 0) {
        *reason = "a song of no orders";
        return false;
    }
    // Only the played orders are checked against the pattern count.
    for (std::uint32_t i = 0; i < song->songLength; i++) {
        if (song->orders[i] >= song->patternCount) {
            *reason = "an order names a pattern that does not exist";
            return false;
        }
    }
    // Patterns come first in the file, then instruments 1..count into slots from 1; the first one
    // refused ends the load with its reason.
    song->patterns.assign(song->patternCount, ModulePattern{});
    for (ModulePattern& pattern : song->patterns) {
        if (!ReadXmPattern(in, song, pattern, reason)) return false;
    }
    for (std::uint32_t i = 1; i <= song->instrumentCount; i++) {
        if (!ReadXmInstrument(in, song->instruments[i], reason)) return false;
    }
    return true;
}

bool ReadModFile(const char* path, ModuleSong* song, const char** reason) {
    std::vector<std::uint8_t> bytes;
    return ReadWholeFile(path, &bytes, reason) && ReadModBytes(bytes, song, reason);
}

bool ReadXmFile(const char* path, ModuleSong* song, const char** reason) {
    std::vector<std::uint8_t> bytes;
    return ReadWholeFile(path, &bytes, reason) && ReadXmBytes(bytes, song, reason);
}

namespace {

int LoadWith(const char* path, bool (*read)(const char*, ModuleSong*, const char**)) {
    if (g_songSlots.count >= kMaxSongs) {
        Trace("music: every song slot is taken");
        return -1;
    }
    auto* song = new ModuleSong;
    // reason starts as a string, so a reader that fails without setting it still gives the trace
    // something to print.
    const char* reason = "";
    // The song is allocated on the heap and belongs to its slot once stored; on a refusal it is
    // freed here.
    if (!read(path, song, &reason)) {
        Trace((std::string("music: ") + path + ": " + reason).c_str());
        FreeModule(song);
        return -1;
    }
    const int index = g_songSlots.count;
    g_songSlots.songs[index] = song;
    g_songSlots.count++;
    g_songSlots.loaded = 1;
    // Every successful load points the current song back at slot 0, not at the new song, and
    // clears the ended flag.
    g_songSlots.currentIndex = 0;
    g_songSlots.current = g_songSlots.songs[0];
    g_songSlots.ended = 0;
    return index;
}

}  // namespace

int LoadModFile(const char* path) {
    return LoadWith(path, ReadModFile);
}

int LoadXmFile(const char* path) {
    return LoadWith(path, ReadXmFile);
}

int LoadModule(const char* path) {
    // XM files are recognised by their id; anything else is read as MOD, which refuses files
    // shorter than its header.
    return IsXmFile(path) ? LoadXmFile(path) : LoadModFile(path);
}

void FreeModule(ModuleSong* song) {
    // Deleting a null song does nothing.
    delete song;
}
