/*
 * Builds and draws the intro's effects: the emblem outline, read from a float table into point
 * lists and swept into one tube mesh; a glow disc reused for every star and every bolt end; a
 * drifting star field; and lightning bolts drawn as one shared ribbon strip. BuildIntroOutline
 * must run before BuildLogoTubes, which consumes the lists. BuildGlowDisc must run before any glow
 * is drawn, and BuildLightningRibbon before DrawBolts writes into the ribbon. UpdateBolts ages
 * bolts and may spawn one across the tubes. DrawBolts rebuilds the ribbon for each bolt from the
 * random table, so a bolt stores only its ends, its life and a table index, never its shape.
 */
#include "game/intro_effects.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "renderer_interface.h"
#include "engine/trace.h"

List<PointList> g_introOutline;
// Null until a caller stores BuildLogoTubes' result here; UpdateBolts spawns no bolt while it is
// null or has no vertices.
MeshObject* g_logoTubes = nullptr;
RenderGeometry g_glowDisc;
Vector3 g_stars[kStarCount];
// Filled once by BuildLightningRibbon. Bolt shapes are read from here, so the same start index
// always yields the same shape.
int32_t g_introRandom[kRandomTableSize];
int g_introRandomIndex = 0;
MeshObject g_ribbon;
Vector3 g_boltPoints[kBoltPoints];
Bolt g_bolts[kMaxBolts];
int g_boltCount = 0;
int g_thunderTexture = -1;

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kGlowDiscFlags = 3;  // position and colour
constexpr float kStarSpeed = 0.1f;
constexpr float kStarDepth = 3.0f;
constexpr float kStarScale = 0.02f;
constexpr float kBoltDecay = 0.2f;
constexpr int kBoltShapeStep = 16;
// Out of 100: how often a new bolt joins two tube vertices rather than running outwards from one.
constexpr int kSecondVertexChance = 51;
// A bolt that does not end on a second vertex starts at five times its vertex's position, measured
// from the rotated origin.
constexpr float kFarBoltFactor = 5.0f;
constexpr float kBoltJitter = 450.0f;
constexpr float kRibbonWidth = 90.0f;
constexpr float kRibbonMinZ = 0.15f;
constexpr float kRibbonV = 0.125f;
constexpr float kBoltGlowScale = 0.1f;

