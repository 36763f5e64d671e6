/*
 * Translates Direct3D 9 fixed-function state into OpenGL compatibility-profile state. Each draw
 * sets depth, stencil, alpha test, blending, culling, shading and depth bias, then the viewport
 * and depth range. Transformed vertices get the projection, view, world and lights; pretransformed
 * ones get a matrix from pixels to clip space. The texture stage states become the text of an ARB
 * fragment program, and GlTextureStages keeps one built program for each distinct text. The render
 * states depend on the bound target's depth and stencil, so the target must be bound first.
 */
#include "platform/gl/fixed_function.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/gl/functions.h"

namespace {

// Any value not listed, D3DCMP_ALWAYS among them, passes every test.
GLenum CompareFunc(DWORD func) {
    switch (func) {
        case D3DCMP_NEVER:
            return GL_NEVER;
        case D3DCMP_LESS:
            return GL_LESS;
        case D3DCMP_EQUAL:
            return GL_EQUAL;
        case D3DCMP_LESSEQUAL:
            return GL_LEQUAL;
        case D3DCMP_GREATER:
            return GL_GREATER;
        case D3DCMP_NOTEQUAL:
            return GL_NOTEQUAL;
        case D3DCMP_GREATEREQUAL:
            return GL_GEQUAL;
        default:
            return GL_ALWAYS;
    }
}

// D3DBLEND_ONE and every value not listed map to GL_ONE.
GLenum BlendFactor(DWORD blend) {
    switch (blend) {
        case D3DBLEND_ZERO:
            return GL_ZERO;
        case D3DBLEND_SRCCOLOR:
            return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR:
            return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA:
            return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA:
            return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA:
            return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA:
            return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR:
            return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR:
            return GL_ONE_MINUS_DST_COLOR;
        default:
            return GL_ONE;
    }
}

// Direct3D's saturating INCRSAT and DECRSAT are GL's plain INCR and DECR, and its wrapping INCR
// and DECR are GL's _WRAP forms. Anything else keeps the value.
GLenum StencilOp(DWORD op) {
    switch (op) {
        case D3DSTENCILOP_ZERO:
            return GL_ZERO;
        case D3DSTENCILOP_REPLACE:
            return GL_REPLACE;
        case D3DSTENCILOP_INCRSAT:
            return GL_INCR;
        case D3DSTENCILOP_DECRSAT:
            return GL_DECR;
        case D3DSTENCILOP_INCR:
            return GL_INCR_WRAP;
        case D3DSTENCILOP_DECR:
            return GL_DECR_WRAP;
        default:
            return GL_KEEP;
    }
}

// Direct3D samples pixels at their top-left corners, GL at their centres. Geometry moves right and down
// by a little less than half a pixel, so an edge on a pixel's corner takes the pixel on its right and
// below, as Direct3D's top-left rule does, whatever rule the GL rasteriser breaks ties with.
constexpr float kPixelShift = 0.5f - 1.0f / 64.0f;

void Enable(GLenum cap, bool on) {
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

// Some render states carry a float's bits in a DWORD.
float AsFloat(DWORD bits) {
    return std::bit_cast<float>(bits);
}

// D3DCOLOR is ARGB with alpha in the top byte: 0x80FF0000 gives red 1, green 0, blue 0 and alpha
// 128/255, about 0.502.
void ColorOf(D3DCOLOR color, float out[4]) {
    out[0] = ((color >> 16) & 0xFF) / 255.0f;
    out[1] = ((color >> 8) & 0xFF) / 255.0f;
    out[2] = (color & 0xFF) / 255.0f;
    out[3] = (color >> 24) / 255.0f;
}

// Depends on r, g, b and a being consecutive floats in D3DCOLORVALUE.
const float* ColorOf(const D3DCOLORVALUE& color) {
    return &color.r;
}

// Whether every vertex inside the bounds lies past the light's range once the world matrix places it.
bool OutOfRange(const D3DLIGHT9& light, const D3DMATRIX& world, const GlBounds& bounds) {
    // A negative radius means there are no bounds, and the light is never skipped.
    if (bounds.radius < 0.0f) return false;
    const float* c = bounds.centre;
    float centre[3];
    float scale = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // The centre is transformed as a row vector, times the 3×3 part and then plus the
        // translation row.
        centre[k] = c[0] * world.m[0][k] + c[1] * world.m[1][k] + c[2] * world.m[2][k] + world.m[3][k];
        const float row = std::sqrt(world.m[k][0] * world.m[k][0] + world.m[k][1] * world.m[k][1] +
                                    world.m[k][2] * world.m[k][2]);
        // The longest row of the 3×3 part is the most the world matrix can stretch any direction,
        // so radius × scale covers the whole placed sphere.
        scale = std::max(scale, row);
    }
    const float dx = centre[0] - light.Position.x, dy = centre[1] - light.Position.y,
                dz = centre[2] - light.Position.z;
    // For example, a centre 10 units from the light with radius 1 under a uniform scale of 2
    // reaches within 10 - 2 = 8, which is past a range of 7, so the light is skipped.
    return std::sqrt(dx * dx + dy * dy + dz * dz) - bounds.radius * scale > light.Range;
}

}  // namespace

