// The clipping pass of a perspective mesh cache: faces that reach behind
// the camera or beyond its view are cut to the view pyramid (the four side
// planes through the camera) and replaced by their pieces; faces wholly
// outside go. Threads clip disjoint face ranges, each into its own output;
// compaction and the merge in thread order run on the building thread.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "duzeruzur/vscache.h"

namespace {

const Vector& PositionOf(const ClipOutput* o, int q) { return q >= 0 ? o->cache->vertices[q] : o->vertices[~q]; }

int AddCut(ClipOutput* o, const Vector& from, const Vector& to, double t) {
  const Vector x{from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z)};
  o->vertices.Add(x);
  o->points2D.Add(x.z == 0 ? Point{0, 0} : Point{x.x / x.z, x.y / x.z});
  return ~(o->vertices.Count() - 1);
}

class LinearViewClipTask : public ParallelTask {
public:
  LinearViewClipTask(LinearDuzeRuzurCache* c, ClipOutput* o) : cache(c), outputs(o) {}
  void Run(int first, int count, int threadIndex) override {
    for (int f = first; f < first + count; ++f) cache->ClipFace(f, &outputs[threadIndex]);
  }

private:
  LinearDuzeRuzurCache* cache;
  ClipOutput* outputs;
};

}  // namespace

// Clips the triangle against side plane k and the planes after it; what is
// left after plane 3 becomes a new face of `o`. A vertex exactly on a plane
// is outside. Each piece keeps the face's winding and edge flags.
void ClipTriangle(ClipOutput* o, const DRFace& r, int mesh, int k) {
  if (k == 4) {
    o->faces.Add(r);
    o->faceMesh.Add(mesh);
    return;
  }
  const Vector& n = o->cache->sidePlanes[k];
  Vector p[3];
  double d[3];
  int inside = 0;
  for (int i = 0; i < 3; ++i) {
    p[i] = PositionOf(o, r.v[i]);
    d[i] = n.x * p[i].x + n.y * p[i].y + n.z * p[i].z;
    inside += d[i] > 0;
  }
  if (inside == 0) return;
  if (inside == 3) {
    ClipTriangle(o, r, mesh, k + 1);
    return;
  }
  if (inside == 1) {
    const int i = d[0] > 0 ? 0 : d[1] > 0 ? 1 : 2, j = (i + 1) % 3, l = (i + 2) % 3;
    DRFace piece = r;
    piece.v[j] = AddCut(o, p[i], p[j], d[i] / (d[i] - d[j]));
    piece.v[l] = AddCut(o, p[i], p[l], d[i] / (d[i] - d[l]));
    ClipTriangle(o, piece, mesh, k + 1);
    return;
  }
  // Two inside: i, then j after it, l outside. The quadrilateral i, j,
  // x_jl, x_li splits along i-x_jl.
  const int l = !(d[0] > 0) ? 0 : !(d[1] > 0) ? 1 : 2, i = (l + 1) % 3, j = (l + 2) % 3;
  const int xjl = AddCut(o, p[j], p[l], d[j] / (d[j] - d[l]));
  const int xli = AddCut(o, p[i], p[l], d[i] / (d[i] - d[l]));
  DRFace first = r, second = r;
  first.v[j] = xjl, first.v[l] = xli;
  second.v[l] = xjl;
  ClipTriangle(o, first, mesh, k + 1);
  ClipTriangle(o, second, mesh, k + 1);
}

void LinearDuzeRuzurCache::ClipFace(int f, ClipOutput* out) {
  const DRFace& face = faces[f];
  const int mesh = faceMesh[f];
  const Vector &a = vertices[face.v[0]], &b = vertices[face.v[1]], &c = vertices[face.v[2]];
  if (a.z >= 0 || b.z >= 0 || c.z >= 0) {
    ClipTriangle(out, face, mesh, 0);
    dropFlags[f] = 1;
    return;
  }
  const double* vb = viewBounds;
  const double* fb = boxes[f].v;
  const bool viewEmpty = vb[0] > vb[2] || vb[1] > vb[3];
  const bool boxEmpty = fb[0] > fb[2] || fb[1] > fb[3];
  const bool overlap = std::max(vb[0], fb[0]) <= std::min(vb[2], fb[2]) && std::max(vb[1], fb[1]) <= std::min(vb[3], fb[3]);
  if (viewEmpty || boxEmpty || !overlap) {
    dropFlags[f] = 1;
    return;
  }
  bool allInside = true;
  for (int k = 0; k < 3; ++k) {
    const Point& q = points2D[face.v[k]];
    allInside = allInside && q.x >= vb[0] && q.x <= vb[2] && q.y >= vb[1] && q.y <= vb[3];
  }
  if (allInside) return;
  ClipTriangle(out, face, mesh, 0);
  dropFlags[f] = 1;
}

void LinearDuzeRuzurCache::ClipToView() {
  const int n = faces.Count();
  dropFlags = static_cast<uint8_t*>(std::calloc(n > 0 ? n : 1, 1));
  QM_ASSERT(dropFlags != nullptr);
  const int threads = ThePool ? ThePool->threads : 0;
  const int outputCount = threads > 0 ? threads : 1;
  ClipOutput* outputs = new ClipOutput[outputCount];
  for (int t = 0; t < outputCount; ++t) outputs[t].cache = this;
  LinearViewClipTask task(this, outputs);
  if (threads > 0)
    ParallelPool::Run(ThePool, &task, 0, n, std::max(256, n / (4 * threads)));
  else
    task.Run(0, n, 0);

  // Compaction: the kept faces keep their order.
  int kept = 0;
  for (int f = 0; f < n; ++f) {
    if (dropFlags[f]) continue;
    if (kept != f) {
      faces[kept] = faces[f];
      normals[kept] = normals[f];
      boxes[kept] = boxes[f];
      faceMesh[kept] = faceMesh[f];
    }
    ++kept;
  }
  faces.SetCount(kept);
  normals.SetCount(kept);
  boxes.SetCount(kept);
  faceMesh.SetCount(kept);
  std::free(dropFlags);
  dropFlags = nullptr;

  for (int t = 0; t < outputCount; ++t) {
    ClipOutput& o = outputs[t];
    if (o.faces.Count() == 0) continue;
    const int base = vertices.Count();
    for (int j = 0; j < o.vertices.Count(); ++j) {
      vertices.Add(o.vertices[j]);
      points2D.Add(o.points2D[j]);
    }
    for (int i = 0; i < o.faces.Count(); ++i) {
      DRFace r = o.faces[i];
      for (int& q : r.v)
        if (q < 0) q = base + ~q;
      AppendFace(r, DRFaceNormal(vertices[r.v[0]], vertices[r.v[1]], vertices[r.v[2]]), o.faceMesh[i]);
    }
  }
  delete[] outputs;
}
