// The mesh caches: see the header.
#include "duzeruzur/vscache.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "duzeruzur/vsmesh.h"

namespace {

inline Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector Cross(const Vector& a, const Vector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double Dot(const Vector& a, const double* b) { return a.x * b[0] + a.y * b[1] + a.z * b[2]; }

inline bool InBox(const double* b, double x, double y) { return x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3]; }

std::atomic<uint64_t> lastSerial{0};  // of the caches and builds so far

int PoolThreads() { return ThePool ? ThePool->threads : 0; }

// Mesh vertices into camera coordinates (and their 2-D positions), each
// vertex by one task.
class LinearDuzeRuzurVerts : public ParallelTask {
public:
  LinearDuzeRuzurVerts(LinearDuzeRuzurCache* c, const DuzeRuzurMesh* m, const Transform* xf, int base)
      : cache(c), mesh(m), M(xf), base(base) {}
  void Run(int first, int count, int) override {
    const double* r = M->m;
    for (int i = first; i < first + count; ++i) {
      const double* v = &mesh->positions[3 * static_cast<size_t>(i)];
      Vector p{v[0] * r[0] + v[1] * r[3] + v[2] * r[6] + r[9], v[0] * r[1] + v[1] * r[4] + v[2] * r[7] + r[10],
               v[0] * r[2] + v[1] * r[5] + v[2] * r[8] + r[11]};
      cache->vertices[base + i] = p;
      Point& q = cache->points2D[base + i];
      if (cache->textureMode)
        q = {mesh->texCoords[2 * static_cast<size_t>(i)], mesh->texCoords[2 * static_cast<size_t>(i) + 1]};
      else if (p.z == 0)
        q = {0, 0};
      else
        q = {p.x / p.z, p.y / p.z};
    }
  }

private:
  LinearDuzeRuzurCache* cache;
  const DuzeRuzurMesh* mesh;
  const Transform* M;
  int base;
};

template <class T>
void GrowTo(Tab<T>* t, int n) {
  if (n > t->Capacity()) t->Reserve(static_cast<int>(std::min<int64_t>(INT32_MAX, int64_t{n} * 5 / 4)));
  t->SetCount(n);
}

}  // namespace

int32_t DRKeyBelow(double x) {
  const float f = DRNearestFloat(x);
  return DRKeyOf(f) - (f > x);
}

int32_t DRKeyAbove(double x) {
  const float f = DRNearestFloat(x);
  return DRKeyOf(f) + (f < x);
}

DRRunEntry DRRunEntryFor(int32_t face, const DRBox& b) {
  const double* v = b.v;
  if (v[0] != v[0] || v[1] != v[1] || v[2] != v[2] || v[3] != v[3]) return {{1, 1, 0, 0}, face};
  return {{DRKeyBelow(v[0]), DRKeyBelow(v[1]), DRKeyAbove(v[2]), DRKeyAbove(v[3])}, face};
}

Vector DRFaceNormal(const Vector& pa, const Vector& pb, const Vector& pc) {
  const Vector n = Cross(Sub(pb, pa), Sub(pc, pa));
  const double len = std::sqrt(Dot(n, n));
  return len != 0 ? Vector{n.x / len, n.y / len, n.z / len} : n;
}

LinearDuzeRuzurCache::LinearDuzeRuzurCache(QilI* s, int fr, const Transform& p, double fov, double asp)
    : scene(s), frame(fr), pose(p), fieldOfView(fov), aspect(asp), textureMode(fov <= 0), serial(++lastSerial) {
  XformInvert(&inversePose, &pose);
}

LinearDuzeRuzurCache::~LinearDuzeRuzurCache() { std::free(dropFlags); }