void ApplyGlRenderStates(const IDirect3DDevice9& d, const GlTargetInfo& target) {
    // Depth testing needs a depth buffer on the target as well as D3DRS_ZENABLE.
    const bool depth = target.hasDepth && d.RenderState(D3DRS_ZENABLE) != D3DZB_FALSE;
    Enable(GL_DEPTH_TEST, depth);
    if (depth) {
        glDepthFunc(CompareFunc(d.RenderState(D3DRS_ZFUNC)));
        glDepthMask(d.RenderState(D3DRS_ZWRITEENABLE) ? GL_TRUE : GL_FALSE);
    }

    // Stencil state is applied only when the target has stencil and the device enables it.
    const bool stencil = target.hasStencil && d.RenderState(D3DRS_STENCILENABLE);
    Enable(GL_STENCIL_TEST, stencil);
    if (stencil) {
        glStencilFunc(CompareFunc(d.RenderState(D3DRS_STENCILFUNC)),
                      static_cast<GLint>(d.RenderState(D3DRS_STENCILREF)), d.RenderState(D3DRS_STENCILMASK));
        glStencilOp(StencilOp(d.RenderState(D3DRS_STENCILFAIL)), StencilOp(d.RenderState(D3DRS_STENCILZFAIL)),
                    StencilOp(d.RenderState(D3DRS_STENCILPASS)));
        glStencilMask(d.RenderState(D3DRS_STENCILWRITEMASK));
    }

    const bool alphaTest = d.RenderState(D3DRS_ALPHATESTENABLE) != FALSE;
    Enable(GL_ALPHA_TEST, alphaTest);
    if (alphaTest) {
        // Only the low byte of D3DRS_ALPHAREF counts, as a fraction of 255.
        glAlphaFunc(CompareFunc(d.RenderState(D3DRS_ALPHAFUNC)),
                    (d.RenderState(D3DRS_ALPHAREF) & 0xFF) / 255.0f);
    }

    const bool blend = d.RenderState(D3DRS_ALPHABLENDENABLE) != FALSE;
    Enable(GL_BLEND, blend);
    if (blend)
        glBlendFunc(BlendFactor(d.RenderState(D3DRS_SRCBLEND)), BlendFactor(d.RenderState(D3DRS_DESTBLEND)));

    // Rendering runs with a top-left origin, under which Direct3D's clockwise front faces are GL's
    // clockwise ones too.
    glFrontFace(GL_CW);
    // With clockwise faces in front, D3DCULL_CW removes front faces and D3DCULL_CCW removes back
    // faces; any other mode culls nothing.
    switch (d.RenderState(D3DRS_CULLMODE)) {
        case D3DCULL_CW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_FRONT);
            break;
        case D3DCULL_CCW:
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            break;
        default:
            glDisable(GL_CULL_FACE);
            break;
    }
    glShadeModel(d.RenderState(D3DRS_SHADEMODE) == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    Enable(GL_DITHER, d.RenderState(D3DRS_DITHERENABLE) != FALSE);

    // Direct3D's bias is in depth-buffer units of the whole range; GL's counts steps of the buffer.
    const float bias = AsFloat(d.RenderState(D3DRS_DEPTHBIAS));
    const float slope = AsFloat(d.RenderState(D3DRS_SLOPESCALEDEPTHBIAS));
    // Polygon offset is on only when one of the two bias values is nonzero.
    const bool offset = bias != 0.0f || slope != 0.0f;
    Enable(GL_POLYGON_OFFSET_FILL, offset);
    Enable(GL_POLYGON_OFFSET_LINE, offset);
    // Multiplying by 2^depthBits turns the fraction into buffer steps: a bias of 0.0001 on a
    // 24-bit buffer is about 1,677.7 units, while the slope factor passes through unchanged.
    if (offset) glPolygonOffset(slope, bias * std::ldexp(1.0f, target.depthBits));
    // Every draw writes all four colour channels.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void ApplyGlViewport(const IDirect3DDevice9& d, bool pretransformed) {
    const D3DVIEWPORT9& v = d.Viewport();
    glViewport(static_cast<GLint>(v.X), static_cast<GLint>(v.Y), static_cast<GLsizei>(v.Width),
               static_cast<GLsizei>(v.Height));
    // Pretransformed z passes to clip z unchanged, so with the full range the depth written is the
    // vertex's own z.
    if (pretransformed) {
        glDepthRange(0.0, 1.0);
    } else {
        glDepthRange(v.MinZ, v.MaxZ);
    }
}

