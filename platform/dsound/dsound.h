#pragma once
// DirectSound 8 as the game uses it: enumeration, one device object, and secondary buffers of 16-bit PCM
// at 44,100 Hz that one audio thread mixes into a stereo output.
//
// The output is an SDL audio device; when none opens, a null device consumes frames on the clock so that
// play cursors still move. Tests choose a manual device that moves only when told (see dsound_test.h).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win32/base_types.h"

struct GUID {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};

using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, const char* description, const char* module, void* context);

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};
// Callers fill dwSize with 36, the record's size with 32-bit pointers; this build's own size is accepted
// as well.
constexpr DWORD kDsBufferDescSize32 = 36;

constexpr DWORD DSSCL_PRIORITY = 2;

constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr DWORD DSBPLAY_LOOPING = 1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 2;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x8D500001u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x8D500002u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x8D500003u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x8D500004u);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x8D500005u);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x8D500006u);

extern const GUID IID_IDirectSoundBuffer8;

// One object serves as both interfaces: QueryInterface for IID_IDirectSoundBuffer8 returns the same object
// with one more reference.
struct IDirectSoundBuffer {
    HRESULT QueryInterface(const GUID& iid, void** object);
    ULONG AddRef();
    ULONG Release();
    // Hands out the region [offset, offset + bytes) of the ring as up to two parts; the memory is a copy
    // that Unlock commits, so the audio thread never reads what the caller is still writing.
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags);
    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2);
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    HRESULT Stop();
    HRESULT GetCurrentPosition(DWORD* playCursor, DWORD* writeCursor);
    HRESULT Restore();

    // The facade's own state, guarded by the output's mutex.
    ULONG references = 1;
    WORD channels = 1;
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> staging;
    DWORD lockOffset = 0;
    DWORD lockBytes = 0;
    bool locked = false;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    DWORD position = 0;  // bytes consumed by the output
};
struct IDirectSoundBuffer8 : IDirectSoundBuffer {};

struct IDirectSound8 {
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, void* outer);
    ULONG AddRef();
    ULONG Release();

    ULONG references = 1;
};

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);
HRESULT DirectSoundCreate8(const GUID* device, IDirectSound8** object, void* outer);
