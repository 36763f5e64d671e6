#pragma once
// Small modules built by the module writer, one feature each, and the player set up on them.

#include <cstring>
#include <vector>

#include "audio/module.h"
#include "audio/module_player.h"
#include "tools/module_writer.h"

// One channel of an XM, or a 4-channel MOD, with one looped sample and the given rows.
inline WriterSample LoopedSample(int length, int amplitude, bool sixteenBit = false) {
    WriterSample sample;
    sample.name = "tone";
    sample.sixteenBit = sixteenBit;
    for (int i = 0; i < length; i++) sample.data.push_back(static_cast<std::int16_t>(i < length / 2 ? amplitude : -amplitude));
    sample.loopType = 1;
    sample.loopLength = static_cast<std::uint32_t>(length);
    sample.volume = 64;
    return sample;
}

inline WriterSong XmFixture(int channels, int patterns, int rows = 64) {
    WriterSong song;
    song.name = "fixture";
    song.channels = channels;
    for (int p = 0; p < patterns; p++) {
        song.patterns.push_back(EmptyPattern(rows, channels));
        song.orders.push_back(p);
    }
    WriterInstrument instrument;
    instrument.name = "tone";
    instrument.samples.push_back(LoopedSample(32, 40));
    song.instruments.push_back(instrument);
    return song;
}

inline WriterSong ModFixture(int patterns) {
    WriterSong song;
    song.name = "fixture";
    song.channels = 4;
    for (int p = 0; p < patterns; p++) {
        song.patterns.push_back(EmptyPattern(64, 4));
        song.orders.push_back(p);
    }
    song.samples.push_back(LoopedSample(32, 40));
    return song;
}

// Loads songs straight into the slots and prepares the mixer on the first.
inline void UseSongs(const std::vector<std::vector<std::uint8_t>>& files) {
    for (int i = 0; i < g_songSlots.count; i++) FreeModule(g_songSlots.songs[i]);
    g_songSlots = SongSlots{};
    MusicInit();
    for (const auto& bytes : files) {
        auto* song = new ModuleSong;
        const char* reason = "";
        const bool xm = bytes.size() > 10 && std::memcmp(bytes.data(), "Extended M", 10) == 0;
        if (!(xm ? ReadXmBytes(bytes, song, &reason) : ReadModBytes(bytes, song, &reason))) {
            delete song;
            continue;
        }
        g_songSlots.songs[g_songSlots.count++] = song;
    }
    g_songSlots.loaded = 1;
    g_songSlots.current = g_songSlots.songs[0];
    g_modulePlayer.masterVolume = 1.0f;
    g_modulePlayer.fadeMode = -1;
    g_modulePlayer.repeatSong = 0;
    g_modulePlayer.patternDelay = 0;
    g_modulePlayer.patternLoopCount = 0;
    PreparePlayer();
}

inline void ReleaseSongs() {
    for (int i = 0; i < g_songSlots.count; i++) FreeModule(g_songSlots.songs[i]);
    g_songSlots = SongSlots{};
    ReleasePlayer();
}

// Runs one tick of the current song as the mixer does, keeping the channel buffers from filling.
inline void RunTick() {
    ModuleSong* song = g_songSlots.current;
    if (song->kind == kModuleXm) {
        XmTick(song);
    } else {
        ModTick(song);
    }
    g_modulePlayer.bufferedFrames = 0;
}
