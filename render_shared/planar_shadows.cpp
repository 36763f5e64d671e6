// Planar shadows computed on the processor: the parts of a caster inside the light's volume through
// each receiver patch, projected from the light onto the patch and written as ambient-coloured
// triangles of the receiver's texture into the shadow geometry, one batch per patch.

#include "render_shared/planar_shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/csg.h"
#include "engine/face_tree.h"
#include "engine/trace.h"
#include "renderer_interface.h"

namespace {

constexpr float kThird = 0.33333334f;
constexpr float kQueryReach = 7.0f;
constexpr float kFlagLimit = 0.99999f;
constexpr float kDepthLimit = -0.01f;
constexpr float kTiny = 1e-6f;
// How far past a plane every corner of a face must lie for the face to count as on that side. Far
// above the rounding of the clipper's cuts, so every piece of the face stays on the same side too.
constexpr float kSideMargin = 1e-3f;
// The least room of the work tables; a larger caster gets room in proportion to its size.
constexpr int kMinPolygons = 40000;
constexpr int kMinWorkVertices = 40000;
constexpr int kSlopeBiasState = 4;

// The receiver patches of one drawing state: texture and lightmap value.
struct ShadowGroup {
    int texture = 0;
    int lightmapValue = 0;
    std::vector<FaceGroupRecord*> patches;
};

// Kept from call to call and grown to fit the caster, so that a rebuild allocates nothing.
struct ShadowWork {
    std::vector<PolyTriangle> polygons;
    std::vector<MeshVertex> vertices;
    std::vector<float> depth;
    std::vector<int> indexMap;

