#include "mesh/meshclosest.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/parallel.h"
#include "scene/types/datatypes.h"
#include "scene/nodetab.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The cell along one axis that holds v, clamped into the grid; a value
// whose cell is not a number (an endless span) lies in the first.
// `per` is the cells per unit (one over the side; 0 for one endless
// cell). Only its order matters to the answers: a face is binned in the
// cells of its corners' least and greatest values, a query reads the cells
// of its own bounds, and both go through this one rule.
inline int GridCell(double v, double low, double per, int dims) {
  const double c = std::floor((v - low) * per);
  if (!(c > 0)) return 0;
  return c >= dims - 1 ? dims - 1 : static_cast<int>(c);
}

// Cells along an axis of this span; an endless or not-a-number count is
// returned as it is for the caller to coarsen or give up on.
double CellsAlong(double span, double cell) { return std::floor(span / cell) + 1; }

// The grid's passes over the faces run in blocks of this many on the pool;
// a block's partial results are combined in block order.
constexpr size_t kBlock = 1 << 14;
int Blocks(size_t n) { return static_cast<int>((n + kBlock - 1) / kBlock); }

// fn(block, first face, end face) for every block of n faces.
template <typename Fn>
void EachBlock(ParallelPool* pool, size_t n, Fn&& fn) {
  ParallelChunks(pool, 0, Blocks(n), 1, [&](int first, int count, int) {
    for (int b = first; b < first + count; ++b) fn(b, b * kBlock, std::min(n, (b + 1) * kBlock));
  });
}

ClosestGridPlan PlanGrid(const double* xyz, const int32_t* corners, size_t n, const double low[3],
                         const double high[3], ParallelPool* pool) {
  ClosestGridPlan plan;
  plan.entries = static_cast<int64_t>(n);
  if (n == 0) return plan;
  // The face's extent along an axis.
  auto span = [&](size_t f, int i, double* a, double* b) {
    const double p = xyz[3 * corners[3 * f] + i], q = xyz[3 * corners[3 * f + 1] + i],
                 r = xyz[3 * corners[3 * f + 2] + i];
    *a = std::min({p, q, r}), *b = std::max({p, q, r});
  };
  double extent = 0, faceSize = 0;
  for (int i = 0; i < 3; ++i) extent = std::max(extent, high[i] - low[i]);
  std::vector<double> sizes(Blocks(n), 0.0);
  EachBlock(pool, n, [&](int block, size_t first, size_t end) {
    double sum = 0;
    for (size_t f = first; f < end; ++f) {
      double side = 0, a, b;
      for (int i = 0; i < 3; ++i) span(f, i, &a, &b), side = std::max(side, b - a);
      sum += side / static_cast<double>(n);
    }
    sizes[block] = sum;
  });
  for (double part : sizes) faceSize += part;
  const int64_t bound =
      std::min<int64_t>(INT32_MAX, std::max<int64_t>(kMaxClosestGridEntries, 4 * static_cast<int64_t>(n)));
  double cell = std::max(faceSize, extent / 256);
  if (!(cell > 0)) cell = 1;
  std::vector<int64_t> parts(Blocks(n));
  // Each round grows the cells by half; past the widest span one cell is
  // left, which lists every face once and always fits.
  for (; std::isfinite(cell); cell *= 1.5) {
    double cells = 1;
    for (int i = 0; i < 3; ++i) cells *= CellsAlong(high[i] - low[i], cell);
    if (!(cells <= 8e6)) continue;
    for (int i = 0; i < 3; ++i) plan.dims[i] = static_cast<int>(CellsAlong(high[i] - low[i], cell));
    // Blocks stop once any of them is past the bound.
    std::atomic<bool> over{false};
    EachBlock(pool, n, [&](int block, size_t first, size_t end) {
      int64_t entries = 0;
      for (size_t f = first; f < end && entries <= bound && !over.load(std::memory_order_relaxed); ++f) {
        int64_t k = 1;
        for (int i = 0; i < 3; ++i) {
          double a, b;
          span(f, i, &a, &b);
          k *= GridCell(b, low[i], 1 / cell, plan.dims[i]) - GridCell(a, low[i], 1 / cell, plan.dims[i]) + 1;
        }
        entries += k;
      }
      parts[block] = entries;
      if (entries > bound) over.store(true, std::memory_order_relaxed);
    });
    int64_t entries = 0;
    for (int64_t part : parts) entries += part;
    if (over.load() || entries > bound) continue;
    plan.cell = cell;
    plan.entries = entries;
    return plan;
  }
  // Spans too wide for any finite cell: one cell holds everything.
  plan.cell = HUGE_VAL;
  plan.dims[0] = plan.dims[1] = plan.dims[2] = 1;
  return plan;
}

}  // namespace

