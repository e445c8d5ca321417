// The perspective view's pick hit tests: see the header.
#include "persp/pickhit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "camview/meshsource.h"
#include "camview/meshvtx.h"
#include "core/base/globals.h"
#include "persp/perspect.h"
#include "prefs/prefids.h"
#include "prefs/wfprefs.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// Separate bits, so a vertex shared by a front and a back face ends as 3, and exactly 2 means back
// faces alone.
constexpr int8_t kFrontMark = 1, kBackMark = 2;

// One bit per vertex, lowest bit first: vertex 10 is bit 2 of byte 1.
bool Visible(const uint8_t* bits, int i) { return (bits[i >> 3] >> (i & 7)) & 1; }

// The best hit of one worker, a cache line of its own.
struct alignas(64) HitSlot {
  int index;
  double depth;
};

// A hit test over the pool: each worker keeps its best hit in its own slot.
class PVHitTask : public ParallelTask {
 public:
  // The array pointers are copied here, so the scratch must be allocated before the task is made
  // and must not be released while it runs.
  PVHitTask(const PickScratch& s, int workers, float mx, float my)
      : workers(std::max(workers, 1)), screen(s.screen), visible(s.visible), camera(s.camera), marks(s.marks),
        mx(mx), my(my) {
    slots = static_cast<HitSlot*>(MeshAlloc(sizeof(HitSlot) * size_t(this->workers)));
    for (int w = 0; w < this->workers; w++) slots[w] = HitSlot{-1, kPickNothing};
  }
  ~PVHitTask() override { MeshFree(slots); }
  PVHitTask(const PVHitTask&) = delete;
  PVHitTask& operator=(const PVHitTask&) = delete;

  // Needs no lock, since a worker writes only the slot of its own number. The strict comparison
  // keeps the first of equal depths and turns away a NaN depth.
  void Offer(int worker, int index, double depth) {
    if (depth < slots[worker].depth) slots[worker] = HitSlot{index, depth};
  }
  // The slots in order, each one nearer than the record replacing it.
  void Merge(int kind, int item, PickRecord* record) const {
    // Call it only after the run has ended. Between slots of equal depth the lower worker number
    // wins, and an untouched slot at kPickNothing cannot replace a record that starts there.
    for (int w = 0; w < workers; w++)
      if (slots[w].depth < record->depth) *record = PickRecord{kind, item, slots[w].index, slots[w].depth};
  }

  // At least 1, and also the length of slots, so worker numbers passed to Run must stay below it.
  const int workers;
  HitSlot* slots;
  const float* screen;
  const uint8_t* visible;
  const float* camera;
  // Shared by all workers and outliving the task: the face tests write it and the later vertex
  // test reads it.
  int8_t* marks;
  const float mx, my;
};

// The face tests: back-face marking, then the face or its edges.
class PVFaceTask : public PVHitTask {
 public:
  // `reach`: the farthest from its face, in pixels, that the mouse can hit
  // the face, its edges or, in the vertex test that follows, its vertices.
  PVFaceTask(const PickScratch& s, int workers, float mx, float my, const SolidMeshSource& mesh, float reach)
      : PVHitTask(s, workers, mx, my), faces(mesh.faces), cull(mesh.backFace == 0), invert(mesh.invertNormal != 0),
        reach(reach) {}

  // Whether the mouse lies within `reach` of the face's screen extent. A
  // face farther away can be hit by nothing, and the marks of its vertices
  // are never read, so it is passed over before anything else.
  bool NearMouse(const Face& f) const {
    const float* a = screen + 3 * size_t(f.v[0]);
    const float* b = screen + 3 * size_t(f.v[1]);
    const float* c = screen + 3 * size_t(f.v[2]);
    // With corners spanning x 100 to 140 and a reach of 6, a mouse at x 146 keeps the face and one
    // at 147 drops it. A NaN extent fails these comparisons, so the later tests decide.
    return !(std::min({a[0], b[0], c[0]}) - reach > mx || std::max({a[0], b[0], c[0]}) + reach < mx ||
             std::min({a[1], b[1], c[1]}) - reach > my || std::max({a[1], b[1], c[1]}) + reach < my);
  }

