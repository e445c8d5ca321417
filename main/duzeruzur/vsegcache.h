// SegmentCache: a quadtree of 2-D line segments that finds a stored segment
// crossing a query segment (outline overlap tests, the outline tracer's
// splitting of crossing edges). Built once, queried many times, changed by
// AddSegment and Remove while a tracer works; one thread at a time.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "duzeruzur/vquad.h"
#include "scene/types/datatypes.h"

class SegmentCache {
public:
  SegmentCache() = default;
  SegmentCache(const SegmentCache&) = delete;
  SegmentCache& operator=(const SegmentCache&) = delete;
  ~SegmentCache() { Clear(); }

  // Grows the bounds by the points, makes a new root over them and holds
  // the n - 1 segments between consecutive points (fewer than 2 points:
  // the root only).
  void AddPolyline(const Point* points, int n);
  // Holds n segments from points[pairs[2i]] to points[pairs[2i + 1]] under
  // a new root over the current bounds, which the caller sets first to
  // cover them (a query stops at a node whose bounds are empty).
  void AddSegmentPairs(const Point* points, const int32_t* pairs, int n);
  // Appends a segment and, with `insert`, enters it under the root; its
  // index.
  int AddSegment(Point start, Point end, int insert);
  void Insert(int i, QuadNode* node);
  // Takes segment i out of every bucket at or below node that holds it.
  void Remove(int i, QuadNode* node);
  // The first stored segment that crosses the query from (x0, y0) to
  // (x1, y1), -1 for none; *t (when t is not null) the crossing's place
  // along the query, 0 at its start and 1 at its end. With skipShared, a
  // segment that shares an end point exactly with the query does not
  // count; parallel segments never cross.
  int FindCrossing(const QuadNode* node, double* t, int skipShared, double x0, double y0, double x1,
                   double y1) const;
  // Frees the nodes, buckets and both tables.
  void Clear();

  QuadNode* root = nullptr;
  QuadPool pool;
  double bounds[4] = {1e30, 1e30, -1e30, -1e30};
  Tab<Point> starts;
  Tab<Point> ends;

private:
  void SegmentBox(int i, double box[4]) const;
  void NewRoot();
};
