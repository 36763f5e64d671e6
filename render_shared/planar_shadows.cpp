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

// Steps through the shadow of one patch; adds its vertices and triangles to the target.
void ShadePatch(ShadowCall& call, const FaceGroupRecord& patch) {
    MeshObject& caster = call.caster;
    const MeshObject& receiverMesh = *call.receiver.mesh;
    if (!patch.faces.first) return;
    const int faceIndex = patch.faces.first->data;
    if (faceIndex < 0 || faceIndex >= receiverMesh.faceCount) return;
    const MeshFace& f = receiverMesh.faces[faceIndex];
    const Vector3 n = f.worldNormal;
    const Vector3 v0 = receiverMesh.vertices[f.vertexIndex[0]].worldPosition;
    const Vector3 v1 = receiverMesh.vertices[f.vertexIndex[1]].worldPosition;
    const Vector3 v2 = receiverMesh.vertices[f.vertexIndex[2]].worldPosition;
    const Vector3& l = call.light;

    const float d = -Dot(n, v0);
    Plane plane{n.x, n.y, n.z, d};
    plane.Normalize();
    Matrix4 projection;
    projection.SetShadowProjection(l.x, l.y, l.z, 1.0f, plane.a, plane.b, plane.c, plane.d);
    const float distL = Dot(n, l) + d;
    const Vector3 middle{(v0.x + v1.x + v2.x) * kThird, (v0.y + v1.y + v2.y) * kThird,
                         (v0.z + v1.z + v2.z) * kThird};
    if (Dot(n, Minus(middle, l)) >= 0) return;
    // A light in the patch's plane projects nothing.
    if (std::abs(distL) < kTiny) return;

    bool flagged = false;
    for (int i = 0; i < caster.vertexCount; i++) {
        MeshVertex& v = caster.vertices[i];
        const float distV = Dot(n, v.worldPosition) + d;
        const float s = distV == distL ? 0.0f : -distL / (distV - distL);
        v.inGroup = s > kFlagLimit ? 1 : 0;
        flagged |= v.inGroup != 0;
    }
    if (!flagged) return;
    for (int i = 0; i < caster.faceCount; i++) {
        MeshFace& face = caster.faces[i];
        if (face.group != 1) continue;
        face.attribute5 = 0;
        for (int c : face.vertexIndex) face.attribute5 |= caster.vertices[c].inGroup;
    }

    // Each patch starts again from the caster's own world positions: an earlier patch's projection
    // must not move the vertices this one projects.
    ShadowWork& work = call.work;
    for (int i = 0; i < caster.vertexCount; i++) {
        work.vertices[i].worldPosition = caster.vertices[i].worldPosition;
        work.vertices[i].position = caster.vertices[i].position;
        work.vertices[i].scratch = 0;
    }
    CsgContext& csg = call.csg;
    BspNode* root = csg.BuildShadowBsp(call.receiver.mesh, patch.rings, -1.0f, 1.0f, l.x, l.y, l.z);
    if (!root) return;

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
    if (count > 0) {
        csg.CollectPlanes(root);
        csg.verticesInUse = caster.vertexCount;
        csg.flatVertices = work.vertices.data();
        csg.flatVertexCapacity = static_cast<int32_t>(work.vertices.size());
        count = csg.ClipByPlanes(0, work.polygons.data(), count, polygonRoom, -1.0f);
        const int inUse = csg.verticesInUse;
        for (int i = 0; i < inUse; i++) work.vertices[i].scratch = 0;
        auto indexOf = [&](const MeshVertex* v) { return static_cast<int>(v - work.vertices.data()); };
        int kept = 0;
        for (int i = 0; i < count; i++) {
            PolyTriangle& p = work.polygons[i];
            p.group = BspTriangleInSolid(root, &p) ? 1 : 0;
            if (p.group != 1) continue;
            kept++;
            for (const MeshVertex* v : p.vertex) work.vertices[indexOf(v)].scratch = 1;
        }

        // The receiver's frame maps a projected point to the patch's texture coordinates.
        const Vector3 n1 = Normalised(Cross(Minus(v1, v0), n));
        const Vector3 n2 = Normalised(Cross(Minus(v2, v0), n));
        const float along1 = Dot(n2, Minus(v1, v0));
        const float along2 = Dot(n1, Minus(v2, v0));
        if (kept > 0 && std::abs(along1) > kTiny && std::abs(along2) > kTiny) {
            const Vector2 t0 = receiverMesh.vertices[f.vertexIndex[0]].uv;
            const Vector2 t1 = receiverMesh.vertices[f.vertexIndex[1]].uv;
            const Vector2 t2 = receiverMesh.vertices[f.vertexIndex[2]].uv;
            int newVertices = 0;
            for (int i = 0; i < inUse; i++) {
                MeshVertex& w = work.vertices[i];
                if (w.scratch != 1) continue;
                newVertices++;
                const Vector3 v = w.worldPosition;
                const float* m = projection.m;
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
            int newTriangles = 0;
            for (int i = 0; i < count; i++) {
                const PolyTriangle& p = work.polygons[i];
                if (p.group != 1) continue;
                bool near = true;
                for (const MeshVertex* v : p.vertex) near = near && work.depth[indexOf(v)] > kDepthLimit;
                newTriangles += near;
            }
            // What does not fit the target ends the shadow here.
            if (call.k + newVertices > call.target.vertexCapacity ||
                3 * (call.t + newTriangles) > call.target.indexCapacity) {
                Trace("DrawShadows: the shadow does not fit its geometry");
                call.full = true;
            } else {
                const float* ambient = call.r.ambient;
                for (int i = 0; i < inUse; i++) {
                    const MeshVertex& w = work.vertices[i];
                    if (w.scratch != 1) continue;
                    const Vector3 p = w.worldPosition;
                    const float s1 = Dot(n2, Minus(p, v0)) / along1;
                    const float s2 = Dot(n1, Minus(p, v0)) / along2;
                    call.target.SetVertexPosition(call.k, p.x, p.y, p.z);
                    call.target.SetVertexUv(call.k, t0.u + s1 * (t1.u - t0.u) + s2 * (t2.u - t0.u),
                                            t0.v + s1 * (t1.v - t0.v) + s2 * (t2.v - t0.v));
                    call.target.SetVertexColor(call.k, ambient[0], ambient[1], ambient[2]);
                    work.indexMap[i] = call.k++;
                }
                for (int i = 0; i < count; i++) {
                    const PolyTriangle& p = work.polygons[i];
                    if (p.group != 1) continue;
                    const int a = indexOf(p.vertex[0]), b = indexOf(p.vertex[1]), c = indexOf(p.vertex[2]);
                    if (!(work.depth[a] > kDepthLimit && work.depth[b] > kDepthLimit &&
                          work.depth[c] > kDepthLimit))
                        continue;
                    call.target.SetTriangle(call.t++, static_cast<std::uint16_t>(work.indexMap[a]),
                                            static_cast<std::uint16_t>(work.indexMap[c]),
                                            static_cast<std::uint16_t>(work.indexMap[b]));
                }
            }
        }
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
    Matrix4 world;
    world.RotateEuler(caster->rotation.x, caster->rotation.y, caster->rotation.z);
    const Matrix4 normals = world;
    world.Translate(caster->position.x, caster->position.y, caster->position.z);
    SetWorldMatrix(Matrix4());
    caster->TransformToWorld(&world, &normals);

    for (int i = 0; i < caster->faceCount; i++) {
        MeshFace& face = caster->faces[i];
        Vector3 g{};
        for (int c : face.vertexIndex) {
            const Vector3& p = caster->vertices[c].worldPosition;
            g = {g.x + p.x, g.y + p.y, g.z + p.z};
        }
        g = {g.x * kThird, g.y * kThird, g.z * kThird};
        face.group = Dot(Minus(g, l), face.worldNormal) < 0 ? 0 : 1;
    }

    ShadowWork& work = Work();
    work.Fit(*caster);
    SetState(kStateBlending, kStateOff);
    SetState(kStateLighting, kStateOff);

    const Vector3 o{world.m[12], world.m[13], world.m[14]};
    Vector3 d = Minus(l, o);
    if (!(d.Length() > kTiny)) {
        EmptyTarget(*target);
        return;
    }
    d.Normalize();
    Vector3 p1, p2;
    p1.SetPerpendicular(d.x, d.y, d.z, 0);
    p2.SetPerpendicular(d.x, d.y, d.z, 1);
    const float radius = caster->boundingRadius;
    Vector3 points[5];
    points[0] = {o.x + radius * d.x, o.y + radius * d.y, o.z + radius * d.z};
    const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
    for (int i = 0; i < 4; i++) {
        const float s1 = signs[i][0] * radius * 0.5f, s2 = signs[i][1] * radius * 0.5f;
        const Vector3 rim{o.x + s1 * p1.x + s2 * p2.x, o.y + s1 * p1.y + s2 * p2.y,
                          o.z + s1 * p1.z + s2 * p2.z};
        const Vector3 out = Normalised(Minus(rim, l));
        points[i + 1] = {o.x + kQueryReach * out.x, o.y + kQueryReach * out.y, o.z + kQueryReach * out.z};
    }
    List<FaceGroupRecord*>* patches = receiver->tree.Query(points, receiver->world);

    target->LockVertices();
    target->LockIndices();
    for (int i = 0; i < caster->vertexCount; i++) {
        work.vertices[i] = MeshVertex{};
        work.vertices[i].position = caster->vertices[i].position;
        work.vertices[i].worldPosition = caster->vertices[i].worldPosition;
    }

    // Grouped by the pair itself, so that no two drawing states share a group.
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
        SetState(kStateDepthBias, kStateOff);
    }
}