  // Whether the face, its three vertices visible, is to be tested: a back
  // face of a culled mesh is not. Marks its vertices; a front mark is never
  // lost to a back mark written by another worker.
  bool FrontFace(const Face& f) const {
    // A face with a hidden corner is left before marking, so it adds nothing to the marks of its
    // visible corners.
    for (int k = 0; k < 3; k++)
      if (!Visible(visible, f.v[k])) return false;
    // Without culling no marks are written at all; they stay as they were allocated.
    if (!cull) return true;
    const float* a = camera + 4 * size_t(f.v[0]);
    const float* b = camera + 4 * size_t(f.v[1]);
    const float* c = camera + 4 * size_t(f.v[2]);
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    if (invert) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
    float dot = 0;
    // The eye is the origin of camera space, so the face centre is also the direction from the eye
    // to the face. A centre of (0, 0, -10) with a normal of (0, 0, 1) gives -10: the normal points
    // back at the eye. Only the sign matters, so the normal is not brought to unit length.
    for (int k = 0; k < 3; k++) dot += (a[k] + b[k] + c[k]) * 0.33333334f * n[k];
    // An edge-on face, with a dot of exactly 0, counts as front.
    const int8_t mark = dot > 0 ? kBackMark : kFrontMark;
    // Bits are only ever set: a bit already there needs no locked write.
    for (int k = 0; k < 3; k++)
      if (!(__atomic_load_n(&marks[f.v[k]], __ATOMIC_RELAXED) & mark))
        __atomic_fetch_or(&marks[f.v[k]], mark, __ATOMIC_RELAXED);
    return mark == kFrontMark;
  }

  const Face* faces;
  const bool cull, invert;
  const float reach;
};

class ParallelPVHitFace : public PVFaceTask {
 public:
  using PVFaceTask::PVFaceTask;
  void Run(int first, int count, int worker) override {
    for (int i = first; i < first + count; i++) {
      const Face& f = faces[i];
      double depth;
      // FrontFace must stay ahead of the triangle test: its marks are needed even for faces the
      // mouse misses, because their corners may still be hit as vertices.
      if (NearMouse(f) && FrontFace(f) &&
          HitTriangle(screen + 3 * size_t(f.v[0]), screen + 3 * size_t(f.v[1]), screen + 3 * size_t(f.v[2]), mx,
                      my, &depth))
        Offer(worker, i, depth);
    }
  }
};

class ParallelPVHitEdge : public PVFaceTask {
 public:
  ParallelPVHitEdge(const PickScratch& s, int workers, float mx, float my, const SolidMeshSource& mesh, float reach,
                    int edgeMode, double tolerance)
      : PVFaceTask(s, workers, mx, my, mesh, reach), allEdges(edgeMode == 2), tolerance2(tolerance * tolerance) {}
  void Run(int first, int count, int worker) override {
    for (int i = first; i < first + count; i++) {
      const Face& f = faces[i];
      if (!NearMouse(f) || !FrontFace(f)) continue;
      // Zero stands for no edge hit yet.
      double best = 0;
      for (int e = 0; e < 3; e++) {
        // Bit e belongs to the edge from corner e to the next one, the same pairing as the two
        // pointers below.
        if (!allEdges && !(f.flags & (1 << e))) continue;
        const float* a = screen + 3 * size_t(f.v[e]);
        const float* b = screen + 3 * size_t(f.v[(e + 1) % 3]);
        double t;
        if (!(SegmentDistance2(a, b, mx, my, &t) < tolerance2)) continue;
        // Depth is interpolated linearly along the screen segment: ends at 10 and 20 with t = 0.25
        // give 12.5.
        const double depth = a[2] + t * (b[2] - a[2]);
        if (depth != 0 && (best == 0 || depth < best)) best = depth;
      }
      // One offer per face, with its nearest edge. The record names the face, not which of its
      // edges was hit.
      if (best != 0) Offer(worker, i, best);
    }
  }
  const bool allEdges;
  const double tolerance2;
};

