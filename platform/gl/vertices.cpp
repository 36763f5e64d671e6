/*
 * Hands a Direct3D 9 draw to GL's fixed-function client arrays. Draw asks NeedsOf whether the
 * streams can be bound where they lie. If so, DrawDirect points GL arrays into the bound buffers
 * (or the user's vertices) and draws with the original indices. Otherwise every vertex the draw
 * reaches is read, in list order, into an Expanded record in expanded_, adjusted on the CPU, and
 * drawn as a plain list. Both paths end in BindArrays, which sets every array on each call, and
 * Bounds measures a sphere around the reached positions, cached per buffer against the buffer's
 * version.
 */
#include "platform/gl/vertices.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

#include "platform/d3d9/formats.h"
#include "platform/gl/functions.h"

namespace {

// GL's conventional arrays, which ARB vertex programs read as vertex.position and so on; the second
// tweening position and normal go to generic attributes 6 and 7, which alias none of them.
enum Slot {
    // Index into ArraySources; kTexCoord0 + n is texture coordinate set n, so kSlotCount is 6 + 8
    // = 14.
    kPosition,
    kNormal,
    kColor0,
    kColor1,
    kPosition1,
    kNormal1,
    kTexCoord0,
    kSlotCount = kTexCoord0 + 8
};
// BindArrays feeds these two slots through glVertexAttribPointerARB; every other slot goes through
// a conventional pointer call.
constexpr GLuint kPosition1Attribute = 6;
constexpr GLuint kNormal1Attribute = 7;

// A null pointer leaves the slot's array disabled; size may be GL_BGRA, which makes GL read four
// unsigned bytes in D3DCOLOR's memory order.
struct ArraySource {
    const void* pointer = nullptr;
    GLint size = 0;
    GLenum type = GL_FLOAT;
    GLsizei stride = 0;
};
using ArraySources = std::array<ArraySource, kSlotCount>;

// Returns -1 for every element GL is not given: usage indices beyond the slots (a third position,
// POSITIONT index 1, texture set 8 and up) and every other usage. Example: TEXCOORD with
// UsageIndex 3 gives kTexCoord0 + 3 = 9.
int SlotOf(const D3DVERTEXELEMENT9& e) {
    switch (e.Usage) {
        case D3DDECLUSAGE_POSITION:
            return e.UsageIndex == 0 ? kPosition : e.UsageIndex == 1 ? kPosition1 : -1;
        case D3DDECLUSAGE_POSITIONT:
            return e.UsageIndex == 0 ? kPosition : -1;
        case D3DDECLUSAGE_NORMAL:
            return e.UsageIndex == 0 ? kNormal : e.UsageIndex == 1 ? kNormal1 : -1;
        case D3DDECLUSAGE_COLOR:
            return e.UsageIndex == 0 ? kColor0 : e.UsageIndex == 1 ? kColor1 : -1;
        case D3DDECLUSAGE_TEXCOORD:
            return e.UsageIndex < 8 ? kTexCoord0 + e.UsageIndex : -1;
        default:
            return -1;  // blend weights and indices: layout only
    }
}

void Toggle(GLenum array, bool on) {
    if (on) {
        glEnableClientState(array);
    } else {
        glDisableClientState(array);
    }
}

// Enables each array that has a pointer and disables the rest, so nothing left enabled by an
// earlier draw is read. Normals take no size because glNormalPointer always reads three
// components.
void BindArrays(const ArraySources& a) {
    const ArraySource& p = a[kPosition];
    Toggle(GL_VERTEX_ARRAY, p.pointer != nullptr);
    if (p.pointer) glVertexPointer(p.size, p.type, p.stride, p.pointer);
    const ArraySource& n = a[kNormal];
    Toggle(GL_NORMAL_ARRAY, n.pointer != nullptr);
    if (n.pointer) glNormalPointer(n.type, n.stride, n.pointer);
    const ArraySource& c0 = a[kColor0];
    Toggle(GL_COLOR_ARRAY, c0.pointer != nullptr);
    if (c0.pointer) glColorPointer(c0.size, c0.type, c0.stride, c0.pointer);
    const ArraySource& c1 = a[kColor1];
    Toggle(GL_SECONDARY_COLOR_ARRAY, c1.pointer != nullptr);
    if (c1.pointer) g_gl.glSecondaryColorPointer(c1.size, c1.type, c1.stride, c1.pointer);
    for (auto [slot, attribute] :
         {std::pair{kPosition1, kPosition1Attribute}, {kNormal1, kNormal1Attribute}}) {
        const ArraySource& s = a[slot];
        if (s.pointer) {
            g_gl.glVertexAttribPointerARB(attribute, s.size, s.type, GL_FALSE, s.stride, s.pointer);
            g_gl.glEnableVertexAttribArrayARB(attribute);
        } else {
            g_gl.glDisableVertexAttribArrayARB(attribute);
        }
    }
    for (int set = 0; set < 8; ++set) {
        const ArraySource& t = a[kTexCoord0 + set];
        // Texture coordinate arrays belong to the active client texture unit, so each set selects
        // its unit before its array is set.
        g_gl.glClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(set));
        Toggle(GL_TEXTURE_COORD_ARRAY, t.pointer != nullptr);
        if (t.pointer) glTexCoordPointer(t.size, t.type, t.stride, t.pointer);
    }
    // The loop leaves unit 7 active; later client-array calls would otherwise go to it.
    g_gl.glClientActiveTexture(GL_TEXTURE0);
}