    void Fit(const MeshObject& caster) {
        const size_t polygonRoom = std::max<size_t>(kMinPolygons, 8 * static_cast<size_t>(caster.faceCount));
        const size_t vertexRoom =
            std::max<size_t>(kMinWorkVertices, 8 * static_cast<size_t>(caster.vertexCount));
        if (polygons.size() < polygonRoom) polygons.resize(polygonRoom);
        if (vertices.size() < vertexRoom) {
            vertices.resize(vertexRoom);
            depth.resize(vertexRoom);
            indexMap.resize(vertexRoom);
        }
    }
};

ShadowWork& Work() {
    static ShadowWork work;
    return work;
}

Vector3 Minus(Vector3 a, Vector3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float Dot(Vector3 a, Vector3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 Cross(Vector3 a, Vector3 b) {
    return a.Cross(b.x, b.y, b.z);
}
Vector3 Normalised(Vector3 a) {
    a.Normalize();
    return a;
}
float Distance(Vector3 a, Vector3 b) {
    return Minus(a, b).Length();
}

void EmptyTarget(RenderGeometry& target) {
    target.batches.Clear();
    target.batched = 1;
    target.vertexCount = 0;
    target.indexCount = 0;
}

// What one call works with.
struct ShadowCall {
    Renderer& r;
    RenderGeometry& target;
    MeshObject& caster;
    MeshInstance& receiver;
    Vector3 light;
    ShadowWork& work;
    CsgContext csg;
    int k = 0;  // output vertices
    int t = 0;  // output triangles
    int tAtLastBatch = 0;
    bool full = false;
};

// Whether the triangle lies, corner by corner, on one side of every plane on its way down the tree to
// a leaf outside the solid. Every piece the clipper would cut from it is then dropped as outside, so
// it need not be cut at all.
bool WhollyOutside(const BspNode* node, const PolyTriangle& triangle) {
    while (node && node->kind == kBspInner) {
        int front = 0, back = 0;
        for (const MeshVertex* v : triangle.vertex) {
            const Vector3& w = v->worldPosition;
            const float distance = node->nx * w.x + node->ny * w.y + node->nz * w.z + node->d;
            front += distance > kSideMargin;
            back += distance < -kSideMargin;
        }
        if (front == 3) {
            node = node->front;
        } else if (back == 3) {
            node = node->back;
        } else {
            return false;
        }
    }
    return !node || node->kind != kBspSolid;
}

// The receiving patch's first face: its plane, corners and the projection onto it from the light.
struct PatchFrame {
    const MeshFace* face = nullptr;
    Vector3 n, v0, v1, v2;
    float d = 0;
    Matrix4 projection;
};

// False when the patch receives nothing: no face, a face turned from the light, or the light in its plane.
bool FramePatch(const ShadowCall& call, const FaceGroupRecord& patch, PatchFrame* frame) {
    const MeshObject& receiverMesh = *call.receiver.mesh;
    if (!patch.faces.first) return false;
    const int faceIndex = patch.faces.first->data;
    if (faceIndex < 0 || faceIndex >= receiverMesh.faceCount) return false;
    const MeshFace& f = receiverMesh.faces[faceIndex];
    frame->face = &f;
    frame->n = f.worldNormal;
    frame->v0 = receiverMesh.vertices[f.vertexIndex[0]].worldPosition;
    frame->v1 = receiverMesh.vertices[f.vertexIndex[1]].worldPosition;
    frame->v2 = receiverMesh.vertices[f.vertexIndex[2]].worldPosition;
    const Vector3& n = frame->n;
    const Vector3& l = call.light;
    frame->d = -Dot(n, frame->v0);
    Plane plane{n.x, n.y, n.z, frame->d};
    plane.Normalize();
    frame->projection.SetShadowProjection(l.x, l.y, l.z, 1.0f, plane.a, plane.b, plane.c, plane.d);
    const Vector3 middle{(frame->v0.x + frame->v1.x + frame->v2.x) * kThird,
                         (frame->v0.y + frame->v1.y + frame->v2.y) * kThird,
                         (frame->v0.z + frame->v1.z + frame->v2.z) * kThird};
    if (Dot(n, Minus(middle, l)) >= 0) return false;
    // A light in the patch's plane projects nothing.
    return std::abs(Dot(n, l) + frame->d) >= kTiny;
}

// Flags the caster's vertices that project onto the patch's side, and its faces that touch one; false
// when none does.
bool FlagCaster(ShadowCall& call, const PatchFrame& frame) {
    MeshObject& caster = call.caster;
    const float distL = Dot(frame.n, call.light) + frame.d;
    bool flagged = false;
    for (int i = 0; i < caster.vertexCount; i++) {
        MeshVertex& v = caster.vertices[i];
        const float distV = Dot(frame.n, v.worldPosition) + frame.d;
        const float s = distV == distL ? 0.0f : -distL / (distV - distL);
        v.inGroup = s > kFlagLimit ? 1 : 0;
        flagged |= v.inGroup != 0;
    }
    if (!flagged) return false;
    for (int i = 0; i < caster.faceCount; i++) {
        MeshFace& face = caster.faces[i];
        if (face.group != 1) continue;
        face.attribute5 = 0;
        for (int c : face.vertexIndex) face.attribute5 |= caster.vertices[c].inGroup;
    }
    return true;
}

// Each patch starts again from the caster's own world positions: an earlier patch's projection must not
// move the vertices this one projects.
void ResetWorkVertices(ShadowCall& call) {
    const MeshObject& caster = call.caster;
    ShadowWork& work = call.work;
    for (int i = 0; i < caster.vertexCount; i++) {
        work.vertices[i].worldPosition = caster.vertices[i].worldPosition;
        work.vertices[i].position = caster.vertices[i].position;
        work.vertices[i].scratch = 0;
    }
}

// The flagged faces that the patch's shadow tree may cut, as triangles over the work vertices.
int CollectCasterTriangles(ShadowCall& call, const BspNode* root) {
    const MeshObject& caster = call.caster;
    ShadowWork& work = call.work;
    int count = 0;
    const int polygonRoom = static_cast<int>(work.polygons.size());
    for (int i = 0; i < caster.faceCount && count < polygonRoom; i++) {
        const MeshFace& face = caster.faces[i];
        if (face.group != 1 || face.attribute5 != 1) continue;
        PolyTriangle& p = work.polygons[count];
        p.a = static_cast<uint32_t>(face.vertexIndex[0]);
        p.b = static_cast<uint32_t>(face.vertexIndex[1]);
        p.c = static_cast<uint32_t>(face.vertexIndex[2]);
        for (int c = 0; c < 3; c++) p.vertex[c] = &work.vertices[face.vertexIndex[c]];
        if (!WhollyOutside(root, p)) count++;
    }
    return count;
}

int IndexOf(const ShadowWork& work, const MeshVertex* v) {
    return static_cast<int>(v - work.vertices.data());
}

// Cuts the triangles by the tree's planes and keeps (group 1) the pieces inside the solid, marking their
// vertices (scratch 1). Gives back the number of pieces; *inUse the work vertices in use, *kept the kept pieces.
int ClipToShadow(ShadowCall& call, BspNode* root, int count, int* inUse, int* kept) {
    ShadowWork& work = call.work;
    CsgContext& csg = call.csg;
    csg.CollectPlanes(root);
    csg.verticesInUse = call.caster.vertexCount;
    csg.flatVertices = work.vertices.data();
    csg.flatVertexCapacity = static_cast<int32_t>(work.vertices.size());
    count = csg.ClipByPlanes(0, work.polygons.data(), count, static_cast<int>(work.polygons.size()), -1.0f);
    *inUse = csg.verticesInUse;
    for (int i = 0; i < *inUse; i++) work.vertices[i].scratch = 0;
    *kept = 0;
    for (int i = 0; i < count; i++) {
        PolyTriangle& p = work.polygons[i];
        p.group = BspTriangleInSolid(root, &p) ? 1 : 0;
        if (p.group != 1) continue;
        ++*kept;
        for (const MeshVertex* v : p.vertex) work.vertices[IndexOf(work, v)].scratch = 1;
    }
    return count;
}

// Moves every marked vertex onto the patch's plane, noting how far it moved (a vertex the projection
// cannot place gets -infinity); gives back how many.
int ProjectMarkedVertices(ShadowCall& call, const PatchFrame& frame, int inUse) {
    ShadowWork& work = call.work;
    const Vector3& l = call.light;
    int moved = 0;
    for (int i = 0; i < inUse; i++) {
        MeshVertex& w = work.vertices[i];
        if (w.scratch != 1) continue;
        moved++;
        const Vector3 v = w.worldPosition;
        const float* m = frame.projection.m;
        const float qw = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
        if (qw == 0.0f) {
            work.depth[i] = -INFINITY;
            continue;
        }
        const Vector3 p{(v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12]) / qw,
                        (v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13]) / qw,
                        (v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]) / qw};
        work.depth[i] = Distance(p, l) - Distance(v, l);
        w.worldPosition = p;
    }
    return moved;
}