inline int MeshClosestPoint::CellOf(int axis, double v) const { return GridCell(v, low_[axis], per_, dims_[axis]); }

ClosestGridPlan PlanClosestGrid(const std::vector<double>& xyz, const std::vector<int32_t>& corners,
                                const double low[3], const double high[3], ParallelPool* pool) {
  return PlanGrid(xyz.data(), corners.data(), corners.size() / 3, low, high, pool);
}

void ClosestPointOnTriangle(const double p[3], const double a[3], const double b[3], const double c[3],
                            double out[3], double bary[3]) {
  double ab[3], ac[3], ap[3], bp[3], cp[3];
  for (int i = 0; i < 3; ++i) {
    ab[i] = b[i] - a[i], ac[i] = c[i] - a[i], ap[i] = p[i] - a[i];
    bp[i] = p[i] - b[i], cp[i] = p[i] - c[i];
  }
  auto set = [&](double u, double v, double w) {
    bary[0] = u, bary[1] = v, bary[2] = w;
    for (int i = 0; i < 3; ++i) out[i] = u * a[i] + v * b[i] + w * c[i];
  };
  const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return set(1, 0, 0);
  const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return set(0, 1, 0);
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) {
    const double v = d1 / (d1 - d3);
    return set(1 - v, v, 0);
  }
  const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return set(0, 0, 1);
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) {
    const double w = d2 / (d2 - d6);
    return set(1 - w, 0, w);
  }
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return set(0, 1 - w, w);
  }
  const double denom = va + vb + vc;
  if (!(denom != 0)) return set(1, 0, 0);  // a degenerate face: its first corner
  const double v = vb / denom, w = vc / denom;
  set(1 - v - w, v, w);
}

void ReadMeshPositions(QilI* s, int mesh, std::vector<double>* xyz) {
  xyz->clear();
  if (s->GetSafeType(A_MESH, mesh, MeshF::Vertices) != DT_LIS) return;
  auto* list = static_cast<ListHdr*>(s->GetNode(A_MESH, mesh, MeshF::Vertices));
  const int n = list->Count();
  xyz->resize(3 * static_cast<size_t>(n));
  if (n == 0) return;
  static_assert(sizeof(Vector) == 3 * sizeof(double));
  if (list->Elem_Len() == sizeof(Vector)) {
    std::memcpy(xyz->data(), list->Elem(0), n * sizeof(Vector));
    return;
  }
  for (int i = 0; i < n; ++i) {
    Vector v{};
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    (*xyz)[3 * i] = v.x, (*xyz)[3 * i + 1] = v.y, (*xyz)[3 * i + 2] = v.z;
  }
}

void ReadMeshFaces(QilI* s, int mesh, std::vector<Face>* faces) {
  faces->clear();
  if (s->GetSafeType(A_MESH, mesh, MeshF::Faces) != DT_LIS) return;
  auto* list = static_cast<ListHdr*>(s->GetNode(A_MESH, mesh, MeshF::Faces));
  const int n = list->Count();
  faces->resize(n);
  if (n == 0) return;
  if (list->Elem_Len() == sizeof(Face)) {
    std::memcpy(faces->data(), list->Elem(0), n * sizeof(Face));
    return;
  }
  for (int i = 0; i < n; ++i) s->Get(DT_FACE, &(*faces)[i], sizeof(Face), A_MESH, mesh, MeshF::Faces, i);
}