// Only line lists and triangle fans are mapped by name; every other type is drawn as GL_TRIANGLES.
GLenum PrimitiveMode(D3DPRIMITIVETYPE type) {
    switch (type) {
        case D3DPT_LINELIST:
            return GL_LINES;
        case D3DPT_TRIANGLEFAN:
            return GL_TRIANGLE_FAN;
        default:
            return GL_TRIANGLES;
    }
}

// Where vertex 0 of each stream lies for this draw.
struct StreamBases {
    // Null for a stream with no buffer bound; DrawDirect, PresentSlots and Bounds each skip
    // elements on such a stream.
    std::array<const BYTE*, kD3D9Streams> base{};
    std::array<UINT, kD3D9Streams> stride{};
};

// A draw with userVertices brings all its vertices in stream 0 and ignores the bound streams.
// Otherwise each bound buffer's data plus its offset is the base. Example: offset 64 and stride 32
// put vertex 2 at data + 64 + 2 × 32 = data + 128.
StreamBases BasesOf(const IDirect3DDevice9& device, const DrawCall& call) {
    StreamBases s;
    if (call.userVertices) {
        s.base[0] = static_cast<const BYTE*>(call.userVertices);
        s.stride[0] = call.userStride;
        return s;
    }
    for (UINT i = 0; i < kD3D9Streams; ++i) {
        const IDirect3DDevice9::StreamBinding b = device.Stream(i);
        if (!b.buffer) continue;
        s.base[i] = b.buffer->Data().data() + b.offset;
        s.stride[i] = b.stride;
    }
    return s;
}

// memcpy, because vertex data need not be aligned for a float load.
float ReadFloat(const BYTE* p) {
    float f;
    std::memcpy(&f, p, sizeof(f));
    return f;
}

// Components of a float element, the missing ones as Direct3D fills them: 0, 0, 0, 1.
void ReadFloats(const D3DVERTEXELEMENT9& e, const BYTE* p, float* out, int count) {
    // FLOAT1 to FLOAT4 open Direct3D's type list, so Type + 1 is the number of floats stored; any
    // other type counts as none and reads as 0, 0, 0, 1. Example: FLOAT2 read with count 4 gives
    // x, y, 0, 1.
    const int have = e.Type <= D3DDECLTYPE_FLOAT4 ? e.Type + 1 : 0;
    for (int i = 0; i < count; ++i) out[i] = i < have ? ReadFloat(p + 4 * i) : (i == 3 ? 1.0f : 0.0f);
}

// What a draw asks beyond what GL takes from the streams as they lie.
struct DrawNeeds {
    // False only for line lists; fans count as triangles because ListOrder turns them into a list.
    bool triangles = true;
    bool pretransformed = false;
    // Set only for fixed-function tweening; with a vertex program the second position and normal
    // go to GL as they lie.
    bool tween = false;
    // Only the U and V bits of D3DRS_WRAP0 and D3DRS_WRAP1; texture sets from 2 up are never
    // wrapped.
    DWORD wrap0 = 0, wrap1 = 0;
    // Lines are never wrapped, since WrapTexCoords works on whole triangles.
    bool wrap = false;
    bool flat = false;
    // Any single need sends the draw through the CPU expansion path.
    bool Direct() const { return !pretransformed && !tween && !wrap && !flat; }
};