// A kept piece is drawn when each of its corners moved far enough onto the patch.
bool DrawnPiece(const ShadowWork& work, const PolyTriangle& p) {
    if (p.group != 1) return false;
    for (const MeshVertex* v : p.vertex)
        if (!(work.depth[IndexOf(work, v)] > kDepthLimit)) return false;
    return true;
}

// Writes the marked vertices, with the patch's texture coordinates, and the drawn pieces into the target.
void WriteShadow(ShadowCall& call, const PatchFrame& frame, int count, int inUse, Vector3 n1, Vector3 n2,
                 float along1, float along2) {
    ShadowWork& work = call.work;
    const MeshObject& receiverMesh = *call.receiver.mesh;
    const Vector2 t0 = receiverMesh.vertices[frame.face->vertexIndex[0]].uv;
    const Vector2 t1 = receiverMesh.vertices[frame.face->vertexIndex[1]].uv;
    const Vector2 t2 = receiverMesh.vertices[frame.face->vertexIndex[2]].uv;
    const float* ambient = call.r.ambient;
    for (int i = 0; i < inUse; i++) {
        const MeshVertex& w = work.vertices[i];
        if (w.scratch != 1) continue;
        const Vector3 p = w.worldPosition;
        const float s1 = Dot(n2, Minus(p, frame.v0)) / along1;
        const float s2 = Dot(n1, Minus(p, frame.v0)) / along2;
        call.target.SetVertexPosition(call.k, p.x, p.y, p.z);
        call.target.SetVertexUv(call.k, t0.u + s1 * (t1.u - t0.u) + s2 * (t2.u - t0.u),
                                t0.v + s1 * (t1.v - t0.v) + s2 * (t2.v - t0.v));
        call.target.SetVertexColor(call.k, ambient[0], ambient[1], ambient[2]);
        work.indexMap[i] = call.k++;
    }
    for (int i = 0; i < count; i++) {
        const PolyTriangle& p = work.polygons[i];
        if (!DrawnPiece(work, p)) continue;
        const int a = IndexOf(work, p.vertex[0]), b = IndexOf(work, p.vertex[1]), c = IndexOf(work, p.vertex[2]);
        call.target.SetTriangle(call.t++, static_cast<std::uint16_t>(work.indexMap[a]),
                                static_cast<std::uint16_t>(work.indexMap[c]),
                                static_cast<std::uint16_t>(work.indexMap[b]));
    }
}