void LinearDuzeRuzurCache::Build(const Tab<int32_t>& meshRows) {
  double c = 1, b = 1;
  if (!textureMode) {
    c = std::tan(fieldOfView * 0.5 * 1.02);
    b = c / aspect;
    const double sc = std::sqrt(1 + c * c), sb = std::sqrt(1 + b * b);
    sidePlanes[0] = {1 / sc, 0, -c / sc};
    sidePlanes[1] = {-1 / sc, 0, -c / sc};
    sidePlanes[2] = {0, 1 / sb, -b / sb};
    sidePlanes[3] = {0, -1 / sb, -b / sb};
  }
  viewBounds[0] = -c, viewBounds[1] = -b, viewBounds[2] = c, viewBounds[3] = b;
  needClip = 0;
  for (int32_t m : meshRows) AddMesh(m);
  // Texture-mode faces that reach behind the camera stay whole: Lookup's
  // z < 0 test decides per point, and cut pieces would carry perspective
  // positions rather than texture coordinates.
  if (!textureMode && needClip > 0) ClipToView();

  double u[4] = {1e30, 1e30, -1e30, -1e30};
  for (int f = 0; f < faces.Count(); ++f) {
    const double* bx = boxes[f].v;
    u[0] = std::min(u[0], bx[0]), u[1] = std::min(u[1], bx[1]);
    u[2] = std::max(u[2], bx[2]), u[3] = std::max(u[3], bx[3]);
  }
  if (faces.Count() == 0 || !(u[0] <= u[2]) || !(u[1] <= u[3])) u[0] = u[1] = -1, u[2] = u[3] = 1;
  std::copy(u, u + 4, bounds);
  if (!textureMode) PrepareHitData();
  root = pool.NewNode(bounds, 0);
  for (int f = 0; f < faces.Count(); ++f) InsertFace(root, f);
  if (!textureMode) PrepareRayRuns();
  serial = ++lastSerial;
}

void LinearDuzeRuzurCache::AddMesh(int m) {
  DuzeRuzurMesh mesh;
  if (!ReadDuzeRuzurMesh(scene, m, frame, textureMode ? kReadTexCoords : 0, &mesh)) return;
  if (!mesh.show || mesh.faces.empty()) return;
  const int base = vertices.Count(), n = mesh.vertexCount;
  GrowTo(&vertices, base + n);
  GrowTo(&points2D, base + n);
  Transform M;
  XformMul(&M, &mesh.world, &inversePose);
  LinearDuzeRuzurVerts task(this, &mesh, &M, base);
  const int threads = PoolThreads();
  if (threads > 0 && n > 0)
    ParallelPool::Run(ThePool, &task, 0, n, std::max(1024, n / (4 * threads)));
  else if (n > 0)
    task.Run(0, n, 0);

  for (const Face& mf : mesh.faces) {
    const DRFace f{mf.flags, {base + mf.v[0], base + mf.v[1], base + mf.v[2]}};
    const Vector &pa = vertices[f.v[0]], &pb = vertices[f.v[1]], &pc = vertices[f.v[2]];
    if (pa.z >= 0 || pb.z >= 0 || pc.z >= 0) ++needClip;
    const Vector n = DRFaceNormal(pa, pb, pc);
    if (!mesh.backFace) {
      const double s = Dot(n, pa);
      if ((mesh.invertNormal ? -s : s) > 0) continue;
    }
    AppendFace(f, n, m);
    const double* bx = boxes[boxes.Count() - 1].v;
    if (bx[0] < viewBounds[0] || bx[2] > viewBounds[2] || bx[1] < viewBounds[1] || bx[3] > viewBounds[3])
      ++needClip;
  }
}

void LinearDuzeRuzurCache::AppendFace(const DRFace& f, const Vector& n, int mesh) {
  DRBox box{{1e30, 1e30, -1e30, -1e30}};
  for (int k = 0; k < 3; ++k) {
    const Point& q = points2D[f.v[k]];
    box.v[0] = std::min(box.v[0], q.x), box.v[1] = std::min(box.v[1], q.y);
    box.v[2] = std::max(box.v[2], q.x), box.v[3] = std::max(box.v[3], q.y);
  }
  faces.Add(f);
  normals.Add(n);
  boxes.Add(box);
  faceMesh.Add(mesh);
}

void LinearDuzeRuzurCache::InsertFace(QuadNode* node, int f) {
  QuadInsert(&pool, node, f, [this](int face, double* out) { std::copy(boxes[face].v, boxes[face].v + 4, out); });
}

int LinearDuzeRuzurCache::Lookup(const double query[3], double point[3], int32_t* meshRow) const {
  return textureMode ? LookupTexture(query, point, meshRow) : LookupRay(query, point, meshRow);
}

