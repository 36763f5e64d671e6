// The sound output's mixer: two effect buffers mixed for one second of audio on the manual device.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_test.h"

namespace {

// Sets up the manual device with a 13230-byte mono effect buffer (0.15 s) and a 112896-byte stereo
// stream (28224 frames, 0.64 s), both looping. Each iteration times rendering 44,100 frames, one
// second of audio.
void BM_MixTwoBuffersOneSecond(benchmark::State& state) {
    DSoundProfile profile;
    profile.output = DSoundOutput::Manual;
    DSoundSetProfile(profile);
    IDirectSound8* device = nullptr;
    DirectSoundCreate8(nullptr, &device, nullptr);
    // Fields in order: format, channels, rate, bytes per second (rate × block align), block align,
    // bits, extra size.
    WAVEFORMATEX mono = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    WAVEFORMATEX stereo = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    DSBUFFERDESC effect = {kDsBufferDescSize32, 0xC2, 13230, 0, &mono, {}};
    DSBUFFERDESC stream = {kDsBufferDescSize32, 0x10002, 112896, 0, &stereo, {}};
    IDirectSoundBuffer* buffers[2] = {};
    device->CreateSoundBuffer(&effect, &buffers[0], nullptr);
    device->CreateSoundBuffer(&stream, &buffers[1], nullptr);
    for (IDirectSoundBuffer* buffer : buffers) {
        void* part = nullptr;
        DWORD bytes = 0;
        buffer->Lock(0, 0, &part, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        auto* samples = static_cast<std::int16_t*>(part);
        // Both buffers carry a wrapping i × 37 pattern, so the mixer works on non-zero data.
        for (DWORD i = 0; i < bytes / 2; i++) samples[i] = static_cast<std::int16_t>(i * 37);
        buffer->Unlock(part, bytes, nullptr, 0);
        // Looping keeps both buffers playing through every iteration.
        buffer->Play(0, 0, DSBPLAY_LOOPING);
    }
    std::vector<std::int16_t> out(44100 * 2);
    for (auto _ : state) {
        DSoundTestRender(44100, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    for (IDirectSoundBuffer* buffer : buffers) buffer->Release();
    device->Release();
    DSoundSetProfile({});
}
BENCHMARK(BM_MixTwoBuffersOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

// Sixty seconds of each shipped module: the game's mixer, then libxmp and libopenmpt (mono, 44.1 kHz,
// linear interpolation) on the same file in the same run.
#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "audio/module.h"
#include "audio/module_player.h"
#include "bench/command_runs.h"
#include "tools/wav_writer.h"

namespace {

constexpr int kSeconds = 60;

// 0 selects the MOD and any other value the XM; each benchmark runs both.
std::string MusicFile(int which) {
    return std::string(ORBIT_RUNTIME_DIR) + (which == 0 ? "/data/music/music1.mod" : "/data/music/music1.xm");
}

// Loading, player setup and teardown run with timing paused, so only mixing is measured. Repeat
// keeps the song playing in its slot rather than ending. The loop mixes whole chunks until at
// least 60 seconds of frames are out.
void BM_OurMixer(benchmark::State& state) {
    MusicInit();
    for (auto _ : state) {
        state.PauseTiming();
        g_songSlots = SongSlots{};
        LoadModule(MusicFile(static_cast<int>(state.range(0))).c_str());
        SetRepeatSong(1);
        PreparePlayer();
        state.ResumeTiming();
        for (int frames = 0; frames < kSeconds * 44100; frames += kChunkFrames) benchmark::DoNotOptimize(MixFrames(kChunkFrames));
        state.PauseTiming();
        ReleasePlayer();
        FreeModule(g_songSlots.songs[0]);
        state.ResumeTiming();
    }
    // Seconds of audio per second of run time: how many times faster than real time the mixer
    // plays.
    state.counters["x-realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OurMixer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Unlike BM_OurMixer, creating the context, loading and teardown are inside the timed loop. Mono
// 16-bit output fills kChunkFrames samples with kChunkFrames × 2 bytes.
void BM_Libxmp(benchmark::State& state) {
    std::vector<std::int16_t> buffer(kChunkFrames);
    for (auto _ : state) {
        xmp_context context = xmp_create_context();
        xmp_load_module(context, const_cast<char*>(MusicFile(static_cast<int>(state.range(0))).c_str()));
        xmp_start_player(context, 44100, XMP_FORMAT_MONO);
        xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
        for (int frames = 0; frames < kSeconds * 44100; frames += kChunkFrames) {
            xmp_play_buffer(context, buffer.data(), kChunkFrames * 2, 0);
        }
        xmp_end_player(context);
        xmp_release_module(context);
        xmp_free_context(context);
    }
    state.counters["x-realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Libxmp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Libopenmpt(benchmark::State& state) {
    // The file is read into memory once, outside the timing; each iteration creates its module
    // from those bytes.
    std::FILE* file = std::fopen(MusicFile(static_cast<int>(state.range(0))).c_str(), "rb");
    std::vector<char> bytes;
    int c;
    while (file && (c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<char>(c));
    if (file) std::fclose(file);
    std::vector<std::int16_t> buffer(kChunkFrames);
    for (auto _ : state) {
        openmpt_module* module = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), nullptr, nullptr,
                                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
        // A filter length of 2 is linear interpolation.
        openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
        for (int frames = 0; frames < kSeconds * 44100; frames += kChunkFrames) {
            openmpt_module_read_mono(module, 44100, kChunkFrames, buffer.data());
        }
        openmpt_module_destroy(module);
    }
    state.counters["x-realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Libopenmpt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The modrender tool against libxmp making the same file: sixty seconds of stereo 16-bit WAV of each
// shipped module. modrender is timed as a whole process (start-up included); libxmp inside this one,
// writing through the same WAV writer (goal: modrender's time at most libxmp's).
std::string TempWav() { return (std::filesystem::temp_directory_path() / "bench-audio.wav").string(); }

std::string ModrenderCommand(int which) {
    // The modrender executable is expected beside this benchmark's own, which is found through
    // /proc/self/exe.
    const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "modrender").string();
    return tool + " --seconds " + std::to_string(kSeconds) + " " + MusicFile(which) + " " + TempWav();
}

// libxmp making the file; false when it cannot be written.
bool LibxmpToWav(int which) {
    // Stereo 16-bit: kChunkFrames frames are kChunkFrames × 2 samples, filled by kChunkFrames × 4
    // bytes per call.
    std::vector<std::int16_t> buffer(kChunkFrames * 2);
    xmp_context context = xmp_create_context();
    xmp_load_module(context, const_cast<char*>(MusicFile(which).c_str()));
    xmp_start_player(context, 44100, 0);
    xmp_set_player(context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    WavStream wav(TempWav().c_str(), 2, 44100);
    for (int frames = 0; frames < kSeconds * 44100; frames += kChunkFrames) {
        xmp_play_buffer(context, buffer.data(), kChunkFrames * 4, 0);
        wav.Write(buffer);
    }
    const bool written = wav.Finish();
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return written;
}

// Processor time used by all threads of this process, in milliseconds; a child process's time is
// not counted.
double ProcessCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}


void BM_ModrenderToWav(benchmark::State& state) {
    const std::string command = ModrenderCommand(static_cast<int>(state.range(0)));
    double cpu = 0;
    // Each run times modrender as a separate process, and its processor time is summed for the
    // average below.
    for (auto _ : state) {
        CommandTimes times;
        if (!RunCommand(command, &times)) {
            // Any failed run ends the benchmark at once.
            state.SkipWithError("modrender failed");
            return;
        }
        cpu += times.cpu;
    }
    // The process's own processor time, which the CPU column (this process's) leaves out.
    state.counters["child_cpu_ms"] = cpu / double(state.iterations());
    std::filesystem::remove(TempWav());
    state.counters["x-realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Measured in real time, since modrender's work happens in another process that this one's CPU
// clock does not see.
BENCHMARK(BM_ModrenderToWav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibxmpToWav(benchmark::State& state) {
    for (auto _ : state)
        if (!LibxmpToWav(static_cast<int>(state.range(0)))) state.SkipWithError("cannot write the WAV file");
    std::filesystem::remove(TempWav());
    state.counters["x-realtime"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time too, so both WAV benchmarks are measured alike.
BENCHMARK(BM_LibxmpToWav)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two in turn, so that a change in the machine's load weighs on both alike: the medians of each
// one's processor time and of their ratio (goal: at most 1).
void BM_ModrenderBesideLibxmp(benchmark::State& state) {
    // Nine pairs, so each median is the fifth value in order.
    constexpr int kPairs = 9;
    const int which = static_cast<int>(state.range(0));
    const std::string command = ModrenderCommand(which);
    std::vector<double> ours, theirs, ratios;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; i++) {
            CommandTimes times;
            const double before = ProcessCpuMs();
            // libxmp runs first in each pair; this process's CPU clock across the pair gives its
            // time, and RunCommand gives modrender's.
            if (!LibxmpToWav(which) || !RunCommand(command, &times)) {
                state.SkipWithError("a file could not be made");
                return;
            }
            const double libxmp = ProcessCpuMs() - before;
            ours.push_back(times.cpu);
            theirs.push_back(libxmp);
            // Each pair's ratio is kept, so the median ratio compares runs made under the same
            // load.
            ratios.push_back(times.cpu / libxmp);
        }
    }
    std::filesystem::remove(TempWav());
    state.counters["modrender_cpu_ms"] = Median(ours);
    state.counters["libxmp_cpu_ms"] = Median(theirs);
    state.counters["ratio"] = Median(ratios);
}
// One iteration, since the nine pairs inside it supply the samples.
BENCHMARK(BM_ModrenderBesideLibxmp)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