void ApplyGlTransformAndLighting(const IDirect3DDevice9& d, const GlVertexInputs& inputs) {
    const D3DVIEWPORT9& v = d.Viewport();
    float shift[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Loaded before the projection is multiplied in, so the shift applies after the projection.
    // Its translation is scaled by w, so every vertex moves by the same NDC amount after the
    // divide: 2 × 0.484375 / 640, about 0.0015, on a 640-pixel-wide viewport.
    shift[12] = 2.0f * kPixelShift / static_cast<float>(v.Width);
    // Negative NDC y is downward here, as the pretransformed matrix below shows for pixel rows.
    shift[13] = -2.0f * kPixelShift / static_cast<float>(v.Height);
    glMatrixMode(GL_PROJECTION);
    // Row-vector matrices read column-major are their transposes: what GL multiplies columns by.
    glLoadMatrixf(shift);
    glMultMatrixf(&d.Transform(D3DTS_PROJECTION).m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    // At this point the modelview holds only the view, the matrix the light positions are given
    // through.
    glLoadMatrixf(&d.Transform(D3DTS_VIEW).m[0][0]);

    const bool lighting = d.RenderState(D3DRS_LIGHTING) != FALSE;
    Enable(GL_LIGHTING, lighting);
    if (lighting) {
        // Lights are given in world space; GL takes them through the modelview in force, the view.
        GLint maxLights = 8;
        glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
        GLint used = 0;
        const D3DMATRIX& world = d.Transform(D3DTS_WORLD);
        for (const auto& [index, entry] : d.Lights()) {
            // Lights beyond the driver's limit are dropped, in the order the device's light table
            // lists them.
            if (!entry.enabled || used >= maxLights) continue;
            // Point lights that cannot reach the drawn geometry are skipped, so their GL slots go
            // to lights that can.
            if (entry.light.Type == D3DLIGHT_POINT && OutOfRange(entry.light, world, inputs.bounds)) continue;
            const GLenum light = GL_LIGHT0 + static_cast<GLenum>(used++);
            const D3DLIGHT9& l = entry.light;
            glEnable(light);
            glLightfv(light, GL_AMBIENT, ColorOf(l.Ambient));
            glLightfv(light, GL_DIFFUSE, ColorOf(l.Diffuse));
            glLightfv(light, GL_SPECULAR, ColorOf(l.Specular));
            // A cutoff of 180 means no cone, so a spot light is set up as a point light.
            glLightf(light, GL_SPOT_CUTOFF, 180.0f);
            if (l.Type == D3DLIGHT_DIRECTIONAL) {
                // GL takes a directional light as the direction toward it with w 0, which is the
                // opposite of Direct3D's direction.
                const float toLight[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0.0f};
                glLightfv(light, GL_POSITION, toLight);
                glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
                glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
                glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
            } else {
                const float position[4] = {l.Position.x, l.Position.y, l.Position.z, 1.0f};
                glLightfv(light, GL_POSITION, position);
                // Attenuation is copied as given; the light's range acts only through the
                // out-of-range skip above.
                glLightf(light, GL_CONSTANT_ATTENUATION, l.Attenuation0);
                glLightf(light, GL_LINEAR_ATTENUATION, l.Attenuation1);
                glLightf(light, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
            }
        }
        // Slots used by earlier draws beyond this draw's count are turned off.
        for (GLint i = used; i < maxLights; ++i) glDisable(GL_LIGHT0 + static_cast<GLenum>(i));

        float ambient[4];
        ColorOf(d.RenderState(D3DRS_AMBIENT), ambient);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
        // Specular is kept apart from the texture result and added after it, so the fragment
        // stages can add it at the end.
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);

        const D3DMATERIAL9& m = d.Material();
        const float none[4] = {0, 0, 0, 0};
        const bool specular = d.RenderState(D3DRS_SPECULARENABLE) != FALSE;
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ColorOf(m.Ambient));
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, ColorOf(m.Diffuse));
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular ? ColorOf(m.Specular) : none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, ColorOf(m.Emissive));
        // GL accepts shininess only from 0 to 128.
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.Power, 0.0f, 128.0f));
        // A vertex colour stands in for the material's diffuse colour, as Direct3D's defaults have it.
        if (inputs.diffuse) glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        // Without a vertex colour the material's own diffuse colour applies.
        Enable(GL_COLOR_MATERIAL, inputs.diffuse);
        // Without normals only the ambient and emissive terms remain.
        if (!inputs.normal) glNormal3f(0.0f, 0.0f, 0.0f);
    } else {
        glDisable(GL_COLOR_MATERIAL);
    }
    // The world matrix is multiplied in only after the lights are placed, so it does not move
    // them, and vertices get view × world.
    glMultMatrixf(&d.Transform(D3DTS_WORLD).m[0][0]);
    // Unlit geometry without vertex colours is drawn in opaque white.
    if (!inputs.diffuse) glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void ApplyGlPretransformed(const IDirect3DDevice9& d) {
    const D3DVIEWPORT9& v = d.Viewport();
    const float w = static_cast<float>(v.Width), h = static_cast<float>(v.Height);
    // Pixel coordinates to clip space under a top-left origin.
    float m[16] = {};
    // x pixel to NDC: 2(x + shift - X)/w - 1. With X = 0 and w = 640, pixel 0 lands at about
    // -0.9985.
    m[0] = 2.0f / w;
    m[5] = -2.0f / h;
    m[10] = 1.0f;
    m[12] = (kPixelShift - static_cast<float>(v.X)) * 2.0f / w - 1.0f;
    // y runs the other way: 1 - 2(y + shift - Y)/h, so rows further down get lower NDC y.
    m[13] = 1.0f - (kPixelShift - static_cast<float>(v.Y)) * 2.0f / h;
    m[15] = 1.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
    // Pretransformed vertices are already in pixels, so no view or world matrix applies, and
    // lighting is off.
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

namespace {

std::string StageArgument(DWORD argument, DWORD stage) {
    // Only the low four bits choose the source; every other source reads the running colour "cur".
    switch (argument & 0xF) {
        case D3DTA_DIFFUSE:
            return "fragment.color.primary";
        case D3DTA_TEXTURE:
            return "tex" + std::to_string(stage);
        case D3DTA_SPECULAR:
            return "fragment.color.secondary";
        default:
            return "cur";
    }
}

// One operation of a stage into `result`, on the channels of `mask` (".xyz" or ".w").
void StageOperation(std::string& text, DWORD op, const std::string& a, const std::string& b,
                    const char* mask) {
    // With an empty mask the result takes all four channels.
    const std::string out = std::string("res") + mask;
    switch (op) {
        case D3DTOP_SELECTARG1:
            text += "MOV " + out + ", " + a + ";\n";
            break;
        case D3DTOP_SELECTARG2:
            text += "MOV " + out + ", " + b + ";\n";
            break;
        case D3DTOP_MODULATE:
            text += "MUL_SAT " + out + ", " + a + ", " + b + ";\n";
            break;
        // The product is doubled by adding it to itself, then saturated.
        case D3DTOP_MODULATE2X:
            text += "MUL t0, " + a + ", " + b + ";\n";
            text += "ADD_SAT " + out + ", t0, t0;\n";
            break;
        case D3DTOP_ADD:
            text += "ADD_SAT " + out + ", " + a + ", " + b + ";\n";
            break;
        // a + b - 0.5, saturated.
        case D3DTOP_ADDSIGNED:
            text += "ADD t0, " + a + ", " + b + ";\n";
            text += "SUB_SAT " + out + ", t0, cHalf;\n";
            break;
        case D3DTOP_SUBTRACT:
            text += "SUB_SAT " + out + ", " + a + ", " + b + ";\n";
            break;
        // Each input is moved from 0..1 to -0.5..0.5, dotted and multiplied by 4: a = b = (1, 0.5,
        // 0.5) gives 0.25 × 4 = 1. DP3 fills every channel, alpha included.
        case D3DTOP_DOTPRODUCT3:
            text += "SUB t0, " + a + ", cHalf;\n";
            text += "SUB t1, " + b + ", cHalf;\n";
            text += "DP3 t0, t0, t1;\n";
            text += "MUL_SAT " + out + ", t0, cFour;\n";
            break;
        // Operation 0, and any operation not handled, passes the running colour through.
        default:
            text += "MOV " + out + ", cur;\n";
            break;
    }
}

// An operation that reads the texture of a stage that has none passes the current colour on, so
// untextured geometry drawn with the default stages shows its vertex colour and alpha.
DWORD EffectiveOperation(DWORD op, DWORD arg1, DWORD arg2, bool textured) {
    if (textured) return op;
    // An argument counts only when the operation reads it: SELECTARG2 never reads arg1, and
    // SELECTARG1 never reads arg2.
    const bool first = op != D3DTOP_SELECTARG2 && (arg1 & 0xF) == D3DTA_TEXTURE;
    const bool second = op != D3DTOP_SELECTARG1 && (arg2 & 0xF) == D3DTA_TEXTURE;
    // For example, the default stage 0 modulate of texture by diffuse, with no texture bound,
    // becomes 0 and passes the vertex colour on.
    return first || second ? 0 : op;
}

// Declarations go into `text` while `body` collects the instructions, because each textured stage
// adds its own TEMP during the loop. The two are joined at the end.
std::string StageProgramText(const IDirect3DDevice9& d) {
    std::string text =
        "!!ARBfp1.0\n"
        "PARAM cHalf = {0.5, 0.5, 0.5, 0.5};\n"
        "PARAM cFour = {4, 4, 4, 4};\n"
        "TEMP cur, res, t0, t1;\n";
    // The vertex's diffuse colour is the "current" input of stage 0.
    std::string body = "MOV cur, fragment.color.primary;\n";
    for (DWORD stage = 0; stage < 8; ++stage) {
        const DWORD colorOp = d.TextureStageState(stage, D3DTSS_COLOROP);
        // The first disabled stage, or one whose colour op is 0, ends the chain, and later stages
        // are ignored.
        if (colorOp == D3DTOP_DISABLE || colorOp == 0) break;
        const bool textured = d.BoundTexture(stage) != nullptr;
        if (textured) {
            // Only the low three bits choose the coordinate set, matching the eight stages.
            const DWORD set = d.TextureStageState(stage, D3DTSS_TEXCOORDINDEX) & 7;
            text += "TEMP tex" + std::to_string(stage) + ";\n";
            body += "TEX tex" + std::to_string(stage) + ", fragment.texcoord[" + std::to_string(set) +
                    "], texture[" + std::to_string(stage) + "], 2D;\n";
        }
        auto state = [&](D3DTEXTURESTAGESTATETYPE type) { return d.TextureStageState(stage, type); };
        const DWORD colorArg1 = state(D3DTSS_COLORARG1), colorArg2 = state(D3DTSS_COLORARG2);
        const DWORD color = EffectiveOperation(colorOp, colorArg1, colorArg2, textured);
        StageOperation(body, color, StageArgument(colorArg1, stage), StageArgument(colorArg2, stage),
                       color == D3DTOP_DOTPRODUCT3 ? "" : ".xyz");
        // A dot-product result already fills alpha, so the alpha op is skipped.
        if (color != D3DTOP_DOTPRODUCT3) {
            const DWORD alphaArg1 = state(D3DTSS_ALPHAARG1), alphaArg2 = state(D3DTSS_ALPHAARG2);
            const DWORD alphaOp = state(D3DTSS_ALPHAOP);
            // A disabled alpha op becomes 0, which keeps the current alpha.
            const DWORD alpha =
                EffectiveOperation(alphaOp == D3DTOP_DISABLE ? 0 : alphaOp, alphaArg1, alphaArg2, textured);
            StageOperation(body, alpha, StageArgument(alphaArg1, stage), StageArgument(alphaArg2, stage),
                           ".w");
        }
        // This stage's result becomes the current colour of the next stage.
        body += "MOV cur, res;\n";
    }
    // Specular comes after the stages, as Direct3D adds it.
    if (d.RenderState(D3DRS_SPECULARENABLE)) body += "ADD_SAT cur.xyz, cur, fragment.color.secondary;\n";
    // The program ends once the last stage, and any specular add, have run.
    return text + body + "MOV result.color, cur;\nEND\n";
}

}  // namespace

GLuint GlTextureStages::Program(const IDirect3DDevice9& device, GlPrograms& programs) {
    const std::string text = StageProgramText(device);
    // The program text is the cache key, so states that produce the same text share one program.
    auto it = programs_.find(text);
    if (it == programs_.end()) {
        const GLuint program = programs.Build(GL_FRAGMENT_PROGRAM_ARB, text);
        if (!program) lastError = programs.lastError;
        // A failed build is stored as 0 as well, so the same state returns 0 again without another
        // build, and lastError is set only on the first try.
        it = programs_.emplace(text, program).first;
    }
    return it->second;
}

// Must run with the context current; 0 entries own no program. Clearing the cache makes the next
// Program call build again.
void GlTextureStages::Destroy() {
    for (auto& [text, program] : programs_) {
        if (program) g_gl.glDeleteProgramsARB(1, &program);
    }
    programs_.clear();
}
