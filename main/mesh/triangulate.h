// Faces for a mesh from its vertices alone: the vertices (all, or the
// selected ones) projected straight onto the plane of a view and joined by
// their 2-D Delaunay triangulation, built by inserting the points one at a
// time into a triangulation that starts from one large enclosing triangle,
// whose corners count as infinitely far away so that the faces fill the
// points' whole convex hull.
#pragma once

#include <array>
#include <vector>

#include "core/transform.h"
#include "scene/types/datatypes.h"

class QilI;

// The triangles of points[c] for the numbers c in `candidates`, each
// counter-clockwise (x right, y up). Points closer than 1e-5 of the
// points' extent to the one sorting before them (by x, then y, then
// number) are left out, as are points with NaN or infinite coordinates and
// a point that no triangle holds; fewer than three distinct points give
// none.
std::vector<std::array<int, 3>> TriangulatePoints(const std::vector<Point>& points, std::vector<int> candidates);

// Seen through `view` (view to world; x right, y up, depth ignored) at the
// frame: with no selected vertex, every vertex takes part and the mesh's
// faces and face selection are replaced; with a vertex selection, only the
// selected vertices take part and the new faces follow the existing ones.
// New faces have flags 7. Belongs to the caller's hold.
void TriangulateMesh(QilI* scene, int mesh, int frame, const Transform& view);
