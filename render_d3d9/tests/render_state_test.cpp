/*
 * Tests Renderer::SetState, the one command that turns a state number and a value into device
 * render and texture-stage states, options and renderer fields. EveryCommand runs each row of the
 * Behaviours table on a fresh renderer whose device states all hold marker values, snapshots
 * states, options, fields and material, issues the command and demands exactly the row's changes
 * and nothing else. Further tests cover how commands flush or drop the pending 2D quad batch, how
 * switching draw targets saves and restores the back buffer, depth surface and viewport with
 * balanced references, and how commands given before the device exists shape its creation.
 */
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
    // The renderer fields a command may write, compared whole through the defaulted equality, so a
    // row names only the fields it changes and any other change fails.
    int renderTargetSupport, renderTargetCount, textureOffset1, textureOffset2, textureOffset3;
    int specularEnabled, stage0ColorOp, stage1ColorOp, boundTexture0, boundTexture1, renderTargetState;
    // Stands for whether the 2D batch buffer is allocated, the trace the batch command leaves in
    // the fields.
    bool batchOn;
    bool operator==(const Fields&) const = default;
};

// The braces fill the members in declaration order, so this list must follow the struct.
Fields FieldsOf(const Renderer& r) {
    return {r.renderTargetSupport, r.renderTargetCount, r.textureOffset1,    r.textureOffset2,
            r.textureOffset3,      r.specularEnabled,   r.stage0ColorOp,     r.stage1ColorOp,
            r.boundTexture0,       r.boundTexture1,     r.renderTargetState, r.batch2D.vertices != nullptr};
}

// Walks the option list with its First/Next cursor into a name-to-value map, so two snapshots
// compare whole and a failure names the option that differs; a repeated name keeps only its last
// value.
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

// One behaviour of the command: the values that select it and the device states, options and fields
// it leaves. Everything the row does not name must stay as it was.
struct Behaviour {
    const char* name;
    // The command number passed to SetState; some rows use numbers outside the set to show that
    // nothing happens.
    int what;
    // Each value is tried on its own fresh renderer and must give the same result as the others.
    std::vector<int> values;
    // Whether the device is opened with a stencil buffer; the stencil presets and the stencil
    // parts of the draw-target passes act only when one exists.
    bool stencil = false;
    // Render states the command must leave, with their values; every other render state must keep
    // its marker.
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> render = {};
    // Stage, state type and value triples for stages 0 and 1, checked the same way against the
    // stage marks.
    std::vector<std::tuple<DWORD, D3DTEXTURESTAGESTATETYPE, DWORD>> stages = {};
    // Options the command must leave; every other option must keep the value it had after prepare.
    std::vector<std::pair<const char*, int>> options = {};
    std::function<void(Fields&)> fields = nullptr;     // what the command makes of the fields
    // Runs after the marks and texture bindings and before the snapshot, so what it sets is the
    // baseline; rows use it to start from a value other than the expected one, so that a command
    // that does nothing is caught.
    std::function<void(Renderer&)> prepare = nullptr;  // before the command
    // When present it replaces the default check that both textures stay bound and the material's
    // power is unchanged.
    std::function<void(Renderer&)> check = nullptr;    // further checks after it
};

// Checks one channel of each material colour rather than all: diffuse red and alpha, ambient
// green, specular blue and alpha, emissive red, plus the power. Lighting expects 1, 1 and 20 here,
// specular alone 0, 0 and 60.
void ExpectMaterial(Renderer& r, float diffuse, float ambient, float power) {
    D3DMATERIAL9 m = r.device->Material();
    EXPECT_EQ(m.Diffuse.r, diffuse);
    EXPECT_EQ(m.Diffuse.a, diffuse);
    EXPECT_EQ(m.Ambient.g, ambient);
    EXPECT_EQ(m.Specular.b, 1.0f);
    EXPECT_EQ(m.Specular.a, 1.0f);
    EXPECT_EQ(m.Emissive.r, 0.0f);
    EXPECT_EQ(m.Power, power);
}

// Both stages must end with no texture bound, for the rows whose fields also turn to
// Renderer::kNoTexture.
void ExpectNoTextures(Renderer& r) {
    EXPECT_EQ(r.device->BoundTexture(0), nullptr);
    EXPECT_EQ(r.device->BoundTexture(1), nullptr);
}

using RenderStates = std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>>;

// The stencil states a stencil preset leaves; a zero function or z-fail operation is left alone.
RenderStates StencilStates(DWORD ref, DWORD func, bool masks, DWORD pass, DWORD fail, DWORD zfail) {
    // Reference, pass and fail are always written. No D3D9 comparison or stencil operation has the
    // value zero, so a zero func or zfail means that state keeps its marker, and masks adds both
    // masks as all ones. For example StencilStates(5, D3DCMP_EQUAL, false, replace, keep, 0)
    // expects four states: reference 5, pass replace, fail keep and function equal.
    RenderStates states = {{D3DRS_STENCILREF, ref}, {D3DRS_STENCILPASS, pass}, {D3DRS_STENCILFAIL, fail}};
    if (func) states.push_back({D3DRS_STENCILFUNC, func});
    if (masks) {
        states.push_back({D3DRS_STENCILMASK, kAllOnes});
        states.push_back({D3DRS_STENCILWRITEMASK, kAllOnes});
    }
    if (zfail) states.push_back({D3DRS_STENCILZFAIL, zfail});
    return states;
}

// Builds a prepare step that sets one option before the snapshot; the lambda holds the name's
// pointer, not a copy of its text.
std::function<void(Renderer&)> SetOption(const char* name, int value) {
    return [name, value](Renderer& r) { *r.OptionValueRef(name) = value; };
}