// Projects the kept pieces onto the patch and adds them to the target, or ends the shadow when they do
// not fit.
void ProjectOntoPatch(ShadowCall& call, const PatchFrame& frame, int count, int inUse) {
    // The receiver's frame maps a projected point to the patch's texture coordinates.
    const Vector3 n1 = Normalised(Cross(Minus(frame.v1, frame.v0), frame.n));
    const Vector3 n2 = Normalised(Cross(Minus(frame.v2, frame.v0), frame.n));
    const float along1 = Dot(n2, Minus(frame.v1, frame.v0));
    const float along2 = Dot(n1, Minus(frame.v2, frame.v0));
    if (std::abs(along1) <= kTiny || std::abs(along2) <= kTiny) return;
    const int newVertices = ProjectMarkedVertices(call, frame, inUse);
    int newTriangles = 0;
    for (int i = 0; i < count; i++) newTriangles += DrawnPiece(call.work, call.work.polygons[i]);
    // What does not fit the target ends the shadow here.
    if (call.k + newVertices > call.target.vertexCapacity ||
        3 * (call.t + newTriangles) > call.target.indexCapacity) {
        Trace("DrawShadows: the shadow does not fit its geometry");
        call.full = true;
        return;
    }
    WriteShadow(call, frame, count, inUse, n1, n2, along1, along2);
}

// Steps through the shadow of one patch; adds its vertices and triangles to the target.
void ShadePatch(ShadowCall& call, const FaceGroupRecord& patch) {
    PatchFrame frame;
    if (!FramePatch(call, patch, &frame) || !FlagCaster(call, frame)) return;
    ResetWorkVertices(call);
    CsgContext& csg = call.csg;
    const Vector3& l = call.light;
    BspNode* root = csg.BuildShadowBsp(call.receiver.mesh, patch.rings, -1.0f, 1.0f, l.x, l.y, l.z);
    if (!root) return;
    const int candidates = CollectCasterTriangles(call, root);
    if (candidates > 0) {
        int inUse = 0, kept = 0;
        const int count = ClipToShadow(call, root, candidates, &inUse, &kept);
        if (kept > 0) ProjectOntoPatch(call, frame, count, inUse);
    }
    csg.planeList.Clear();
    csg.FreeTree();
}

void AddBatch(ShadowCall& call, const ShadowGroup& group) {
    if (call.t <= call.tAtLastBatch) return;
    RenderBatch& batch = call.target.batches.AddLast()->data;
    batch.firstIndex = 3 * call.tAtLastBatch;
    batch.endIndex = 3 * call.t;
    batch.firstVertex = -1;
    batch.vertexEnd = -1;
    batch.texture = group.texture;
    batch.texture2 = 0;
    // A face without a lightmap has the value -1, which names no page.
    batch.lightmapPage = group.lightmapValue >= 0 ? group.lightmapValue : 0;
    batch.lightmapPage2 = 0;
    batch.blendKind = 0;
    call.tAtLastBatch = call.t;
}

// Places the caster in the world (its vertices' world positions) and gives back its world transform.
Matrix4 PlaceCaster(MeshObject& caster) {
    Matrix4 world;
    world.RotateEuler(caster.rotation.x, caster.rotation.y, caster.rotation.z);
    const Matrix4 normals = world;
    world.Translate(caster.position.x, caster.position.y, caster.position.z);
    caster.TransformToWorld(&world, &normals);
    return world;
}

// The faces turned away from the light (group 1) are those whose shadows are drawn.
void MarkCastingFaces(MeshObject& caster, Vector3 l) {
    for (int i = 0; i < caster.faceCount; i++) {
        MeshFace& face = caster.faces[i];
        Vector3 g{};
        for (int c : face.vertexIndex) {
            const Vector3& p = caster.vertices[c].worldPosition;
            g = {g.x + p.x, g.y + p.y, g.z + p.z};
        }
        g = {g.x * kThird, g.y * kThird, g.z * kThird};
        face.group = Dot(Minus(g, l), face.worldNormal) < 0 ? 0 : 1;
    }
}

