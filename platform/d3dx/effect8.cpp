// The D3DX 8 effect: the D3DX 9 facade's effect on the device underneath, with the vertex layouts of the
// passes' decl blocks.
#include "platform/d3dx/effect8.h"

#include "platform/d3d9/formats.h"
#include "platform/d3dx/effect.h"

namespace d3dx8 {

// Holds one reference to the inner effect and one to each non-null layout; the destructor releases
// them all.
struct ID3DXEffect::Runtime {
    ::ID3DXEffect* effect = nullptr;
    // Per technique and pass: the declaration its decl block lays out, null for a pass without one.
    std::vector<std::vector<IDirect3DVertexDeclaration9*>> layouts;
    bool begun = false;
    // Set at Begin; Pass uses it to pick the pass's layout.
    int technique = 0;
    // The caller's layout at Begin: its declaration (one reference) and FVF.
    IDirect3DVertexDeclaration9* savedDeclaration = nullptr;
    DWORD savedFvf = 0;
};

namespace {

// The elements of a decl block: offsets follow the declared order within each stream.
std::vector<D3DVERTEXELEMENT9> DeclBlockElements(const AsmShader& shader) {
    std::vector<D3DVERTEXELEMENT9> elements;
    // Offsets are indexed by stream, so every input's stream must be below kD3D9Streams.
    std::array<UINT, kD3D9Streams> offsets{};
    for (const VertexInput& input : shader.inputs) {
        if (input.type == D3DDECLTYPE_UNUSED) continue;  // a dcl_ line, not the block
        elements.push_back({input.stream, static_cast<WORD>(offsets[input.stream]), input.type,
                            D3DDECLMETHOD_DEFAULT, input.usage, input.usageIndex});
        // For example, a first element of a 12-byte type puts the next element on the same stream
        // at offset 12, while an element on another stream starts again at 0.
        offsets[input.stream] += DeclTypeSize(input.type);
    }
    elements.push_back(D3DDECL_END());
    return elements;
}

// This matches by text only, so it resolves both handles from the inner effect and names the
// caller writes.
int TechniqueIndex(const EffectDesc& desc, const char* name) {
    if (!name) return -1;
    for (size_t i = 0; i < desc.techniques.size(); ++i)
        if (desc.techniques[i].name == name) return static_cast<int>(i);
    return -1;
}

HRESULT Describe(const EffectDesc& desc, int technique, D3DXTECHNIQUE_DESC* out) {
    // An unknown name arrives here as -1 and fails with *out untouched.
    if (technique < 0) return D3DERR_INVALIDCALL;
    out->Name = desc.techniques[technique].name.c_str();
    out->Passes = static_cast<UINT>(desc.techniques[technique].passes.size());
    return D3D_OK;
}

}  // namespace

ID3DXEffect::ID3DXEffect(IDirect3DDevice8* device, std::unique_ptr<Runtime> runtime)
    : device_(device), runtime_(std::move(runtime)) {
    device_->AddRef();
}

ID3DXEffect::~ID3DXEffect() {
    // An effect destroyed between Begin and End runs End first, which restores the caller's layout
    // and releases the saved declaration.
    if (runtime_->begun) End();
    for (const auto& passes : runtime_->layouts)
        for (IDirect3DVertexDeclaration9* layout : passes)
            if (layout) layout->Release();
    runtime_->effect->Release();
    device_->Release();
}

ULONG ID3DXEffect::Release() {
    if (refs_ == 0) return 0;
    const ULONG count = --refs_;
    if (count == 0) delete this;
    return count;
}

HRESULT ID3DXEffect::FindNextValidTechnique(const char* after, D3DXTECHNIQUE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    D3DXHANDLE next = nullptr;
    // A null after starts from the first technique; D3DERR_NOTFOUND passes through unchanged.
    const HRESULT hr = runtime_->effect->FindNextValidTechnique(after, &next);
    if (FAILED(hr)) return hr;
    const EffectDesc& effect = runtime_->effect->Desc();
    // next is a handle into the inner effect's names, turned back into an index to fill the
    // description.
    return Describe(effect, TechniqueIndex(effect, next), desc);
}

HRESULT ID3DXEffect::GetTechniqueDesc(const char* technique, D3DXTECHNIQUE_DESC* desc) {
    if (!desc) return D3DERR_INVALIDCALL;
    const EffectDesc& effect = runtime_->effect->Desc();
    return Describe(effect, TechniqueIndex(effect, technique), desc);
}

HRESULT ID3DXEffect::SetTechnique(const char* technique) {
    return runtime_->effect->SetTechnique(technique);
}

HRESULT ID3DXEffect::SetMatrix(const char* parameter, const D3DXMATRIX* matrix) {
    return runtime_->effect->SetMatrix(parameter, matrix);
}

HRESULT ID3DXEffect::SetVector(const char* parameter, const D3DXVECTOR4* vector) {
    return runtime_->effect->SetVector(parameter, vector);
}

HRESULT ID3DXEffect::SetDword(const char* parameter, DWORD value) {
    // The DWORD bits travel as an INT and are stored back as a DWORD, so 0xFFFFFFFF comes out
    // unchanged.
    return runtime_->effect->SetInt(parameter, static_cast<INT>(value));
}

HRESULT ID3DXEffect::SetTexture(const char* parameter, IDirect3DBaseTexture8* texture) {
    return runtime_->effect->SetTexture(parameter, texture);
}

HRESULT ID3DXEffect::Begin(UINT* passes, DWORD flags) {
    if (runtime_->begun) return D3DERR_INVALIDCALL;
    // The inner Begin runs first, so if it fails nothing here changes.
    const HRESULT hr = runtime_->effect->Begin(passes, flags);
    if (FAILED(hr)) return hr;
    runtime_->begun = true;
    // The index is found from the current technique's name, which matches the technique the inner
    // Begin fixed.
    runtime_->technique = TechniqueIndex(runtime_->effect->Desc(), runtime_->effect->GetCurrentTechnique());
    IDirect3DDevice9* inner = device_->Inner();
    // GetVertexDeclaration adds a reference to the saved declaration; End releases it.
    inner->GetVertexDeclaration(&runtime_->savedDeclaration);
    runtime_->savedFvf = inner->Fvf();
    return D3D_OK;
}

HRESULT ID3DXEffect::Pass(UINT pass) {
    if (!runtime_->begun) return D3DERR_INVALIDCALL;
    // The inner Pass rejects an out-of-range pass before layouts is indexed with it.
    const HRESULT hr = runtime_->effect->Pass(pass);
    if (FAILED(hr)) return hr;
    IDirect3DVertexDeclaration9* layout = runtime_->layouts[runtime_->technique][pass];
    // A pass without a decl block falls through to restore the caller's FVF and declaration, so an
    // earlier pass's layout does not linger.
    if (layout) return device_->Inner()->SetVertexDeclaration(layout);
    RestoreLayout();
    return D3D_OK;
}

HRESULT ID3DXEffect::End() {
    if (!runtime_->begun) return D3DERR_INVALIDCALL;
    // The inner End's result is returned, but the layout is restored and the saved declaration
    // released whatever that result is.
    const HRESULT hr = runtime_->effect->End();
    RestoreLayout();
    if (runtime_->savedDeclaration) runtime_->savedDeclaration->Release();
    runtime_->savedDeclaration = nullptr;
    runtime_->begun = false;
    return hr;
}

void ID3DXEffect::RestoreLayout() {
    IDirect3DDevice9* inner = device_->Inner();
    // The FVF is set before the declaration, so when a declaration was saved it is the one left in
    // force.
    inner->SetFVF(runtime_->savedFvf);
    if (runtime_->savedDeclaration) inner->SetVertexDeclaration(runtime_->savedDeclaration);
}

HRESULT ID3DXEffect::OnLostDevice() {
    return runtime_->effect->OnLostDevice();
}

HRESULT ID3DXEffect::OnResetDevice() {
    return runtime_->effect->OnResetDevice();
}

}  // namespace d3dx8