DrawNeeds NeedsOf(const IDirect3DDevice9& device, const DrawCall& call, bool vertexProgram) {
    DrawNeeds needs;
    needs.triangles = call.type != D3DPT_LINELIST;
    for (const D3DVERTEXELEMENT9& e : device.VertexElements()) {
        if (e.Usage == D3DDECLUSAGE_POSITIONT) needs.pretransformed = true;
        // Without a second-position element, tween stays false whatever D3DRS_VERTEXBLEND says.
        if (SlotOf(e) == kPosition1)
            needs.tween = !vertexProgram && device.RenderState(D3DRS_VERTEXBLEND) == D3DVBF_TWEENING;
    }
    needs.wrap0 = device.RenderState(D3DRS_WRAP0) & (D3DWRAP_U | D3DWRAP_V);
    needs.wrap1 = device.RenderState(D3DRS_WRAP1) & (D3DWRAP_U | D3DWRAP_V);
    needs.wrap = needs.triangles && (needs.wrap0 || needs.wrap1);
    // Flat shading matters only where colours reach the target: a pass that keeps the target's colour
    // (a shadow volume counting into the stencil) stays on the direct path.
    const bool colorKept = device.RenderState(D3DRS_ALPHABLENDENABLE) &&
                           device.RenderState(D3DRS_SRCBLEND) == D3DBLEND_ZERO &&
                           device.RenderState(D3DRS_DESTBLEND) == D3DBLEND_ONE;
    needs.flat = device.RenderState(D3DRS_SHADEMODE) == D3DSHADE_FLAT && !colorKept;
    return needs;
}

// The streams bound as GL arrays where they lie, drawn as they are indexed.
void DrawDirect(const IDirect3DDevice9& device, const DrawCall& call, const StreamBases& streams) {
    ArraySources sources{};
    for (const D3DVERTEXELEMENT9& e : device.VertexElements()) {
        const int slot = SlotOf(e);
        // Elements with no slot, or on an unbound stream, leave their slot null, so its array is
        // disabled.
        if (slot < 0 || !streams.base[e.Stream]) continue;
        ArraySource& s = sources[slot];
        s.pointer = streams.base[e.Stream] + e.Offset;
        s.stride = static_cast<GLsizei>(streams.stride[e.Stream]);
        // D3DCOLOR goes to GL as four unsigned bytes in BGRA order; the float types give Type + 1
        // components, e.g. FLOAT3 gives 3.
        s.size = e.Type == D3DDECLTYPE_D3DCOLOR ? GL_BGRA : static_cast<GLint>(e.Type) + 1;
        s.type = e.Type == D3DDECLTYPE_D3DCOLOR ? GL_UNSIGNED_BYTE : GL_FLOAT;
        // As in PresentSlots, a UBYTE4 element is not handed to GL.
        if (e.Type == D3DDECLTYPE_UBYTE4) s.pointer = nullptr;
    }
    BindArrays(sources);
    const GLenum mode = PrimitiveMode(call.type);
    const auto count = static_cast<GLsizei>(call.vertexCount);
    if (call.indexed) {
        // The range the device found spares the driver a pass over the indices.
        const auto base = static_cast<long long>(call.baseVertexIndex);
        // Indices are 16-bit and begin 2 × startIndex bytes into the bound index buffer. The range
        // is given relative to baseVertexIndex because GL adds the base to each index. Example:
        // lowest 100, highest 149 and base 100 give the range 0 to 49.
        g_gl.glDrawRangeElementsBaseVertex(
            mode, static_cast<GLuint>(call.lowestVertex - base),
            static_cast<GLuint>(call.highestVertex - base), count, GL_UNSIGNED_SHORT,
            device.BoundIndices()->Data().data() + 2 * static_cast<size_t>(call.startIndex),
            call.baseVertexIndex);
    } else {
        glDrawArrays(mode, static_cast<GLint>(call.startVertex), count);
    }
}

