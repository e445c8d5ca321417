// Mesh contour edges: see the header.
#include "duzeruzur/vscontour.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "duzeruzur/vsmesh.h"
#include "duzeruzur/vtxfind.h"

namespace {

// One face's edge: its normal, negated when the face runs the edge from
// the larger index to the smaller, and the two welded indices.
struct EdgeRecord {
  float n[3];
  int32_t lo, hi;
};

}  // namespace

void MeshContourEdges(QilI* scene, const Transform& cameraInverse, int mesh, int frame, Tab<FVector>* vertices,
                      Tab<int32_t>* edges) {
  vertices->Clear();
  edges->Clear();
  DuzeRuzurMesh m;
  if (!ReadDuzeRuzurMesh(scene, mesh, frame, kReadHidden, &m) || m.faces.empty()) return;
  Transform M;
  XformMul(&M, &m.world, &cameraInverse);
  const double* r = M.m;
  std::vector<double> cam(3 * static_cast<size_t>(m.vertexCount));
  for (int i = 0; i < m.vertexCount; ++i) {
    const double* v = &m.positions[3 * static_cast<size_t>(i)];
    for (int k = 0; k < 3; ++k) cam[3 * i + k] = v[0] * r[k] + v[1] * r[3 + k] + v[2] * r[6 + k] + r[9 + k];
  }

  VertexIndex index;
  std::vector<EdgeRecord> records;
  records.reserve(3 * m.faces.size());
  for (const Face& f : m.faces) {
    const double *a = &cam[3 * f.v[0]], *b = &cam[3 * f.v[1]], *c = &cam[3 * f.v[2]];
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& x : n) x = len > 0 ? x / len : 0;
    for (int e = 0; e < 3; ++e) {
      if (!(f.flags >> e & 1)) continue;
      const int from = FindOrAddVertex(&index, &cam[3 * f.v[e]]);
      const int to = FindOrAddVertex(&index, &cam[3 * f.v[(e + 1) % 3]]);
      if (from == to) continue;  // both ends weld into one point: no edge
      const float sign = from > to ? -1.0f : 1.0f;
      records.push_back({{sign * static_cast<float>(n[0]), sign * static_cast<float>(n[1]), sign * static_cast<float>(n[2])},
                         std::min(from, to), std::max(from, to)});
    }
  }
  std::vector<FVector> welded(index.count);
  for (int i = 0; i < index.count; ++i) {
    const double* p = index.Position(i);
    welded[i] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])};
  }
  std::sort(records.begin(), records.end(),
            [](const EdgeRecord& x, const EdgeRecord& y) { return x.lo != y.lo ? x.lo < y.lo : x.hi < y.hi; });

  std::vector<int32_t> kept;
  for (size_t i = 0; i < records.size();) {
    size_t j = i + 1;
    while (j < records.size() && records[j].lo == records[i].lo && records[j].hi == records[i].hi) ++j;
    bool contour = true;
    if (j - i == 2) {
      const FVector &p = welded[records[i].lo], &q = welded[records[i].hi];
      const float mid[3] = {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f};
      const float* n1 = records[i].n;
      const float* n2 = records[i + 1].n;
      const float s1 = n1[0] * mid[0] + n1[1] * mid[1] + n1[2] * mid[2];
      const float s2 = n2[0] * mid[0] + n2[1] * mid[1] + n2[2] * mid[2];
      // A consistently wound shared edge carries one negated normal, so
      // equal signs mean one face towards the camera and one away.
      contour = (s1 > 0 && s2 > 0) || (s1 < 0 && s2 < 0) || s1 == 0 || s2 == 0;
    }
    if (contour) {
      kept.push_back(records[i].lo);
      kept.push_back(records[i].hi);
    }
    i = j;
  }

  // Only the vertices the edges use, in index order.
  std::vector<int32_t> renumber(index.count, -1);
  for (int32_t v : kept) renumber[v] = 0;
  for (int i = 0; i < index.count; ++i) {
    if (renumber[i] < 0) continue;
    renumber[i] = vertices->Count();
    vertices->Add(welded[i]);
  }
  for (int32_t v : kept) edges->Add(renumber[v]);
}