class ParallelPVHitVtx : public PVHitTask {
 public:
  ParallelPVHitVtx(const PickScratch& s, int workers, float mx, float my, float radius)
      : PVHitTask(s, workers, mx, my), radius2(radius * radius) {}
  void Run(int first, int count, int worker) override {
    for (int i = first; i < first + count; i++) {
      // Reads finished marks, so the face or edge run must be over. Marks of 3 and 0 both pass,
      // which leaves every visible vertex of an unculled mesh open to a hit.
      if (!Visible(visible, i) || marks[i] == kBackMark) continue;  // seen only on back faces
      const float* p = screen + 3 * size_t(i);
      const float dx = p[0] - mx, dy = p[1] - my;
      // The factor pulls the vertex slightly towards the eye so that it wins over the face or edge
      // it lies on: at depth 100 it offers about 99.999, which passes the strict comparison in
      // Merge.
      if (dx * dx + dy * dy <= radius2) Offer(worker, i, 0.99999f * p[2]);
    }
  }
  const float radius2;
};

// Sizes the slot array, so it has to agree with RunHits, which treats a pool without threads as no
// pool.
int Workers(ParallelPool* pool) { return pool && pool->threads > 0 ? pool->threads : 1; }

void RunHits(ParallelPool* pool, ParallelTask* task, int count) {
  const int threads = pool ? pool->threads : 0;
  ParallelPool::Run(threads > 0 ? pool : nullptr, task, 0, count, MeshFaceQuantum(count, threads, 8));
}

// The projection parameters of the view for a local-to-camera transform.
ProjectParams ViewParams(const Perspect* view, const Transform& localToCamera, const double diag[3]) {
  ProjectParams p;
  SetProjectTransform(&p, localToCamera);
  p.sx = float(diag[0]), p.sy = float(diag[1]), p.sz = float(diag[2]);
  // The projection compares this limit with z times sz, so the clip distance is scaled by the same
  // magnitude. The absolute value keeps the limit's sign independent of the direction of the depth
  // axis.
  p.nearLimit = float(view->nearClip * std::fabs(diag[2]));
  SetProjectPixels(&p, view->clientWidth, view->clientHeight, view->zoom2D, view->offset2D);
  return p;
}

// 64-byte aligned, not cleared: the projection writes every entry read.
void* Uncleared(size_t bytes) { return std::aligned_alloc(64, (bytes + 63) & ~size_t(63)); }

bool AllocArrays(PickScratch* s, int n, bool withMarks) {
  // The projection writes whole groups of 8 vertices, so 10 vertices fill 16 entries. The arrays
  // are therefore sized by capacity, not by n.
  const size_t cap = size_t(MeshVertexCapacity(std::max(n, 1)));
  s->screen = static_cast<float*>(Uncleared(cap * 3 * sizeof(float)));
  s->visible = static_cast<uint8_t*>(Uncleared(cap / 8));
  s->camera = static_cast<float*>(Uncleared(cap * 4 * sizeof(float)));
  if (withMarks) s->marks = static_cast<int8_t*>(MeshAlloc(cap));
  // On failure the arrays already obtained stay in the scratch for Release to free. The pointers
  // are overwritten without freeing, so the scratch must come in empty.
  return s->screen && s->visible && s->camera && (!withMarks || s->marks);
}

void Attach(ProjectParams* p, const PickScratch& s) {
  p->screen = s.screen, p->camera = s.camera, p->visible = s.visible;
}

