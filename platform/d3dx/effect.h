#pragma once
// ID3DXEffect: an effect text's techniques and passes applied to a device, with the parameters that
// feed them.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/device.h"
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/resources.h"
#include "platform/d3d9/types.h"
#include "platform/d3dx/effect_parser.h"
#include "platform/d3dx/math.h"

// A technique's name as the effect stores it, or a parameter's name as the caller writes it.
using D3DXHANDLE = const char*;

constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DResult(2905);

struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};
class ID3DXInclude;
class ID3DXEffectPool;

class ID3DXBuffer {
public:
    void* GetBufferPointer() { return data_.data(); }
    DWORD GetBufferSize() const { return static_cast<DWORD>(data_.size()); }
    ULONG AddRef() { return ++refs_; }
    ULONG Release();

private:
    friend HRESULT D3DXCreateEffect(IDirect3DDevice9*, const void*, UINT, const D3DXMACRO*, ID3DXInclude*,
                                    DWORD, ID3DXEffectPool*, class ID3DXEffect**, ID3DXBuffer**);
    explicit ID3DXBuffer(const std::string& text) : data_(text.begin(), text.end()) { data_.push_back('\0'); }
    ~ID3DXBuffer() = default;
    std::vector<char> data_;
    ULONG refs_ = 1;
};

class ID3DXEffect {
public:
    D3DXHANDLE GetTechniqueByName(const char* name);
    // The first technique after the given one (null: from the first) whose passes the device can draw.
    HRESULT FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next);
    HRESULT SetTechnique(D3DXHANDLE technique);
    D3DXHANDLE GetCurrentTechnique();

    HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix);
    HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector);
    HRESULT SetInt(D3DXHANDLE parameter, INT value);
    HRESULT SetBool(D3DXHANDLE parameter, BOOL value);
    HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture);

    // Saves every device state the current technique's passes change; End puts them back.
    HRESULT Begin(UINT* passes, DWORD flags);
    HRESULT Pass(UINT pass);
    HRESULT End();

    HRESULT OnLostDevice();
    HRESULT OnResetDevice();
    ULONG AddRef() { return ++refs_; }
    ULONG Release();

    // Beyond D3DX: what the text declares (the older interface's effects read their passes' vertex
    // layouts from it), and for tests the programs each pass binds.
    const EffectDesc& Desc() const { return desc_; }
    const ProgramBinding* PassPrograms(UINT technique, UINT pass) const;
    // Beyond D3DX, for tests: when OnLostDevice and OnResetDevice last ran, as numbers that grow with
    // every such call of any effect (0: never).
    std::uint64_t LostSerial() const { return lostSerial_; }
    std::uint64_t ResetSerial() const { return resetSerial_; }

private:
    friend HRESULT D3DXCreateEffect(IDirect3DDevice9*, const void*, UINT, const D3DXMACRO*, ID3DXInclude*,
                                    DWORD, ID3DXEffectPool*, ID3DXEffect**, ID3DXBuffer**);
    ID3DXEffect(IDirect3DDevice9* device, EffectDesc desc);
    ~ID3DXEffect();

    struct ParamValue {
        std::array<float, 16> floats{};
        DWORD dword = 0;
        IDirect3DBaseTexture9* texture = nullptr;  // one reference held
    };
    struct SavedState {
        StateTarget target;
        DWORD index;
        DWORD state;
        DWORD value;
        IDirect3DBaseTexture9* texture;  // one reference held
    };

    int FindTechnique(D3DXHANDLE handle) const;
    ParamValue* FindParam(D3DXHANDLE name);
    bool IsValid(const EffectTechnique& technique) const;
    DWORD StateValue(const StateAssignment& a) const;
    void ReleaseSaved();

    IDirect3DDevice9* device_;
    EffectDesc desc_;
    std::vector<ParamValue> values_;
    // Per technique, per pass; the device keeps a pointer to the one in force.
    std::vector<std::vector<std::unique_ptr<ProgramBinding>>> programs_;
    int current_ = 0;
    bool begun_ = false;
    int begunTechnique_ = 0;
    std::vector<SavedState> saved_;
    const ProgramBinding* savedPrograms_ = nullptr;
    ULONG refs_ = 1;
    std::uint64_t lostSerial_ = 0;
    std::uint64_t resetSerial_ = 0;
};

// Compiles the effect text (length bytes, no NUL needed). defines, include and pool are not supported
// and must be null. On failure *effect is null and *errors, when asked for, holds the reason with its
// line.
HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD flags, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors);