void ReadMeshCorners(QilI* s, int mesh, std::vector<int32_t>* corners) {
  corners->clear();
  if (s->GetSafeType(A_MESH, mesh, MeshF::Faces) != DT_LIS) return;
  auto* list = static_cast<ListHdr*>(s->GetNode(A_MESH, mesh, MeshF::Faces));
  const int n = list->Count();
  corners->resize(3 * static_cast<size_t>(n));
  if (n == 0) return;
  int32_t* out = corners->data();
  if (list->Elem_Len() == sizeof(Face)) {
    const uint8_t* bytes = list->Elem(0);
    for (int i = 0; i < n; ++i) std::memcpy(out + 3 * static_cast<size_t>(i), bytes + i * sizeof(Face) + offsetof(Face, v), 12);
    return;
  }
  for (int i = 0; i < n; ++i) {
    Face face{};
    s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, i);
    std::copy(face.v, face.v + 3, out + 3 * static_cast<size_t>(i));
  }
}

MeshClosestPoint::MeshClosestPoint(QilI* s, int mesh, ParallelPool* pool) {
  ReadMeshPositions(s, mesh, &own_);
  xyz_ = own_.data();
  vertexCount_ = own_.size() / 3;
  // Build keeps them, or swaps in a copy of the kept ones.
  ReadMeshCorners(s, mesh, &own_corners_);
  Build(own_corners_.data(), own_corners_.size() / 3, pool);
}

MeshClosestPoint::MeshClosestPoint(const std::vector<double>& xyz, const std::vector<int32_t>& corners,
                                   ParallelPool* pool)
    : xyz_(xyz.data()), vertexCount_(xyz.size() / 3) {
  Build(corners.data(), corners.size() / 3, pool);
}

void MeshClosestPoint::Build(const int32_t* corners, size_t all, ParallelPool* pool) {
  // Which faces are kept (valid corners at finite places), and per block
  // how many and the bounds of their corners.
  const int blocks = Blocks(all);
  std::vector<uint8_t> ok(all, 0);
  std::vector<int32_t> kept(blocks + 1, 0);
  std::vector<double> bounds(6 * static_cast<size_t>(blocks));
  EachBlock(pool, all, [&](int block, size_t first, size_t end) {
    double* lo = &bounds[6 * static_cast<size_t>(block)];
    double* hi = lo + 3;
    std::fill(lo, lo + 3, HUGE_VAL);
    std::fill(hi, hi + 3, -HUGE_VAL);
    int count = 0;
    for (size_t f = first; f < end; ++f) {
      const int32_t* c = corners + 3 * f;
      bool good = true;
      for (int k = 0; k < 3 && good; ++k) {
        good = c[k] >= 0 && static_cast<size_t>(c[k]) < vertexCount_;
        for (int i = 0; i < 3 && good; ++i) good = std::isfinite(xyz_[3 * static_cast<size_t>(c[k]) + i]);
      }
      if (!good) continue;
      ok[f] = 1;
      ++count;
      for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
          lo[i] = std::min(lo[i], xyz_[3 * static_cast<size_t>(c[k]) + i]);
          hi[i] = std::max(hi[i], xyz_[3 * static_cast<size_t>(c[k]) + i]);
        }
    }
    kept[block + 1] = count;
  });
  double high[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (int i = 0; i < 3; ++i) low_[i] = HUGE_VAL;
  for (int b = 0; b < blocks; ++b) {
    kept[b + 1] += kept[b];
    for (int i = 0; i < 3; ++i) {
      low_[i] = std::min(low_[i], bounds[6 * static_cast<size_t>(b) + i]);
      high[i] = std::max(high[i], bounds[6 * static_cast<size_t>(b) + 3 + i]);
    }
  }
  const int n = kept[blocks];
  faceCount_ = n;
  if (n == 0) return;
  corners_ = corners;
  if (static_cast<size_t>(n) < all) {
    // Some passed over: the kept ones are copied with their rows.
    std::vector<int32_t> keptCorners(3 * static_cast<size_t>(n));
    faceRows_.resize(n);
    EachBlock(pool, all, [&](int block, size_t first, size_t end) {
      size_t at = kept[block];
      for (size_t f = first; f < end; ++f) {
        if (!ok[f]) continue;
        faceRows_[at] = static_cast<int32_t>(f);
        std::copy(corners + 3 * f, corners + 3 * f + 3, &keptCorners[3 * at]);
        ++at;
      }
    });
    own_corners_.swap(keptCorners);
    corners_ = own_corners_.data();
  }
  const ClosestGridPlan plan = PlanGrid(xyz_, corners_, n, low_, high, pool);
  cell_ = plan.cell;
  per_ = 1 / cell_;
  std::copy(plan.dims, plan.dims + 3, dims_);
  const size_t cells = static_cast<size_t>(dims_[0]) * dims_[1] * dims_[2];
  std::vector<int32_t> count(cells + 1, 0);
  auto each = [&](size_t f, auto&& fn) {
    int lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
      double a = HUGE_VAL, b = -HUGE_VAL;
      for (int k = 0; k < 3; ++k) {
        a = std::min(a, xyz_[3 * static_cast<size_t>(corners_[3 * f + k]) + i]);
        b = std::max(b, xyz_[3 * static_cast<size_t>(corners_[3 * f + k]) + i]);
      }
      lo[i] = CellOf(i, a), hi[i] = CellOf(i, b);
    }
    for (int z = lo[2]; z <= hi[2]; ++z)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int x = lo[0]; x <= hi[0]; ++x) fn((static_cast<size_t>(z) * dims_[1] + y) * dims_[0] + x);
  };
  EachBlock(pool, n, [&](int, size_t first, size_t end) {
    for (size_t f = first; f < end; ++f)
      each(f, [&](size_t c) { std::atomic_ref<int32_t>(count[c + 1]).fetch_add(1, std::memory_order_relaxed); });
  });
  for (size_t c = 0; c < cells; ++c) count[c + 1] += count[c];
  first_ = count;
  items_.resize(count[cells]);
  // Blocks on several threads fill a cell in any order: Find keeps the
  // least distance and of equal ones the lowest face whatever the order.
  EachBlock(pool, n, [&](int, size_t first, size_t end) {
    for (size_t f = first; f < end; ++f)
      each(f, [&](size_t c) {
        items_[std::atomic_ref<int32_t>(count[c]).fetch_add(1, std::memory_order_relaxed)] = static_cast<int32_t>(f);
      });
  });
}

