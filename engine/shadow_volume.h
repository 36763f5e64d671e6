#pragma once

#include <cstdint>

#include "engine/bsp.h"
#include "engine/maths.h"

// The pool that shadow trees built from outline rings keep their edge records in: records are
// marked with codes instead of being moved between lists.

// The triangle (q, a, b) lies in the plane through the light and the edge a -> b.
struct ShadowEdgeRecord {
    Vector3 q;
    Vector3 a;
    Vector3 b;
    Vector3 normal;
    // The subtree the record still belongs to; -1 once it has become a splitting plane.
    int32_t code = 0;
};

constexpr int32_t kShadowPoolSize = 512;

struct ShadowPool {
    ShadowEdgeRecord records[kShadowPoolSize];
    int32_t count = 0;
};

// The one pool that CsgContext::BuildShadowBsp uses.
ShadowPool* GetShadowPool();

bool PoolRecordBelongs(int32_t side, uint32_t depth, int32_t code);
// Builds the subtree of the records that belong at this depth and side (-1 at the root, 0 back,
// 1 front); null when none does.
BspNode* BuildPoolBsp(ShadowPool* pool, int32_t count, float splitScale, uint32_t depth, int32_t side);
// Sorts record `index` by the plane for the next depth, cutting it when the plane crosses it; the
// pieces on the far side are appended to the pool while it has room.
void SplitPoolRecord(ShadowPool* pool, int32_t index, float splitScale, const BspNode& plane, uint32_t depth,
                     int32_t* frontCount, int32_t* backCount);