Vector3 Add(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 Sub(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Scaled(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Distance(Vector3 a, Vector3 b) { return Sub(a, b).Length(); }

// Frame rows: the ring's first axis, its second axis (0, 0, 1), the direction, the origin; a ring point
// (rho cos, rho sin, offset along the direction, 1) times the frame is its place.
Matrix4 FrameFromDirection(Vector3 d, Vector3 origin) {
    d.Normalize();
    Vector3 s = {-d.y, d.x, 0.0f};
    // A direction along z has no xy perpendicular, so any fixed axis stands in for it.
    if (s.Length() < kSamePoint) s = {1.0f, 0.0f, 0.0f};
    s.Normalize();
    Matrix4 m;
    m.Set(s.x, s.y, s.z, 0, 0, 0, 1, 0, d.x, d.y, d.z, 0, origin.x, origin.y, origin.z, 1);
    return m;
}

// The polyline's points without repeats; a polyline that returns to its start is closed and loses the
// repeated end.
struct CleanPolyline {
    std::vector<Vector3> points;
    bool closed = false;
};

// Consecutive points closer than kSamePoint merge. For example, A, A, B, C, A becomes A, B, C and
// is marked closed.
CleanPolyline Clean(PointList& list) {
    CleanPolyline out;
    for (auto* node = list.points.first; node; node = node->next) {
        if (!out.points.empty() && Distance(out.points.back(), node->data) < kSamePoint) continue;
        out.points.push_back(node->data);
    }
    // A lone point cannot be closed: A, A collapses to one point before this test.
    if (out.points.size() > 1 && Distance(out.points.front(), out.points.back()) < kSamePoint) {
        out.closed = true;
        out.points.pop_back();
    }
    return out;
}

// Polylines too short to sweep (an open one needs two points, a closed one three) add nothing.
bool Sweepable(const CleanPolyline& p) { return p.points.size() >= (p.closed ? 3u : 2u); }

int TubeVertices(const CleanPolyline& p, int sides) {
    if (!Sweepable(p)) return 0;
    const int n = static_cast<int>(p.points.size());
    // An open tube has one ring per point, three cap rings at each end, one cap centre and one
    // tip. With 4 points and 8 sides that is (4 + 6) * 8 + 2 = 82 vertices.
    return p.closed ? n * sides : (n + 2 * kTubeCapRings) * sides + 2;
}

int TubeFaces(const CleanPolyline& p, int sides) {
    if (!Sweepable(p)) return 0;
    const int n = static_cast<int>(p.points.size());
    // An open tube has n - 1 joins plus six cap joins, each of 2 * sides faces, and two fans of
    // sides faces each: 2 * sides * (n + 6). With n = 4 and sides = 8 that is 160. A closed tube
    // has n joins, the last wrapping to the first ring.
    return p.closed ? 2 * sides * n : 2 * sides * (n + 2 * kTubeCapRings);
}

struct TubeWriter {
    MeshObject* mesh;
    int sides;
    int vertices = 0;
    int faces = 0;
    int group = 0;

    // Writes sides vertices at the next free index and returns the first one, which Join and the
    // fans use as the ring's base. Vertex k lies at angle 2πk / sides around the frame's origin,
    // shifted by offset along the frame's direction.
    int Ring(const Matrix4& frame, float radius, float offset) {
        const int first = vertices;
        for (int k = 0; k < sides; k++) {
            const float angle = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(sides);
            TransformPoint(&mesh->vertices[vertices++].position,
                           {radius * std::cos(angle), radius * std::sin(angle), offset}, frame);
        }
        return first;
    }
    int Point(Vector3 p) {
        mesh->vertices[vertices].position = p;
        return vertices++;
    }
    void Face(int a, int b, int c) {
        MeshFace& f = mesh->faces[faces++];
        f.vertexIndex[0] = a;
        f.vertexIndex[1] = b;
        f.vertexIndex[2] = c;
        f.group = group;
        f.colour.Set(1, 1, 1, 1);
    }
    // Ring b lies further along the tube than ring a; the faces look outwards.
    void Join(int a, int b) {
        // Each side of the band between the two rings becomes two triangles. The modulo joins the
        // last side back to vertex 0.
        for (int k = 0; k < sides; k++) {
            const int k1 = (k + 1) % sides;
            Face(a + k, b + k1, a + k1);
            Face(a + k, b + k, b + k1);
        }
    }
    void FanBehind(int centre, int ring) {
        for (int k = 0; k < sides; k++) Face(centre, ring + k, ring + (k + 1) % sides);
    }
    void FanAhead(int ring, int tip) {
        for (int k = 0; k < sides; k++) Face(ring + k, tip, ring + (k + 1) % sides);
    }

    // Needs at least two points; Sweepable guarantees this before the call. Interior rings use the
    // averaged direction of their two segments. The end rings have only one neighbour, so they use
    // their own segment's direction.
    void Open(const std::vector<Vector3>& p, float r) {
        const int n = static_cast<int>(p.size());
        std::vector<int> rings(n);
        const Matrix4 start = BuildSegmentFrame(p[0], p[1], p[0]);
        const Matrix4 end = BuildSegmentFrame(p[n - 2], p[n - 1], p[n - 1]);
        for (int i = 0; i < n; i++) {
            if (i == 0) {
                rings[i] = Ring(start, r, 0.0f);
            } else if (i == n - 1) {
                rings[i] = Ring(end, r, 0.0f);
            } else {
                rings[i] = Ring(BuildSweepFrame(p[i - 1], p[i], p[i + 1]), r, 0.0f);
            }
            if (i > 0) Join(rings[i - 1], rings[i]);
        }
        // Rounded caps: three rings narrowing beyond each end.
        int outer = rings[0];
        for (int k = 1; k <= kTubeCapRings; k++) {
            // The cap rings sit at π/8, 2π/8 and 3π/8 around a quarter circle. At k = 3 the radius
            // is about 0.38 r and the ring sits about 0.92 r behind the start.
            const float a = static_cast<float>(k) * kPi / 8.0f;
            const int ring = Ring(start, r * std::cos(a), -r * std::sin(a));
            // The new ring lies behind the previous one, so it comes first to keep the faces
            // looking outwards.
            Join(ring, outer);
            outer = ring;
        }
        Vector3 centre;
        // The start cap's centre lies at the depth of its last ring, so that end closes flat.
        TransformPoint(&centre, {0, 0, -r * std::sin(kTubeCapRings * kPi / 8.0f)}, start);
        FanBehind(Point(centre), outer);
        outer = rings[n - 1];
        for (int k = 1; k <= kTubeCapRings; k++) {
            const float a = static_cast<float>(k) * kPi / 8.0f;
            const int ring = Ring(end, r * std::cos(a), r * std::sin(a));
            Join(outer, ring);
            outer = ring;
        }
        Vector3 tip;
        // The tip lies r beyond the end ring, past the last cap ring at about 0.92 r, so this end
        // closes in a point.
        TransformPoint(&tip, {0, 0, r}, end);
        FanAhead(outer, Point(tip));
    }

    void Closed(const std::vector<Vector3>& p, float r) {
        const int n = static_cast<int>(p.size());
        std::vector<int> rings(n);
        // Every ring's neighbours wrap around, so the first and last rings also bend smoothly into
        // each other.
        for (int i = 0; i < n; i++) rings[i] = Ring(BuildSweepFrame(p[(i + n - 1) % n], p[i], p[(i + 1) % n]), r, 0.0f);
        for (int i = 0; i < n; i++) Join(rings[i], rings[(i + 1) % n]);
    }
};

}  // namespace

// Rows 0 to 2 of the matrix are the axes and row 3 is the translation. There is no w component and
// no divide, so this handles affine frames only.
void TransformPoint(Vector3* out, Vector3 p, const Matrix4& m) {
    const float* e = m.m;
    out->Set(p.x * e[0] + p.y * e[4] + p.z * e[8] + e[12], p.x * e[1] + p.y * e[5] + p.z * e[9] + e[13],
             p.x * e[2] + p.y * e[6] + p.z * e[10] + e[14]);
}

Matrix4 BuildSegmentFrame(Vector3 from, Vector3 to, Vector3 origin) {
    return FrameFromDirection(Sub(to, from), origin);
}

Matrix4 BuildSweepFrame(Vector3 previous, Vector3 current, Vector3 next) {
    // Averaging the incoming and outgoing segments makes the ring bisect the bend. For example,
    // segments (1, 0, 0) and (0, 1, 0) give a ring facing (0.5, 0.5, 0), which is normalised
    // later.
    return FrameFromDirection(Scaled(Add(Sub(current, previous), Sub(next, current)), 0.5f), current);
}

void BuildIntroOutline() {
    FreeIntroOutline();
    PointList* polyline = nullptr;
    // Only whole triples are read. An end marker closes the open polyline. An end marker with
    // nothing open, whether at the table's start or right after another marker, stops reading.
    for (int i = 0; i + 2 < kIntroOutlineFloats; i += 3) {
        const Vector3 p = {kIntroOutline[i], kIntroOutline[i + 1], kIntroOutline[i + 2]};
        if (p.z < kOutlineEnd) {
            if (!polyline) break;  // the second end triple in a row
            polyline = nullptr;
            continue;
        }
        if (!polyline) polyline = &g_introOutline.AddLast()->data;
        polyline->points.AddLast(p);
    }
    // Marks loops by their raw first and last points. Clean repeats this test after duplicates
    // have been removed.
    for (auto* node = g_introOutline.first; node; node = node->next) {
        PointList& list = node->data;
        if (list.points.count > 1 && Distance(list.points.first->data, list.points.last->data) < kSamePoint)
            list.closed = 1;
    }
}

void FreeIntroOutline() {
    // Each polyline's points are released before the outer nodes, which own the lists.
    for (auto* node = g_introOutline.first; node; node = node->next) node->data.points.Clear();
    g_introOutline.Clear();
}

MeshObject* BuildLogoTubes(int sides, float radius) {
    std::vector<CleanPolyline> polylines;
    // Cleaned copies are taken before the point lists are emptied, so the lists are free to reuse
    // while the tubes are swept.
    for (auto* node = g_introOutline.first; node; node = node->next) polylines.push_back(Clean(node->data));
    for (auto* node = g_introOutline.first; node; node = node->next) node->data.points.Clear();

    int vertices = 0, faces = 0;
    for (const CleanPolyline& p : polylines) {
        vertices += TubeVertices(p, sides);
        faces += TubeFaces(p, sides);
    }
    // The mesh has fixed room: an outline that would not fit is refused rather than written past it.
    if (sides < 3 || vertices > kTubeCapacity || faces > kTubeCapacity) {
        Trace("logo tubes: outline too large");
        return nullptr;
    }
    // Created with new and handed to the caller, who owns it from then on. It is sized to full
    // capacity; vertexCount and faceCount record how much was used.
    auto* mesh = new MeshObject;
    mesh->Allocate(kTubeCapacity, kTubeCapacity);
    TubeWriter writer{mesh, sides};
    int number = 0;
    for (const CleanPolyline& p : polylines) {
        // Counts every polyline, including those too short to sweep, so the group split depends on
        // a polyline's place in the outline.
        number++;
        if (!Sweepable(p)) continue;
        if (p.closed) {
            writer.group = 1;
            writer.Closed(p.points, radius);
        } else {
            // Open polylines among the first five of the outline get group 0 and later ones group
            // 2; every closed polyline gets group 1.
            writer.group = number <= 5 ? 0 : 2;
            writer.Open(p.points, radius);
        }
    }
    mesh->vertexCount = writer.vertices;
    mesh->faceCount = writer.faces;
    mesh->LinkFaceVertices();
    mesh->ComputeVertexNormals(-1);
    return mesh;
}

void BuildGlowDisc() {
    g_glowDisc.AttachRenderer(&g_renderer);
    g_glowDisc.flags = kGlowDiscFlags;
    // One centre vertex plus 32 rim vertices, and three indices for each of the 32 fan triangles.
    g_glowDisc.CreateSingle(kGlowDiscRim + 1, 3 * kGlowDiscRim);
    g_glowDisc.LockVertices();
    g_glowDisc.SetVertexPosition(0, 0, 0, 0);
    // The centre starts opaque white and the rim stays transparent black, so under additive
    // blending the disc fades from its middle outwards.
    g_glowDisc.SetVertexColorRgba(0, 1, 1, 1, 1);
    for (int k = 0; k < kGlowDiscRim; k++) {
        const float angle = 2.0f * kPi * static_cast<float>(k) / kGlowDiscRim;
        g_glowDisc.SetVertexPosition(k + 1, std::cos(angle), std::sin(angle), 0);
        g_glowDisc.SetVertexColorRgba(k + 1, 0, 0, 0, 0);
    }
    g_glowDisc.UnlockVertices();
    g_glowDisc.LockIndices();
    for (int k = 0; k < kGlowDiscRim; k++)
        g_glowDisc.SetTriangle(k, static_cast<uint16_t>(k + 1), static_cast<uint16_t>((k + 1) % kGlowDiscRim + 1), 0);
    g_glowDisc.UnlockIndices();
}

// Changes only the centre's colour; the rim stays transparent, so the fade is kept.
void SetGlowColor(float r, float g, float b, float a) {
    g_glowDisc.LockVertices();
    g_glowDisc.SetVertexColorRgba(0, r, g, b, a);
    g_glowDisc.UnlockVertices();
}

void DrawGlowDisc(const Vector3& at, float scale) {
    Matrix4 world;
    world.Scale(scale, scale, scale);
    world.Translate(at.x, at.y, at.z);
    g_renderer.SetWorldMatrix(world);
    g_renderer.currentObject = &g_glowDisc;
    g_renderer.DrawCurrentObject();
}

void ScatterStars() {
    // rand() % 1000 - 500 ranges over -500 to 499, so each coordinate lies in -3 to about 2.99,
    // the same depth range the star field wraps within.
    auto coordinate = [] { return static_cast<float>(std::rand() % 1000 - 500) * 0.006f; };
    for (Vector3& star : g_stars) {
        star.x = coordinate();
        star.y = coordinate();
        star.z = coordinate();
    }
}

void BuildLightningRibbon() {
    g_ribbon.Release();
    // Two vertices per pair (left and right). Each of the 31 gaps between pairs takes four faces:
    // 31 * 4 = 124, which is kRibbonFaces.
    g_ribbon.Allocate(2 * kRibbonPairs, kRibbonFaces);
    for (int k = 0; k < kRibbonPairs; k++) {
        // u runs across the strip from 0 to 1; v is the same along its whole length.
        g_ribbon.vertices[2 * k].uv.Set(0, kRibbonV);
        g_ribbon.vertices[2 * k + 1].uv.Set(1, kRibbonV);
    }
    int face = 0;
    for (int k = 1; k < kRibbonPairs; k++) {
        g_ribbon.SetQuadFaces(face, 2 * k - 2, 2 * k - 1, 2 * k + 1, 2 * k);
        // The same quad is added again with its vertex order reversed, so the strip has faces of
        // both windings.
        g_ribbon.SetQuadFaces(face + 2, 2 * k - 1, 2 * k - 2, 2 * k, 2 * k + 1);
        face += 4;
    }
    g_ribbon.LinkFaceVertices();
    // Refilling the table gives a new set of bolt shapes; the bolts are cleared with it.
    for (int32_t& entry : g_introRandom) entry = std::rand();
    g_introRandomIndex = 0;
    g_boltCount = 0;
}

int32_t NextIntroRandom() {
    const int32_t value = g_introRandom[g_introRandomIndex];
    g_introRandomIndex = (g_introRandomIndex + 1) % kRandomTableSize;
    return value;
}

void DrawStars(float t) {
    for (Vector3& star : g_stars) {
        // Stars drift towards -z. One that passes -3 jumps forward by 6 to the far side of the
        // field.
        star.z -= kStarSpeed * t;
        if (star.z < -kStarDepth) star.z += 2 * kStarDepth;
        // Stars at z ≥ 0 dim with distance and stars behind z = 0 stay at full brightness. For
        // example, z = 1.5 gives b = 0.5 and the colour (0.4, 0.45, 0.5, 0.5).
        const float b = star.z >= 0 ? std::fmax(0.0f, 1.0f - star.z / kStarDepth) : 1.0f;
        SetGlowColor(0.8f * b, 0.9f * b, b, b);
        g_renderer.SetState(kStateDepthBuffer, kStateOff);
        g_renderer.SetState(kStateBlending, kBlendAdditive);
        g_renderer.SetState(kStateTextureStage0, kStageNoTextures);
        DrawGlowDisc(star, kStarScale);
        g_renderer.SetState(kStateBlending, kBlendOff);
    }
}

void AddBolt(Vector3 from, Vector3 to) {
    // A full table ignores the new bolt.
    if (g_boltCount >= kMaxBolts) return;
    // The bolt's shape starts at whatever table index is current, which is the position the last
    // drawn bolt left it at.
    g_bolts[g_boltCount++] = Bolt{from, to, 1.0f, g_introRandomIndex, 0.0f};
}

void RemoveBolt(int index) {
    if (index < 0 || index >= g_boltCount) return;
    // The last bolt fills the gap, so bolt order is not kept. Removing the last bolt just shortens
    // the count.
    g_bolts[index] = g_bolts[--g_boltCount];
}

void UpdateBolts(const Matrix4& rotation, float t) {
    for (int i = 0; i < g_boltCount;) {
        Bolt& bolt = g_bolts[i];
        // Life falls by 0.2 for each unit of t, so a bolt lasts five units of t.
        bolt.life -= kBoltDecay * t;
        bolt.phase += t;
        if (bolt.phase > 1.0f) {
            bolt.phase = 0.0f;
            // Each time phase passes 1, the shape's start index moves 16 entries along the table,
            // so the bolt flickers into a new shape.
            bolt.randomBase = (bolt.randomBase + kBoltShapeStep) % kRandomTableSize;
        }
        if (bolt.life < 0.0f) {
            RemoveBolt(i);  // the last bolt moved into this place is examined next
        } else {
            i++;
        }
    }
    // An empty mesh has no vertex to jump from.
    if (g_boltCount >= kMaxBolts || !g_logoTubes || g_logoTubes->vertexCount <= 0) return;
    const int count = g_logoTubes->vertexCount;
    Vector3 p, q;
    // Bolt ends are tube vertices carried through the emblem's current rotation.
    TransformPoint(&p, g_logoTubes->vertices[std::rand() % count].position, rotation);
    if (std::rand() % 100 < kSecondVertexChance) {
        TransformPoint(&q, g_logoTubes->vertices[std::rand() % count].position, rotation);
    } else {
        q = Scaled(p, kFarBoltFactor);
    }
    // A bolt without length has no direction to bend across.
    if (Distance(p, q) < kSamePoint) return;
    // The bolt runs from q to p, so it ends on the tube.
    AddBolt(q, p);
}

void SubdivideBolt(int i0, int i1, Vector3 a, Vector3 b) {
    // Stops at intervals with no width and at indices outside the point array. Adjacent indices
    // are written and do not split further.
    if (i0 == i1 || i0 < 0 || i1 >= kBoltPoints) return;
    const float length = Distance(a, b);
    const int32_t x = NextIntroRandom();
    const int32_t y = NextIntroRandom();
    // Each call draws two table entries, making every shape a fixed function of its start index.
    // Offsets range from -50 to 49 times length / 450; for a bolt of length 9 that is -1 to about
    // 0.98 along each perpendicular.
    const float k1 = static_cast<float>(x % 100 - 50) * length / kBoltJitter;
    const float k2 = static_cast<float>(y % 100 - 50) * length / kBoltJitter;
    Vector3 u, v;
    if (length >= kSamePoint) {
        const Vector3 d = Sub(b, a);
        u.SetPerpendicular(d.x, d.y, d.z, 0);
        v.SetPerpendicular(d.x, d.y, d.z, 1);
    }
    g_boltPoints[i0] = a;
    g_boltPoints[i1] = b;
    const Vector3 middle = Add(Scaled(Add(a, b), 0.5f), Add(Scaled(u, k1), Scaled(v, k2)));
    // Midpoint displacement: each half is split around the moved midpoint until every index from
    // i0 to i1 holds a point.
    if (i1 - i0 > 1) {
        const int m = (i0 + i1) / 2;
        SubdivideBolt(i0, m, a, middle);
        SubdivideBolt(m, i1, middle, b);
    }
}

void BuildBoltRibbon(Vector3 from, Vector3 to, float life) {
    SubdivideBolt(0, kBoltPoints - 1, from, to);
    // The ribbon's width is one ninetieth of the bolt's length, so longer bolts are wider.
    const float w = Distance(to, from) / kRibbonWidth;
    for (int k = 0; k < kRibbonPairs; k++) {
        // Ribbon pair k sits at point k and takes its direction from point k + 2. The 32 pairs use
        // points 0 to 31; points 32 and 33 only steer the last two pairs.
        const Vector3 d = Sub(g_boltPoints[k + 2], g_boltPoints[k]);
        const Vector3 o = Scaled({d.y, -d.x, d.z}, w / 2.0f);
        Vector3 left = Sub(g_boltPoints[k], o);
        Vector3 right = Add(g_boltPoints[k], o);
        // Keeps every ribbon vertex at z of at least 0.15.
        if (left.z < kRibbonMinZ) left.z = kRibbonMinZ;
        if (right.z < kRibbonMinZ) right.z = kRibbonMinZ;
        g_ribbon.vertices[2 * k].position = left;
        g_ribbon.vertices[2 * k + 1].position = right;
    }
    // The bolt's remaining life becomes every face's alpha, so it fades as it dies.
    for (int f = 0; f < g_ribbon.faceCount; f++) g_ribbon.faces[f].colour.Set(1, 1, 1, life);
}

void DrawBolts() {
    g_renderer.SetState(kStateDepthBuffer, kStateOff);
    SetUpVector(0, -1, 0);
    for (int i = 0; i < g_boltCount; i++) {
        const Bolt& bolt = g_bolts[i];
        if (g_thunderTexture >= 0) g_renderer.BindTexture(g_thunderTexture);
        g_renderer.SetState(kStateBlending, kBlendAdditive);
        // DrawGlowDisc leaves its own world matrix in force, so the identity is set again for each
        // bolt. The ribbon's positions are already in world space.
        g_renderer.SetWorldMatrix(Matrix4());
        // Rewinds the table to the bolt's base, so its ribbon comes out the same shape on every
        // draw until UpdateBolts moves the base.
        g_introRandomIndex = bolt.randomBase;
        BuildBoltRibbon(bolt.from, bolt.to, bolt.life);
        DrawColouredFaces(g_renderer, g_ribbon.faces, g_ribbon.faceCount);
        for (const Vector3& end : {bolt.from, bolt.to}) {
            SetGlowColor(1, 1, 1, bolt.life);
            g_renderer.SetState(kStateDepthBuffer, kStateOff);
            g_renderer.SetState(kStateBlending, kBlendAdditive);
            g_renderer.SetState(kStateTextureStage0, kStageNoTextures);
            DrawGlowDisc(end, kBoltGlowScale);
        }
        g_renderer.SetState(kStateBlending, kBlendOff);
    }
    // Depth testing is turned back on for whatever is drawn after the bolts.
    g_renderer.SetState(kStateDepthBuffer, kStateOn);
    SetUpVector(0, -1, 0);
}
