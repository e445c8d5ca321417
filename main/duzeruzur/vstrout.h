// The outline tracer: the edges of a mesh in a camera's coordinates become
// the outlines of the mesh on that camera's image plane. Edges are cut at a
// near plane and projected, crossing edges are split where they cross, and
// then the outer boundary of what is left is walked again and again, one
// closed polygon per separate piece; holes inside a piece are not traced.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "scene/types/datatypes.h"

// One traced polygon; the caller owns and frees it.
struct Outline {
  int64_t id = -1;
  Tab<Point> points;  // walking order; the last repeats where the walk closed
  double bounds[4] = {1e30, 1e30, -1e30, -1e30};  // filled by the user on first need
  int32_t boundsValid = 0;
};

struct TracerEdge {
  int32_t first, second;
};
struct TracerIncidence {
  int32_t point, edge;
};

// Working state, reusable between calls; its tables keep their storage.
struct OutlineTracer {
  Tab<Point> points;
  Tab<int32_t> pointOrder;  // indices of points ascending by x, then y
  Tab<uint8_t> visited;
  Tab<TracerEdge> edges;
  Tab<uint8_t> drop;
  Tab<TracerIncidence> incidence;
};

// vertices: camera coordinates (the camera looks along -z); edgeList: two
// vertex indices per edge. Each traced outline is appended to `outlines`.
// The near plane lies at z = -|near|.
void TraceOutlines(OutlineTracer* tracer, const Tab<FVector>& vertices, const Tab<int32_t>& edgeList,
                   Tab<Outline*>* outlines, double near);
// The index of (x, y) in tracer->points, appended when new.
int FindOrAddPoint(OutlineTracer* tracer, double x, double y);
// Fills the outline's bounds when they are not valid yet.
void OutlineBounds(Outline* outline);
void FreeOutlines(Tab<Outline*>* outlines);
// The winding number of (x, y) around the segments between consecutive
// points (the polyline as given; closed only when its last point repeats
// its first).
int WindingAround(const Tab<Point>& points, double x, double y);
