// The edge-point quadtree: see the header.
#include "duzeruzur/vedgecache.h"

#include <algorithm>

void EdgeCache::Build(const Point* pts, int n, double r) {
  radius = r;
  for (int i = 0; i < n; ++i) {
    bounds[0] = std::min(bounds[0], pts[i].x), bounds[1] = std::min(bounds[1], pts[i].y);
    bounds[2] = std::max(bounds[2], pts[i].x), bounds[3] = std::max(bounds[3], pts[i].y);
  }
  // Without points the bounds stay inverted and are left alone; one point at (2, 3) with r = 1
  // gives 1, 2, 3, 4.
  if (bounds[0] <= bounds[2] && bounds[1] <= bounds[3]) {
    bounds[0] -= r, bounds[1] -= r;
    bounds[2] += r, bounds[3] += r;
  }
  root = pool.NewNode(bounds, 0);
  // The table is filled before the first Insert because the box callback reads points by index,
  // again for older entries when a leaf splits.
  points.SetCount(n);
  for (int i = 0; i < n; ++i) points[i] = pts[i];
  for (int i = 0; i < n; ++i) Insert(i, root);
}

void EdgeCache::Insert(int i, QuadNode* node) {
  QuadInsert(&pool, node, i, [this](int e, double* box) {
    const Point& p = points[e];
    box[0] = p.x - radius, box[1] = p.y - radius, box[2] = p.x + radius, box[3] = p.y + radius;
  });
}

// One path is enough while *best2 is at most radius squared: a point whose square crosses a
// midline stays at the node or goes to both sides, so the walk meets it.
int EdgeCache::FindNearest(const QuadNode* node, double* best2, double x, double y) const {
  int found = -1;
  for (; node; node = node->child[QuadChildAt(node, x, y)]) {
    for (const QuadBucket* b = node->head; b; b = b->next) {
      for (int s = 0; s < kQuadBucketSize && b->entry[s] >= 0; ++s) {
        const Point& p = points[b->entry[s]];
        const double d2 = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        if (d2 < *best2) *best2 = d2, found = b->entry[s];
      }
    }
  }
  return found;
}

void EdgeCache::Free() {
  pool.Free();
  root = nullptr;
  points = Tab<Point>();
}