std::vector<Behaviour> Behaviours() {
    const DWORD keep = D3DSTENCILOP_KEEP, replace = D3DSTENCILOP_REPLACE;
    const DWORD incr = D3DSTENCILOP_INCR, decr = D3DSTENCILOP_DECR;
    // A zero source and one destination blend leave the colour buffer as it was, so only the depth
    // test and the always-passing stencil act; depth writes are off and shading is flat.
    const RenderStates shadowVolumePass = {
        {D3DRS_ALPHABLENDENABLE, TRUE},  {D3DRS_SRCBLEND, D3DBLEND_ZERO},
        {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
        {D3DRS_STENCILZFAIL, keep},      {D3DRS_STENCILFAIL, keep},
        {D3DRS_ZENABLE, TRUE},           {D3DRS_ZWRITEENABLE, FALSE},
        {D3DRS_STENCILENABLE, TRUE},     {D3DRS_SHADEMODE, D3DSHADE_FLAT}};
    RenderStates shadowVolumeZFailPass = shadowVolumePass;
    // Index 4 is STENCILZFAIL in the list above, so the z-fail pass differs only by replacing on
    // depth failure; reordering that list would change which state this edits.
    shadowVolumeZFailPass[4].second = replace;
    const std::vector<std::tuple<DWORD, D3DTEXTURESTAGESTATETYPE, DWORD>> stage0Arguments = {
        {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
        {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
        {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE}};
    // The four stage-0 argument states plus the colour operation, and the alpha operation as well
    // when alpha is set: the arguments row expects modulate for both, the remembered rows only for
    // colour.
    auto withStage0Op = [&](DWORD op, bool alpha) {
        auto stages = stage0Arguments;
        stages.push_back({0, D3DTSS_COLOROP, op});
        if (alpha) stages.push_back({0, D3DTSS_ALPHAOP, op});
        return stages;
    };
    // Blending on with the given source and destination factors, the three states every blending
    // preset writes.
    auto blend = [](DWORD source, DWORD destination) {
        return RenderStates{
            {D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, source}, {D3DRS_DESTBLEND, destination}};
    };
    // The stencil-tested passes keep the stencil on pass and on failure, with depth testing on and
    // Gouraud shading; only depth writing differs between the two.
    auto stencilTestPass = [](BOOL depthWrite) {
        return RenderStates{{D3DRS_ZENABLE, TRUE},
                            {D3DRS_ZWRITEENABLE, depthWrite},
                            {D3DRS_STENCILENABLE, TRUE},
                            {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
                            {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
                            {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}};
    };
    // Starts from enhanced 2 and fast draw 1, so the plain bump row shows both options going back
    // to 0.
    auto bumpPlain = [](Renderer& r) {
        *r.OptionValueRef(kOptionBumpEnhanced) = 2, *r.OptionValueRef(kOptionBumpFastDraw) = 1;
    };

    // Positional rows give name, command, values, stencil and render states; designated rows name
    // what they need. Depth-bias rows show slope bias as minus half the value: 4 gives -2, -3
    // gives 1.5. For the stencil, kStencilWriteReference + 500 writes reference 500 and
    // kStencilTestReference itself still writes, with 1000, while kStencilTestReference + 5 tests
    // for 5. A row with no expectations demands no change at all: unlisted values, commands 0, 2,
    // 3, 32 and -4, and a stencil command without a stencil.
    return {
        {"depth test and writes off",
         kStateDepthBuffer,
         {kStateOff, kTestOff},
         false,
         {{D3DRS_ZENABLE, FALSE}, {D3DRS_ZWRITEENABLE, FALSE}}},
        {"depth test and writes on",
         kStateDepthBuffer,
         {kStateOn, kTestOn},
         false,
         {{D3DRS_ZENABLE, TRUE}, {D3DRS_ZWRITEENABLE, TRUE}}},
        {"depth writes off, the test kept",
         kStateDepthBuffer,
         {kDepthWriteOff},
         false,
         {{D3DRS_ZWRITEENABLE, FALSE}}},
        {"depth less", kStateDepthBuffer, {kCompareLess}, false, {{D3DRS_ZFUNC, D3DCMP_LESS}}},
        {"depth greater", kStateDepthBuffer, {kCompareGreater}, false, {{D3DRS_ZFUNC, D3DCMP_GREATER}}},
        {"depth always", kStateDepthBuffer, {kCompareAlways}, false, {{D3DRS_ZFUNC, D3DCMP_ALWAYS}}},
        {"depth less or equal",
         kStateDepthBuffer,
         {kCompareLessEqual, kCompareLessEqualToo},
         false,
         {{D3DRS_ZFUNC, D3DCMP_LESSEQUAL}}},
        {"depth greater or equal",
         kStateDepthBuffer,
         {kCompareGreaterEqual},
         false,
         {{D3DRS_ZFUNC, D3DCMP_GREATEREQUAL}}},
        {"depth equal", kStateDepthBuffer, {kCompareEqual}, false, {{D3DRS_ZFUNC, D3DCMP_EQUAL}}},
        {"depth not equal", kStateDepthBuffer, {kCompareNotEqual}, false, {{D3DRS_ZFUNC, D3DCMP_NOTEQUAL}}},

        {"no culling", kStateCulling, {kCullNone}, false, {{D3DRS_CULLMODE, D3DCULL_NONE}}},
        {"clockwise culling", kStateCulling, {kCullClockwise}, false, {{D3DRS_CULLMODE, D3DCULL_CW}}},
        {"counter-clockwise culling",
         kStateCulling,
         {kCullCounterClockwise},
         false,
         {{D3DRS_CULLMODE, D3DCULL_CCW}}},

        {.name = "no textures, stage 0 modulates",
         .what = kStateTextureStage0,
         .values = {kStageNoTextures},
         .stages = {{0, D3DTSS_COLOROP, D3DTOP_MODULATE}, {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE}},
         .fields = [](Fields& f) { f.boundTexture0 = f.boundTexture1 = Renderer::kNoTexture; },
         .check = ExpectNoTextures},
        {.name = "stage 0 modulates texture and diffuse",
         .what = kStateTextureStage0,
         .values = {kStageArguments},
         .stages = withStage0Op(D3DTOP_MODULATE, true)},
        {.name = "stage 0 colour modulates, remembered",
         .what = kStateTextureStage0,
         .values = {kStageModulate},
         .stages = withStage0Op(D3DTOP_MODULATE, false),
         .fields = [](Fields& f) { f.stage0ColorOp = D3DTOP_MODULATE; },
         .prepare = [](Renderer& r) { r.stage0ColorOp = D3DTOP_ADD; }},
        {.name = "stage 0 colour adds, remembered",
         .what = kStateTextureStage0,
         .values = {kStageAdd},
         .stages = withStage0Op(D3DTOP_ADD, false),
         .fields = [](Fields& f) { f.stage0ColorOp = D3DTOP_ADD; }},
        {"texture wrapping on", kStateTextureStage0, {kWrapOn}, false, {{D3DRS_WRAP0, 3}, {D3DRS_WRAP1, 3}}},
        {"texture wrapping off",
         kStateTextureStage0,
         {kWrapOff},
         false,
         {{D3DRS_WRAP0, 0}, {D3DRS_WRAP1, 0}}},

        {"blending off", kStateBlending, {kStateOff}, false, {{D3DRS_ALPHABLENDENABLE, FALSE}}},
        {"alpha blending",
         kStateBlending,
         {kBlendAlpha},
         false,
         blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA)},
        {"additive blending",
         kStateBlending,
         {kBlendAdditive},
         false,
         blend(D3DBLEND_SRCALPHA, D3DBLEND_ONE)},
        {"multiplicative blending",
         kStateBlending,
         {kBlendMultiply},
         false,
         blend(D3DBLEND_DESTCOLOR, D3DBLEND_ZERO)},
        {"inverse alpha blending",
         kStateBlending,
         {kBlendInverseAlpha},
         false,
         blend(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA)},

        {.name = "clamped textures",
         .what = kStateTextureCreation,
         .values = {kClampOn},
         .options = {{kOptionTextureClamp, 1}}},
        {.name = "wrapped textures",
         .what = kStateTextureCreation,
         .values = {kClampOff},
         .options = {{kOptionTextureClamp, 0}},
         .prepare = SetOption(kOptionTextureClamp, 1)},
        {.name = "mipmaps",
         .what = kStateTextureCreation,
         .values = {kMipmapOn},
         .options = {{kOptionTextureMipmap, 1}}},
        {.name = "no mipmaps",
         .what = kStateTextureCreation,
         .values = {kMipmapOff},
         .options = {{kOptionTextureMipmap, 0}},
         .prepare = SetOption(kOptionTextureMipmap, 1)},
        {.name = "32-bit textures",
         .what = kStateTextureCreation,
         .values = {kTexture32BitsOn},
         .options = {{kOptionTexture32Bits, 1}}},
        {.name = "16-bit textures",
         .what = kStateTextureCreation,
         .values = {kTexture32BitsOff},
         .options = {{kOptionTexture32Bits, 0}},
         .prepare = SetOption(kOptionTexture32Bits, 1)},

        {.name = "no render targets",
         .what = kStateRenderTargets,
         .values = {kStateOff},
         .fields = [](Fields& f) { f.renderTargetSupport = 0; },
         .prepare = [](Renderer& r) { r.renderTargetSupport = 1; }},
        {.name = "one render target",
         .what = kStateRenderTargets,
         .values = {kStateOn, kTargetCount1},
         .fields = [](Fields& f) { f.renderTargetSupport = f.renderTargetCount = 1; }},
        {.name = "eight render targets",
         .what = kStateRenderTargets,
         .values = {kTargetCount8},
         .fields = [](Fields& f) { f.renderTargetSupport = 1, f.renderTargetCount = 8; }},
        {.name = "targets keep the screen's aspect",
         .what = kStateRenderTargets,
         .values = {kTargetsKeepAspect},
         .options = {{kOptionScreen, 1}},
         .prepare = SetOption(kOptionScreen, 0)},
        {.name = "square targets",
         .what = kStateRenderTargets,
         .values = {kTargetsSquare},
         .options = {{kOptionScreen, 0}}},

        // The draw-target command names the pass in every case; the targets have their own test.
        {.name = "normal pass",
         .what = kStateDrawTarget,
         .values = {kPassNormal},
         .render = {{D3DRS_SRCBLEND, D3DBLEND_ONE},
                    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                    {D3DRS_ZENABLE, TRUE},
                    {D3DRS_ZWRITEENABLE, TRUE},
                    {D3DRS_STENCILENABLE, FALSE},
                    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD}},
         .options = {{kOptionRenderTarget, kPassNormal}},
         .prepare = SetOption(kOptionRenderTarget, 0)},
        {.name = "depth-only pass",
         .what = kStateDrawTarget,
         .values = {kPassDepthOnly},
         .render = {{D3DRS_ALPHABLENDENABLE, TRUE},
                    {D3DRS_SRCBLEND, D3DBLEND_ZERO},
                    {D3DRS_DESTBLEND, D3DBLEND_ONE},
                    {D3DRS_ZWRITEENABLE, TRUE}},
         .options = {{kOptionRenderTarget, kPassDepthOnly}}},
        {.name = "shadow volume pass",
         .what = kStateDrawTarget,
         .values = {kPassShadowVolume},
         .stencil = true,
         .render = shadowVolumePass,
         .options = {{kOptionRenderTarget, kPassShadowVolume}, {kOptionZBufferFail, 0}},
         .prepare = SetOption(kOptionZBufferFail, 1)},
        {.name = "shadow volume pass counting depth failures",
         .what = kStateDrawTarget,
         .values = {kPassShadowVolumeZFail},
         .stencil = true,
         .render = shadowVolumeZFailPass,
         .options = {{kOptionRenderTarget, kPassShadowVolumeZFail}, {kOptionZBufferFail, 1}}},
        {.name = "shadow volume pass without a stencil only names the pass",
         .what = kStateDrawTarget,
         .values = {kPassShadowVolume},
         .options = {{kOptionRenderTarget, kPassShadowVolume}},
         .prepare = SetOption(kOptionZBufferFail, 1)},
        {.name = "shadow volume z-fail pass without a stencil only names the pass",
         .what = kStateDrawTarget,
         .values = {kPassShadowVolumeZFail},
         .options = {{kOptionRenderTarget, kPassShadowVolumeZFail}}},
        {.name = "stencil-tested pass",
         .what = kStateDrawTarget,
         .values = {kPassStencilTest},
         .stencil = true,
         .render = stencilTestPass(FALSE),
         .options = {{kOptionRenderTarget, kPassStencilTest}}},
        {.name = "stencil-tested pass writing depth",
         .what = kStateDrawTarget,
         .values = {kPassStencilTestDepthWrite},
         .stencil = true,
         .render = stencilTestPass(TRUE),
         .options = {{kOptionRenderTarget, kPassStencilTestDepthWrite}}},
        {.name = "stencil-tested pass without a stencil only names the pass",
         .what = kStateDrawTarget,
         .values = {kPassStencilTest},
         .options = {{kOptionRenderTarget, kPassStencilTest}}},
        {.name = "stencil-tested depth pass without a stencil only names the pass",
         .what = kStateDrawTarget,
         .values = {kPassStencilTestDepthWrite},
         .options = {{kOptionRenderTarget, kPassStencilTestDepthWrite}}},
        {.name = "the back buffer, already drawn to, only names the pass",
         .what = kStateDrawTarget,
         .values = {kDrawBackBuffer},
         .options = {{kOptionRenderTarget, kDrawBackBuffer}}},
        {.name = "a value without a preset only names the pass",
         .what = kStateDrawTarget,
         .values = {77},
         .options = {{kOptionRenderTarget, 77}}},

        {.name = "lighting with the white material, specular off as remembered",
         .what = kStateLighting,
         .values = {kStateOn},
         .render = {{D3DRS_LIGHTING, TRUE}, {D3DRS_SPECULARENABLE, FALSE}},
         .prepare = [](Renderer& r) { r.specularEnabled = 0; },
         .check = [](Renderer& r) { ExpectMaterial(r, 1.0f, 1.0f, 20.0f); }},
        {.name = "lighting with the white material, specular on as remembered",
         .what = kStateLighting,
         .values = {kStateOn},
         .render = {{D3DRS_LIGHTING, TRUE}, {D3DRS_SPECULARENABLE, TRUE}},
         .check = [](Renderer& r) { ExpectMaterial(r, 1.0f, 1.0f, 20.0f); }},
        {"lighting and specular off",
         kStateLighting,
         {kStateOff, 3},
         false,
         {{D3DRS_LIGHTING, FALSE}, {D3DRS_SPECULARENABLE, FALSE}}},

        {"slope depth bias of -2",
         kStateDepthBias,
         {4},
         false,
         {{D3DRS_DEPTHBIAS, 0}, {D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(-2.0f)}}},
        {"no depth bias, a positive zero",
         kStateDepthBias,
         {0},
         false,
         {{D3DRS_DEPTHBIAS, 0}, {D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(0.0f)}}},
        {"slope depth bias of 1.5",
         kStateDepthBias,
         {-3},
         false,
         {{D3DRS_DEPTHBIAS, 0}, {D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(1.5f)}}},

        {"write reference 500",
         kStateStencil,
         {kStencilWriteReference + 500},
         true,
         StencilStates(500, 0, true, replace, keep, 0)},
        {"write reference 0",
         kStateStencil,
         {kStencilWriteReference},
         true,
         StencilStates(0, 0, true, replace, keep, 0)},
        {"write reference 1000",
         kStateStencil,
         {kStencilTestReference},
         true,
         StencilStates(1000, 0, true, replace, keep, 0)},
        {"replace where the stencil equals 5",
         kStateStencil,
         {kStencilTestReference + 5},
         true,
         StencilStates(5, D3DCMP_EQUAL, false, replace, keep, 0)},
        {"increment, depth failures kept",
         kStateStencil,
         {kStencilIncrement},
         true,
         StencilStates(1, 0, true, incr, keep, 0)},
        {.name = "increment, depth failures too",
         .what = kStateStencil,
         .values = {kStencilIncrement},
         .stencil = true,
         .render = StencilStates(1, 0, true, incr, keep, incr),
         .prepare = SetOption(kOptionZBufferFail, 1)},
        {"decrement, depth failures kept",
         kStateStencil,
         {kStencilDecrement},
         true,
         StencilStates(1, 0, true, decr, keep, 0)},
        {.name = "decrement, depth failures too",
         .what = kStateStencil,
         .values = {kStencilDecrement},
         .stencil = true,
         .render = StencilStates(1, 0, true, decr, keep, decr),
         .prepare = SetOption(kOptionZBufferFail, 1)},
        {"replace with 1",
         kStateStencil,
         {kStencilReplaceOne},
         true,
         StencilStates(1, 0, true, replace, keep, 0)},
        {"replace with 0",
         kStateStencil,
         {kStencilReplaceZero},
         true,
         StencilStates(0, 0, true, replace, keep, 0)},
        {"saturating increment",
         kStateStencil,
         {kStencilIncrementSaturate},
         true,
         StencilStates(1, 0, true, D3DSTENCILOP_INCRSAT, keep, 0)},
        {"saturating decrement",
         kStateStencil,
         {kStencilDecrementSaturate},
         true,
         StencilStates(1, 0, true, D3DSTENCILOP_DECRSAT, keep, 0)},
        {"test equal to 0",
         kStateStencil,
         {kStencilEqualZero},
         true,
         StencilStates(0, D3DCMP_EQUAL, false, keep, keep, 0)},
        {"test equal to 1",
         kStateStencil,
         {kStencilEqualOne},
         true,
         StencilStates(1, D3DCMP_EQUAL, false, keep, keep, 0)},
        {"test not equal to 1",
         kStateStencil,
         {kStencilNotEqualOne},
         true,
         StencilStates(1, D3DCMP_NOTEQUAL, false, keep, keep, 0)},
        {"test not equal to 0",
         kStateStencil,
         {kStencilNotEqualZero},
         true,
         StencilStates(0, D3DCMP_NOTEQUAL, false, keep, keep, 0)},
        {"test 1 less or equal",
         kStateStencil,
         {kStencilLessEqualOne},
         true,
         StencilStates(1, D3DCMP_LESSEQUAL, false, keep, keep, 0)},
        {"test 1 greater or equal",
         kStateStencil,
         {kStencilGreaterEqualOne},
         true,
         StencilStates(1, D3DCMP_GREATEREQUAL, false, keep, keep, 0)},
        {"always pass with 1",
         kStateStencil,
         {kStencilAlwaysOne},
         true,
         StencilStates(1, D3DCMP_ALWAYS, false, keep, keep, 0)},
        {"count what lies outside",
         kStateStencil,
         {kStencilCountOutside},
         true,
         StencilStates(0, D3DCMP_NOTEQUAL, true, D3DSTENCILOP_ZERO, incr, incr)},
        {"replace where not 0",
         kStateStencil,
         {kStencilReplaceWhereNotZero},
         true,
         StencilStates(0, D3DCMP_NOTEQUAL, false, replace, keep, 0)},
        {"replace where 0",
         kStateStencil,
         {kStencilReplaceWhereZero},
         true,
         StencilStates(0, D3DCMP_EQUAL, false, replace, keep, 0)},

        {"dithering on", kStateDithering, {kStateOn}, false, {{D3DRS_DITHERENABLE, TRUE}}},
        {"dithering off", kStateDithering, {kStateOff, 5}, false, {{D3DRS_DITHERENABLE, FALSE}}},

        {.name = "no textures, stage 1 off",
         .what = kStateTextureStage1,
         .values = {kStageNoTextures},
         .stages = {{1, D3DTSS_COLOROP, D3DTOP_DISABLE}, {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE}},
         .fields = [](Fields& f) { f.boundTexture0 = f.boundTexture1 = Renderer::kNoTexture; },
         .check = ExpectNoTextures},
        {.name = "stage 1 takes texture and current",
         .what = kStateTextureStage1,
         .values = {kStageArguments},
         .stages = {{1, D3DTSS_COLORARG1, D3DTA_TEXTURE}, {1, D3DTSS_COLORARG2, D3DTA_CURRENT}}},
        {.name = "stage 1 modulates, remembered",
         .what = kStateTextureStage1,
         .values = {kStageModulate},
         .stages = {{1, D3DTSS_COLOROP, D3DTOP_MODULATE}},
         .fields = [](Fields& f) { f.stage1ColorOp = D3DTOP_MODULATE; },
         .prepare = [](Renderer& r) { r.stage1ColorOp = D3DTOP_ADD; }},
        {.name = "stage 1 adds, remembered",
         .what = kStateTextureStage1,
         .values = {kStageAdd},
         .stages = {{1, D3DTSS_COLOROP, D3DTOP_ADD}},
         .fields = [](Fields& f) { f.stage1ColorOp = D3DTOP_ADD; }},

        {.name = "specular on",
         .what = kStateSpecular,
         .values = {kStateOn},
         .render = {{D3DRS_SPECULARENABLE, TRUE}},
         .fields = [](Fields& f) { f.specularEnabled = 1; },
         .prepare = [](Renderer& r) { r.specularEnabled = 0; }},
        {.name = "specular off",
         .what = kStateSpecular,
         .values = {kStateOff},
         .render = {{D3DRS_SPECULARENABLE, FALSE}},
         .fields = [](Fields& f) { f.specularEnabled = 0; }},
        {.name = "specular light alone, on a black material",
         .what = kStateSpecular,
         .values = {kSpecularOnly},
         .render = {{D3DRS_SPECULARENABLE, TRUE}, {D3DRS_LIGHTING, TRUE}},
         .fields = [](Fields& f) { f.specularEnabled = 1; },
         .prepare = [](Renderer& r) { r.specularEnabled = 0; },
         .check = [](Renderer& r) { ExpectMaterial(r, 0.0f, 0.0f, 60.0f); }},

        {.name = "environment mapping on",
         .what = kStateEnvMapping,
         .values = {kEnvMappingOn},
         .options = {{kOptionEnvMapping, 1}},
         .prepare = SetOption(kOptionEnvMapping, 0)},
        {.name = "environment mapping off",
         .what = kStateEnvMapping,
         .values = {kEnvMappingOff},
         .options = {{kOptionEnvMapping, 0}}},
        {.name = "shadows drawn",
         .what = kStateShadowDrawing,
         .values = {kShadowsDrawOn},
         .options = {{kOptionShadowsDraw, 1}},
         .prepare = SetOption(kOptionShadowsDraw, 0)},
        {.name = "shadows not drawn",
         .what = kStateShadowDrawing,
         .values = {kShadowsDrawOff},
         .options = {{kOptionShadowsDraw, 0}}},
        {.name = "opaque then blended batches",
         .what = kStateBatchBlend,
         .values = {kBatchBlendBoth},
         .options = {{kOptionBatchBlend, 1}},
         .prepare = SetOption(kOptionBatchBlend, 0)},
        {.name = "opaque batches only",
         .what = kStateBatchBlend,
         .values = {kBatchBlendOpaque},
         .options = {{kOptionBatchBlend, 0}}},
        {.name = "blended batches only",
         .what = kStateBatchBlend,
         .values = {kBatchBlendBlended},
         .options = {{kOptionBatchBlend, 2}}},
        {.name = "external environment map",
         .what = kStateEnvExtern,
         .values = {kEnvExternOn},
         .options = {{kOptionEnvExtern, 1}},
         .prepare = SetOption(kOptionEnvExtern, 0)},
        {.name = "own environment map, for any other value",
         .what = kStateEnvExtern,
         .values = {7},
         .options = {{kOptionEnvExtern, 0}}},
        {.name = "first texture offset",
         .what = kStateTextureOffset1,
         .values = {33},
         .fields = [](Fields& f) { f.textureOffset1 = 33; }},

        {"alpha reference 128", kStateAlphaTest, {128}, false, {{D3DRS_ALPHAREF, 128}}},
        {"alpha reference 0", kStateAlphaTest, {0}, false, {{D3DRS_ALPHAREF, 0}}},
        {"alpha reference 255", kStateAlphaTest, {255}, false, {{D3DRS_ALPHAREF, 255}}},
        {"alpha less", kStateAlphaTest, {kCompareLess}, false, {{D3DRS_ALPHAFUNC, D3DCMP_LESS}}},
        {"alpha greater", kStateAlphaTest, {kCompareGreater}, false, {{D3DRS_ALPHAFUNC, D3DCMP_GREATER}}},
        {"alpha always", kStateAlphaTest, {kCompareAlways}, false, {{D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}}},
        {"alpha less or equal",
         kStateAlphaTest,
         {kCompareLessEqual},
         false,
         {{D3DRS_ALPHAFUNC, D3DCMP_LESSEQUAL}}},
        {"alpha greater or equal",
         kStateAlphaTest,
         {kCompareGreaterEqual},
         false,
         {{D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}}},
        {"alpha equal", kStateAlphaTest, {kCompareEqual}, false, {{D3DRS_ALPHAFUNC, D3DCMP_EQUAL}}},
        {"alpha not equal", kStateAlphaTest, {kCompareNotEqual}, false, {{D3DRS_ALPHAFUNC, D3DCMP_NOTEQUAL}}},
        {"alpha never", kStateAlphaTest, {kCompareNever}, false, {{D3DRS_ALPHAFUNC, D3DCMP_NEVER}}},
        {"alpha test on", kStateAlphaTest, {kTestOn}, false, {{D3DRS_ALPHATESTENABLE, TRUE}}},
        {"alpha test off", kStateAlphaTest, {kTestOff}, false, {{D3DRS_ALPHATESTENABLE, FALSE}}},

        {.name = "software vertex processing wished",
         .what = kStateVertexProcessing,
         .values = {kStateOff},
         .options = {{kOptionHardwareVp, 0}}},
        {.name = "hardware vertex processing wished",
         .what = kStateVertexProcessing,
         .values = {kStateOn},
         .options = {{kOptionHardwareVp, 1}},
         .prepare = SetOption(kOptionHardwareVp, 0)},

        {.name = "enhanced bump by the 0x4000 bit",
         .what = kStateBump,
         .values = {kBumpEnhancedThreeBit | kBumpEnhancedThree},
         .options = {{kOptionBumpEnhanced, 3}}},
        {.name = "plain bump",
         .what = kStateBump,
         .values = {kBumpPlain, kBumpPlainToo},
         .options = {{kOptionBumpEnhanced, 0}, {kOptionBumpFastDraw, 0}},
         .prepare = bumpPlain},
        {.name = "enhanced bump 2, not fast",
         .what = kStateBump,
         .values = {kBumpEnhancedTwo},
         .options = {{kOptionBumpEnhanced, 2}, {kOptionBumpFastDraw, 0}},
         .prepare = SetOption(kOptionBumpFastDraw, 1)},
        {.name = "enhanced bump 3, fast draw kept",
         .what = kStateBump,
         .values = {kBumpEnhancedThree},
         .options = {{kOptionBumpEnhanced, 3}},
         .prepare = SetOption(kOptionBumpFastDraw, 1)},
        // A high part outside the list changes nothing but for its 0x4000 bit.
        {.name = "an unlisted high part with the 0x4000 bit",
         .what = kStateBump,
         .values = {0x7C00},
         .options = {{kOptionBumpEnhanced, 3}},
         .prepare = SetOption(kOptionBumpFastDraw, 1)},
        {.name = "animated bump, whatever the high part",
         .what = kStateBump,
         .values = {kBumpAnimatedOn, kBumpEnhancedThree | kBumpAnimatedOn},
         .options = {{kOptionBumpAnimated, 1}}},
        {.name = "still bump",
         .what = kStateBump,
         .values = {kBumpAnimatedOff},
         .options = {{kOptionBumpAnimated, 0}},
         .prepare = SetOption(kOptionBumpAnimated, 1)},
        {.name = "fast bump",
         .what = kStateBump,
         .values = {kBumpFastDrawOn},
         .options = {{kOptionBumpFastDraw, 1}}},
        {.name = "full bump",
         .what = kStateBump,
         .values = {kBumpFastDrawOff},
         .options = {{kOptionBumpFastDraw, 0}},
         .prepare = SetOption(kOptionBumpFastDraw, 1)},
        {.name = "fast bump 2",
         .what = kStateBump,
         .values = {kBumpFastDrawTwo},
         .options = {{kOptionBumpFastDraw, 2}}},

        {.name = "stencil shadows 1",
         .what = kStateStencilShadows,
         .values = {kStencilShadowsOne},
         .options = {{kOptionShadowsStencil, 1}}},
        {.name = "stencil shadows 2",
         .what = kStateStencilShadows,
         .values = {kStencilShadowsTwo},
         .options = {{kOptionShadowsStencil, 2}}},
        {.name = "no stencil shadows",
         .what = kStateStencilShadows,
         .values = {kStencilShadowsOff},
         .options = {{kOptionShadowsStencil, 0}},
         .prepare = SetOption(kOptionShadowsStencil, 1)},
        {.name = "second texture offset",
         .what = kStateTextureOffset2,
         .values = {9},
         .fields = [](Fields& f) { f.textureOffset2 = 9; }},
        {.name = "third texture offset",
         .what = kStateTextureOffset3,
         .values = {11},
         .fields = [](Fields& f) { f.textureOffset3 = 11; }},
        {.name = "2D batching on",
         .what = kStateBatch2D,
         .values = {kStateOn},
         .fields = [](Fields& f) { f.batchOn = true; }},
        {.name = "2D batching off",
         .what = kStateBatch2D,
         .values = {kStateOff},
         .fields = [](Fields& f) { f.batchOn = false; },
         .prepare = [](Renderer& r) { r.SetState(kStateBatch2D, kStateOn); }},
        {.name = "present every refresh",
         .what = kStatePresentInterval,
         .values = {kIntervalOne},
         .options = {{kOptionSynchroVbl, 1}},
         .prepare = SetOption(kOptionSynchroVbl, 0)},
        {.name = "present at once",
         .what = kStatePresentInterval,
         .values = {kIntervalImmediate},
         .options = {{kOptionSynchroVbl, 0}}},
        {.name = "present every second refresh",
         .what = kStatePresentInterval,
         .values = {kIntervalTwo},
         .options = {{kOptionSynchroVbl, 2}}},
        {.name = "present every third refresh",
         .what = kStatePresentInterval,
         .values = {kIntervalThree},
         .options = {{kOptionSynchroVbl, 3}}},
        {.name = "lightmap copies kept",
         .what = kStateLightmapBackup,
         .values = {kLightmapBackupOn},
         .options = {{kOptionLightmapBackup, 1}},
         .prepare = SetOption(kOptionLightmapBackup, 0)},
        {.name = "no lightmap copies",
         .what = kStateLightmapBackup,
         .values = {kLightmapBackupOff},
         .options = {{kOptionLightmapBackup, 0}}},
        {.name = "stencil replaced at the end",
         .what = kStateStencilAtEnd,
         .values = {kStateOn},
         .options = {{kOptionStencilAtEnd, 1}}},
        {.name = "stencil kept at the end",
         .what = kStateStencilAtEnd,
         .values = {kStateOff},
         .options = {{kOptionStencilAtEnd, 0}}},
        {"clipping on", kStateClipping, {kStateOn}, false, {{D3DRS_CLIPPING, TRUE}}},
        {"clipping off", kStateClipping, {kStateOff}, false, {{D3DRS_CLIPPING, FALSE}}},

        // Values a command does not list, and commands outside the set, change nothing.
        {"unlisted depth value", kStateDepthBuffer, {2}},
        {"commands without states", 2, {1}},
        {"commands without states", 3, {1}},
        {"unlisted culling value", kStateCulling, {1}},
        {"unlisted stage 0 value", kStateTextureStage0, {2}},
        {"unlisted blending value", kStateBlending, {7}},
        {"unlisted texture creation value", kStateTextureCreation, {1}},
        {"unlisted render-target value", kStateRenderTargets, {46}},
        {"a stencil command without a stencil", kStateStencil, {kStencilWriteReference + 500}},
        {"unlisted stencil values", kStateStencil, {27, 999}, true},
        {"unlisted stage 1 value", kStateTextureStage1, {2}},
        {"unlisted environment mapping value", kStateEnvMapping, {52}},
        {"unlisted batch blend value", kStateBatchBlend, {55}},
        {"unlisted alpha test values", kStateAlphaTest, {266, -1}},
        {"unlisted vertex processing value", kStateVertexProcessing, {2}},
        {"unlisted bump high part", kStateBump, {0x800}},
        {"unlisted stencil shadows value", kStateStencilShadows, {65}},
        {"unlisted present interval", kStatePresentInterval, {70}},
        {"unlisted stencil-at-end value", kStateStencilAtEnd, {2}},
        {"unlisted clipping value", kStateClipping, {2}},
        {"commands outside the set", 32, {1}},
        {"commands outside the set", 0, {1}},
        {"commands outside the set", -4, {1}},
    };
}

}  // namespace

// Every command against the device states, options and fields it must leave; everything else stays.
TEST_F(RenderStateTest, EveryCommand) {
    // Stage state types 1 to 6 are checked: in D3D9 these are the colour and alpha operations and
    // their two arguments each.
    constexpr DWORD kStageTypes = 7;
    // The adapter offers a single 64 x 48 mode, the size every renderer below is opened at.
    AdapterProfile small = DefaultAdapterProfile();
    small.modes = {{64, 48, 60, D3DFMT_X8R8G8B8}};
    UseAdapter(small);
    for (const Behaviour& c : Behaviours()) {
        for (int value : c.values) {
            SCOPED_TRACE(std::string(c.name) + ": SetState(" + std::to_string(c.what) + ", " +
                         std::to_string(value) + ")" + (c.stencil ? " with stencil" : ""));
            // A fresh renderer and device for each value, so no row sees another's leftovers.
            renderer = std::make_unique<Renderer>();
            // No render targets, and a stencil buffer only when the row asks for one.
            Open(64, 48, 0, c.stencil);
            // Stops the row when the stencil was not granted, since its expectations assume the
            // branch that was asked for.
            ASSERT_EQ(renderer->stencil, c.stencil);
            IDirect3DDevice9* device = Device();
            // Marks in every state, so that any write shows.
            for (DWORD s = 1; s < kD3D9RenderStates; s++)
                device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), 0xA5000000u | s);
            // Stages 0 and 1 get marks of their own, the only stages the table names.
            for (DWORD stage = 0; stage < 2; stage++) {
                for (DWORD t = 1; t < kStageTypes; t++)
                    device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t),
                                                 0x5A000000u | t);
            }
            // A real texture on both stages and the ids 4 and 5 in the renderer's fields, so a
            // command that unbinds textures shows both on the device and in the fields, and one
            // that must not touch them is caught by the default check.
            IDirect3DTexture9* texture = nullptr;
            ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture), D3D_OK);
            device->SetTexture(0, texture);
            device->SetTexture(1, texture);
            renderer->boundTexture0 = 4;
            renderer->boundTexture1 = 5;
            // After the marks and bindings, so whatever prepare sets is part of the baseline.
            if (c.prepare) c.prepare(*renderer);

            // State 0 is in the snapshot too although no mark was written to it; it must simply
            // not change.
            std::array<DWORD, kD3D9RenderStates> before{};
            for (DWORD s = 0; s < kD3D9RenderStates; s++)
                before[s] = device->RenderState(static_cast<D3DRENDERSTATETYPE>(s));
            // Options and fields are captured after prepare as well, so the row describes only
            // what the command itself does.
            std::map<std::string, int> options = OptionsOf(*renderer);
            Fields fields = FieldsOf(*renderer);
            // Only the power is compared afterwards, in the default check.
            const D3DMATERIAL9 material = device->Material();

            // The single call under test; everything before it builds the baseline, everything
            // after compares against it.
            renderer->SetState(c.what, value);

            // Starts from the snapshot and overwrites only the row's states; any other difference
            // from before is a stray write.
            std::array<DWORD, kD3D9RenderStates> expected = before;
            for (auto [state, value] : c.render) expected[state] = value;
            for (DWORD s = 0; s < kD3D9RenderStates; s++)
                EXPECT_EQ(device->RenderState(static_cast<D3DRENDERSTATETYPE>(s)), expected[s])
                    << "render state " << s;
            for (DWORD stage = 0; stage < 2; stage++) {
                for (DWORD t = 1; t < kStageTypes; t++) {
                    // The mark unless the row names this stage and type; if several triples match,
                    // the last one wins.
                    DWORD want = 0x5A000000u | t;
                    for (auto [st, type, value] : c.stages) {
                        if (st == stage && type == t) want = value;
                    }
                    EXPECT_EQ(device->TextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(t)),
                              want)
                        << "stage " << stage << " state " << t;
                }
            }
            // Options must equal the snapshot with only the row's names changed; comparing the
            // whole map also catches an option added or dropped.
            for (auto [name, value] : c.options) options[name] = value;
            EXPECT_EQ(OptionsOf(*renderer), options);
            // The row's lambda turns the snapshot into the expected fields before the whole
            // comparison.
            if (c.fields) c.fields(fields);
            EXPECT_EQ(FieldsOf(*renderer), fields);
            if (c.check) {
                c.check(*renderer);
            } else {
                // With no check of its own a row must leave both stages on the texture bound
                // above.
                EXPECT_EQ(device->BoundTexture(0), texture);
                EXPECT_EQ(device->BoundTexture(1), texture);
                EXPECT_EQ(device->Material().Power, material.Power);
            }
            // Releases this iteration's CreateTexture reference before the renderer shuts down.
            texture->Release();
            renderer->Shutdown();
        }
    }
}

