// Splitting a mesh's faces: selected faces at their centroids, and edges
// between selected vertices at their midpoints. New vertices take the blend
// of their sources' normals (renormalised), texture coordinates and vertex
// colours (per byte, halves to even) where the mesh has those lists; the
// original-number lists get no entries for them.
//
// Afterwards every new vertex is selected as well and the face selection is
// exactly the faces whose three vertices are selected. Neither updates the
// bounding box. Writes belong to the caller's hold.
#pragma once

class QilI;

// Each selected face {p, q, r} becomes {p, q, m}, {q, r, m}, {r, p, m}
// around its new centroid m, all three edges shown; the first keeps the
// face's number, the other two are appended.
void SubdivideMeshFacets(QilI* scene, int mesh);
// A face with all three vertices selected becomes four faces through the
// midpoints of its edges, each keeping the face's edge flags; otherwise its
// first edge (p-q, q-r, r-p) with both ends selected is split in two, the
// new inner edge hidden. An edge shared by faces gets one midpoint.
void SubdivideMeshEdges(QilI* scene, int mesh);
