#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "render_d3d9/shared/tests/renderer_fixture.h"

namespace {

using RenderStateTest = RendererTest;

// The renderer fields the command writes.
struct Fields {
    int renderTargetSupport, renderTargetCount, textureOffset1, textureOffset2, textureOffset3;
    int specularEnabled, stage0ColorOp, stage1ColorOp, boundTexture0, boundTexture1, renderTargetState;
    bool batchOn;
    bool operator==(const Fields&) const = default;
};

Fields FieldsOf(const Renderer& r) {
    return {r.renderTargetSupport, r.renderTargetCount, r.textureOffset1,    r.textureOffset2,
            r.textureOffset3,      r.specularEnabled,   r.stage0ColorOp,     r.stage1ColorOp,
            r.boundTexture0,       r.boundTexture1,     r.renderTargetState, r.batch2D.vertices != nullptr};
}

std::map<std::string, int> OptionsOf(Renderer& r) {
    std::map<std::string, int> values;
    for (auto* node = r.options.options.First(); node; node = r.options.options.Next())
        values[node->data.name] = node->data.value;
    return values;
}

DWORD FloatBits(float f) {
    return std::bit_cast<DWORD>(f);
}

constexpr DWORD kAllOnes = 0xFFFFFFFFu;

struct Case {
    int what;
    int value;
    bool stencil = false;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> render = {};
    std::vector<std::tuple<DWORD, D3DTEXTURESTAGESTATETYPE, DWORD>> stages = {};
    std::vector<std::pair<const char*, int>> options = {};
    std::function<void(Fields&)> fields = nullptr;     // what the command makes of the fields
    std::function<void(Renderer&)> prepare = nullptr;  // before the command
    std::function<void(Renderer&)> check = nullptr;    // further checks after it
};

void ExpectMaterial(Renderer& r, float diffuse, float ambient, float power) {
    D3DMATERIAL8 m = r.device->Inner()->Material();
    EXPECT_EQ(m.Diffuse.r, diffuse);
    EXPECT_EQ(m.Diffuse.a, diffuse);
    EXPECT_EQ(m.Ambient.g, ambient);
    EXPECT_EQ(m.Specular.b, 1.0f);
    EXPECT_EQ(m.Specular.a, 1.0f);
    EXPECT_EQ(m.Emissive.r, 0.0f);
    EXPECT_EQ(m.Power, power);
}

void ExpectNoTextures(Renderer& r) {
    EXPECT_EQ(r.device->Inner()->BoundTexture(0), nullptr);
    EXPECT_EQ(r.device->Inner()->BoundTexture(1), nullptr);
}

std::vector<Case> Cases() {
    using S = D3DRENDERSTATETYPE;
    auto stencilOps = [](DWORD ref, DWORD func, bool masks, DWORD pass, DWORD fail, DWORD zfail) {
        std::vector<std::pair<S, DWORD>> states = {
            {D3DRS_STENCILREF, ref}, {D3DRS_STENCILPASS, pass}, {D3DRS_STENCILFAIL, fail}};
        if (func) states.push_back({D3DRS_STENCILFUNC, func});
        if (masks) {
            states.push_back({D3DRS_STENCILMASK, kAllOnes});
            states.push_back({D3DRS_STENCILWRITEMASK, kAllOnes});
        }
        if (zfail) states.push_back({D3DRS_STENCILZFAIL, zfail});
        return states;
    };
    const DWORD keep = D3DSTENCILOP_KEEP, replace = D3DSTENCILOP_REPLACE;
    auto zbufferFail = [](int value) {
        return [value](Renderer& r) { *r.OptionValueRef("ZBuffer : fail") = value; };
    };
    auto option = [](const char* name, int value) {
        return [name, value](Renderer& r) { *r.OptionValueRef(name) = value; };
    };
    const std::vector<std::pair<S, DWORD>> stencilPass19 = {
        {D3DRS_ALPHABLENDENABLE, TRUE},  {D3DRS_SRCBLEND, D3DBLEND_ZERO},
        {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILZFAIL, keep},      {D3DRS_STENCILFAIL, keep},
        {D3DRS_ZENABLE, TRUE},           {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_STENCILENABLE, TRUE},     {D3DRS_SHADEMODE, D3DSHADE_FLAT}};
    std::vector<std::pair<S, DWORD>> stencilPass34 = stencilPass19;
    stencilPass34[4].second = replace;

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
         .prepare = [](Renderer& r) { r.SetState(27, 1); }},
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
    return cases;
}

}  // namespace