int MeshClosestPoint::Find(const double p[3], double maxDistance, double point[3], double bary[3]) const {
  if (faceCount_ == 0 || !(maxDistance >= 0)) return -1;
  for (int i = 0; i < 3; ++i)
    if (!std::isfinite(p[i])) return -1;
  int best = -1;
  double bestD2 = maxDistance * maxDistance;
  int lo[3], hi[3];
  for (int i = 0; i < 3; ++i) lo[i] = CellOf(i, p[i] - maxDistance), hi[i] = CellOf(i, p[i] + maxDistance);
  for (int z = lo[2]; z <= hi[2]; ++z)
    for (int y = lo[1]; y <= hi[1]; ++y)
      for (int x = lo[0]; x <= hi[0]; ++x) {
        const size_t c = (static_cast<size_t>(z) * dims_[1] + y) * dims_[0] + x;
        for (int i = first_[c]; i < first_[c + 1]; ++i) {
          const int f = items_[i];
          double q[3], w[3];
          const int32_t* c = &corners_[3 * static_cast<size_t>(f)];
          ClosestPointOnTriangle(p, &xyz_[3 * static_cast<size_t>(c[0])], &xyz_[3 * static_cast<size_t>(c[1])],
                                 &xyz_[3 * static_cast<size_t>(c[2])], q, w);
          const double d2 = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) +
                            (q[2] - p[2]) * (q[2] - p[2]);
          const int row = faceRows_.empty() ? f : faceRows_[f];
          if (d2 < bestD2 || (d2 == bestD2 && (best < 0 || row < best))) {
            bestD2 = d2;
            best = row;
            std::copy(q, q + 3, point);
            std::copy(w, w + 3, bary);
          }
        }
      }
  return best;
}

