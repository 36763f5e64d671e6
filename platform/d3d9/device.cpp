/*
 * Implements the Direct3D 9 device: each call is checked against the adapter, the bound surfaces
 * and the streams, accepted state is kept in the device, and clears, draws, presents, texture
 * uploads and program discards go on to the backend. Open builds the swap-chain surfaces, sets
 * every state to its default and then lets the backend refuse; Reset does the same once no
 * default-pool resource is still held. A draw goes through VerticesFor, then ValidateStreams over
 * the vertices it reaches, then Submit, which uploads dirty regions of bound textures before
 * handing the call over. After LoseDevice, TestCooperativeLevel answers DEVICELOST a set number of
 * times and then DEVICENOTRESET until a Reset succeeds. While the device is lost, clears and draws
 * return success without reaching the backend.
 */
#include "platform/d3d9/device.h"

#include <algorithm>
#include <bit>

#include "platform/d3d9/backend.h"
#include "platform/d3d9/direct3d.h"
#include "platform/d3d9/formats.h"
#include "platform/win32/window.h"

namespace {

// Sizes past these are refused as the card's memory would refuse them.
constexpr UINT kMaxBufferBytes = 256u << 20;
// The largest width or height of a depth-stencil surface created on its own; textures are limited
// by the adapter's caps instead.
constexpr UINT kMaxSurfaceSide = 16384;

// Every transform starts from this, at Open and at each Reset.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

// Gives the vertices a draw uses: 2 triangles take 6 as a list and 4 as a fan, and 3 lines take 6.
// Any other type gives 0, which every draw refuses as an invalid call.
UINT VerticesFor(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
        case D3DPT_LINELIST:
            return primitives * 2;
        default:
            return 0;
    }
}

bool Contains(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

}  // namespace

// The device holds an internal reference on its Direct3D object until it is destroyed. With no
// backend given, it owns a NullBackend that records nothing.
IDirect3DDevice9::IDirect3DDevice9(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, DWORD behaviorFlags,
                                   D3D9Backend* backend)
    : d3d_(d3d), adapter_(adapter), deviceType_(type), behaviorFlags_(behaviorFlags), backend_(backend) {
    d3d_->InternalAddRef();
    if (!backend_) {
        auto own = std::make_unique<NullBackend>();
        own->recording = false;  // nobody reads it, and a long run would fill it
        backend_ = own.get();
        ownBackend_ = std::move(own);
    }
}

// Teardown order: a full-screen window's back-buffer size is cleared and the window detached, then
// the swap-chain surfaces are dropped. The backend's Close comes after that, and the Direct3D
// reference is released last.
IDirect3DDevice9::~IDirect3DDevice9() {
    if (!presentParameters_.Windowed) SetFullScreenBackBuffer(presentParameters_.hDeviceWindow, 0, 0);
    AttachDevice(attachedWindow_, false);
    backBuffer_.reset();
    autoDepthStencil_.reset();
    backend_->Close(*this);
    d3d_->InternalRelease();
}

// The swap-chain surfaces must exist before ResetStates, which binds them as render target and
// depth-stencil and turns Z testing on only when a depth surface exists. The backend opens last
// and sees the finished state; its false fails device creation. A back-buffer count of 0 is stored
// as 1.
bool IDirect3DDevice9::Open(const D3DPRESENT_PARAMETERS& presentParameters) {
    presentParameters_ = presentParameters;
    attachedWindow_ = presentParameters.hDeviceWindow;
    AttachDevice(attachedWindow_, true);
    if (presentParameters_.BackBufferCount == 0) presentParameters_.BackBufferCount = 1;
    MakeSwapChainSurfaces();
    ResetStates();
    return backend_->Open(*this, presentParameters_);
}

// Bindings hold references to textures, buffers and surfaces; dropping them at the last release
// lets those objects go.
void IDirect3DDevice9::OnLastRelease() {
    UnbindAll();
}