// Every command against the device states, options and fields it must leave; everything else stays.
TEST_F(RenderStateTest, EveryCommand) {
    constexpr DWORD kStageTypes = 7;
    AdapterProfile small = DefaultAdapterProfile();
    small.modes = {{64, 48, 60, D3DFMT_X8R8G8B8}};
    UseAdapter(small);
    for (const Case& c : Cases()) {
        SCOPED_TRACE("SetState(" + std::to_string(c.what) + ", " + std::to_string(c.value) + ")" +
                     (c.stencil ? " with stencil" : ""));
        renderer = std::make_unique<Renderer>();
        Open(64, 48, 0, c.stencil);
        ASSERT_EQ(renderer->stencil, c.stencil);
        IDirect3DDevice8* device = Device();
        // Marks in every state, so that any write shows.
        for (DWORD s = 1; s < kD3D9RenderStates; s++)
            device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), 0xA5000000u | s);
        for (DWORD stage = 0; stage < 2; stage++) {
            for (DWORD t = 1; t < kStageTypes; t++)
                device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t),
                                             0x5A000000u | t);
        }
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
        device->SetTexture(0, texture);
        device->SetTexture(1, texture);
        renderer->boundTexture0 = 4;
        renderer->boundTexture1 = 5;
        if (c.prepare) c.prepare(*renderer);

        std::array<DWORD, kD3D9RenderStates> before{};
        for (DWORD s = 0; s < kD3D9RenderStates; s++)
            before[s] = device->Inner()->RenderState(static_cast<D3DRENDERSTATETYPE>(s));
        std::map<std::string, int> options = OptionsOf(*renderer);
        Fields fields = FieldsOf(*renderer);
        const D3DMATERIAL8 material = device->Inner()->Material();

        renderer->SetState(c.what, c.value);

        std::array<DWORD, kD3D9RenderStates> expected = before;
        for (auto [state, value] : c.render) expected[state] = value;
        for (DWORD s = 0; s < kD3D9RenderStates; s++)
            EXPECT_EQ(device->Inner()->RenderState(static_cast<D3DRENDERSTATETYPE>(s)), expected[s])
                << "render state " << s;
        for (DWORD stage = 0; stage < 2; stage++) {
            for (DWORD t = 1; t < kStageTypes; t++) {
                DWORD want = 0x5A000000u | t;
                for (auto [st, type, value] : c.stages) {
                    if (st == stage && type == t) want = value;
                }
                EXPECT_EQ(device->Inner()->TextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t)),
                          want)
                    << "stage " << stage << " state " << t;
            }
        }
        for (auto [name, value] : c.options) options[name] = value;
        EXPECT_EQ(OptionsOf(*renderer), options);
        if (c.fields) c.fields(fields);
        EXPECT_EQ(FieldsOf(*renderer), fields);
        if (c.check) {
            c.check(*renderer);
        } else {
            EXPECT_EQ(device->Inner()->BoundTexture(0), texture);
            EXPECT_EQ(device->Inner()->BoundTexture(1), texture);
            EXPECT_EQ(device->Inner()->Material().Power, material.Power);
        }
        texture->Release();
        renderer->Shutdown();
    }
}

namespace {

// Two pending screen triangles; records the blending in force when they are drawn.
struct PendingQuad {
    std::vector<DWORD> blendAtDraw;

    void Queue(Renderer& r, NullBackend& backend) {
        if (!r.batch2D.vertices) r.SetState(27, 1);
        for (int i = 0; i < 6; i++) r.batch2D.vertices[i] = {float(i), float(i), 0.01f, 1, 0xFFFFFFFF, 0, 0};
        r.batch2D.triangleCount = 2;
        backend.onDraw = [this](IDirect3DDevice9& device, const DrawCall&) {
            blendAtDraw.push_back(device.RenderState(D3DRS_ALPHABLENDENABLE));
        };
    }
};

}  // namespace

