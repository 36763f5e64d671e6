/*
 * Wraps a parsed effect description for one device. The constructor translates each pass's shaders
 * to ARB program text once and keeps one program binding per pass, or a null entry for a pass
 * without shaders. The setters write typed parameter values into a table indexed like the
 * description's parameters. Pass reads that table both for state assignments and for vertex
 * constants. Begin, Pass and End must run in that order: Begin records every device state the
 * current technique touches, Pass applies one pass, and End writes the records back in reverse.
 * Losing the device discards the backend programs but keeps the texts and the values.
 */
#include "platform/d3dx/effect.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/d3dx/arb_translate.h"

namespace {

// Ids are drawn from one counter for all effects, so no two bindings share an id; the first id is
// 1.
std::atomic<std::uint64_t> g_nextProgramId{1};
// Lost and reset events of every effect share this counter, so their serials order all such calls
// against each other and 0 can mean never.
std::atomic<std::uint64_t> g_nextDeviceEventSerial{1};

}  // namespace

ULONG ID3DXBuffer::Release() {
    // A count already at zero returns 0 and never deletes twice.
    if (refs_ == 0) return 0;
    const ULONG count = --refs_;
    if (count == 0) delete this;
    return count;
}

// values_ is sized from desc_, not from the moved-from desc; this works because desc_ is declared
// before values_.
ID3DXEffect::ID3DXEffect(IDirect3DDevice9* device, EffectDesc desc)
    : device_(device), desc_(std::move(desc)), values_(desc_.params.size()) {
    // The internal reference keeps the device alive for the effect's lifetime; the destructor
    // drops it as its last step.
    device_->InternalAddRef();
    for (const EffectTechnique& technique : desc_.techniques) {
        // programs_ has one row per technique and one entry per pass, in the same order as desc_,
        // so Pass can index it by technique and pass number.
        auto& passes = programs_.emplace_back();
        for (const EffectPass& pass : technique.passes) {
            if (!pass.hasVertexShader && !pass.hasPixelShader) {
                // Pass binds this null entry as it would a real binding.
                passes.push_back(nullptr);
                continue;
            }
            auto binding = std::make_unique<ProgramBinding>();
            binding->id = g_nextProgramId++;
            if (pass.hasVertexShader) binding->vertexProgram = TranslateVertexShader(pass.vertexShader);
            if (pass.hasPixelShader) {
                binding->fragmentProgram = TranslatePixelShader(pass.pixelShader);
                // Only registers with a def get a value. The loop runs over all of
                // fragmentConstants, so defined and defs must hold at least that many entries.
                for (size_t i = 0; i < binding->fragmentConstants.size(); ++i)
                    if (pass.pixelShader.defined[i]) binding->fragmentConstants[i] = pass.pixelShader.defs[i];
            }
            passes.push_back(std::move(binding));
        }
    }
}

// Saved states are released first, then parameter textures, then programs; the device reference
// goes last because every earlier step uses device_.
ID3DXEffect::~ID3DXEffect() {
    ReleaseSaved();
    for (ParamValue& value : values_)
        if (value.texture) value.texture->InternalRelease();
    for (const auto& passes : programs_) {
        for (const auto& binding : passes) {
            if (!binding) continue;
            // The binding is unbound before programs_ frees it, so the device is never left
            // pointing at freed memory.
            if (device_->GetProgramBinding() == binding.get()) device_->SetProgramBinding(nullptr);
            device_->DiscardProgram(binding->id);
        }
    }
    device_->InternalRelease();
}

ULONG ID3DXEffect::Release() {
    if (refs_ == 0) return 0;
    const ULONG count = --refs_;
    if (count == 0) delete this;
    return count;
}

// The first loop compares pointers, so a handle this effect returned matches even if two
// techniques share a name. The second compares text, for a name the caller wrote, such as a
// literal "Main".
int ID3DXEffect::FindTechnique(D3DXHANDLE handle) const {
    if (!handle) return -1;
    for (size_t i = 0; i < desc_.techniques.size(); ++i)
        if (desc_.techniques[i].name.c_str() == handle) return static_cast<int>(i);
    for (size_t i = 0; i < desc_.techniques.size(); ++i)
        if (desc_.techniques[i].name == handle) return static_cast<int>(i);
    return -1;
}

D3DXHANDLE ID3DXEffect::GetTechniqueByName(const char* name) {
    const int i = FindTechnique(name);
    // The handle is the stored name's own pointer; that is what the pointer comparison in
    // FindTechnique matches.
    return i < 0 ? nullptr : desc_.techniques[i].name.c_str();
}