namespace {

// One thread's best face so far: a cache line of its own.
struct alignas(64) ClosestRecord {
  double point[3];
  double weights[3];
  double distance;
  int32_t face;
};
static_assert(sizeof(ClosestRecord) == 64);

class ClosestOnMeshTask : public ParallelTask {
public:
  ClosestOnMeshTask(const std::vector<double>& xyz, const std::vector<Face>& faces, const double p[3], int threads,
                    double searchDistance)
      : xyz_(xyz), faces_(faces), records_(threads) {
    std::copy(p, p + 3, p_);
    for (ClosestRecord& r : records_) r = ClosestRecord{{0, 0, 0}, {0, 0, 0}, searchDistance, -1};
  }
  void Run(int first, int count, int thread) override {
    ClosestRecord& r = records_[thread];
    const int nv = static_cast<int>(xyz_.size() / 3);
    for (int f = first; f < first + count; ++f) {
      const Face& face = faces_[f];
      if (face.v[0] < 0 || face.v[0] >= nv || face.v[1] < 0 || face.v[1] >= nv || face.v[2] < 0 || face.v[2] >= nv)
        continue;
      const double* a = &xyz_[3 * static_cast<size_t>(face.v[0])];
      const double* b = &xyz_[3 * static_cast<size_t>(face.v[1])];
      const double* c = &xyz_[3 * static_cast<size_t>(face.v[2])];
      const double ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double ac[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      double n[3] = {ab[1] * ac[2] - ab[2] * ac[1], ab[2] * ac[0] - ab[0] * ac[2], ab[0] * ac[1] - ab[1] * ac[0]};
      const double len = std::sqrt(Dot(n, n));
      if (!(len > 0)) continue;  // no plane, no weights
      for (double& x : n) x /= len;
      const double ap[3] = {p_[0] - a[0], p_[1] - a[1], p_[2] - a[2]};
      // The plane's distance bounds the face's: most faces end here.
      if (!(std::fabs(Dot(ap, n)) < r.distance)) continue;
      // Inside the face this is the plane's foot; outside, the nearest of
      // the three edges' clamped points (never only the edge facing the
      // most negative weight, which can miss a nearer one).
      double q[3], w[3];
      ClosestPointOnTriangle(p_, a, b, c, q, w);
      const double d = std::sqrt((q[0] - p_[0]) * (q[0] - p_[0]) + (q[1] - p_[1]) * (q[1] - p_[1]) +
                                 (q[2] - p_[2]) * (q[2] - p_[2]));
      if (d < r.distance) r = ClosestRecord{{q[0], q[1], q[2]}, {w[0], w[1], w[2]}, d, f};
    }
  }
  const std::vector<ClosestRecord>& Records() const { return records_; }

private:
  const std::vector<double>& xyz_;
  const std::vector<Face>& faces_;
  double p_[3];
  std::vector<ClosestRecord> records_;
};

}  // namespace

double ClosestPointOnMesh(QilI* s, int mesh, const double p[3], MeshClosestResult* out, double searchDistance,
                          ParallelPool* pool) {
  *out = MeshClosestResult{{0, 0, 0}, {0, 0, 0}, -1, -1};
  if (!(searchDistance > 0) || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return -1;
  std::vector<double> xyz;
  std::vector<Face> faces;
  ReadMeshPositions(s, mesh, &xyz);
  ReadMeshFaces(s, mesh, &faces);
  const int nf = static_cast<int>(faces.size());
  if (nf == 0) return -1;
  const int threads = pool ? std::max(1, pool->threads) : 1;
  ClosestOnMeshTask task(xyz, faces, p, threads, searchDistance);
  if (pool)
    ParallelPool::Run(pool, &task, 0, nf, std::max(128, nf / (4 * threads)));
  else
    task.Run(0, nf, 0);
  // The threads' bests: the nearest, of equal ones the lowest face (chunks
  // are handed out in face order, so that is the face a single thread
  // would have kept).
  const ClosestRecord* best = nullptr;
  for (const ClosestRecord& r : task.Records())
    if (r.face >= 0 && (!best || r.distance < best->distance || (r.distance == best->distance && r.face < best->face)))
      best = &r;
  if (!best) return -1;
  *out = MeshClosestResult{{best->point[0], best->point[1], best->point[2]},
                           {best->weights[0], best->weights[1], best->weights[2]}, best->distance, best->face};
  return best->distance;
}