// Queued quads are drawn with the states they were queued under, before the command changes them.
TEST_F(RenderStateTest, FlushingCommandsDrawThePendingQuadsFirst) {
    struct Case {
        int what, value;
        bool stencil;
        bool flushes;
    };
    const Case cases[] = {
        {4, 1, false, true},      {5, 47, false, true},   {6, 18, false, true},   {9, 20, false, true},
        {10, 1, false, true},     {21, 264, false, true}, {12, 1500, true, true}, {12, 7, true, true},
        {12, 1500, false, false}, {1, 1, false, false},   {14, 0, false, false},  {13, 1, false, false},
        {33, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SetState(" + std::to_string(c.what) + ", " + std::to_string(c.value) + ")");
        renderer = std::make_unique<Renderer>();
        Open(640, 480, 0, c.stencil);
        ASSERT_TRUE(renderer->BeginFrame());
        PendingQuad quad;
        quad.Queue(*renderer, backend);
        renderer->SetState(c.what, c.value);
        EXPECT_EQ(quad.blendAtDraw.size(), c.flushes ? 1u : 0u);
        EXPECT_EQ(renderer->batch2D.triangleCount, c.flushes ? 0 : 2);
        renderer->EndFrame();
        EXPECT_EQ(quad.blendAtDraw.size(), 1u);  // the end of the frame draws what is left
        backend.onDraw = nullptr;
        renderer->Shutdown();
    }

    // Additive blending comes after the quads are drawn with the old blending.
    renderer = std::make_unique<Renderer>();
    Open();
    ASSERT_TRUE(renderer->BeginFrame());
    PendingQuad quad;
    quad.Queue(*renderer, backend);
    renderer->SetState(6, 18);
    ASSERT_EQ(quad.blendAtDraw.size(), 1u);
    EXPECT_EQ(quad.blendAtDraw[0], static_cast<DWORD>(FALSE));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    renderer->EndFrame();
    EXPECT_EQ(quad.blendAtDraw.size(), 1u);
    backend.onDraw = nullptr;
}

TEST_F(RenderStateTest, BatchCommandDropsPendingQuads) {
    Open();
    ASSERT_TRUE(renderer->BeginFrame());
    PendingQuad quad;
    quad.Queue(*renderer, backend);
    renderer->SetState(27, 1);
    EXPECT_EQ(renderer->batch2D.triangleCount, 0);
    EXPECT_NE(renderer->batch2D.vertices, nullptr);
    quad.Queue(*renderer, backend);
    renderer->SetState(27, 0);
    EXPECT_EQ(renderer->batch2D.vertices, nullptr);
    EXPECT_EQ(renderer->batch2D.triangleCount, 0);
    renderer->EndFrame();
    EXPECT_TRUE(quad.blendAtDraw.empty());
    backend.onDraw = nullptr;
}

// Switching between targets keeps what was saved from the back buffer; coming back restores and lets go
// of exactly that.
TEST_F(RenderStateTest, RenderTargetSwitching) {
    Open(800, 600, 4);
    IDirect3DSurface8* back = renderer->backBuffer;
    IDirect3DSurface8* depth = Device()->Inner()->DepthStencil();
    const ULONG backRefs = back->RefCount();
    const ULONG depthRefs = depth->RefCount();

    renderer->SetState(9, 38);
    EXPECT_EQ(renderer->renderTargetState, 38);
    EXPECT_EQ(renderer->savedRenderTarget, back);
    EXPECT_EQ(renderer->savedDepthSurface, depth);
    EXPECT_EQ(renderer->savedViewport.Width, 800u);
    EXPECT_EQ(Device()->Inner()->RenderTarget(), renderer->renderTargetSurfaces[0]);
    EXPECT_EQ(Device()->Inner()->DepthStencil(), renderer->renderTargetDepthSurfaces[0]);
    EXPECT_EQ(Device()->Inner()->Viewport().Width, 128u);

    renderer->SetState(9, 38);
    renderer->SetState(9, 41);
    EXPECT_EQ(renderer->savedRenderTarget, back);
    EXPECT_EQ(back->RefCount(), backRefs + 1);
    EXPECT_EQ(Device()->Inner()->RenderTarget(), renderer->renderTargetSurfaces[3]);
    EXPECT_EQ(Device()->Inner()->Viewport().Height, 256u);

    renderer->SetState(9, 14);
    EXPECT_EQ(renderer->renderTargetState, 14);
    EXPECT_EQ(Device()->Inner()->RenderTarget(), renderer->renderTargetSurfaces[0]);

    renderer->SetState(9, 13);
    EXPECT_EQ(renderer->renderTargetState, 13);
    EXPECT_EQ(Device()->Inner()->RenderTarget(), back);
    EXPECT_EQ(Device()->Inner()->DepthStencil(), depth);
    EXPECT_EQ(Device()->Inner()->Viewport().Width, 800u);
    EXPECT_EQ(renderer->savedRenderTarget, nullptr);
    EXPECT_EQ(back->RefCount(), backRefs);
    EXPECT_EQ(depth->RefCount(), depthRefs);
    EXPECT_EQ(renderer->options.Get("Render Target"), 13);
}

// A target that was never made is not selected: drawing stays on the back buffer with its depth.
TEST_F(RenderStateTest, TargetsThatDoNotExistAreNotSelected) {
    Open(800, 600, 2);
    IDirect3DSurface8* depth = Device()->Inner()->DepthStencil();
    for (int value : {40, 45}) {
        renderer->SetState(9, value);
        EXPECT_EQ(renderer->renderTargetState, 13);
        EXPECT_EQ(Device()->Inner()->RenderTarget(), renderer->backBuffer);
        EXPECT_EQ(Device()->Inner()->DepthStencil(), depth);
        EXPECT_EQ(renderer->options.Get("Render Target"), value);
    }
    renderer->Shutdown();

    renderer = std::make_unique<Renderer>();
    Open();
    renderer->SetState(9, 14);
    EXPECT_EQ(renderer->renderTargetState, 13);
    EXPECT_EQ(renderer->savedRenderTarget, nullptr);
}

// Start-up gives commands before the device exists: fields and options change, device states wait.
TEST_F(RenderStateTest, CommandsBeforeTheDeviceExists) {
    for (int what = 1; what <= 31; what++) {
        for (int value : {0, 1, 14, 20, 38, 54, 1500}) renderer->SetState(what, value);
    }
    EXPECT_EQ(renderer->device, nullptr);
    EXPECT_EQ(renderer->renderTargetState, 13);
    EXPECT_EQ(renderer->textureOffset1, 1500);
    renderer->SetState(8, 40);
    renderer->SetState(15, 0);
    EXPECT_EQ(renderer->specularEnabled, 0);
    renderer->stencil = 0;
    ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
    EXPECT_EQ(renderer->renderTargetCount, 3);
    EXPECT_NE(renderer->renderTargetTextures[2], nullptr);
}
