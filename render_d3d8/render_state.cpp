/*
 * Turns numeric render commands, each a group and a value, into Direct3D 8 render and
 * texture-stage states and into named renderer options. SetState first flushes queued 2D triangles
 * for groups that change drawing state. It then hands the value to the helper for that group:
 * depth tests, table-driven stencil presets, pass presets or bump option bits. Every device write
 * goes through StateWriter, so commands given before a device exists still update the renderer's
 * fields and options. SelectRenderTarget saves the back buffer's target, depth surface and
 * viewport on the first switch away, so a later switch back can restore them.
 */
#include <bit>

#include "render_d3d8/renderer.h"

namespace {

constexpr int kStencilNone = 0;  // a stencil state that a preset leaves as it is

// One row of command 12's fixed table. value is the command value it matches, and the other fields
// are passed to StateWriter::Stencil in the same order.
struct StencilPreset {
    int value;
    DWORD reference;
    DWORD function;  // kStencilNone: unchanged
    bool masks;      // both masks to all ones
    DWORD pass;
    DWORD fail;
    DWORD zfail;  // kStencilNone: unchanged
};

// Command 12's presets below 1,000; 22 and 23 set their z-fail operation only when "ZBuffer : fail" is 1.
constexpr StencilPreset kStencilPresets[] = {
    {22, 1, kStencilNone, true, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, D3DSTENCILOP_INCR},
    {23, 1, kStencilNone, true, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP, D3DSTENCILOP_DECR},
    {24, 1, kStencilNone, true, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone},
    {65, 0, kStencilNone, true, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone},
    {32, 1, kStencilNone, true, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_KEEP, kStencilNone},
    {33, 1, kStencilNone, true, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_KEEP, kStencilNone},
    {25, 0, D3DCMP_EQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {26, 1, D3DCMP_EQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {28, 1, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {29, 0, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {30, 1, D3DCMP_LESSEQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {31, 1, D3DCMP_GREATEREQUAL, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {258, 1, D3DCMP_ALWAYS, false, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, kStencilNone},
    {74, 0, D3DCMP_NOTEQUAL, true, D3DSTENCILOP_ZERO, D3DSTENCILOP_INCR, D3DSTENCILOP_INCR},
    {75, 0, D3DCMP_NOTEQUAL, false, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone},
    {76, 0, D3DCMP_EQUAL, false, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, kStencilNone},
};

// Writes device states; without a device (commands given before it exists) they go nowhere.
struct StateWriter {
    // May be null. It is copied from Renderer::device at each SetState call.
    IDirect3DDevice8* device;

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
    // Sets a grey material with the same value in all four channels, alpha included, and
    // always-white specular. For example, SetState(15, 54) passes 0, 0 and 60, so lit surfaces get
    // only the specular term.
    void Material(float diffuse, float ambient, float power) const {
        if (!device) return;
        D3DMATERIAL8 material{};
        material.Diffuse = {diffuse, diffuse, diffuse, diffuse};
        material.Ambient = {ambient, ambient, ambient, ambient};
        material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
        material.Power = power;
        device->SetMaterial(&material);
    }
    // The factors are written even when enable is FALSE.
    void Blend(BOOL enable, DWORD source, DWORD destination) const {
        Render(D3DRS_ALPHABLENDENABLE, enable);
        Render(D3DRS_SRCBLEND, source);
        Render(D3DRS_DESTBLEND, destination);
    }
    // Texture is the first argument and vertex diffuse the second, for both colour and alpha. The
    // operation itself is left to the caller.
    void Stage0Arguments() const {
        Stage(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        Stage(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        Stage(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        Stage(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    }
    // Direct3D compare functions and stencil operations start at 1, so 0 can mark function and
    // zfail as left unchanged. reference, pass and fail are always written.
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

// 0 and 265 turn depth test and depth writing off. 1 and 264 turn both on, and 17 only stops
// writing. 256 to 262 and 266 pick the depth compare function. Any other value changes nothing.
void DepthBuffer(const StateWriter& w, int value) {
    switch (value) {
        case 0:
        case 265:
            w.Render(D3DRS_ZENABLE, FALSE);
            w.Render(D3DRS_ZWRITEENABLE, FALSE);
            return;
        case 1:
        case 264:
            w.Render(D3DRS_ZENABLE, TRUE);
            w.Render(D3DRS_ZWRITEENABLE, TRUE);
            return;
        case 17:
            w.Render(D3DRS_ZWRITEENABLE, FALSE);
            return;
        case 256:
            w.Render(D3DRS_ZFUNC, D3DCMP_LESS);
            return;
        case 257:
            w.Render(D3DRS_ZFUNC, D3DCMP_GREATER);
            return;
        case 258:
            w.Render(D3DRS_ZFUNC, D3DCMP_ALWAYS);
            return;
        case 259:
        case 266:
            w.Render(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
            return;
        case 260:
            w.Render(D3DRS_ZFUNC, D3DCMP_GREATEREQUAL);
            return;
        case 261:
            w.Render(D3DRS_ZFUNC, D3DCMP_EQUAL);
            return;
        case 262:
            w.Render(D3DRS_ZFUNC, D3DCMP_NOTEQUAL);
            return;
        default:
            return;
    }
}

// 1000 to 2000 write reference value - 1000 with REPLACE on pass, so 1005 stores 5. Values above
// 2000 also test EQUAL against value - 2000 and leave the masks as they are, so 2003 passes only
// where the stored stencil equals 3. Lower values use the preset table, and an unmatched value
// changes nothing.
void StencilOperations(Renderer& r, const StateWriter& w, int value) {
    if (value >= 1000 && value <= 2000) {
        w.Stencil(static_cast<DWORD>(value - 1000), kStencilNone, true, D3DSTENCILOP_REPLACE,
                  D3DSTENCILOP_KEEP, kStencilNone);
        return;
    }
    if (value > 2000) {
        w.Stencil(static_cast<DWORD>(value - 2000), D3DCMP_EQUAL, false, D3DSTENCILOP_REPLACE,
                  D3DSTENCILOP_KEEP, kStencilNone);
        return;
    }
    for (const StencilPreset& p : kStencilPresets) {
        if (p.value != value) continue;
        DWORD zfail = p.zfail;
        // PassPreset sets this option to 1 for pass 34 and to 0 for pass 19, so the z-fail choice
        // follows the last of those passes selected.
        if ((value == 22 || value == 23) && r.options.Get("ZBuffer : fail") != 1) zfail = kStencilNone;
        w.Stencil(p.reference, p.function, p.masks, p.pass, p.fail, zfail);
        return;
    }
}

// The pass presets of command 9; those that need a stencil buffer only name the pass without one.
void PassPreset(Renderer& r, const StateWriter& w, int value) {
    // Presets 19, 34, 21 and 57 return before any device write when stencil is 0. Presets 20 and
    // 35 run regardless.
    const bool stencil = r.stencil != 0;
    switch (value) {
        // ZERO/ONE blending leaves the colour untouched, and depth is tested but not written, so
        // only the stencil changes. 34 also replaces the stencil on z-fail and records this in
        // "ZBuffer : fail".
        case 19:
        case 34:
            if (!stencil) return;
            w.Blend(TRUE, D3DBLEND_ZERO, D3DBLEND_ONE);
            w.Render(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
            w.Render(D3DRS_STENCILZFAIL, value == 34 ? D3DSTENCILOP_REPLACE : D3DSTENCILOP_KEEP);
            w.Render(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            w.Render(D3DRS_ZENABLE, TRUE);
            w.Render(D3DRS_ZWRITEENABLE, FALSE);
            w.Render(D3DRS_STENCILENABLE, TRUE);
            w.Render(D3DRS_SHADEMODE, D3DSHADE_FLAT);
            *r.OptionValueRef("ZBuffer : fail") = value == 34 ? 1 : 0;
            return;
        // A depth-only pass: the colour is unchanged by ZERO/ONE blending while depth is written.
        case 35:
            w.Blend(TRUE, D3DBLEND_ZERO, D3DBLEND_ONE);
            w.Render(D3DRS_ZWRITEENABLE, TRUE);
            return;
        // Returns to opaque factors, full depth use, no stencil and Gouraud shading. Alpha blend
        // enable is left as it was.
        case 20:
            w.Render(D3DRS_SRCBLEND, D3DBLEND_ONE);
            w.Render(D3DRS_DESTBLEND, D3DBLEND_ZERO);
            w.Render(D3DRS_ZENABLE, TRUE);
            w.Render(D3DRS_ZWRITEENABLE, TRUE);
            w.Render(D3DRS_STENCILENABLE, FALSE);
            w.Render(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
            return;
        // Stencil test runs with the depth test on, and 57 also writes depth. Blend factors stay
        // as an earlier preset left them.
        case 21:
        case 57:
            if (!stencil) return;
            w.Render(D3DRS_ZENABLE, TRUE);
            w.Render(D3DRS_ZWRITEENABLE, value == 57 ? TRUE : FALSE);
            w.Render(D3DRS_STENCILENABLE, TRUE);
            w.Render(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
            w.Render(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
            w.Render(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
            return;
        default:
            return;
    }
}

// The low 10 bits pick one bump option, and the bits above them set the enhanced level. For
// example, 0x0C00 gives mode 0 and high 0xC00, so enhanced becomes 2 and fast draw 0. 0x4400
// matches no equality test but has bit 0x4000 set, so enhanced becomes 3.
void BumpOptions(Renderer& r, int value) {
    const int mode = value & 0x3FF;
    const int high = value - mode;
    // OptionValueRef creates an option that is missing, so writing through these pointers also
    // registers it.
    int* animated = r.OptionValueRef("Bump : animated");
    int* fastDraw = r.OptionValueRef("Bump : fast draw");
    // A matched low mode returns at once, so its high bits are ignored.
    switch (mode) {
        case 59:
            *animated = 1;
            return;
        case 62:
            *animated = 0;
            return;
        case 60:
            *fastDraw = 1;
            return;
        case 61:
            *fastDraw = 0;
            return;
        case 70:
            *fastDraw = 2;
            return;
        default:
            break;
    }
    int* enhanced = r.OptionValueRef("Bump : enhanced value");
    if (high == 0x3C00 || high == 0x1C00) {
        *enhanced = 0;
        *fastDraw = 0;
    } else if (high == 0xC00) {
        *enhanced = 2;
        *fastDraw = 0;
    } else if (high == 0x400) {
        *enhanced = 3;
    }
    // This is checked after the chain, so bit 0x4000 forces level 3 whatever the tests above set.
    if (high & 0x4000) *enhanced = 3;
}

}  // namespace

// kBackBufferState restores the saved target only when another target is active. 14 selects index
// 0, and 38 to 45 select indexes 0 to 7, so 40 selects index 2.
void Renderer::SelectRenderTarget(int value) {
    if (value == kBackBufferState) {
        if (renderTargetState != kBackBufferState) RestoreBackBufferTarget();
        return;
    }
    int index = -1;
    if (value == 14) index = 0;
    if (value >= 38 && value <= 45) index = value - 38;
    // A target that was never made (unsupported, or beyond the count) is not selected: the back
    // buffer would otherwise lose its depth surface.
    if (index < 0 || !device || !renderTargetSurfaces[index]) return;
    // The back buffer's target, depth surface and viewport are saved only on the switch away from
    // it. Moving between two off-screen targets therefore keeps the back buffer's values. Older
    // saved references are released first, since each Get call takes a new one.
    if (renderTargetState == kBackBufferState) {
        if (savedRenderTarget) savedRenderTarget->Release();
        if (savedDepthSurface) savedDepthSurface->Release();
        savedRenderTarget = nullptr;
        savedDepthSurface = nullptr;
        device->GetRenderTarget(&savedRenderTarget);
        device->GetDepthStencilSurface(&savedDepthSurface);
        device->GetViewport(&savedViewport);
    }
    renderTargetState = value;
    device->SetRenderTarget(renderTargetSurfaces[index], renderTargetDepthSurfaces[index]);
    device->SetViewport(&renderTargetViewports[index]);
}

// The first switch flushes queued 2D triangles before culling, texturing, blending, pass, lighting
// or alpha-test changes, so they draw under the old state. Group 12 flushes only when stencil is
// set, because it changes nothing otherwise.
void Renderer::SetState(int what, int value) {
    switch (what) {
        case 4:
        case 5:
        case 6:
        case 9:
        case 10:
        case 21:
            Flush2D();
            break;
        case 12:
            if (stencil) Flush2D();
            break;
        default:
            break;
    }
    const StateWriter w{device};
    switch (what) {
        case 1:
            DepthBuffer(w, value);
            return;
        case 4:
            // 0 turns culling off, 4 culls clockwise faces and 5 counter-clockwise faces.
            if (value == 0) w.Render(D3DRS_CULLMODE, D3DCULL_NONE);
            if (value == 4) w.Render(D3DRS_CULLMODE, D3DCULL_CW);
            if (value == 5) w.Render(D3DRS_CULLMODE, D3DCULL_CCW);
            return;
        case 5:
            if (value == 0) {
                // The cached bindings are reset with the device's textures so that the two stay in
                // step.
                boundTexture0 = boundTexture1 = kNoTexture;
                w.NoTextures();
                w.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                w.Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            } else if (value == 1) {
                w.Stage0Arguments();
                w.Stage(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
                w.Stage(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            } else if (value == 6 || value == 46) {
                stage0ColorOp = value == 6 ? D3DTOP_MODULATE : D3DTOP_ADD;
                w.Stage(0, D3DTSS_COLOROP, static_cast<DWORD>(stage0ColorOp));
                w.Stage0Arguments();
            } else if (value == 47 || value == 48) {
                // 47 turns on U and V wrapping for coordinate sets 0 and 1, and 48 turns it off.
                const DWORD wrap = value == 47 ? D3DWRAP_U | D3DWRAP_V : 0;
                w.Render(D3DRS_WRAP0, wrap);
                w.Render(D3DRS_WRAP1, wrap);
            }
            return;
        case 6:
            // 1 is standard alpha blending and 18 adds by source alpha. 49 multiplies by the
            // destination colour, and 58 swaps the alpha weights.
            if (value == 0) w.Render(D3DRS_ALPHABLENDENABLE, FALSE);
            if (value == 1) w.Blend(TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            if (value == 18) w.Blend(TRUE, D3DBLEND_SRCALPHA, D3DBLEND_ONE);
            if (value == 49) w.Blend(TRUE, D3DBLEND_DESTCOLOR, D3DBLEND_ZERO);
            if (value == 58) w.Blend(TRUE, D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
            return;
        case 7:
            // Each pair stores 1 for its first value and 0 for its second, so 8 sets clamp to 1
            // and 9 sets it to 0.
            if (value == 8 || value == 9) *OptionValueRef("Texture : clamp") = value == 8;
            if (value == 15 || value == 16) *OptionValueRef("Texture : mipmap") = value == 15;
            if (value == 67 || value == 66) *OptionValueRef("Texture : 32bits") = value == 67;
            return;
        case 8:
            if (value == 0) renderTargetSupport = 0;
            if (value == 1) {
                renderTargetSupport = 1;
                renderTargetCount = 1;
            }
            if (value == 36 || value == 37) *OptionValueRef("Screen") = value == 36;
            if (value >= 38 && value <= 45) {
                // 38 allows one target and 45 allows eight.
                renderTargetCount = value - 37;
                renderTargetSupport = 1;
            }
            return;
        case 9:
            // The value is stored even when SelectRenderTarget ignored it. ChooseBumpTechnique
            // later reads 19 here as flat drawing.
            SelectRenderTarget(value);
            *OptionValueRef("Render Target") = value;
            PassPreset(*this, w, value);
            return;
        case 10:
            if (value == 1) {
                w.Render(D3DRS_LIGHTING, TRUE);
                // Uses a white material with power 20 and restores specular from the flag kept by
                // group 15.
                w.Material(1.0f, 1.0f, 20.0f);
                w.Render(D3DRS_SPECULARENABLE, specularEnabled);
            } else {
                w.Render(D3DRS_LIGHTING, FALSE);
                w.Render(D3DRS_SPECULARENABLE, FALSE);
            }
            return;
        case 11:
            w.Render(D3DRS_ZBIAS, static_cast<DWORD>(value));
            return;
        case 12:
            if (stencil) StencilOperations(*this, w, value);
            return;
        case 13:
            w.Render(D3DRS_DITHERENABLE, value == 1 ? TRUE : FALSE);
            return;
        case 14:
            // 0 also disables stage 1 colour and alpha, leaving stage 0 alone in the texture
            // cascade.
            if (value == 0) {
                w.NoTextures();
                boundTexture0 = boundTexture1 = kNoTexture;
                w.Stage(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
                w.Stage(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            } else if (value == 1) {
                w.Stage(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                w.Stage(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
            } else if (value == 6 || value == 46) {
                stage1ColorOp = value == 6 ? D3DTOP_MODULATE : D3DTOP_ADD;
                w.Stage(1, D3DTSS_COLOROP, static_cast<DWORD>(stage1ColorOp));
            }
            return;
        case 15:
            // Any value other than 1 turns specular off. 54 then turns lighting on with a black
            // diffuse and ambient material and turns specular back on, so only highlights show.
            if (value == 1) {
                specularEnabled = 1;
                w.Render(D3DRS_SPECULARENABLE, TRUE);
                return;
            }
            specularEnabled = 0;
            w.Render(D3DRS_SPECULARENABLE, FALSE);
            if (value == 54) {
                w.Render(D3DRS_LIGHTING, TRUE);
                w.Material(0.0f, 0.0f, 60.0f);
                specularEnabled = 1;
                w.Render(D3DRS_SPECULARENABLE, TRUE);
            }
            return;
        case 16:
            if (value == 51 || value == 50) *OptionValueRef("Env Mapping") = value == 51;
            return;
        case 17:
            if (value == 52 || value == 53) *OptionValueRef("Shadows : draw") = value == 52;
            return;
        case 18:
            // 52 stores 1, 53 stores 0 and 54 stores 2. Other values leave the option unchanged.
            if (value == 52) *OptionValueRef("MGA : draw") = 1;
            if (value == 53) *OptionValueRef("MGA : draw") = 0;
            if (value == 54) *OptionValueRef("MGA : draw") = 2;
            return;
        // Any value other than 55 stores 0.
        case 19:
            *OptionValueRef("MGA : env extern") = value == 55;
            return;
        case 20:
            textureOffset1 = value;
            return;
        case 21:
            // 0 to 255 is the alpha reference. 256 to 263 index the compare table, so 259 gives
            // LESSEQUAL. 264 and 265 toggle the test.
            if (value >= 0 && value <= 255) w.Render(D3DRS_ALPHAREF, static_cast<DWORD>(value));
            if (value >= 256 && value <= 263) {
                static constexpr D3DCMPFUNC kFunctions[] = {
                    D3DCMP_LESS,         D3DCMP_GREATER, D3DCMP_ALWAYS,   D3DCMP_LESSEQUAL,
                    D3DCMP_GREATEREQUAL, D3DCMP_EQUAL,   D3DCMP_NOTEQUAL, D3DCMP_NEVER};
                w.Render(D3DRS_ALPHAFUNC, kFunctions[value - 256]);
            }
            if (value == 264) w.Render(D3DRS_ALPHATESTENABLE, TRUE);
            if (value == 265) w.Render(D3DRS_ALPHATESTENABLE, FALSE);
            return;
        case 22:
            // Only 0 and 1 are stored. Other values leave the option unchanged.
            if (value == 1 || value == 0) *OptionValueRef("Hardware VP : enabling") = value;
            return;
        case 23:
            // The options are updated first, so the technique choice reads the new values.
            BumpOptions(*this, value);
            ChooseBumpTechnique();
            return;
        case 24:
            if (value == 63) *OptionValueRef("Shadows : stencil") = 1;
            if (value == 64) *OptionValueRef("Shadows : stencil") = 2;
            if (value == 73) *OptionValueRef("Shadows : stencil") = 0;
            return;
        case 25:
            textureOffset2 = value;
            return;
        case 26:
            textureOffset3 = value;
            return;
        case 27:
            if (value == 1) {
                // 1 allocates the 2D batch once, with room for kMaxTriangles triangles of three
                // vertices. Repeating 1 keeps the buffer but drops queued triangles, and 0 frees
                // it.
                if (!batch2D.vertices)
                    batch2D.vertices = std::make_unique<Vertex2D[]>(Batch2D::kMaxTriangles * 3);
                batch2D.triangleCount = 0;
            } else if (value == 0) {
                batch2D.vertices.reset();
                batch2D.triangleCount = 0;
            }
            return;
        case 28:
            // 68, 69, 73 and 74 store 1, 0, 2 and 3. Other values change nothing.
            if (value == 68) *OptionValueRef("Synchro VBL") = 1;
            if (value == 69) *OptionValueRef("Synchro VBL") = 0;
            if (value == 73) *OptionValueRef("Synchro VBL") = 2;
            if (value == 74) *OptionValueRef("Synchro VBL") = 3;
            return;
        case 29:
            if (value == 71 || value == 72) *OptionValueRef("Lightmaps : Backup") = value == 71;
            return;
        case 30:
            if (value == 1 || value == 0) *OptionValueRef("Stencil : Replace at End") = value;
            return;
        case 31:
            // Only 1 and 0 change clipping. Other values are ignored.
            if (value == 1) w.Render(D3DRS_CLIPPING, TRUE);
            if (value == 0) w.Render(D3DRS_CLIPPING, FALSE);
            return;
        default:
            return;
    }
}