HRESULT D3DXCreateEffect(IDirect3DDevice8* device, const void* data, UINT length,
                         d3dx8::ID3DXEffect** effect) {
    if (!effect) return D3DERR_INVALIDCALL;
    *effect = nullptr;
    if (!device) return D3DERR_INVALIDCALL;
    auto runtime = std::make_unique<d3dx8::ID3DXEffect::Runtime>();
    // The inner effect is created on the Direct3D 9 device beneath, with no defines, include, pool
    // or error buffer.
    const HRESULT hr = D3DXCreateEffect(device->Inner(), data, length, nullptr, nullptr, 0, nullptr,
                                        &runtime->effect, nullptr);
    if (FAILED(hr)) return hr;
    for (const EffectTechnique& technique : runtime->effect->Desc().techniques) {
        auto& passes = runtime->layouts.emplace_back();
        for (const EffectPass& pass : technique.passes) {
            IDirect3DVertexDeclaration9* layout = nullptr;
            if (pass.hasVertexShader && pass.vertexShader.hasDeclBlock &&
                FAILED(device->Inner()->CreateVertexDeclaration(
                    d3dx8::DeclBlockElements(pass.vertexShader).data(), &layout))) {
                // This walks every row of layouts, including the current technique's partial row,
                // and skips null entries; the layout that failed to create was never added.
                for (const auto& made : runtime->layouts)
                    for (IDirect3DVertexDeclaration9* m : made)
                        if (m) m->Release();
                runtime->effect->Release();
                // Any declaration failure is reported as invalid data, whatever code
                // CreateVertexDeclaration returned.
                return D3DXERR_INVALIDDATA;
            }
            passes.push_back(layout);
        }
    }
    *effect = new d3dx8::ID3DXEffect(device, std::move(runtime));
    return D3D_OK;
}
