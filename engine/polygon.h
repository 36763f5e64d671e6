#pragma once

#include <cstdint>
#include <vector>

#include "engine/list.h"
#include "engine/mesh.h"

// Polygons held as lists of vertex indices in outline order; the outline closes from the last entry
// back to the first.

// One ring of a polygon, with the bridge that joined it to the outer ring.
struct PolyContour {
    List<int32_t> indices;
    // Position of the bridge's vertex in the joined ring, and in this ring.
    int32_t joinedBridge = 0;
    int32_t ringBridge = 0;
};

// Clears the destination and appends the source's values in order (walking with its cursor).
void CopyIndexList(List<int32_t>* destination, List<int32_t>* source);
// Joins the hole into the outline through the bridge outer[i] - hole[j]: after outer[i] come
// hole[j .. n-1], hole[0 .. j] and outer[i] again, so both bridge ends appear twice.
void SpliceHoleIntoPolygon(List<int32_t>* outer, int32_t i, List<int32_t>* hole, int32_t j);
// Drops entries that lie on a straight run or a spike of the outline, or coincide with a neighbour.
void RemoveCollinearVertices(List<int32_t>* polygon, const MeshVertex* vertices);

struct EdgeRecord {
    int32_t from = 0;
    int32_t to = 0;
    int32_t used = 0;
};

// Directed edges of a face set: the working array, and the records taken out of it.
struct RecordArray {
    std::vector<EdgeRecord> records;
    std::vector<EdgeRecord> discarded;

    // Moves records[index] to the end of the discard array; nothing for an index outside the array.
    void Take(int32_t index);
    // Adds the face's three edges; an edge whose reverse is already listed lies inside the face set and
    // takes that record out, so that the faces added leave their outline.
    void AddFaceEdges(const MeshFace& face);
};
