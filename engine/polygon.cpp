/*
 * Edits polygons kept as lists of vertex indices: copying them, splicing a hole ring into an outer
 * ring through a bridge vertex, and dropping vertices that add no turn. RecordArray gathers
 * directed triangle edges and cancels each against its reverse, so records keeps only edges whose
 * reverse has not been seen.
 */
#include "engine/polygon.h"

#include <algorithm>
#include <cmath>

void CopyIndexList(List<int32_t>* destination, List<int32_t>* source) {
    destination->Clear();
    for (ListNode<int32_t>* node = source->First(); node; node = source->Next()) {
        destination->AddLast(node->data);
    }
}

void SpliceHoleIntoPolygon(List<int32_t>* outer, int32_t i, List<int32_t>* hole, int32_t j) {
    const int32_t n = hole->count;
    if (outer->count == 0 || n == 0 || i < 0 || i >= outer->count) return;
    // j is wrapped into range, so with n = 3 a j of -1 or 5 both give 2.
    j = ((j % n) + n) % n;
    std::vector<int32_t> ring;
    for (ListNode<int32_t>* node = hole->first; node; node = node->next) ring.push_back(node->data);
    ListNode<int32_t>* bridge = outer->At(i);
    const int32_t v = bridge->data;
    outer->cursor = bridge;
    // n + 1 hole entries are inserted, the starting one twice, followed by v again; for n = 3 and
    // j = 1 the insertions are hole entries 1, 2, 0, 1, then v.
    for (int32_t k = 0; k <= n; k++) outer->InsertAfterCursor(ring[(j + k) % n]);
    outer->InsertAfterCursor(v);
}

namespace {

float Distance(const Vector3& a, const Vector3& b) {
    return a.Sub(b.x, b.y, b.z).Length();
}

}  // namespace

void RemoveCollinearVertices(List<int32_t>* polygon, const MeshVertex* vertices) {
    int32_t i = 0;
    // i only advances when the vertex stays, so after a removal the same index is checked against
    // its new neighbours. A polygon of one or two vertices is emptied, because prev and next then
    // coincide.
    while (i < polygon->count) {
        const int32_t count = polygon->count;
        const Vector3 prev = vertices[polygon->At((count + i - 1) % count)->data].position;
        const Vector3 next = vertices[polygon->At((i + 1) % count)->data].position;
        ListNode<int32_t>* node = polygon->At(i);
        const Vector3 cur = vertices[node->data].position;
        bool remove;
        if (Distance(next, cur) < 0.00001f || Distance(prev, next) < 0.00001f) {
            remove = true;
        } else {
            const float toPrevLength = Distance(prev, cur);
            const float toNextLength = Distance(next, cur);
            if (toPrevLength <= 0.0f) {
                // prev coincides with cur: no direction to compare, so cur stays.
                remove = false;
            } else {
                Vector3 toPrev = prev.Sub(cur.x, cur.y, cur.z);
                Vector3 toNext = next.Sub(cur.x, cur.y, cur.z);
                toPrev.Normalize();
                toNext.Normalize();
                // Straight runs and spikes alike; the tolerance shrinks as the edges grow.
                const float c = std::fabs(toPrev.Dot(toNext.x, toNext.y, toNext.z));
                // With two edges of length 1, cur is removed once the cosine's magnitude exceeds
                // 0.999995.
                remove = c > 1.0f - 0.00001f / (toPrevLength + toNextLength);
            }
        }
        if (remove) {
            polygon->cursor = node;
            polygon->RemoveAtCursor();
        } else {
            i++;
        }
    }
}

void RecordArray::Take(int32_t index) {
    // An index out of range is ignored.
    if (index < 0 || index >= static_cast<int32_t>(records.size())) return;
    discarded.push_back(records[index]);
    records.erase(records.begin() + index);
}

void RecordArray::AddFaceEdges(const MeshFace& face) {
    for (int k = 0; k < 3; k++) {
        const int32_t a = face.vertexIndex[k], b = face.vertexIndex[(k + 1) % 3];
        auto reverse = std::find_if(records.begin(), records.end(),
                                    [&](const EdgeRecord& r) { return r.from == b && r.to == a; });
        // A recorded reverse edge b to a means the two faces share this edge: the earlier record
        // moves to discarded, and this one is not recorded.
        if (reverse != records.end()) {
            Take(static_cast<int32_t>(reverse - records.begin()));
        } else {
            records.push_back({a, b, 0});
        }
    }
}
