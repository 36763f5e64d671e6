// The sound output's mixer: two effect buffers mixed for one second of audio on the manual device.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_test.h"

namespace {

void BM_MixTwoBuffersOneSecond(benchmark::State& state) {
    DSoundProfile profile;
    profile.output = DSoundOutput::Manual;
    DSoundSetProfile(profile);
    IDirectSound8* device = nullptr;
    DirectSoundCreate8(nullptr, &device, nullptr);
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
        for (DWORD i = 0; i < bytes / 2; i++) samples[i] = static_cast<std::int16_t>(i * 37);
        buffer->Unlock(part, bytes, nullptr, 0);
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
