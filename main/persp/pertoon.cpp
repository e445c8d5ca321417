/*
 * Fills a vertex array and an array of index pairs with the lines to draw over one mesh. Contour
 * segments are tried first; when they cannot be built, the flagged edges of the faces are used.
 * Either way the pairs index the vertices delivered by the same call.
 */
#include "persp/pertoon.h"

#include "camview/contour.h"
#include "persp/permeshentry.h"

namespace {

// Every shown edge by the faces' edge flags, in view coordinates.
void ShownEdges(const Transform& viewXform, const PerspMeshEntry* entry, const float g[16],
                std::vector<float>* vertices, std::vector<uint32_t>* pairs) {
  const int nv = entry->VertexCount();
  vertices->reserve(3 * static_cast<size_t>(nv));
  const double* v = viewXform.m;
  for (int i = 0; i < nv; ++i) {
    double p[3], w[3];
    entry->Vertex(i, p);
    // Column-major g keeps its translation in 12 to 14; the Transform below keeps its own in 9 to
    // 11.
    for (int k = 0; k < 3; ++k) w[k] = p[0] * g[k] + p[1] * g[4 + k] + p[2] * g[8 + k] + g[12 + k];
    for (int k = 0; k < 3; ++k) vertices->push_back(float(w[0] * v[k] + w[1] * v[3 + k] + w[2] * v[6 + k] + v[9 + k]));
  }
  for (int f = 0; f < entry->FaceCount(); ++f) {
    if (entry->IsBadFace(f)) continue;
    const Face& face = entry->FaceAt(f);
    // Bit 2 is the edge from corner 2 back to 0.
    for (int k = 0; k < 3; ++k)
      if (face.flags >> k & 1) pairs->push_back(uint32_t(face.v[k])), pairs->push_back(uint32_t(face.v[(k + 1) % 3]));
  }
}

}  // namespace

void ToonLines(QilI* scene, const Transform& viewXform, int mesh, int frame, const PerspMeshEntry* entry,
               const float g[16], std::vector<float>* vertices, std::vector<uint32_t>* pairs) {
  std::vector<int32_t> segments;
  const bool built = BuildContourSegments(scene, viewXform, mesh, frame, vertices, &segments);
  pairs->clear();
  if (!built) {
    // The fallback numbers vertices from 0, so the array must start empty.
    vertices->clear();
    ShownEdges(viewXform, entry, g, vertices, pairs);
    return;
  }
  pairs->assign(segments.begin(), segments.end());  // unique numbers, never negative
}
