/*
 * Turns mesh edges into outer outlines on the image plane. TraceOutlines projects and splits the
 * edges once, then repeats a pass that indexes them by point, walks one boundary from the
 * rightmost point, and discards what was walked or enclosed. The steps share the OutlineTracer:
 * edges refer to points by index, so points are only appended during a trace, while `drop` marks
 * edges by position and is valid only until CompactEdges renumbers them.
 */
#include "duzeruzur/vstrout.h"

#include <algorithm>
#include <cmath>

#include "core/base/assert.h"
#include "duzeruzur/vsegcache.h"

namespace {

// This must stay the order in which pointOrder is kept, or the binary search in FindOrAddPoint
// misses existing points.
bool Less(const Point& a, double x, double y) { return a.x < x || (a.x == x && a.y < y); }

void ProjectEdges(OutlineTracer* t, const Tab<FVector>& v, const Tab<int32_t>& list, double near) {
  t->points.Clear();
  t->pointOrder.Clear();
  t->edges.Clear();
  t->edges.Reserve(list.Count() / 2);
  const double r = -std::fabs(near);
  for (int e = 0; e + 1 < list.Count(); e += 2) {
    const int ia = list[e], ib = list[e + 1];
    if (ia < 0 || ib < 0 || ia >= v.Count() || ib >= v.Count()) continue;
    double A[3] = {v[ia].x, v[ia].y, v[ia].z}, B[3] = {v[ib].x, v[ib].y, v[ib].z};
    const double dx = B[0] - A[0], dy = B[1] - A[1], dz = B[2] - A[2];
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < 1e-9) continue;
    // A lies on the camera's side of the near plane and is moved onto it. With r = -1, A at z = 0
    // and B at z = -3, s is 1/3 and A lands at z = -1. An edge that does not reach beyond the
    // plane is skipped.
    if (A[2] > r) {
      if (B[2] >= r) continue;
      const double s = (r - A[2]) / (B[2] - A[2]);
      for (int k = 0; k < 3; ++k) A[k] += (B[k] - A[k]) * s;
    } else if (B[2] > r) {
      if (A[2] >= r) continue;
      const double s = (r - A[2]) / (B[2] - A[2]);
      for (int k = 0; k < 3; ++k) B[k] = A[k] + (B[k] - A[k]) * s;
    }
    // Dividing by the negative z turns the picture by half a turn: (1, 2, -4) becomes (-0.25,
    // -0.5). Both axes flip, so the sense of rotation is kept.
    const double ra = 1 / A[2], rb = 1 / B[2];
    const int p = FindOrAddPoint(t, A[0] * ra, A[1] * ra);
    const int q = FindOrAddPoint(t, B[0] * rb, B[1] * rb);
    t->edges.Add(TracerEdge{p, q});
  }
}

// Compacts in place and keeps the order. `drop` is not compacted with the edges, so it must be
// sized and cleared again before its next use.
void CompactEdges(OutlineTracer* t) {
  int k = 0;
  for (int e = 0; e < t->edges.Count(); ++e)
    if (!t->drop[e]) t->edges[k++] = t->edges[e];
  t->edges.SetCount(k);
}