bool ID3DXEffect::IsValid(const EffectTechnique& technique) const {
    D3DCAPS9 caps{};
    // A failing caps query makes the technique invalid.
    if (FAILED(device_->Direct3D()->GetDeviceCaps(device_->Adapter(), device_->DeviceType(), &caps)))
        return false;
    for (const EffectPass& pass : technique.passes) {
        // Every pixel shader pass needs caps of 1.4 or more; the check does not look at the shader
        // itself.
        if (pass.hasPixelShader && caps.PixelShaderVersion < D3DPS_VERSION(1, 4)) return false;
        DWORD stages = 0;
        for (const StateAssignment& a : pass.states) {
            if (a.target == StateTarget::Stage && (a.state == D3DTSS_COLOROP || a.state == D3DTSS_ALPHAOP)) {
                // Only a literal DOTPRODUCT3 is checked, because a value fed by a parameter is not
                // known until Pass.
                if (a.param < 0 && a.value == D3DTOP_DOTPRODUCT3 &&
                    !(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3))
                    return false;
                // stages becomes the highest used stage plus one. For example, COLOROP on stage 2
                // set to MODULATE gives 3, which fails when MaxSimultaneousTextures is 2.
                if (a.param >= 0 || a.value != D3DTOP_DISABLE) stages = std::max(stages, a.index + 1);
            }
            if (a.target == StateTarget::Texture && !pass.hasPixelShader)
                stages = std::max(stages, a.index + 1);
        }
        // A pixel shader reads its textures itself; the stage count limits only the fixed function.
        if (!pass.hasPixelShader && stages > caps.MaxSimultaneousTextures) return false;
    }
    return true;
}

HRESULT ID3DXEffect::FindNextValidTechnique(D3DXHANDLE technique, D3DXHANDLE* next) {
    // *next is cleared first, so every failure leaves it null.
    if (!next) return D3DERR_INVALIDCALL;
    *next = nullptr;
    int start = 0;
    if (technique) {
        const int i = FindTechnique(technique);
        // An unknown handle is an error, not an empty search; a null handle starts at technique 0.
        if (i < 0) return D3DERR_INVALIDCALL;
        start = i + 1;
    }
    for (size_t i = start; i < desc_.techniques.size(); ++i) {
        if (IsValid(desc_.techniques[i])) {
            *next = desc_.techniques[i].name.c_str();
            return D3D_OK;
        }
    }
    return D3DERR_NOTFOUND;
}

HRESULT ID3DXEffect::SetTechnique(D3DXHANDLE technique) {
    const int i = FindTechnique(technique);
    if (i < 0) return D3DERR_INVALIDCALL;
    // During Begin..End this changes only current_, because Pass and End keep using
    // begunTechnique_.
    current_ = i;
    return D3D_OK;
}

D3DXHANDLE ID3DXEffect::GetCurrentTechnique() {
    // current_ starts at 0, and that technique exists because D3DXCreateEffect refuses effects
    // that have none.
    return desc_.techniques[current_].name.c_str();
}

ID3DXEffect::ParamValue* ID3DXEffect::FindParam(D3DXHANDLE name) {
    if (!name) return nullptr;
    const int i = desc_.FindParam(name);
    return i < 0 ? nullptr : &values_[i];
}

namespace {

// A name the effect does not declare, or one of another type, changes nothing.
HRESULT CheckType(const EffectDesc& desc, D3DXHANDLE name, EffectParamType type) {
    const int i = name ? desc.FindParam(name) : -1;
    if (i < 0 || desc.params[i].type != type) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

}  // namespace

HRESULT ID3DXEffect::SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) {
    // Once CheckType succeeds, FindParam finds the parameter, so the dereference below is valid.
    if (!matrix || FAILED(CheckType(desc_, parameter, EffectParamType::Matrix))) return D3DERR_INVALIDCALL;
    // The 16 floats land as floats[row*4+col]; Pass reads them by column.
    std::memcpy(FindParam(parameter)->floats.data(), matrix->m, sizeof(matrix->m));
    return D3D_OK;
}

HRESULT ID3DXEffect::SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) {
    if (!vector || FAILED(CheckType(desc_, parameter, EffectParamType::Vector))) return D3DERR_INVALIDCALL;
    ParamValue* value = FindParam(parameter);
    value->floats[0] = vector->x;
    value->floats[1] = vector->y;
    value->floats[2] = vector->z;
    value->floats[3] = vector->w;
    return D3D_OK;
}

HRESULT ID3DXEffect::SetInt(D3DXHANDLE parameter, INT value) {
    if (FAILED(CheckType(desc_, parameter, EffectParamType::Dword))) return D3DERR_INVALIDCALL;
    // The INT is kept as its DWORD bits: -1 becomes 0xFFFFFFFF.
    FindParam(parameter)->dword = static_cast<DWORD>(value);
    return D3D_OK;
}