namespace {

// One thread's last walk through one cache: the rays of a frame are
// coherent, so most lookups take the walk the one before took.
struct RayCursor {
  uint64_t serial = 0;  // the cache's; no cache has 0
  QuadPath path;
};

inline bool BoxMeetsRegion(const double b[4], const double r[4]) {
  return b[2] >= r[0] && b[0] < r[2] && b[3] >= r[1] && b[1] < r[3];
}

// A renderer asks two caches in turn (the scene's and the removal's), a
// 360-degree camera six: a few cursors per thread, the oldest replaced.
constexpr int kCursors = 4;
struct RayCursors {
  RayCursor slot[kCursors];
  int nextVictim = 0;
};

RayCursor* CursorFor(uint64_t serial) {
  thread_local RayCursors cursors;
  for (RayCursor& c : cursors.slot)
    if (c.serial == serial) return &c;
  RayCursor* c = &cursors.slot[cursors.nextVictim];
  cursors.nextVictim = (cursors.nextVictim + 1) % kCursors;
  c->serial = serial;
  c->path.length = 0;
  return c;
}

// Lays out the runs a walk ends in: a walk that stops at node i below nodes
// 0 to i - 1 meets the faces of those nodes whose boxes meet the region
// where a query reaches node i, in walk order, then node i's own. Faces
// whose boxes miss that region pass no box test of a query taking the walk;
// the others keep their order, so ties resolve as a walk over the buckets
// would resolve them.
class RayRunBuilder {
public:
  RayRunBuilder(const BlockTab<DRBox>& b, QuadFlat* f) : boxes(b), flat(f) {}

  // The runs go to `runs`; the nodes' own entries in `flat` are released.
  void Run(Tab<DRRunEntry>* runs) {
    own = flat->entry;
    flat->entry.Release();
    out = runs;
    out->Clear();
    // Straddling faces make the runs longer than the entries, nearly twice
    // as long for a dense mesh; reserving that much saves most regrowth.
    out->Reserve(2 * own.Count() + 16);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double all[4] = {-kInf, -kInf, kInf, kInf};
    Visit(0, 0, all);
  }

private:
  void Push(int32_t f, const DRBox& b) {
    face.Add(f);
    box.Add(b);
  }

  // Node `slot`, reached in region r, whose inherited faces are stack
  // entries from `from` on.
  void Visit(int32_t slot, int from, const double r[4]) {
    const QuadFlatNode node = flat->node[slot];
    for (int e = node.first; e < node.first + node.count; ++e) {
      const int32_t f = own[e];
      Push(f, boxes.At(f));
    }
    const int to = face.Count();
    QuadFlatNode& laid = flat->node[slot];
    laid.first = out->Count();
    laid.count = 0;
    // A walk ends only at a missing child.
    if (node.present != 15) {
      laid.count = to - from;
      for (int e = from; e < to; ++e) out->Add(DRRunEntryFor(face[e], box[e]));
    }
    for (int k = 0; k < 4; ++k) {
      if (!(node.present >> k & 1)) continue;
      double rc[4];
      QuadChildRegion(r, node.mx, node.my, k, rc);
      const int start = face.Count();
      for (int e = from; e < to; ++e) {
        const DRBox b = box[e];  // by value: Push may move the table
        if (BoxMeetsRegion(b.v, rc)) Push(face[e], b);
      }
      Visit(node.child + k, start, rc);
      face.SetCount(start);
      box.SetCount(start);
    }
  }

  const BlockTab<DRBox>& boxes;
  QuadFlat* flat;
  Tab<int32_t> face;  // the inherited faces along the walk, stacked
  Tab<DRBox> box;
  Tab<int32_t> own;  // the nodes' own entries
  Tab<DRRunEntry>* out = nullptr;
};

}  // namespace

void LinearDuzeRuzurCache::PrepareRayRuns() {
  QuadFlatten(root, &flat);
  RayRunBuilder(boxes, &flat).Run(&rayRuns);
}

// Inlined into the lookup loop: a call there spills the loop's state.
__attribute__((always_inline)) inline bool LinearDuzeRuzurCache::HitsFace(int f, const double d[3],
                                                                          double* best) const {
  const DRHitData& h = hitData.At(f);
  const double den = Dot(h.n, d);
  if (den == 0) return false;
  const double t = h.npa / den;
  if (t < 0 || t >= *best) return false;
  const Vector P{t * d[0], t * d[1], t * d[2]};
  // A point on an edge belongs to the face (the first one found keeps a
  // shared edge): rays along the seam of two faces of one surface would
  // otherwise pass through it.
  const Vector& pa = vertices.Items()[h.va];
  const Vector& pb = vertices.Items()[h.vb];
  if (!(Dot(Sub(P, pa), h.across[0]) >= 0) || !(Dot(Sub(P, pa), h.across[1]) >= 0) ||
      !(Dot(Sub(P, pb), h.across[2]) >= 0))
    return false;
  *best = t;
  return true;
}