// Vertex numbers in list order; a fan's triangle i starts at its vertex i + 1, as flat shading wants.
std::vector<UINT> ListOrder(const IDirect3DDevice9& device, const DrawCall& call) {
    const IDirect3DIndexBuffer9* indices = device.BoundIndices();
    auto vertexAt = [&](UINT i) -> UINT {
        if (!call.indexed) return call.startVertex + i;
        return static_cast<UINT>(call.baseVertexIndex + indices->Index(call.startIndex + i));
    };
    std::vector<UINT> order;
    // Fan triangle p is vertices p+1, p+2 and the hub 0. This is a rotation of (0, p+1, p+2), so
    // the winding, and with it culling, is unchanged. Example: primitive 0 gives 1, 2, 0, and
    // primitive 1 gives 2, 3, 0.
    if (call.type == D3DPT_TRIANGLEFAN) {
        order.reserve(3 * static_cast<size_t>(call.primitiveCount));
        for (UINT p = 0; p < call.primitiveCount; ++p) {
            order.push_back(vertexAt(p + 1));
            order.push_back(vertexAt(p + 2));
            order.push_back(vertexAt(0));
        }
    } else {
        // A list is already in list order: one entry per vertex the draw reaches.
        order.reserve(call.vertexCount);
        for (UINT i = 0; i < call.vertexCount; ++i) order.push_back(vertexAt(i));
    }
    return order;
}

// The slots the expanded vertices carry: colours only as D3DCOLOR, never the byte indices.
std::array<bool, kSlotCount> PresentSlots(std::span<const D3DVERTEXELEMENT9> elements,
                                          const StreamBases& streams) {
    // Colour elements of other types are dropped because Expanded keeps each colour as a DWORD
    // copied byte for byte.
    std::array<bool, kSlotCount> present{};
    for (const D3DVERTEXELEMENT9& e : elements) {
        const int slot = SlotOf(e);
        const bool color = slot == kColor0 || slot == kColor1;
        if (slot >= 0 && e.Type != D3DDECLTYPE_UBYTE4 && (!color || e.Type == D3DDECLTYPE_D3DCOLOR) &&
            streams.base[e.Stream])
            present[slot] = true;
    }
    return present;
}

using Expanded = GlVertices::Expanded;

// v arrives zeroed from Draw's assign; the presets give the position and every texture set a w of
// 1 even where no element fills them.
void ReadVertex(std::span<const D3DVERTEXELEMENT9> elements, const std::array<bool, kSlotCount>& present,
                const StreamBases& streams, UINT vertex, Expanded& v) {
    v.position[3] = 1.0f;
    for (auto& t : v.texCoords) t[3] = 1.0f;
    for (const D3DVERTEXELEMENT9& e : elements) {
        const int slot = SlotOf(e);
        if (slot < 0 || !present[slot]) continue;
        const BYTE* p =
            streams.base[e.Stream] + static_cast<size_t>(vertex) * streams.stride[e.Stream] + e.Offset;
        // Colours are copied byte for byte, which PresentSlots permits only for D3DCOLOR.
        // Positions and texture sets read four floats; normals and the second position and normal
        // read three.
        switch (slot) {
            case kPosition:
                ReadFloats(e, p, v.position, 4);
                break;
            case kNormal:
                ReadFloats(e, p, v.normal, 3);
                break;
            case kColor0:
                std::memcpy(&v.color0, p, 4);
                break;
            case kColor1:
                std::memcpy(&v.color1, p, 4);
                break;
            case kPosition1:
                ReadFloats(e, p, v.position1, 3);
                break;
            case kNormal1:
                ReadFloats(e, p, v.normal1, 3);
                break;
            default:
                ReadFloats(e, p, v.texCoords[slot - kTexCoord0], 4);
                break;
        }
    }
}

// x, y, z and 1/w: back to homogeneous form, so GL interpolates with perspective.
void Homogenise(Expanded& v) {
    // A zero or non-finite rhw is taken as 1. Example: (100, 50, 0.5, 0.25) gives w = 4 and
    // becomes (400, 200, 2, 4), which divides back to the same screen point.
    const float rhw = v.position[3];
    const float w = (rhw != 0.0f && std::isfinite(rhw)) ? 1.0f / rhw : 1.0f;
    for (int k = 0; k < 3; ++k) v.position[k] *= w;
    v.position[3] = w;
}

// Linear blend from the first to the second position and normal. Factor 0 keeps the first and 1
// gives the second; factor 0.25 with x = 2 and x1 = 6 gives 3.
void Tween(Expanded& v, float factor) {
    for (int k = 0; k < 3; ++k) {
        v.position[k] += factor * (v.position1[k] - v.position[k]);
        v.normal[k] += factor * (v.normal1[k] - v.normal[k]);
    }
}

