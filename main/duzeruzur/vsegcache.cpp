// The segment quadtree: see the header.
#include "duzeruzur/vsegcache.h"

#include <algorithm>

namespace {

void Grow(double* b, const Point& p) {
  b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y);
  b[2] = std::max(b[2], p.x), b[3] = std::max(b[3], p.y);
}

// Touching boxes count as overlapping, so horizontal and vertical segments, whose boxes have no
// height or width, are still found.
bool Overlap(const double* a, const double* b) {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// The quadrant bit of a point: below the centre 1 (left) or 2, else 4 or 8.
int QuadrantBit(double x, double y, double cx, double cy) { return y < cy ? (x < cx ? 1 : 2) : (x < cx ? 4 : 8); }

}  // namespace

void SegmentCache::SegmentBox(int i, double box[4]) const {
  const Point &s = starts[i], &e = ends[i];
  box[0] = std::min(s.x, e.x), box[1] = std::min(s.y, e.y);
  box[2] = std::max(s.x, e.x), box[3] = std::max(s.y, e.y);
}

void SegmentCache::NewRoot() { root = pool.NewNode(bounds, 0); }

// Replaces the stored segments with an open chain: 4 points give the 3 segments 0-1, 1-2 and 2-3,
// and fewer than 2 points give none. The bounds must grow before NewRoot, which builds the root
// from them.
void SegmentCache::AddPolyline(const Point* points, int n) {
  for (int i = 0; i < n; ++i) Grow(bounds, points[i]);
  NewRoot();
  starts.Clear();
  ends.Clear();
  for (int i = 0; i + 1 < n; ++i) {
    starts.Add(points[i]);
    ends.Add(points[i + 1]);
  }
  for (int i = 0; i < starts.Count(); ++i) Insert(i, root);
}

// Each pair holds two indices into points. Unlike AddPolyline this leaves bounds alone, so the
// root covers whatever they held before.
void SegmentCache::AddSegmentPairs(const Point* points, const int32_t* pairs, int n) {
  starts.Clear();
  ends.Clear();
  for (int i = 0; i < n; ++i) {
    starts.Add(points[pairs[2 * i]]);
    ends.Add(points[pairs[2 * i + 1]]);
  }
  NewRoot();
  for (int i = 0; i < n; ++i) Insert(i, root);
}

int SegmentCache::AddSegment(Point start, Point end, int insert) {
  starts.Add(start);
  ends.Add(end);
  const int i = starts.Count() - 1;
  // Without insert or a root the segment is only stored, and searches miss it until Insert is
  // called with the returned index.
  if (insert && root) Insert(i, root);
  return i;
}

void SegmentCache::Insert(int i, QuadNode* node) {
  // The tree stores only indices and asks for boxes through this callback, so a segment must be in
  // starts and ends before it is inserted.
  QuadInsert(&pool, node, i, [this](int s, double* box) { SegmentBox(s, box); });
}

void SegmentCache::Remove(int i, QuadNode* node) {
  if (!node) return;
  for (QuadBucket* b = node->head; b; b = b->next) {
    int s = 0;
    while (s < kQuadBucketSize && b->entry[s] >= 0 && b->entry[s] != i) ++s;
    if (s == kQuadBucketSize || b->entry[s] < 0) continue;
    // Later entries close the gap because scans stop at the first negative entry. The segment
    // stays in starts and ends, which keeps the other indices valid.
    for (; s + 1 < kQuadBucketSize; ++s) b->entry[s] = b->entry[s + 1];
    b->entry[kQuadBucketSize - 1] = -1;
    break;
  }
  double box[4];
  SegmentBox(i, box);
  const double cx = 0.5 * (node->box[0] + node->box[2]), cy = 0.5 * (node->box[1] + node->box[3]);
  int mask;
  if (box[2] < cx || box[0] > cx) {
    const int col = box[2] < cx ? 0 : 1;
    mask = box[3] < cy ? 1 << col : box[1] > cy ? 1 << (col + 2) : (1 << col) | (1 << (col + 2));
  } else {
    // A box that reaches the centre in both directions gives mask 0, so no child is searched for
    // it.
    mask = box[3] < cy ? 1 | 2 : box[1] > cy ? 4 | 8 : 0;
  }
  for (int k = 0; k < 4; ++k)
    if (mask >> k & 1) Remove(i, node->child[k]);
}

// Returns the first crossing met in tree order, not the nearest along the query, or -1; *t is
// written only on a hit.
int SegmentCache::FindCrossing(const QuadNode* node, double* t, int skipShared, double ax, double ay, double bx,
                               double by) const {
  if (!node) return -1;
  const double q[4] = {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
  for (const QuadBucket* b = node->head; b; b = b->next) {
    for (int s = 0; s < kQuadBucketSize && b->entry[s] >= 0; ++s) {
      const int i = b->entry[s];
      double box[4];
      SegmentBox(i, box);
      if (!Overlap(box, q)) continue;
      const Point &P = starts[i], &Q = ends[i];
      if (skipShared && ((ax == P.x && ay == P.y) || (ax == Q.x && ay == Q.y) || (bx == P.x && by == P.y) ||
                         (bx == Q.x && by == Q.y)))
        continue;
      const double den = (Q.y - P.y) * (bx - ax) - (by - ay) * (Q.x - P.x);
      // Parallel segments never count as crossing, even when they lie on one line.
      if (den == 0) continue;
      // tq runs from a to b, but w runs from Q back to P. For the query (0,0)-(4,0) and P (1,-1),
      // Q (1,3), den is 16, tq 4/16 = 0.25 and w 12/16 = 0.75.
      const double tq = ((Q.y - P.y) * (Q.x - ax) - (Q.y - ay) * (Q.x - P.x)) / den;
      const double w = ((bx - ax) * (Q.y - ay) - (by - ay) * (Q.x - ax)) / den;
      if (tq >= 0 && tq <= 1 && w >= 0 && w <= 1) {
        if (t) *t = tq;
        return i;
      }
    }
  }
  const double* nb = node->box;
  if (nb[0] > nb[2] || nb[1] > nb[3] || !Overlap(nb, q)) return -1;
  const double cx = 0.5 * (nb[0] + nb[2]), cy = 0.5 * (nb[1] + nb[3]);
  int code = QuadrantBit(ax, ay, cx, cy) | QuadrantBit(bx, by, cx, cy);
  if (code == 9 || code == 6) {
    // Diagonal quadrants: the line also passes the quadrant that holds the
    // foot of the perpendicular from the centre.
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const double u = len2 > 0 ? ((cx - ax) * dx + (cy - ay) * dy) / len2 : 0;
    // With the centre at (0,0), a query from (-1,-3) to (3,1) has code 1 | 8 = 9. Its foot is
    // (1,-1), which adds 2, so only the upper left child is skipped.
    code |= QuadrantBit(ax + u * dx, ay + u * dy, cx, cy);
  }
  for (int k = 0; k < 4; ++k) {
    if (!(code >> k & 1)) continue;
    const int found = FindCrossing(node->child[k], t, skipShared, ax, ay, bx, by);
    if (found >= 0) return found;
  }
  return -1;
}

void SegmentCache::Clear() {
  pool.Free();
  // The nodes went with the pool, so root must not keep pointing at one; AddSegment and
  // FindCrossing both accept a null root.
  root = nullptr;
  starts = Tab<Point>();
  ends = Tab<Point>();
}
