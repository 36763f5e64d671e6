/*
 * Turns numbered state commands into device render and texture-stage states, and into Renderer
 * fields and options. SetStateNumber first draws the pending 2D quads for commands that would
 * change how they look, then hands the value to one helper per command; commands it does not list
 * go to the option preset table. Helpers write through StateWriter and keep some choices on the
 * Renderer so later commands can read them: Lighting reads the flag Specular sets, and the stencil
 * increment and decrement presets read the z-fail option the shadow-volume pass sets. The
 * draw-target command both switches targets and applies pass presets.
 */
#include "render_common/render_state_tables.h"
#include "renderer_interface.h"

namespace {

// Commands that draw the pending 2D quads first, so that they keep the states they were queued
// under; the stencil command does so only where there is a stencil.
bool FlushesBatch(const Renderer& r, int what) {
    switch (what) {
        case kStateCulling:
        case kStateTextureStage0:
        case kStateBlending:
        case kStateDrawTarget:
        case kStateLighting:
        case kStateAlphaTest:
            return true;
        case kStateStencil:
            return r.stencil != 0;
        default:
            return false;
    }
}

// Writes device states; without a device (commands given before it exists) they go nowhere.
struct StateWriter {
    RenderDevice* device;

    void Render(D3DRENDERSTATETYPE state, DWORD value) const {
        if (device) device->SetRenderState(state, value);
    }
    void Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) const {
        if (device) device->SetTextureStageState(stage, type, value);
    }
    void NoTextures() const {
        if (!device) return;
        device->SetTexture(0, nullptr);
        device->SetTexture(1, nullptr);
    }
    // Diffuse and ambient are grey levels applied to all four channels, alpha included; specular
    // is white and power sets how tight its highlight is.
    void Material(float diffuse, float ambient, float power) const {
        if (!device) return;
        RenderMaterial material{};
        material.Diffuse = {diffuse, diffuse, diffuse, diffuse};
        material.Ambient = {ambient, ambient, ambient, ambient};
        material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Power = power;
        device->SetMaterial(&material);
    }
    void Blend(BOOL enable, DWORD source, DWORD destination) const {
        Render(D3DRS_ALPHABLENDENABLE, enable);
        Render(D3DRS_SRCBLEND, source);
        Render(D3DRS_DESTBLEND, destination);
    }
    void Stage0Arguments() const {
        Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        Stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    // kStencilNone as function or z-fail leaves that device state as it was; masks sets both the
    // read and write mask to all bits.
    void Stencil(DWORD reference, DWORD function, bool masks, DWORD pass, DWORD fail, DWORD zfail) const {
        Render(D3DRS_STENCILREF, reference);
        if (function != kStencilNone) Render(D3DRS_STENCILFUNC, function);
        if (masks) {
            Render(D3DRS_STENCILMASK, 0xFFFFFFFFu);
            Render(D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu);
        }
        Render(D3DRS_STENCILPASS, pass);
        Render(D3DRS_STENCILFAIL, fail);
        if (zfail != kStencilNone) Render(D3DRS_STENCILZFAIL, zfail);
    }
};

void DepthBuffer(const StateWriter& w, int value) {
    // The two off values and the two on values act alike and switch testing and writing together;
    // kDepthWriteOff stops only the writes and leaves the test. Comparison values map into
    // kComparisons by their offset, so kCompareLess picks entry 0.
    switch (value) {
        case kStateOff:
        case kTestOff:
            w.Render(D3DRS_ZENABLE, FALSE);
            w.Render(D3DRS_ZWRITEENABLE, FALSE);
            return;
        case kStateOn:
        case kTestOn:
            w.Render(D3DRS_ZENABLE, TRUE);
            w.Render(D3DRS_ZWRITEENABLE, TRUE);
            return;
        case kDepthWriteOff:
            w.Render(D3DRS_ZWRITEENABLE, FALSE);
            return;
        case kCompareLessEqualToo:
            w.Render(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            return;
        default:
            // The depth buffer has no NEVER preset.
            if (value >= kCompareLess && value < kCompareNever)
                w.Render(D3DRS_ZFUNC, kComparisons[value - kCompareLess]);
            return;
    }
}

void Culling(const StateWriter& w, int value) {
    // Values other than the three culling ones change nothing.
    if (value == kCullNone) w.Render(D3DRS_CULLMODE, D3DCULL_NONE);
    if (value == kCullClockwise) w.Render(D3DRS_CULLMODE, D3DCULL_CW);
    if (value == kCullCounterClockwise) w.Render(D3DRS_CULLMODE, D3DCULL_CCW);
}

void TextureStage0(Renderer& r, const StateWriter& w, int value) {
    // Clearing unbinds both stages and records both as kNoTexture to match. The modulate and add
    // choices are kept in stage0ColorOp and set only the colour operation. Wrapping switches
    // coordinate sets 0 and 1 together.
    if (value == kStageNoTextures) {
        r.boundTexture0 = r.boundTexture1 = Renderer::kNoTexture;
        w.NoTextures();
        w.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        w.Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    } else if (value == kStageArguments) {
        w.Stage0Arguments();
        w.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        w.Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    } else if (value == kStageModulate || value == kStageAdd) {
        r.stage0ColorOp = value == kStageModulate ? D3DTOP_MODULATE : D3DTOP_ADD;
        w.Stage(0, D3DTSS_COLOROP, static_cast<DWORD>(r.stage0ColorOp));
        w.Stage0Arguments();
    } else if (value == kWrapOn || value == kWrapOff) {
        const DWORD wrap = value == kWrapOn ? D3DWRAP_U | D3DWRAP_V : 0;
        w.Render(D3DRS_WRAP0, wrap);
        w.Render(D3DRS_WRAP1, wrap);
    }
}

void TextureStage1(Renderer& r, const StateWriter& w, int value) {
    // Stage 1 combines its texture with the stage 0 result (D3DTA_CURRENT); clearing disables both
    // its operations.
    if (value == kStageNoTextures) {
        w.NoTextures();
        r.boundTexture0 = r.boundTexture1 = Renderer::kNoTexture;
        w.Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        w.Stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    } else if (value == kStageArguments) {
        w.Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        w.Stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    } else if (value == kStageModulate || value == kStageAdd) {
        r.stage1ColorOp = value == kStageModulate ? D3DTOP_MODULATE : D3DTOP_ADD;
        w.Stage(1, D3DTSS_COLOROP, static_cast<DWORD>(r.stage1ColorOp));
    }
}

void Blending(const StateWriter& w, int value) {
    // Off only disables blending; every preset whose value matches enables it with its factors, so
    // with several matches the last one's factors stay.
    if (value == kStateOff) w.Render(D3DRS_ALPHABLENDENABLE, FALSE);
    for (const BlendPreset& p : kBlendPresets) {
        if (p.value == value) w.Blend(TRUE, p.source, p.destination);
    }
}

// Support and count take effect when InitDevice makes the targets.
void RenderTargetCount(Renderer& r, int value) {
    if (value == kStateOff) r.renderTargetSupport = 0;
    if (value == kStateOn) {
        r.renderTargetSupport = 1;
        r.renderTargetCount = 1;
    }
    // The count is the value's distance from kTargetCount1 plus one: kTargetCount1 + 2 asks for
    // three targets, and support is turned on too.
    if (value >= kTargetCount1 && value <= kTargetCount8) {
        r.renderTargetCount = value - kTargetCount1 + 1;
        r.renderTargetSupport = 1;
    }
}

void Lighting(const Renderer& r, const StateWriter& w, int value) {
    // Any value but kStateOn turns lighting off. On, the material is full diffuse and ambient with
    // power 20, and specular returns only if the flag the specular command keeps says so.
    if (value == kStateOn) {
        w.Render(D3DRS_LIGHTING, TRUE);
        w.Material(1.0f, 1.0f, 20.0f);
        w.Render(D3DRS_SPECULARENABLE, r.specularEnabled);
    } else {
        w.Render(D3DRS_LIGHTING, FALSE);
        w.Render(D3DRS_SPECULARENABLE, FALSE);
    }
}

void DepthBias(const StateWriter& w, int value) {
    if (w.device) SetDepthBias(w.device, value);
}

void StencilOperations(Renderer& r, const StateWriter& w, int value) {
    // Values from kStencilWriteReference to kStencilTestReference write their distance from
    // kStencilWriteReference as reference on every pass: kStencilWriteReference + 3 writes 3.
    // Values above kStencilTestReference test for equality with their distance from it and leave
    // the masks alone. The range check runs first, so kStencilTestReference itself writes.
    if (value >= kStencilWriteReference && value <= kStencilTestReference) {
        w.Stencil(static_cast<DWORD>(value - kStencilWriteReference), kStencilNone, true,
                  D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone);
        return;
    }
    if (value > kStencilTestReference) {
        w.Stencil(static_cast<DWORD>(value - kStencilTestReference), D3DCMP_EQUAL, false,
                  D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone);
        return;
    }
    for (const StencilPreset& p : kStencilPresets) {
        if (p.value != value) continue;
        DWORD zfail = p.zfail;
        // The increment and decrement presets keep their z-fail operation only while the z-fail
        // option is 1, which the shadow-volume z-fail pass sets; otherwise the device's z-fail
        // operation is left as it was.
        if ((value == kStencilIncrement || value == kStencilDecrement) &&
            r.options.Get(kOptionZBufferFail) != 1)
            zfail = kStencilNone;
        w.Stencil(p.reference, p.function, p.masks, p.pass, p.fail, zfail);
        return;
    }
}

// The pass presets of the draw-target command; those that need a stencil buffer only name the pass
// without one.
void PassPreset(Renderer& r, const StateWriter& w, int value) {
    const bool stencil = r.stencil != 0;
    // Source ZERO with destination ONE leaves the colour buffer unchanged, so the shadow-volume
    // and depth-only passes touch only stencil or depth.
    switch (value) {
        case kPassShadowVolume:
        case kPassShadowVolumeZFail:
            if (!stencil) return;
            w.Blend(TRUE, D3DBLEND_ZERO, D3DBLEND_ONE);
            w.Render(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
            w.Render(D3DRS_STENCILZFAIL,
                     value == kPassShadowVolumeZFail ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
            w.Render(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            w.Render(D3DRS_ZENABLE, TRUE);
            w.Render(D3DRS_ZWRITEENABLE, FALSE);
            w.Render(D3DRS_STENCILENABLE, TRUE);
            w.Render(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            *r.OptionValueRef(kOptionZBufferFail) = value == kPassShadowVolumeZFail ? 1 : 0;
            return;
        case kPassDepthOnly:
            w.Blend(TRUE, D3DBLEND_ZERO, D3DBLEND_ONE);
            w.Render(D3DRS_ZWRITEENABLE, TRUE);
            return;
        case kPassNormal:
            // The normal pass resets the blend factors and turns stencil off, but leaves blending
            // enabled or disabled as it was.
            w.Render(D3DRS_SRCBLEND, D3DBLEND_ONE);
            w.Render(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            w.Render(D3DRS_ZENABLE, TRUE);
            w.Render(D3DRS_ZWRITEENABLE, TRUE);
            w.Render(D3DRS_STENCILENABLE, FALSE);
            w.Render(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
            return;
        case kPassStencilTest:
        case kPassStencilTestDepthWrite:
            // Stencil-test passes leave function and reference to the stencil command.
            if (!stencil) return;
            w.Render(D3DRS_ZENABLE, TRUE);
            w.Render(D3DRS_ZWRITEENABLE, value == kPassStencilTestDepthWrite ? TRUE : FALSE);
            w.Render(D3DRS_STENCILENABLE, TRUE);
            w.Render(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
            w.Render(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            w.Render(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
            return;
        default:
            return;
    }
}

void Specular(Renderer& r, const StateWriter& w, int value) {
    // kSpecularOnly lights with black diffuse and ambient and power 60, so only the specular term
    // shows; the flag is kept so a later lighting command restores specular. Any other value but
    // kStateOn turns specular off.
    if (value == kStateOn) {
        r.specularEnabled = 1;
        w.Render(D3DRS_SPECULARENABLE, TRUE);
        return;
    }
    r.specularEnabled = 0;
    w.Render(D3DRS_SPECULARENABLE, FALSE);
    if (value == kSpecularOnly) {
        w.Render(D3DRS_LIGHTING, TRUE);
        w.Material(0.0f, 0.0f, 60.0f);
        r.specularEnabled = 1;
        w.Render(D3DRS_SPECULARENABLE, TRUE);
    }
}

void AlphaTest(const StateWriter& w, int value) {
    // Values 0 to 255 set the reference, the comparison range, which here includes kCompareNever,
    // sets the function, and kTestOn and kTestOff switch the test.
    if (value >= 0 && value <= 255) w.Render(D3DRS_ALPHAREF, static_cast<DWORD>(value));
    if (value >= kCompareLess && value <= kCompareNever)
        w.Render(D3DRS_ALPHAFUNC, kComparisons[value - kCompareLess]);
    if (value == kTestOn) w.Render(D3DRS_ALPHATESTENABLE, TRUE);
    if (value == kTestOff) w.Render(D3DRS_ALPHATESTENABLE, FALSE);
}

void BumpOptions(Renderer& r, int value) {
    // The bits under kBumpModeMask pick a single option change and end the command; otherwise the
    // remaining high part sets the enhanced level, and the kBumpEnhancedThreeBit bit forces level
    // 3 whatever else matched.
    const int mode = value & kBumpModeMask;
    const int high = value - mode;
    int* animated = r.OptionValueRef(kOptionBumpAnimated);
    int* fastDraw = r.OptionValueRef(kOptionBumpFastDraw);
    switch (mode) {
        case kBumpAnimatedOn:
            *animated = 1;
            return;
        case kBumpAnimatedOff:
            *animated = 0;
            return;
        case kBumpFastDrawOn:
            *fastDraw = 1;
            return;
        case kBumpFastDrawOff:
            *fastDraw = 0;
            return;
        case kBumpFastDrawTwo:
            *fastDraw = 2;
            return;
        default:
            break;
    }
    int* enhanced = r.OptionValueRef(kOptionBumpEnhanced);
    if (high == kBumpPlain || high == kBumpPlainToo) {
        *enhanced = 0;
        *fastDraw = 0;
    } else if (high == kBumpEnhancedTwo) {
        *enhanced = 2;
        *fastDraw = 0;
    } else if (high == kBumpEnhancedThree) {
        *enhanced = 3;
    }
    if (high & kBumpEnhancedThreeBit) *enhanced = 3;
}

// Both values drop the pending triangles without drawing them.
void Batch2DCommand(Renderer& r, int value) {
    if (value == kStateOn) {
        // The vertex array is made once, room for kMaxTriangles triangles, and kept across
        // repeated on commands; off frees it.
        if (!r.batch2D.vertices)
            r.batch2D.vertices = std::make_unique<Vertex2D[]>(Batch2D::kMaxTriangles * 3);
        r.batch2D.triangleCount = 0;
    } else if (value == kStateOff) {
        r.batch2D.vertices.reset();
        r.batch2D.triangleCount = 0;
    }
}

void Clipping(const StateWriter& w, int value) {
    if (value == kStateOn) w.Render(D3DRS_CLIPPING, TRUE);
    if (value == kStateOff) w.Render(D3DRS_CLIPPING, FALSE);
}

void SetOptionPreset(Renderer& r, int what, int value) {
    // Every entry matching both command and value is written, so a later entry wins on the same
    // option.
    for (const OptionPreset& p : kOptionPresets) {
        if (p.command == what && p.value == value) *r.OptionValueRef(p.option) = p.setting;
    }
}

}  // namespace

void Renderer::SelectRenderTarget(int value) {
    // Leaving the back buffer saves its surfaces and viewport once, releasing any earlier saved
    // pair; switching between targets keeps that first save, so returning to kBackBufferState
    // restores the back buffer. kDrawFirstTarget and kDrawTarget0 both select index 0.
    if (value == kBackBufferState) {
        if (renderTargetState != kBackBufferState) RestoreBackBufferTarget();
        return;
    }
    int index = -1;
    if (value == kDrawFirstTarget) index = 0;
    if (value >= kDrawTarget0 && value <= kDrawTarget7) index = value - kDrawTarget0;
    // A target that was never made (unsupported, or beyond the count) is not selected: the back
    // buffer would otherwise lose its depth surface.
    if (index < 0 || !device || !renderTargetSurfaces[index]) return;
    if (renderTargetState == kBackBufferState) {
        if (savedRenderTarget) savedRenderTarget->Release();
        if (savedDepthSurface) savedDepthSurface->Release();
        savedRenderTarget = nullptr;
        savedDepthSurface = nullptr;
        GetDrawTargets(device, &savedRenderTarget, &savedDepthSurface);
        device->GetViewport(&savedViewport);
    }
    renderTargetState = value;
    SetDrawTargets(device, renderTargetSurfaces[index], renderTargetDepthSurfaces[index]);
    device->SetViewport(&renderTargetViewports[index]);
}

void Renderer::SetStateNumber(int what, int value) {
    if (FlushesBatch(*this, what)) Flush2D();
    const StateWriter w{device};
    switch (what) {
        case kStateDepthBuffer:
            DepthBuffer(w, value);
            return;
        case kStateCulling:
            Culling(w, value);
            return;
        case kStateTextureStage0:
            TextureStage0(*this, w, value);
            return;
        case kStateBlending:
            Blending(w, value);
            return;
        case kStateRenderTargets:
            RenderTargetCount(*this, value);
            SetOptionPreset(*this, what, value);
            return;
        case kStateDrawTarget:
            // The option records the value even when no target gets selected, and the same value
            // then goes through the pass presets, so one command number can carry a target or a
            // pass.
            SelectRenderTarget(value);
            *OptionValueRef(kOptionRenderTarget) = value;
            PassPreset(*this, w, value);
            return;
        case kStateLighting:
            Lighting(*this, w, value);
            return;
        case kStateDepthBias:
            DepthBias(w, value);
            return;
        case kStateStencil:
            if (stencil) StencilOperations(*this, w, value);
            return;
        case kStateDithering:
            w.Render(D3DRS_DITHERENABLE, value == kStateOn ? TRUE : FALSE);
            return;
        case kStateTextureStage1:
            TextureStage1(*this, w, value);
            return;
        case kStateSpecular:
            Specular(*this, w, value);
            return;
        case kStateEnvExtern:
            *OptionValueRef(kOptionEnvExtern) = value == kEnvExternOn;
            return;
        case kStateTextureOffset1:
            textureOffset1 = value;
            return;
        case kStateAlphaTest:
            AlphaTest(w, value);
            return;
        case kStateBump:
            BumpOptions(*this, value);
            // The technique is chosen after the options change so it sees the new levels.
            ChooseBumpTechnique();
            return;
        case kStateTextureOffset2:
            textureOffset2 = value;
            return;
        case kStateTextureOffset3:
            textureOffset3 = value;
            return;
        case kStateBatch2D:
            Batch2DCommand(*this, value);
            return;
        case kStateClipping:
            Clipping(w, value);
            return;
        default:
            // Commands without their own case only set options from the preset table.
            SetOptionPreset(*this, what, value);
            return;
    }
}