// The five points of the volume the receiver's tree is asked for: the caster's far side from the light and
// four rays from the light past its rim. False when the light sits on the caster's place.
bool ShadowVolume(Vector3 o, Vector3 l, float radius, Vector3 points[5]) {
    Vector3 d = Minus(l, o);
    if (!(d.Length() > kTiny)) return false;
    d.Normalize();
    Vector3 p1, p2;
    p1.SetPerpendicular(d.x, d.y, d.z, 0);
    p2.SetPerpendicular(d.x, d.y, d.z, 1);
    points[0] = {o.x + radius * d.x, o.y + radius * d.y, o.z + radius * d.z};
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < 4; i++) {
        const float s1 = signs[i][0] * radius * 0.5f, s2 = signs[i][1] * radius * 0.5f;
        const Vector3 rim{o.x + s1 * p1.x + s2 * p2.x, o.y + s1 * p1.y + s2 * p2.y, o.z + s1 * p1.z + s2 * p2.z};
        const Vector3 out = Normalised(Minus(rim, l));
        points[i + 1] = {o.x + kQueryReach * out.x, o.y + kQueryReach * out.y, o.z + kQueryReach * out.z};
    }
    return true;
}

// The patches grouped by texture and lightmap value itself, so that no two drawing states share a group.
std::vector<ShadowGroup> GroupPatches(const List<FaceGroupRecord*>* patches) {
    std::vector<ShadowGroup> groups;
    for (auto* node = patches ? patches->first : nullptr; node; node = node->next) {
        FaceGroupRecord* patch = node->data;
        auto found = std::find_if(groups.begin(), groups.end(), [&](const ShadowGroup& g) {
            return g.texture == patch->texture && g.lightmapValue == patch->attribute3Minus1;
        });
        if (found == groups.end()) {
            groups.push_back({patch->texture, patch->attribute3Minus1, {}});
            found = groups.end() - 1;
        }
        found->patches.push_back(patch);
    }
    return groups;
}

}  // namespace

void SolveQuadratic(float a, float b, float c, float* root1, float* root2, float* discriminant) {
    *discriminant = b * b - a * c * 4.0f;
    if (*discriminant < 0.0f || a == 0.0f) return;
    const float root = std::sqrt(*discriminant);
    *root1 = (root - b) / (2.0f * a);
    *root2 = (-b - root) / (2.0f * a);
}

void Renderer::DrawShadows(int light, MeshObject* caster, MeshInstance* receiver) {
    RenderGeometry* target = shadowGeometry;
    if (!target || !caster || !receiver || !receiver->mesh) return;
    target->batches.Clear();
    target->batched = 0;
    if (light < 0 || light >= kLights || lights[light].directional) {
        Trace("DrawShadows: the light is no point light");
        EmptyTarget(*target);
        return;
    }
    const Vector3 l{lights[light].x, lights[light].y, lights[light].z};

    receiver->UpdateWorld();
    for (MeshObject* mesh : {caster, receiver->mesh}) {
        if (mesh->boundingRadius < 0) mesh->boundingRadius = mesh->BoundingRadius();
    }
    const Matrix4 world = PlaceCaster(*caster);
    SetWorldMatrix(Matrix4());
    MarkCastingFaces(*caster, l);

    ShadowWork& work = Work();
    work.Fit(*caster);
    SetState(kStateBlending, kBlendOff);
    SetState(kStateLighting, kStateOff);

    Vector3 points[5];
    if (!ShadowVolume({world.m[12], world.m[13], world.m[14]}, l, caster->boundingRadius, points)) {
        EmptyTarget(*target);
        return;
    }
    List<FaceGroupRecord*>* patches = receiver->tree.Query(points, receiver->world);

    target->LockVertices();
    target->LockIndices();
    for (int i = 0; i < caster->vertexCount; i++) {
        work.vertices[i] = MeshVertex{};
        work.vertices[i].position = caster->vertices[i].position;
        work.vertices[i].worldPosition = caster->vertices[i].worldPosition;
    }
    const std::vector<ShadowGroup> groups = GroupPatches(patches);

    ShadowCall call{*this, *target, *caster, *receiver, l, work, {}};
    for (const ShadowGroup& group : groups) {
        for (FaceGroupRecord* patch : group.patches) {
            if (call.full) break;
            ShadePatch(call, *patch);
            AddBatch(call, group);
        }
    }

    target->UnlockVertices();
    target->UnlockIndices();
    target->batched = 1;
    target->vertexCount = call.k;
    target->indexCount = 3 * call.t;
    if (call.t > 0 && options.Get(kOptionShadowsDraw) != 0) {
        SetState(kStateDepthBias, kSlopeBiasState);
        currentObject = target;
        DrawCurrentObject();
        SetState(kStateDepthBias, 0);
    }
}