void IDirect3DDevice9::MakeSwapChainSurfaces() {
    const D3DPRESENT_PARAMETERS& pp = presentParameters_;
    // A full-screen device takes the screen to its own size: the window reports the mouse in its pixels.
    if (pp.Windowed)
        SetFullScreenBackBuffer(pp.hDeviceWindow, 0, 0);
    else
        SetFullScreenBackBuffer(pp.hDeviceWindow, static_cast<int>(pp.BackBufferWidth),
                                static_cast<int>(pp.BackBufferHeight));
    // The back buffer is rebuilt on every call, with the size and format of the stored parameters.
    backBuffer_.reset(new IDirect3DSurface9(this, IDirect3DSurface9::Kind::BackBuffer, pp.BackBufferWidth,
                                            pp.BackBufferHeight, pp.BackBufferFormat, true));
    // The old depth surface is dropped even when none is wanted, so a Reset that turns automatic
    // depth off leaves none behind.
    autoDepthStencil_.reset();
    if (pp.EnableAutoDepthStencil) {
        autoDepthStencil_.reset(new IDirect3DSurface9(this, IDirect3DSurface9::Kind::DepthStencil,
                                                      pp.BackBufferWidth, pp.BackBufferHeight,
                                                      pp.AutoDepthStencilFormat, true));
    }
}