HRESULT ID3DXEffect::SetBool(D3DXHANDLE parameter, BOOL value) {
    // Any nonzero BOOL becomes TRUE. Because this goes through SetInt, a Bool parameter has to be
    // of Dword type in the description.
    return SetInt(parameter, value ? TRUE : FALSE);
}

HRESULT ID3DXEffect::SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) {
    if (FAILED(CheckType(desc_, parameter, EffectParamType::Texture))) return D3DERR_INVALIDCALL;
    ParamValue* value = FindParam(parameter);
    // The effect's own hold on the texture, which neither the caller's count nor a Reset sees.
    if (texture) texture->InternalAddRef();
    // The new texture gets its reference before the old one loses its own, so setting the same
    // texture again never drops its last reference in between.
    if (value->texture) value->texture->InternalRelease();
    value->texture = texture;
    return D3D_OK;
}

DWORD ID3DXEffect::StateValue(const StateAssignment& a) const {
    // A parameter-fed state reads the parameter's current dword, so a value set after Begin takes
    // effect at the next Pass.
    return a.param >= 0 ? values_[a.param].dword : a.value;
}

HRESULT ID3DXEffect::Begin(UINT* passes, DWORD /*flags*/) {
    if (begun_) return D3DERR_INVALIDCALL;
    begun_ = true;
    // The technique is fixed here, so a SetTechnique call between Begin and End cannot make Pass
    // and End disagree about it.
    begunTechnique_ = current_;
    const EffectTechnique& technique = desc_.techniques[current_];
    if (passes) *passes = static_cast<UINT>(technique.passes.size());
    saved_.clear();
    for (const EffectPass& pass : technique.passes) {
        for (const StateAssignment& a : pass.states) {
            // Each target/index/state triple is saved once, across all passes. Nothing is set
            // during this loop, so every saved value is the one in force before Begin.
            const bool known = std::any_of(saved_.begin(), saved_.end(), [&](const SavedState& s) {
                return s.target == a.target && s.index == a.index && s.state == a.state;
            });
            if (known) continue;
            SavedState s{a.target, a.index, a.state, 0, nullptr};
            switch (a.target) {
                case StateTarget::Render:
                    s.value = device_->RenderState(static_cast<D3DRENDERSTATETYPE>(a.state));
                    break;
                case StateTarget::Stage:
                    s.value =
                        device_->TextureStageState(a.index, static_cast<D3DTEXTURESTAGESTATETYPE>(a.state));
                    break;
                case StateTarget::Sampler:
                    s.value = device_->SamplerState(a.index, static_cast<D3DSAMPLERSTATETYPE>(a.state));
                    break;
                case StateTarget::Texture:
                    s.texture = device_->BoundTexture(a.index);
                    // The saved texture holds a reference so that End can rebind it even if the
                    // caller has let it go.
                    if (s.texture) s.texture->InternalAddRef();
                    break;
            }
            saved_.push_back(s);
        }
    }
    // The binding in force is kept as a plain pointer so End can restore it.
    savedPrograms_ = device_->GetProgramBinding();
    return D3D_OK;
}

HRESULT ID3DXEffect::Pass(UINT index) {
    if (!begun_) return D3DERR_INVALIDCALL;
    const EffectTechnique& technique = desc_.techniques[begunTechnique_];
    if (index >= technique.passes.size()) return D3DERR_INVALIDCALL;
    const EffectPass& pass = technique.passes[index];
    for (const StateAssignment& a : pass.states) {
        switch (a.target) {
            case StateTarget::Render:
                device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(a.state), StateValue(a));
                break;
            case StateTarget::Stage:
                device_->SetTextureStageState(a.index, static_cast<D3DTEXTURESTAGESTATETYPE>(a.state),
                                              StateValue(a));
                break;
            case StateTarget::Sampler:
                device_->SetSamplerState(a.index, static_cast<D3DSAMPLERSTATETYPE>(a.state), StateValue(a));
                break;
            case StateTarget::Texture:
                // A texture assignment always takes its texture from a parameter's value.
                device_->SetTexture(a.index, values_[a.param].texture);
                break;
        }
    }
    ProgramBinding* binding = programs_[begunTechnique_][index].get();
    if (binding) {
        // Constants go into the binding's own vertex constant array, one register per k, and c.reg
        // + k must stay inside that array.
        for (const ConstantAssignment& c : pass.constants) {
            for (int k = 0; k < c.count; ++k) {
                auto& reg = binding->vertexConstants[c.reg + k];
                if (c.param < 0) {
                    // A literal assignment copies four floats from c.values for each register.
                    std::copy_n(c.values.begin() + k * 4, 4, reg.begin());
                    continue;
                }
                const ParamValue& value = values_[c.param];
                switch (desc_.params[c.param].type) {
                    // For example, register c.reg+1 receives m[0][1], m[1][1], m[2][1] and
                    // m[3][1].
                    case EffectParamType::Matrix:
                        // Column k, so that m4x4's dot products give the row vector times the matrix.
                        for (int row = 0; row < 4; ++row) reg[row] = value.floats[row * 4 + k];
                        break;
                    case EffectParamType::Dword:
                        // A Dword parameter fills all four lanes with its value as a float: 3
                        // gives (3, 3, 3, 3).
                        reg.fill(static_cast<float>(value.dword));
                        break;
                    default:
                        // A vector uses row k of floats, so with count 1 it takes floats 0..3.
                        std::copy_n(value.floats.begin() + k * 4, 4, reg.begin());
                        break;
                }
            }
        }
    }
    // The binding is set even when it is null, which replaces the program an earlier pass bound.
    device_->SetProgramBinding(binding);
    return D3D_OK;
}

