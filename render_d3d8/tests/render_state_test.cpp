/*
 * Builds a table of this program's state commands and hands it to the shared row checker. The
 * checker runs each command and compares the device's render and texture-stage states, the named
 * options and the renderer fields with what the row expects. Each Case names a command in what and
 * gives it one value. A row that expects nothing asserts that the command leaves everything alone,
 * as for unknown values and for commands outside 1 to 31. Prepare steps set a starting state
 * first, often the opposite of the expected option, so that a change is visible.
 */
#include <gtest/gtest.h>

#include <vector>

#include "render_shared/tests/render_state_rows.h"

namespace {

// This program's rows name one value each.
struct Case {
    // Command number, 1 to 31 in the table; the rows for 32, 0 and -4 expect no effect.
    int what;
    // The one value the command receives.
    int value;
    // Rows with this set expect stencil states. The same command and value without it, as 12 with
    // 1500 or 9 with 19, expects only the option change or nothing at all.
    bool stencil = false;
    // Render states and the values they must hold after the command.
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> render = {};
    // Stage, texture-stage state and value, as stage 0 with COLOROP set to MODULATE.
    std::vector<std::tuple<DWORD, D3DTEXTURESTAGESTATETYPE, DWORD>> stages = {};
    // Options by name, and the value each must hold after the command.
    std::vector<std::pair<const char*, int>> options = {};
    std::function<void(Fields&)> fields = nullptr;     // what the command makes of the fields
    std::function<void(Renderer&)> prepare = nullptr;  // before the command
    std::function<void(Renderer&)> check = nullptr;    // further checks after it
};

// Builds the rows fresh on each call, so the caller may move out of them.
std::vector<Case> Cases() {
    using S = D3DRENDERSTATETYPE;
    // Ref, pass and fail are always expected, and masks adds both masks at kAllOnes. For example,
    // stencilOps(500, 0, true, replace, keep, 0) expects ref 500, pass replace, fail keep and both
    // masks, while the function and z-fail must stay as they were.
    auto stencilOps = [](DWORD ref, DWORD func, bool masks, DWORD pass, DWORD fail, DWORD zfail) {
        std::vector<std::pair<S, DWORD>> states = {
            {D3DRS_STENCILREF, ref}, {D3DRS_STENCILPASS, pass}, {D3DRS_STENCILFAIL, fail}};
        // A zero function is never a D3DCMP value, so zero here means the function is not expected
        // to change.
        if (func) states.push_back({D3DRS_STENCILFUNC, func});
        if (masks) {
            states.push_back({D3DRS_STENCILMASK, kAllOnes});
            states.push_back({D3DRS_STENCILWRITEMASK, kAllOnes});
        }
        // Zero is no D3DSTENCILOP value either. The 22 and 23 rows gain a z-fail equal to their
        // pass operation once ZBuffer : fail is prepared to 1.
        if (zfail) states.push_back({D3DRS_STENCILZFAIL, zfail});
        return states;
    };
    // Short names for the two stencil operations most rows use.
    const DWORD keep = D3DSTENCILOP_KEEP, replace = D3DSTENCILOP_REPLACE;
    // Builds a prepare step that sets ZBuffer : fail before the command. With it, the 22 and 23
    // stencil rows also expect STENCILZFAIL, and render target 19 with a stencil expects the
    // option to go back to 0.
    auto zbufferFail = [](int value) {
        // value is captured by copy, so each row keeps its own after zbufferFail returns.
        return [value](Renderer& r) { *r.OptionValueRef("ZBuffer : fail") = value; };
    };
    // Builds a prepare step for any option. Rows use it to set the opposite of what the command
    // must write: Texture : clamp is set to 1 before value 9, which expects 0.
    auto option = [](const char* name, int value) {
        // name is a string literal in each use, so the captured pointer outlives the table.
        return [name, value](Renderer& r) { *r.OptionValueRef(name) = value; };
    };
    // The states render target 19 sets with a stencil: blending that keeps the destination (source
    // ZERO, destination ONE), a stencil that always passes and keeps on failure, depth tested but
    // not written, and flat shading.
    const std::vector<std::pair<S, DWORD>> stencilPass19 = {
        {D3DRS_ALPHABLENDENABLE, TRUE},  {D3DRS_SRCBLEND, D3DBLEND_ZERO},
        {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILZFAIL, keep},      {D3DRS_STENCILFAIL, keep},
        {D3DRS_ZENABLE, TRUE},           {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_STENCILENABLE, TRUE},     {D3DRS_SHADEMODE, D3DSHADE_FLAT}};
    // Render target 34 expects the same states but replaces on z-fail.
    std::vector<std::pair<S, DWORD>> stencilPass34 = stencilPass19;
    // Index 4 is the STENCILZFAIL entry.
    stencilPass34[4].second = replace;

    // Rows read command, value, stencil flag, then render states; designated rows also name
    // stages, options, fields, prepare and check. Depth command 1: values 0 and 265 disable depth,
    // 1 and 264 enable it, and 17 turns off writes only. Values 256 to 262 pick a compare
    // function, 266 acts like 259, and 2 changes nothing. Alpha command 21 follows the same
    // scheme: 0 to 255 set the reference, 256 to 263 the function, and 264 and 265 the test, while
    // 266 and -1 do nothing.
    std::vector<Case> cases = {
        // 1: depth buffer.
        {1, 0, false, {{D3DRS_ZENABLE, FALSE}, {D3DRS_ZWRITEENABLE, FALSE}}},
        {1, 265, false, {{D3DRS_ZENABLE, FALSE}, {D3DRS_ZWRITEENABLE, FALSE}}},
        {1, 1, false, {{D3DRS_ZENABLE, TRUE}, {D3DRS_ZWRITEENABLE, TRUE}}},
        {1, 264, false, {{D3DRS_ZENABLE, TRUE}, {D3DRS_ZWRITEENABLE, TRUE}}},
        {1, 17, false, {{D3DRS_ZWRITEENABLE, FALSE}}},
        {1, 256, false, {{D3DRS_ZFUNC, D3DCMP_LESS}}},
        {1, 257, false, {{D3DRS_ZFUNC, D3DCMP_GREATER}}},
        {1, 258, false, {{D3DRS_ZFUNC, D3DCMP_ALWAYS}}},
        {1, 259, false, {{D3DRS_ZFUNC, D3DCMP_LESSEQUAL}}},
        {1, 266, false, {{D3DRS_ZFUNC, D3DCMP_LESSEQUAL}}},
        {1, 260, false, {{D3DRS_ZFUNC, D3DCMP_GREATEREQUAL}}},
        {1, 261, false, {{D3DRS_ZFUNC, D3DCMP_EQUAL}}},
        {1, 262, false, {{D3DRS_ZFUNC, D3DCMP_NOTEQUAL}}},
        {1, 2},
        // 2, 3: nothing.
        {2, 1},
        {3, 1},
        // 4: culling.
        {4, 0, false, {{D3DRS_CULLMODE, D3DCULL_NONE}}},
        {4, 4, false, {{D3DRS_CULLMODE, D3DCULL_CW}}},
        {4, 5, false, {{D3DRS_CULLMODE, D3DCULL_CCW}}},
        {4, 1},
        // 5: texture stage 0 and wrapping.
        {.what = 5,
         .value = 0,
         .stages = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}},
         .fields = [](Fields& f) { f.boundTexture0 = f.boundTexture1 = -555; },
         .check = ExpectNoTextures},
        {.what = 5,
         .value = 1,
         .stages = {{0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
                    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
                    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
                    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
                    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
                    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}}},
        {.what = 5,
         .value = 6,
         .stages = {{0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
                    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
                    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
                    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
                    {0, D3DTSS_COLOROP, D3DTOP_MODULATE}},
         .fields = [](Fields& f) { f.stage0ColorOp = D3DTOP_MODULATE; },
         .prepare = [](Renderer& r) { r.stage0ColorOp = D3DTOP_ADD; }},
        {.what = 5,
         .value = 46,
         .stages = {{0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
                    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
                    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
                    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
                    {0, D3DTSS_COLOROP, D3DTOP_ADD}},
         .fields = [](Fields& f) { f.stage0ColorOp = D3DTOP_ADD; }},
        {5, 47, false, {{D3DRS_WRAP0, 3}, {D3DRS_WRAP1, 3}}},
        {5, 48, false, {{D3DRS_WRAP0, 0}, {D3DRS_WRAP1, 0}}},
        {5, 2},
        // 6: blending.
        {6, 0, false, {{D3DRS_ALPHABLENDENABLE, FALSE}}},
        {6,
         1,
         false,
         {{D3DRS_ALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}}},
        {6,
         18,
         false,
         {{D3DRS_ALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_ONE}}},
        {6,
         49,
         false,
         {{D3DRS_ALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR},
          {D3DRS_DESTBLEND, D3DBLEND_ZERO}}},
        {6,
         58,
         false,
         {{D3DRS_ALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLEND, D3DBLEND_INVSRCALPHA},
          {D3DRS_DESTBLEND, D3DBLEND_SRCALPHA}}},
        {6, 7},
        // 7: texture creation options.
        {.what = 7, .value = 8, .options = {{"Texture : clamp", 1}}},
        {.what = 7, .value = 9, .options = {{"Texture : clamp", 0}}, .prepare = option("Texture : clamp", 1)},
        {.what = 7, .value = 15, .options = {{"Texture : mipmap", 1}}},
        {.what = 7,
         .value = 16,
         .options = {{"Texture : mipmap", 0}},
         .prepare = option("Texture : mipmap", 1)},
        {.what = 7, .value = 67, .options = {{"Texture : 32bits", 1}}},
        {.what = 7,
         .value = 66,
         .options = {{"Texture : 32bits", 0}},
         .prepare = option("Texture : 32bits", 1)},
        {7, 1},
        // 8: render targets.
        {.what = 8,
         .value = 0,
         .fields = [](Fields& f) { f.renderTargetSupport = 0; },
         .prepare = [](Renderer& r) { r.renderTargetSupport = 1; }},
        {.what = 8, .value = 1, .fields = [](Fields& f) { f.renderTargetSupport = f.renderTargetCount = 1; }},
        {.what = 8, .value = 36, .options = {{"Screen", 1}}, .prepare = option("Screen", 0)},
        {.what = 8, .value = 37, .options = {{"Screen", 0}}},
        {.what = 8,
         .value = 38,
         .fields = [](Fields& f) { f.renderTargetSupport = f.renderTargetCount = 1; }},
        {.what = 8,
         .value = 45,
         .fields = [](Fields& f) { f.renderTargetSupport = 1, f.renderTargetCount = 8; }},
        {8, 46},
        // 9: pass presets (the targets have their own test).
        {.what = 9,
         .value = 20,
         .render = {{D3DRS_SRCBLEND, D3DBLEND_ONE},
                    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                    {D3DRS_ZENABLE, TRUE},
                    {D3DRS_ZWRITEENABLE, TRUE},
                    {D3DRS_STENCILENABLE, FALSE},
                    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}},
         .options = {{"Render Target", 20}},
         .prepare = option("Render Target", 0)},
        {.what = 9,
         .value = 35,
         .render = {{D3DRS_ALPHABLENDENABLE, TRUE},
                    {D3DRS_SRCBLEND, D3DBLEND_ZERO},
                    {D3DRS_DESTBLEND, D3DBLEND_ONE},
                    {D3DRS_ZWRITEENABLE, TRUE}},
         .options = {{"Render Target", 35}}},
        {.what = 9,
         .value = 19,
         .stencil = true,
         .render = stencilPass19,
         .options = {{"Render Target", 19}, {"ZBuffer : fail", 0}},
         .prepare = zbufferFail(1)},
        {.what = 9,
         .value = 34,
         .stencil = true,
         .render = stencilPass34,
         .options = {{"Render Target", 34}, {"ZBuffer : fail", 1}}},
        {.what = 9, .value = 19, .options = {{"Render Target", 19}}, .prepare = zbufferFail(1)},
        {.what = 9, .value = 34, .options = {{"Render Target", 34}}},
        {.what = 9,
         .value = 21,
         .stencil = true,
         .render = {{D3DRS_ZENABLE, TRUE},
                    {D3DRS_ZWRITEENABLE, FALSE},
                    {D3DRS_STENCILENABLE, TRUE},
                    {D3DRS_STENCILZFAIL, keep},
                    {D3DRS_STENCILFAIL, keep},
                    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}},
         .options = {{"Render Target", 21}}},
        {.what = 9,
         .value = 57,
         .stencil = true,
         .render = {{D3DRS_ZENABLE, TRUE},
                    {D3DRS_ZWRITEENABLE, TRUE},
                    {D3DRS_STENCILENABLE, TRUE},
                    {D3DRS_STENCILZFAIL, keep},
                    {D3DRS_STENCILFAIL, keep},
                    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}},
         .options = {{"Render Target", 57}}},
        {.what = 9, .value = 21, .options = {{"Render Target", 21}}},
        {.what = 9, .value = 57, .options = {{"Render Target", 57}}},
        {.what = 9, .value = 13, .options = {{"Render Target", 13}}},
        {.what = 9, .value = 77, .options = {{"Render Target", 77}}},
        // 10: lighting.
        {.what = 10,
         .value = 1,
         .render = {{D3DRS_LIGHTING, TRUE}, {D3DRS_SPECULARENABLE, FALSE}},
         .prepare = [](Renderer& r) { r.specularEnabled = 0; },
         .check = [](Renderer& r) { ExpectMaterial(r, 1.0f, 1.0f, 20.0f); }},
        {.what = 10,
         .value = 1,
         .render = {{D3DRS_LIGHTING, TRUE}, {D3DRS_SPECULARENABLE, TRUE}},
         .check = [](Renderer& r) { ExpectMaterial(r, 1.0f, 1.0f, 20.0f); }},
        {10, 0, false, {{D3DRS_LIGHTING, FALSE}, {D3DRS_SPECULARENABLE, FALSE}}},
        {10, 3, false, {{D3DRS_LIGHTING, FALSE}, {D3DRS_SPECULARENABLE, FALSE}}},
        // 11: depth bias.
        // The depth-bias level: one 16-bit depth step per level, at most 16; the slope is left alone.
        {11, 4, false, {{D3DRS_DEPTHBIAS, FloatBits(-4.0f / 65536.0f)}}},
        {11, 0, false, {{D3DRS_DEPTHBIAS, FloatBits(0.0f)}}},
        {11, 40, false, {{D3DRS_DEPTHBIAS, FloatBits(-16.0f / 65536.0f)}}},
        {11, -3, false, {{D3DRS_DEPTHBIAS, FloatBits(-16.0f / 65536.0f)}}},
        // 12: stencil operations.
        {12, 1500, true, stencilOps(500, 0, true, replace, keep, 0)},
        {12, 1000, true, stencilOps(0, 0, true, replace, keep, 0)},
        {12, 2000, true, stencilOps(1000, 0, true, replace, keep, 0)},
        {12, 2005, true, stencilOps(5, D3DCMP_EQUAL, false, replace, keep, 0)},
        {12, 1500},
        {12, 22, true, stencilOps(1, 0, true, D3DSTENCILOP_INCR, keep, 0)},
        {.what = 12,
         .value = 22,
         .stencil = true,
         .render = stencilOps(1, 0, true, D3DSTENCILOP_INCR, keep, D3DSTENCILOP_INCR),
         .prepare = zbufferFail(1)},
        {12, 23, true, stencilOps(1, 0, true, D3DSTENCILOP_DECR, keep, 0)},
        {.what = 12,
         .value = 23,
         .stencil = true,
         .render = stencilOps(1, 0, true, D3DSTENCILOP_DECR, keep, D3DSTENCILOP_DECR),
         .prepare = zbufferFail(1)},
        {12, 24, true, stencilOps(1, 0, true, replace, keep, 0)},
        {12, 65, true, stencilOps(0, 0, true, replace, keep, 0)},
        {12, 32, true, stencilOps(1, 0, true, D3DSTENCILOP_INCRSAT, keep, 0)},
        {12, 33, true, stencilOps(1, 0, true, D3DSTENCILOP_DECRSAT, keep, 0)},
        {12, 25, true, stencilOps(0, D3DCMP_EQUAL, false, keep, keep, 0)},
        {12, 26, true, stencilOps(1, D3DCMP_EQUAL, false, keep, keep, 0)},
        {12, 28, true, stencilOps(1, D3DCMP_NOTEQUAL, false, keep, keep, 0)},
        {12, 29, true, stencilOps(0, D3DCMP_NOTEQUAL, false, keep, keep, 0)},
        {12, 30, true, stencilOps(1, D3DCMP_LESSEQUAL, false, keep, keep, 0)},
        {12, 31, true, stencilOps(1, D3DCMP_GREATEREQUAL, false, keep, keep, 0)},
        {12, 258, true, stencilOps(1, D3DCMP_ALWAYS, false, keep, keep, 0)},
        {12, 74, true,
         stencilOps(0, D3DCMP_NOTEQUAL, true, D3DSTENCILOP_ZERO, D3DSTENCILOP_INCR, D3DSTENCILOP_INCR)},
        {12, 75, true, stencilOps(0, D3DCMP_NOTEQUAL, false, replace, keep, 0)},
        {12, 76, true, stencilOps(0, D3DCMP_EQUAL, false, replace, keep, 0)},
        {12, 27, true},
        {12, 999, true},
        // 13: dithering.
        {13, 1, false, {{D3DRS_DITHERENABLE, TRUE}}},
        {13, 0, false, {{D3DRS_DITHERENABLE, FALSE}}},
        {13, 5, false, {{D3DRS_DITHERENABLE, FALSE}}},
        // 14: texture stage 1.
        {.what = 14,
         .value = 0,
         .stages = {{1, D3DTSS_COLOROP, D3DTOP_DISABLE}, {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE}},
         .fields = [](Fields& f) { f.boundTexture0 = f.boundTexture1 = -555; },
         .check = ExpectNoTextures},
        {.what = 14,
         .value = 1,
         .stages = {{1, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {1, D3DTSS_COLORARG2, D3DTA_CURRENT}}},
        {.what = 14,
         .value = 6,
         .stages = {{1, D3DTSS_COLOROP, D3DTOP_MODULATE}},
         .fields = [](Fields& f) { f.stage1ColorOp = D3DTOP_MODULATE; },
         .prepare = [](Renderer& r) { r.stage1ColorOp = D3DTOP_ADD; }},
        {.what = 14,
         .value = 46,
         .stages = {{1, D3DTSS_COLOROP, D3DTOP_ADD}},
         .fields = [](Fields& f) { f.stage1ColorOp = D3DTOP_ADD; }},
        {14, 2},
        // 15: specular.
        {.what = 15,
         .value = 1,
         .render = {{D3DRS_SPECULARENABLE, TRUE}},
         .fields = [](Fields& f) { f.specularEnabled = 1; },
         .prepare = [](Renderer& r) { r.specularEnabled = 0; }},
        {.what = 15,
         .value = 0,
         .render = {{D3DRS_SPECULARENABLE, FALSE}},
         .fields = [](Fields& f) { f.specularEnabled = 0; }},
        {.what = 15,
         .value = 54,
         .render = {{D3DRS_SPECULARENABLE, TRUE}, {D3DRS_LIGHTING, TRUE}},
         .fields = [](Fields& f) { f.specularEnabled = 1; },
         .prepare = [](Renderer& r) { r.specularEnabled = 0; },
         .check = [](Renderer& r) { ExpectMaterial(r, 0.0f, 0.0f, 60.0f); }},
        // 16 to 20.
        {.what = 16, .value = 51, .options = {{"Env Mapping", 1}}, .prepare = option("Env Mapping", 0)},
        {.what = 16, .value = 50, .options = {{"Env Mapping", 0}}},
        {16, 52},
        {.what = 17, .value = 52, .options = {{"Shadows : draw", 1}}, .prepare = option("Shadows : draw", 0)},
        {.what = 17, .value = 53, .options = {{"Shadows : draw", 0}}},
        {.what = 18, .value = 52, .options = {{"MGA : draw", 1}}, .prepare = option("MGA : draw", 0)},
        {.what = 18, .value = 53, .options = {{"MGA : draw", 0}}},
        {.what = 18, .value = 54, .options = {{"MGA : draw", 2}}},
        {18, 55},
        {.what = 19,
         .value = 55,
         .options = {{"MGA : env extern", 1}},
         .prepare = option("MGA : env extern", 0)},
        {.what = 19, .value = 7, .options = {{"MGA : env extern", 0}}},
        {.what = 20, .value = 33, .fields = [](Fields& f) { f.textureOffset1 = 33; }},
        // 21: alpha test.
        {21, 128, false, {{D3DRS_ALPHAREF, 128}}},
        {21, 0, false, {{D3DRS_ALPHAREF, 0}}},
        {21, 255, false, {{D3DRS_ALPHAREF, 255}}},
        {21, 256, false, {{D3DRS_ALPHAFUNC, D3DCMP_LESS}}},
        {21, 257, false, {{D3DRS_ALPHAFUNC, D3DCMP_GREATER}}},
        {21, 258, false, {{D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}}},
        {21, 259, false, {{D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL}}},
        {21, 260, false, {{D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}}},
        {21, 261, false, {{D3DRS_ALPHAFUNC, D3DCMP_EQUAL}}},
        {21, 262, false, {{D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL}}},
        {21, 263, false, {{D3DRS_ALPHAFUNC, D3DCMP_NEVER}}},
        {21, 264, false, {{D3DRS_ALPHATESTENABLE, TRUE}}},
        {21, 265, false, {{D3DRS_ALPHATESTENABLE, FALSE}}},
        {21, 266},
        {21, -1},
        // 22: vertex processing wish.
        {.what = 22, .value = 0, .options = {{"Hardware VP : enabling", 0}}},
        {.what = 22,
         .value = 1,
         .options = {{"Hardware VP : enabling", 1}},
         .prepare = option("Hardware VP : enabling", 0)},
        {22, 2},
        // 23: bump options.
        {.what = 23, .value = 0x4400, .options = {{"Bump : enhanced value", 3}}},
        {.what = 23,
         .value = 0x3C00,
         .options = {{"Bump : enhanced value", 0}, {"Bump : fast draw", 0}},
         .prepare =
             [](Renderer& r) {
                 *r.OptionValueRef("Bump : enhanced value") = 2, *r.OptionValueRef("Bump : fast draw") = 1;
             }},
        {.what = 23,
         .value = 0x1C00,
         .options = {{"Bump : enhanced value", 0}, {"Bump : fast draw", 0}},
         .prepare =
             [](Renderer& r) {
                 *r.OptionValueRef("Bump : enhanced value") = 2, *r.OptionValueRef("Bump : fast draw") = 1;
             }},
        {.what = 23,
         .value = 0xC00,
         .options = {{"Bump : enhanced value", 2}, {"Bump : fast draw", 0}},
         .prepare = option("Bump : fast draw", 1)},
        {.what = 23,
         .value = 0x400,
         .options = {{"Bump : enhanced value", 3}},
         .prepare = option("Bump : fast draw", 1)},
        // A high part outside the list changes nothing but for its 0x4000 bit.
        {.what = 23,
         .value = 0x7C00,
         .options = {{"Bump : enhanced value", 3}},
         .prepare = option("Bump : fast draw", 1)},
        {.what = 23, .value = 59, .options = {{"Bump : animated", 1}}},
        {.what = 23,
         .value = 62,
         .options = {{"Bump : animated", 0}},
         .prepare = option("Bump : animated", 1)},
        {.what = 23, .value = 60, .options = {{"Bump : fast draw", 1}}},
        {.what = 23,
         .value = 61,
         .options = {{"Bump : fast draw", 0}},
         .prepare = option("Bump : fast draw", 1)},
        {.what = 23, .value = 70, .options = {{"Bump : fast draw", 2}}},
        {.what = 23, .value = 0x400 | 59, .options = {{"Bump : animated", 1}}},
        {23, 0x800},
        // 24 to 31.
        {.what = 24, .value = 63, .options = {{"Shadows : stencil", 1}}},
        {.what = 24, .value = 64, .options = {{"Shadows : stencil", 2}}},
        {.what = 24,
         .value = 73,
         .options = {{"Shadows : stencil", 0}},
         .prepare = option("Shadows : stencil", 1)},
        {24, 65},
        {.what = 25, .value = 9, .fields = [](Fields& f) { f.textureOffset2 = 9; }},
        {.what = 26, .value = 11, .fields = [](Fields& f) { f.textureOffset3 = 11; }},
        {.what = 27, .value = 1, .fields = [](Fields& f) { f.batchOn = true; }},
        {.what = 27,
         .value = 0,
         .fields = [](Fields& f) { f.batchOn = false; },
         .prepare = [](Renderer& r) { r.SetState(kStateBatch2D, kStateOn); }},
        {.what = 28, .value = 68, .options = {{"Synchro VBL", 1}}, .prepare = option("Synchro VBL", 0)},
        {.what = 28, .value = 69, .options = {{"Synchro VBL", 0}}},
        {.what = 28, .value = 73, .options = {{"Synchro VBL", 2}}},
        {.what = 28, .value = 74, .options = {{"Synchro VBL", 3}}},
        {28, 70},
        {.what = 29,
         .value = 71,
         .options = {{"Lightmaps : Backup", 1}},
         .prepare = option("Lightmaps : Backup", 0)},
        {.what = 29, .value = 72, .options = {{"Lightmaps : Backup", 0}}},
        {.what = 30, .value = 1, .options = {{"Stencil : Replace at End", 1}}},
        {.what = 30, .value = 0, .options = {{"Stencil : Replace at End", 0}}},
        {30, 2},
        {31, 1, false, {{D3DRS_CLIPPING, TRUE}}},
        {31, 0, false, {{D3DRS_CLIPPING, FALSE}}},
        {31, 2},
        // Outside the command set.
        {32, 1},
        {0, 1},
        {-4, 1},
    };
    // Worked rows: depth bias 4 gives -4/65536, while both 40 and -3 land on -16/65536. Stencil
    // values 1000 to 2000 give a reference of value minus 1000 with replace, so 1500 gives 500.
    // 2005 gives reference 5 with EQUAL and no masks. Lighting value 1 follows specularEnabled:
    // specular is off when it is prepared to 0 and on otherwise, and value 3 acts like 0.
    // Dithering is on only for value 1; 5 turns it off like 0.
    return cases;
}

}  // namespace

// Every command against the device states, options and fields it must leave; everything else stays.
TEST_F(RenderStateTest, EveryCommand) {
    // One shared row per case.
    std::vector<Behaviour> rows;
    // The leading empty string fills Behaviour's first field, and each Case's parts move into the
    // row in Behaviour's order.
    for (Case& c : Cases())
        rows.push_back({"", c.what, {c.value}, c.stencil, std::move(c.render), std::move(c.stages),
                        std::move(c.options), std::move(c.fields), std::move(c.prepare), std::move(c.check)});
    // One call checks the whole table.
    ExpectRows(rows);
}
