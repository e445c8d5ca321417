/*
 * Spreads distances outward from the source vertices along triangle edges, then turns them into
 * weights. Positions and faces are copied out of the scene, so scaling them in place leaves the
 * mesh unchanged. Vertices at one position are linked into rings, and a distance lowered at one of
 * them is passed to the rest, which carries it across seams. The distance array is the caller's
 * values vector itself, overwritten with weights at the end.
 */
#include "mesh/meshfalloff.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "mesh/meshclosest.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// For each vertex the next one at the same position, around a ring; -1 for
// a vertex alone at its position.
std::vector<int32_t> RepeatRings(const std::vector<double>& xyz) {
  const int n = static_cast<int>(xyz.size() / 3);
  std::vector<int32_t> order(n), next(n, -1);
  std::iota(order.begin(), order.end(), 0);
  auto key = [&](int v) { return std::tie(xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]); };
  // Sorting by position brings equal positions together, so one pass finds the groups; comparison
  // is exact, with no tolerance.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  for (int i = 0; i < n;) {
    int j = i + 1;
    while (j < n && key(order[j]) == key(order[i])) ++j;
    if (j - i > 1)
      for (int k = i; k < j; ++k) next[order[k]] = order[k + 1 < j ? k + 1 : i];
    i = j;
  }
  return next;
}

}  // namespace

void SmoothVertexValues(QilI* s, int mesh, const std::vector<uint8_t>& sources, std::vector<float>* values,
                        double radius) {
  std::vector<double> xyz;
  std::vector<Face> faces;
  ReadMeshPositions(s, mesh, &xyz);
  ReadMeshFaces(s, mesh, &faces);
  const int nv = static_cast<int>(xyz.size() / 3);
  values->assign(nv, 0.0f);
  if (nv == 0 || faces.empty()) return;
  Vector scale{1, 1, 1};
  if (s->GetSafeType(A_MESH, mesh, MeshF::Scale) == DT_VECTOR) s->Get(DT_VECTOR, &scale, sizeof scale, A_MESH, mesh, MeshF::Scale);
  // Built before the scaling below, so a zero scale on an axis cannot merge vertices that are
  // stored apart.
  const std::vector<int32_t> ring = RepeatRings(xyz);
  for (int v = 0; v < nv; ++v) xyz[3 * v] *= scale.x, xyz[3 * v + 1] *= scale.y, xyz[3 * v + 2] *= scale.z;
  const float r = static_cast<float>(radius);
  std::vector<float>& d = *values;
  // Starting the others at the radius makes it a cap: a longer path never replaces it. Vertices
  // past the end of sources count as not being sources.
  for (int v = 0; v < nv; ++v) d[v] = v < static_cast<int>(sources.size()) && sources[v] ? 0.0f : r;
  auto length = [&](int a, int b) {
    const double* p = &xyz[3 * a];
    const double* q = &xyz[3 * b];
    return static_cast<float>(std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2])));
  };
  // Relaxation over the edges until nothing shortens: each pass can only
  // lower values, and a value only takes a sum below R, so it ends.
  static constexpr int kFrom[6] = {0, 0, 1, 1, 2, 2}, kTo[6] = {1, 2, 0, 2, 0, 1};
  for (bool changed = true; changed;) {
    changed = false;
    for (const Face& f : faces) {
      if (f.v[0] < 0 || f.v[0] >= nv || f.v[1] < 0 || f.v[1] >= nv || f.v[2] < 0 || f.v[2] >= nv) continue;
      for (int e = 0; e < 6; ++e) {
        const int a = f.v[kFrom[e]], b = f.v[kTo[e]];
        // A length is never negative, so a vertex that is not nearer cannot shorten its neighbour,
        // and the square root is saved.
        if (!(d[a] < d[b])) continue;
        const float sum = d[a] + length(a, b);
        if (!(sum < d[b])) continue;
        d[b] = sum;
        // The -1 of a vertex without twins ends the loop at once; otherwise it stops on coming
        // back round to b.
        for (int o = ring[b]; o >= 0 && o != b; o = ring[o]) d[o] = std::min(d[o], sum);
        changed = true;
      }
    }
  }
  // With radius 2 and edges of 0.5, 1 and 1 in a row from a source, the distances are 0, 0.5, 1.5
  // and the cap 2 (2.5 is refused), giving weights 1, 0.75, 0.25 and 0.
  for (float& x : d) x = r > 0 ? std::max(0.0f, 1.0f - x / r) : (x == 0 ? 1.0f : 0.0f);
}
