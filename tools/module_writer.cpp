/*
 * Serialises an in-memory WriterSong into MOD or XM bytes through a Bytes buffer that only
 * appends, so every field goes out in file order with no seeking back. WriteXm writes the header
 * with its 256 order slots, then every pattern, packing each pattern's cells into a scratch buffer
 * first so their byte count can precede them, then every instrument with all of its sample headers
 * ahead of all of its delta-coded sample data. WriteMod writes 31 fixed sample slots, a 128-entry
 * order table, a signature, 64-row patterns and 8-bit sample bytes. SaveBytes puts either result
 * on disk.
 */
#include "tools/module_writer.h"

#include <algorithm>
#include <cstdio>

#include "audio/module.h"

namespace {

// Byte sink for both formats; multi-byte values are split into single bytes, so output does not
// depend on host byte order.
struct Bytes {
    std::vector<std::uint8_t> out;
    void U8(int v) { out.push_back(static_cast<std::uint8_t>(v)); }
    void U16Le(int v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    // Low half first, giving little-endian order across all four bytes.
    void U32Le(std::uint32_t v) {
        U16Le(static_cast<int>(v & 0xFFFF));
        U16Le(static_cast<int>(v >> 16));
    }
    void U16Be(int v) {
        U8((v >> 8) & 0xFF);
        U8(v & 0xFF);
    }
    // Writes exactly size bytes: longer text is cut, shorter text is padded with zero bytes.
    void Text(const std::string& text, std::size_t size) {
        for (std::size_t i = 0; i < size; i++) U8(i < text.size() ? text[i] : 0);
    }
};

// XM layout: the header size counts from its own field through the order table.
constexpr int kXmVersion = 0x0104;
// The size field itself (4) plus eight 16-bit fields (16) plus the 256 order slots gives 276.
constexpr std::uint32_t kXmHeaderSize = 276;
constexpr int kXmOrderSlots = 256;
// Size field (4), packing byte (1), row count (2) and packed data size (2).
constexpr std::uint32_t kXmPatternHeaderSize = 9;
constexpr std::uint32_t kXmInstrumentHeaderSize = 263;  // with samples
// Size field (4), 22-byte name, type byte and 16-bit sample count: 29 bytes, the whole header when
// there are no samples.
constexpr std::uint32_t kXmBareInstrumentHeaderSize = 29;
// 29 bare bytes plus 214 from WriteXmInstrumentFields give 243; the remaining 20 up to 263 are
// zero padding.
constexpr int kXmInstrumentFieldsSize = 243;  // the instrument header's fields before its padding
// Three 32-bit lengths (12), six single bytes (6) and the 22-byte name.
constexpr std::uint32_t kXmSampleHeaderSize = 40;
constexpr int kXmEnvelopePoints = 12;
constexpr int kXmNameSize = 20;
constexpr int kXmItemNameSize = 22;  // instrument and sample names
// A packed cell starts with kXmPacked and these bits for the fields that follow it.
constexpr int kXmPacked = 0x80;
enum XmPackedField : int {
    kPackedNote = 1,
    kPackedInstrument = 2,
    kPackedVolume = 4,
    kPackedEffect = 8,
    kPackedParam = 16,
};

void WriteXmHeader(Bytes& b, const WriterSong& song) {
    b.Text("Extended Module: ", 17);
    b.Text(song.name, kXmNameSize);
    b.U8(0x1A);
    b.Text("modgen", kXmNameSize);
    b.U16Le(kXmVersion);
    b.U32Le(kXmHeaderSize);
    b.U16Le(static_cast<int>(song.orders.size()));
    b.U16Le(song.restart);
    b.U16Le(song.channels);
    b.U16Le(static_cast<int>(song.patterns.size()));
    b.U16Le(static_cast<int>(song.instruments.size()));
    b.U16Le(song.flags);
    b.U16Le(song.speed);
    b.U16Le(song.bpm);
    for (int i = 0; i < kXmOrderSlots; i++) {
        // Orders beyond the song's list are zero-filled; more than 256 orders are written in the
        // count but cut from the table.
        b.U8(i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0);
    }
}

// A cell with every field is written whole; any other is packed to the fields it has.
void WriteXmCell(Bytes& b, const WriterCell& cell) {
    // A cell qualifies as full only when its instrument, volume, effect and param are all nonzero;
    // a zero anywhere sends it through the packed path.
    const bool full = cell.note >= 0 && cell.instrument && cell.volume && cell.effect && cell.param;
    if (full) {
        for (int v : {cell.note, cell.instrument, cell.volume, cell.effect, cell.param}) b.U8(v);
        return;
    }
    // For a cell with only a note and an effect the mask is 1 | 8 = 9, so the cell is the byte
    // 0x89 followed by the note and the effect.
    const int mask = (cell.note >= 0 ? kPackedNote : 0) | (cell.instrument ? kPackedInstrument : 0) |
                     (cell.volume ? kPackedVolume : 0) | (cell.effect ? kPackedEffect : 0) |
                     (cell.param ? kPackedParam : 0);
    b.U8(kXmPacked | mask);
    if (mask & kPackedNote) b.U8(cell.note);
    if (mask & kPackedInstrument) b.U8(cell.instrument);
    if (mask & kPackedVolume) b.U8(cell.volume);
    if (mask & kPackedEffect) b.U8(cell.effect);
    if (mask & kPackedParam) b.U8(cell.param);
}

void WriteXmPattern(Bytes& b, const WriterPattern& pattern, int channels) {
    Bytes packed;
    // Packed into a separate buffer because the header that comes first needs the packed byte
    // count.
    for (int row = 0; row < pattern.rows; row++) {
        for (int c = 0; c < channels; c++) {
            WriterCell cell;
            // Rows shorter than the channel count get default cells, which have no fields and pack
            // to the single byte 0x80.
            if (c < static_cast<int>(pattern.cells[row].size())) cell = pattern.cells[row][c];
            WriteXmCell(packed, cell);
        }
    }
    b.U32Le(kXmPatternHeaderSize);
    b.U8(0);
    b.U16Le(pattern.rows);
    // Stored in 16 bits, so the packed pattern data is expected to fit in 65535 bytes.
    b.U16Le(static_cast<int>(packed.out.size()));
    b.out.insert(b.out.end(), packed.out.begin(), packed.out.end());
}

// The instrument header's fields after its sample count: the note map, the envelopes and the fadeout.
void WriteXmInstrumentFields(Bytes& b, const WriterInstrument& instrument) {
    // One sample header size is written for the instrument; each header WriteXmSampleHeader writes
    // is 40 bytes.
    b.U32Le(kXmSampleHeaderSize);
    for (std::uint8_t entry : instrument.map) b.U8(entry);
    for (const WriterEnvelope* envelope : {&instrument.volume, &instrument.panning}) {
        for (int p = 0; p < kXmEnvelopePoints; p++) {
            // Envelopes always take all 12 point slots; unused slots are zeros, and the real count
            // follows separately.
            const bool has = p < static_cast<int>(envelope->points.size());
            b.U16Le(has ? envelope->points[p][0] : 0);
            b.U16Le(has ? envelope->points[p][1] : 0);
        }
    }
    b.U8(static_cast<int>(instrument.volume.points.size()));
    b.U8(static_cast<int>(instrument.panning.points.size()));
    b.U8(instrument.volume.sustain);
    b.U8(instrument.volume.loopStart);
    b.U8(instrument.volume.loopEnd);
    b.U8(instrument.panning.sustain);
    b.U8(instrument.panning.loopStart);
    b.U8(instrument.panning.loopEnd);
    b.U8(instrument.volume.type);
    b.U8(instrument.panning.type);
    for (int i = 0; i < 4; i++) b.U8(0);
    b.U16Le(instrument.fadeout);
    b.U16Le(0);
    // Pads from the 243 bytes written so far to the declared 263.
    b.Text("", kXmInstrumentHeaderSize - kXmInstrumentFieldsSize);
}

void WriteXmSampleHeader(Bytes& b, const WriterSample& sample) {
    // Lengths and loop bounds are counted in samples in memory but in bytes in the file, so 16-bit
    // values double them: 100 values give a length of 200.
    const std::uint32_t unit = sample.sixteenBit ? 2 : 1;
    b.U32Le(static_cast<std::uint32_t>(sample.data.size()) * unit);
    b.U32Le(sample.loopStart * unit);
    b.U32Le(sample.loopLength * unit);
    b.U8(sample.volume);
    b.U8(sample.finetune);
    // Bit 4 of the type byte marks 16-bit data alongside the loop type.
    b.U8(sample.loopType | (sample.sixteenBit ? 0x10 : 0));
    b.U8(sample.panning);
    b.U8(sample.relativeNote);
    b.U8(0);
    b.Text(sample.name, kXmItemNameSize);
}

// Sample data is stored as the differences between neighbouring values.
void WriteXmSampleData(Bytes& b, const WriterSample& sample) {
    // Deltas start from zero, so the first stored value equals the first sample; data {10, 12, 5}
    // is stored as 10, 2, -7, which as 8-bit bytes is 0x0A, 0x02, 0xF9.
    int previous = 0;
    for (std::int16_t value : sample.data) {
        const int delta = value - previous;
        previous = value;
        if (sample.sixteenBit) {
            b.U16Le(delta & 0xFFFF);
        } else {
            b.U8(delta & 0xFF);
        }
    }
}

void WriteXmInstrument(Bytes& b, const WriterInstrument& instrument) {
    // The declared header size must match what follows: 29 bytes alone when empty, 263 with the
    // fields and padding.
    b.U32Le(instrument.samples.empty() ? kXmBareInstrumentHeaderSize : kXmInstrumentHeaderSize);
    b.Text(instrument.name, kXmItemNameSize);
    b.U8(0);
    b.U16Le(static_cast<int>(instrument.samples.size()));
    // An instrument without samples ends after its count; no note map, envelopes or sample headers
    // are written.
    if (instrument.samples.empty()) return;
    WriteXmInstrumentFields(b, instrument);
    // All sample headers of the instrument come before any of their data.
    for (const WriterSample& sample : instrument.samples) WriteXmSampleHeader(b, sample);
    for (const WriterSample& sample : instrument.samples) WriteXmSampleData(b, sample);
}

}  // namespace

WriterPattern EmptyPattern(int rows, int channels) {
    WriterPattern pattern;
    pattern.rows = rows;
    // Every row gets channels default cells: no note and all other fields zero.
    pattern.cells.assign(rows, std::vector<WriterCell>(channels));
    return pattern;
}

int ModPeriodOfNote(int note) {
    // Divides FinetunedPeriod's value for the note at finetune 0 by 4 and then by 2.
    return FinetunedPeriod(note, 0) / 4 / 2;
}

std::vector<std::uint8_t> WriteMod(const WriterSong& song) {
    Bytes b;
    b.Text(song.name, 20);
    // Always 31 slots of 30 bytes; slots past the song's samples are written empty.
    for (int s = 0; s < 31; s++) {
        const WriterSample* sample = s < static_cast<int>(song.samples.size()) ? &song.samples[s] : nullptr;
        b.Text(sample ? sample->name : "", 22);
        // MOD sample lengths and loop bounds are counted in 16-bit words, so an odd trailing
        // sample value is not counted.
        b.U16Be(sample ? static_cast<int>(sample->data.size() / 2) : 0);
        b.U8(sample ? (sample->finetune & 0x0F) : 0);
        b.U8(sample ? sample->volume : 0);
        b.U16Be(sample ? static_cast<int>(sample->loopStart / 2) : 0);
        // The loop length is at least one word; an empty slot also gets one word.
        b.U16Be(sample ? static_cast<int>(std::max<std::uint32_t>(sample->loopLength, 2) / 2) : 1);
    }
    b.U8(static_cast<int>(song.orders.size()));
    b.U8(127);
    for (int i = 0; i < 128; i++) b.U8(i < static_cast<int>(song.orders.size()) ? song.orders[i] : 0);
    // Only 8 and 6 channels get their own signature; every other count is labelled as a 4-channel
    // module.
    const char* signature = song.channels == 8 ? "8CHN" : song.channels == 6 ? "6CHN" : "M.K.";
    b.Text(signature, 4);
    for (const WriterPattern& pattern : song.patterns) {
        // MOD patterns are always 64 rows; rows past pattern.rows are written as empty cells.
        for (int row = 0; row < 64; row++) {
            for (int c = 0; c < song.channels; c++) {
                WriterCell cell;
                if (row < pattern.rows && c < static_cast<int>(pattern.cells[row].size())) cell = pattern.cells[row][c];
                const int period = cell.note >= 0 ? ModPeriodOfNote(cell.note) : 0;
                // The instrument's high nibble shares the first byte with the top 4 bits of the
                // 12-bit period; instrument 17 (0x11) with period 428 (0x1AC) gives 0x11, then
                // 0xAC, then 0x10 plus the effect nibble.
                b.U8((cell.instrument & 0xF0) | ((period >> 8) & 0x0F));
                b.U8(period & 0xFF);
                b.U8(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F));
                b.U8(cell.param);
            }
        }
    }
    for (const WriterSample& sample : song.samples) {
        // Writes the same whole-word count as the header, keeping only the low byte of each value.
        for (std::size_t i = 0; i < sample.data.size() / 2 * 2; i++) b.U8(sample.data[i] & 0xFF);
    }
    return b.out;
}

std::vector<std::uint8_t> WriteXm(const WriterSong& song) {
    Bytes b;
    WriteXmHeader(b, song);
    for (const WriterPattern& pattern : song.patterns) WriteXmPattern(b, pattern, song.channels);
    // Instruments follow all the patterns, matching the counts given in the header.
    for (const WriterInstrument& instrument : song.instruments) WriteXmInstrument(b, instrument);
    return b.out;
}

bool SaveBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed even after a short write; success needs both the full write and a clean
    // close.
    return std::fclose(file) == 0 && ok;
}
