// Softening GeoH weights (ObjectAccess::SoftenGeoHWeights): the average of
// the painting around each class, by surface distance.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/geohweightlists.h"
#include "geoh/jeorings.h"
#include "mesh/data/gmcache.h"
#include "mesh/meshclosest.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

using namespace geoh;

namespace {

// The object's painted weight per position class (the largest of the
// class's vertices; 0 where it paints none) and whether any vertex of the
// class is painted.
void PaintedByNode(QilI* s, int object, const NodeAdjacency& g, std::vector<float>* weight,
                   std::vector<uint8_t>* painted) {
  weight->assign(g.nodeCount, 0.0f);
  painted->assign(g.nodeCount, 0);
  const int nv = static_cast<int>(g.vertexNode.size());
  const int listed = ListCount(s, A_OBJ, object, ObjF::GeoHVertices);
  // The weights count only when there is one for each listed vertex; otherwise every listed vertex
  // weighs 1.
  const bool paired = ListCount(s, A_OBJ, object, ObjF::GeoHWeights) == listed;
  for (int i = 0; i < listed; ++i) {
    const int v = IntAt(s, A_OBJ, object, ObjF::GeoHVertices, i);
    if (v < 0 || v >= nv) continue;
    float w = 1;
    if (paired) s->Get(DT_FLOAT, &w, sizeof w, A_OBJ, object, ObjF::GeoHWeights, i);
    // Tested before the clamp, which would let NaN through, and before the class is marked: a
    // vertex with such a weight does not count as painted, while one with weight 0 does.
    if (!std::isfinite(w)) continue;
    const int n = g.vertexNode[v];
    (*painted)[n] = 1;
    (*weight)[n] = std::max((*weight)[n], std::clamp(w, 0.0f, 1.0f));
  }
}

// Nodes within surface distance `range` of start, along edges, and their
// distances (start first, at 0). dist holds +inf for every node on entry
// and again on return.
void NodesWithin(const NodeAdjacency& g, const std::vector<double>& pos, int start, double range,
                 std::vector<double>* dist, std::vector<std::pair<int, double>>* out) {
  using Item = std::pair<double, int>;
  // A Dijkstra search: the smallest distance comes out first, so a node's distance is final when
  // it is taken.
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
  std::vector<int> touched;
  out->clear();
  (*dist)[start] = 0;
  touched.push_back(start);
  heap.push({0.0, start});
  while (!heap.empty()) {
    const auto [d, n] = heap.top();
    heap.pop();
    // A node reached again by a shorter way is still in the heap under its older, longer distance;
    // dropping that entry lists each node once.
    if (d > (*dist)[n]) continue;
    out->push_back({n, d});
    for (int e = g.firstEdge[n]; e < g.firstEdge[n + 1]; ++e) {
      const int m = g.edges[e].neighbour;
      const double* p = &pos[3 * n];
      const double* q = &pos[3 * m];
      const double nd = d + std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                      (p[2] - q[2]) * (p[2] - q[2]));
      // The negated tests also refuse a NaN distance. A node exactly at range is left out, which
      // keeps the falloff 1 - d/range above zero in the caller.
      if (!(nd < range) || !(nd < (*dist)[m])) continue;
      if (std::isinf((*dist)[m])) touched.push_back(m);
      (*dist)[m] = nd;
      heap.push({nd, m});
    }
  }
  // Resetting just the touched nodes keeps the cost to the neighbourhood; refilling all of dist
  // for each start would grow with the square of the node count.
  for (int n : touched) (*dist)[n] = INFINITY;
}

}  // namespace

// Returns 1 once the weights are repainted; each refusal returns 0 before any weight is written.
int ObjectAccess::SoftenGeoHWeights(ObjRef o, double range) {
  QilI* s = static_cast<QilI*>(this);
  // The negated test catches NaN as well as zero and negative ranges; a zero range would divide by
  // zero in the falloff.
  if (!(range > 0) || !std::isfinite(range)) return 0;
  if (o.row < 0 || o.row >= s->GetSafeCount(A_OBJ)) return 0;
  if (IntOr(s, 0, A_OBJ, o.row, ObjF::SolverMode) != kGeoHSolverMode) return 0;
  int holder = -1;
  const int mesh = FindGeoHMesh(o, &holder);
  if (mesh < 0 || !GeoHMeshMatches(o, mesh)) return 0;
  if (IsLockedRow(s, o.row)) {
    ReportLocked();
    return 0;
  }
  NodeAdjacency g;
  BuildNodeAdjacency(s, mesh, &g);
  const int nv = static_cast<int>(g.vertexNode.size());
  if (g.nodeCount == 0 || g.edges.empty()) return 0;

  std::vector<double> xyz;
  ReadMeshPositions(s, mesh, &xyz);
  if (static_cast<int>(xyz.size()) < 3 * nv) return 0;
  Vector scale{1, 1, 1};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR)
    s->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  std::vector<double> pos(3 * g.nodeCount);
  for (int n = 0; n < g.nodeCount; ++n) {
    const int v = g.nodeVertex[n];
    // One vertex stands for its class. Scaling before the search makes range a length on the
    // scaled mesh: with scale 2 an edge of 1 counts as 2.
    pos[3 * n] = xyz[3 * v] * scale.x, pos[3 * n + 1] = xyz[3 * v + 1] * scale.y, pos[3 * n + 2] = xyz[3 * v + 2] * scale.z;
  }

  std::vector<float> weight;
  std::vector<uint8_t> painted;
  PaintedByNode(s, o.row, g, &weight, &painted);

  // Every class within range of painting takes the average of the weights
  // around it, each counted by 1 - d/range; unpainted classes count as 0.
  std::vector<float> soft(weight);
  std::vector<uint8_t> reached(g.nodeCount, 0);
  std::vector<double> dist(g.nodeCount, INFINITY);
  std::vector<std::pair<int, double>> near;
  for (int n = 0; n < g.nodeCount; ++n) {
    NodesWithin(g, pos, n, range, &dist, &near);
    double sum = 0, total = 0;
    bool any = false;
    for (const auto& [m, d] : near) {
      // With range 2, a class of weight 1 at distance 0 and a neighbour of weight 0 at distance 1
      // get factors 1 and 0.5, so the class drops to 1 / 1.5 = 0.667.
      const double f = 1 - d / range;
      sum += f * weight[m], total += f;
      any = any || painted[m];
    }
    if (!any || !(total > 0)) continue;
    reached[n] = 1;
    // Averages go to soft while weight stays as painted, so the result does not depend on the
    // order of the nodes.
    soft[n] = static_cast<float>(sum / total);
  }

  std::vector<uint8_t> mask(nv, 0);
  std::vector<float> values(nv, 0.0f);
  for (int v = 0; v < nv; ++v) {
    const int n = g.vertexNode[v];
    if (!reached[n]) continue;
    // An average of exactly 0 is masked out, like the vertices of classes with no painting in
    // reach.
    mask[v] = soft[n] > 0;
    values[v] = soft[n];
  }
  PaintGeoHWeights(s, o.row, mesh, mask.data(), values.data());
  DiscardMeshCache(s, mesh);
  return 1;
}