int LinearDuzeRuzurCache::LookupRay(const double d[3], double point[3], int32_t* meshRow) const {
  if (meshRow) *meshRow = -1;
  const double qx = d[0] / d[2], qy = d[1] / d[2];
  // d.z = 0 gives no finite q
  if (!InBox(bounds, qx, qy) || flat.node.Count() == 0) return 0;
  RayCursor* cur = CursorFor(serial);
  const QuadPath& path = cur->path;
  if (!QuadPathStays(path, qx, qy)) QuadPathWalk(&cur->path, flat, qx, qy);
  const QuadFlatNode& end = flat.node.Items()[path.node[path.length - 1]];
  const DRRunEntry* run = rayRuns.Items() + end.first;
  // Rounding keeps order and the key boxes are rounded outward, so the
  // rounded query passes every key box whose exact box holds the query.
  const int32_t kx = DRKeyNearest(qx), ky = DRKeyNearest(qy);
  double best = 1e10;
  int bestFace = -1;
  const int count = end.count;
  for (int i = 0; i < count; ++i) {
    const int32_t* k = run[i].key;
    if (!DRKeysMayHold(k, kx, ky)) continue;
    const int32_t f = run[i].face;
    if (!DRKeysSurelyHold(k, kx, ky) && !InBox(boxes.At(f).v, qx, qy)) continue;
    if (HitsFace(f, d, &best)) bestFace = f;
  }
  if (bestFace < 0) return 0;
  if (meshRow) *meshRow = faceMesh.At(bestFace);
  for (int k = 0; k < 3; ++k) point[k] = best * d[k];
  return 1;
}

namespace {

// Edges a-b, a-c, b-c, each with the vertex opposite it.
constexpr int kEdge[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};

class HitDataTask : public ParallelTask {
public:
  explicit HitDataTask(LinearDuzeRuzurCache* c) : cache(c) {}
  void Run(int first, int count, int) override {
    for (int f = first; f < first + count; ++f) {
      const DRFace& face = cache->faces.At(f);
      const Vector& n = cache->normals.At(f);
      const Vector* p[3] = {&cache->vertices[face.v[0]], &cache->vertices[face.v[1]], &cache->vertices[face.v[2]]};
      DRHitData& h = cache->hitData[f];
      h.n = n;
      h.npa = Dot(n, *p[0]);
      h.va = face.v[0];
      h.vb = face.v[1];
      for (int k = 0; k < 3; ++k) {
        const Vector& s0 = *p[kEdge[k][0]];
        Vector across = Cross(Sub(*p[kEdge[k][1]], s0), n);
        if (Dot(across, Sub(*p[kEdge[k][2]], s0)) < 0) across = {-across.x, -across.y, -across.z};
        h.across[k] = across;
      }
    }
  }

private:
  LinearDuzeRuzurCache* cache;
};

}  // namespace

void LinearDuzeRuzurCache::PrepareHitData() {
  const int n = faces.Count();
  hitData.SetCount(n);
  HitDataTask task(this);
  const int threads = PoolThreads();
  if (threads > 0 && n > 0)
    ParallelPool::Run(ThePool, &task, 0, n, std::max(1024, n / (4 * threads)));
  else if (n > 0)
    task.Run(0, n, 0);
  normals.Free();
}