namespace {

// Two pending screen triangles; records the blending in force when they are drawn.
struct PendingQuad {
    // One entry per draw the backend reports, holding ALPHABLENDENABLE at that moment.
    std::vector<DWORD> blendAtDraw;

    void Queue(Renderer& r, NullBackend& backend) {
        // Turns batching on only when no buffer exists, because the batch command on an allocated
        // buffer drops what is pending, as BatchCommandDropsPendingQuads shows.
        if (!r.batch2D.vertices) r.SetState(kStateBatch2D, kStateOn);
        // Six vertices, two triangles, written straight into the batch buffer together with the
        // count the renderer draws from.
        for (int i = 0; i < 6; i++) r.batch2D.vertices[i] = {float(i), float(i), 0.01f, 1, 0xFFFFFFFF, 0, 0};
        r.batch2D.triangleCount = 2;
        // The callback captures this, so the quad must outlive every draw; the tests clear onDraw
        // before the quad goes out of scope.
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
    // The first eight commands draw the pending quads before changing anything; the stencil
    // command does so only on a device with a stencil, while depth, stage 1, dithering and command
    // 33 leave them queued.
    const Case cases[] = {
        {kStateCulling, kStateOn, false, true},
        {kStateTextureStage0, kWrapOn, false, true},
        {kStateBlending, kBlendAdditive, false, true},
        {kStateDrawTarget, kPassNormal, false, true},
        {kStateLighting, kStateOn, false, true},
        {kStateAlphaTest, kTestOn, false, true},
        {kStateStencil, kStencilWriteReference + 500, true, true},
        {kStateStencil, 7, true, true},
        {kStateStencil, kStencilWriteReference + 500, false, false},
        {kStateDepthBuffer, kStateOn, false, false},
        {kStateTextureStage1, kStageNoTextures, false, false},
        {kStateDithering, kStateOn, false, false},
        {33, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("SetState(" + std::to_string(c.what) + ", " + std::to_string(c.value) + ")");
        renderer = std::make_unique<Renderer>();
        // A stencil buffer only for the cases that ask for one, which decides whether the stencil
        // command flushes.
        Open(640, 480, 0, c.stencil);
        ASSERT_TRUE(renderer->BeginFrame());
        PendingQuad quad;
        quad.Queue(*renderer, backend);
        renderer->SetState(c.what, c.value);
        // A flushing command has drawn once and emptied the batch; otherwise both triangles are
        // still waiting.
        EXPECT_EQ(quad.blendAtDraw.size(), c.flushes ? 1u : 0u);
        EXPECT_EQ(renderer->batch2D.triangleCount, c.flushes ? 0 : 2);
        renderer->EndFrame();
        EXPECT_EQ(quad.blendAtDraw.size(), 1u);  // the end of the frame draws what is left
        // onDraw captures the local quad, which dies at the end of this iteration.
        backend.onDraw = nullptr;
        renderer->Shutdown();
    }

    // Additive blending comes after the quads are drawn with the old blending.
    renderer = std::make_unique<Renderer>();
    Open();
    ASSERT_TRUE(renderer->BeginFrame());
    PendingQuad quad;
    quad.Queue(*renderer, backend);
    renderer->SetState(kStateBlending, kBlendAdditive);
    ASSERT_EQ(quad.blendAtDraw.size(), 1u);
    // Blending was off when the quads were drawn and on afterwards: the flush came before the
    // command's own states.
    EXPECT_EQ(quad.blendAtDraw[0], static_cast<DWORD>(FALSE));
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    renderer->EndFrame();
    // The end of the frame found nothing left, so the quads were drawn once only.
    EXPECT_EQ(quad.blendAtDraw.size(), 1u);
    backend.onDraw = nullptr;
}

TEST_F(RenderStateTest, BatchCommandDropsPendingQuads) {
    Open();
    ASSERT_TRUE(renderer->BeginFrame());
    PendingQuad quad;
    quad.Queue(*renderer, backend);
    // Turning batching on while quads wait empties the batch but keeps its buffer.
    renderer->SetState(kStateBatch2D, kStateOn);
    EXPECT_EQ(renderer->batch2D.triangleCount, 0);
    EXPECT_NE(renderer->batch2D.vertices, nullptr);
    quad.Queue(*renderer, backend);
    // Turning it off frees the buffer and drops the second pair of triangles as well.
    renderer->SetState(kStateBatch2D, kStateOff);
    EXPECT_EQ(renderer->batch2D.vertices, nullptr);
    EXPECT_EQ(renderer->batch2D.triangleCount, 0);
    renderer->EndFrame();
    // Neither pair was ever drawn, not even by EndFrame.
    EXPECT_TRUE(quad.blendAtDraw.empty());
    backend.onDraw = nullptr;
}

// Switching between targets keeps what was saved from the back buffer; coming back restores and lets go
// of exactly that.
TEST_F(RenderStateTest, RenderTargetSwitching) {
    // Four render targets, indices 0 to 3.
    Open(800, 600, 4);
    IDirect3DSurface9* back = renderer->backBuffer;
    IDirect3DSurface9* depth = Device()->DepthStencil();
    // Reference counts before any switch; both must be back here once drawing returns to the back
    // buffer.
    const ULONG backRefs = back->RefCount();
    const ULONG depthRefs = depth->RefCount();

    // The first switch away from the back buffer saves it, its depth surface and its 800-wide
    // viewport, then binds target 0 with its own depth surface and a 128-wide viewport.
    renderer->SetState(kStateDrawTarget, kDrawTarget0);
    EXPECT_EQ(renderer->renderTargetState, kDrawTarget0);
    EXPECT_EQ(renderer->savedRenderTarget, back);
    EXPECT_EQ(renderer->savedDepthSurface, depth);
    EXPECT_EQ(renderer->savedViewport.Width, 800u);
    EXPECT_EQ(Device()->RenderTarget(), renderer->renderTargetSurfaces[0]);
    EXPECT_EQ(Device()->DepthStencil(), renderer->renderTargetDepthSurfaces[0]);
    EXPECT_EQ(Device()->Viewport().Width, 128u);

    // Switching from target to target does not save again: the saved surface is still the back
    // buffer and holds one reference, not two.
    renderer->SetState(kStateDrawTarget, kDrawTarget0);
    renderer->SetState(kStateDrawTarget, kDrawTarget0 + 3);
    EXPECT_EQ(renderer->savedRenderTarget, back);
    EXPECT_EQ(back->RefCount(), backRefs + 1);
    EXPECT_EQ(Device()->RenderTarget(), renderer->renderTargetSurfaces[3]);
    // The viewport follows the selected target's size, 256 high for target 3.
    EXPECT_EQ(Device()->Viewport().Height, 256u);

    // kDrawFirstTarget is remembered as itself but binds surface 0.
    renderer->SetState(kStateDrawTarget, kDrawFirstTarget);
    EXPECT_EQ(renderer->renderTargetState, kDrawFirstTarget);
    EXPECT_EQ(Device()->RenderTarget(), renderer->renderTargetSurfaces[0]);

    // Going back restores surface, depth and viewport, forgets the saved surface and releases the
    // single reference it held, so both counts are at their starting values.
    renderer->SetState(kStateDrawTarget, kDrawBackBuffer);
    EXPECT_EQ(renderer->renderTargetState, kDrawBackBuffer);
    EXPECT_EQ(Device()->RenderTarget(), back);
    EXPECT_EQ(Device()->DepthStencil(), depth);
    EXPECT_EQ(Device()->Viewport().Width, 800u);
    EXPECT_EQ(renderer->savedRenderTarget, nullptr);
    EXPECT_EQ(back->RefCount(), backRefs);
    EXPECT_EQ(depth->RefCount(), depthRefs);
    // The option records the last pass asked for.
    EXPECT_EQ(renderer->options.Get(kOptionRenderTarget), kDrawBackBuffer);
}

// A target that was never made is not selected: drawing stays on the back buffer with its depth.
TEST_F(RenderStateTest, TargetsThatDoNotExistAreNotSelected) {
    // Only two targets are made, so indices 2 and 7 have no surface.
    Open(800, 600, 2);
    IDirect3DSurface9* depth = Device()->DepthStencil();
    for (int value : {kDrawTarget0 + 2, kDrawTarget0 + 7}) {
        renderer->SetState(kStateDrawTarget, value);
        EXPECT_EQ(renderer->renderTargetState, kDrawBackBuffer);
        EXPECT_EQ(Device()->RenderTarget(), renderer->backBuffer);
        EXPECT_EQ(Device()->DepthStencil(), depth);
        // The option still records the value asked for, although nothing was selected.
        EXPECT_EQ(renderer->options.Get(kOptionRenderTarget), value);
    }
    renderer->Shutdown();

    renderer = std::make_unique<Renderer>();
    // Opened with defaults, where no target surface exists, kDrawFirstTarget also stays on the
    // back buffer and saves nothing, so a later return has nothing to release.
    Open();
    renderer->SetState(kStateDrawTarget, kDrawFirstTarget);
    EXPECT_EQ(renderer->renderTargetState, kDrawBackBuffer);
    EXPECT_EQ(renderer->savedRenderTarget, nullptr);
}

// Start-up gives commands before the device exists: fields and options change, device states wait.
TEST_F(RenderStateTest, CommandsBeforeTheDeviceExists) {
    // Every command from kStateDepthBuffer to kStateClipping with a spread of values, on a
    // renderer whose device has not been made.
    for (int what = kStateDepthBuffer; what <= kStateClipping; what++) {
        for (int value : {0, 1, 14, 20, 38, 54, 1500}) renderer->SetState(what, value);
    }
    // No command created a device, and the draw-target command left the back buffer selected.
    EXPECT_EQ(renderer->device, nullptr);
    EXPECT_EQ(renderer->renderTargetState, kDrawBackBuffer);
    // Fields take the last value given: 1500 for the first texture offset.
    EXPECT_EQ(renderer->textureOffset1, 1500);
    // kTargetCount1 asks for one target, so kTargetCount1 + 2 asks for three.
    renderer->SetState(kStateRenderTargets, kTargetCount1 + 2);
    renderer->SetState(kStateSpecular, kStateOff);
    EXPECT_EQ(renderer->specularEnabled, 0);
    renderer->stencil = 0;
    // InitDevice then makes what the earlier commands asked for: a count of three targets and the
    // third target's texture.
    ASSERT_EQ(renderer->InitDevice(800, 600, 1), 1);
    EXPECT_EQ(renderer->renderTargetCount, 3);
    EXPECT_NE(renderer->renderTargetTextures[2], nullptr);
}