// Every binding is released first. Only the render target and depth-stencil are bound again, to
// the swap-chain surfaces, at the end.
void IDirect3DDevice9::ResetStates() {
    UnbindAll();
    renderStates_.fill(0);
    auto rs = [this](D3DRENDERSTATETYPE state, DWORD value) { renderStates_[state] = value; };
    rs(D3DRS_ZENABLE, autoDepthStencil_ ? D3DZB_TRUE : D3DZB_FALSE);
    rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    rs(D3DRS_ZWRITEENABLE, TRUE);
    rs(D3DRS_ALPHATESTENABLE, FALSE);
    rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
    rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    rs(D3DRS_CULLMODE, D3DCULL_CCW);
    rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    rs(D3DRS_ALPHAREF, 0);
    rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_DITHERENABLE, FALSE);
    rs(D3DRS_ALPHABLENDENABLE, FALSE);
    rs(D3DRS_SPECULARENABLE, FALSE);
    rs(D3DRS_STENCILENABLE, FALSE);
    rs(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    rs(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    rs(D3DRS_STENCILREF, 0);
    rs(D3DRS_STENCILMASK, 0xFFFFFFFFu);
    rs(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
    rs(D3DRS_WRAP0, 0);
    rs(D3DRS_WRAP1, 0);
    rs(D3DRS_CLIPPING, TRUE);
    rs(D3DRS_LIGHTING, TRUE);
    rs(D3DRS_AMBIENT, 0);
    rs(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    // Float-valued states are stored as their bit patterns in the DWORD array.
    rs(D3DRS_TWEENFACTOR, std::bit_cast<DWORD>(0.0f));
    rs(D3DRS_SLOPESCALEDEPTHBIAS, std::bit_cast<DWORD>(0.0f));
    rs(D3DRS_DEPTHBIAS, std::bit_cast<DWORD>(0.0f));

    for (DWORD stage = 0; stage < kD3D9TextureStages; ++stage) {
        auto& s = stageStates_[stage];
        s.fill(0);
        // Only stage 0 is active by default: it modulates the texture with the current colour and
        // passes texture alpha. Later stages start disabled.
        s[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        s[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        s[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        s[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Each stage reads the texture-coordinate set with its own number.
        s[D3DTSS_TEXCOORDINDEX] = stage;
    }
    for (auto& s : samplerStates_) {
        s.fill(0);
        s[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        s[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        s[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        s[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    }
    world_ = view_ = projection_ = Identity();
    material_ = {};
    lights_.clear();
    streamOffsets_.fill(0);
    streamStrides_.fill(0);
    fvf_ = 0;
    fvfElements_.clear();
    renderTarget_.Set(backBuffer_.get());
    depthStencil_.Set(autoDepthStencil_.get());
    // The viewport covers the whole back buffer, with a depth range of 0 to 1.
    viewport_ = {0, 0, presentParameters_.BackBufferWidth, presentParameters_.BackBufferHeight, 0.0f, 1.0f};
}

void IDirect3DDevice9::UnbindAll() {
    for (auto& t : textures_) t.Set(nullptr);
    for (auto& s : streams_) s.Set(nullptr);
    indices_.Set(nullptr);
    declaration_.Set(nullptr);
    renderTarget_.Set(nullptr);
    depthStencil_.Set(nullptr);
    programs_ = nullptr;
}

// Reset is refused while anything it would replace is still referenced: the back buffer or
// automatic depth surface with a nonzero count (e.g. one handed out by GetBackBuffer and not yet
// released), or any default-pool child with one. Managed resources do not block it.
bool IDirect3DDevice9::AnyDefaultPoolResourceAlive() const {
    if (backBuffer_ && backBuffer_->RefCount() > 0) return true;
    if (autoDepthStencil_ && autoDepthStencil_->RefCount() > 0) return true;
    return std::any_of(children_.begin(), children_.end(), [](const D3D9Resource* r) {
        return r->Pool() == D3DPOOL_DEFAULT && r->RefCount() > 0;
    });
}

// After LoseDevice(2) the answers are DEVICELOST, DEVICELOST, then DEVICENOTRESET on every call
// until a Reset succeeds.
HRESULT IDirect3DDevice9::TestCooperativeLevel() {
    if (!lost_) return D3D_OK;
    if (lostAnswers_ > 0) {
        --lostAnswers_;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

void IDirect3DDevice9::LoseDevice(UINT lostAnswers) {
    lost_ = true;
    lostAnswers_ = lostAnswers;
}

HRESULT IDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* presentParameters) {
    if (!presentParameters) return D3DERR_INVALIDCALL;
    // While TestCooperativeLevel still has lost answers to give, Reset is refused as lost; Reset
    // itself does not use those answers up.
    if (lost_ && lostAnswers_ > 0) return D3DERR_DEVICELOST;
    // A refused Reset leaves the device waiting for a good one, as Direct3D does.
    if (FAILED(d3d_->CheckPresentParameters(adapter_, *presentParameters)) || AnyDefaultPoolResourceAlive()) {
        // With no lost answers left, the next TestCooperativeLevel reports DEVICENOTRESET at once.
        lost_ = true;
        lostAnswers_ = 0;
        return D3DERR_INVALIDCALL;
    }
    // A Reset ends any open scene.
    inScene_ = false;
    UnbindAll();
    // The caller's parameters are copied; a count of 0 is changed only in the device's copy.
    presentParameters_ = *presentParameters;
    if (presentParameters_.BackBufferCount == 0) presentParameters_.BackBufferCount = 1;
    MakeSwapChainSurfaces();
    ResetStates();
    lost_ = false;
    // The backend is told only after the new surfaces and default states are in place.
    backend_->Reset(*this, presentParameters_);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Present(const RECT*, const RECT*, HWND, const RGNDATA*) {
    if (lost_) return D3DERR_DEVICELOST;
    backend_->Present(*this);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                                DWORD stencil) {
    // The flags must be nonzero and drawn only from these three, and a nonzero count needs rects.
    constexpr DWORD kAll = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    if (flags == 0 || (flags & ~kAll) || (count > 0 && !rects)) return D3DERR_INVALIDCALL;
    // Depth or stencil clears need a depth-stencil surface; a stencil clear also needs a format
    // with stencil bits.
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil_) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && FormatStencilBits(depthStencil_.get()->Format()) == 0)
        return D3DERR_INVALIDCALL;
    // Written negated so that a NaN z fails too.
    if (!(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
    const RECT view{static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                    static_cast<LONG>(viewport_.X + viewport_.Width),
                    static_cast<LONG>(viewport_.Y + viewport_.Height)};
    std::vector<RECT> areas;
    // With a count of 0 the whole viewport is cleared and rects is ignored. Each given rect is
    // clipped to the viewport: with a 32×32 viewport, (-5,10)-(40,20) becomes (0,10)-(32,20), and
    // a rect wholly outside is dropped.
    if (count == 0) {
        areas.push_back(view);
    } else {
        for (DWORD i = 0; i < count; ++i) {
            const RECT r{std::max(rects[i].x1, view.left), std::max(rects[i].y1, view.top),
                         std::min(rects[i].x2, view.right), std::min(rects[i].y2, view.bottom)};
            if (r.left < r.right && r.top < r.bottom) areas.push_back(r);
        }
    }
    // The checks above still apply on a lost device, but nothing reaches the backend. A clear with
    // no area left also succeeds without a backend call.
    if (lost_ || areas.empty()) return D3D_OK;
    backend_->Clear(*this, areas, flags, color, z, stencil);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                        IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    // Only the single back buffer of swap chain 0 exists. The surface carries a reference the
    // caller must release, and Reset is refused until it does.
    if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    backBuffer_->AddRef();
    *surface = backBuffer_.get();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport || !renderTarget_) return D3DERR_INVALIDCALL;
    const IDirect3DSurface9* target = renderTarget_.get();
    const D3DVIEWPORT9& v = *viewport;
    // The sums are widened so that X + Width cannot wrap around and pass the size check.
    if (v.Width == 0 || v.Height == 0 || static_cast<unsigned long long>(v.X) + v.Width > target->Width() ||
        static_cast<unsigned long long>(v.Y) + v.Height > target->Height())
        return D3DERR_INVALIDCALL;
    // Written so that a NaN depth fails too.
    if (!(v.MinZ >= 0.0f && v.MaxZ <= 1.0f && v.MinZ <= v.MaxZ)) return D3DERR_INVALIDCALL;
    viewport_ = v;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

// Any state other than view and projection reads the world matrix; GetTransform checks the state
// before calling this.
const D3DMATRIX& IDirect3DDevice9::Transform(D3DTRANSFORMSTATETYPE state) const {
    if (state == D3DTS_VIEW) return view_;
    if (state == D3DTS_PROJECTION) return projection_;
    return world_;
}

HRESULT IDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD:
            world_ = *matrix;
            return D3D_OK;
        case D3DTS_VIEW:
            view_ = *matrix;
            return D3D_OK;
        case D3DTS_PROJECTION:
            projection_ = *matrix;
            return D3D_OK;
        default:
            return D3DERR_INVALIDCALL;
    }
}

HRESULT IDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix || (state != D3DTS_WORLD && state != D3DTS_VIEW && state != D3DTS_PROJECTION))
        return D3DERR_INVALIDCALL;
    *matrix = Transform(state);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    material_ = *material;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetMaterial(D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetLight(DWORD index, const D3DLIGHT9* light) {
    if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    // A directional light needs a nonzero direction. Point and spot lights need a range of 0 or
    // more, and a NaN range fails.
    if (light->Type == D3DLIGHT_DIRECTIONAL && light->Direction.x == 0.0f && light->Direction.y == 0.0f &&
        light->Direction.z == 0.0f)
        return D3DERR_INVALIDCALL;
    if (light->Type != D3DLIGHT_DIRECTIONAL && !(light->Range >= 0.0f)) return D3DERR_INVALIDCALL;
    auto it = lights_.find(index);
    // A new light starts disabled; replacing an existing one keeps its enabled flag.
    if (it == lights_.end()) {
        lights_.emplace(index, LightEntry{*light, false});
    } else {
        it->second.light = *light;
    }
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLight(DWORD index, D3DLIGHT9* light) {
    auto it = lights_.find(index);
    if (!light || it == lights_.end()) return D3DERR_INVALIDCALL;
    *light = it->second.light;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::LightEnable(DWORD index, BOOL enable) {
    auto it = lights_.find(index);
    if (it == lights_.end()) {
        // Enabling a light never set gives Direct3D's default light: white, directional, along +z.
        D3DLIGHT9 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        // The default light is stored, so GetLight afterwards returns it.
        it = lights_.emplace(index, LightEntry{light, false}).first;
    }
    it->second.enabled = enable != FALSE;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetLightEnable(DWORD index, BOOL* enable) {
    auto it = lights_.find(index);
    if (!enable || it == lights_.end()) return D3DERR_INVALIDCALL;
    *enable = it->second.enabled ? TRUE : FALSE;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // Only the state index is bounded; any value is stored without checking.
    if (state >= kD3D9RenderStates) return D3DERR_INVALIDCALL;
    renderStates_[state] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (!value || state >= kD3D9RenderStates) return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

DWORD IDirect3DDevice9::TextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const {
    // Read by the backend: out-of-range arguments give 0 rather than an error.
    if (stage >= kD3D9TextureStages || type >= kD3D9StageStates) return 0;
    return stageStates_[stage][type];
}

HRESULT IDirect3DDevice9::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    // Type 0 is not a stage state and is refused.
    if (stage >= kD3D9TextureStages || type == 0 || type >= kD3D9StageStates) return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (!value || stage >= kD3D9TextureStages || type == 0 || type >= kD3D9StageStates)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

DWORD IDirect3DDevice9::SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const {
    if (sampler >= kD3D9Samplers || type >= kD3D9SamplerStates) return 0;
    return samplerStates_[sampler][type];
}

HRESULT IDirect3DDevice9::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= kD3D9Samplers || type == 0 || type >= kD3D9SamplerStates) return D3DERR_INVALIDCALL;
    samplerStates_[sampler][type] = value;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (!value || sampler >= kD3D9Samplers || type == 0 || type >= kD3D9SamplerStates)
        return D3DERR_INVALIDCALL;
    *value = samplerStates_[sampler][type];
    return D3D_OK;
}

IDirect3DBaseTexture9* IDirect3DDevice9::BoundTexture(DWORD stage) const {
    return stage < kD3D9TextureStages ? textures_[stage].get() : nullptr;
}

HRESULT IDirect3DDevice9::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    // A texture from another device is refused; null unbinds the stage.
    if (stage >= kD3D9TextureStages || (texture && texture->Device() != this)) return D3DERR_INVALIDCALL;
    textures_[stage].Set(texture);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
    if (!texture || stage >= kD3D9TextureStages) return D3DERR_INVALIDCALL;
    *texture = textures_[stage].get();
    // The returned texture carries a reference the caller must release.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CheckTextureCreation(UINT width, UINT height, UINT* levels, DWORD usage,
                                               D3DFORMAT format, D3DPOOL pool) const {
    const AdapterProfile& adapter = d3d_->Adapter(adapter_);
    if (width == 0 || height == 0 || width > adapter.caps.MaxTextureWidth ||
        height > adapter.caps.MaxTextureHeight)
        return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // Managed textures take no usage flags, so they can be neither render targets nor dynamic.
    if (pool == D3DPOOL_MANAGED && usage != 0) return D3DERR_INVALIDCALL;
    const bool target = (usage & D3DUSAGE_RENDERTARGET) != 0;
    // Render targets are checked against the adapter's render-target formats, other textures
    // against its texture formats.
    if (!IsColorFormat(format) ||
        !Contains(target ? adapter.renderTargetFormats : adapter.textureFormats, format))
        return D3DERR_INVALIDCALL;
    // A level count of 0 asks for the full chain down to 1×1, which is the bit width of the larger
    // side: 2×2 gives 2 levels and 256×64 gives 9. Asking for more levels than that fails.
    const UINT chain = static_cast<UINT>(std::bit_width(std::max(width, height)));
    if (*levels == 0) *levels = chain;
    if (*levels > chain) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                        D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (sharedHandle) return D3DERR_INVALIDCALL;
    const HRESULT hr = CheckTextureCreation(width, height, &levels, usage, format, pool);
    if (FAILED(hr)) return hr;
    *texture = new IDirect3DTexture9(this, width, height, levels, usage, format, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (sharedHandle || length == 0 || (usage & ~(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC)))
        return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    // A nonzero FVF must describe a vertex with a size; 0 leaves the layout to the FVF or
    // declaration in force at draw time.
    if (fvf != 0 && FvfVertexSize(fvf) == 0) return D3DERR_INVALIDCALL;
    // Too large a length is reported as out of video memory, not as an invalid call.
    if (length > kMaxBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IDirect3DVertexBuffer9(this, length, usage, fvf, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    // Only 16-bit indices are accepted.
    if (sharedHandle || length == 0 || format != D3DFMT_INDEX16) return D3DERR_INVALIDCALL;
    if (usage & ~(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (pool == D3DPOOL_MANAGED && (usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    if (length > kMaxBufferBytes) return D3DERR_OUTOFVIDEOMEMORY;
    *buffer = new IDirect3DIndexBuffer9(this, length, usage, pool);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                    D3DMULTISAMPLE_TYPE multiSample, DWORD quality, BOOL,
                                                    IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (sharedHandle || width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide)
        return D3DERR_INVALIDCALL;
    // Multisampling is refused, and the discard argument is ignored.
    if (multiSample != D3DMULTISAMPLE_NONE || quality != 0) return D3DERR_INVALIDCALL;
    if (!IsDepthFormat(format) || !Contains(d3d_->Adapter(adapter_).depthFormats, format))
        return D3DERR_INVALIDCALL;
    *surface =
        new IDirect3DSurface9(this, IDirect3DSurface9::Kind::DepthStencil, width, height, format, false);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                  IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    if (!elements) return D3DERR_INVALIDCALL;
    constexpr size_t kMaxElements = 64;
    std::vector<D3DVERTEXELEMENT9> list;
    // Elements are read up to the D3DDECL_END entry (Stream 0xFF). More than 64 before it, or none
    // at all, is refused.
    for (size_t i = 0;; ++i) {
        if (i == kMaxElements) return D3DERR_INVALIDCALL;
        const D3DVERTEXELEMENT9& e = elements[i];
        if (e.Stream == 0xFF) break;
        if (e.Stream >= kD3D9Streams || DeclTypeSize(e.Type) == 0 || e.Method != D3DDECLMETHOD_DEFAULT)
            return D3DERR_INVALIDCALL;
        for (const D3DVERTEXELEMENT9& seen : list) {
            // Each pair of usage and usage index may appear once: POSITION 0 with POSITION 1 is
            // accepted, two POSITION 0 entries are not.
            if (seen.Usage == e.Usage && seen.UsageIndex == e.UsageIndex) return D3DERR_INVALIDCALL;
        }
        list.push_back(e);
    }
    if (list.empty()) return D3DERR_INVALIDCALL;
    *declaration = new IDirect3DVertexDeclaration9(this, std::move(list));
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    // Only target 0, and only a surface of this device that can be rendered into.
    if (index != 0 || !surface || surface->Device() != this || !surface->IsRenderTarget())
        return D3DERR_INVALIDCALL;
    renderTarget_.Set(surface);
    // Setting a target resets the viewport to the whole surface.
    viewport_ = {0, 0, surface->Width(), surface->Height(), 0.0f, 1.0f};
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index != 0) return D3DERR_INVALIDCALL;
    if (!renderTarget_) return D3DERR_NOTFOUND;
    renderTarget_.get()->AddRef();
    *surface = renderTarget_.get();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    // Null is allowed and leaves no depth-stencil surface, after which Z and stencil clears fail.
    if (surface && (surface->Device() != this || surface->GetKind() != IDirect3DSurface9::Kind::DepthStencil))
        return D3DERR_INVALIDCALL;
    depthStencil_.Set(surface);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = depthStencil_.get();
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (declaration && declaration->Device() != this) return D3DERR_INVALIDCALL;
    // The FVF stays: with no declaration the next draw takes its layout from it again.
    declaration_.Set(declaration);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = declaration_.get();
    if (*declaration) (*declaration)->AddRef();
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetFVF(DWORD fvf) {
    if (fvf != 0 && FvfVertexSize(fvf) == 0) return D3DERR_INVALIDCALL;
    fvf_ = fvf;
    fvfElements_ = FvfElements(fvf);
    // Setting an FVF unbinds any declaration, so a SetFVF after SetVertexDeclaration switches the
    // layout back to the FVF.
    declaration_.Set(nullptr);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetFVF(DWORD* fvf) {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

IDirect3DDevice9::StreamBinding IDirect3DDevice9::Stream(UINT stream) const {
    // A stream out of range reads as unbound.
    if (stream >= kD3D9Streams) return {nullptr, 0, 0};
    return {streams_[stream].get(), streamOffsets_[stream], streamStrides_[stream]};
}

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                          UINT stride) {
    if (stream >= kD3D9Streams) return D3DERR_INVALIDCALL;
    // The offset may equal the buffer length. The stride is not checked here but by
    // ValidateStreams at each draw.
    if (buffer && (buffer->Device() != this || offset > buffer->Length())) return D3DERR_INVALIDCALL;
    streams_[stream].Set(buffer);
    streamOffsets_[stream] = offset;
    streamStrides_[stream] = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset,
                                          UINT* stride) {
    if (!buffer || !offset || !stride || stream >= kD3D9Streams) return D3DERR_INVALIDCALL;
    *buffer = streams_[stream].get();
    if (*buffer) (*buffer)->AddRef();
    *offset = streamOffsets_[stream];
    *stride = streamStrides_[stream];
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* indices) {
    if (indices && indices->Device() != this) return D3DERR_INVALIDCALL;
    indices_.Set(indices);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::GetIndices(IDirect3DIndexBuffer9** indices) {
    if (!indices) return D3DERR_INVALIDCALL;
    *indices = indices_.get();
    if (*indices) (*indices)->AddRef();
    return D3D_OK;
}

std::span<const D3DVERTEXELEMENT9> IDirect3DDevice9::VertexElements() const {
    // A bound declaration takes precedence over the FVF.
    if (declaration_) return declaration_.get()->Elements();
    return fvfElements_;
}

namespace {

// Bytes of one vertex that each stream must supply under the layout.
std::array<UINT, kD3D9Streams> StreamVertexSizes(std::span<const D3DVERTEXELEMENT9> elements) {
    // Each stream's size is the furthest byte any element reads: offsets 0, 12 and 24 with FLOAT3,
    // FLOAT3 and FLOAT2 give stream 0 a size of 32.
    std::array<UINT, kD3D9Streams> sizes{};
    for (const D3DVERTEXELEMENT9& e : elements) {
        sizes[e.Stream] = std::max(sizes[e.Stream], static_cast<UINT>(e.Offset + DeclTypeSize(e.Type)));
    }
    return sizes;
}

}  // namespace

// Every stream the layout reads must be bound, with a stride of at least its vertex size, and
// vertices firstVertex to firstVertex+vertexCount-1 must fit in its buffer. With offset 0, stride
// 32 and size 32, firstVertex 3 and a count of 3 give last 5 and end 0 + 5×32 + 32 = 192, which
// must not exceed the length.
HRESULT IDirect3DDevice9::ValidateStreams(UINT firstVertex, UINT vertexCount) const {
    const auto elements = VertexElements();
    // With no declaration and an FVF of 0 there are no elements, and nothing can be drawn.
    if (elements.empty()) return D3DERR_INVALIDCALL;
    const auto sizes = StreamVertexSizes(elements);
    for (UINT s = 0; s < kD3D9Streams; ++s) {
        if (sizes[s] == 0) continue;
        const IDirect3DVertexBuffer9* buffer = streams_[s].get();
        if (!buffer || streamStrides_[s] < sizes[s]) return D3DERR_INVALIDCALL;
        // Computed in 64 bits so that large starts and strides cannot wrap around.
        const unsigned long long last = static_cast<unsigned long long>(firstVertex) + vertexCount - 1;
        const unsigned long long end = streamOffsets_[s] + last * streamStrides_[s] + sizes[s];
        if (end > buffer->Length()) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Only textures bound to a stage are uploaded; dirty regions of unbound textures wait until the
// texture is bound for a draw.
void IDirect3DDevice9::UploadDirtyTextures() {
    for (const auto& bound : textures_) {
        if (!bound) continue;
        IDirect3DTexture9* texture = bound.get()->AsTexture();
        for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
            if (const auto& dirty = texture->DirtyRegion(level)) {
                const RECT rect = *dirty;
                // The region is cleared before the backend gets it, so each change is uploaded
                // once.
                texture->ClearDirtyRegion(level);
                backend_->UploadTexture(*texture, level, rect);
            }
        }
    }
}

HRESULT IDirect3DDevice9::Submit(const DrawCall& call) {
    // A lost device accepts the draw and does nothing, as Direct3D's does.
    if (lost_) return D3D_OK;
    // Uploads come before the draw, so the backend draws with the current texels.
    UploadDirtyTextures();
    backend_->Draw(*this, call);
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    const UINT vertices = VerticesFor(type, primitiveCount);
    // A draw outside BeginScene and EndScene is refused, as is one with no primitives, an
    // unsupported type or no render target.
    if (!inScene_ || primitiveCount == 0 || vertices == 0 || !renderTarget_) return D3DERR_INVALIDCALL;
    const HRESULT hr = ValidateStreams(startVertex, vertices);
    if (FAILED(hr)) return hr;
    DrawCall call{type, primitiveCount, vertices};
    call.startVertex = startVertex;
    return Submit(call);
}

HRESULT IDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices,
                                          UINT stride) {
    const UINT count = VerticesFor(type, primitiveCount);
    if (!inScene_ || primitiveCount == 0 || count == 0 || !vertices || !renderTarget_)
        return D3DERR_INVALIDCALL;
    const auto elements = VertexElements();
    const auto sizes = StreamVertexSizes(elements);
    // The caller's memory stands in for stream 0 only: a layout that reads stream 1 is refused,
    // and the stride must cover stream 0's vertex size.
    if (elements.empty() || sizes[1] != 0 || stride < sizes[0]) return D3DERR_INVALIDCALL;
    DrawCall call{type, primitiveCount, count};
    call.userVertices = vertices;
    call.userStride = stride;
    const HRESULT hr = Submit(call);
    // Direct3D leaves stream 0 empty after a draw from the caller's memory.
    streams_[0].Set(nullptr);
    streamOffsets_[0] = 0;
    streamStrides_[0] = 0;
    return hr;
}

HRESULT IDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minIndex,
                                               UINT numVertices, UINT startIndex, UINT primitiveCount) {
    const UINT count = VerticesFor(type, primitiveCount);
    if (!inScene_ || primitiveCount == 0 || count == 0 || !indices_ || !renderTarget_)
        return D3DERR_INVALIDCALL;
    const IDirect3DIndexBuffer9* indices = indices_.get();
    // The indices read must lie within the index buffer; the sum is widened so it cannot wrap
    // around.
    if (static_cast<unsigned long long>(startIndex) + count > indices->IndexCount())
        return D3DERR_INVALIDCALL;
    // Every vertex an index reaches must lie in the streams, whatever range the caller announced.
    long long lowest = 0, highest = 0;
    // The lowest and highest vertex come from scanning each index with the base added: a base of 3
    // with indices 0, 1, 2 gives 3 and 5, so the streams are checked for vertices 3 to 5. minIndex
    // and numVertices are passed on but take no part in the check.
    for (UINT i = 0; i < count; ++i) {
        const long long v = static_cast<long long>(baseVertexIndex) + indices->Index(startIndex + i);
        if (i == 0 || v < lowest) lowest = v;
        if (i == 0 || v > highest) highest = v;
    }
    // A base that takes any index below 0 or past the 32-bit range is refused.
    if (lowest < 0 || highest > 0xFFFFFFFFll) return D3DERR_INVALIDCALL;
    const HRESULT hr = ValidateStreams(static_cast<UINT>(lowest), static_cast<UINT>(highest - lowest + 1));
    if (FAILED(hr)) return hr;
    DrawCall call{type, primitiveCount, count};
    call.indexed = true;
    call.baseVertexIndex = baseVertexIndex;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    call.startIndex = startIndex;
    call.lowestVertex = static_cast<UINT>(lowest);
    call.highestVertex = static_cast<UINT>(highest);
    return Submit(call);
}

// Passes the id to the backend, which may then drop what it built for that program.
void IDirect3DDevice9::DiscardProgram(std::uint64_t id) {
    backend_->ProgramDiscarded(id);
}