// Whether the mouse may hit the mesh by its projected bounding box: false
// when all corners are behind the eye, or all are in front and the mouse is
// more than 6 pixels outside their extent.
bool BoxMayHit(const double lo[3], const double hi[3], const ProjectParams& p, int mx, int my) {
  const double* m = p.xformD;
  // A corner close to the eye plane projects to a huge or infinite value. Clamping to 2 to the
  // 30th keeps the rounding and the 6 pixel margins within int.
  const double limit = 1073741824.0;
  int minX = 0, maxX = 0, minY = 0, maxY = 0, behind = 0;
  for (int k = 0; k < 8; k++) {
    // The bits of k choose low or high per axis: k = 5 is high x, low y, high z.
    const double c[3] = {(k & 1) ? hi[0] : lo[0], (k & 2) ? hi[1] : lo[1], (k & 4) ? hi[2] : lo[2]};
    double q[3];
    for (int j = 0; j < 3; j++) q[j] = c[0] * m[j] + c[1] * m[3 + j] + c[2] * m[6 + j] + m[9 + j];
    const double d = q[2] * p.sz;
    const double px = std::clamp(p.ox + p.kx * q[0] * p.sx / d, -limit, limit);
    const double py = std::clamp(p.oy + p.ky * q[1] * p.sy / d, -limit, limit);
    const int ix = std::isnan(px) ? 0 : int(std::lround(px)), iy = std::isnan(py) ? 0 : int(std::lround(py));
    // Corner 0 seeds the extent even when it lies behind the eye; that does no harm, as the extent
    // is not used once any corner is behind.
    if (k == 0) minX = maxX = ix, minY = maxY = iy;
    if (d < 0) {
      behind++;
      continue;
    }
    minX = std::min(minX, ix), maxX = std::max(maxX, ix), minY = std::min(minY, iy), maxY = std::max(maxY, iy);
  }
  if (behind == 8) return false;
  // A box that straddles the eye plane has no usable screen extent, so the mesh goes on to the
  // exact tests.
  if (behind > 0) return true;
  return mx >= minX - 6 && mx < maxX + 6 && my >= minY - 6 && my < maxY + 6;
}

double VertexSize(QilI* scene, int field, double fallback) {
  // A field of another type reads as 0, and 0 selects the fallback.
  const double v = scene->GetSafeType(A_SCENE, field) == DT_DBL ? scene->GetDouble(A_SCENE, field) : 0;
  return v == 0 ? fallback : v;
}

}  // namespace

void PickScratch::Release(PickScratch* s) {
  // Each array returns to the allocator it came from: marks are from MeshAlloc, the others from
  // aligned_alloc.
  std::free(s->screen), std::free(s->visible), std::free(s->camera), MeshFree(s->marks);
  s->screen = nullptr, s->visible = nullptr, s->camera = nullptr, s->marks = nullptr;
}

bool HitTriangle(const float* p0, const float* p1, const float* p2, float mx, float my, double* depth) {
  // Outside the corners' extent the mouse cannot be inside: no division.
  if ((mx < p0[0] && mx < p1[0] && mx < p2[0]) || (mx > p0[0] && mx > p1[0] && mx > p2[0]) ||
      (my < p0[1] && my < p1[1] && my < p2[1]) || (my > p0[1] && my > p1[1] && my > p2[1]))
    return false;
  const double x0 = p0[0], y0 = p0[1];
  // Twice the signed screen area. Dividing by it cancels the sign, so both windings give the same
  // weights; a triangle seen as a line has 0 and cannot be hit.
  const double det = (p1[0] - x0) * (p2[1] - y0) - (p1[1] - y0) * (p2[0] - x0);
  if (det == 0) return false;
  // For corners (0, 0), (10, 0), (0, 10) and a mouse at (2, 3), det is 100, u 0.2, v 0.3 and w
  // 0.5. Corner depths of 10, 20 and 30 then give 18.
  const double u = ((mx - x0) * (p2[1] - y0) - (p2[0] - x0) * (my - y0)) / det;
  const double v = ((p1[0] - x0) * (my - y0) - (p1[1] - y0) * (mx - x0)) / det;
  const double w = 1 - u - v;
  // Points exactly on an edge count as inside. The negated form also turns away NaN weights, and
  // depth is written only on a hit.
  if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1 && w >= 0 && w <= 1)) return false;
  *depth = w * p0[2] + u * p1[2] + v * p2[2];
  return true;
}