int LinearDuzeRuzurCache::LookupTexture(const double uv[2], double point[3], int32_t* meshRow) const {
  const double u = uv[0], v = uv[1];
  if (!InBox(bounds, u, v) || !root) return 0;
  double best = 1e10;
  for (const QuadNode* node = root; node; node = node->child[QuadChildAt(node, u, v)]) {
    for (const QuadBucket* b = node->head; b; b = b->next) {
      for (int s = 0; s < kQuadBucketSize && b->entry[s] >= 0; ++s) {
        const int f = b->entry[s];
        if (!InBox(boxes[f].v, u, v)) continue;
        const DRFace& face = faces[f];
        const Point &ta = points2D[face.v[0]], &tb = points2D[face.v[1]], &tc = points2D[face.v[2]];
        const double den = (tb.x - ta.x) * (tc.y - ta.y) - (tc.x - ta.x) * (tb.y - ta.y);
        if (den == 0) continue;
        const double wb = ((u - ta.x) * (tc.y - ta.y) - (tc.x - ta.x) * (v - ta.y)) / den;
        const double wc = ((tb.x - ta.x) * (v - ta.y) - (u - ta.x) * (tb.y - ta.y)) / den;
        const double wa = 1 - wb - wc;
        if (wa < 0 || wa > 1 || wb < 0 || wb > 1 || wc < 0 || wc > 1) continue;
        const Vector &pa = vertices[face.v[0]], &pb = vertices[face.v[1]], &pc = vertices[face.v[2]];
        const Vector P{wa * pa.x + wb * pb.x + wc * pc.x, wa * pa.y + wb * pb.y + wc * pc.y,
                       wa * pa.z + wb * pb.z + wc * pc.z};
        if (!(P.z < 0)) continue;  // behind the camera
        const double dist = std::sqrt(Dot(P, P));
        if (dist < best) {
          best = dist;
          point[0] = P.x, point[1] = P.y, point[2] = P.z;
          if (meshRow) *meshRow = faceMesh[f];
        }
      }
    }
  }
  return best < 1e10;
}

// ---------------------------------------------------------------------------

namespace {

// R = Rz(g) Ry(b) Rx(a) (column vectors) as a rotation-only Transform, whose
// rows are the columns of R.
Transform FaceRotation(double aDeg, double bDeg, double gDeg) {
  const double k = M_PI / 180;
  const double sa = std::sin(aDeg * k), ca = std::cos(aDeg * k);
  const double sb = std::sin(bDeg * k), cb = std::cos(bDeg * k);
  const double sg = std::sin(gDeg * k), cg = std::cos(gDeg * k);
  return Transform{{cb * cg, cb * sg, -sb,                                      //
                    sa * sb * cg - ca * sg, sa * sb * sg + ca * cg, sa * cb,    //
                    ca * sb * cg + sa * sg, ca * sb * sg - sa * cg, ca * cb,    //
                    0, 0, 0}};
}

// 91 degrees: neighbouring faces overlap by one degree.
constexpr double kVRFaceFov = 1.5882496193148399;

}  // namespace

VRDuzeRuzurCache::VRDuzeRuzurCache(QilI* s, int frame, const Transform& pose) : scene(s) {
  static const double kAngles[6][3] = {{0, 0, 0}, {0, 90, 0}, {0, 180, 0}, {0, 270, 0}, {90, 0, 0}, {-90, 0, 0}};
  for (int k = 0; k < 6; ++k) {
    rotations[k] = FaceRotation(kAngles[k][0], kAngles[k][1], kAngles[k][2]);
    transposes[k] = Transform{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) transposes[k].m[3 * i + j] = rotations[k].m[3 * j + i];
    Transform facePose;
    XformMul(&facePose, &rotations[k], &pose);
    faceCaches[k] = new LinearDuzeRuzurCache(s, frame, facePose, kVRFaceFov, 1);
  }
}

VRDuzeRuzurCache::~VRDuzeRuzurCache() {
  for (LinearDuzeRuzurCache* c : faceCaches) delete c;
}

void VRDuzeRuzurCache::Build(const Tab<int32_t>& meshRows) {
  for (LinearDuzeRuzurCache* c : faceCaches) c->Build(meshRows);
}

int VRCacheFaceFor(const VRDuzeRuzurCache& cache, const double d[3]) {
  int best = 0;
  double bestS = 0;
  for (int k = 0; k < 6; ++k) {
    const double* z = &cache.rotations[k].m[6];
    const double s = d[0] * z[0] + d[1] * z[1] + d[2] * z[2];
    if (k == 0 || s < bestS) best = k, bestS = s;
  }
  return best;
}

int VRDuzeRuzurCache::Lookup(const double d[3], double point[3], int32_t* meshRow) const {
  if (meshRow) *meshRow = -1;
  const int k = VRCacheFaceFor(*this, d);
  double local[3], hit[3];
  XformApplyRot(local, d, &transposes[k]);
  if (!faceCaches[k]->Lookup(local, hit, meshRow)) return 0;
  XformApplyRot(point, hit, &rotations[k]);
  return 1;
}