// Each coordinate moved by whole turns to lie within half a turn of the triangle's first vertex:
// interpolation then takes the short way round, and wrapped addressing samples the same texels.
void WrapTexCoords(std::vector<Expanded>& vertices, DWORD wrap0, DWORD wrap1) {
    // Steps through whole triangles of three vertices; any vertices left over at the end are
    // untouched.
    for (size_t t = 0; t + 2 < vertices.size(); t += 3) {
        for (int set = 0; set < 2; ++set) {
            const DWORD flags = set == 0 ? wrap0 : wrap1;
            for (int c = 0; c < 2; ++c) {
                if (!(flags & (c == 0 ? D3DWRAP_U : D3DWRAP_V))) continue;
                const float reference = vertices[t].texCoords[set][c];
                for (size_t k = 1; k < 3; ++k) {
                    float& value = vertices[t + k].texCoords[set][c];
                    // round gives the whole turns between value and reference. Example: with
                    // reference 0.9 and value 0.1, round(-0.8) is -1, so value becomes 1.1, which
                    // lies 0.2 from the reference.
                    value -= std::round(value - reference);
                }
            }
        }
    }
}

// Some GL drivers interpolate fragment-program colours whatever the shade model, so each primitive's
// first vertex hands its colours, and its normal for lighting, to the others.
void SpreadLeaderAttributes(std::vector<Expanded>& vertices, size_t corners) {
    // corners is 3 for triangles and 2 for lines; a trailing partial primitive is left as it is.
    for (size_t first = 0; first + corners <= vertices.size(); first += corners) {
        const Expanded& leader = vertices[first];
        for (size_t k = 1; k < corners; ++k) {
            Expanded& v = vertices[first + k];
            v.color0 = leader.color0;
            v.color1 = leader.color1;
            std::memcpy(v.normal, leader.normal, sizeof(v.normal));
        }
    }
}

// All arrays point into the one vector with a stride of sizeof(Expanded). Position always has four
// components, so a homogenised w and a plain w of 1 both reach GL.
void DrawExpanded(const std::vector<Expanded>& vertices, const std::array<bool, kSlotCount>& present,
                  bool tween, bool triangles) {
    ArraySources sources{};
    const GLsizei stride = sizeof(Expanded);
    const Expanded* first = vertices.data();
    sources[kPosition] = {first->position, 4, GL_FLOAT, stride};
    if (present[kNormal]) sources[kNormal] = {first->normal, 3, GL_FLOAT, stride};
    if (present[kColor0]) sources[kColor0] = {&first->color0, GL_BGRA, GL_UNSIGNED_BYTE, stride};
    if (present[kColor1]) sources[kColor1] = {&first->color1, GL_BGRA, GL_UNSIGNED_BYTE, stride};
    // After CPU tweening the second position and normal are already folded in, so they stay
    // unbound.
    if (present[kPosition1] && !tween) sources[kPosition1] = {first->position1, 3, GL_FLOAT, stride};
    if (present[kNormal1] && !tween) sources[kNormal1] = {first->normal1, 3, GL_FLOAT, stride};
    for (int set = 0; set < 8; ++set) {
        if (present[kTexCoord0 + set])
            sources[kTexCoord0 + set] = {first->texCoords[set], 4, GL_FLOAT, stride};
    }
    BindArrays(sources);
    glDrawArrays(triangles ? GL_TRIANGLES : GL_LINES, 0, static_cast<GLsizei>(vertices.size()));
}
}  // namespace

// Reads the declaration alone: whether positions are pretransformed, and whether normal 0 and
// colour 0 are declared; stream bindings are not consulted.
GlLayout DescribeGlLayout(const IDirect3DDevice9& device) {
    GlLayout layout;
    for (const D3DVERTEXELEMENT9& e : device.VertexElements()) {
        if (e.Usage == D3DDECLUSAGE_POSITIONT) layout.pretransformed = true;
        if (e.Usage == D3DDECLUSAGE_NORMAL && e.UsageIndex == 0) layout.normal = true;
        if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0) layout.diffuse = true;
    }
    return layout;
}