double SegmentDistance2(const float* a, const float* b, float mx, float my, double* t) {
  const double ex = double(b[0]) - a[0], ey = double(b[1]) - a[1];
  // A zero-length segment takes t = 0, making this the distance to a. For a (0, 0), b (10, 0) and
  // a mouse at (13, 4), t clamps from 1.3 to 1 and the result is 9 + 16 = 25.
  const double len2 = ex * ex + ey * ey;
  *t = len2 == 0 ? 0 : std::clamp(((mx - a[0]) * ex + (my - a[1]) * ey) / len2, 0.0, 1.0);
  const double dx = mx - (a[0] + *t * ex), dy = my - (a[1] + *t * ey);
  return dx * dx + dy * dy;
}

float PickVertexRadius(float vertexSize) { return 0.6f * vertexSize + 2; }

void HitTestBatch(PickScratch* s, int mode, const float* vertices, int first, int count, int kind,
                  double depthFactor, int item, int subItem, const POINT& mouse, PickRecord* record) {
  Perspect* view = s->view;
  s->width = view->clientWidth, s->height = view->clientHeight;
  if (count <= 0 || !AllocArrays(s, count, false)) return;
  ProjectParams p = ViewParams(view, view->pickXform, view->pickDiag);
  // The pointer moves on to the first vertex of the batch, so from here vertices are numbered from
  // 0; only the tag lookup adds first back.
  p.verticesF = vertices + 3 * size_t(first), p.vertexCount = count;
  Attach(&p, *s);
  ProjectVertices(&p, 0, count);  // on the caller's thread: a pass hands over few vertices
  const float mx = float(mouse.x), my = float(mouse.y);
  const double tol = PrefInt(kPrefHitLineTol);
  auto itemOf = [&](int v) {
    if (item != kPickTagItem) return item;
    const size_t tag = size_t(first) + size_t(v);
    // A vertex beyond the tag array gives item -1, but its hit still counts.
    return tag < view->pickTags.size() ? view->pickTags[tag] : -1;
  };
  auto offer = [&](int v, double depth) {
    if (depth < record->depth) *record = PickRecord{kind, itemOf(v), subItem, depth};
  };
  auto at = [&](int v) { return s->screen + 3 * size_t(v); };
  auto segment = [&](int a, int b) {
    // Segments are not clipped: one hidden end rules out the whole segment.
    if (!Visible(s->visible, a) || !Visible(s->visible, b)) return;
    const float *A = at(a), *B = at(b);
    // A cheap test against the segment's extent, widened by the tolerance, avoids the division for
    // distant segments.
    if (mx < std::min(A[0], B[0]) - tol || mx > std::max(A[0], B[0]) + tol || my < std::min(A[1], B[1]) - tol ||
        my > std::max(A[1], B[1]) + tol)
      return;
    if (A[0] == B[0] && A[1] == B[1]) return;
    double t;
    // The hit is credited to the first end a, so with per-vertex tags it is that vertex's tag that
    // names the item.
    if (SegmentDistance2(A, B, mx, my, &t) < tol * tol) offer(a, (A[2] + t * (B[2] - A[2])) * depthFactor);
  };
  switch (mode) {
    case kBatchPoints:
      // Points use a square of tolerance around the mouse rather than a circle, and their depth is
      // not multiplied by depthFactor.
      for (int v = 0; v < count; v++)
        if (Visible(s->visible, v) && std::fabs(at(v)[0] - mx) < tol && std::fabs(at(v)[1] - my) < tol)
          offer(v, at(v)[2]);
      break;
    case kBatchSegments:
      // An odd last vertex is ignored: 5 vertices make the segments 0-1 and 2-3.
      for (int v = 0; v + 1 < count; v += 2) segment(v, v + 1);
      break;
    case kBatchStrip:
      for (int v = 0; v + 1 < count; v++) segment(v, v + 1);
      break;
    case kBatchTriangles:
      for (int v = 0; v + 2 < count; v += 3) {
        double depth;
        if (Visible(s->visible, v) && Visible(s->visible, v + 1) && Visible(s->visible, v + 2) &&
            HitTriangle(at(v), at(v + 1), at(v + 2), mx, my, &depth))
          offer(v, depth);
      }
      break;
    default:
      break;
  }
}