HRESULT ID3DXEffect::End() {
    if (!begun_) return D3DERR_INVALIDCALL;
    // Restoring textures here happens before ReleaseSaved drops the references taken in Begin, so
    // a texture the effect alone holds stays alive while it is rebound.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        switch (it->target) {
            case StateTarget::Render:
                device_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(it->state), it->value);
                break;
            case StateTarget::Stage:
                device_->SetTextureStageState(it->index, static_cast<D3DTEXTURESTAGESTATETYPE>(it->state),
                                              it->value);
                break;
            case StateTarget::Sampler:
                device_->SetSamplerState(it->index, static_cast<D3DSAMPLERSTATETYPE>(it->state), it->value);
                break;
            case StateTarget::Texture:
                device_->SetTexture(it->index, it->texture);
                break;
        }
    }
    device_->SetProgramBinding(savedPrograms_);
    ReleaseSaved();
    begun_ = false;
    return D3D_OK;
}

// The destructor calls this too, so an effect destroyed between Begin and End frees its saved
// textures without restoring any state.
void ID3DXEffect::ReleaseSaved() {
    for (SavedState& s : saved_)
        if (s.texture) s.texture->InternalRelease();
    saved_.clear();
    savedPrograms_ = nullptr;
}

// The programs the backend built go with the device; the texts and the parameter values stay, and the
// backend builds the programs again when a pass next binds them.
HRESULT ID3DXEffect::OnLostDevice() {
    lostSerial_ = g_nextDeviceEventSerial++;
    for (const auto& passes : programs_) {
        for (const auto& binding : passes) {
            if (!binding) continue;
            if (device_->GetProgramBinding() == binding.get()) device_->SetProgramBinding(nullptr);
            device_->DiscardProgram(binding->id);
        }
    }
    return D3D_OK;
}

HRESULT ID3DXEffect::OnResetDevice() {
    // Reset only records its serial; nothing is rebuilt here.
    resetSerial_ = g_nextDeviceEventSerial++;
    return D3D_OK;
}

const ProgramBinding* ID3DXEffect::PassPrograms(UINT technique, UINT pass) const {
    // An out-of-range index returns null, the same as a pass without shaders.
    if (technique >= programs_.size() || pass >= programs_[technique].size()) return nullptr;
    return programs_[technique][pass].get();
}

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT length, const D3DXMACRO* defines,
                         ID3DXInclude* include, DWORD /*flags*/, ID3DXEffectPool* pool, ID3DXEffect** effect,
                         ID3DXBuffer** errors) {
    // errors is cleared first, and *effect is cleared before any later check, so both are defined
    // on every return after the null checks.
    if (errors) *errors = nullptr;
    if (!effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    // Any defines, include or pool is refused rather than ignored.
    if (!device || !data || defines || include || pool) return D3DERR_INVALIDCALL;
    EffectDesc desc;
    std::string error;
    // length alone bounds the text, so no NUL terminator is read.
    const std::string_view text(static_cast<const char*>(data), length);
    if (!ParseEffect(text, &desc, &error)) {
        if (errors) *errors = new ID3DXBuffer(error);
        return D3DXERR_INVALIDDATA;
    }
    // Refusing an effect with no techniques is what lets GetCurrentTechnique and Begin index
    // technique 0 without a check.
    if (desc.techniques.empty()) {
        if (errors) *errors = new ID3DXBuffer("the effect has no technique");
        return D3DXERR_INVALIDDATA;
    }
    *effect = new ID3DXEffect(device, std::move(desc));
    return D3D_OK;
}