void SplitCrossingEdges(OutlineTracer* t) {
  SegmentCache cache;
  cache.bounds[0] = cache.bounds[1] = 1e30;
  cache.bounds[2] = cache.bounds[3] = -1e30;
  for (int e = 0; e < t->edges.Count(); ++e) {
    for (int end : {t->edges[e].first, t->edges[e].second}) {
      const Point& p = t->points[end];
      cache.bounds[0] = std::min(cache.bounds[0], p.x), cache.bounds[1] = std::min(cache.bounds[1], p.y);
      cache.bounds[2] = std::max(cache.bounds[2], p.x), cache.bounds[3] = std::max(cache.bounds[3], p.y);
    }
  }
  cache.AddSegmentPairs(nullptr, nullptr, 0);  // an empty root over the bounds
  t->drop.SetCount(t->edges.Count());
  std::fill(t->drop.Items(), t->drop.Items() + t->drop.Count(), 0);
  // Count is read afresh each round because split pieces are appended and must themselves be
  // tested. If edge 3 of 5 crosses edge 1, both are dropped and their four pieces become edges 5
  // to 8.
  for (int j = 0; j < t->edges.Count(); ++j) {
    if (t->drop[j]) continue;
    // Copies, not references: adding points and edges below can move the tables' storage.
    const TracerEdge edge = t->edges[j];
    const Point A = t->points[edge.first], B = t->points[edge.second];
    double s = 0;
    const int hit = cache.FindCrossing(cache.root, &s, 1, A.x, A.y, B.x, B.y);
    if (hit < 0) {
      cache.AddSegment(A, B, 1);
      continue;
    }
    cache.AddSegment(A, B, 0);  // keeps the segment table parallel to the edges
    const int R = FindOrAddPoint(t, A.x + (B.x - A.x) * s, A.y + (B.y - A.y) * s);
    // A dropped edge has already been removed from the cache tree, so a search cannot return it.
    QM_ASSERT(!t->drop[hit]);
    const TracerEdge other = t->edges[hit];
    t->drop[j] = 1;
    t->drop[hit] = 1;
    for (TracerEdge e : {TracerEdge{edge.first, R}, TracerEdge{R, edge.second}, TracerEdge{other.first, R},
                         TracerEdge{R, other.second}}) {
      t->edges.Add(e);
      t->drop.Add(0);
    }
    cache.Remove(hit, cache.root);
  }
  CompactEdges(t);
}

void BuildIncidence(OutlineTracer* t) {
  t->incidence.Clear();
  for (int k = 0; k < t->edges.Count(); ++k) {
    t->incidence.Add(TracerIncidence{t->edges[k].first, k});
    t->incidence.Add(TracerIncidence{t->edges[k].second, k});
  }
  // Sorting by point puts each point's edges in one consecutive run, which TraceBoundary finds by
  // binary search.
  std::sort(t->incidence.Items(), t->incidence.Items() + t->incidence.Count(),
            [](const TracerIncidence& a, const TracerIncidence& b) {
              return a.point != b.point ? a.point < b.point : a.edge < b.edge;
            });
}

// A rightmost point has nothing beyond it, so it lies on the outer boundary and the walk can start
// there facing +x.
int FindStartPoint(const OutlineTracer* t) {
  double best = -1e10;
  int start = -1;
  for (int e = 0; e < t->edges.Count(); ++e) {
    for (int p : {t->edges[e].first, t->edges[e].second}) {
      if (t->points[p].x > best) best = t->points[p].x, start = p;
    }
  }
  return start;
}

// At each point the walk takes the first edge counterclockwise from the direction it came from,
// which keeps it on the outside. A unit square started at (1, 0) gives (1, 1), (0, 1), (0, 0) and
// (1, 0) again.
void TraceBoundary(OutlineTracer* t, int s, Outline* out) {
  out->points.Add(t->points[s]);
  t->visited[s] = 1;
  double h = 0;
  int cameFrom = -1, current = s;
  const TracerIncidence* inc = t->incidence.Items();
  const int n = t->incidence.Count();
  // Every step drops an edge and ends at a visited point at the latest
  // after all points, so the walk is bounded by the edge count.
  for (int steps = 0; steps <= t->edges.Count(); ++steps) {
    const TracerIncidence* run =
        std::lower_bound(inc, inc + n, current, [](const TracerIncidence& a, int p) { return a.point < p; });
    if (run == inc + n || run->point != current) return;
    double best = 1e10, bestAngle = 0;
    int bestEdge = -1, bestPoint = -1;
    const Point c = t->points[current];
    for (; run != inc + n && run->point == current; ++run) {
      // The edge just walked would have a turn of zero and win, sending the walk straight back.
      if (run->edge == cameFrom) continue;
      const TracerEdge& e = t->edges[run->edge];
      const int o = e.first == current ? e.second : e.first;
      const double a = std::atan2(t->points[o].y - c.y, t->points[o].x - c.x);
      const double turn = (a < h ? a + 2 * M_PI : a) - h;
      if (turn < best) best = turn, bestAngle = a, bestEdge = run->edge, bestPoint = o;
    }
    // A dead end, with no edge but the one walked in on; the outline stays open.
    if (best > 9e9) return;
    // Read before the point is marked, so a revisited point is still added once more and then ends
    // the walk. It need not be the start point.
    const bool seen = t->visited[bestPoint] != 0;
    out->points.Add(t->points[bestPoint]);
    t->visited[bestPoint] = 1;
    t->drop[bestEdge] = 1;
    // The direction back to the point just left, kept within -pi to pi to match atan2.
    h = bestAngle > 0 ? bestAngle - M_PI : bestAngle + M_PI;
    if (seen) return;
    cameFrom = bestEdge;
    current = bestPoint;
  }
}