void GlVertices::Draw(const IDirect3DDevice9& device, const DrawCall& call, bool vertexProgram) {
    const StreamBases streams = BasesOf(device, call);
    const DrawNeeds needs = NeedsOf(device, call, vertexProgram);
    if (needs.Direct()) {
        DrawDirect(device, call, streams);
        return;
    }
    const auto elements = device.VertexElements();
    const std::array<bool, kSlotCount> present = PresentSlots(elements, streams);
    const std::vector<UINT> order = ListOrder(device, call);
    // D3DRS_TWEENFACTOR carries a float's bits in a DWORD render state, hence the bit_cast.
    const float tweenFactor = std::bit_cast<float>(device.RenderState(D3DRS_TWEENFACTOR));
    // assign reuses expanded_'s capacity from earlier draws and zeroes every record, so attributes
    // missing from the declaration read as 0.
    expanded_.assign(order.size(), Expanded{});
    for (size_t i = 0; i < order.size(); ++i) {
        Expanded& v = expanded_[i];
        ReadVertex(elements, present, streams, order[i], v);
        if (needs.pretransformed) Homogenise(v);
        if (needs.tween) Tween(v, tweenFactor);
    }
    // Wrapping and flat spreading work per primitive, so they run only once the whole list has
    // been read.
    if (needs.wrap) WrapTexCoords(expanded_, needs.wrap0, needs.wrap1);
    if (needs.flat) SpreadLeaderAttributes(expanded_, needs.triangles ? 3 : 2);
    DrawExpanded(expanded_, present, needs.tween, needs.triangles);
}

GlBounds GlVertices::Bounds(const IDirect3DDevice9& device, const DrawCall& call) {
    const D3DVERTEXELEMENT9* position = nullptr;
    for (const D3DVERTEXELEMENT9& e : device.VertexElements()) {
        // Only a FLOAT3 position 0 is measured; with none, or with its stream unbound, the empty
        // GlBounds is returned.
        if (e.Usage == D3DDECLUSAGE_POSITION && e.UsageIndex == 0 && e.Type == D3DDECLTYPE_FLOAT3)
            position = &e;
    }
    if (!position) return {};
    const StreamBases streams = BasesOf(device, call);
    const BYTE* base = streams.base[position->Stream];
    if (!base) return {};
    // The vertices the draw reaches; for an indexed draw the span of its indices, which the device has
    // checked against the streams (the range the caller announces is not).
    UINT first = call.startVertex, count = call.vertexCount;
    if (call.indexed) {
        first = call.lowestVertex;
        count = call.highestVertex - call.lowestVertex + 1;
    }
    // User vertices have no buffer, so they are measured on every call and never cached.
    const IDirect3DVertexBuffer9* buffer =
        call.userVertices ? nullptr : device.Stream(position->Stream).buffer;
    const UINT stride = streams.stride[position->Stream];
    const UINT offset = buffer ? device.Stream(position->Stream).offset : 0;
    if (buffer) {
        auto it = bounds_.find(buffer);
        if (it != bounds_.end()) {
            const Measured& m = it->second;
            // The cached sphere is reused only while the buffer's version is unchanged and the
            // same offset, stride and range are measured.
            if (m.version == buffer->Version() && m.offset == offset && m.stride == stride &&
                m.first == first && m.count == count)
                return m.bounds;
        }
    }
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (UINT i = 0; i < count; ++i) {
        float p[3];
        ReadFloats(*position, base + static_cast<size_t>(first + i) * stride + position->Offset, p, 3);
        for (int k = 0; k < 3; ++k) {
            // The first vertex sets both low and high. A count of 0 leaves both at the origin and
            // gives a radius of 0.
            low[k] = i == 0 ? p[k] : std::min(low[k], p[k]);
            high[k] = i == 0 ? p[k] : std::max(high[k], p[k]);
        }
    }
    GlBounds bounds;
    float squared = 0.0f;
    for (int k = 0; k < 3; ++k) {
        bounds.centre[k] = 0.5f * (low[k] + high[k]);
        // The radius is half the box's diagonal. Example: a box from (0,0,0) to (2,2,1) gives
        // centre (1,1,0.5) and radius sqrt(1 + 1 + 0.25) = 1.5.
        squared += 0.25f * (high[k] - low[k]) * (high[k] - low[k]);
    }
    bounds.radius = std::sqrt(squared);
    // A NaN or infinite position makes the radius non-finite; the empty bounds are returned and
    // nothing is cached.
    if (!std::isfinite(bounds.radius)) return {};
    if (buffer) bounds_[buffer] = {buffer->Version(), offset, stride, first, count, bounds};
    return bounds;
}
