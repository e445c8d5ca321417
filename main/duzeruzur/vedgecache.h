// EdgeCache: a quadtree of 2-D points, each entered with the square of a
// fixed radius around it, that finds the stored point nearest a position
// within the radius in one root-to-leaf walk (the matte adjustment's nearest
// edge pixel). Built once, queried many times, freed whole.
#pragma once

#include "core/base/tab.h"
#include "duzeruzur/vquad.h"
#include "scene/types/datatypes.h"

class EdgeCache {
public:
  EdgeCache() = default;
  EdgeCache(const EdgeCache&) = delete;
  EdgeCache& operator=(const EdgeCache&) = delete;
  ~EdgeCache() { Free(); }

  // Bounds of the points widened by the radius (when there are any), the
  // root over them, and every point entered.
  void Build(const Point* points, int n, double radius);
  void Insert(int i, QuadNode* node);
  // The index of the nearest point strictly closer than sqrt(*best2), with
  // *best2 lowered to its squared distance; -1 when none.
  int FindNearest(const QuadNode* node, double* best2, double x, double y) const;
  void Free();

  double radius = 0;
  QuadNode* root = nullptr;
  QuadPool pool;
  double bounds[4] = {1e30, 1e30, -1e30, -1e30};
  Tab<Point> points;
};