void DropEnclosedEdges(OutlineTracer* t, const Outline* out) {
  for (int e = 0; e < t->edges.Count(); ++e) {
    if (t->drop[e]) continue;
    const TracerEdge& edge = t->edges[e];
    if (t->visited[edge.first] || t->visited[edge.second]) {
      t->drop[e] = 1;
    } else if (out->points.Count() >= 2) {
      // One end is enough to test: crossings were split beforehand, so an edge that does not touch
      // the outline lies wholly inside or outside it.
      const Point& p = t->points[edge.first];
      if (WindingAround(out->points, p.x, p.y) != 0) t->drop[e] = 1;
    }
  }
}

}  // namespace

// Points match only on exactly equal coordinates, with no tolerance. When the search fails, `lo`
// is the place that keeps pointOrder sorted.
int FindOrAddPoint(OutlineTracer* t, double x, double y) {
  int lo = 0, hi = t->pointOrder.Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    const Point& p = t->points[t->pointOrder[mid]];
    if (p.x == x && p.y == y) return t->pointOrder[mid];
    if (Less(p, x, y))
      lo = mid + 1;
    else
      hi = mid;
  }
  const int index = t->points.Count();
  t->points.Add(Point{x, y});
  t->pointOrder.InsertAt(lo, index);
  return index;
}

void TraceOutlines(OutlineTracer* t, const Tab<FVector>& vertices, const Tab<int32_t>& edgeList,
                   Tab<Outline*>* outlines, double near) {
  ProjectEdges(t, vertices, edgeList, near);
  SplitCrossingEdges(t);
  while (t->edges.Count() > 0) {
    // Rebuilt on every pass because compacting gives the remaining edges new indices.
    BuildIncidence(t);
    t->drop.SetCount(t->edges.Count());
    std::fill(t->drop.Items(), t->drop.Items() + t->drop.Count(), 0);
    t->visited.SetCount(t->points.Count());
    std::fill(t->visited.Items(), t->visited.Items() + t->visited.Count(), 0);
    const int start = FindStartPoint(t);
    auto* out = new Outline;
    TraceBoundary(t, start, out);
    outlines->Add(out);
    DropEnclosedEdges(t, out);
    // The start point's edges are always walked or dropped (it is
    // visited), so every pass removes at least one edge.
    CompactEdges(t);
  }
}

int WindingAround(const Tab<Point>& poly, double x, double y) {
  int w = 0;
  for (int i = 0; i + 1 < poly.Count(); ++i) {
    const Point &p0 = poly[i], &p1 = poly[i + 1];
    const double c = (p1.x - p0.x) * (y - p0.y) - (p1.y - p0.y) * (x - p0.x);
    // The half-open range of y counts a vertex shared by two segments once. For (0.5, 0.5) in a
    // counterclockwise unit square, the right side adds 1 and the left side adds nothing, giving
    // 1.
    if (p0.y <= y && y < p1.y && c > 0) ++w;
    if (p1.y <= y && y < p0.y && c < 0) --w;
  }
  return w;
}

// The result is kept, so code that changes the points afterwards must clear boundsValid. An
// outline without points keeps an inverted box, its minimum above its maximum.
void OutlineBounds(Outline* o) {
  if (o->boundsValid) return;
  o->bounds[0] = o->bounds[1] = 1e30;
  o->bounds[2] = o->bounds[3] = -1e30;
  for (int i = 0; i < o->points.Count(); ++i) {
    const Point& p = o->points[i];
    o->bounds[0] = std::min(o->bounds[0], p.x), o->bounds[1] = std::min(o->bounds[1], p.y);
    o->bounds[2] = std::max(o->bounds[2], p.x), o->bounds[3] = std::max(o->bounds[3], p.y);
  }
  o->boundsValid = 1;
}

void FreeOutlines(Tab<Outline*>* outlines) {
  for (int i = 0; i < outlines->Count(); ++i) delete (*outlines)[i];
  outlines->Clear();
}
