#pragma once
// The pieces the intro is made of: the emblem's outline swept into tubes, the glow disc that every glow
// and star is drawn with, the star field and the lightning bolts that jump over the emblem.

#include <cstdint>

#include "engine/list.h"
#include "engine/maths.h"
#include "engine/mesh.h"
#include "renderer_interface.h"

// One polyline of the emblem's outline.
struct PointList {
    List<Vector3> points;
    uint8_t closed = 0;
};

struct Bolt {
    Vector3 from;
    Vector3 to;
    float life = 1.0f;
    int32_t randomBase = 0;
    float phase = 0.0f;
};

inline constexpr int kOutlinePolylines = 8;
inline constexpr int kOutlinePoints = 179;
// The outline table: (x, y, z) triples; z below kOutlineEnd ends a polyline, a second end triple the table.
inline constexpr float kOutlineEnd = -0.5f;
extern const float kIntroOutline[];
extern const int kIntroOutlineFloats;

inline constexpr int kTubeCapacity = 10000;  // vertices and faces of the tube mesh
inline constexpr int kTubeCapRings = 3;
inline constexpr float kSamePoint = 1e-5f;
inline constexpr int kGlowDiscRim = 32;
inline constexpr int kStarCount = 1500;
inline constexpr int kRandomTableSize = 1024;
inline constexpr int kRibbonPairs = 32;
inline constexpr int kRibbonFaces = 124;
inline constexpr int kBoltPoints = 34;
inline constexpr int kMaxBolts = 15;

// The intro's effect objects, global as the rest of the intro's state.
extern List<PointList> g_introOutline;
extern MeshObject* g_logoTubes;
extern RenderGeometry g_glowDisc;
extern Vector3 g_stars[kStarCount];
extern int32_t g_introRandom[kRandomTableSize];
extern int g_introRandomIndex;
extern MeshObject g_ribbon;
extern Vector3 g_boltPoints[kBoltPoints];
extern Bolt g_bolts[kMaxBolts];
extern int g_boltCount;
// The lightning picture's texture handle, -1 when it could not be loaded.
extern int g_thunderTexture;

void BuildIntroOutline();
void FreeIntroOutline();
// The swept emblem as a new mesh (null when the outline would overflow the mesh's room); empties the
// outline lists.
MeshObject* BuildLogoTubes(int sides, float radius);
void BuildGlowDisc();
void SetGlowColor(float r, float g, float b, float a);
// The glow disc, in the colour last set, scaled and centred on a point, with the states in force.
void DrawGlowDisc(const Vector3& at, float scale);
void ScatterStars();
void BuildLightningRibbon();
void DrawStars(float t);
void UpdateBolts(const Matrix4& rotation, float t);
void DrawBolts();

int32_t NextIntroRandom();
void SubdivideBolt(int i0, int i1, Vector3 a, Vector3 b);
void BuildBoltRibbon(Vector3 from, Vector3 to, float life);
void AddBolt(Vector3 from, Vector3 to);
void RemoveBolt(int index);
Matrix4 BuildSweepFrame(Vector3 previous, Vector3 current, Vector3 next);
Matrix4 BuildSegmentFrame(Vector3 from, Vector3 to, Vector3 origin);
void TransformPoint(Vector3* out, Vector3 point, const Matrix4& m);