int HitTestMesh(PickScratch* s, int mesh, int frame, int edgeMode, int withVertices, int mouseX, int mouseY,
                PickRecord* record) {
  Perspect* view = s->view;
  QilI* scene = view->scene;
  Transform viewXf, proj;
  view->ViewProjection(frame, &viewXf, &proj);
  s->width = view->clientWidth, s->height = view->clientHeight;
  SolidMeshSource src;
  if (!LoadSolidMesh(scene, mesh, frame, &src, false) || src.vertexCount <= 0) return record->depth < kPickNothing;
  Transform local;
  // Local to world first, then world to camera; the order of the factors matters.
  XformMul(&local, &src.world, &viewXf);
  const double diag[3] = {proj.m[0], proj.m[4], proj.m[8]};
  ProjectParams p = ViewParams(view, local, diag);

  double lo[3], hi[3];
  // Cached or deformed vertices need not fit the stored box, so theirs is taken from the vertices
  // in use.
  if (src.hasVertexCache || src.deformed) {
    if (!SolidMeshCacheBox(src, lo, hi)) return 0;
  } else {
    for (int k = 0; k < 3; k++) lo[k] = src.boxLow[k] * src.scale[k], hi[k] = src.boxHigh[k] * src.scale[k];
  }
  for (int k = 0; k < 3; k++)
    if (lo[k] > hi[k]) return 0;
  // Turns most distant meshes away before any array is allocated or vertex projected.
  if (!BoxMayHit(lo, hi, p, mouseX, mouseY)) return 0;

  if (!AllocArrays(s, src.vertexCount, true)) return record->depth < kPickNothing;
  p.verticesF = src.cacheVerticesF;
  // Order of preference: float cache, double cache, the mesh's own vertices. The double pointer
  // stays null beside a float cache because LoadCameraBlock looks at it first.
  p.verticesD = src.cacheVerticesF ? nullptr : src.cacheVerticesD ? src.cacheVerticesD : src.vertices.data();
  p.vertexCount = src.vertexCount;
  p.doubleWork = PrefInt(kPrefCityModels) != 0;
  Attach(&p, *s);
  ParallelPool* pool = s->pool ? s->pool : ThePool;
  ParallelPVPrepVertex project(p);
  // All vertices must be projected before the hit tests start, since a face may refer to any of
  // them.
  RunProjection(pool, &project, src.vertexCount);

  const float mx = float(mouseX), my = float(mouseY);
  const int workers = Workers(pool);
  float radius = 0;
  if (withVertices) {
    const int edit = scene->GetSafeType(A_SCENE, ScnF::EditMesh) == DT_INT ? scene->GetInt(A_SCENE, ScnF::EditMesh) : -1;
    const double size = edit == mesh ? VertexSize(scene, ScnF::PerspMeshVertexSize, 5)
                                     : VertexSize(scene, ScnF::PerspSmallVertexSize, 1);
    // The fallback sizes 5 and 1 give radii of 5 and 2.6 pixels.
    radius = PickVertexRadius(float(size));
  }
  const int tolerance = PrefInt(kPrefHitLineTol);
  // Must cover both the vertex radius and the edge tolerance, with a pixel to spare: 5 and 4 give
  // 6. If it were smaller, a nearby back face could be passed over unmarked and its hidden
  // vertices would become pickable.
  const float reach = std::max(radius, edgeMode ? float(tolerance) : 0.0f) + 1;
  if (edgeMode) {
    ParallelPVHitEdge edges(*s, workers, mx, my, src, reach, edgeMode, tolerance);
    if (src.faceCount > 0) RunHits(pool, &edges, src.faceCount);
    edges.Merge(kPickHitMesh, mesh, record);
  } else {
    ParallelPVHitFace faces(*s, workers, mx, my, src, reach);
    if (src.faceCount > 0) RunHits(pool, &faces, src.faceCount);
    faces.Merge(kPickHitMesh, mesh, record);
  }
  // Comes last because it depends on the marks of the run above and competes with the hit already
  // merged.
  if (withVertices) {
    ParallelPVHitVtx vertices(*s, workers, mx, my, radius);
    RunHits(pool, &vertices, src.vertexCount);
    vertices.Merge(kPickHitMeshVertex, mesh, record);
  }
  return record->depth < kPickNothing;
}
